// What SourceSafe users expect of ss's commands: questions before work is
// lost, versions of whole projects, commands that can be run again, and
// other users' text shown safely. Two users: Admin (working folder "work")
// and joe (working folder "joe").
#include "SsProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using sstest::contains;
using sstest::runProgram;
using qvntest::readFile;
using qvntest::writeFile;

namespace {

// Plays through the daily work of two users by running ss and ssadmin against a small database,
// then checks output, exit codes and local files. SetUp builds project $/Proj with Unit1.pas and
// Notes.txt; ss() and joe() run one command as Admin or joe, and ok() is ss() for commands that
// must succeed. Each command is a separate run, so the current project, working folders and
// check-outs carry over through the database. The steps of a test therefore depend on the ones
// before them.
constexpr const char* kUnit = "unit Unit1;\ninterface\nimplementation\nend.\n";

// Looks at the owner's permission bit instead of opening the file, since root could open a
// read-only file as well. The file must exist: for a missing one the permissions are
// perms::unknown, which has this bit set.
bool writeable(const fs::path& path)
{
    return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

// Adds the one bit and leaves the others alone. Tests call it before editing a file that ss may
// have left read-only, where writing would otherwise fail.
void makeWriteable(const fs::path& path)
{
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

class SsCommands : public testing::Test {
protected:
    // The order counts: the database comes before its user, the project before CP makes it
    // current, and CP before Add, which puts the files into the current project. These steps give
    // $/Proj three versions, one for its creation and one for each file. Adding another file here
    // would shift the version numbers that the test for getting a project at a version asks for.
    void SetUp() override
    {
        root = qvntest::makeDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        db = root / "db";
        work = root / "work";
        joeWork = root / "joe";
        fs::create_directories(work);
        ASSERT_EQ(runProgram("ssadmin", {{"create", db.string()}, {}, {}}).exitCode, 0);
        ASSERT_EQ(runProgram("ssadmin", {{"-s" + db.string(), "adduser", "joe", "pw"}, {}, {}}).exitCode, 0);
        writeFile(work / "Unit1.pas", kUnit);
        writeFile(work / "Notes.txt", "first\n");
        ok({"Create", "$/Proj", "-C-"});
        ok({"CP", "$/Proj"});
        ok({"Workfold", "$/Proj", work.string()});
        ok({"Add", (work / "Unit1.pas").string(), (work / "Notes.txt").string(), "-CInitial"});
        // The current project and the working folder belong to a user, so joe needs his own CP and
        // Workfold although Admin has just done both.
        ASSERT_EQ(joe({"CP", "$/Proj"}).exitCode, 0);
        ASSERT_EQ(joe({"Workfold", "$/Proj", joeWork.string()}).exitCode, 0);
    }

    sstest::Result ss(const std::vector<std::string>& args, const std::string& input = "")
    {
        return runProgram("ss", {args, {{"SSDIR", db.string()}, {"SSUSER", "Admin"}, {"SSPWD", ""}}, input});
    }

    sstest::Result joe(const std::vector<std::string>& args, const std::string& input = "")
    {
        return runProgram("ss", {args, {{"SSDIR", db.string()}, {"SSUSER", "joe"}, {"SSPWD", "pw"}}, input});
    }

    // Uses EXPECT, so a failed command is reported with its error text and the test goes on. It
    // returns standard output only; tests that expect a failure call ss() and look at err
    // themselves.
    std::string ok(const std::vector<std::string>& args, const std::string& input = "")
    {
        auto result = ss(args, input);
        EXPECT_EQ(result.exitCode, 0) << args[0] << ": " << result.err;
        return result.out;
    }

    fs::path root, db, work, joeWork;
};

// Undo Check Out of a changed file asks first; every answer but Yes keeps the
// changes and the check-out.
TEST_F(SsCommands, UndoCheckoutOfAChangedFileAsksFirst)
{
    struct Case {
        std::vector<std::string> options;
        std::string input;
        bool undone;
    } cases[] = {
        {{"-I-"}, "", false},  // the default loses nothing
        {{"-I-N"}, "", false},
        {{}, "n\n", false},
        {{}, "", false},       // nobody to answer
        {{"-I-Y"}, "", true},
        {{}, "y\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.options.empty() ? "asked, input " + c.input : c.options[0]));
        // Each round begins with a fresh check-out, which works only because the round before left
        // the file checked in.
        ok({"Checkout", "Notes.txt"});
        writeFile(work / "Notes.txt", "my edit\n");
        std::vector<std::string> args = {"Undocheckout", "Notes.txt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const std::string out = ok(args, c.input);
        // With one of the -I options the answer is already given, so the question is looked for
        // only where no option was passed.
        if (c.options.empty()) {
            EXPECT_TRUE(contains(out, "has changed. Undo check out and lose changes? (Y/N)")) << out;
        }
        // Status names the holder of a check-out, so Admin's name in it means that the file is
        // still out.
        const bool stillOut = contains(ok({"Status", "Notes.txt"}), "Admin");
        EXPECT_EQ(stillOut, !c.undone);
        EXPECT_EQ(readFile(work / "Notes.txt"), c.undone ? "first\n" : "my edit\n");
        // A declined undo leaves the file checked out and edited. It is cleared here so that the
        // next round can check it out again.
        if (!c.undone) {
            ok({"Undocheckout", "Notes.txt", "-I-Y"});
        }
    }

    // An unchanged copy is simply undone, without a question.
    ok({"Checkout", "Notes.txt"});
    const std::string out = ok({"Undocheckout", "Notes.txt"});
    EXPECT_FALSE(contains(out, "(Y/N)")) << out;
    EXPECT_TRUE(contains(ok({"Status"}), "No checked out files found."));
    EXPECT_FALSE(writeable(work / "Notes.txt"));
}

// A check-out held by anyone stops deleting the file and every project above it.
TEST_F(SsCommands, DeleteIsRefusedWhileAnyoneHoldsACheckout)
{
    ok({"Create", "$/Proj/Sub"});
    writeFile(root / "deep.txt", "deep\n");
    ok({"CP", "$/Proj/Sub"});
    ok({"Add", (root / "deep.txt").string()});
    // The -GL option puts deep.txt straight into joe's folder, and the undo further down names the
    // same folder again.
    ASSERT_EQ(joe({"Checkout", "$/Proj/Sub/deep.txt", "-GL" + joeWork.string()}).exitCode, 0);
    ASSERT_EQ(joe({"Checkout", "$/Proj/Notes.txt"}).exitCode, 0);

    // The message names the item that was asked for and one file that blocks it. For $/Proj both
    // files are out and Notes.txt is the one reported; for $/Proj/Sub the block comes from a file
    // below it.
    struct Case {
        const char* item;
        const char* errorPart;
    } cases[] = {
        {"$/Proj/Notes.txt", "$/Proj/Notes.txt cannot be deleted: it is checked out by joe"},
        {"$/Proj/Sub", "$/Proj/Sub cannot be deleted: $/Proj/Sub/deep.txt is checked out by joe"},
        {"$/Proj", "$/Proj cannot be deleted: $/Proj/Notes.txt is checked out by joe"},
    };
    for (const Case& c : cases) {
        auto refused = ss({"Delete", c.item});
        EXPECT_EQ(refused.exitCode, 100) << c.item;
        EXPECT_TRUE(contains(refused.err, c.errorPart)) << refused.err;
    }
    // The refused deletes must not have removed part of the tree, so the deepest file is looked up
    // again.
    EXPECT_TRUE(contains(ok({"Dir", "$/Proj", "-R"}), "deep.txt"));

    // The check-outs are released one at a time. With Notes.txt back it can be deleted, but $/Proj
    // stays blocked by deep.txt one level further down until that is released as well.
    ASSERT_EQ(joe({"Undocheckout", "$/Proj/Notes.txt"}).exitCode, 0);
    ok({"Delete", "$/Proj/Notes.txt"});
    EXPECT_EQ(ss({"Delete", "$/Proj"}).exitCode, 100); // deep.txt is still out
    ASSERT_EQ(joe({"Undocheckout", "$/Proj/Sub/deep.txt", "-GL" + joeWork.string()}).exitCode, 0);
    ok({"Delete", "$/Proj"});
}

// One writeable local file stops only itself in a recursive Get.
TEST_F(SsCommands, RecursiveGetFetchesEverythingButAWriteableFile)
{
    fs::path tree = root / "Lib";
    fs::create_directories(tree / "Sub");
    // Files f0 to f2 go into Lib itself and f3 to f5 into Sub, each holding "v" and its number, so
    // a file's content tells which one was fetched.
    for (int i = 0; i < 6; ++i)
        writeFile(tree / (i < 3 ? "" : "Sub") / ("f" + std::to_string(i) + ".txt"), "v" + std::to_string(i) + "\n");
    ok({"Add", tree.string(), "-R"});
    const fs::path copy = root / "copy";
    const std::string target = "-GL" + copy.string();
    // What happens to the edited file and what the run returns are separate matters. Keeping it by
    // -I-N counts as success, while keeping it because nobody answered gives 100.
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        bool replaced;
    } cases[] = {
        {{"-I-N"}, 0, false},
        {{"-I-"}, 100, false},
        {{}, 100, false},
        {{"-I-Y"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no -I" : c.options[0]);
        // Starts each case from a complete fresh copy, so that nothing the previous option kept or
        // replaced is left over.
        fs::remove_all(copy);
        ok({"Get", "$/Proj/Lib", "-R", target});
        const fs::path edited = copy / "f0.txt";
        makeWriteable(edited);
        writeFile(edited, "local edit\n");
        // One file beside the edited one and one in the subproject are removed. Both must come
        // back, which shows that the refusal of f0.txt does not end the run.
        fs::remove(copy / "f2.txt");
        fs::remove(copy / "Sub" / "f5.txt");

        std::vector<std::string> args = {"Get", "$/Proj/Lib", "-R", target};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto result = ss(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(readFile(copy / "f2.txt"), "v2\n");
        EXPECT_EQ(readFile(copy / "Sub" / "f5.txt"), "v5\n");
        EXPECT_EQ(readFile(edited), c.replaced ? "v0\n" : "local edit\n");
        // The error has to name the file that was kept and the option that accepts this, so the
        // user can act on it.
        if (c.exitCode != 0) {
            EXPECT_TRUE(contains(result.err, edited.string())) << result.err;
            EXPECT_TRUE(contains(result.err, "-I-N keeps them")) << result.err;
        }
    }
}

// A project fetched at a label or version number is the project as it was then.
TEST_F(SsCommands, GetOfAProjectAtALabelOrVersionFetchesTheFilesOfThen)
{
    // The label is the project's fourth version. After it one file is changed, one added and one
    // deleted, so a Get that used today's state in any of the three ways would show it.
    ok({"Label", "$/Proj", "-LRelease 1"});
    ok({"Checkout", "Unit1.pas"});
    writeFile(work / "Unit1.pas", "unit Unit1; // changed\n");
    ok({"Checkin", "Unit1.pas"});
    writeFile(root / "New.txt", "new\n");
    ok({"Add", (root / "New.txt").string()});
    ok({"Delete", "Notes.txt"});

    // The project's versions: created, two files added, labelled.
    for (const std::string& version : {std::string("-VLRelease 1"), std::string("-V4"), std::string("-V3")}) {
        SCOPED_TRACE(version);
        // Takes two characters after "-V" to give each round its own folder: "-VLRelease 1" gives
        // copyLR, "-V4" gives copy4 and "-V3" gives copy3. A shared folder could pass on files
        // from an earlier round.
        const fs::path copy = root / ("copy" + version.substr(2, 2));
        ok({"Get", "$/Proj", "-R", version, "-GL" + copy.string()});
        EXPECT_EQ(readFile(copy / "Unit1.pas"), kUnit);
        EXPECT_EQ(readFile(copy / "Notes.txt"), "first\n");
        EXPECT_FALSE(fs::exists(copy / "New.txt"));
    }
}

// Labelling again asks before the label moves to the current version.
TEST_F(SsCommands, LabelAlreadyOnAnOlderVersionMovesOnlyWhenConfirmed)
{
    ok({"Label", "Notes.txt", "-LBeta"});
    ok({"Checkout", "Notes.txt"});
    writeFile(work / "Notes.txt", "second\n");
    ok({"Checkin", "Notes.txt"});
    const fs::path copy = root / "copy";
    // Fetches the file by its label into a separate folder, which tells where the label points
    // now. The -I-Y lets each call replace the copy left by the previous one.
    auto labelled = [&] {
        ok({"Get", "Notes.txt", "-VLBeta", "-GL" + copy.string(), "-I-Y"});
        return readFile(copy / "Notes.txt");
    };

    // Three ways to decline: the default answer, an explicit No, and no option at all, where the
    // "n" on standard input answers the question.
    for (const std::vector<std::string>& declined : {std::vector<std::string>{"-I-"}, {"-I-N"}, {}}) {
        std::vector<std::string> args = {"Label", "Notes.txt", "-LBeta"};
        args.insert(args.end(), declined.begin(), declined.end());
        const std::string out = ok(args, "n\n");
        EXPECT_TRUE(contains(out, "was not moved")) << out;
        EXPECT_EQ(labelled(), "first\n");
    }
    const std::string asked = ok({"Label", "Notes.txt", "-LBeta"}, "y\n");
    EXPECT_TRUE(contains(asked, "Label \"Beta\" is already on an older version of $/Proj/Notes.txt. Move it to "
                                "the current version? (Y/N)"))
        << asked;
    EXPECT_EQ(labelled(), "second\n");
    // The history keeps both entries.
    const std::string history = ok({"History", "Notes.txt"});
    ASSERT_NE(history.find("Label: \"Beta\""), std::string::npos) << history;
    // The first and the last place of the text differ only if it occurs at least twice, once for
    // the old label and once for the moved one.
    EXPECT_NE(history.find("Label: \"Beta\""), history.rfind("Label: \"Beta\"")) << history;
}

// A recursive Add or Checkout stopped half-way is finished by running it again.
TEST_F(SsCommands, InterruptedRecursiveAddAndCheckoutFinishWhenRunAgain)
{
    const fs::path tree = root / "Lib";
    fs::create_directories(tree / "Sub");
    writeFile(tree / "a.txt", "a\n");
    // What the first run did: the project and its first file.
    ok({"Create", "$/Proj/Lib"});
    ok({"CP", "$/Proj/Lib"});
    ok({"Add", (tree / "a.txt").string()});
    // Goes back to the parent, because the recursive Add puts the folder Lib below the current
    // project. From inside $/Proj/Lib it would not meet the project that the first run made.
    ok({"CP", "$/Proj"});
    writeFile(tree / "c.txt", "c\n");
    writeFile(tree / "Sub" / "b.txt", "b\n");

    // The local a.txt equals the stored one, so it is reported and passed over, and the run still
    // succeeds.
    const std::string added = ok({"Add", tree.string(), "-R"});
    EXPECT_TRUE(contains(added, "$/Proj/Lib/a.txt is already in the project")) << added;
    EXPECT_TRUE(contains(ok({"Dir", "$/Proj/Lib", "-R"}), "$/Proj/Lib:\n$Sub\na.txt\nc.txt\n\n$/Proj/Lib/Sub:\nb.txt\n"));

    // An item holding other content than the local file is reported; the rest is added.
    makeWriteable(tree / "c.txt");
    writeFile(tree / "c.txt", "changed\n");
    writeFile(tree / "d.txt", "d\n");
    auto reported = ss({"Add", tree.string(), "-R"});
    EXPECT_EQ(reported.exitCode, 100);
    EXPECT_TRUE(contains(reported.err, "$/Proj/Lib/c.txt already exists and differs from " + (tree / "c.txt").string()))
        << reported.err;
    EXPECT_TRUE(contains(ok({"Dir", "$/Proj/Lib"}), "d.txt"));
    // Fetched into an empty folder to see what the database holds: still "c", not the changed
    // local text.
    const fs::path check = root / "check";
    ok({"Get", "$/Proj/Lib/c.txt", "-GL" + check.string()});
    EXPECT_EQ(readFile(check / "c.txt"), "c\n");

    // A check-out run that got as far as a.txt (edited since) and recorded c.txt without its copy.
    const fs::path edit = root / "edit";
    const std::string into = "-GL" + edit.string();
    ok({"Checkout", "$/Proj/Lib/a.txt", into});
    writeFile(edit / "a.txt", "my edit\n");
    // With -G- the check-out is recorded but no file is fetched, which leaves the state of a run
    // that stopped between the two.
    ok({"Checkout", "$/Proj/Lib/c.txt", into, "-G-"});
    // The second run has to treat the two files differently. The edited a.txt must be left alone,
    // while the missing c.txt is fetched and made writeable, as after a normal check-out.
    const std::string out = ok({"Checkout", "$/Proj/Lib", "-R", into});
    EXPECT_TRUE(contains(out, "$/Proj/Lib/a.txt is already checked out")) << out;
    EXPECT_EQ(readFile(edit / "a.txt"), "my edit\n");
    EXPECT_EQ(readFile(edit / "c.txt"), "c\n");
    EXPECT_TRUE(writeable(edit / "c.txt"));
    EXPECT_EQ(readFile(edit / "Sub" / "b.txt"), "b\n");
    const std::string status = ok({"Status", "$/Proj/Lib", "-R"});
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        EXPECT_TRUE(contains(status, name)) << status;
}

// Item names longer than a file system takes are refused when made.
TEST_F(SsCommands, ItemNamesOverTwoHundredFiftyFiveBytesAreRefused)
{
    // Tests the limit from both sides: 255 bytes are accepted, and one more is refused.
    const std::string longest(255, 'n');
    ok({"Create", "$/Proj/" + longest});
    auto refused = ss({"Create", "$/Proj/" + longest + "x"});
    EXPECT_EQ(refused.exitCode, 100);
    EXPECT_TRUE(contains(refused.err, "longer than 255 bytes")) << refused.err;
    // The parts add up to 200 + 28 + 28 = 256 bytes, one over the limit, so Rename is held to the
    // same rule as Create.
    refused = ss({"Rename", "Notes.txt", std::string(200, 'x') + std::string(28, 'y') + std::string(28, 'z')});
    EXPECT_EQ(refused.exitCode, 100);
    EXPECT_TRUE(contains(refused.err, "longer than 255 bytes")) << refused.err;
    // A name of the longest allowed length must also work as a folder on disk, not just inside the
    // database.
    ok({"Get", "$/Proj", "-R", "-GL" + (root / "copy").string()});
    EXPECT_TRUE(fs::is_directory(root / "copy" / longest));
}

// Comments and labels reach other users' terminals only as visible text;
// the store keeps them as written.
TEST_F(SsCommands, HistoryShowsControlCharactersEscaped)
{
    ok({"Checkout", "Notes.txt"});
    writeFile(work / "Notes.txt", "second\n");
    // The literal is split before "2J" because a hex escape takes in every hex digit that follows;
    // unsplit, the 2 would become part of \x9b. The bytes C2 9B are one control character in
    // UTF-8.
    ok({"Checkin", "Notes.txt", "-Cred \x1b[31mtext\x1b]0;title\x07\r\nsecond line\x7f\r and \xc2\x9b" "2J"});
    const std::string label = "R\x1b[2J1";
    ok({"Label", "Notes.txt", "-L" + label, "-Cbell\x07"});

    const std::string history = ok({"History", "Notes.txt"});
    // The line break written as CR LF comes out as a plain newline, while the CR standing alone is
    // shown as \x0D.
    EXPECT_TRUE(contains(history, "Comment: red \\x1B[31mtext\\x1B]0;title\\x07\nsecond line\\x7F\\x0D and "
                                  "\\xC2\\x9B2J\n"))
        << history;
    EXPECT_TRUE(contains(history, "Label: \"R\\x1B[2J1\"")) << history;
    EXPECT_TRUE(contains(history, "Label comment: bell\\x07")) << history;
    // The cast is needed where char is signed: bytes from 0x80 up would be negative there and
    // count as below 0x20. Newline is the one control character let through, as it ends the lines
    // of the history.
    for (char c : history)
        EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f) << int(c);

    // The label is stored as typed: it still names the version.
    ok({"Get", "Notes.txt", "-VL" + label, "-GL" + (root / "old").string()});
    EXPECT_EQ(readFile(root / "old" / "Notes.txt"), "second\n");
}

// The smaller things: plain names for Diff, ambiguous abbreviations, help,
// -Y without a password, names ssadmin refuses, the database's own ssadmin.
TEST_F(SsCommands, DiffTakesPlainNamesLikeCheckout)
{
    ok({"Checkout", "Notes.txt"});
    writeFile(work / "Notes.txt", "first\nsecond\n");
    const std::string report = ok({"Diff", "Notes.txt"});
    EXPECT_TRUE(contains(report, "$/Proj/Notes.txt")) << report;
    EXPECT_TRUE(contains(report, "     2  Ins:    second")) << report;

    // Of two names, local files stay local files; a plain name only the database has is its file.
    writeFile(root / "a.txt", "first\n");
    EXPECT_TRUE(contains(ok({"Diff", (root / "a.txt").string(), (work / "Notes.txt").string()}), "Ins:"));
    EXPECT_TRUE(contains(ok({"Diff", "Unit1.pas", (work / "Unit1.pas").string()}), "$/Proj/Unit1.pas"));
}

TEST_F(SsCommands, AmbiguousCommandsNameTheirCandidates)
{
    // "Ch" is the beginning of both Checkin and Checkout. ss must not choose one for the user, as
    // they do opposite things.
    auto result = ss({"Ch", "Notes.txt"});
    EXPECT_EQ(result.exitCode, 100);
    EXPECT_TRUE(contains(result.err, "Ambiguous command: Ch could be Checkin, Checkout")) << result.err;
    result = ss({"Frobnicate"});
    EXPECT_EQ(result.exitCode, 100);
    EXPECT_TRUE(contains(result.err, "Unknown command: Frobnicate")) << result.err;
}

TEST_F(SsCommands, HelpOptionsPrintUsage)
{
    struct Case {
        std::string program;
        std::string option;
        std::string outPart;
    } cases[] = {
        {"ss", "--help", "Usage: ss <command>"},
        {"ss", "-?", "Usage: ss <command>"},
        {"ssadmin", "--help", "Usage: ssadmin"},
        {"ssadmin", "-?", "Usage: ssadmin"},
        {DFM2TXT_PATH, "--help", "Usage: dfm2txt"},
        {DFM2TXT_PATH, "-?", "Usage: dfm2txt"},
    };
    for (const Case& c : cases) {
        // SSDIR is passed empty, so the usage text has to come without a database to log on to.
        auto result = runProgram(c.program, {{c.option}, {{"SSDIR", ""}}, {}});
        EXPECT_EQ(result.exitCode, 0) << c.program << " " << c.option << ": " << result.err;
        EXPECT_TRUE(contains(result.out, c.outPart)) << c.program << " " << c.option << ": " << result.out;
    }
    // With a command, its own syntax.
    EXPECT_TRUE(contains(ok({"Get", "--help"}), "Syntax: ss Get"));
}

TEST_F(SsCommands, UserWithoutCommaTakesThePasswordFromSspwd)
{
    // SSUSER says Admin, but "pw" is joe's password. The log-on can only succeed if -Y replaces
    // the user and SSPWD still supplies the password.
    auto result = runProgram("ss", {{"Dir", "-Yjoe"}, {{"SSDIR", db.string()}, {"SSUSER", "Admin"}, {"SSPWD", "pw"}}, {}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(contains(result.out, "Password:")) << result.out;
    // Dir without a project lists joe's current one, which SetUp made $/Proj.
    EXPECT_TRUE(contains(result.out, "Unit1.pas"));
}

TEST_F(SsCommands, ErrorsNameTheFolderAndUserTheyAreAbout)
{
    const std::string missing = (root / "no-database").string();
    auto result = runProgram("ss", {{"Dir"}, {{"SSDIR", missing}, {"SSUSER", "joe"}, {"SSPWD", "pw"}}, {}});
    EXPECT_EQ(result.exitCode, 100);
    EXPECT_TRUE(contains(result.err, missing)) << result.err;

    // The password is wrong in the environment and again at the prompt, so the log-on fails for
    // good and the message must say who failed and on which database.
    result = runProgram("ss", {{"Dir"}, {{"SSDIR", db.string()}, {"SSUSER", "joe"}, {"SSPWD", "wrong"}}, "wrong\n"});
    EXPECT_EQ(result.exitCode, 100);
    EXPECT_TRUE(contains(result.err, "joe")) << result.err;
    EXPECT_TRUE(contains(result.err, db.string())) << result.err;

    result = runProgram("ssadmin", {{"-s" + db.string(), "password", "joe", std::string(32, 'p')}, {}, {}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(contains(result.err, "joe")) << result.err;
}

TEST_F(SsCommands, SsadminRefusesUserNamesSourceSafeWouldNotTake)
{
    // Covers length, control characters, both slashes, the parent folder's name and blanks alone.
    // The comma is refused because -Y uses it to separate user and password.
    for (const std::string& name : {std::string(32, 'u'), std::string("tab\tname"), std::string("esc\x1b"),
                                    std::string("del\x7f"), std::string("a/b"), std::string("a\\b"),
                                    std::string("a,b"), std::string(".."), std::string("  ")}) {
        auto result = runProgram("ssadmin", {{"-s" + db.string(), "adduser", name, "pw"}, {}, {}});
        EXPECT_EQ(result.exitCode, 1) << name;
        EXPECT_TRUE(contains(result.err, "is not a valid user name")) << result.err;
    }
    // One character less than the refused name of 32 is accepted, which fixes the limit at 31.
    EXPECT_EQ(runProgram("ssadmin", {{"-s" + db.string(), "adduser", std::string(31, 'u'), "pw"}, {}, {}}).exitCode,
              0);
}

// Passwords need not be arguments (visible to every process list): left out,
// they are asked for, and end of input gives none rather than an empty one.
TEST_F(SsCommands, SsadminAsksForPasswordsLeftOut)
{
    auto admin = [&](const std::vector<std::string>& args, const std::string& input) {
        std::vector<std::string> all = {"-s" + db.string()};
        all.insert(all.end(), args.begin(), args.end());
        return runProgram("ssadmin", {all, {}, input});
    };
    // Gives an empty standard input, so a wrong password ends in a failed run and not in a wait
    // for an answer.
    auto logsOn = [&](const std::string& user, const std::string& password) {
        return runProgram("ss", {{"Dir", "-I-"}, {{"SSDIR", db.string()}, {"SSUSER", user}, {"SSPWD", password}}, {}})
                   .exitCode == 0;
    };
    auto added = admin({"adduser", "ann"}, "typed secret\n");
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_TRUE(contains(added.out, "Password for ann:")) << added.out;
    EXPECT_TRUE(logsOn("ann", "typed secret"));

    auto changed = admin({"password", "joe"}, "new pw\n");
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_TRUE(logsOn("joe", "new pw"));
    EXPECT_FALSE(logsOn("joe", "pw"));

    // End of input must leave the old password in force. The two log-ons after it check both
    // halves: "new pw" still works, and an empty password does not.
    auto none = admin({"password", "joe"}, "");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(contains(none.err, "No password given for joe")) << none.err;
    EXPECT_TRUE(logsOn("joe", "new pw"));
    EXPECT_FALSE(logsOn("joe", ""));
    EXPECT_EQ(admin({"adduser", "bob"}, "").exitCode, 1);
}

// Options set by many ssadmin processes at once all land in the ini.
TEST_F(SsCommands, ConcurrentSsadminSetsKeepEveryOption)
{
    constexpr int kWriters = 20;
    const std::string program = (sstest::programFolder() / "ssadmin").string();
    std::vector<pid_t> writers;
    // Starts all writers before waiting for any of them, so that their runs overlap and compete
    // for the same ini.
    for (int i = 0; i < kWriters; ++i) {
        // The texts are built before the fork, so the child has them ready and goes straight on to
        // starting the program.
        const std::string folder = "-s" + db.string(), key = "Option_" + std::to_string(i);
        const pid_t pid = ::fork();
        // The child drops any SSPWD inherited from the test run and gets /dev/null as input, so a
        // password prompt would meet end of input instead of hanging. Standard error stays open
        // for messages. If the program cannot be started, _exit leaves with 127 without running
        // the test program's own exit code, and the parent counts that as a failure.
        if (pid == 0) {
            ::unsetenv("SSPWD");
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::execl(program.c_str(), program.c_str(), folder.c_str(), "set", key.c_str(), "on", nullptr);
            ::_exit(127);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Both parts are needed: a writer killed by a signal has no exit code to compare.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Read only after every writer has ended. If two of them read the ini and then wrote it back
    // over each other, one option would be missing here.
    const std::string ini = readFile(db / "SrcSafe.ini");
    // The " = on" after the number keeps Option_1 from being found inside Option_10.
    for (int i = 0; i < kWriters; ++i)
        EXPECT_TRUE(contains(ini, "Option_" + std::to_string(i) + " = on\n")) << i << ":\n" << ini;
    // A line from the database's creation must have survived all the rewriting too.
    EXPECT_TRUE(contains(ini, "Data_Path = data\n")) << ini;
}

// The database's own Win32/ssadmin.exe keeps working wherever the build goes.
TEST_F(SsCommands, DatabaseAdministratorIsACopy)
{
    const fs::path own = db / "Win32" / "ssadmin.exe";
    ASSERT_TRUE(fs::exists(own));
    // A link with a relative target is accepted as well as a real copy; an absolute one would tie
    // the database to a fixed place. The first test also protects read_symlink, which throws for a
    // file that is no link.
    EXPECT_TRUE(!fs::is_symlink(own) || fs::read_symlink(own).is_relative());
    auto result = runProgram(own.string(), {{"-s" + db.string(), "users"}, {}, {}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

} // namespace
