// The project and module managers, the notifiers manager and the IDE
// notifier inside a real IDE (offscreen) over a real database: projects
// opened, saved under a new name and closed in the IDE, the synchronizations
// on opening and closing that those events run (Joe changes the database
// meanwhile), the module manager's item cache, and the notifiers detached
// when the notifiers manager goes.
#include "ExecutorTest.h"
#include "FakeIde.h"
#include "TestSupport.h"

#include "IDEHelpers.h"
#include "QVNCommentManager.h"
#include "QVNGlobals.h"
#include "QVNIDENotifier.h"
#include "QVNListView.h"
#include "QVNModuleManagerImpl.h"
#include "QVNNotifiers.h"
#include "QVNProjectManagerImpl.h"
#include "uFrmItemListViewSyncClose.h"
#include "uFrmItemListViewSyncOpen.h"
#include "uQVNFactories.h"
#include "uQVNFactory.h"
#include "uQVNFilesCommands.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include "host/Modules.h"
#include "vcl/AnsiText.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

#include <QFile>
#include <QTest>

using namespace operationstest;

namespace {

// Hands every question to the test's items manager, writing down which file
// each look-up of a local file was for and whether it went through a project.
class CountingItemsManager : public TQVNItemsManager {
public:
    explicit CountingItemsManager(TQVNItemsManager& inner) : m_inner(inner) {}
    void ReadSettings() override { m_inner.ReadSettings(); }
    void GetItem(const QString& Spec, const QString& IniPath, std::shared_ptr<IQVNItem>& Item, bool Deleted) override
    {
        m_inner.GetItem(Spec, IniPath, Item, Deleted);
    }
    void GetItemOf(const QString& Spec, std::shared_ptr<IQVNDatabase> Database, std::shared_ptr<IQVNItem>& Item,
                   bool Deleted) override
    {
        m_inner.GetItemOf(Spec, std::move(Database), Item, Deleted);
    }
    void GetFileItem(const QString& FileName, std::shared_ptr<IQVNItem>& Item) override
    {
        lookUps << QStringLiteral("file ") + FileName;
        m_inner.GetFileItem(FileName, Item);
    }
    void GetProjectFileItem(const QString& FileName, const QString& ProjectFileName,
                            std::shared_ptr<IQVNItem>& Item) override
    {
        lookUps << QStringLiteral("in project ") + FileName;
        m_inner.GetProjectFileItem(FileName, ProjectFileName, Item);
    }
    bool MapFolder(const QString& Folder, QString& IniPath, QString& Spec) override
    {
        return m_inner.MapFolder(Folder, IniPath, Spec);
    }
    void SetFolderMapping(const QString& Folder, const QString& IniPath, const QString& Spec) override
    {
        m_inner.SetFolderMapping(Folder, IniPath, Spec);
    }
    QStringList lookUps;

private:
    TQVNItemsManager& m_inner;
};

class JournalCommentManager : public IQVNCommentManager {
public:
    void SaveAll() override { journal << QStringLiteral("SaveAll"); }
    void ModuleOpened(const std::shared_ptr<IQVNItem>& Item) override
    {
        journal << QStringLiteral("ModuleOpened ") + Item->GetLocalFileName();
    }
    QStringList journal;
};

class ProjectManagers : public ExecutorTest {
protected:
    void SetUp() override
    {
        ExecutorTest::SetUp();
        vcl::setModalHandler(prompts().modalHandler());
        notifiersBefore = TQVNNotifier::LiveInstances();
        projectsBefore = TQVNProjectImpl::LiveCount();
        counting = std::make_unique<CountingItemsManager>(*itemsManager);
        ItemsManager = counting.get();
        comments = std::make_shared<JournalCommentManager>();
        CommentManager = comments;
        QVNFactory->CreateProjectManager(ProjectManager);
        QVNFactory->CreateModuleManager(ModuleManager);
        NotifiersManager = QVNFactory->CreateNotifiersManager().release();
        QVNFactory->CreateIDENotifier(ideNotifier);
        ideNotifier->Register();
        writeProject(local("Project1.dpr"), {"a", "b", "c", "d", "e"});
        // The registry store lasts as long as the test process.
        const auto options = QVNRegFactory->CreateRegOptions();
        options->SetSyncOnOpen(false);
        options->SetSyncOnClose(false);
    }

    void TearDown() override
    {
        if (ideNotifier)
            ideNotifier->Unregister();
        ideNotifier.reset();
        delete std::exchange(NotifiersManager, nullptr);
        ModuleManager.reset();
        ProjectManager.reset();
        CommentManager.reset();
        ItemsManager = itemsManager.get();
        ide->shutdown();
        EXPECT_EQ(TQVNNotifier::LiveInstances(), notifiersBefore) << "every project notifier is gone";
        EXPECT_EQ(TQVNProjectImpl::LiveCount(), projectsBefore) << "every binding is gone";
        ExecutorTest::TearDown();
    }

    // A Delphi project file using the units at those paths relative to its folder.
    static void writeProject(const QString& fileName, const QStringList& units)
    {
        QString uses;
        for (const QString& unit : units)
            uses += QStringLiteral(",\r\n  %1 in '%2.pas'").arg(QFileInfo(unit).fileName(), unit);
        const QString text = QStringLiteral("program %1;\r\n\r\nuses\r\n  Forms%2;\r\n\r\nbegin\r\n"
                                            "  Application.Run;\r\nend.\r\n")
                                 .arg(QFileInfo(fileName).completeBaseName(), uses);
        ASSERT_TRUE(vcl::writeAnsiFile(fileName, text));
    }

    TQVNProjectManagerImpl& manager() { return dynamic_cast<TQVNProjectManagerImpl&>(*ProjectManager); }
    std::shared_ptr<IQVNProject> active()
    {
        std::shared_ptr<IQVNProject> project;
        ProjectManager->GetActiveProject(project);
        return project;
    }
    std::shared_ptr<IQVNItem> moduleItem(const QString& fileName)
    {
        std::shared_ptr<IQVNItem> result;
        ModuleManager->GetModuleItem(fileName, result);
        return result;
    }
    bool closeInIde(const QString& fileName) { return ide->closeModule(ide->moduleOfFile(fileName).get(), true); }

    // A synchronize dialog's rows as "name | status | action", sorted.
    static QStringList rowsOf(TFrmItemListView& form)
    {
        TQVNListView& view = *form.lvFileList;
        QStringList rows;
        for (int row = 0; row < view.Count(); ++row) {
            QStringList cells;
            for (int column = 0; column < view.ColumnCount(); ++column)
                cells << view.model()->data(view.model()->index(row, column)).toString();
            rows << cells.join(" | ");
        }
        rows.sort();
        return rows;
    }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

    std::unique_ptr<CountingItemsManager> counting;
    std::shared_ptr<JournalCommentManager> comments;
    std::shared_ptr<IQVNIDENotifier> ideNotifier;
    int notifiersBefore = 0;
    int projectsBefore = 0;
};

} // namespace

// The IDE opening a project is all it takes: the project manager binds it
// (through its folder's mapping) once, however often the IDE reports it and
// whatever the spelling of its name; closing it in the IDE lets the binding
// go, so no second one was left behind.
TEST_F(ProjectManagers, ProjectOpenedInTheIDEIsBoundOnce)
{
    EXPECT_EQ(active(), nullptr) << "no project open";
    ide->openFile(local("Project1.dpr"));
    const auto binding = active();
    ASSERT_NE(binding, nullptr);
    EXPECT_TRUE(binding->IsControlled());
    EXPECT_EQ(binding->GetSpec(), "$/Proj");
    EXPECT_EQ(binding->GetName(), "Project1");
    EXPECT_EQ(NotifiersManager->Count(), 1) << "one notifier on the IDE project";

    bool cancel = false;
    dynamic_cast<IOTAIDENotifier&>(*ideNotifier).FileNotification(ofnFileOpened, local("Project1.dpr"), cancel);
    dynamic_cast<IOTAIDENotifier&>(*ideNotifier).FileNotification(ofnFileOpened, local("PROJECT1.DPR"), cancel);
    EXPECT_EQ(active(), binding) << "the same binding, however often the IDE reports the project";
    EXPECT_EQ(manager().FindBinding(local("Project1.dpr").toUpper()), binding) << "found ignoring case";
    EXPECT_EQ(NotifiersManager->Count(), 1);

    ASSERT_TRUE(closeInIde(local("Project1.dpr")));
    EXPECT_EQ(manager().FindBinding(local("Project1.dpr")), nullptr) << "its one binding went with it";
    EXPECT_EQ(NotifiersManager->Count(), 0);
    EXPECT_EQ(active(), nullptr);
}

// A project the IDE had open before the add-in heard of it is met when it is
// first asked for, notifier included; a name the IDE does not know, or a
// project closed or renamed that has no binding, is an assertion failure.
TEST_F(ProjectManagers, ProjectTheAddInHasNotMetIsMetWhenAskedFor)
{
    ideNotifier->Unregister();
    ide->openFile(local("Project1.dpr"));
    ASSERT_EQ(NotifiersManager->Count(), 0) << "the add-in heard nothing";
    const auto binding = active();
    ASSERT_NE(binding, nullptr);
    EXPECT_TRUE(binding->IsControlled());
    EXPECT_EQ(NotifiersManager->Count(), 1);

    const QString unknown = adminFolder + "/Other.dpr";
    try {
        manager().FindOrAddBinding(unknown);
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.Message().startsWith(unknown + " not found")) << e.Message().toStdString();
    }
    const auto other = std::make_shared<fake::Project>(unknown);
    try {
        manager().ProjectClosed(other);
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.Message().startsWith("Could not find project " + unknown)) << e.Message().toStdString();
    }
    EXPECT_THROW(manager().ProjectRenamed(unknown, adminFolder + "/New.dpr"), EAssertionFailed);

    ASSERT_TRUE(closeInIde(local("Project1.dpr")));
    EXPECT_EQ(manager().FindBinding(local("Project1.dpr")), nullptr) << "the notifier attached on first ask heard the close";
}

// Save Project As: the binding is the new file's, and the notifier, still
// attached, hears the renamed project closed.
TEST_F(ProjectManagers, ProjectSavedUnderANewNameIsBoundByItsNewName)
{
    ide->openFile(local("Project1.dpr"));
    const auto before = active();
    ASSERT_TRUE(ide->saveModule(ide->moduleOfFile(local("Project1.dpr")).get(), local("Renamed.dpr")));

    EXPECT_EQ(manager().FindBinding(local("Project1.dpr")), nullptr);
    const auto after = manager().FindBinding(local("Renamed.dpr"));
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->GetName(), "Renamed");
    EXPECT_TRUE(after->IsControlled()) << "bound through its folder as before";
    EXPECT_EQ(active(), after);
    EXPECT_EQ(NotifiersManager->Count(), 1) << "no second notifier";

    // Saved under a new name once more: the notifier knows the name it had last.
    ASSERT_TRUE(ide->saveModule(ide->moduleOfFile(local("Renamed.dpr")).get(), local("Again.dpr")));
    EXPECT_EQ(manager().FindBinding(local("Renamed.dpr")), nullptr);
    ASSERT_NE(manager().FindBinding(local("Again.dpr")), nullptr);

    ASSERT_TRUE(closeInIde(local("Again.dpr")));
    EXPECT_EQ(manager().FindBinding(local("Again.dpr")), nullptr);
}

// The module manager hands out one item per file, whatever the spelling, and
// asks the items manager once for it: within the project that holds the file
// when it lies below the project's folder, alone otherwise. The comment
// manager hears of each new item. Closing a project saves the comments and
// empties the cache, so the next question reaches the items manager again.
TEST_F(ProjectManagers, ModuleItemsAreCachedPerFileUntilAProjectCloses)
{
    const QString sub = adminFolder + "/sub/s.pas";
    const QString sibling = QFileInfo(adminFolder).absolutePath() + "/other/o.pas";
    qvntest::makeDir(testName() + "-admin/proj/sub");
    qvntest::makeDir(testName() + "-admin/other");
    ASSERT_TRUE(vcl::writeAnsiFile(sub, "unit s;\r\n"));
    ASSERT_TRUE(vcl::writeAnsiFile(sibling, "unit o;\r\n"));
    for (auto get : {&IQVNModuleManager::GetCurrentModuleItem, &IQVNModuleManager::GetCurrentEditorItem,
                     &IQVNModuleManager::GetTopBufferItem}) {
        std::shared_ptr<IQVNItem> none = moduleItem(sibling);
        ((*ModuleManager).*get)(none);
        EXPECT_EQ(none, nullptr) << "nothing open in the IDE";
    }
    ModuleManager->Clear();
    ide->openFile(local("Project1.dpr"));
    auto* project = dynamic_cast<host::ProjectModule*>(ide->moduleOfFile(local("Project1.dpr")).get());
    ASSERT_NE(project, nullptr);
    ASSERT_TRUE(ide->addToProject(project, sub));
    ASSERT_TRUE(ide->addToProject(project, sibling));
    for (const QString& file : {local("a.pas"), sub, sibling})
        ide->openFile(file);
    counting->lookUps.clear();
    comments->journal.clear();

    const auto a = moduleItem(local("a.pas"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(moduleItem(local("A.PAS")), a) << "one item per file, whatever the spelling";
    EXPECT_EQ(a->GetSpec(), "$/Proj/a.pas");
    const auto s = moduleItem(sub);
    const auto o = moduleItem(sibling);
    EXPECT_EQ(s->GetSpec(), "$/Proj/sub/s.pas") << "mapped below the project's SourceSafe project";
    EXPECT_FALSE(o->Exists());
    EXPECT_EQ(counting->lookUps, (QStringList{"in project " + local("a.pas"), "in project " + sub, "file " + sibling}));
    EXPECT_EQ(comments->journal,
              (QStringList{"ModuleOpened " + local("a.pas"), "ModuleOpened " + sub, "ModuleOpened " + sibling}));

    // The IDE's current module, current editor and top buffer, through the same cache.
    ide->openFile(local("a.pas"));
    std::shared_ptr<IQVNItem> current, editor, top;
    ModuleManager->GetCurrentModuleItem(current);
    ModuleManager->GetCurrentEditorItem(editor);
    ModuleManager->GetTopBufferItem(top);
    EXPECT_EQ(current, a);
    EXPECT_EQ(editor, a);
    EXPECT_EQ(top, a);
    EXPECT_EQ(counting->lookUps.size(), 3);

    counting->lookUps.clear();
    comments->journal.clear();
    ASSERT_TRUE(closeInIde(local("Project1.dpr")));
    EXPECT_EQ(comments->journal, QStringList{"SaveAll"});
    const auto again = moduleItem(local("a.pas"));
    EXPECT_EQ(counting->lookUps, QStringList{"file " + local("a.pas")}) << "asked again, now without a project";
    EXPECT_EQ(again->GetSpec(), "$/Proj/a.pas");
}

// With "SyncOnOpen" on, opening the bound project in the IDE offers what
// Joe changed meanwhile and what is missing here, while the IDE is opening
// it (not later from a timer or a menu update); OK fetches the ticked files.
TEST_F(ProjectManagers, OpeningABoundProjectSynchronizesItWhenTheOptionAsks)
{
    QVNRegFactory->CreateRegOptions()->SetSyncOnOpen(true);
    joeChecksIn("b.pas", "unit b; { Joe's }\n");
    ASSERT_TRUE(QFile::remove(local("c.pas")));
    bool opening = false;
    prompts().expectForm(exactly("Synchronize Project1"), [&](QDialog* form) {
        EXPECT_TRUE(opening) << "shown while the IDE opens the project";
        auto& dialog = dynamic_cast<TFrmItemListViewSyncOpen&>(*form);
        EXPECT_EQ(rowsOf(dialog), (QStringList{"b.pas | Different | Get latest version",
                                               "c.pas | Missing | Get latest version"}));
        click(dialog.btnOK);
        return form->result();
    });
    opening = true;
    ide->openFile(local("Project1.dpr"));
    opening = false;

    EXPECT_TRUE(prompts().pending().isEmpty()) << prompts().pending().join('\n').toStdString();
    EXPECT_EQ(read(local("b.pas")), "unit b; { Joe's }\n");
    EXPECT_EQ(read(local("c.pas")), "unit c.pas;\n");
    EXPECT_TRUE(active()->IsControlled());
}

// Opening shows nothing when the option is off, when nothing differs, and
// for a project that is not bound.
TEST_F(ProjectManagers, OpeningAProjectShowsNothingWithoutSomethingToSynchronize)
{
    // Its folder has no mapping; it uses a unit of the bound folder.
    const QString unbound = QFileInfo(adminFolder).absolutePath() + "/Unbound.dpr";
    writeProject(unbound, {"proj/d"});
    struct Case {
        const char* what;
        bool option;
        bool joeChanges;
        QString project;
    } cases[] = {
        {"nothing differs", true, false, local("Project1.dpr")},
        {"option off", false, true, local("Project1.dpr")},
        {"not bound", true, true, unbound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVNRegFactory->CreateRegOptions()->SetSyncOnOpen(c.option);
        if (c.joeChanges)
            joeChecksIn("d.pas", "unit d; { Joe's }\n");
        ide->openFile(c.project);
        EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shown().join('\n').toStdString();
        EXPECT_EQ(read(local("d.pas")), "unit d.pas;\n") << "nothing fetched";
        EXPECT_EQ(active()->GetFileName(), c.project);
        EXPECT_EQ(active()->IsControlled(), c.project != unbound);
        ASSERT_TRUE(closeInIde(c.project));
    }
}

// With "SynOnClose" on, closing the bound project offers the user's changed
// check-out for checking in; OK checks it in (not kept checked out). Cancel
// leaves it checked out, and either way the binding goes, the comments are
// saved and the module cache is emptied.
TEST_F(ProjectManagers, ClosingABoundProjectSynchronizesItWhenTheOptionAsks)
{
    QVNRegFactory->CreateRegOptions()->SetSyncOnClose(true);
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        ide->openFile(local("Project1.dpr"));
        if (!ok) {
            checkOut("a.pas");
            write(local("a.pas"), "unit a; { mine }\n");
        }
        moduleItem(local("a.pas"));
        comments->journal.clear();
        prompts().expectForm(exactly("Synchronize Project1"), [&](QDialog* form) {
            auto& dialog = dynamic_cast<TFrmItemListViewSyncClose&>(*form);
            EXPECT_EQ(rowsOf(dialog), (QStringList{"Project1.dpr | New | Add to SourceSafe | ",
                                                   "a.pas | Modified | Check In | "}));
            EXPECT_FALSE(dialog.chkbKeepCheckedOut->isChecked());
            click(ok ? dialog.btnOK : dialog.btnCancel);
            return form->result();
        });
        ASSERT_TRUE(closeInIde(local("Project1.dpr")));

        EXPECT_TRUE(prompts().pending().isEmpty()) << prompts().pending().join('\n').toStdString();
        EXPECT_EQ(latest("a.pas"), ok ? 2 : 1);
        EXPECT_EQ(checkouts("a.pas").size(), ok ? 0u : 1u);
        EXPECT_EQ(manager().FindBinding(local("Project1.dpr")), nullptr);
        EXPECT_EQ(comments->journal, QStringList{"SaveAll"});
        counting->lookUps.clear();
        moduleItem(local("a.pas"));
        EXPECT_EQ(counting->lookUps, QStringList{"file " + local("a.pas")}) << "the cache was emptied";
    }
    EXPECT_EQ(stored("a.pas"), "unit a; { mine }\n");
    EXPECT_EQ(latest("Project1.dpr"), 1) << "the new project file was added";
}

// When the notifiers manager goes (the add-in shutting down), every project
// notifier hears Destroyed: its project's binding goes and it detaches from
// the IDE project, so closing the projects afterwards reaches no add-in code.
TEST_F(ProjectManagers, NotifiersManagerGoingDetachesEveryProjectNotifier)
{
    const QString second = QFileInfo(adminFolder).absolutePath() + "/Project2.dpr";
    writeProject(second, {});
    ide->openFile(local("Project1.dpr"));
    ide->openFile(second);
    ASSERT_EQ(NotifiersManager->Count(), 2);
    comments->journal.clear();

    delete std::exchange(NotifiersManager, nullptr);

    EXPECT_EQ(TQVNNotifier::LiveInstances(), notifiersBefore);
    EXPECT_EQ(manager().FindBinding(local("Project1.dpr")), nullptr);
    EXPECT_EQ(manager().FindBinding(second), nullptr);
    EXPECT_EQ(comments->journal, (QStringList{"SaveAll", "SaveAll"}));
    ASSERT_TRUE(closeInIde(second));
    ASSERT_TRUE(closeInIde(local("Project1.dpr")));
    EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shown().join('\n').toStdString();
}

namespace {

class FailingCommandsFactory : public TQVNCommandsFactory {
public:
    std::unique_ptr<TQVNFilesCommands> CreateFilesCommands() override
    {
        throw EQVNException(QStringLiteral("The commands are out of order"));
    }
};

} // namespace

// A failure while the add-in handles a project being opened or closed is
// shown through the IDE application's handler and goes no further; the
// binding was made before it, and on closing the binding, the comments and
// the cached items go all the same.
TEST_F(ProjectManagers, FailureWhileAProjectOpensOrClosesIsShownAndGoesNoFurther)
{
    const auto options = QVNRegFactory->CreateRegOptions();
    options->SetSyncOnOpen(true);
    options->SetSyncOnClose(true);
    ideNotifier->Unregister();
    ide->openFile(local("Project1.dpr"));
    FailingCommandsFactory failing;
    TQVNCommandsFactory* previous = std::exchange(QVNCommandsFactory, &failing);
    prompts().expectMessageBox(exactly("The commands are out of order."), vcl::IDOK);
    bool cancel = false;
    EXPECT_NO_THROW(dynamic_cast<IOTAIDENotifier&>(*ideNotifier).FileNotification(ofnFileOpened, local("Project1.dpr"), cancel));
    EXPECT_TRUE(prompts().pending().isEmpty());
    const auto binding = manager().FindBinding(local("Project1.dpr"));
    ASSERT_NE(binding, nullptr);
    EXPECT_TRUE(binding->IsControlled());

    moduleItem(local("a.pas"));
    comments->journal.clear();
    counting->lookUps.clear();
    prompts().expectMessageBox(exactly("The commands are out of order."), vcl::IDOK);
    EXPECT_TRUE(closeInIde(local("Project1.dpr")));
    QVNCommandsFactory = previous;
    EXPECT_TRUE(prompts().pending().isEmpty());
    EXPECT_EQ(manager().FindBinding(local("Project1.dpr")), nullptr);
    EXPECT_EQ(comments->journal, QStringList{"SaveAll"});
    moduleItem(local("a.pas"));
    EXPECT_EQ(counting->lookUps, QStringList{"file " + local("a.pas")}) << "the cache was emptied";
}
