// Menus as the user opens them: a popup container whose root item sits in a
// menu bar, popups at a screen point, items linked to actions.
#include "vcl/Keys.h"
#include "vcl/Menus.h"
#include "vcl/Messages.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

using namespace vcl;

namespace {

class Menus : public testing::Test {
protected:
    void SetUp() override { qvntest::app(); }
};

// Closes whatever popup is open once the event loop runs (a popup's exec waits for it).
void closePopupsSoon()
{
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
}

} // namespace

TEST_F(Menus, PopupRootInTheMenuBarRunsItsOnClickWhenPulledDown)
{
    QMainWindow window;
    ActionList list(&window);
    auto* action = new Action(&window);
    action->setText(QStringLiteral("&Get"));
    action->SetActionList(&list);
    int updates = 0;
    action->OnUpdate = [&](QObject*) { ++updates; };

    PopupMenu container(&window);
    container.AutoPopup = false;
    auto* entry = new MenuItem(&window);
    entry->SetAction(action);
    container.Items()->Add(entry);
    QStringList seen;
    container.OnPopup = [&](QObject*) { seen << QStringLiteral("popup"); };
    container.Items()->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, container.Items());
        seen << QStringLiteral("click");
    };
    container.Items()->setObjectName(QStringLiteral("QVNMenu"));
    container.Items()->SetCaption(QStringLiteral("S&ourceSafe"));
    window.menuBar()->addAction(container.Items());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The user pulls the menu down with the mouse, then closes it.
    QMenuBar* bar = window.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(container.Items()).center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(container.isVisible());
    container.close();
    EXPECT_EQ(seen, QStringList{"click"});
    EXPECT_GE(updates, 1) << "the entries' actions are updated before the opening handler";

    // Taken out of the bar, it is a popup again: Popup runs OnPopup.
    window.menuBar()->removeAction(container.Items());
    EXPECT_FALSE(container.RootInAMenu());
    seen.clear();
    closePopupsSoon();
    container.Popup(10, 10);
    EXPECT_EQ(seen, QStringList{"popup"});
}

TEST_F(Menus, FocusedControlsWindowProcedureSeesAKeyBeforeTheShortcuts)
{
    QMainWindow window;
    ActionList list(&window);
    auto* save = new Action(&window);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setShortcutContext(Qt::ApplicationShortcut);
    save->SetActionList(&list);
    QStringList seen;
    save->OnExecute = [&](QObject*) { seen << QStringLiteral("action"); };
    auto* edit = new QLineEdit(&window);
    window.setCentralWidget(edit);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();

    WindowProcedure& procedure = WindowProcedure::of(edit);
    const auto kept = procedure.WindowProc.handler();
    bool handleKeys = false;
    procedure.WindowProc = [&](Message& m) {
        if (m.Msg == CN_KEYDOWN && m.WParam != VK_CONTROL) {
            seen << QStringLiteral("key %1").arg(QChar(static_cast<char16_t>(m.WParam)));
            if (handleKeys)
                return; // handled: neither the shortcut nor the control gets it
        }
        kept(m);
    };
    struct Case {
        const char* what;
        bool handled;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList seen;
        QString text;
    };
    const Case cases[] = {
        {"a shortcut passed on runs after the procedure saw it", false, Qt::Key_S, Qt::ControlModifier,
         {"key S", "action"}, {}},
        {"a shortcut the procedure handled runs nothing", true, Qt::Key_S, Qt::ControlModifier, {"key S"}, {}},
        {"a letter passed on is typed once", false, Qt::Key_A, Qt::NoModifier, {"key A"}, QStringLiteral("a")},
        {"a letter the procedure handled is not typed", true, Qt::Key_A, Qt::NoModifier, {"key A"}, {}},
    };
    for (const Case& c : cases) {
        seen.clear();
        edit->clear();
        handleKeys = c.handled;
        QTest::keyClick(window.windowHandle(), c.key, c.modifiers);
        EXPECT_EQ(seen, c.seen) << c.what;
        EXPECT_EQ(edit->text(), c.text) << c.what;
    }
    procedure.WindowProc = kept;
}
