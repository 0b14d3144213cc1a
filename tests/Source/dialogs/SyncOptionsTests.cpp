// The synchronize options dialog and the Shift rule of its base: what the
// user ticks with the mouse and the keyboard is stored on OK only, and a
// dialog the user asked to see only with Shift held answers OK unshown.
#include "DialogsFixture.h"

#include "uFrmSyncOptions.h"
#include "uQVNFormFactory.h"
#include "uQVNRegistry.h"

#include "vcl/ModalRunner.h"
#include "vcl/Prompts.h"
#include "win/System.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleOptionButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

class SyncOptions : public DialogsTest {
protected:
    void TearDown() override { win::setShiftPressedOverride(std::nullopt); }

    // A click on the box's square, as a person aims.
    static void click(QCheckBox* box)
    {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, square.center());
    }
    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

    // The four stored options, in the dialog's order.
    static QList<bool> stored()
    {
        const auto options = QVNRegFactory->CreateRegSyncOptions();
        return {options->GetShowInVSS(), options->GetShowLocal(), options->GetShowDiff(), options->GetShowDeleted()};
    }
    static QList<bool> ticked(const TFrmSyncOptions& form)
    {
        return {form.chkOnlyInSS->isChecked(), form.chkOnlyInLocal->isChecked(), form.chkDifferentFiles->isChecked(),
                form.chkDeletedInLocal->isChecked()};
    }

    // Shows a new dialog from the form factory; work gets it shown (unless
    // the Shift rule skips it) and closes it. The dialog's result, and
    // whether it was shown.
    struct Outcome {
        int result = 0;
        bool shown = false;
    };
    static Outcome show(const std::function<void(TFrmSyncOptions&)>& work)
    {
        Outcome outcome;
        std::unique_ptr<TFrmSyncOptions> form(QVNFormFactory->CreateSyncOptions());
        vcl::ScopedModalHandler handler([&](QDialog* shown) {
            outcome.shown = true;
            EXPECT_EQ(shown, form.get());
            EXPECT_TRUE(shown->isVisible());
            work(*form);
            return shown->isVisible() ? vcl::mrNone : shown->result();
        });
        outcome.result = form->ShowModal();
        return outcome;
    }
};

} // namespace

TEST_F(SyncOptions, LooksAsDesigned)
{
    std::unique_ptr<TFrmSyncOptions> form(QVNFormFactory->CreateSyncOptions());
    EXPECT_EQ(form->windowTitle(), "Synchronization Options");
    EXPECT_EQ(form->BorderStyle(), TQVNForm::bsDialog);
    EXPECT_EQ(form->lblSyncOptions->text(), "Synchronization Options");
    const struct {
        QCheckBox* box;
        const char* caption;
        int help;
    } boxes[] = {
        {form->chkOnlyInSS, "Find files that are only in &SourceSafe", 34},
        {form->chkOnlyInLocal, "Find files that are only in your &local drive", 35},
        {form->chkDifferentFiles, "Find files that are di&fferent between SourceSafe and local drive", 36},
        {form->chkDeletedInLocal, "Find files &deleted from SourceSafe but in your local drive", 37},
        {form->chkShowWithShift, "Only show this dialog when the S&hift key is down", 38},
    };
    for (const auto& b : boxes) {
        EXPECT_EQ(b.box->text(), b.caption);
        EXPECT_EQ(TQVNForm::HelpContext(b.box), b.help) << b.caption;
    }
    EXPECT_EQ(form->btnOK->text(), "OK");
    EXPECT_TRUE(form->btnOK->isDefault());
    EXPECT_EQ(form->btnCancel->text(), "Cancel");
    EXPECT_FALSE(form->imgSync->pixmap().isNull());
    // Never shown before: every kind of difference, and shown without Shift.
    EXPECT_EQ(ticked(*form), (QList<bool>{true, true, true, true}));
    EXPECT_FALSE(form->chkShowWithShift->isChecked());
}

// Unticked with the mouse and the keyboard, then OK: stored when the dialog
// goes. Cancel stores nothing, whatever was ticked.
TEST_F(SyncOptions, ChoicesAreStoredOnOkOnly)
{
    Outcome outcome = show([](TFrmSyncOptions& form) {
        click(form.chkOnlyInLocal);
        form.chkDeletedInLocal->setFocus();
        QTest::keyClick(form.chkDeletedInLocal, Qt::Key_Space);
        click(form.btnCancel);
    });
    EXPECT_TRUE(outcome.shown);
    EXPECT_EQ(outcome.result, vcl::mrCancel);
    EXPECT_EQ(stored(), (QList<bool>{true, true, true, true}));

    outcome = show([](TFrmSyncOptions& form) {
        click(form.chkOnlyInLocal);
        form.chkDeletedInLocal->setFocus();
        QTest::keyClick(form.chkDeletedInLocal, Qt::Key_Space);
        // Before the dialog goes, nothing is stored.
        EXPECT_EQ(stored(), (QList<bool>{true, true, true, true}));
        click(form.btnOK);
    });
    EXPECT_EQ(outcome.result, vcl::mrOk);
    EXPECT_EQ(stored(), (QList<bool>{true, false, true, false}));

    // The next dialog starts from what was stored.
    show([](TFrmSyncOptions& form) {
        EXPECT_EQ(ticked(form), (QList<bool>{true, false, true, false}));
        click(form.btnCancel);
    });
}

TEST_F(SyncOptions, OkOnlyWhileSomethingIsTicked)
{
    show([](TFrmSyncOptions& form) {
        for (QCheckBox* box : {form.chkOnlyInSS, form.chkOnlyInLocal, form.chkDifferentFiles}) {
            click(box);
            EXPECT_TRUE(form.btnOK->isEnabled());
        }
        click(form.chkDeletedInLocal);
        EXPECT_FALSE(form.btnOK->isEnabled());
        click(form.btnOK);
        EXPECT_TRUE(form.isVisible()) << "a disabled OK closes nothing";
        click(form.chkDifferentFiles);
        EXPECT_TRUE(form.btnOK->isEnabled());
        click(form.btnOK);
    });
    EXPECT_EQ(stored(), (QList<bool>{false, false, true, false}));
}

// "Only show this dialog when the Shift key is down", kept per form class:
// without Shift the dialog answers OK unshown with the stored choices and
// stores nothing; with Shift it is shown.
TEST_F(SyncOptions, OnlyWithShift)
{
    show([](TFrmSyncOptions& form) {
        click(form.chkDifferentFiles);
        click(form.chkShowWithShift);
        click(form.btnOK);
    });
    EXPECT_EQ(storedInt("TFrmSyncOptions", "ShowOnlyWithShift"), 1);

    win::setShiftPressedOverride(false);
    {
        std::unique_ptr<TFrmSyncOptions> form(QVNFormFactory->CreateSyncOptions());
        EXPECT_TRUE(form->chkShowWithShift->isChecked());
        EXPECT_EQ(ticked(*form), (QList<bool>{true, true, false, true}));
        // Changed elsewhere meanwhile: a skipped dialog does not write its boxes back.
        QVNRegFactory->CreateRegSyncOptions()->SetShowInVSS(false);
        vcl::ScopedModalHandler handler([](QDialog* shown) {
            ADD_FAILURE() << "shown without Shift: " << shown->windowTitle().toStdString();
            return vcl::mrCancel;
        });
        EXPECT_EQ(form->ShowModal(), vcl::mrOk);
        EXPECT_FALSE(form->isVisible());
    }
    EXPECT_EQ(stored(), (QList<bool>{false, true, false, true}));
    EXPECT_EQ(storedInt("TFrmSyncOptions", "ShowOnlyWithShift"), 1);

    win::setShiftPressedOverride(true);
    Outcome outcome = show([](TFrmSyncOptions& form) {
        click(form.chkShowWithShift);
        click(form.btnOK);
    });
    EXPECT_TRUE(outcome.shown);
    EXPECT_EQ(outcome.result, vcl::mrOk);
    EXPECT_EQ(storedInt("TFrmSyncOptions", "ShowOnlyWithShift"), 0);

    win::setShiftPressedOverride(false);
    outcome = show([](TFrmSyncOptions& form) { click(form.btnCancel); });
    EXPECT_TRUE(outcome.shown) << "the box is clear again";
}
