// A session's look-ups over a real database: the root project fetched again
// every tenth call, project items served from the cache a hundred times, the
// plain walk from the root, deleted items, and the offline substitute.
#include "AccessFixture.h"

#include "vcl/Application.h"
#include "QVNDBManagerImpl.h"
#include "QVNOfflineDB.h"
#include "QVNVSSDb.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"
#include "vss/vssengine.h"

using namespace accesstest;

namespace {

// Every test gets its own database, named after the running test, with one file in $/Proj and one
// in $/Proj/Sub. Sessions reach it through a CountingDatabase wrapped around the real one, so a
// test can tell a cached answer from a fetched one by the counters, where the returned items would
// look the same.
class DatabaseSession : public AccessTest {
protected:
    void SetUp() override
    {
        AccessTest::SetUp();
        ini = createDatabase(testing::UnitTest::GetInstance()->current_test_info()->name());
        addFile(ini, "$/Proj", "a.pas", "unit a;\n");
        addFile(ini, "$/Proj/Sub", "b.pas", "unit b;\n");
        auto real = CoVSSDatabase::Create();
        real->Open(ini.toStdString(), "Admin", "");
        database = std::make_shared<CountingDatabase>(real);
    }

    // Each call makes a new session, but all sessions of a test share the one CountingDatabase.
    // Its counters therefore run on from session to session, and a test has to reset them or
    // compare with a value taken before.
    std::shared_ptr<TQVNDatabaseImpl> attached(bool cacheItems)
    {
        auto session = std::make_shared<TQVNDatabaseImpl>(cacheItems);
        // The database is already open when it is attached; "pw" is only a recognisable word that
        // AttachedSessionAnswersFromSourceSafe expects back from GetPassword.
        session->Attach(database, "pw");
        return session;
    }

    QString ini;
    std::shared_ptr<CountingDatabase> database;
};

} // namespace

TEST_F(DatabaseSession, RootProjectIsFetchedOnTheFirstAndEveryTenthCall)
{
    auto session = attached(true);
    std::vector<int> fetchesAfter;
    // After the loop, fetchesAfter[i] holds the number of fetches once call i + 1 is done. Calls
    // 1, 11 and 21 go to the database, so the count steps up at the indices 0, 10 and 20, while 9
    // and 19 are the last calls served by the root that was kept.
    for (int call = 1; call <= 21; ++call) {
        auto root = session->GetRootProject();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->Spec(), "$/");
        fetchesAfter.push_back(database->rootFetches);
    }
    EXPECT_EQ(fetchesAfter[0], 1);
    EXPECT_EQ(fetchesAfter[9], 1);
    EXPECT_EQ(fetchesAfter[10], 2) << "the eleventh call fetches again";
    EXPECT_EQ(fetchesAfter[19], 2);
    EXPECT_EQ(fetchesAfter[20], 3);

    // Attaching again starts over.
    session->Attach(database, "pw");
    session->GetRootProject();
    // The fourth fetch shows the reset: had Attach left the call count alone, this 22nd call would
    // still be served by the root from call 21 and the count would stay at 3.
    EXPECT_EQ(database->rootFetches, 4);
}

TEST_F(DatabaseSession, ProjectItemsAreServedAHundredTimesBeforeTheyAreFetchedAgain)
{
    struct Case {
        bool cacheItems;
        int lookups;
        int projectFetches; // listings of the root's children, one per plain look-up of $/Proj
    };
    // With the cache, look-ups 1, 101 and 201 list the project, so 201 look-ups cost three
    // listings and exactly 100 still cost one. Without it the walk from the root is made each
    // time: five look-ups, five listings.
    const Case cases[] = {{true, 1, 1}, {true, 100, 1}, {true, 101, 2}, {true, 201, 3}, {false, 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cache " << c.cacheItems << ", " << c.lookups << " look-ups");
        auto session = attached(c.cacheItems);
        // The counter belongs to the shared database, so without this reset the listings of
        // earlier cases would add up. It comes after attached(), which keeps anything listed while
        // attaching out of the count.
        database->rootListings = 0;
        for (int i = 0; i < c.lookups; ++i) {
            auto item = session->GetVSSItem("$/Proj/a.pas", false);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->Spec(), "$/Proj/a.pas");
        }
        EXPECT_EQ(database->rootListings, c.projectFetches);
    }
}

TEST_F(DatabaseSession, LookUpsWithAndWithoutTheCache)
{
    {
        // The file is deleted through a separate engine connection before the first session
        // exists, so no session can hold a cached copy from the time it was there.
        vss::Database engine(ini.toStdString());
        engine.logOn("Admin", "");
        addFile(ini, "$/Proj", "gone.pas", "x");
        engine.setDeleted(engine.item("$/Proj/gone.pas", false), true);
    }
    for (bool cacheItems : {true, false}) {
        SCOPED_TRACE(cacheItems);
        auto session = attached(cacheItems);
        struct Case {
            QString spec;
            std::string found; // empty: none
        };
        // Both ways of looking up must give the same answers. Letter case and a trailing slash in
        // the request do not matter, and the item reports the spelling stored in the database. A
        // file used as a folder, a missing folder and a path that does not start at the root all
        // find nothing instead of throwing.
        const Case cases[] = {
            {"$/", "$/"},
            {"$", "$/"},
            {"$/Proj", "$/Proj"},
            {"$/proj/", "$/Proj"},
            {"$/PROJ/sub/B.PAS", "$/Proj/Sub/b.pas"},
            {"$/Proj/none.pas", ""},
            {"$/None/a.pas", ""},
            {"$/Proj/a.pas/x", ""},
            {"$/Proj/gone.pas", ""},
            {"Proj", ""},
        };
        for (const Case& c : cases) {
            auto item = session->GetVSSItem(c.spec, false);
            EXPECT_EQ(item ? item->Spec() : std::string(), c.found) << c.spec.toStdString();
        }
        // A difference is checked because the counter runs on over both rounds of the loop. The
        // look-up of never.pas comes after the check and is not part of it.
        const int before = database->deletedLookups;
        auto deleted = session->GetVSSItem("$/Proj/gone.pas", true);
        ASSERT_NE(deleted, nullptr);
        EXPECT_TRUE(deleted->Deleted());
        EXPECT_EQ(database->deletedLookups, before + 1) << "deleted items are asked of the database directly";
        EXPECT_EQ(session->GetVSSItem("$/Proj/never.pas", true), nullptr);
    }
}

TEST_F(DatabaseSession, AttachedSessionAnswersFromSourceSafe)
{
    // A session that was never attached answers with empty values and null; it does not throw.
    TQVNDatabaseImpl empty(true);
    EXPECT_EQ(empty.GetIniPath(), QString());
    EXPECT_EQ(empty.GetUserName(), QString());
    EXPECT_FALSE(empty.IsOnline());
    EXPECT_EQ(empty.GetRootProject(), nullptr);

    auto session = attached(true);
    EXPECT_TRUE(session->IsOnline());
    EXPECT_EQ(session->GetIniPath(), ini);
    EXPECT_EQ(session->GetUserName(), "Admin");
    EXPECT_EQ(session->GetPassword(), "pw");
    // The session hands back the very pointer it was given, here the counting wrapper.
    EXPECT_EQ(session->GetVSSDatabase(), database);
}

TEST_F(DatabaseSession, OfflineSubstituteNamesTheDatabaseAndFindsNothing)
{
    // The offline object gets only the ini path, so the name "Main" expected below can come from
    // nowhere but this entry.
    QVNRegFactory->CreateRegVSS()->AddDatabase("Main", ini);
    auto offline = std::make_shared<TQVNOfflineDB>();
    offline->Open(ini.toStdString(), "Joe", "ignored");
    EXPECT_EQ(offline->SrcSafeIni(), ini.toStdString());
    EXPECT_EQ(offline->UserName(), "Joe");
    EXPECT_EQ(offline->DatabaseName(), "Main");
    EXPECT_EQ(offline->CurrentProject(), "");
    offline->SetCurrentProject("$/Proj");
    EXPECT_EQ(offline->CurrentProject(), "");
    // The substitute itself throws on a look-up, even for the root. The session attached to it
    // further down turns the same situation into null, so callers of a session need no handler for
    // being offline.
    EXPECT_THROW(offline->VSSItem("$/", false), VSSError);
    EXPECT_TRUE(IsOfflineDatabase(offline));
    EXPECT_FALSE(IsOfflineDatabase(database));
    EXPECT_EQ(offline->QueryInterface(IID_IVSSItem), nullptr);

    auto session = std::make_shared<TQVNDatabaseImpl>(true);
    session->Attach(offline, "");
    EXPECT_FALSE(session->IsOnline());
    EXPECT_EQ(session->GetIniPath(), ini);
    EXPECT_EQ(session->GetUserName(), "Joe");
    EXPECT_EQ(session->GetRootProject(), nullptr);
    EXPECT_EQ(session->GetVSSItem("$/Proj/a.pas", false), nullptr);
    EXPECT_EQ(session->GetVSSItem("$/Proj/a.pas", true), nullptr);

    // The last attach wins: the same session goes online.
    session->Attach(database, "pw");
    EXPECT_TRUE(session->IsOnline());
    // The same path gave null a moment ago over the offline database. A miss remembered across
    // Attach would show up here.
    EXPECT_NE(session->GetVSSItem("$/Proj/a.pas", false), nullptr);
}

TEST_F(DatabaseSession, SharedDatabaseComponentOpensClosesAndTellsItsClients)
{
    TVSSDatabase component;
    QObject client, other;
    QStringList heard;
    // The callback notes the state it reads from the sender, so the list also proves that
    // GetActive already gives the new state when clients are told.
    component.AddClient(&client, [&](QObject* who, TVSSDatabase* sender) {
        EXPECT_EQ(sender, &component);
        heard << (who == &client ? "client " : "? ") + QString(sender->GetActive() ? "open" : "closed");
    });
    // The file name and the user name are given in lower case on purpose: opening must work with
    // any letter case, and the user name is then read back as "Joe", as the database spells it.
    component.SetSSIniPath(QVNFolderOf(ini) + "/srcsafe.ini");
    component.SetUserName("joe");
    component.SetPassword("secret");
    component.SetActive(true);
    ASSERT_TRUE(component.GetActive());
    EXPECT_EQ(component.GetUserName(), "Joe") << "read back from SourceSafe";
    EXPECT_EQ(component.GetSSIniPath().toUpper(), ini.toUpper());

    component.SetPassword("wrong");
    EXPECT_FALSE(component.GetActive()) << "changing the log-on closes it";
    EXPECT_THROW(component.SetActive(true), VSSError);
    EXPECT_FALSE(component.GetActive());

    component.AttachDatabase(database);
    EXPECT_TRUE(component.GetActive());
    EXPECT_EQ(component.GetUserName(), "Admin");
    // Three notices only: the failed SetActive(true) between the closing and AttachDatabase sends
    // none, so clients never hear of an opening that did not take place.
    EXPECT_EQ(heard, (QStringList{"client open", "client closed", "client open"}));

    component.RemoveClient(&client);
    // The component is open at this point, so closing it would add a fourth entry if the removed
    // client were still told.
    component.SetActive(false);
    EXPECT_EQ(heard.size(), 3);

    // Stored active in a form: it opens once loading is done, and a failure there is raised.
    component.AddClient(&other, [&](QObject*, TVSSDatabase*) { heard << "other"; });
    component.SetUserName("Admin");
    component.SetPassword("");
    // Between BeginLoading and Loaded, SetActive(true) is only remembered, and Loaded carries it
    // out. That is why GetActive is still false right after the call.
    component.BeginLoading();
    component.SetActive(true);
    EXPECT_FALSE(component.GetActive());
    component.Loaded();
    EXPECT_TRUE(component.GetActive());
    EXPECT_EQ(heard.last(), "other");
    component.SetPassword("wrong");
    component.BeginLoading();
    component.SetActive(true);
    EXPECT_THROW(component.Loaded(), VSSError);
}

TEST_F(DatabaseSession, LinkFollowsItsComponentAndForgetsItWhenFreed)
{
    QObject control;
    int changes = 0;
    bool activeSeen = false;
    std::unique_ptr<TVSSDatabaseLink> link;
    // The callback reads link, so link is declared empty first and assigned afterwards. The null
    // test covers a notice that arrives while it holds nothing.
    link = std::make_unique<TVSSDatabaseLink>(&control, [&] {
        ++changes;
        activeSeen = link && link->ActiveDatabase() != nullptr;
    });
    // This component lives on the heap so that the test can free it while the link still points to
    // it.
    auto first = std::make_unique<TVSSDatabase>();
    TVSSDatabase second;

    link->Set(first.get());
    EXPECT_EQ(changes, 1) << "a new component is a change";
    link->Set(first.get());
    EXPECT_EQ(changes, 1) << "the same one is not";
    first->AttachDatabase(database);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(activeSeen);

    // Another component: the first one's notices no longer reach the control.
    link->Set(&second);
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(activeSeen);
    first->SetActive(false);
    EXPECT_EQ(changes, 3);
    second.AttachDatabase(database);
    EXPECT_EQ(changes, 4);

    // Freed: the control hears of it and holds no dangling component.
    link->Set(first.get());
    first.reset();
    EXPECT_EQ(link->Get(), nullptr);
    // Going back to the first component is one change and its freeing is another, so 4 becomes 6.
    EXPECT_EQ(changes, 6);
    EXPECT_FALSE(activeSeen);

    // A link that went leaves its component: later notices run nothing.
    link->Set(&second);
    link.reset();
    const int before = changes;
    second.SetActive(false);
    EXPECT_EQ(changes, before);

    // A failure while the control hears of the freeing reaches the application, not Qt.
    QStringList shown;
    // The handler belongs to the whole application and captures a local list by reference, so it
    // has to be taken out again before the test returns.
    vcl::Application::instance().OnException = [&](QObject*, const std::exception& e) { shown << e.what(); };
    {
        TVSSDatabaseLink failing(&control, [] { throw EQVNException("reload failed"); });
        auto freed = std::make_unique<TVSSDatabase>();
        // The link holds the component even though its callback threw: the freeing below runs the
        // callback once more. Only that second exception goes to OnException, so the list ends
        // with one entry, not two.
        EXPECT_THROW(failing.Set(freed.get()), EQVNException) << "a change the caller made reaches the caller";
        freed.reset();
    }
    vcl::Application::instance().OnException = nullptr;
    EXPECT_EQ(shown, QStringList{"reload failed"});
}
