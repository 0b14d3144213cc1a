// Menus as the user opens them (a popup container whose root item sits in a
// menu bar, popups tracked at a screen point, items linked to actions), keys
// before shortcuts, message windows and the system's named metrics.
#include "vcl/Application.h"
#include "vcl/Forms.h"
#include "vcl/Keys.h"
#include "vcl/Menus.h"
#include "vcl/Messages.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QToolTip>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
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
    // Has to be queued before the call that opens the popup, because that call doesn't return
    // until the popup is closed. With no popup open the timer does nothing.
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
    // Counts how often the linked action is asked to refresh itself, which opening the menu must
    // cause at least once.
    int updates = 0;
    action->OnUpdate = [&](QObject*) { ++updates; };

    PopupMenu container(&window);
    container.AutoPopup = false;
    auto* entry = new MenuItem(&window);
    entry->SetAction(action);
    container.Items()->Add(entry);
    // Records which handler an opening ran. The same container must report "click" while its root
    // sits in the menu bar and "popup" when it is opened by itself.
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
    // The click and the popup below need an active window, so the test stops here if it doesn't
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The user pulls the menu down with the mouse, then closes it.
    QMenuBar* bar = window.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(container.Items()).center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(container.isVisible());
    container.close();
    // Exactly one entry: the root's OnClick ran once and OnPopup not at all.
    EXPECT_EQ(seen, QStringList{"click"});
    EXPECT_GE(updates, 1) << "the entries' actions are updated before the opening handler";

    // Taken out of the bar, it is a popup again: Popup runs OnPopup.
    window.menuBar()->removeAction(container.Items());
    EXPECT_FALSE(container.RootInAMenu());
    // Drops the "click" from the first opening, so that only the second one is judged.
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
    // The previous handler is kept because the replacement must pass on whatever it doesn't handle
    // itself, and because it is put back at the end.
    const auto kept = procedure.WindowProc.handler();
    bool handleKeys = false;
    procedure.WindowProc = [&](Message& m) {
        // Simulated Ctrl+S begins with a press of Ctrl itself, which would add an entry to the
        // record. The code for a letter key is its capital, so typing "a" is seen as "key A".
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
    // Each key comes once passed on and once handled. Passing it on must reach the shortcut or the
    // edit exactly once; handling it must leave only the "key" entry and an empty edit.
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
        // Sent to the window and not to the edit, so that Qt itself routes the key through the
        // shortcuts to the focused control.
        QTest::keyClick(window.windowHandle(), c.key, c.modifiers);
        EXPECT_EQ(seen, c.seen) << c.what;
        EXPECT_EQ(edit->text(), c.text) << c.what;
    }
    // The replacement refers to locals that are destroyed before the window and its edit, so it
    // must not stay installed.
    procedure.WindowProc = kept;
}

TEST_F(Menus, TrackedPopupKeepsOutOfTheExcludedRectangleAndPostsTheChosenCommandToItsOwner)
{
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    PopupMenu menu(&owner);
    QStringList run;
    auto add = [&](const char* name) {
        auto* item = new MenuItem(&owner);
        item->setObjectName(QString::fromLatin1(name));
        item->SetCaption(QString::fromLatin1(name));
        // The item is captured by value, since the pointer is a local of this lambda, and run by
        // reference, so the record outlives the call.
        item->OnClick = [&run, item](QObject*) { run << item->objectName(); };
        menu.Items()->Add(item);
        return item;
    };
    add("Get");
    MenuItem* checkOut = add("CheckOut");
    QList<std::intptr_t> commands;
    WindowProcedure& procedure = WindowProcedure::of(&owner);
    const auto kept = procedure.WindowProc.handler();
    // Second half of the path from click to handler: the popup only posts WM_COMMAND with the
    // item's number, and the owner hands that number back to the menu, which runs the item's
    // OnClick.
    procedure.WindowProc = [&](Message& m) {
        kept(m);
        if (m.Msg == WM_COMMAND) {
            commands << m.WParam;
            menu.DispatchCommand(static_cast<int>(m.WParam));
        }
    };

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Status panels: near the screen's bottom (no room below) and in its middle.
    const QRect low(screen.left() + 100, screen.bottom() - 40, 153, 20);
    // From the middle of the screen there is room below the panel. The low panel ends about 20
    // pixels above the bottom edge, too little for two entries, so the menu must open above it.
    const QRect middle(screen.left() + 100, screen.center().y(), 153, 20);
    struct Case {
        const char* what;
        QRect panel;
        unsigned flags;
        Qt::MouseButton button;
        bool chosen;
        bool below;
    };
    // The panel is both the point to open at and the rectangle to keep clear. The second and third
    // cases differ in the right-button flag, which decides whether a right click chooses.
    const Case cases[] = {
        {"a left click chooses", low, TPM_LEFTALIGN | TPM_VERTICAL, Qt::LeftButton, true, false},
        {"a right click chooses nothing without right-button tracking", low, TPM_VERTICAL, Qt::RightButton, false, false},
        {"a right click chooses with right-button tracking", middle, TPM_VERTICAL | TPM_RIGHTBUTTON, Qt::RightButton, true,
         true},
    };
    for (const Case& c : cases) {
        run.clear();
        commands.clear();
        QRect shownAt;
        // Queued first because TrackPopup blocks while the menu is open. The position is read in
        // here, while the menu is on screen. A click that chose nothing leaves the menu open, and
        // without the close TrackPopup would never return.
        QTimer::singleShot(0, [&] {
            shownAt = menu.geometry();
            const QPoint entry = menu.actionGeometry(checkOut).center();
            QTest::mouseClick(&menu, c.button, {}, entry);
            if (menu.isVisible())
                menu.close();
        });
        menu.TrackPopup(c.panel.topLeft(), c.flags, &owner, c.panel);
        EXPECT_FALSE(shownAt.intersects(c.panel)) << c.what << ": shown at " << shownAt.y();
        // QRect::bottom() is the last row of pixels inside the panel, so the menu starts one below
        // it.
        if (c.below)
            EXPECT_EQ(shownAt.top(), c.panel.bottom() + 1) << c.what << ": right below the panel";
        else
            EXPECT_LE(shownAt.bottom(), c.panel.top()) << c.what << ": above the panel, there is no room below";
        // The command is still in the queue when TrackPopup returns. It reaches the owner only
        // when events are processed on the next line.
        EXPECT_TRUE(run.isEmpty()) << c.what << ": nothing runs inside the popup";
        QCoreApplication::processEvents();
        EXPECT_EQ(commands, c.chosen ? QList<std::intptr_t>{checkOut->Command()} : QList<std::intptr_t>{}) << c.what;
        EXPECT_EQ(run, c.chosen ? QStringList{"CheckOut"} : QStringList{}) << c.what;
    }
    // A number that belongs to no item is reported as not dispatched.
    EXPECT_FALSE(menu.DispatchCommand(-1));
    // The replacement refers to the menu and the lists, which are destroyed before owner, so the
    // kept handler goes back first.
    procedure.WindowProc = kept;
}

TEST_F(Menus, VisibleSetOnAnItemStopsItFollowingItsAction)
{
    QWidget owner;
    auto* action = new Action(&owner);
    action->setText(QStringLiteral("Check &In"));
    auto* item = new MenuItem(&owner);
    item->SetAction(action);
    action->setVisible(false);
    EXPECT_FALSE(item->isVisible()) << "linked, the item follows";
    action->setVisible(true);
    EXPECT_TRUE(item->isVisible());
    item->SetVisible(true); // the action's own value: still linked
    action->setVisible(false);
    EXPECT_FALSE(item->isVisible());
    action->setVisible(true);
    item->SetVisible(false); // differs from the action: the link lets go of Visible
    // Both properties are changed after the link for Visible was given up: Enabled must still
    // arrive at the item and Visible must not.
    action->setEnabled(false);
    action->setVisible(true);
    EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(item->isEnabled()) << "the other properties still follow";
    // Setting the same action again is not skipped: it takes over the action's values, replacing
    // the item's own hidden state.
    item->SetAction(action);
    EXPECT_TRUE(item->isVisible()) << "linked again, it follows again";
}

TEST_F(Menus, MessageWindowGetsPostedMessagesFromTheLoopInOrder)
{
    // Held by pointer so that it can be freed below while a message is still waiting.
    auto window = std::make_unique<MessageWindow>();
    QList<std::tuple<unsigned, std::intptr_t, std::intptr_t>> got;
    window->WindowProc = [&](Message& m) {
        got.append({m.Msg, m.WParam, m.LParam});
        // Thrown after the message was recorded. The loop must hand the exception to OnException
        // and still deliver the message posted next.
        if (m.WParam == 3)
            throw std::runtime_error("a failing request");
        m.Result = 42;
    };
    QStringList shown;
    auto keptHandler = Application::instance().OnException.handler();
    // The application object is shared with other tests and this handler refers to a local, so the
    // kept one is put back at the end.
    Application::instance().OnException = [&](QObject*, const std::exception& e) { shown << e.what(); };
    window->Post(5687, 1, 0);
    window->Post(5687, 3, 0);
    window->Post(5687, 2, 77);
    EXPECT_TRUE(got.isEmpty()) << "posted messages wait for the loop";
    // Sent after three posts yet first in the record, because Send calls the procedure directly
    // and returns its Result.
    EXPECT_EQ(window->Send(0x0400, 9, 8), 42) << "a sent one runs at once";
    QCoreApplication::processEvents();
    using M = std::tuple<unsigned, std::intptr_t, std::intptr_t>;
    EXPECT_EQ(got, (QList<M>{{0x0400u, 9, 8}, {5687u, 1, 0}, {5687u, 3, 0}, {5687u, 2, 77}}));
    EXPECT_EQ(shown, QStringList{"a failing request"});

    got.clear();
    window->Post(5687, 1, 0);
    window.reset(); // freed before the loop ran: the message is dropped
    QCoreApplication::processEvents();
    EXPECT_TRUE(got.isEmpty());
    Application::instance().OnException = keptHandler;
}

TEST_F(Menus, SystemMetricsByName)
{
    EXPECT_EQ(colorToRGB(clInfoText), QToolTip::palette().color(QPalette::ToolTipText));
    EXPECT_EQ(colorToRGB(clInfoBk), QToolTip::palette().color(QPalette::ToolTipBase));
    // Windows keeps red in the lowest byte and blue in the third, so 0x0000FF is pure red and not
    // blue.
    EXPECT_EQ(colorToRGB(0x0000FF), QColor(255, 0, 0)) << "a plain Windows colour value";
    EXPECT_EQ(systemStatusFont(), QApplication::font("QStatusBar"));
    EXPECT_GT(textHeight(systemStatusFont(), QStringLiteral("I")), 0);
}

// A popup menu owned by a component that is no widget (a hook object, a data
// module's plain owner) is made and goes with its owner.
TEST_F(Menus, PopupOwnedByAPlainObjectGoesWithIt)
{
    // A plain QObject can't be a widget's parent, so the popup has no parent widget and its
    // lifetime has to be tied to the owner in another way.
    auto* owner = new QObject;
    // QPointer turns null when the object is destroyed, which shows the deletion without touching
    // freed memory.
    QPointer<PopupMenu> menu = new PopupMenu(owner);
    menu->Items()->Add(new MenuItem(menu));
    EXPECT_EQ(menu->parentWidget(), nullptr);
    delete owner;
    EXPECT_TRUE(menu.isNull()) << "the popup outlived its owner";
}
