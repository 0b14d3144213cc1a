// The file list builders over a real SourceSafe database, a working folder
// bound to it and the real IDE holding the project: what each builder lists,
// in which order, what its filter keeps, the wait window and its Cancel, and
// the status of each file. Admin works here; Joe, in his own working folder,
// is the other user who checks files out and changes them.
#include "AccessFixture.h"
#include "AssocSettings.h"
#include "WatchedItem.h"

#include "QVNDBManagerImpl.h"
#include "QVNExecute.h"
#include "QVNFileListBuilder.h"
#include "QVNGlobals.h"
#include "QVNItemsManagerImpl.h"
#include "uFrmWait.h"
#include "uQVNConsts.h"
#include "uQVNExecuteFactory.h"
#include "uQVNFactory.h"
#include "uQVNFileListBuilderFactory.h"
#include "uQVNFormFactory.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include "host/Ide.h"
#include "host/ProjectFiles.h"
#include "vcl/AnsiText.h"
#include "win/Files.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QScopeGuard>
#include <QtTest/QTest>

#include <initializer_list>
#include <map>
#include <ostream>
#include <utility>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace accesstest;

namespace {

// Makes the wait windows the builders ask for, counts them and can act on
// each one (through the event loop, as a user would) once it is up.
class WatchingForms : public TQVNFormFactory {
public:
    TFrmWait* CreateWait() override
    {
        TFrmWait* wait = TQVNFormFactory::CreateWait();
        ++waits;
        last = wait;
        if (onWait)
            onWait(wait);
        return wait;
    }
    int waits = 0;
    QPointer<TFrmWait> last;
    std::function<void(TFrmWait*)> onWait;
};

// The add-in's factory, with every item it makes watched: the questions are
// counted per SourceSafe path, apart for the files met in the SourceSafe tree
// and those the IDE holds. A file is the same item for a bound project
// either way, so the builders' results do not change.
class WatchingItems : public TQVNFactory {
public:
    void CreateItem(const std::shared_ptr<IVSSItem>& VSSItem, const std::shared_ptr<IQVNDatabase>& Database,
                    std::shared_ptr<IQVNItem>& Item) override
    {
        TQVNFactory::CreateItem(VSSItem, Database, Item);
        watch(Item, treeQuestions);
    }
    void GetItemForFile(const QString& FileName, std::shared_ptr<IQVNItem>& Item,
                        const std::shared_ptr<IQVNProject>& Project) override
    {
        TQVNFactory::GetItemForFile(FileName, Item, Project);
        watch(Item, localQuestions);
    }
    QStringList failing; // names whose comparison fails
    std::map<QString, int> treeQuestions, localQuestions;

private:
    void watch(std::shared_ptr<IQVNItem>& Item, std::map<QString, int>& questions)
    {
        Item = std::make_shared<WatchedItem>(
            Item, failing.contains(Item->GetName()) ? QStringList{"IsDifferent"} : QStringList{},
            questions[QVNFoldCase(Item->GetSpec())]);
    }
};

// An executor that only lists: its mask and its own filter, which refuses
// the named files and remembers what it was asked about.
class ListingExecute : public TQVNExecute {
public:
    ListingExecute(uint8_t Mask, QStringList Refused) : mask(Mask), refused(std::move(Refused)) {}
    bool AcceptItem(const std::shared_ptr<IQVNItem>& Item) override
    {
        asked << Item->GetName();
        return !refused.contains(Item->GetName());
    }
    std::uint8_t FilterMask() override { return mask; }
    void ExecuteItem(const std::shared_ptr<IQVNItem>&, const QString&, TQVNFlags&) override {}
    uint8_t mask;
    QStringList refused;
    QStringList asked;

protected:
    void GetTitle(QString& Title) override { Title = QStringLiteral("Listing Files..."); }
};

constexpr std::int32_t ReplaceFlags = VSSFLAG_REPREPLACE | VSSFLAG_USERROYES;

class Builders : public ManagersTest {
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        folder = QString::fromStdString(qvntest::makeDir(testName() + "-admin/Proj").string());
        joeFolder = QString::fromStdString(qvntest::makeDir(testName() + "-joe/Proj").string());
        setAssociations({{".pas", "*.dfm"}});
        TRegQVN().SetDisableAssoc(false);
        TRegOptions().SetDontCheckIn(QString());
        ide = host::Ide::create(host::Profile::named(QStringLiteral("delphi")));
        previousForms = QVNFormFactory;
        QVNFormFactory = &forms;
    }

    void TearDown() override
    {
        QVNFormFactory = previousForms;
        ide->shutdown();
        ide.reset();
        ManagersTest::TearDown();
    }

    std::shared_ptr<IQVNDatabase> database()
    {
        std::shared_ptr<IQVNDatabase> session;
        DBManager->GetDatabase(ini, session);
        return session;
    }
    std::shared_ptr<IVSSItem> vssItem(const QString& spec) { return database()->GetVSSItem(spec, false); }

    QString path(const QString& name) const { return folder + '/' + name; }
    // Writes the file anew, a read-only copy included (it becomes writeable).
    void write(const QString& file, const QString& text) const
    {
        win::setReadOnly(file, false);
        ASSERT_TRUE(vcl::writeAnsiFile(file, text));
    }

    // $/Proj as the IDE project Project1 knows it: Unit1 with its form, Unit2,
    // a read-me and, in $/Proj/Sub, Helper; fetched into the working folder.
    void addProject()
    {
        const QString dpr = QStringLiteral("program Project1;\r\n\r\nuses\r\n  Forms,\r\n"
                                           "  Unit1 in 'Unit1.pas' {Form1},\r\n  Unit2 in 'Unit2.pas';\r\n\r\n"
                                           "begin\r\n  Application.Run;\r\nend.\r\n");
        addFile(ini, "$/Proj", "Project1.dpr", dpr.toStdString());
        addFile(ini, "$/Proj", "Unit1.pas", "unit Unit1;\r\n\r\nend.\r\n");
        addFile(ini, "$/Proj", "Unit1.dfm", "object Form1: TForm1\r\nend\r\n");
        addFile(ini, "$/Proj", "Unit2.pas", "unit Unit2;\r\n\r\nend.\r\n");
        addFile(ini, "$/Proj", "Readme.txt", "Read me\r\n");
        addFile(ini, "$/Proj/Sub", "Helper.pas", "unit Helper;\r\n\r\nend.\r\n");
        fetchAll();
    }

    // Admin's working folder of $/Proj gets everything (read-only copies).
    void fetchAll()
    {
        vssItem("$/Proj")->SetLocalSpec(folder.toStdString());
        std::string local = folder.toStdString();
        vssItem("$/Proj")->Get(local, ReplaceFlags | VSSFLAG_RECURSYES);
    }

    // Opens the project in the IDE and binds it the way the add-in does.
    std::shared_ptr<IQVNProject> openProject(const QString& fileName)
    {
        ide->openFile(fileName);
        std::shared_ptr<IQVNProject> project;
        QVNFactory->CreateProject(fileName, project);
        return project;
    }
    // Rewrites the project's uses clause with the given "Name in 'file'" entries.
    void writeProject(const QString& fileName, const QStringList& units)
    {
        QStringList entries{QStringLiteral("  Forms")};
        for (const QString& unit : units)
            entries << QStringLiteral("  ") + unit;
        write(fileName, QStringLiteral("program Project1;\r\n\r\nuses\r\n") + entries.join(QStringLiteral(",\r\n"))
                            + QStringLiteral(";\r\n\r\nbegin\r\nend.\r\n"));
    }

    // Joe's own session, with his own working folder for $/Proj.
    std::shared_ptr<IVSSDatabase> joe()
    {
        if (!joeSession) {
            joeSession = CoVSSDatabase::Create();
            joeSession->Open(ini.toStdString(), "Joe", "secret");
            joeSession->VSSItem("$/Proj", false)->SetLocalSpec(joeFolder.toStdString());
        }
        return joeSession;
    }
    // Joe checks the file out in his folder, changes it and checks it in.
    void joeChanges(const QString& spec, const QString& relative)
    {
        const auto item = joe()->VSSItem(spec.toStdString(), false);
        const std::string local = (joeFolder + '/' + relative).toStdString();
        item->Checkout("", local, VSSFLAG_GETYES);
        write(QString::fromStdString(local), "changed by Joe\r\n");
        item->Checkin("", local, 0);
    }
    void joeChecksOut(const QString& spec, const QString& relative)
    {
        QDir().mkpath(QFileInfo(joeFolder + '/' + relative).absolutePath());
        joe()->VSSItem(spec.toStdString(), false)->Checkout("", (joeFolder + '/' + relative).toStdString(), VSSFLAG_GETYES);
    }
    // Admin checks the file out here (the local copy stays as it is).
    void checkOutHere(const QString& spec, const QString& relative)
    {
        vssItem(spec)->Checkout("", path(relative).toStdString(), VSSFLAG_GETNO);
    }
    void edit(const QString& relative) { write(path(relative), "edited here\r\n"); }

    // A day's work: the project's files in every state a file can be in.
    //   Project1.dpr  current                  Unit1.pas     checked out here and edited
    //   Unit1.dfm     checked out here, as is  Unit2.pas     changed by Joe, out of date here
    //   Sub/Helper.pas  checked out by Joe and edited here without a check-out
    //   Readme.txt    deleted here             Old.pas       deleted in SourceSafe, still here
    //   Gone.pas      deleted in SourceSafe and here
    //   Unit3.pas     new here, with its backup Unit3.~pas (never to be checked in)
    std::shared_ptr<IQVNProject> workday()
    {
        setAssociations({{".pas", "*.dfm,*.~pas"}});
        TRegOptions().SetDontCheckIn(QStringLiteral("*.~*"));
        addProject();
        addFile(ini, "$/Proj", "Old.pas", "unit Old;\r\n\r\nend.\r\n");
        addFile(ini, "$/Proj", "Gone.pas", "unit Gone;\r\n\r\nend.\r\n");
        fetchAll();
        vssItem("$/Proj/Old.pas")->SetDeleted(true);
        vssItem("$/Proj/Gone.pas")->SetDeleted(true);
        QFile::remove(path("Gone.pas"));
        writeProject(path("Project1.dpr"), {"Unit1 in 'Unit1.pas' {Form1}", "Unit2 in 'Unit2.pas'",
                                            "Unit3 in 'Unit3.pas'", "Old in 'Old.pas'", "Gone in 'Gone.pas'",
                                            "Helper in 'Sub/Helper.pas'"});
        std::string local = path("Project1.dpr").toStdString();
        vssItem("$/Proj/Project1.dpr")->Checkout("", local, VSSFLAG_GETNO);
        vssItem("$/Proj/Project1.dpr")->Checkin("", local, VSSFLAG_USERROYES);
        checkOutHere("$/Proj/Unit1.pas", "Unit1.pas");
        edit("Unit1.pas");
        checkOutHere("$/Proj/Unit1.dfm", "Unit1.dfm");
        joeChanges("$/Proj/Unit2.pas", "Unit2.pas");
        joeChecksOut("$/Proj/Sub/Helper.pas", "Sub/Helper.pas");
        edit("Sub/Helper.pas");
        QFile::remove(path("Readme.txt"));
        write(path("Unit3.pas"), "unit Unit3;\r\n\r\nend.\r\n");
        write(path("Unit3.~pas"), "unit Unit3;\r\n");
        itemsManager->SetFolderMapping(folder, ini, "$/Proj");
        return openProject(path("Project1.dpr"));
    }

    // Runs the builder as the commands do and names what it listed relative to the working folder.
    QStringList build(TQVNFileListBuilder& builder, const std::shared_ptr<IQVNProject>& project,
                      const std::shared_ptr<IQVNItem>& current = nullptr)
    {
        builder.SetContext(project, current);
        builder.SetExecute(nullptr);
        TQVNItemList list;
        builder.Build(list);
        return names(list);
    }
    QStringList names(const TQVNItemList& list) const
    {
        QStringList result;
        for (int i = 0; i < list.Count(); ++i)
            result << QDir(folder).relativeFilePath(list.Items(i)->GetLocalFileName());
        return result;
    }
    std::shared_ptr<IQVNItem> fileItem(const QString& relative)
    {
        std::shared_ptr<IQVNItem> item;
        ItemsManager->GetFileItem(path(relative), item);
        return item;
    }

    QString folder, joeFolder;
    std::shared_ptr<host::Ide> ide;
    std::shared_ptr<IVSSDatabase> joeSession;
    WatchingForms forms;
    TQVNFormFactory* previousForms = nullptr;
};

} // namespace

// The all-files builder lists the SourceSafe tree depth first in collection
// order, then the IDE's project and module files with their associated files,
// then the project's extra files; a file met again, under any spelling of its
// path, is listed only where it was met first. A file shared into two
// sub-projects has two paths and is listed under each.
TEST_F(Builders, AllFilesListsTheTreeThenTheIDEFilesThenTheExtraFilesEachOnce)
{
    addProject();
    addFile(ini, "$/Proj/Sub2", "Other.pas", "unit Other;\r\nend.\r\n");
    vssItem("$/Proj/Sub2")->Share(vssItem("$/Proj/Sub/Helper.pas"), "", 0);
    fetchAll();
    write(path("Unit3.pas"), "unit Unit3;\r\nend.\r\n");
    write(path("Unit3.dfm"), "object Form3: TForm3\r\nend\r\n");
    writeProject(path("Project1.dpr"), {"Unit1 in 'Unit1.pas' {Form1}", "Unit3 in 'Unit3.pas' {Form3}",
                                        "UNIT2 in 'UNIT2.PAS'", "Helper in 'Sub/Helper.pas'"});
    itemsManager->SetFolderMapping(folder, ini, "$/Proj");
    const auto project = openProject(path("Project1.dpr"));
    ASSERT_TRUE(project->IsControlled());
    project->AddExtraFile("$/PROJ/readme.TXT"); // met in the tree already
    addFile(ini, "$/Extra", "Tool.pas", "unit Tool;\r\nend.\r\n");
    vssItem("$/Extra")->SetLocalSpec((folder + "/../Extra").toStdString());
    project->AddExtraFile("$/Extra/Tool.pas");

    const auto builder = QVNFileListBuilderFactory->CreateAllFiles();
    EXPECT_EQ(build(*builder, project),
              (QStringList{"Project1.dpr", "Readme.txt", "Sub/Helper.pas", "Sub2/Helper.pas", "Sub2/Other.pas",
                           "Unit1.dfm", "Unit1.pas", "Unit2.pas", "Unit3.pas", "Unit3.dfm", "../Extra/Tool.pas"}));
}

// What each filter keeps of a day's work, and the status of every file the
// all-files builder meets, as the item lists and the synchronize lists show it.
TEST_F(Builders, OutdatedChangedAndSynchronizeListsAndTheStatusOfEachFile)
{
    const auto project = workday();
    ASSERT_TRUE(project->IsControlled());
    auto& factory = *QVNFileListBuilderFactory;
    const auto synchronize = [&](bool missing, bool added, bool different, bool deleted) {
        auto builder = factory.CreateSynchronize();
        builder->SetOptions(missing, added, different, deleted);
        return std::unique_ptr<TQVNFileListBuilder>(std::move(builder));
    };
    const struct {
        const char* what;
        std::function<std::unique_ptr<TQVNFileListBuilder>()> create;
        QStringList expected;
    } cases[] = {
        {"outdated", [&] { return factory.CreateOutdatedFiles(); }, {"Sub/Helper.pas", "Unit2.pas"}},
        {"changed", [&] { return factory.CreateChangedFiles(); }, {"Unit1.pas"}},
        {"synchronize: missing", [&] { return synchronize(true, false, false, false); }, {"Readme.txt"}},
        {"synchronize: new", [&] { return synchronize(false, true, false, false); }, {"Unit3.pas"}},
        {"synchronize: different", [&] { return synchronize(false, false, true, false); },
         {"Sub/Helper.pas", "Unit1.pas", "Unit2.pas"}},
        {"synchronize: deleted", [&] { return synchronize(false, false, false, true); }, {"Old.pas"}},
        {"synchronize: everything", [&] { return synchronize(true, true, true, true); },
         {"Readme.txt", "Sub/Helper.pas", "Unit1.pas", "Unit2.pas", "Unit3.pas", "Old.pas"}},
        {"synchronize: nothing", [&] { return synchronize(false, false, false, false); }, {}},
        {"on open", [&] { return factory.CreateSyncOpen(); }, {"Readme.txt", "Sub/Helper.pas", "Unit2.pas"}},
        {"on close", [&] { return factory.CreateSyncClose(); }, {"Unit1.dfm", "Unit1.pas", "Unit3.pas", "Old.pas"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto builder = c.create();
        EXPECT_EQ(build(*builder, project), c.expected);
    }

    const auto all = factory.CreateAllFiles();
    all->SetContext(project, nullptr);
    all->SetExecute(nullptr);
    TQVNItemList list;
    all->Build(list);
    QStringList statuses, syncStatuses;
    for (int i = 0; i < list.Count(); ++i) {
        statuses << names(list).at(i) + ": " + QVNFileStatus(list.Items(i));
        syncStatuses << names(list).at(i) + ": " + QVNSyncFileStatus(list.Items(i));
    }
    EXPECT_EQ(syncStatuses, (QStringList{"Project1.dpr: Current", "Readme.txt: Missing",
                                         "Sub/Helper.pas: Different (Writeable)", "Unit1.dfm: Current",
                                         "Unit1.pas: Modified", "Unit2.pas: Different", "Unit3.pas: New",
                                         "Unit3.dfm: ", "Unit3.~pas: New", "Old.pas: Deleted", "Old.dfm: ",
                                         "Old.~pas: ", "Gone.pas: ", "Gone.dfm: ", "Gone.~pas: "}));
    EXPECT_EQ(statuses, (QStringList{"Project1.dpr: Current", "Readme.txt: Missing",
                                     "Sub/Helper.pas: Different (Writeable)", "Unit1.dfm: Current",
                                     "Unit1.pas: Modified", "Unit2.pas: Different", "Unit3.pas: New",
                                     "Unit3.dfm: Missing", "Unit3.~pas: New", "Old.pas: New", "Old.dfm: Missing",
                                     "Old.~pas: Missing", "Gone.pas: Missing", "Gone.dfm: Missing",
                                     "Gone.~pas: Missing"}));
}

// A file whose comparison with SourceSafe fails is taken for one that does
// not differ: no list of changed or outdated files holds it, and its status
// says it is not known.
TEST_F(Builders, FileThatCannotBeComparedIsLeftOutAndItsStatusIsUnknown)
{
    const auto project = workday();
    WatchingItems failing;
    failing.failing = {"Unit1.pas", "Unit2.pas"};
    TQVNFactory* previous = QVNFactory;
    QVNFactory = &failing;
    const auto restore = qScopeGuard([&] { QVNFactory = previous; });

    EXPECT_EQ(build(*QVNFileListBuilderFactory->CreateOutdatedFiles(), project), QStringList{"Sub/Helper.pas"});
    EXPECT_EQ(build(*QVNFileListBuilderFactory->CreateChangedFiles(), project), QStringList{});
    const auto all = QVNFileListBuilderFactory->CreateVSSProject(false);
    all->SetContext(project, nullptr);
    all->SetExecute(nullptr);
    TQVNItemList list;
    all->Build(list);
    QStringList statuses;
    for (int i = 0; i < list.Count(); ++i)
        statuses << names(list).at(i) + ": " + QVNFileStatus(list.Items(i)) + ", " + QVNSyncFileStatus(list.Items(i));
    EXPECT_EQ(statuses, (QStringList{"Project1.dpr: Current, Current", "Readme.txt: Missing, Missing",
                                     "Unit1.dfm: Current, Current", "Unit1.pas: (unknown), (unknown)",
                                     "Unit2.pas: (unknown), (unknown)"}));
}

// The current file and its associated files; a file the filter refuses still
// brings its associated files along. Associations are left out when the
// caller turns them off or the settings do.
TEST_F(Builders, SingleFileWithItsAssociatedFiles)
{
    addProject();
    addFile(ini, "$/Proj", "Form9.dfm", "object Form9: TForm9\r\nend\r\n");
    fetchAll();
    write(path("Form9.pas"), "unit Form9;\r\n\r\nend.\r\n");
    itemsManager->SetFolderMapping(folder, ini, "$/Proj");
    const auto project = openProject(path("Project1.dpr"));
    auto& factory = *QVNFileListBuilderFactory;
    const struct {
        const char* what;
        std::unique_ptr<TQVNFileListBuilder> builder;
        QString current;
        bool useAssociations;
        bool disabled;
        QStringList expected;
    } cases[] = {
        {"unit", factory.CreateSingleFile(), "Unit1.pas", true, false, {"Unit1.pas", "Unit1.dfm"}},
        {"unit without", factory.CreateSingleFile(), "Unit1.pas", false, false, {"Unit1.pas"}},
        {"unit, switched off", factory.CreateSingleFile(), "Unit1.pas", true, true, {"Unit1.pas"}},
        {"new unit", factory.CreateSingleFile(), "Form9.pas", true, false, {"Form9.pas", "Form9.dfm"}},
        {"controlled: unit", factory.CreateVSSSingleFile(), "Unit1.pas", true, false, {"Unit1.pas", "Unit1.dfm"}},
        {"controlled: new unit", factory.CreateVSSSingleFile(), "Form9.pas", true, false, {"Form9.dfm"}},
        {"no current file", factory.CreateSingleFile(), QString(), true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRegQVN().SetDisableAssoc(c.disabled);
        c.builder->UseAssociations(c.useAssociations);
        EXPECT_EQ(build(*c.builder, project, c.current.isEmpty() ? nullptr : fileItem(c.current)), c.expected);
    }
    EXPECT_EQ(forms.waits, 0);
}

// Two units sharing an include file, the same unit under a second spelling of
// its path, and the group's file first: each file once, bound or not (an
// unbound file has no SourceSafe path; its item is the same one whatever the
// spelling).
TEST_F(Builders, ProjectFilesListsTheGroupProjectAndModulesEachFileOnce)
{
    setAssociations({{".pas", "*.dfm,Shared.inc"}});
    for (const char* name : {"Unit1.pas", "Unit1.dfm", "Unit2.pas", "Shared.inc"})
        write(path(name), "text\r\n");
    writeProject(path("Project1.dpr"),
                 {"Unit1 in 'Unit1.pas' {Form1}", "Unit2 in 'Unit2.pas'", "Unit1b in './UNIT1.PAS'"});
    write(path("Group.bpg"), host::newProjectGroup({"Project1.dpr"}));
    ide->openFile(path("Group.bpg"));
    const QStringList expected{"Group.bpg", "Project1.dpr", "Unit1.pas", "Unit1.dfm", "Shared.inc", "Unit2.pas",
                               "Unit2.dfm"};
    for (bool bound : {false, true}) {
        SCOPED_TRACE(bound ? "bound" : "unbound");
        if (bound)
            itemsManager->SetFolderMapping(folder, ini, "$/Proj");
        const auto project = openProject(path("Project1.dpr"));
        EXPECT_EQ(project->IsControlled(), false) << "$/Proj does not exist yet";
        EXPECT_EQ(build(*QVNFileListBuilderFactory->CreateProjectFiles(), project), expected);
        EXPECT_EQ(build(*QVNFileListBuilderFactory->CreateAllFiles(), project), expected);
    }
}

// A folder bound to a SourceSafe project that does not exist yet: the
// builders of the SourceSafe project list nothing; the all-files builder
// still lists the IDE's files and the project's extra files.
TEST_F(Builders, ProjectNotInSourceSafeYetStillListsItsIDEAndExtraFiles)
{
    addFile(ini, "$/Lib", "Tools.pas", "unit Tools;\r\nend.\r\n");
    vssItem("$/Lib")->SetLocalSpec((folder + "/../Lib").toStdString());
    write(path("Unit1.pas"), "unit Unit1;\r\nend.\r\n");
    writeProject(path("Project1.dpr"), {"Unit1 in 'Unit1.pas'"});
    itemsManager->SetFolderMapping(folder, ini, "$/NotYet");
    const auto project = openProject(path("Project1.dpr"));
    ASSERT_FALSE(project->IsControlled());
    ASSERT_NE(project->GetDatabase(), nullptr);
    project->AddExtraFile("$/Lib/Tools.pas");

    EXPECT_EQ(build(*QVNFileListBuilderFactory->CreateVSSProject(false), project), QStringList{});
    EXPECT_EQ(build(*QVNFileListBuilderFactory->CreateVSSProject(true), project), QStringList{});
    EXPECT_EQ(build(*QVNFileListBuilderFactory->CreateAllFiles(), project),
              (QStringList{"Project1.dpr", "Unit1.pas", "Unit1.dfm", "../Lib/Tools.pas"}));
}

// Until a working folder is set in SourceSafe, the project's binding places
// the files of its SourceSafe tree below the project's folder, at any depth,
// each as the same item the IDE's file has. A folder below bound elsewhere
// places nothing: such a file is listed with the status "(unknown)" and never
// offered for fetching. A SourceSafe project alone has no folder here.
TEST_F(Builders, TreeFilesWithoutAWorkingFolderArePlacedByTheProjectsBinding)
{
    const std::map<std::string, std::string> files{
        {"Project1.dpr", "program Project1;\r\n\r\nuses\r\n  Unit1 in 'Unit1.pas';\r\n\r\nbegin\r\nend.\r\n"},
        {"Unit1.pas", "unit Unit1;\r\nend.\r\n"},
        {"Readme.txt", "Read me\r\n"},
        {"Sub/Deep/Tool.pas", "unit Tool;\r\nend.\r\n"},
        {"Other/Lib.pas", "unit Lib;\r\nend.\r\n"},
    };
    for (const auto& [relative, text] : files) {
        const QString name = QString::fromStdString(relative);
        const QString parent = QFileInfo("$/Proj/" + name).path();
        addFile(ini, parent, QFileInfo(name).fileName(), text);
        if (name == "Readme.txt")
            continue; // missing here
        QDir().mkpath(QFileInfo(path(name)).path());
        write(path(name), QString::fromStdString(text));
        win::setReadOnly(path(name), true);
    }
    ASSERT_EQ(vssItem("$/Proj")->LocalSpec(), "") << "no working folder in SourceSafe";
    itemsManager->SetFolderMapping(folder, ini, "$/Proj");
    itemsManager->SetFolderMapping(path("Other"), ini, "$/Elsewhere");
    const auto project = openProject(path("Project1.dpr"));
    ASSERT_TRUE(project->IsControlled());

    const auto listed = [this](TQVNFileListBuilder& builder, const std::shared_ptr<IQVNProject>& context,
                               TQVNItemList& list) {
        builder.SetContext(context, nullptr);
        builder.SetExecute(nullptr);
        builder.Build(list);
        QStringList rows;
        for (int i = 0; i < list.Count(); ++i) {
            const auto item = list.Items(i);
            const QString local = item->GetLocalFileName();
            rows << item->GetSpec() + " at " + (local.isEmpty() ? "nowhere" : QDir(folder).relativeFilePath(local))
                        + ": " + QVNFileStatus(item) + ", " + QVNSyncFileStatus(item);
        }
        return rows;
    };
    TQVNItemList all;
    EXPECT_EQ(listed(*QVNFileListBuilderFactory->CreateAllFiles(), project, all),
              (QStringList{"$/Proj/Other/Lib.pas at nowhere: (unknown), (unknown)",
                           "$/Proj/Project1.dpr at Project1.dpr: Current, Current",
                           "$/Proj/Readme.txt at Readme.txt: Missing, Missing",
                           "$/Proj/Sub/Deep/Tool.pas at Sub/Deep/Tool.pas: Current, Current",
                           "$/Proj/Unit1.pas at Unit1.pas: Current, Current"}));
    EXPECT_EQ(all.IndexOf(fileItem("Unit1.pas")), 4) << "the IDE's own item of the file";
    const auto get = QVNExecuteFactory->CreateGet();
    const auto forGet = QVNFileListBuilderFactory->CreateAllFiles();
    forGet->SetContext(project, nullptr);
    forGet->SetExecute(get.get());
    TQVNItemList fetched;
    forGet->Build(fetched);
    EXPECT_EQ(names(fetched), (QStringList{"Project1.dpr", "Readme.txt", "Sub/Deep/Tool.pas", "Unit1.pas"}))
        << "a file with nowhere to go is not offered for a Get";

    TQVNItemList missing;
    const auto synchronize = QVNFileListBuilderFactory->CreateSynchronize();
    synchronize->SetOptions(true, false, false, false);
    EXPECT_EQ(listed(*synchronize, project, missing), QStringList{"$/Proj/Readme.txt at Readme.txt: Missing, Missing"});
    TQVNItemList onOpen;
    EXPECT_EQ(listed(*QVNFileListBuilderFactory->CreateSyncOpen(), project, onOpen),
              QStringList{"$/Proj/Readme.txt at Readme.txt: Missing, Missing"});
    QVNItemHooks().SaveInIDE = [](const QString&) { return true; }; // nothing unsaved in the IDE
    const auto unhook = qScopeGuard([] { QVNItemHooks() = TQVNItemHooks(); });
    QVNExecuteFactory->CreateGet()->Run(onOpen, QString());
    EXPECT_EQ(qvntest::readText(path("Readme.txt").toStdString()), "Read me\r\n") << "fetched into the project's folder";

    std::shared_ptr<IQVNProject> alone;
    QVNFactory->CreateProject(vssItem("$/Proj"), database()->GetVSSDatabase(), alone);
    TQVNItemList tree;
    EXPECT_EQ(listed(*QVNFileListBuilderFactory->CreateVSSProject(false), alone, tree),
              (QStringList{"$/Proj/Project1.dpr at nowhere: (unknown), (unknown)",
                           "$/Proj/Readme.txt at nowhere: (unknown), (unknown)",
                           "$/Proj/Unit1.pas at nowhere: (unknown), (unknown)"}));
}

// The wait window comes up only when there is much to look at: above 20
// entries of the SourceSafe project, above 10 at the top of a tree, above 5
// modules, above 20 candidates of all kinds; the synchronize builders always.
// It is gone when the build ends.
TEST_F(Builders, WaitWindowAboveEachBuildersThreshold)
{
    const auto files = [&](const QString& project, int count) {
        for (int i = 0; i < count; ++i)
            addFile(ini, project, QStringLiteral("File%1.pas").arg(i), "unit File;\r\n");
    };
    files("$/P20", 20);
    files("$/P21", 21);
    files("$/P10", 9);
    files("$/P10/Sub", 3);
    files("$/P11", 10);
    files("$/P11/Sub", 3);
    const auto session = database();
    const auto sourceSafeProject = [&](const QString& spec) {
        std::shared_ptr<IQVNProject> project;
        QVNFactory->CreateProject(session->GetVSSItem(spec, false), session->GetVSSDatabase(), project);
        return project;
    };
    const auto ideProject = [&](const QString& name, int modules) {
        QStringList units;
        for (int i = 0; i < modules; ++i)
            units << QStringLiteral("U%1 in 'U%1.pas'").arg(i);
        writeProject(path(name), units);
        return openProject(path(name));
    };
    auto& factory = *QVNFileListBuilderFactory;
    const struct {
        const char* what;
        std::unique_ptr<TQVNFileListBuilder> builder;
        std::shared_ptr<IQVNProject> project;
        bool shown;
    } cases[] = {
        {"project of 20", factory.CreateVSSProject(false), sourceSafeProject("$/P20"), false},
        {"project of 21", factory.CreateVSSProject(false), sourceSafeProject("$/P21"), true},
        {"tree of 10", factory.CreateVSSProject(true), sourceSafeProject("$/P10"), false},
        {"tree of 11", factory.CreateVSSProject(true), sourceSafeProject("$/P11"), true},
        {"5 modules", factory.CreateProjectFiles(), ideProject("Five.dpr", 5), false},
        {"6 modules", factory.CreateProjectFiles(), ideProject("Six.dpr", 6), true},
        {"all of 20", factory.CreateAllFiles(), sourceSafeProject("$/P20"), false},
        {"all of 21", factory.CreateAllFiles(), sourceSafeProject("$/P21"), true},
        {"all of 6 modules", factory.CreateAllFiles(), ideProject("Six.dpr", 6), false},
        {"synchronize", factory.CreateSynchronize(), ideProject("Five.dpr", 5), true},
        {"on open", factory.CreateSyncOpen(), sourceSafeProject("$/P10"), true},
        {"on close", factory.CreateSyncClose(), sourceSafeProject("$/P10"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forms.waits = 0;
        build(*c.builder, c.project);
        EXPECT_EQ(forms.waits, c.shown ? 1 : 0);
        EXPECT_EQ(forms.last, nullptr) << "closed when the build ends";
    }
}

// Cancel in the wait window is asked about at the next fifth file: Yes ends
// the build without a message (the window closes), No goes on collecting
// where it was.
TEST_F(Builders, CancelInTheWaitWindowAsksAndYesEndsTheBuild)
{
    for (int i = 0; i < 25; ++i)
        addFile(ini, "$/Big", QStringLiteral("File%1.pas").arg(i, 2, 10, QLatin1Char('0')), "unit File;\r\n");
    const auto session = database();
    std::shared_ptr<IQVNProject> project;
    QVNFactory->CreateProject(session->GetVSSItem("$/Big", false), session->GetVSSDatabase(), project);

    const struct {
        int answer;
        int listed;
    } cases[] = {{IDYES, 4}, {IDNO, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer == IDYES ? "Yes" : "No");
        int maximum = -1, position = -1;
        bool visible = false;
        forms.onWait = [&](TFrmWait* wait) {
            // A click the builder only sees when it lets messages through.
            QTimer::singleShot(0, wait, [&, wait] {
                maximum = wait->pbProgress->maximum();
                position = wait->pbProgress->value();
                visible = wait->isVisible();
                QTest::mouseClick(wait->btnCancel, Qt::LeftButton);
            });
        };
        const auto asked = prompts().shownPrompts().size();
        prompts().expectMessageBox("^Are you sure you want to cancel this operation\\?$", c.answer);
        const auto builder = QVNFileListBuilderFactory->CreateVSSProject(false);
        builder->SetContext(project, nullptr);
        builder->SetExecute(nullptr);
        TQVNItemList list;
        if (c.answer == IDYES)
            EXPECT_THROW(builder->Build(list), EAbort);
        else
            EXPECT_NO_THROW(builder->Build(list));
        EXPECT_EQ(list.Count(), c.listed);
        EXPECT_TRUE(visible);
        EXPECT_EQ(maximum, 25);
        EXPECT_EQ(position, 4) << "messages are let through at the fifth file";
        EXPECT_EQ(forms.last, nullptr) << "the window closes also when the build is cancelled";
        ASSERT_EQ(prompts().shownPrompts().size(), asked + 1) << "asked once";
        EXPECT_EQ(prompts().shownPrompts().last().flags & (vcl::MB_TYPEMASK | vcl::MB_ICONMASK),
                  vcl::MB_YESNO | vcl::MB_ICONQUESTION);
        EXPECT_EQ(prompts().shownPrompts().last().caption, QStringLiteral("Quorvane"));
    }
}

// The executor that will run over the list adds its conditions to the
// builder's and has the last word on each file that meets them; the
// Synchronize command's builder follows only its own rule.
TEST_F(Builders, ExecutorsMaskAndFilterJoinTheBuilders)
{
    const auto project = workday();
    auto& factory = *QVNFileListBuilderFactory;
    const struct {
        const char* what;
        std::unique_ptr<TQVNFileListBuilder> builder;
        uint8_t mask;
        QStringList refused;
        QStringList expected;
        QStringList asked;
    } cases[] = {
        {"check in", factory.CreateAllFiles(), 0x0D, {}, {"Unit1.dfm", "Unit1.pas"}, {"Unit1.dfm", "Unit1.pas"}},
        {"check in, one refused", factory.CreateAllFiles(), 0x0D, {"Unit1.dfm"}, {"Unit1.pas"},
         {"Unit1.dfm", "Unit1.pas"}},
        {"add", factory.CreateAllFiles(), 0x4A, {}, {"Unit3.pas", "Old.pas"}, {"Unit3.pas", "Old.pas"}},
        {"get outdated", factory.CreateOutdatedFiles(), 0x01, {}, {"Sub/Helper.pas", "Unit2.pas"},
         {"Helper.pas", "Unit2.pas"}},
        {"check out this file", factory.CreateSingleFile(), 0x21, {}, {}, {}},
        {"on open, one refused", factory.CreateSyncOpen(), 0x01, {"Unit2.pas"}, {"Readme.txt", "Sub/Helper.pas"},
         {"Project1.dpr", "Readme.txt", "Helper.pas", "Unit1.dfm", "Unit1.pas", "Unit2.pas"}},
        {"synchronize", factory.CreateSynchronize(), 0x01, {"Readme.txt"}, {"Readme.txt"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (auto* synchronize = dynamic_cast<TQVNSynchronizeLB*>(c.builder.get()))
            synchronize->SetOptions(true, false, false, false);
        ListingExecute execute(c.mask, c.refused);
        c.builder->SetContext(project, fileItem("Unit1.pas"));
        c.builder->SetExecute(&execute);
        TQVNItemList list;
        c.builder->Build(list);
        EXPECT_EQ(names(list), c.expected);
        EXPECT_EQ(execute.asked, c.asked) << "asked only about the files that meet the mask";
    }
}

// A file the IDE holds that was met in the SourceSafe tree already costs no
// question to SourceSafe: it is known for one met before by its path alone.
TEST_F(Builders, FileMetBeforeIsNotAskedAboutAgain)
{
    const auto project = workday();
    WatchingItems watching;
    TQVNFactory* previous = QVNFactory;
    QVNFactory = &watching;
    const auto restore = qScopeGuard([&] { QVNFactory = previous; });

    EXPECT_EQ(build(*QVNFileListBuilderFactory->CreateOutdatedFiles(), project),
              (QStringList{"Sub/Helper.pas", "Unit2.pas"}));
    QStringList askedAgain;
    for (const auto& [spec, questions] : watching.treeQuestions)
        if (watching.localQuestions.count(spec) && watching.localQuestions.at(spec) > 0)
            askedAgain << spec;
    EXPECT_EQ(askedAgain, QStringList{});
    EXPECT_EQ(watching.treeQuestions.size(), 6u);
    EXPECT_GT(watching.treeQuestions.at(QVNFoldCase("$/Proj/Unit2.pas")), 0);
    EXPECT_GT(watching.localQuestions.at(QVNFoldCase("$/Proj/Unit3.pas")), 0) << "a file met only in the IDE is asked";
    EXPECT_EQ(watching.treeQuestions.at(QVNFoldCase("$/Proj/Readme.txt")), 0)
        << "a file missing here is refused before SourceSafe is asked";
}
