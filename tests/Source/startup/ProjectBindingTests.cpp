// Bindings of IDE projects to SourceSafe projects over a real database: bound
// through the project file's item or its folder's mapping, unbound until
// connected, made from a SourceSafe project alone, the extra files, and the
// count of live bindings.
#include "AccessFixture.h"

#include "QVNDBManagerImpl.h"
#include "QVNGlobals.h"
#include "QVNItemsManagerImpl.h"
#include "QVNProjectManagerImpl.h"
#include "TestSupport.h"
#include "uQVNFactory.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

using namespace accesstest;

namespace {

// The project manager as the bindings see it: RefreshAll binds the bindings it holds.
class RefreshingManager : public IQVNProjectManager, public IQVNProjectManagerImpl {
public:
    void GetActiveProject(std::shared_ptr<IQVNProject>& Project) override { Project.reset(); }
    void ProjectOpened(const std::shared_ptr<IOTAProject>&, bool) override {}
    void RefreshAll() override
    {
        ++refreshes;
        for (const auto& binding : held)
            std::dynamic_pointer_cast<IQVNProjectBinding>(binding)->BindIfUnbound();
    }
    QList<std::shared_ptr<IQVNProject>> held;
    int refreshes = 0;
};

class Bindings : public ManagersTest {
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        addFile(ini, "$/Proj", "Project1.dpr", "program Project1;\n");
        addFile(ini, "$/Proj/Sub", "Unit1.pas", "unit Unit1;\n");
        folder = QString::fromStdString(qvntest::makeDir(testName() + "-work/proj").string());
        other = QString::fromStdString(qvntest::makeDir(testName() + "-work/other").string());
        projectsBefore = TQVNProjectImpl::LiveCount();
    }

    void TearDown() override
    {
        ProjectManager.reset();
        EXPECT_EQ(TQVNProjectImpl::LiveCount(), projectsBefore) << "every binding left with its last reference";
        ManagersTest::TearDown();
    }

    std::shared_ptr<IQVNProject> binding(const QString& fileName)
    {
        std::shared_ptr<IQVNProject> project;
        QVNFactory->CreateProject(fileName, project);
        return project;
    }

    std::shared_ptr<IQVNDatabase> database()
    {
        std::shared_ptr<IQVNDatabase> session;
        DBManager->GetDatabase(ini, session);
        return session;
    }

    QString folder, other;
    int projectsBefore = 0;
};

} // namespace

// A project file under SourceSafe binds to the project holding it, as
// SourceSafe spells it; one that is not binds through its folder's mapping,
// as the mapping spells it; either way the name is the file's.
TEST_F(Bindings, ProjectFileBindsThroughItsItemOrItsFolder)
{
    itemsManager->SetFolderMapping(folder, ini, "$/proj");
    struct Case {
        QString file;
        QString spec;
        QString name;
    } cases[] = {
        {folder + "/Project1.dpr", "$/Proj", "Project1"},           // its own item exists
        {folder + "/Sub/Unit1Test.dpr", "$/proj/Sub", "Unit1Test"}, // new here: the folder's mapping
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const auto project = binding(c.file);
        EXPECT_TRUE(project->IsControlled());
        EXPECT_EQ(project->GetSpec(), c.spec);
        ASSERT_NE(project->GetVSSProject(), nullptr);
        EXPECT_TRUE(QVNSameName(q(project->GetVSSProject()->Spec()), c.spec));
        EXPECT_EQ(project->GetDatabase(), database());
        EXPECT_EQ(project->GetFileName(), c.file);
        EXPECT_EQ(project->GetName(), c.name);
    }
}

TEST_F(Bindings, UnmappedProjectStaysUnboundUntilConnectedAndConnectingBindsItsNeighbours)
{
    auto manager = std::make_shared<RefreshingManager>();
    ProjectManager = manager;
    const auto first = binding(other + "/First.dpr");
    const auto second = binding(other + "/Second.dpr");
    manager->held = {first, second};
    for (const auto& project : {first, second}) {
        EXPECT_FALSE(project->IsControlled());
        EXPECT_TRUE(project->GetSpec().isEmpty());
        EXPECT_EQ(project->GetVSSProject(), nullptr);
        EXPECT_EQ(project->GetDatabase(), nullptr);
    }
    EXPECT_EQ(first->GetFileName(), other + "/First.dpr");
    EXPECT_EQ(first->GetName(), "First");

    const auto session = database();
    first->Connect(session->GetVSSItem("$/Proj/Sub", false), session->GetVSSDatabase());
    EXPECT_TRUE(first->IsControlled());
    EXPECT_EQ(first->GetSpec(), "$/Proj/Sub");
    EXPECT_EQ(first->GetDatabase(), session);
    QString mappedIni, mappedSpec;
    ASSERT_TRUE(ItemsManager->MapFolder(other, mappedIni, mappedSpec)) << "the folder mapping is recorded";
    EXPECT_EQ(mappedSpec, "$/Proj/Sub");
    EXPECT_EQ(manager->refreshes, 1);
    EXPECT_TRUE(second->IsControlled()) << "bound again by the refresh, through the new mapping";
    EXPECT_EQ(second->GetSpec(), "$/Proj/Sub");
    // The project file's item was remapped with its folder.
    std::shared_ptr<IQVNItem> item;
    ItemsManager->GetFileItem(other + "/First.dpr", item);
    EXPECT_EQ(item->GetSpec(), "$/Proj/Sub/First.dpr");
}

TEST_F(Bindings, SourceSafeProjectAloneIsKnownByItsPath)
{
    const auto session = database();
    std::shared_ptr<IQVNProject> project;
    QVNFactory->CreateProject(session->GetVSSItem("$/Proj/Sub", false), session->GetVSSDatabase(), project);
    EXPECT_TRUE(project->IsControlled());
    EXPECT_EQ(project->GetSpec(), "$/Proj/Sub");
    EXPECT_EQ(project->GetFileName(), "$/Proj/Sub");
    EXPECT_EQ(project->GetName(), "$/Proj/Sub");
    EXPECT_EQ(project->GetDatabase(), session);
    QStringList extra{"kept.txt"};
    project->GetExtraFiles(extra);
    EXPECT_EQ(extra, QStringList{"kept.txt"}) << "no project file: the list is left alone";
}

TEST_F(Bindings, ExtraFilesAreKeptWithTheProjectFile)
{
    const QString file = other + "/Project2.dpr";
    binding(file)->AddExtraFile(other + "/readme.txt");
    binding(file)->AddExtraFile(other + "/notes.txt");
    QStringList extra;
    binding(file)->GetExtraFiles(extra);
    EXPECT_EQ(extra, QStringList({other + "/readme.txt", other + "/notes.txt"}));
    QStringList none;
    binding(other + "/Project3.dpr")->GetExtraFiles(none);
    EXPECT_TRUE(none.isEmpty());
}
