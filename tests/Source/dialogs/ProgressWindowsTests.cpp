/*
 * Checks the progress, wait and log windows and the factory that makes them, mostly by driving a
 * real form and reading its child controls. BeginProgress disables the other visible windows and
 * remembers them, EndProgress or the form's destruction enables them again, and OnCancel only
 * reports a request to the caller. The cases that hold for both progress forms are typed tests
 * over create(), which takes each form from QVNFormFactory as that pointer stands at the time.
 * Modal dialogs are answered by a scoped handler in place of a user, and the replacement test must
 * put the global factory pointer back before its local factory dies.
 */
#include "DialogsFixture.h"

#include "QVNDBManagerImpl.h"

#include "uFrmExecuteLog.h"
#include "uFrmExecuteProgress.h"
#include "uFrmTip.h"
#include "uFrmWait.h"
#include "uQVNFormFactory.h"

#include "vcl/ModalRunner.h"
#include "vcl/Prompts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <memory>
#include <stdexcept>

namespace {

// Visible top-level windows standing for the IDE's, each enabled unless told.
class Windows {
public:
    // A widget made without a parent is a top-level window. The fixture keeps ownership, so the
    // returned pointer is valid until remove() or the end of the test.
    QWidget* add(bool visible = true, bool enabled = true)
    {
        auto window = std::make_unique<QWidget>();
        window->setEnabled(enabled);
        window->setVisible(visible);
        m_windows.push_back(std::move(window));
        return m_windows.back().get();
    }
    void remove(QWidget* window)
    {
        // Erasing the entry destroys the window at once, which is how a test makes a window vanish
        // while a progress form still remembers it.
        std::erase_if(m_windows, [window](const auto& w) { return w.get() == window; });
    }

private:
    std::vector<std::unique_ptr<QWidget>> m_windows;
};

class ProgressTest : public DialogsTest {
protected:
    // A fixture member outlives the locals of the test body, so a progress form is destroyed while
    // the windows it disabled still exist.
    Windows windows;
};

// Has no general body: each form under test needs its own specialisation, otherwise the test
// program does not link. The factory hands out a raw pointer, and the unique_ptr made here becomes
// its owner.
template <class Form>
std::unique_ptr<Form> create();
template <>
std::unique_ptr<TFrmWait> create() { return std::unique_ptr<TFrmWait>(QVNFormFactory->CreateWait()); }
template <>
std::unique_ptr<TFrmExecuteProgress> create()
{
    return std::unique_ptr<TFrmExecuteProgress>(QVNFormFactory->CreateExecuteProgress());
}

void press(QWidget* target, int key)
{
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack. No release is sent, so whatever reacts must do so on the press.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &down);
}

} // namespace

template <class Form>
class BothProgressWindows : public ProgressTest {
};
using ProgressForms = testing::Types<TFrmWait, TFrmExecuteProgress>;
// Runs each typed test once per form. The suite is a template, so its inherited members have to be
// reached through this->.
TYPED_TEST_SUITE(BothProgressWindows, ProgressForms);

TYPED_TEST(BothProgressWindows, OtherWindowsDisabledWhileInProgress)
{
    QWidget* ide = this->windows.add();
    QWidget* alreadyDisabled = this->windows.add(true, false);
    QWidget* hidden = this->windows.add(false);
    auto progress = create<TypeParam>();

    // BeginProgress comes before show(), so the form is still hidden while the visible windows are
    // collected. It must end up enabled all the same, or its Cancel button could not be used.
    progress->BeginProgress();
    progress->show();
    EXPECT_FALSE(ide->isEnabled());
    EXPECT_FALSE(alreadyDisabled->isEnabled());
    EXPECT_TRUE(hidden->isEnabled()) << "hidden windows are left alone";
    EXPECT_TRUE(progress->isEnabled());
    EXPECT_TRUE(progress->btnCancel->isEnabled());

    progress->EndProgress();
    EXPECT_TRUE(ide->isEnabled());
    EXPECT_FALSE(alreadyDisabled->isEnabled()) << "only what it disabled is enabled again";
    EXPECT_TRUE(hidden->isEnabled());
}

TYPED_TEST(BothProgressWindows, ActiveWindowReactivatedAtTheEnd)
{
    QWidget* ide = this->windows.add();
    ide->activateWindow();
    // Activation is only settled once events are processed, here and after each later change. The
    // assertion stops the test if the platform did not activate the window, since the rest would
    // then prove nothing.
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), ide);

    auto progress = create<TypeParam>();
    progress->BeginProgress();
    progress->show();
    progress->activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), progress.get());
    // Progress ends while its form is still the active window, so the window beneath is enabled
    // again by the time hiding the form passes the activation on.
    progress->EndProgress();
    progress->hide();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), ide);
}

TYPED_TEST(BothProgressWindows, WindowsEnabledAgainWhenTheWorkFails)
{
    QWidget* ide = this->windows.add();
    // The form belongs to the try block, so unwinding destroys it before the handler is entered.
    // EndProgress is never called on this path, which leaves the destructor to enable the windows.
    try {
        auto progress = create<TypeParam>();
        progress->BeginProgress();
        progress->show();
        ASSERT_FALSE(ide->isEnabled());
        throw std::runtime_error("the operation failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(ide->isEnabled()) << "freeing the window in progress enables them";
}

// Three windows cover the cases: one is held by both calls, one is destroyed while held, and one
// appears between the two calls.
TYPED_TEST(BothProgressWindows, RepeatedBeginAndWindowsGoneMeanwhile)
{
    QWidget* first = this->windows.add();
    QWidget* gone = this->windows.add();
    auto progress = create<TypeParam>();
    progress->BeginProgress();
    QWidget* later = this->windows.add();
    // Without enabling the first list again, the second collection would find those windows
    // already disabled, skip them, and leave them disabled for good.
    progress->BeginProgress(); // enables the first list, then collects again
    EXPECT_FALSE(first->isEnabled());
    EXPECT_FALSE(later->isEnabled());

    // The form still remembers this window when it is destroyed, so EndProgress has to notice that
    // it is gone instead of using a dead pointer.
    this->windows.remove(gone);
    progress->EndProgress();
    EXPECT_TRUE(first->isEnabled());
    EXPECT_TRUE(later->isEnabled());
    progress->EndProgress(); // nothing held any more
    EXPECT_TRUE(first->isEnabled());
}

TYPED_TEST(BothProgressWindows, CancelOnlyTellsTheCaller)
{
    auto progress = create<TypeParam>();
    int requests = 0;
    // The sender must be the form itself, even when the request came from its button.
    progress->OnCancel = [&](QObject* sender) {
        EXPECT_EQ(sender, progress.get());
        ++requests;
    };
    progress->BeginProgress();
    progress->show();

    // The button, Escape and closing the window each count as one request, which makes three. The
    // close is refused, since only the caller knows when the work has really stopped.
    progress->btnCancel->click();
    press(progress.get(), Qt::Key_Escape);
    progress->close();
    EXPECT_EQ(requests, 3);
    EXPECT_TRUE(progress->isVisible()) << "the window stays until the caller ends the progress";

    // With no handler assigned a click has to do nothing, so the form must test the handler before
    // calling it.
    progress->OnCancel = nullptr;
    EXPECT_NO_THROW(progress->btnCancel->click());
    progress->EndProgress();
}

TEST_F(ProgressTest, WaitWindow)
{
    auto wait = create<TFrmWait>();
    EXPECT_EQ(wait->windowTitle(), QStringLiteral("Please Wait"));
    EXPECT_EQ(wait->lblBuilding->text(), QStringLiteral("Building file list..."));
    EXPECT_EQ(wait->btnCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(wait->pbProgress->maximum(), 0);
    EXPECT_FALSE(wait->IsSizeable());
    EXPECT_FALSE(wait->windowFlags().testFlag(Qt::WindowSystemMenuHint)) << "no border icons";

    // Both calls add to what is there: the maximum goes from 0 to 10 to 15, and the position from
    // 0 to 1 to 4. Work can therefore be announced in portions as it is discovered.
    wait->IncreaseMax(10);
    wait->IncreaseMax(5);
    wait->StepProgress(1);
    wait->StepProgress(3);
    EXPECT_EQ(wait->pbProgress->maximum(), 15);
    EXPECT_EQ(wait->pbProgress->value(), 4);

    int requests = 0;
    wait->OnCancel = [&](QObject*) { ++requests; };
    wait->show();
    // The execute progress form reacts to the same key, because there Cancel is the default
    // button.
    press(wait.get(), Qt::Key_Return);
    EXPECT_EQ(requests, 0) << "Enter does not cancel the wait";
}

TEST_F(ProgressTest, ExecuteProgressWindow)
{
    auto progress = create<TFrmExecuteProgress>();
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("Please Wait..."));
    EXPECT_EQ(progress->pbProgress->value(), 0);
    EXPECT_TRUE(progress->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(progress->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(progress->aniCopying->StopFrame, 34);
    EXPECT_FALSE(progress->aniCopying->Active());

    progress->SetTitle(QStringLiteral("Checking in files"));
    progress->SetMax(3);
    // The steps add up to 7 with a maximum of 3. QProgressBar ignores a value outside its range,
    // so passing 7 on would leave the bar at 2; the sum has to be limited first to reach 3.
    progress->StepProgress(2);
    progress->StepProgress(5);
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("Checking in files"));
    EXPECT_EQ(progress->pbProgress->value(), 3) << "never past the maximum";
    progress->ResetProgress();
    EXPECT_EQ(progress->pbProgress->value(), 0);

    progress->BeginProgress();
    EXPECT_TRUE(progress->aniCopying->Active());
    progress->StopAnimation();
    EXPECT_FALSE(progress->aniCopying->Active());
    // The animation is started again so that EndProgress has something to stop; otherwise the last
    // check would pass without it.
    progress->StartAnimation();
    progress->EndProgress();
    EXPECT_FALSE(progress->aniCopying->Active());

    int requests = 0;
    progress->OnCancel = [&](QObject*) { ++requests; };
    progress->show();
    press(progress.get(), Qt::Key_Return);
    EXPECT_EQ(requests, 1) << "Cancel is the default button";
}

TEST_F(ProgressTest, CurrentFileShortenedInTheMiddle)
{
    auto progress = create<TFrmExecuteProgress>();
    QLabel* label = progress->lblCurrentFile;
    // Text widths depend on the font of the machine, so every limit below is measured with the
    // label's own metrics and not given in pixels.
    const QFontMetrics metrics = label->fontMetrics();

    const QString shortName = QStringLiteral("/p/Unit1.pas");
    progress->SetCurrentFile(shortName);
    EXPECT_EQ(label->text(), shortName);

    const QString longName = QStringLiteral(
        "/home/developer/projects/quorvane/source/dialogs/progress/windows/tests/uFrmExecuteProgress.pas");
    // The first directory and the file name survive, and the directories between them give way to
    // dots until the text fits the label.
    progress->SetCurrentFile(longName);
    const QString shown = label->text();
    EXPECT_LE(metrics.horizontalAdvance(shown), label->width());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/.../"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/uFrmExecuteProgress.pas"))) << shown.toStdString();
    EXPECT_EQ(label->foregroundRole(), QPalette::WindowText);

    // The limit is given as a text whose width is used. Directories go from the left: for
    // /a/bb/cc/dd/name.pas first bb, then cc, then dd, and last the leading /a/ too. The row
    // ending in X leaves slightly more room than its result needs, but not enough to bring cc
    // back.
    struct Row {
        const char* path;
        const char* widthOf; // the widest text allowed
        const char* expected;
    } rows[] = {
        {"/a/bb/cc/dd/name.pas", "/a/bb/cc/dd/name.pas", "/a/bb/cc/dd/name.pas"},
        {"/a/bb/cc/dd/name.pas", "/a/.../cc/dd/name.pas", "/a/.../cc/dd/name.pas"},
        {"/a/bb/cc/dd/name.pas", "/a/.../dd/name.pasX", "/a/.../dd/name.pas"},
        {"/a/bb/cc/dd/name.pas", "/a/.../name.pas", "/a/.../name.pas"},
        {"/a/bb/cc/dd/name.pas", ".../name.pas", ".../name.pas"},
        {"rel/bb/cc/name.pas", "rel/.../name.pas", "rel/.../name.pas"},
    };
    // A text exactly as wide as the limit still fits; most rows rely on this, as their limit is
    // the width of the expected text itself.
    for (const Row& row : rows) {
        const int width = metrics.horizontalAdvance(QString::fromUtf8(row.widthOf));
        EXPECT_EQ(TFrmExecuteProgress::ShortenPath(QString::fromUtf8(row.path), metrics, width),
                  QString::fromUtf8(row.expected))
            << row.path << " in the width of " << row.widthOf;
    }
    // Here not even the bare file name fits, so dropping directories is not enough and the name
    // itself loses characters while its extension stays.
    const QString cut = TFrmExecuteProgress::ShortenPath(QStringLiteral("/a/b/averyveryverylongname.pas"), metrics,
                                                         metrics.horizontalAdvance(QStringLiteral("averylong")));
    EXPECT_LE(metrics.horizontalAdvance(cut), metrics.horizontalAdvance(QStringLiteral("averylong")));
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".pas"))) << "a name too wide alone is cut in its middle";
}

TEST_F(ProgressTest, ExecutionLog)
{
    std::unique_ptr<TFrmExecuteLog> log(QVNFormFactory->CreateExecuteLog());
    EXPECT_EQ(log->windowTitle(), QStringLiteral("Execution Log"));
    EXPECT_EQ(log->lblTitle->text(), QStringLiteral("The following errors occoured:"));
    EXPECT_EQ(TQVNForm::HelpContext(log.get()), 8);
    EXPECT_TRUE(log->mmLog->isReadOnly());
    EXPECT_EQ(log->mmLog->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(log->IsSizeable());

    // Each call adds one line made of the file name, a dash and the message, with no line break
    // after the last one.
    log->AddError(QStringLiteral("Unit1.pas"), QStringLiteral("File is checked out by another user"));
    log->AddError(QStringLiteral("Unit2.pas"), QStringLiteral("Access denied"));
    EXPECT_EQ(log->mmLog->toPlainText(),
              QStringLiteral("Unit1.pas - File is checked out by another user\nUnit2.pas - Access denied"));

    // Key 0 stands for clicking the Close button. The same form is shown twice, so it must be
    // usable again after it was closed.
    for (int key : {0, int(Qt::Key_Escape)}) {
        // Called with the dialog in place of a user's input. It closes the form by one of the two
        // ways and returns the result the form set, so mrOk comes from the form and not from the
        // test.
        vcl::ScopedModalHandler handler([key](QDialog* form) {
            auto* shown = static_cast<TFrmExecuteLog*>(form);
            if (key)
                press(shown, key);
            else
                shown->btnClose->click();
            return shown->result();
        });
        EXPECT_EQ(vcl::showModal(log.get()), vcl::mrOk) << (key ? "Esc" : "Close");
    }
}

namespace {

// A factory a test puts in place of the real one.
class CountingFactory : public TQVNFormFactory {
public:
    // Counts the call and leaves the making to the real factory, so the form is an ordinary one.
    TFrmWait* CreateWait() override
    {
        ++waits;
        return TQVNFormFactory::CreateWait();
    }
    TFrmSelectDB* CreateSelectDatabase(TFrmSelectDB::TSessionOf SessionOf) override
    {
        auto* form = TQVNFormFactory::CreateSelectDatabase(std::move(SessionOf));
        made = form;
        return form;
    }
    int waits = 0;
    // Only remembers the address and owns nothing; the test compares it and never dereferences it.
    QDialog* made = nullptr;
};

} // namespace

// The add-in's own code makes its dialogs through the factory in place: the
// dialog shown is the one the replacement made.
TEST_F(ProgressTest, FactoryCanBeReplaced)
{
    CountingFactory counting;
    TQVNFormFactory* previous = QVNFormFactory;
    QVNFormFactory = &counting;
    std::unique_ptr<TFrmWait> wait(QVNFormFactory->CreateWait());
    EXPECT_EQ(counting.waits, 1);

    QDialog* shown = nullptr;
    {
        // Answers the selection with Cancel and notes which dialog was shown, so no database is
        // chosen and the pointer stays null.
        vcl::ScopedModalHandler modal([&](QDialog* dialog) {
            shown = dialog;
            return vcl::mrCancel;
        });
        TQVNDBManagerImpl manager;
        std::shared_ptr<IQVNDatabase> chosen;
        manager.SelectDatabase(chosen);
        EXPECT_EQ(chosen, nullptr);
    }
    // Put back before the assertion below: a failing ASSERT leaves the test at once, and the
    // global pointer would then still refer to the destroyed local factory.
    QVNFormFactory = previous;
    ASSERT_NE(counting.made, nullptr) << "the selection dialog came from the factory in place";
    EXPECT_EQ(shown, counting.made);
}

TEST_F(ProgressTest, FactoryMakesFormsWithoutAnOwner)
{
    // The array owns the forms, which is only correct because they have no parent; a Qt parent
    // would delete its children as well.
    const std::unique_ptr<QWidget> forms[] = {
        std::unique_ptr<QWidget>(QVNFormFactory->CreateExecuteProgress()),
        std::unique_ptr<QWidget>(QVNFormFactory->CreateExecuteLog()),
        std::unique_ptr<QWidget>(QVNFormFactory->CreateWait()),
        std::unique_ptr<QWidget>(QVNFormFactory->CreateTip()),
    };
    // Must stay in the order of the forms above, as both arrays are read with the same index.
    const char* classes[] = {"TFrmExecuteProgress", "TFrmExecuteLog", "TFrmWait", "TFrmTip"};
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        EXPECT_STREQ(forms[i]->metaObject()->className(), classes[i]);
        EXPECT_EQ(forms[i]->parent(), nullptr) << classes[i];
    }
}
