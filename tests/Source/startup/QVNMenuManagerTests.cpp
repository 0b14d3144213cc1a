// The SourceSafe menu, its actions, tool bar, Project Manager entries and
// shortcuts in a real IDE (offscreen) over a real database: $/Proj bound to
// Admin's folder, with a file checked in, one checked out by Admin, one by
// Joe and one not in SourceSafe. The menu is pulled down with the mouse and
// shortcuts are pressed as keys; the commands behind the entries are
// recorded instead of run, but for the one that opens its dialog.
#include "OperationsFixture.h"

#include "vcl/AnsiText.h"
#include "vcl/Application.h"
#include "vcl/ComCtrls.h"
#include "vcl/Component.h"
#include "vcl/ImageList.h"
#include "vcl/Keys.h"
#include "vcl/Menus.h"
#include "vcl/ModalRunner.h"
#include "host/EditWindow.h"
#include "host/MainWindow.h"
#include "host/Windows.h"
#include "IDEHelpers.h"
#include "QVNGlobals.h"
#include "QVNMenuManager.h"
#include "QVNModuleManagerImpl.h"
#include "QVNProjectManagerImpl.h"
#include "TestSupport.h"
#include "uQVNCommands.h"
#include "uQVNFactories.h"
#include "uQVNFilesCommands.h"
#include "uQVNProjectCommands.h"
#include "uQVNRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QTest>

using accesstest::q;

// GoogleTest finds this overload by argument lookup, as it stands in the global namespace beside
// QString. Failed comparisons then print readable text instead of the object's inner data.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// The files commands as the menu calls them, written down instead of run;
// CheckOutCurrentFile can also run for real.
class RecordingFilesCommands : public TQVNFilesCommands {
public:
    // Keeps references only, so what is recorded outlives the command object. The journal and the
    // hook belong to RecordingFactory, which must live longer than any command it makes.
    explicit RecordingFilesCommands(QStringList& journal, std::function<void()>& onCheckOut)
        : m_journal(journal), m_onCheckOut(onCheckOut)
    {
    }
    void GetCurrentFile(bool) override { m_journal << QStringLiteral("GetCurrentFile"); }
    // Notes the call first, then takes one of three ways: a hook set by the test wins, otherwise
    // m_real lets the true command run, otherwise nothing more happens. ShowDialog matters only to
    // the true command.
    void CheckOutCurrentFile(bool ShowDialog) override
    {
        m_journal << QStringLiteral("CheckOutCurrentFile");
        if (m_onCheckOut)
            m_onCheckOut();
        else if (m_real)
            TQVNFilesCommands::CheckOutCurrentFile(ShowDialog);
    }
    void CheckInCurrentFile(bool) override { m_journal << QStringLiteral("CheckInCurrentFile"); }
    void UndoCheckOutCurrentFile(bool) override { m_journal << QStringLiteral("UndoCheckOutCurrentFile"); }
    void GetAllFiles(bool) override { m_journal << QStringLiteral("GetAllFiles"); }
    void Synchronize() override { m_journal << QStringLiteral("Synchronize"); }
    // Static, because the command object does not exist yet when a test makes the choice. The
    // value would carry over into later tests, so TearDown sets it back to false.
    static inline bool m_real = false;

private:
    QStringList& m_journal;
    std::function<void()>& m_onCheckOut;
};

// Every command object it makes writes to the same journal and reads the same hook. A test can
// therefore change onCheckOut at any time before the command runs.
class RecordingFactory : public TQVNCommandsFactory {
public:
    std::unique_ptr<TQVNFilesCommands> CreateFilesCommands() override
    {
        return std::make_unique<RecordingFilesCommands>(journal, onCheckOut);
    }
    QStringList journal;
    // Empty by default, which makes CheckOutCurrentFile only record the call unless m_real is set.
    std::function<void()> onCheckOut;
};

class Menu : public operationstest::OperationsTest {
protected:
    // Prepares the file states that the tests rely on: a.pas stays checked in, b.pas is checked
    // out by Admin, c.pas by Joe, and new.pas exists only on disk. The menu manager is not built
    // here; each test calls start() when its files and options are ready.
    void SetUp() override
    {
        OperationsTest::SetUp();
        m_previousCommands = QVNCommandsFactory;
        // Set before any menu manager exists, so that no entry can reach the real commands by way
        // of the former factory.
        QVNCommandsFactory = &commands;
        ProjectManager = std::make_shared<TQVNProjectManagerImpl>();
        ModuleManager = std::make_shared<TQVNModuleManagerImpl>();
        checkOut(QStringLiteral("b.pas"));
        joeChecksOut(QStringLiteral("c.pas"));
        write(local(QStringLiteral("new.pas")), QStringLiteral("unit new;\n"));
        project = writeProject(adminFolder, QStringLiteral("Project1"), {"a.pas", "b.pas", "c.pas", "new.pas"});
        // The tests click on the menu bar and give focus to editors, which needs a window that is
        // shown.
        main()->show();
    }

    // Takes things down in reverse: first the menu manager, then the module and project managers,
    // then the factory, and the IDE of the base fixture last.
    void TearDown() override
    {
        RecordingFilesCommands::m_real = false;
        // The fixture and the global MenuManager share ownership, so the menu is destroyed only
        // when both have let go. Tests that end the menu early have to reset both as well.
        manager.reset();
        MenuManager.reset();
        ModuleManager.reset();
        ProjectManager.reset();
        QVNCommandsFactory = m_previousCommands;
        OperationsTest::TearDown();
    }


    // Separate from SetUp because some tests must store shortcuts or open a project before the
    // menu is built, and one starts with no project at all.
    void start()
    {
        manager = std::make_shared<TQVNMenuManagerImpl>();
        MenuManager = manager;
    }

    host::MainWindow* main() const { return ide->mainWindow(); }
    // Usable only after start(), since it goes through the manager. The same holds for entry() and
    // opened().
    vcl::MenuItem* root() const { return manager->Menu()->MnuSourceSafe->Items(); }
    vcl::MenuItem* entry(const QString& name) const { return vcl::findMenuItem(root(), name); }
    // An entry of a sub-menu as that sub-menu shows it when opened.
    vcl::MenuItem* opened(const QString& name) const
    {
        vcl::MenuItem* item = entry(name);
        // pullDown opens only the top menu. Sending the signal that an opening sub-menu sends lets
        // its entries bring themselves up to date without it being shown on screen.
        emit item->Parent()->SubMenu()->aboutToShow();
        return item;
    }

    // Pulls the SourceSafe menu down with the mouse, as the user does, and closes it again.
    void pullDown()
    {
        QMenuBar* bar = main()->menuBar();
        // A real click on the entry's place in the bar, so the menu opens by the same path as for
        // a user and its entries are updated on the way.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(root()).center());
        ASSERT_TRUE(root()->SubMenu()->isVisible());
        // The first Escape closes the menu, the second takes the menu bar out of keyboard mode, so
        // that later key presses reach the editor.
        QTest::keyClick(root()->SubMenu(), Qt::Key_Escape);
        QTest::keyClick(bar, Qt::Key_Escape);
    }

    // Stores the option and then has the running manager read it again; the stored value alone
    // would not reach a manager that is already built. Needs start() first.
    void setHideMenus(bool hide)
    {
        QVNRegFactory->CreateRegOptions()->SetHideMenus(hide);
        manager->ReloadSettings();
    }

    // Shortcuts work only in the active window, so it waits for activation before giving focus to
    // the text control. Call it again after opening another file, because the control wanted is
    // that of the window now in front.
    host::EditWindow* focusEditor()
    {
        host::EditWindow* window = ide->editWindow();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        window->control()->setFocus();
        return window;
    }

    RecordingFactory commands;
    std::shared_ptr<TQVNMenuManagerImpl> manager;
    QString project;

private:
    TQVNCommandsFactory* m_previousCommands = nullptr;
};

} // namespace

// The menu sits right after Tools; every entry has its name, caption and
// action, the keyword entries theirs; the actions are in the IDE's list,
// category "SourceSafe", hinted by their captions; every picture is its own.
TEST_F(Menu, EntriesNamesCaptionsActionsAndPictures)
{
    start();
    const QList<QAction*> bar = main()->menuBar()->actions();
    // indexOf gives -1 when there is no Tools menu. The ASSERT catches that, as tools + 1 would
    // otherwise be 0 and the test would look at the first menu.
    const qsizetype tools = bar.indexOf(main()->findChild<QAction*>(QStringLiteral("ToolsMenu")));
    ASSERT_GE(tools, 0);
    EXPECT_EQ(bar.value(tools + 1), root());
    EXPECT_EQ(root()->objectName(), QStringLiteral("QVNMenu"));
    EXPECT_EQ(root()->Caption(), QStringLiteral("S&ourceSafe"));

    // Depth first: "name=caption[action]", sub-items after their parent.
    QStringList tree;
    // Held in a std::function so that the lambda can call itself for the sub-items.
    const std::function<void(const vcl::MenuItem*, int)> walk = [&](const vcl::MenuItem* parent, int depth) {
        for (int i = 0; i < parent->Count(); ++i) {
            const vcl::MenuItem* item = parent->Items(i);
            // Two spaces of indent for each level and the action's name in brackets where there is
            // one. An entry of the Files sub-menu thus reads "  N2=-", and a top entry with an
            // action ends in something like "[acShowDiff]".
            tree << QString(depth * 2, QLatin1Char(' ')) + item->objectName() + QLatin1Char('=') + item->Caption() +
                        (item->GetAction() ? QLatin1Char('[') + item->GetAction()->objectName() + QLatin1Char(']')
                                           : QString());
            walk(item, depth + 1);
        }
    };
    walk(root(), 0);
    // Entries without brackets have no action: the separators, the parents of sub-menus, and the
    // keyword, web and help entries. Order counts too, so moving an entry means moving its line
    // here.
    EXPECT_EQ(tree, (QStringList{
                        "QVNMnuGetCurrentFile=&Get Current File...[acGetCurrnetFile]",
                        "QVNMnuCheckOutCurrentFile=Check &Out Current File...[acCheckoutCurrentFile]",
                        "QVNMnuCheckInCurrentFile=Check &In Current File...[acCheckInCurrentFile]",
                        "QVNMnuUndoCheckOutCurrentFile=&Undo Check Out Current File...[acUndoCheckoutCurrentFile]",
                        "QVNMnuSep6=-",
                        "QVNMnuShowDifference=Show Di&fference...[acShowDiff]",
                        "QVNMnuCheckInComment=Edit Check In &Comment...[acEditCheckInComment]",
                        "QVNMnuSep5=-",
                        "QVNMnuFiles=Fi&les",
                        "  QVNMnuGetLatestVersion=&Get Latest Version...[acGetFiles]",
                        "  QVNMnuCheckOut=Check &Out...[acCheckoutFiles]",
                        "  QVNMnuCheckIn=Check &In...[acCheckInFiles]",
                        "  QVNMnuUndoCheckOut=&Undo Check Out...[acUndoCheckoutFiles]",
                        "  N2=-",
                        "  QVNMnuGetUpdatesFiles=Get U&pdated Files...[acGetUpdatedFiles]",
                        "  QVNMnuCheckInModifiedFiles=Check In &Modified Files...[acCheckInModified]",
                        "QVNMnuSynchronizeProject=Synchroni&ze Project...[acSynchronize]",
                        "QVNMnuSep2=-",
                        "QVNMnuShowHistory=Show Histor&y...[acShowHistory]",
                        "QVNMnuProjectExplorer=Project E&xplorer...[acProjectExplorer]",
                        "QVNMnuShare=S&hare...[acShare]",
                        "QVNMnuInsertSourceSafeKeyword=Insert SourceSafe &Keyword",
                        "  QVNMnuArchiveName=Archive &Name",
                        "  QVNMnuFileAuthor=File &Author",
                        "  QVNMnuLastCheckInDate=Last &Check In Date",
                        "  QVNMnuFileHeader=File Hea&der",
                        "  QVNMnuFileHistory=File &History",
                        "  QVNMnuLastModificationDate=Last &Modification Date",
                        "  QVNMnuSourceSafeVersion=SourceSafe &Version",
                        "  QVNMnuDateWithoutTime=Date (Without &Time)",
                        "  QVNMnuStopKeywordExpansion=Stop &Keyword Expansion",
                        "QVNMnuSep3=-",
                        "QVNMnuAdd=&Add To SourceSafe",
                        "  QVNMnuAddCurrentFile=Add Current File...[acAddCurrentFile]",
                        "  QVNMnuAddFiles=Add &Files...[acAddFiles]",
                        "  QVNMnuSep1=-",
                        "  QVNMnuConnect=Connect To SourceSafe[acConnectProjectToSS]",
                        "QVNMnuRemove=&Remove From SourceSafe",
                        "  QVNMnuRemoveCurrenFile=Remove &Current File...[acRemoveCurrentFile]",
                        "  QVNMnuRemoveFiles=Remove &Files...[acRemoveFiles]",
                        "QVNMnuSep4=-",
                        "QVNMnuExecuteSourceSafe=&SourceSafe...[acExecSourceSafe]",
                        "QVNMnuOptions=Op&tions...[acOptions]",
                        "QVNMnuWeb=&Web",
                        "  QVNMnuCheckUpdates=Check &Updates...",
                        "  QVNMnuWebSite=Quorvane Web &Site...",
                        "  QVNMnuJoinList=&Join Our Mailing List...",
                        "  QVNMnuSubmitSuggestion=Submit A Feature Su&ggestion...",
                        "  QVNMnuReportBug=Report A &Bug...",
                        "QVNMnuHelp=&Help",
                        "  QVNMnuHelpContents=&Contents...",
                        "  QVNMnuHelpAbout=&About...",
                    }));

    vcl::ActionList* ideActions = TIDE::NTAServices()->GetActionList();
    vcl::ImageList* ideImages = TIDE::NTAServices()->GetImageList();
    const vcl::Action* checkOut = ideActions->Find(QStringLiteral("acCheckoutCurrentFile"));
    ASSERT_NE(checkOut, nullptr) << "the actions are in the IDE's list";
    EXPECT_EQ(checkOut->Category, QStringLiteral("SourceSafe"));
    // The hint is the caption without the "&" and the closing dots: "Check &Out Current File..."
    // becomes "Check Out Current File". "Connect To SourceSafe" has neither and stays as it is.
    EXPECT_EQ(checkOut->Hint(), QStringLiteral("Check Out Current File"));
    EXPECT_EQ(ideActions->Find(QStringLiteral("acConnectProjectToSS"))->Hint(), QStringLiteral("Connect To SourceSafe"));
    int sourceSafeActions = 0;
    // Pictures met so far, each compared with all later ones. Actions without a picture and the
    // one shared picture are skipped and not added.
    QList<QImage> pictures;
    for (const vcl::Action* action : ideActions->Actions()) {
        if (action->Category != QLatin1String("SourceSafe"))
            continue;
        ++sourceSafeActions;
        const QString name = action->objectName();
        // These four actions have no picture, which an index of -1 expresses. They still count
        // among the SourceSafe actions.
        if (name == QLatin1String("acProjectExplorer") || name == QLatin1String("acOptions") ||
            name == QLatin1String("acConnectProjectToSS") || name == QLatin1String("acEditCheckInComment")) {
            EXPECT_EQ(action->ImageIndex(), -1) << name.toStdString();
            continue;
        }
        // An ASSERT, because the index is used at once to fetch the bitmap.
        ASSERT_GE(action->ImageIndex(), 0) << name.toStdString();
        const QImage picture = ideImages->GetBitmap(action->ImageIndex()).toImage();
        EXPECT_EQ(picture.size(), QSize(16, 16));
        // Looks at the bottom right corner of the 16 by 16 picture. If masking had failed, that
        // pixel would be opaque and a coloured box would show behind the symbol.
        EXPECT_EQ(qAlpha(picture.pixel(15, 15)), 0) << "the mask colour is transparent: " << name.toStdString();
        // Add Current Project takes the place of Add Current File in the same menu entry, so the
        // two share one picture. Comparing it with the others would fail, hence the skip.
        if (name == QLatin1String("acAddCurrentProject")) {
            EXPECT_EQ(action->ImageIndex(), ideActions->Find(QStringLiteral("acAddCurrentFile"))->ImageIndex());
            continue;
        }
        for (const QImage& other : pictures)
            EXPECT_NE(picture, other) << name.toStdString() << " has a picture of its own";
        pictures << picture;
    }
    // The two totals belong together: 24 actions less the four without a picture and the one that
    // shares its picture leave 19. A new action changes the first number, and the second too if it
    // has its own picture.
    EXPECT_EQ(sourceSafeActions, 24);
    EXPECT_EQ(pictures.size(), 19);
}

// Pulled down with each file in front, the current-file entries are enabled,
// captioned and (with HideMenus on) shown by that file's state.
TEST_F(Menu, CurrentFileEntriesFollowTheFrontFilesState)
{
    ide->openFile(project);
    start();
    struct Case {
        const char* file;
        // What is missing from this list must be disabled, so each case checks all seven entries
        // and not only the enabled ones.
        QStringList enabled; // of the seven current-file entries, the rest disabled
        const char* add;     // the Add entry's caption, enabled exactly when not in SourceSafe
    };
    // QVNMnuConnect is among the seven although no case enables it: the project here is already
    // bound, so it has to stay off for each file.
    const QStringList seven = {"QVNMnuGetCurrentFile",  "QVNMnuCheckOutCurrentFile",     "QVNMnuCheckInCurrentFile",
                               "QVNMnuUndoCheckOutCurrentFile", "QVNMnuShowDifference", "QVNMnuConnect",
                               "QVNMnuCheckInComment"};
    // a.pas and c.pas expect the same entries: a check-out by Joe does not stop Admin from getting
    // the file or checking it out. Only b.pas, held by Admin, allows check-in, undo and the
    // comment. new.pas is not in SourceSafe and allows none of them.
    const Case cases[] = {
        {"a.pas", {"QVNMnuGetCurrentFile", "QVNMnuCheckOutCurrentFile", "QVNMnuShowDifference"}, "&Add a.pas"},
        {"b.pas",
         {"QVNMnuGetCurrentFile", "QVNMnuCheckInCurrentFile", "QVNMnuUndoCheckOutCurrentFile", "QVNMnuShowDifference",
          "QVNMnuCheckInComment"},
         "&Add b.pas"},
        {"c.pas", {"QVNMnuGetCurrentFile", "QVNMnuCheckOutCurrentFile", "QVNMnuShowDifference"}, "&Add c.pas"},
        {"new.pas", {}, "&Add new.pas"},
    };
    // Showing comes first, then hiding, with the same menu manager throughout. The second pass
    // also proves that entries return when another file needs them.
    for (const bool hide : {false, true}) {
        setHideMenus(hide);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (hide ? " hiding" : " showing"));
            // Opening the file brings it to the front, and pulling the menu down afterwards makes
            // the entries take on its state. In the other order they would show the file before
            // it.
            ide->openFile(local(c.file));
            pullDown();
            for (const QString& name : seven) {
                const bool enabled = c.enabled.contains(name);
                EXPECT_EQ(entry(name)->isEnabled(), enabled) << name.toStdString();
                // With hiding off each entry is visible; with it on, exactly the enabled ones are.
                // For new.pas with hiding on, all seven disappear.
                EXPECT_EQ(entry(name)->isVisible(), enabled || !hide) << name.toStdString();
            }
            // Captions are checked even when the entry is disabled or hidden: the file name is
            // filled in regardless of state.
            EXPECT_EQ(entry("QVNMnuGetCurrentFile")->Caption(), QStringLiteral("&Get %1").arg(c.file));
            EXPECT_EQ(entry("QVNMnuCheckOutCurrentFile")->Caption(), QStringLiteral("Check &Out %1").arg(c.file));
            EXPECT_EQ(entry("QVNMnuCheckInCurrentFile")->Caption(), QStringLiteral("Check &In %1").arg(c.file));
            EXPECT_EQ(entry("QVNMnuUndoCheckOutCurrentFile")->Caption(), QStringLiteral("&Undo Check Out %1").arg(c.file));
            EXPECT_EQ(entry("QVNMnuCheckInComment")->Caption(), QStringLiteral("Edit %1 Check In &Comment...").arg(c.file));
            // The one caption among these that does not take the file's name.
            EXPECT_EQ(entry("QVNMnuShowDifference")->Caption(), QStringLiteral("Show Di&fference..."));
            vcl::MenuItem* add = opened("QVNMnuAddCurrentFile");
            EXPECT_EQ(add->GetAction()->objectName(), QStringLiteral("acAddCurrentFile")) << "the project is bound";
            EXPECT_EQ(add->Caption(), QString::fromLatin1(c.add));
            // The Add entry is named after the front file in each case but enabled only for
            // new.pas. Remove is its mirror image and is off for that file alone.
            EXPECT_EQ(add->isEnabled(), QLatin1String(c.file) == QLatin1String("new.pas"));
            EXPECT_EQ(opened("QVNMnuRemoveCurrenFile")->isEnabled(), QLatin1String(c.file) != QLatin1String("new.pas"));
            EXPECT_EQ(entry("QVNMnuRemoveCurrenFile")->Caption(), QStringLiteral("&Remove %1").arg(c.file));
            // A checked-in copy is read-only: no keyword goes into it.
            EXPECT_EQ(entry("QVNMnuInsertSourceSafeKeyword")->isEnabled(),
                      QLatin1String(c.file) == QLatin1String("b.pas") || QLatin1String(c.file) == QLatin1String("new.pas"));
            // The project-wide entries stay as the bound project has them.
            EXPECT_TRUE(entry("QVNMnuFiles")->isEnabled());
            EXPECT_TRUE(entry("QVNMnuSynchronizeProject")->isEnabled());
            EXPECT_EQ(entry("QVNMnuSynchronizeProject")->Caption(), QStringLiteral("Synchroni&ze Project1"));
            EXPECT_TRUE(entry("QVNMnuShowHistory")->isEnabled());
            // Looked at again after the sub-menu was opened, since that update must not turn it on
            // for a bound project.
            EXPECT_FALSE(entry("QVNMnuConnect")->isEnabled());
        }
    }
}

// With HideMenus on, an entry hidden when the menu opened stays hidden while
// its action changes on idle (a new front file renames it).
TEST_F(Menu, HiddenEntriesStayHiddenWhenTheirActionsUpdate)
{
    ide->openFile(project);
    ide->openFile(local("a.pas"));
    start();
    // Needs the manager, so it comes after start(). The menu is then pulled down with a.pas in
    // front, where Check In is disabled and therefore hidden.
    setHideMenus(true);
    pullDown();
    vcl::MenuItem* checkIn = entry("QVNMnuCheckInCurrentFile");
    ASSERT_FALSE(checkIn->isVisible());
    // c.pas also leaves Check In disabled, so the entry has no reason to appear; only its caption
    // should change.
    ide->openFile(local("c.pas"));
    // Does by hand what the IDE does on idle, so the test need not wait for it. The new caption
    // below proves that the update took place, without which the visibility check would say
    // nothing.
    vcl::ActionList::UpdateAllLists();
    EXPECT_EQ(checkIn->Caption(), QStringLiteral("Check &In c.pas"));
    EXPECT_FALSE(checkIn->isEnabled());
    EXPECT_FALSE(checkIn->isVisible());
}

// An unbound project offers Connect and Add Current Project in place of Add
// Current File; without a project the project-wide entries are off.
TEST_F(Menu, ProjectEntriesFollowTheActiveProject)
{
    // A folder of its own, outside the one bound to $/Proj, so that neither the project nor its
    // unit is known to SourceSafe.
    const QString other = q(qvntest::makeDir("menu-unbound").string());
    write(other + QStringLiteral("/u.pas"), QStringLiteral("unit u;\n"));
    const QString unbound = writeProject(other, QStringLiteral("Project2"), {"u.pas"});
    start();

    // A file is opened but no project yet. Entries about the file, such as the history, can then
    // be on while those about the project are off.
    ide->openFile(local("a.pas"));
    pullDown();
    EXPECT_FALSE(entry("QVNMnuFiles")->isEnabled()) << "no project";
    EXPECT_FALSE(entry("QVNMnuConnect")->isEnabled());
    EXPECT_FALSE(entry("QVNMnuSynchronizeProject")->isEnabled());
    // With no project name to fill in, the caption falls back to "Current Project".
    EXPECT_EQ(entry("QVNMnuSynchronizeProject")->Caption(), QStringLiteral("Synchroni&ze Current Project"));
    EXPECT_EQ(entry("QVNMnuAddCurrentFile")->GetAction()->objectName(), QStringLiteral("acAddCurrentFile"));
    EXPECT_TRUE(entry("QVNMnuShowHistory")->isEnabled()) << "the file is in SourceSafe";
    EXPECT_TRUE(entry("QVNMnuProjectExplorer")->isEnabled());

    // The project comes first and its unit second, so that u.pas is the file in front when the
    // menu is pulled down.
    ide->openFile(unbound);
    ide->openFile(other + QStringLiteral("/u.pas"));
    pullDown();
    EXPECT_FALSE(entry("QVNMnuFiles")->isEnabled());
    EXPECT_TRUE(entry("QVNMnuConnect")->isEnabled());
    EXPECT_EQ(entry("QVNMnuConnect")->Caption(), QStringLiteral("&Connect Project2 to Existing Project"));
    // The entry keeps its name, but its action is replaced: in an unbound project it adds the
    // project, and its caption and enabling come from that action.
    vcl::MenuItem* add = opened("QVNMnuAddCurrentFile");
    EXPECT_EQ(add->GetAction()->objectName(), QStringLiteral("acAddCurrentProject"));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(add->Caption(), QStringLiteral("&Add Project2"));
    // u.pas is not in SourceSafe, so it has no history, unlike a.pas above, which had one even
    // without a project.
    EXPECT_FALSE(entry("QVNMnuShowHistory")->isEnabled());
}

// Every entry decides again when the current module changes, and after a
// command ran: a check-out made by the command shows at the next update
// without the menu being opened. ResetState forgets the state too.
TEST_F(Menu, StateIsForgottenWhenTheFrontFileChangesAfterEachCommandAndOnReset)
{
    ide->openFile(project);
    ide->openFile(local("a.pas"));
    start();
    // The test works on the action itself. Calling Update() asks for its state without opening the
    // menu, so a change can come only from the manager noticing that its old state no longer
    // holds.
    vcl::Action* checkIn = manager->Menu()->acCheckInCurrentFile;
    checkIn->Update();
    EXPECT_FALSE(checkIn->isEnabled());
    EXPECT_EQ(checkIn->text(), QStringLiteral("Check &In a.pas"));
    ide->openFile(local("b.pas"));
    checkIn->Update();
    EXPECT_TRUE(checkIn->isEnabled()) << "the front file changed";
    EXPECT_EQ(checkIn->text(), QStringLiteral("Check &In b.pas"));

    ide->openFile(local("a.pas"));
    // Makes the recorded command do a real check-out in the database, as the true one would, but
    // without its dialog.
    commands.onCheckOut = [this] { checkOut(QStringLiteral("a.pas")); };
    ASSERT_TRUE(vcl::triggerIfEnabled(entry("QVNMnuCheckOutCurrentFile")));
    EXPECT_EQ(commands.journal, QStringList{"CheckOutCurrentFile"});
    // No reset and no change of file in between: running a command through the menu is by itself
    // enough to have the state read afresh.
    checkIn->Update();
    EXPECT_TRUE(checkIn->isEnabled()) << "the state is read again after the command";

    ide->openFile(local("d.pas"));
    checkIn->Update();
    ASSERT_FALSE(checkIn->isEnabled());
    // Done behind the manager's back. The next update must still show the old state, which proves
    // that it is remembered and not read from the database each time. ResetState is then what
    // brings the change in.
    checkOut(QStringLiteral("d.pas"));
    checkIn->Update();
    EXPECT_FALSE(checkIn->isEnabled()) << "kept until something says it changed";
    MenuManager->ResetState();
    checkIn->Update();
    EXPECT_TRUE(checkIn->isEnabled());
}

// A shortcut stored for an entry, pressed in the editor, runs the entry
// while it is enabled; reloaded shortcuts replace the old keys.
TEST_F(Menu, StoredShortcutsRunTheirEntries)
{
    // The shortcuts are stored before start(), so the menu manager finds them when it is built.
    const auto options = QVNRegFactory->CreateRegOptions();
    options->SetShortCut(QStringLiteral("QVNMnuCheckOutCurrentFile"), vcl::scCtrl | vcl::scAlt | 'O');
    options->SetShortCut(QStringLiteral("QVNMnuGetLatestVersion"), vcl::scCtrl | vcl::scAlt | 'L');
    ide->openFile(project);
    ide->openFile(local("a.pas"));
    start();
    // The keys go to the text control, where a user would press them, and not to the menu or the
    // main window.
    QWidget* control = focusEditor()->control();

    QTest::keyClick(control, Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(control, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    // Get Latest Version belongs to the Files sub-menu, so its command is recorded as GetAllFiles
    // and not as GetCurrentFile. The sub-menu was not opened first.
    EXPECT_EQ(commands.journal, (QStringList{"CheckOutCurrentFile", "GetAllFiles"}));

    // Emptied so that the next check sees only what happens with b.pas in front.
    commands.journal.clear();
    ide->openFile(local("b.pas"));
    // b.pas has come to the front since, so the control is fetched again instead of sending keys
    // to the one used for a.pas.
    control = focusEditor()->control();
    QTest::keyClick(control, Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(commands.journal.isEmpty()) << "Check Out is disabled for a file checked out to me";

    options->SetShortCut(QStringLiteral("QVNMnuCheckInCurrentFile"), vcl::scCtrl | vcl::scAlt | 'I');
    // A shortcut of 0 takes the key away. Stored values reach the running menu only with
    // ReloadShortcuts.
    options->SetShortCut(QStringLiteral("QVNMnuGetLatestVersion"), 0);
    MenuManager->ReloadShortcuts();
    QTest::keyClick(control, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(control, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(commands.journal, QStringList{"CheckInCurrentFile"});
}

// The stored Check Out shortcut opens the Check Out dialog on the front file.
TEST_F(Menu, CheckOutShortcutOpensTheCheckOutDialog)
{
    QVNRegFactory->CreateRegOptions()->SetShortCut(QStringLiteral("QVNMnuCheckOutCurrentFile"),
                                                   vcl::scCtrl | vcl::scAlt | 'O');
    // Lets the true command run after it is noted. The hook must stay empty for this, since it
    // would be used instead.
    RecordingFilesCommands::m_real = true;
    ide->openFile(project);
    ide->openFile(local("a.pas"));
    start();
    QStringList titles;
    // Notes the title of each form that opens and cancels it, so the test neither waits for a user
    // nor checks the file out. The handler has to be set before the key is pressed.
    vcl::setModalHandler([&](QDialog* form) {
        titles << form->windowTitle();
        return vcl::mrCancel;
    });
    QTest::keyClick(focusEditor()->control(), Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(titles, QStringList{"Check Out"});
}

// The SourceSafe tool bar is made like the standard one, with the four
// current-file buttons, and its View action shows and hides it.
TEST_F(Menu, ToolBarAndItsViewToggle)
{
    start();
    const auto services = TIDE::NTAServices();
    // Serves as the model: class, parent, images and popup menu are compared with this bar and not
    // with fixed values.
    vcl::ToolBar* standard = services->ToolBar(QStringLiteral("StandardToolBar"));
    vcl::ToolBar* bar = services->ToolBar(QStringLiteral("SourceSafeToolBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Caption(), QStringLiteral("SourceSafe"));
    EXPECT_EQ(vcl::className(bar), vcl::className(standard));
    EXPECT_EQ(bar->parent(), main()) << "owned by the IDE's main form";
    EXPECT_EQ(bar->parentWidget(), standard->parentWidget());
    EXPECT_EQ(bar->Images(), standard->Images());
    EXPECT_EQ(bar->PopupMenu(), standard->PopupMenu());
    EXPECT_TRUE(bar->isVisible());
    QStringList buttons;
    // A button without an action gives an empty name instead of a crash, and the comparison below
    // then shows it as an extra entry.
    for (QToolButton* button : bar->Buttons())
        buttons << (button->defaultAction() ? button->defaultAction()->objectName() : QString());
    EXPECT_EQ(buttons, (QStringList{"acGetCurrnetFile", "acCheckoutCurrentFile", "acCheckInCurrentFile",
                                    "acUndoCheckoutCurrentFile"}));

    vcl::Action* view = services->GetActionList()->Find(QStringLiteral("ViewSourceSafeCommand"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Category, QStringLiteral("View"));
    EXPECT_EQ(view->text(), QStringLiteral("SourceSa&fe"));
    EXPECT_EQ(view->parent(), main());
    // The check mark is worked out on update from whether the bar is visible. It must therefore be
    // updated again after each toggle before it is read.
    view->Update();
    EXPECT_TRUE(view->isChecked());
    ASSERT_TRUE(vcl::triggerIfEnabled(view));
    EXPECT_FALSE(bar->isVisible());
    view->Update();
    EXPECT_FALSE(view->isChecked());
    // The same action works both ways: the first trigger hid the bar and this one shows it again,
    // ready for the check through View > Toolbars.
    ASSERT_TRUE(vcl::triggerIfEnabled(view));
    EXPECT_TRUE(bar->isVisible());

    // View > Toolbars lists it, checked while it shows, and hides it.
    auto* toolbars = main()->findChild<vcl::MenuItem*>(QStringLiteral("ViewToolbarsItem"));
    ASSERT_NE(toolbars, nullptr);
    // The signal of the opening sub-menu comes first, so that the list has the SourceSafe entry
    // and its check mark up to date when they are looked up.
    emit toolbars->SubMenu()->aboutToShow();
    vcl::MenuItem* listed = vcl::findMenuItem(toolbars, QStringLiteral("ViewSourceSafeItem"));
    ASSERT_NE(listed, nullptr);
    // The listed entry uses the very same action object, so its check mark and the toggle cannot
    // differ from those of the View action.
    EXPECT_EQ(listed->GetAction(), view);
    EXPECT_TRUE(listed->isChecked());
    ASSERT_TRUE(vcl::triggerIfEnabled(listed));
    EXPECT_FALSE(bar->isVisible());

    // With both owners gone the manager is destroyed, and it must take its actions and its menu
    // out of the IDE, which goes on running.
    MenuManager.reset();
    manager.reset();
    EXPECT_EQ(services->GetActionList()->Find(QStringLiteral("ViewSourceSafeCommand")), nullptr);
    EXPECT_EQ(services->GetActionList()->Find(QStringLiteral("acGetCurrnetFile")), nullptr);
    EXPECT_EQ(main()->menuBar()->findChild<QAction*>(QStringLiteral("QVNMenu")), nullptr);
    // The removed menu must not leave an empty place among the bar's actions.
    EXPECT_FALSE(main()->menuBar()->actions().contains(nullptr));
}

// The Project Manager's popup on a file in SourceSafe gets the four entries
// after the IDE's own, enabled by the file's state; chosen, one runs its
// command; a file not in SourceSafe gets none, and neither does any file
// once the menu manager is gone.
TEST_F(Menu, ProjectManagerPopupEntries)
{
    ide->openFile(project);
    start();
    host::ProjectManagerForm* form = ide->projectManager();
    form->show();
    auto* popup = form->findChild<vcl::PopupMenu*>(QStringLiteral("PopupMenu1"));
    ASSERT_NE(popup, nullptr);
    // The entries the popup shows on the file: "name" or "-name" when disabled.
    auto popUpOn = [&](const QString& file) {
        // The file is selected first, because the popup decides about its entries for the selected
        // file at the moment it opens.
        EXPECT_TRUE(form->select(file));
        popup->popup(form->mapToGlobal(QPoint(10, 10)));
        QStringList shown;
        bool idesFirst = false;
        // The name prefix tells the add-in's entries from those of the IDE. The flag is set only
        // by an IDE entry met before the first of ours, so it stays false if ours lead. With none
        // of ours present, any IDE entry sets it.
        for (QAction* action : popup->actions())
            if (action->objectName().startsWith(QLatin1String("QVNMnuPM")))
                shown << (action->isEnabled() ? QString() : QStringLiteral("-")) + action->objectName();
            else if (shown.isEmpty())
                idesFirst = true;
        EXPECT_TRUE(idesFirst) << "the IDE's own entries stay first";
        return shown;
    };
    EXPECT_EQ(popUpOn(local("a.pas")), (QStringList{"QVNMnuPMSep1", "QVNMnuPMGetLatest", "QVNMnuPMCheckOut",
                                                    "-QVNMnuPMCheckIn", "-QVNMnuPMUndoCheckOut"}));
    popup->hide();
    // For the file held by Admin the states turn round: Check Out is off, while Check In and Undo
    // are on. Get Latest is on for both files.
    EXPECT_EQ(popUpOn(local("b.pas")), (QStringList{"QVNMnuPMSep1", "QVNMnuPMGetLatest", "-QVNMnuPMCheckOut",
                                                    "QVNMnuPMCheckIn", "QVNMnuPMUndoCheckOut"}));
    QAction* checkIn = nullptr;
    for (QAction* action : popup->actions())
        if (action->objectName() == QLatin1String("QVNMnuPMCheckIn"))
            checkIn = action;
    ASSERT_NE(checkIn, nullptr);
    EXPECT_EQ(checkIn->text(), QStringLiteral("Check &In..."));
    // A click on the entry's place in the popup, which is still open from the last popUpOn call.
    // It must come before hide(), and on b.pas, where the entry is enabled.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(checkIn).center());
    EXPECT_EQ(commands.journal, QStringList{"CheckInCurrentFile"});
    popup->hide();
    // Not even the separator may be left for a file outside SourceSafe.
    EXPECT_TRUE(popUpOn(local("new.pas")).isEmpty());
    popup->hide();

    // The form and its popup belong to the IDE and outlive the menu manager. Opening the popup on
    // a.pas again, which had entries before, proves that the manager has withdrawn from it.
    MenuManager.reset();
    manager.reset();
    EXPECT_TRUE(popUpOn(local("a.pas")).isEmpty());
    popup->hide();
}
