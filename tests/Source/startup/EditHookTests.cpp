// The editor hooks in a real IDE (offscreen) over a real database: $/Proj
// bound to Admin's folder, a.pas checked in, b.pas checked out by Admin, c.pas
// by Joe, new.pas not in SourceSafe. Editor windows are activated and typed
// in with real key events; the offered check-out runs for real.
#include "OperationsFixture.h"

#include "host/EditWindow.h"
#include "vcl/AnsiText.h"
#include "vcl/Application.h"
#include "vcl/ComCtrls.h"
#include "vcl/Component.h"
#include "vcl/Menus.h"
#include "vcl/ModalRunner.h"
#include "vcl/Prompts.h"
#include "IDEHelpers.h"
#include "QVNDelayedDispatcherImpl.h"
#include "QVNGlobals.h"
#include "QVNModuleManagerImpl.h"
#include "QVNProjectManagerImpl.h"
#include "TestSupport.h"
#include "uEditHookComp.h"
#include "uIDEHook.h"
#include "uQVNHintWindow.h"
#include "vss/vssengine.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

using accesstest::q;

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

const QString Offer = QStringLiteral("The file is under source control and has read-only attributes.");

class EditHook : public operationstest::OperationsTest {
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        ProjectManager = std::make_shared<TQVNProjectManagerImpl>();
        ModuleManager = std::make_shared<TQVNModuleManagerImpl>();
        checkOut(QStringLiteral("b.pas"));
        joeChecksOut(QStringLiteral("c.pas"));
        write(local(QStringLiteral("new.pas")), QStringLiteral("unit new;\n"));
        ide->openFile(writeProject(adminFolder, QStringLiteral("Project1"), {"a.pas", "b.pas", "c.pas", "new.pas"}));
        DelayedDispatcher = new TQVNDelayedDispatcher;
        EditHookManager = new TQVNEditHookManager;
        IDEHook = new TIDEHook;
        hints = std::make_unique<TQVNHintManager>();
    }

    void TearDown() override
    {
        vcl::Application::instance().CancelHint();
        hints.reset();
        delete std::exchange(IDEHook, nullptr);
        delete std::exchange(EditHookManager, nullptr);
        delete std::exchange(DelayedDispatcher, nullptr);
        ModuleManager.reset();
        ProjectManager.reset();
        OperationsTest::TearDown();
    }


    // Brings the window to the front as the user does; its hook's first
    // refresh comes from the message loop.
    static void activate(host::EditWindow* window)
    {
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        window->control()->setFocus();
        QApplication::processEvents();
    }

    host::EditWindow* open(const QString& name)
    {
        ide->openFile(local(name));
        host::EditWindow* window = ide->editWindow();
        activate(window);
        return window;
    }

    static TEditHookComp* hookOf(const QWidget* window)
    {
        return qobject_cast<TEditHookComp*>(vcl::findComponent(window, QStringLiteral("EditorHookComp")));
    }

    static int hooksOn(const QWidget* window)
    {
        int count = 0;
        for (const QObject* component : vcl::components(window))
            count += component->objectName() == QLatin1String("EditorHookComp");
        return count;
    }

    static QString panelText(const QWidget* window)
    {
        const TEditHookComp* hook = hookOf(window);
        return hook && hook->StatusPanel() ? hook->StatusPanel()->Text() : QStringLiteral("<no panel>");
    }

    // The hint shown with the mouse over x of the window's status bar.
    static std::optional<QString> hintAt(host::EditWindow* window, int x)
    {
        vcl::HintInfo info;
        info.HintControl = window->statusBar();
        info.CursorPos = QPoint(x, 2);
        QString text;
        if (!hookOf(window)->StatusHint(text, info))
            return std::nullopt;
        return text;
    }

    static QRect panelRect(host::EditWindow* window)
    {
        const vcl::StatusBar* bar = window->statusBar();
        return bar->PanelRect(bar->IndexOf(hookOf(window)->StatusPanel()));
    }

    // Who has the file checked out, as the database says.
    QStringList checkedOutBy(const QString& name) const
    {
        vss::Database db(ini.toStdString());
        db.logOn("Admin", "");
        QStringList users;
        for (const vss::Checkout& checkout : db.checkouts(db.item("$/Proj/" + name.toStdString(), false)))
            users << q(checkout.user);
        return users;
    }

    QString editorText(host::EditWindow* window) const { return window->control()->toPlainText(); }

    vcl::ScriptedPrompts& prompts() { return accesstest::AccessTest::prompts(); }

    std::unique_ptr<TQVNHintManager> hints;
};

} // namespace

// Activated twice, a window gets one hook; every editor window gets its own,
// and a window freed takes its hook out of the manager.
TEST_F(EditHook, EveryEditorWindowGetsOneHookThatGoesWithIt)
{
    host::EditWindow* first = open(QStringLiteral("a.pas"));
    ASSERT_NE(hookOf(first), nullptr);
    EXPECT_EQ(EditHookManager->HookCount(), 1);
    EXPECT_EQ(panelText(first), QStringLiteral("Checked in")) << "the first refresh comes from the message loop";

    ASSERT_TRUE(vcl::triggerIfEnabled(TIDE::NTAServices()->GetActionList()->Find(QStringLiteral("ViewNewEditorCommand"))));
    ASSERT_EQ(ide->editWindows().size(), 2);
    QPointer<host::EditWindow> second = ide->editWindows().last();
    activate(second);
    ASSERT_NE(hookOf(second), nullptr);
    EXPECT_EQ(EditHookManager->HookCount(), 2);
    EXPECT_EQ(panelText(second), QStringLiteral("Checked in"));
    activate(first);
    activate(second);
    EXPECT_EQ(hooksOn(first), 1);
    EXPECT_EQ(hooksOn(second), 1);
    EXPECT_EQ(EditHookManager->HookCount(), 2);

    second->close();
    QApplication::processEvents();
    delete second.data();
    EXPECT_EQ(EditHookManager->HookCount(), 1);
}

// The panel and its hint tell the front file's state; outside the panel
// there is no hint of the add-in's.
TEST_F(EditHook, StatusPanelAndHintFollowTheFrontFile)
{
    struct Case {
        const char* file;
        QString panel;
        QString hint;
    };
    const Case cases[] = {
        {"a.pas", "Checked in", "Name: $/Proj/a.pas\rStatus: No changes"},
        {"b.pas", "Checked out", "Name: $/Proj/b.pas\rStatus: Checked out to [Admin] " + local("b.pas")},
        {"c.pas", "Checked out to Joe", "Name: $/Proj/c.pas\rStatus: Checked out to Joe "},
        {"new.pas", "Not in SourceSafe", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        host::EditWindow* window = open(QString::fromLatin1(c.file));
        QTest::qWait(1);
        window->control()->viewport()->repaint();
        EXPECT_EQ(panelText(window), c.panel);
        const QRect panel = panelRect(window);
        EXPECT_EQ(hintAt(window, panel.center().x()), std::optional<QString>(c.hint));
        EXPECT_EQ(hintAt(window, panel.left()), std::nullopt);
        EXPECT_EQ(hintAt(window, panel.right() + 2), std::nullopt);
    }

    // A local copy that differs from SourceSafe says so.
    QFile(local("a.pas")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    write(local("a.pas"), QStringLiteral("unit a; { changed }\n"));
    host::EditWindow* window = open(QStringLiteral("a.pas"));
    EXPECT_EQ(hintAt(window, panelRect(window).center().x()),
              std::optional<QString>("Name: $/Proj/a.pas\rStatus: Different from " + local("a.pas")));
}

// While a command runs the panel asks SourceSafe nothing; the posted refresh
// after it shows the new state.
TEST_F(EditHook, SuspendedHooksWaitForTheRefreshAfterTheCommand)
{
    host::EditWindow* window = open(QStringLiteral("a.pas"));
    ASSERT_EQ(panelText(window), QStringLiteral("Checked in"));
    EditHookManager->SuspendAll();
    checkOut(QStringLiteral("a.pas"));
    window->control()->viewport()->repaint();
    EXPECT_EQ(panelText(window), QStringLiteral("Checked in"));
    DelayedDispatcher->PostRefresh();
    EXPECT_EQ(panelText(window), QStringLiteral("Checked in")) << "posted, not run at once";
    QApplication::processEvents();
    EXPECT_EQ(panelText(window), QStringLiteral("Checked out"));
}

// A letter typed in the read-only, checked-in file asks once; after Yes the
// file is checked out and the letter is in the editor at the caret, the
// selection as it was.
TEST_F(EditHook, TypingInAReadOnlyControlledFileOffersTheCheckOutAndTypesTheKey)
{
    host::EditWindow* window = open(QStringLiteral("a.pas"));
    ASSERT_TRUE(TIDE::EditorServices()->TopBuffer()->GetIsReadOnly());
    QTextCursor caret = window->control()->textCursor();
    caret.setPosition(4); // "unit| a.pas;"
    window->control()->setTextCursor(caret);
    prompts().expectMessageBox(QRegularExpression::escape(local("a.pas") + "\r" + Offer +
                                                          "\rWould you like to check it out?") + "$",
                               IDYES);
    QTest::keyClick(window->control(), Qt::Key_X);
    EXPECT_TRUE(prompts().pending().isEmpty());
    EXPECT_EQ(checkedOutBy(QStringLiteral("a.pas")), QStringList{QStringLiteral("Admin")});
    EXPECT_FALSE(TIDE::EditorServices()->TopBuffer()->GetIsReadOnly());
    EXPECT_EQ(editorText(window), QStringLiteral("unitx a.pas;\n"));
    EXPECT_EQ(window->control()->textCursor().position(), 5);
    QApplication::processEvents();
    EXPECT_EQ(panelText(window), QStringLiteral("Checked out"));

    QTest::keyClick(window->control(), Qt::Key_Y);
    EXPECT_EQ(editorText(window), QStringLiteral("unitxy a.pas;\n")) << "a writable file asks nothing";
    EXPECT_EQ(prompts().shown().size(), 1);

    // With a selection, the selection is back before the key replaces it.
    window = open(QStringLiteral("d.pas"));
    caret = window->control()->textCursor();
    caret.setPosition(5);
    caret.setPosition(10, QTextCursor::KeepAnchor); // "d.pas"
    window->control()->setTextCursor(caret);
    prompts().expectMessageBox(QRegularExpression::escape(local("d.pas") + "\r" + Offer), IDYES);
    QTest::keyClick(window->control(), Qt::Key_Z);
    EXPECT_EQ(checkedOutBy(QStringLiteral("d.pas")), QStringList{QStringLiteral("Admin")});
    EXPECT_EQ(editorText(window), QStringLiteral("unit z;\n"));
}

// Keys that would change the text ask (No keeps the file as it is); moving
// keys, F-keys and the second key of a two-key command never ask.
TEST_F(EditHook, OnlyKeysThatChangeTheTextAsk)
{
    host::EditWindow* window = open(QStringLiteral("a.pas"));
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key asking[] = {
        {"letter", Qt::Key_A, {}},         {"digit", Qt::Key_5, {}},
        {"Space", Qt::Key_Space, {}},      {"Enter", Qt::Key_Return, {}},
        {"Backspace", Qt::Key_Backspace, {}}, {"Tab", Qt::Key_Tab, {}},
        {"Delete", Qt::Key_Delete, {}},    {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier}, {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier},
        {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier}, {"comma", Qt::Key_Comma, {}},
    };
    for (const Key& k : asking) {
        SCOPED_TRACE(k.name);
        prompts().expectMessageBox(QRegularExpression::escape(Offer), IDNO);
        QTest::keyClick(window->control(), k.key, k.modifiers);
        EXPECT_TRUE(prompts().pending().isEmpty());
    }
    const Key silent[] = {
        {"Left", Qt::Key_Left, {}},   {"Down", Qt::Key_Down, {}},     {"Home", Qt::Key_Home, {}},
        {"PageDown", Qt::Key_PageDown, {}}, {"F1", Qt::Key_F1, {}},   {"F5", Qt::Key_F5, {}},
        {"F12", Qt::Key_F12, {}},     {"Insert", Qt::Key_Insert, {}}, {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},
        {"Escape", Qt::Key_Escape, {}},
    };
    for (const Key& k : silent) {
        SCOPED_TRACE(k.name);
        QTest::keyClick(window->control(), k.key, k.modifiers);
    }
    // Ctrl+K B and Ctrl+Q Y: two-key commands, the second key never typed.
    QTest::keyClick(window->control(), Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(window->control(), Qt::Key_B);
    QTest::keyClick(window->control(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(window->control(), Qt::Key_Y);
    EXPECT_EQ(prompts().shown().size(), std::size(asking));
    EXPECT_EQ(editorText(window), QStringLiteral("unit a.pas;\n"));
    EXPECT_TRUE(checkedOutBy(QStringLiteral("a.pas")).isEmpty());
}

// A file checked out by someone else offers the check-out too; one of the
// add-in's own check-outs or one outside SourceSafe never asks.
TEST_F(EditHook, OnlyFilesUnderSourceSafeNotCheckedOutByMeAsk)
{
    QFile(local("new.pas")).setPermissions(QFile::ReadOwner);
    host::EditWindow* window = open(QStringLiteral("new.pas"));
    ASSERT_TRUE(TIDE::EditorServices()->TopBuffer()->GetIsReadOnly());
    QTest::keyClick(window->control(), Qt::Key_A);
    EXPECT_TRUE(prompts().shown().isEmpty()) << "not in SourceSafe";

    window = open(QStringLiteral("c.pas"));
    prompts().expectMessageBox(QRegularExpression::escape(local("c.pas") + "\r" + Offer), IDNO);
    QTest::keyClick(window->control(), Qt::Key_A);
    EXPECT_TRUE(prompts().pending().isEmpty());
}

// The offer posted after a form change asks from the message loop and names
// the current module's file, whatever name was posted; Yes checks it out.
TEST_F(EditHook, PostedCheckOutOfferNamesTheCurrentModulesFile)
{
    open(QStringLiteral("a.pas"));
    DelayedDispatcher->PostCheckOutOffer(QStringLiteral("Unit9.dfm"));
    EXPECT_TRUE(prompts().shown().isEmpty()) << "posted, not asked at once";
    prompts().expectMessageBox(QRegularExpression::escape(local("a.pas") + "\r" + Offer +
                                                          "\rWould you like to check it out?\r"
                                                          "(Note: Your last change will be discarded)") + "$",
                               IDYES);
    QApplication::processEvents();
    EXPECT_TRUE(prompts().pending().isEmpty());
    EXPECT_EQ(checkedOutBy(QStringLiteral("a.pas")), QStringList{QStringLiteral("Admin")});

    DelayedDispatcher->PostCheckOutOffer(QStringLiteral("a.pas"));
    prompts().expectMessageBox(QRegularExpression::escape(Offer), IDNO);
    QApplication::processEvents();
    EXPECT_TRUE(prompts().pending().isEmpty());
}

// Hovering the panel shows its hint in the add-in's hint window; elsewhere on
// the bar the IDE's own hint handling goes on.
TEST_F(EditHook, HoveringThePanelShowsItsHint)
{
    host::EditWindow* window = open(QStringLiteral("c.pas"));
    vcl::Application& application = vcl::Application::instance();
    application.ShowHintFor(window->statusBar(), panelRect(window).center());
    const vcl::HintWindow* shown = application.ActiveHintWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(vcl::className(shown), QStringLiteral("TQVNHintWindow"));
    EXPECT_EQ(shown->caption(), QStringLiteral("Name: $/Proj/c.pas\rStatus: Checked out to Joe "));
    application.CancelHint();

    application.ShowHintFor(window->statusBar(), QPoint(panelRect(window).right() + 3, 2));
    shown = application.ActiveHintWindow();
    EXPECT_TRUE(!shown || vcl::className(shown) != QLatin1String("TQVNHintWindow"));
}

// A click on the panel opens the status menu beside it with the entries that
// fit the front file; a click elsewhere on the bar opens nothing.
TEST_F(EditHook, ClickOnThePanelOpensTheStatusMenuWithTheEntriesOfTheFrontFile)
{
    struct Case {
        const char* file;
        QStringList visible;
    };
    const QStringList filesEntries{"QVNSMenuGetFiles", "QVNSMenuCheckOutFiles", "QVNSMenuCheckInFiles",
                                   "QVNSMenuUndoCheckFiles"};
    const Case cases[] = {
        {"a.pas", QStringList{"QVNSMenuGet", "QVNSMenuCheckOut", "QVNSMenuSep"} + filesEntries},
        {"b.pas", QStringList{"QVNSMenuGet", "QVNSMenuCheckIn", "QVNSMenuUndoCheck", "QVNSMenuSep"} + filesEntries},
        {"c.pas", QStringList{"QVNSMenuGet", "QVNSMenuCheckOut", "QVNSMenuSep"} + filesEntries},
        {"new.pas", filesEntries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        host::EditWindow* window = open(QString::fromLatin1(c.file));
        vcl::PopupMenu* menu = hookOf(window)->StatusMenu();
        ASSERT_NE(menu, nullptr);
        QStringList visible;
        QRect shownAt;
        bool lowered = false;
        QTimer::singleShot(0, [&] {
            shownAt = menu->isVisible() ? menu->geometry() : QRect();
            lowered = hookOf(window)->StatusPanel()->Bevel == vcl::PanelBevel::pbLowered;
            for (QAction* entry : menu->actions())
                if (entry->isVisible()) {
                    visible << entry->objectName();
                    EXPECT_TRUE(entry->isEnabled()) << entry->objectName().toStdString() << ": the project is bound";
                }
            menu->close();
        });
        const QRect panel = panelRect(window);
        QTest::mouseClick(window->statusBar(), Qt::LeftButton, {}, panel.center());
        ASSERT_TRUE(shownAt.isValid()) << "the menu opened";
        EXPECT_EQ(visible, c.visible);
        EXPECT_TRUE(lowered) << "pressed while the menu is open";
        EXPECT_EQ(hookOf(window)->StatusPanel()->Bevel, vcl::PanelBevel::pbRaised);
        EXPECT_FALSE(shownAt.intersects(QRect(window->statusBar()->mapToGlobal(panel.topLeft()), panel.size())));
    }

    host::EditWindow* window = open(QStringLiteral("a.pas"));
    bool opened = false;
    QTimer::singleShot(0, [&] {
        opened = hookOf(window)->StatusMenu()->isVisible();
        hookOf(window)->StatusMenu()->close();
    });
    QTest::mouseClick(window->statusBar(), Qt::LeftButton, {}, QPoint(panelRect(window).right() + 3, 2));
    QApplication::processEvents();
    EXPECT_FALSE(opened) << "outside the panel";
}

// Check Out chosen in the status menu runs with its dialog on the front file.
TEST_F(EditHook, CheckOutChosenInTheStatusMenuChecksOutTheFrontFile)
{
    host::EditWindow* window = open(QStringLiteral("a.pas"));
    vcl::PopupMenu* menu = hookOf(window)->StatusMenu();
    QTimer::singleShot(0, [&] {
        QAction* checkOut = vcl::findMenuItem(menu->Items(), QStringLiteral("QVNSMenuCheckOut"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(checkOut).center());
    });
    QStringList titles;
    vcl::ScopedModalHandler answers(
        accesstest::answerForms({{QStringLiteral("Check Out"), {}, QStringLiteral("btnOK"), {}}}, &titles));
    QTest::mouseClick(window->statusBar(), Qt::LeftButton, {}, panelRect(window).center());
    EXPECT_TRUE(checkedOutBy(QStringLiteral("a.pas")).isEmpty()) << "the command runs from the message loop";
    QApplication::processEvents();
    EXPECT_EQ(titles, QStringList{"Check Out"});
    EXPECT_EQ(checkedOutBy(QStringLiteral("a.pas")), QStringList{QStringLiteral("Admin")});
    QApplication::processEvents();
    EXPECT_EQ(panelText(window), QStringLiteral("Checked out"));
}

// The editor's context menu ends with the SourceSafe submenu, its entries
// following the front file when the menu opens (the IDE's own entries kept);
// outside SourceSafe the submenu is disabled. Its Check Out runs.
TEST_F(EditHook, ContextMenusSourceSafeSubmenuFollowsTheFrontFile)
{
    struct Case {
        const char* file;
        bool enabled;
        QStringList visible;
    };
    const Case cases[] = {
        {"a.pas", true, {"QVNPMenuGet", "QVNPMenuCheckOut", "QVNSShowDiff"}},
        {"b.pas", true, {"QVNPMenuGet", "QVNPMenuCheckIn", "QVNPMenuUndoCheck", "QVNSEditComment", "QVNSShowDiff"}},
        {"c.pas", true, {"QVNPMenuGet", "QVNPMenuCheckOut", "QVNSShowDiff"}},
        {"new.pas", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        host::EditWindow* window = open(QString::fromLatin1(c.file));
        vcl::PopupMenu* local = window->localMenu();
        const int count = local->Items()->Count();
        ASSERT_GE(count, 3);
        EXPECT_EQ(local->Items()->Items(count - 2)->objectName(), QStringLiteral("QVNPMenuSep"));
        vcl::MenuItem* submenu = local->Items()->Items(count - 1);
        EXPECT_EQ(submenu->objectName(), QStringLiteral("QVNPMenu"));
        QWidget* viewport = window->control()->viewport();
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(viewport, &request);
        QApplication::processEvents();
        ASSERT_TRUE(local->isVisible());
        EXPECT_EQ(submenu->isEnabled(), c.enabled);
        QStringList visible;
        for (int i = 0; i < submenu->Count(); ++i)
            if (submenu->Items(i)->isVisible())
                visible << submenu->Items(i)->objectName();
        if (c.enabled) {
            EXPECT_EQ(visible, c.visible);
        }
        local->close();
    }

    // Without the comment options, Check Out runs without its dialog.
    host::EditWindow* window = open(QStringLiteral("a.pas"));
    vcl::findMenuItem(window->localMenu()->Items(), QStringLiteral("QVNPMenuCheckOut"))->Click();
    EXPECT_EQ(checkedOutBy(QStringLiteral("a.pas")), QStringList{QStringLiteral("Admin")});
}
