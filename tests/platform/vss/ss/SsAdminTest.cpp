// ssadmin: creating databases, users and options; SS.EXE's log-on rules.
#include "SsProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using sstest::contains;
using sstest::runProgram;
using qvntest::readFile;
using qvntest::writeFile;

namespace {

// Runs ssadmin and ss as programs and judges them by exit code, output and the files they leave.
// SetUp creates a database per test; admin() then changes it and ss() tries to log on to it, so
// the two programs meet only in the database on disk. The order of calls inside a test matters,
// since later checks rely on the users, passwords and options set before. The failures expected
// here end with 1 from ssadmin and with 100 from ss.
class SsAdmin : public testing::Test {
protected:
    void SetUp() override
    {
        // The test's own name picks the folder, so two tests do not share a database. The database
        // goes one level down in "vss", which leaves db.parent_path() free for a test's own files.
        db = qvntest::makeDir(testing::UnitTest::GetInstance()->current_test_info()->name()) / "vss";
        auto created = runProgram("ssadmin", {{"create", db.string()}, {}, {}});
        // A fatal failure in SetUp keeps googletest from running the test body, so no test works
        // on a database that was not created.
        ASSERT_EQ(created.exitCode, 0) << created.err;
    }

    // Takes args by value because it puts the -s option in front of them. SSPWD is passed in every
    // call; its empty default matches the password Admin has in a new database.
    sstest::Result admin(std::vector<std::string> args, const std::string& password = "",
                         const std::string& input = "")
    {
        args.insert(args.begin(), "-s" + db.string());
        return runProgram("ssadmin.exe", {args, {{"SSPWD", password}}, input});
    }

    // Listing the root project needs a log-on and nothing else, so the exit code tells whether
    // user and password were accepted.
    sstest::Result ss(const std::string& user, const std::string& password, const std::string& input)
    {
        return runProgram("ss", {{"Dir", "$/"}, {{"SSDIR", db.string()}, {"SSUSER", user}, {"SSPWD", password}},
                                 input});
    }

    fs::path db;
};

TEST_F(SsAdmin, CreateLaysOutAnInstallation)
{
    EXPECT_TRUE(fs::exists(db / "SrcSafe.ini"));
    EXPECT_TRUE(fs::exists(db / "Win32" / "ssadmin.exe"));
    auto users = admin({"users"});
    EXPECT_EQ(users.exitCode, 0) << users.err;
    EXPECT_EQ(users.out, "Admin\n");

    // The administrator beside the database works like the installed one.
    auto own = runProgram((db / "Win32" / "ssadmin.exe").string(), {{"-s" + db.string(), "users"}, {}, {}});
    EXPECT_EQ(own.exitCode, 0) << own.err;
    EXPECT_EQ(own.out, "Admin\n");
}

TEST_F(SsAdmin, CreateRefusesExistingAndUnwritableFolders)
{
    fs::path dir = db.parent_path();
    writeFile(dir / "plain-file", "x");
    fs::create_directories(dir / "busy");
    writeFile(dir / "busy" / "notes.txt", "x");
    // The third folder lies below a plain file, so creating it fails whatever rights the tests run
    // with. A folder made read-only would not stop root.
    struct Case {
        fs::path folder;
        std::string errorPart;
    } cases[] = {
        {db, "already exists"},
        {dir / "busy", "not empty"},
        {dir / "plain-file" / "below", "Cannot create a database in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        auto result = runProgram("ssadmin", {{"create", c.folder.string()}, {}, {}});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(contains(result.err, c.errorPart)) << result.err;
    }
}

TEST_F(SsAdmin, UsersAndPasswordsDecideWhoLogsOn)
{
    ASSERT_EQ(admin({"adduser", "joe", "secret"}).exitCode, 0);
    ASSERT_EQ(admin({"adduser", "ann", "-sharp"}).exitCode, 0); // a password, not a folder
    // The list is in name order, not in order of creation: ann was added after joe and still comes
    // before him.
    EXPECT_EQ(admin({"users"}).out, "Admin\nann\njoe\n");
    EXPECT_EQ(ss("joe", "secret", "").exitCode, 0);
    EXPECT_EQ(ss("ann", "-sharp", "").exitCode, 0);

    ASSERT_EQ(admin({"password", "joe", "changed"}).exitCode, 0);
    EXPECT_EQ(ss("joe", "changed", "").exitCode, 0);
    // The old password stops working at once. ss then asks on standard input, finds it empty and
    // gives up with 100 instead of waiting.
    EXPECT_EQ(ss("joe", "secret", "").exitCode, 100);

    ASSERT_EQ(admin({"deluser", "joe"}).exitCode, 0);
    EXPECT_EQ(admin({"users"}).out, "Admin\nann\n");
    EXPECT_EQ(ss("joe", "changed", "").exitCode, 100);

    struct Bad {
        std::vector<std::string> args;
        std::string errorPart;
    } bad[] = {
        {{"deluser", "nobody"}, ""},
        {{"adduser"}, "Wrong number of arguments"},
        {{"frobnicate"}, "Unknown command"},
    };
    for (const Bad& b : bad) {
        auto result = admin(b.args);
        EXPECT_EQ(result.exitCode, 1) << b.args[0];
        EXPECT_TRUE(contains(result.err, b.errorPart)) << result.err;
    }
}

TEST_F(SsAdmin, AdminPasswordIsAskedWhenTheEnvironmentLacksIt)
{
    // This call still logs on with the empty password; the new one counts from the next run on.
    ASSERT_EQ(admin({"password", "Admin", "boss"}).exitCode, 0);
    auto asked = admin({"users"}, "", "boss\n");
    EXPECT_EQ(asked.exitCode, 0) << asked.err;
    EXPECT_TRUE(contains(asked.out, "Password:"));
    // A wrong answer at the prompt ends the run with 1.
    EXPECT_EQ(admin({"users"}, "", "wrong\n").exitCode, 1);
    EXPECT_EQ(admin({"users"}, "boss").exitCode, 0);
}

TEST_F(SsAdmin, OptionsLandInTheIniAndTheSummary)
{
    ASSERT_EQ(admin({"set", "Multiple_Checkouts", "Yes"}).exitCode, 0);
    ASSERT_EQ(admin({"set", "KEYWORD_MASKS", "*.pas,*.txt"}).exitCode, 0);
    // Read before the option is set, to pin the default of .org that a new database reports.
    EXPECT_TRUE(contains(admin({}).out, "Merge_Backup_Extension: .org"));
    ASSERT_EQ(admin({"set", "Merge_Backup_Extension", "bak"}).exitCode, 0);
    const std::string ini = readFile(db / "SrcSafe.ini");
    // The option was given as "bak"; the dot is added before it is stored, so the ini holds
    // ".bak".
    EXPECT_TRUE(contains(ini, "Merge_Backup_Extension = .bak")) << ini;
    EXPECT_TRUE(contains(ini, "Multiple_Checkouts")) << ini;
    EXPECT_TRUE(contains(ini, "*.pas,*.txt")) << ini;

    // Without a display (offscreen in tests) -s alone prints the summary.
    auto summary = admin({});
    EXPECT_EQ(summary.exitCode, 0) << summary.err;
    EXPECT_TRUE(contains(summary.out, "Multiple_Checkouts: Yes")) << summary.out;
    EXPECT_TRUE(contains(summary.out, "KEYWORD_MASKS: *.pas,*.txt")) << summary.out;
    EXPECT_TRUE(contains(summary.out, "Users: Admin")) << summary.out;
    EXPECT_TRUE(contains(summary.out, "Merge_Backup_Extension: .bak")) << summary.out;

    // The second value carries a line break. Written as it stands, it would add a line of its own
    // to the ini, here an #INCLUDE of another file, so it has to be refused and not cut or
    // escaped.
    struct Bad {
        std::string key, value, errorPart;
    } bad[] = {
        {"Multiple_Checkouts", "Maybe", "Yes or No"},
        {"KEYWORD_MASKS", "*.pas\n#INCLUDE /etc/other.ini", "Invalid value"},
        {"Bad Key", "1", "Invalid option name"},
        {"Merge_Backup_Extension", "", "The merge backup extension must not be empty"},
        {"Merge_Backup_Extension", "../elsewhere", "is not a file name extension"},
    };
    for (const Bad& b : bad) {
        auto result = admin({"set", b.key, b.value});
        EXPECT_EQ(result.exitCode, 1) << b.key;
        EXPECT_TRUE(contains(result.err, b.errorPart)) << result.err;
    }
    // The exit code alone would not show a value that was written first and refused afterwards, so
    // the ini itself is read again.
    EXPECT_FALSE(contains(readFile(db / "SrcSafe.ini"), "#INCLUDE"));
}

// SS.EXE asks "Password:" on standard input when SSPWD fails, even with -I-:
// for database commands and for the add-in's Diff of two local files alike.
TEST_F(SsAdmin, WrongPasswordIsAskedOnStandardInput)
{
    ASSERT_EQ(admin({"adduser", "joe", "secret"}).exitCode, 0);
    fs::path dir = db.parent_path();
    writeFile(dir / "a.txt", "a\n");
    // Both names are the same file, so the comparison cannot fail by itself and the exit code
    // depends on the log-on alone.
    const std::vector<std::string> diff = {"Diff", (dir / "a.txt").string(), (dir / "a.txt").string(),
                                           "-I-", "-Ds"};
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
    } cases[] = {
        {{"Dir", "$/", "-I-"}, "secret\n", 0},
        {{"Dir", "$/", "-I-"}, "nope\n", 100},
        {{"Dir", "$/", "-I-"}, "", 100},
        {diff, "secret\n", 0},
        {diff, "", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " with input " + c.input);
        // SSPWD is wrong in every case, so the prompt must appear each time, also where the answer
        // is then right.
        auto result = runProgram("SS.EXE", {c.args,
                                            {{"SSDIR", db.string()}, {"SSUSER", "joe"}, {"SSPWD", "wrong"}},
                                            c.input});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_TRUE(contains(result.out, "Password:")) << result.out;
    }

    // -Y names user and password on the command line, over the environment.
    auto named = runProgram("ss", {{"Dir", "-Yjoe,secret"}, {{"SSDIR", db.string()}, {"SSUSER", "Admin"}}, {}});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_FALSE(contains(named.out, "Password:"));
}

} // namespace
