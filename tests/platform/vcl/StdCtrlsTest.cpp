// Push buttons, check boxes and radio buttons linked to actions, and the
// action lists' updates on idle, worked with real mouse clicks.
#include "vcl/Menus.h"
#include "vcl/ModalRunner.h"
#include "vcl/Prompts.h"
#include "vcl/StdCtrls.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace vcl;

namespace {

class StdCtrls : public testing::Test {
protected:
    void SetUp() override
    {
        qvntest::app();
        form = std::make_unique<QDialog>();
        new QVBoxLayout(form.get());
        list = new ActionList(form.get());
    }

    Action* action(const QString& caption)
    {
        auto* a = new Action(form.get());
        a->setText(caption);
        a->SetActionList(list);
        return a;
    }
    template <class T>
    T* control(Action* linked)
    {
        auto* c = new T(form.get());
        form->layout()->addWidget(c);
        c->SetAction(linked);
        return c;
    }
    static void click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(8, control->height() / 2)); }

    std::unique_ptr<QDialog> form;
    ActionList* list = nullptr;
};

TEST_F(StdCtrls, ControlsFollowTheirActionAndAClickExecutesIt)
{
    Action* save = action(QStringLiteral("&Save"));
    int runs = 0;
    save->OnExecute = [&](QObject*) { ++runs; };
    auto* button = control<Button>(save);
    auto* box = control<CheckBox>(save);
    form->show();

    EXPECT_EQ(button->text(), QStringLiteral("&Save"));
    save->setText(QStringLiteral("Save &All"));
    save->setEnabled(false);
    EXPECT_EQ(button->text(), QStringLiteral("Save &All"));
    EXPECT_EQ(box->text(), QStringLiteral("Save &All"));
    EXPECT_FALSE(button->isEnabled());
    save->setEnabled(true);
    save->setVisible(false);
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(box->isVisible());
    save->setVisible(true);
    EXPECT_TRUE(button->isVisible());

    click(button);
    EXPECT_EQ(runs, 1);
    // A control's own OnClick runs instead of its action.
    int own = 0;
    button->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, button);
        ++own;
    };
    click(button);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(runs, 1);
}

TEST_F(StdCtrls, AClickWaitingBehindWorkThatDisabledTheActionDoesNothing)
{
    Action* apply = action(QStringLiteral("&Apply"));
    bool anyChecked = true;
    int runs = 0;
    apply->OnUpdate = [&](QObject*) { apply->setEnabled(anyChecked); };
    apply->OnExecute = [&](QObject*) {
        ++runs;
        anyChecked = false; // the run leaves nothing to apply
    };
    auto* button = control<Button>(apply);
    form->show();
    qvntest::waitForIdle();

    // Two clicks queued at once: the second arrives before any idle moment.
    for (int i = 0; i < 2; ++i) {
        const QPoint at(8, button->height() / 2);
        QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, button->mapToGlobal(at),
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, button->mapToGlobal(at),
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST_F(StdCtrls, APushButtonsModalResultClosesItsForm)
{
    auto* ok = control<Button>(action(QStringLiteral("OK")));
    ok->ModalResult = mrOk;
    QTimer::singleShot(0, ok, [ok] { click(ok); });
    EXPECT_EQ(showModal(form.get()), mrOk);
}

TEST_F(StdCtrls, ACheckBoxHandsItsStateToTheActionBeforeItRuns)
{
    Action* keep = action(QStringLiteral("&Keep checked out"));
    QList<bool> seen;
    keep->OnExecute = [&](QObject*) { seen << keep->isChecked(); };
    auto* box = control<CheckBox>(keep);
    auto* twin = control<CheckBox>(keep);
    form->show();

    click(box);
    click(box);
    EXPECT_EQ(seen, (QList<bool>{true, false}));
    keep->setChecked(true);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(twin->isChecked());

    // Disabled by its update since it was drawn: the click changes nothing.
    keep->OnUpdate = [&](QObject*) { keep->setEnabled(false); };
    click(box);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(keep->isChecked());
    EXPECT_EQ(seen.size(), 2);
}

TEST_F(StdCtrls, RadioButtonsOfAGroupKeepTheirActionsInStep)
{
    Action* main = action(QStringLiteral("Use &Main Comment"));
    Action* custom = action(QStringLiteral("Use Cus&tom Comment"));
    auto* rbMain = control<RadioButton>(main);
    auto* rbCustom = control<RadioButton>(custom);
    custom->setChecked(true);
    form->show();
    EXPECT_TRUE(rbCustom->isChecked());

    click(rbMain);
    EXPECT_TRUE(main->isChecked());
    EXPECT_FALSE(custom->isChecked());
    EXPECT_FALSE(rbCustom->isChecked());

    custom->setChecked(true);
    EXPECT_TRUE(rbCustom->isChecked());
    EXPECT_FALSE(rbMain->isChecked());
    EXPECT_FALSE(main->isChecked());

    // An action unchecked unchecks its button, even though it is exclusive.
    custom->setChecked(false);
    EXPECT_FALSE(rbCustom->isChecked());
}

TEST_F(StdCtrls, ActionListsUpdateOnceWhenTheQueueEmptiesNotOnATimer)
{
    Action* apply = action(QStringLiteral("&Apply"));
    int updates = 0;
    apply->OnUpdate = [&](QObject*) { ++updates; };
    qvntest::waitForIdle();
    ASSERT_GE(updates, 1);

    // Nothing happens for a second: no update runs but the one after the
    // wake that ends the wait.
    const int settled = updates;
    QEventLoop quiet;
    QTimer::singleShot(1000, &quiet, &QEventLoop::quit);
    quiet.exec();
    EXPECT_LE(updates, settled + 1) << "updates ran while nothing happened";

    // An event arrives: the next idle moment updates.
    const int before = updates;
    QCoreApplication::postEvent(form.get(), new QEvent(QEvent::User));
    qvntest::waitForIdle();
    EXPECT_GT(updates, before);
}

TEST_F(StdCtrls, AModalDialogsActionListUpdatesInsideItsModalLoop)
{
    QDialog modal;
    auto* modalList = new ActionList(&modal);
    auto* ok = new Action(&modal);
    ok->SetActionList(modalList);
    bool canClose = false;
    ok->OnUpdate = [&](QObject*) { ok->setEnabled(canClose); };
    auto* button = new Button(&modal);
    button->SetAction(ok);
    button->ModalResult = mrOk;
    ok->setEnabled(false);

    // The dialog's own state changes while it is up; only an idle update
    // enables the button, and then a click closes the dialog.
    QTimer::singleShot(50, &modal, [&] { canClose = true; });
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, &modal, [&] {
        if (button->isEnabled())
            click(button);
    });
    clicker.start(20);
    QTimer::singleShot(3000, &modal, [&] { modal.done(mrCancel); });
    EXPECT_EQ(showModal(&modal), mrOk);
}

} // namespace
