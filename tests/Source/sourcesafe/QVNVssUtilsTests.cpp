// SourceSafe paths, projects created along a path, and running SourceSafe's
// command line with the session's log-on in the child's environment only.
#include "QVNVssUtils.h"
#include "SourceSafeTypeLib_TLB.h"
#include "TestApp.h"
#include "TestSupport.h"
#include "uQVNConsts.h"
#include "uQVNUtils.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMap>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

TEST(SourceSafePaths, PureStringFunctions)
{
    struct Case {
        const char* function;
        std::function<QString(const QString&)> apply;
        QString in, out;
    };
    const Case cases[] = {
        {"IncludeSlash", IncludeSlash, "$/a", "$/a/"},
        {"IncludeSlash", IncludeSlash, "$/a/", "$/a/"},
        {"IncludeSlash", IncludeSlash, "", ""},
        {"SlashesFromBackslashes", SlashesFromBackslashes, "a\\b\\c.pas", "a/b/c.pas"},
        {"NormalizeDots", NormalizeDots, "$/a/b/../c", "$/a/c"},
        {"NormalizeDots", NormalizeDots, "$/a/../../b", "$/../b"},
        {"NormalizeDots", NormalizeDots, "$/a/b/c/../../d", "$/a/d"},
        {"NormalizeDots", NormalizeDots, "$/a/b/..", "$/a"},
        {"NormalizeDots", NormalizeDots, "$/a/..b/c", "$/a/..b/c"},
        {"NormalizeDots", NormalizeDots, "/../x", "/../x"},
        {"NormalizeDots", NormalizeDots, "$/plain", "$/plain"},
        {"ParentWithSlash", ParentWithSlash, "$/a/b.pas", "$/a/"},
        {"ParentWithSlash", ParentWithSlash, "$/a/", "$/a/"},
        {"ParentWithSlash", ParentWithSlash, "noslash", ""},
        {"LastName", LastName, "$/a/b.pas", "b.pas"},
        {"LastName", LastName, "$/a/", ""},
        {"LastName", LastName, "noslash", "noslash"},
        {"ParentOf", ParentOf, "$/a/b.pas", "$/a"},
        {"ParentOf", ParentOf, "$/a", "$"},
        {"ParentOf", ParentOf, "noslash", ""},
        {"RemoveTrailingSlash", RemoveTrailingSlash, "$/a/", "$/a"},
        {"RemoveTrailingSlash", RemoveTrailingSlash, "$/a//", "$/a/"},
        {"RemoveTrailingSlash", RemoveTrailingSlash, "$/a", "$/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.apply(c.in), c.out) << c.function << "(" << c.in.toStdString() << ")";

    QString parent, name;
    SplitSpec("$/a/b/c.pas", parent, name);
    EXPECT_EQ(parent, "$/a/b");
    EXPECT_EQ(name, "c.pas");
}

TEST(SourceSafePaths, RelativeSpec)
{
    struct Case { QString from, to, relative; };
    const Case cases[] = {
        {"$/a/b/x.pas", "$/a/c/y.pas", "../c/y.pas"},
        {"$/a/b/x.pas", "$/a/b/y.pas", "y.pas"},
        {"$/A/B/x.pas", "$/a/b/sub/y.pas", "sub/y.pas"},
        {"$/a/b/c/x.pas", "$/d/y.pas", "../../../d/y.pas"},
        {"$/x.pas", "$/a/b/y.pas", "a/b/y.pas"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelativeSpec(c.from, c.to), c.relative) << c.from.toStdString() << " -> " << c.to.toStdString();
}

TEST(SourceSafePaths, ShortenSpecDropsLeadingNamesKeepsTheLastName)
{
    qvntest::app();
    const QFontMetrics metrics(QFont("DejaVu Sans", 10));
    const QString path = "$/Projects/Quorvane/Source/Unit1.pas";
    auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text); };

    auto shorten = [&](const QString& spec, int width) { return ShortenSpec(spec, metrics, width).toStdString(); };

    EXPECT_EQ(shorten(path, fits(path)), path.toStdString());
    // ".../" is wider than "$/": dropping the first name alone does not help.
    EXPECT_EQ(shorten(path, fits(path) - 1), ".../Quorvane/Source/Unit1.pas");
    EXPECT_EQ(shorten(path, fits(".../Source/Unit1.pas")), ".../Source/Unit1.pas");
    EXPECT_EQ(shorten(path, fits(".../Unit1.pas")), ".../Unit1.pas");
    EXPECT_EQ(shorten(path, 1), "Unit1.pas") << "the last name is always kept";
    EXPECT_EQ(shorten("/home/user/Unit1.pas", fits("/.../user/Unit1.pas")), "/.../user/Unit1.pas");
    EXPECT_EQ(shorten("/home/user/Unit1.pas", fits(".../Unit1.pas")), ".../Unit1.pas");
    EXPECT_EQ(shorten("Unit1.pas", 1), "Unit1.pas");
}

// ---------------------------------------------------------------- projects

namespace {

class FakeDatabase;

[[noreturn]] void notUsed() { throw VSSError(VSS_E_NOTIMPL, "not used by these tests"); }

class FakeItem : public IVSSItem, public std::enable_shared_from_this<FakeItem> {
public:
    FakeItem(FakeDatabase* db, std::string spec, int type) : m_db(db), m_spec(std::move(spec)), m_type(type) {}
    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID&) override { return shared_from_this(); }
    std::string Spec() override { return m_spec; }
    std::string Name() override { return m_spec.substr(m_spec.rfind('/') + 1); }
    int Type() override { return m_type; }
    std::shared_ptr<IVSSItem> NewSubproject(const std::string& name, const std::string& comment) override;

    void SetName(const std::string&) override { notUsed(); }
    bool Binary() override { notUsed(); }
    void SetBinary(bool) override { notUsed(); }
    int VersionNumber() override { notUsed(); }
    std::shared_ptr<IVSSItem> Parent() override { notUsed(); }
    int IsCheckedOut() override { notUsed(); }
    std::shared_ptr<IVSSCheckouts> Checkouts() override { notUsed(); }
    bool IsDifferent(const std::string&) override { notUsed(); }
    std::string LocalSpec() override { notUsed(); }
    void SetLocalSpec(const std::string&) override { notUsed(); }
    bool Deleted() override { notUsed(); }
    void SetDeleted(bool) override { notUsed(); }
    std::shared_ptr<IVSSItems> Items(bool) override { notUsed(); }
    void Get(std::string&, std::int32_t) override { notUsed(); }
    void Checkout(const std::string&, const std::string&, std::int32_t) override { notUsed(); }
    void Checkin(const std::string&, const std::string&, std::int32_t) override { notUsed(); }
    void UndoCheckout(const std::string&, std::int32_t) override { notUsed(); }
    std::shared_ptr<IVSSItem> Add(const std::string&, const std::string&, std::int32_t) override { notUsed(); }
    void Share(const std::shared_ptr<IVSSItem>&, const std::string&, std::int32_t) override { notUsed(); }
    void Move(const std::shared_ptr<IVSSItem>&) override { notUsed(); }
    void Destroy() override { notUsed(); }
    void Label(const std::string&, const std::string&) override { notUsed(); }
    std::shared_ptr<IVSSVersions> Versions(std::int32_t) override { notUsed(); }
    std::shared_ptr<IVSSItem> Version(int) override { notUsed(); }
    std::shared_ptr<IVSSItem> Version(const std::string&) override { notUsed(); }

private:
    FakeDatabase* m_db;
    std::string m_spec;
    int m_type;
};

// Items by spec; looking up a missing one raises, as the library does.
class FakeDatabase : public IVSSDatabase, public std::enable_shared_from_this<FakeDatabase> {
public:
    std::map<std::string, std::shared_ptr<FakeItem>> items;
    std::vector<std::string> created;
    std::vector<std::string> lookedUp;
    bool failCreation = false;

    void put(const std::string& spec, int type = VSSITEM_PROJECT)
    {
        items[spec] = std::make_shared<FakeItem>(this, spec, type);
    }

    std::shared_ptr<IVSSItem> VSSItem(const std::string& spec, bool) override
    {
        lookedUp.push_back(spec);
        auto it = items.find(spec);
        if (it == items.end())
            throw VSSError(VSS_E_NOT_FOUND, spec + " is not an existing filename or project");
        return it->second;
    }

    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID&) override { return shared_from_this(); }
    void Open(const std::string&, const std::string&, const std::string&) override { notUsed(); }
    std::string SrcSafeIni() override { notUsed(); }
    std::string DatabaseName() override { notUsed(); }
    std::string UserName() override { notUsed(); }
    std::string CurrentProject() override { notUsed(); }
    void SetCurrentProject(const std::string&) override { notUsed(); }
};

std::shared_ptr<IVSSItem> FakeItem::NewSubproject(const std::string& name, const std::string& comment)
{
    EXPECT_EQ(comment, "");
    if (m_db->failCreation)
        throw VSSError(VSS_E_FAIL, "Access denied");
    const std::string spec = (m_spec == "$/" ? m_spec : m_spec + "/") + name;
    m_db->put(spec);
    m_db->created.push_back(spec);
    return m_db->items[spec];
}

} // namespace

TEST(SourceSafeProjects, GetProjectFindsProjectsOnly)
{
    auto db = std::make_shared<FakeDatabase>();
    db->put("$/");
    db->put("$/A");
    db->put("$/A/x.pas", VSSITEM_FILE);
    EXPECT_NE(GetProject(db, "$/A"), nullptr);
    EXPECT_EQ(GetProject(db, "$/A/x.pas"), nullptr);
    EXPECT_EQ(GetProject(db, "$/Missing"), nullptr);
}

TEST(SourceSafeProjects, ForceProjectCreatesEveryMissingLevel)
{
    auto db = std::make_shared<FakeDatabase>();
    db->put("$/");
    const auto project = ForceProject(db, "$/A/B/");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->Spec(), "$/A/B");
    EXPECT_EQ(db->created, (std::vector<std::string>{"$/A", "$/A/B"}));

    // Existing projects are returned as they are.
    db->created.clear();
    EXPECT_EQ(ForceProject(db, "  $/A  ")->Spec(), "$/A");
    EXPECT_EQ(ForceProject(db, "$/")->Spec(), "$/");
    EXPECT_TRUE(db->created.empty());
}

TEST(SourceSafeProjects, ForceProjectErrors)
{
    auto offline = std::make_shared<FakeDatabase>();
    try {
        ForceProject(offline, "");
        FAIL() << "no exception";
    } catch (const EQVNException& e) {
        EXPECT_EQ(e.Message(), "Can not create empty project");
    }
    try {
        ForceProject(offline, "$/A/B");
        FAIL() << "no exception";
    } catch (const EQVNException& e) {
        EXPECT_EQ(e.Message(), "Cannot create project - The database is offline");
    }
    auto denied = std::make_shared<FakeDatabase>();
    denied->put("$/");
    denied->failCreation = true;
    EXPECT_THROW(ForceProject(denied, "$/A"), VSSError);
}

// ---------------------------------------------------------------- SS.EXE

namespace {

class FakeSession : public IQVNDatabase {
public:
    QString iniPath, user, password;
    void Attach(std::shared_ptr<IVSSDatabase>, const QString&) override {}
    QString GetIniPath() override { return iniPath; }
    QString GetUserName() override { return user; }
    std::shared_ptr<IVSSDatabase> GetVSSDatabase() override { return nullptr; }
    bool IsOnline() override { return true; }
    std::shared_ptr<IVSSItem> GetRootProject() override { return nullptr; }
    QString GetPassword() override { return password; }
    std::shared_ptr<IVSSItem> GetVSSItem(const QString&, bool) override { return nullptr; }
};

QString writeScript(const fs::path& dir, const std::string& name, const std::string& body)
{
    const fs::path path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return QString::fromStdString(path.string());
}

class RunSourceSafeTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = qvntest::makeDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        session = std::make_shared<FakeSession>();
        session->iniPath = QString::fromStdString((dir / "db" / "srcsafe.ini").string());
        session->user = "alice";
        session->password = "s3cret pw";
        savedTimeout = QVNConsts()->ProcessTimeout;
    }
    void TearDown() override { QVNConsts()->ProcessTimeout = savedTimeout; }

    // Runs and returns the exception's message and exit code (empty: success).
    std::pair<QString, int> run(const QString& program, const QString& parameters = QString())
    {
        try {
            RunSourceSafe(session, program, parameters);
            return {QString(), 0};
        } catch (const EVCSCmdLineException& e) {
            return {e.Message(), e.ExitCode};
        }
    }

    fs::path dir;
    std::shared_ptr<FakeSession> session;
    int savedTimeout = 0;
};

} // namespace

TEST_F(RunSourceSafeTest, ChildSeesTheLogOnAndArgumentsOurEnvironmentDoesNot)
{
    const fs::path out = dir / "seen.txt";
    const QString program = writeScript(dir, "ss",
        "{ echo \"$SSUSER\"; echo \"$SSPWD\"; echo \"$SSDIR\"; for a in \"$@\"; do echo \"[$a]\"; done; } > '" +
            out.string() + "'");
    EXPECT_EQ(run(program, "Diff -Ds \"-O&/tmp/a b.txt\" $/P/x.pas").first, "");
    EXPECT_EQ(qvntest::readText(out), "alice\ns3cret pw\n" + QString::fromStdString((dir / "db").string()) +
                                 "\n[Diff]\n[-Ds]\n[-O&/tmp/a b.txt]\n[$/P/x.pas]\n");
    EXPECT_EQ(std::getenv("SSUSER"), nullptr);
    EXPECT_EQ(std::getenv("SSPWD"), nullptr);
    EXPECT_EQ(std::getenv("SSDIR"), nullptr);
}

TEST_F(RunSourceSafeTest, ExitCodesAndFailures)
{
    QVNConsts()->ProcessTimeout = 300;
    struct Case {
        const char* what;
        std::string body;
        QString message; // with %1 for the program
        int exitCode;
    };
    const Case cases[] = {
        {"success", "exit 0", "", 0},
        {"other codes are success", "exit 1", "", 0},
        {"errors", "exit 100", "Errors occoured while running '%1", 100},
        {"waiting for a password", "read pw; exit 0",
         "Error while running '%1' - (wrong password)", 50},
        {"exit code 50 itself", "exit 50", "Error while running '%1' - (wrong password)", 50},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString program = writeScript(dir, "ss" + std::to_string(n++), c.body);
        const auto [message, exitCode] = run(program);
        EXPECT_EQ(message, c.message.isEmpty() ? QString() : c.message.arg(program)) << c.what;
        EXPECT_EQ(exitCode, c.exitCode) << c.what;
    }

    const QString missing = QString::fromStdString((dir / "no-such-ss").string());
    const auto [message, exitCode] = run(missing);
    EXPECT_TRUE(message.startsWith("Can not run '" + missing + "' - ")) << message.toStdString();
    EXPECT_EQ(exitCode, -1);
}
