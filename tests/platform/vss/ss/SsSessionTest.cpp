// A person's SourceSafe session with ss: create a database, add a project of
// files, check out, change, check in, history, label, get an old version,
// pin, share, branch and a conflicting check-in.
#include "SsProcess.h"
#include "TestSupport.h"

#include "vss/vssengine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using sstest::contains;
using sstest::runProgram;
using qvntest::readFile;
using qvntest::writeFile;

namespace {

// Gives each test its own folder, named after the test, with a fresh database and a work folder
// bound to $/Proj. Unit1.pas and Notes.txt start there at version 1, which the version numbers
// expected below count from.
class SsSession : public testing::Test {
protected:
    void SetUp() override
    {
        root = qvntest::makeDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        db = root / "db";
        work = root / "work";
        fs::create_directories(work);
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // database that was not created.
        ASSERT_EQ(runProgram("ssadmin", {{"create", db.string()}, {}, {}}).exitCode, 0);
        writeFile(work / "Unit1.pas", "unit Unit1;\ninterface\nimplementation\nend.\n");
        writeFile(work / "Notes.txt", "first\n");
        // The order matters: the project must exist before it is made current and given a folder.
        // Each call is its own process, so these settings have to outlast it; the tests rely on
        // that when they name files relative to $/Proj.
        ok({"Create", "$/Proj", "-C-"});
        ok({"CP", "$/Proj"});
        ok({"Workfold", "$/Proj", work.string()});
        ok({"Add", (work / "Unit1.pas").string(), (work / "Notes.txt").string(), "-CInitial"});
    }

    // Runs ss as Admin on this test's database. It sends no input, so a question would meet end of
    // file at once. The exit code is left to the caller, for commands that are expected to fail.
    sstest::Result ss(const std::vector<std::string>& args)
    {
        return runProgram("ss", {args, {{"SSDIR", db.string()}, {"SSUSER", "Admin"}, {"SSPWD", ""}}, {}});
    }

    // For commands that must succeed: a failure is recorded with the command's name and error
    // text, but the test goes on. It returns standard output for further checks and needs at least
    // one argument, as args[0] names the command.
    std::string ok(const std::vector<std::string>& args)
    {
        auto result = ss(args);
        EXPECT_EQ(result.exitCode, 0) << args[0] << ": " << result.err;
        return result.out;
    }

    fs::path root, db, work;
};

TEST_F(SsSession, CheckOutChangeCheckInHistoryAndLabel)
{
    EXPECT_TRUE(contains(ok({"Dir"}), "Unit1.pas"));
    ok({"Checkout", "Unit1.pas", "-CEditing"});
    EXPECT_TRUE(contains(ok({"Status"}), "Unit1.pas"));
    writeFile(work / "Unit1.pas", "unit Unit1;\ninterface\nuses SysUtils;\nimplementation\nend.\n");

    // The working copy against the database: one inserted line.
    auto diff = ok({"Diff", "$/Proj/Unit1.pas"});
    // The number is the line's place in the new text: "uses SysUtils;" is its third line.
    EXPECT_TRUE(contains(diff, "     3  Ins:    uses SysUtils;")) << diff;

    ok({"Checkin", "Unit1.pas", "-CAdded uses"});
    EXPECT_TRUE(contains(ok({"Status"}), "No checked out files found."));
    ok({"Label", "$/Proj", "-LRelease 1", "-CFirst release"});

    const std::string history = ok({"History", "Unit1.pas"});
    EXPECT_TRUE(contains(history, "Version 2")) << history;
    EXPECT_TRUE(contains(history, "Added uses")) << history;
    // The label was put on the project, yet it has to appear in the history of a file inside it.
    EXPECT_TRUE(contains(history, "Label: \"Release 1\"")) << history;

    // An old version fetched elsewhere; the checked-in text in the database.
    fs::path old = root / "old";
    // -GL sends the copy to another folder, so the work folder keeps version 2 for the Diff that
    // follows.
    ok({"Get", "Unit1.pas", "-V1", "-GL" + old.string()});
    EXPECT_EQ(readFile(old / "Unit1.pas"), "unit Unit1;\ninterface\nimplementation\nend.\n");
    EXPECT_TRUE(contains(ok({"Diff", "$/Proj/Unit1.pas", (work / "Unit1.pas").string()}), "Against:"));
    EXPECT_EQ(ss({"Checkin", "Unit1.pas"}).exitCode, 100); // not checked out any more
}

TEST_F(SsSession, CheckInOfAnUnchangedFileUndoesTheCheckOut)
{
    ok({"Checkout", "Notes.txt"});
    EXPECT_TRUE(contains(ok({"Checkin", "Notes.txt", "-CNothing"}), "$/Proj/Notes.txt unchanged"));
    EXPECT_TRUE(contains(ok({"Status"}), "No checked out files found."));
    EXPECT_FALSE(contains(ok({"History", "Notes.txt"}), "Version 2"));

    // Kept checked out, it stays so and still adds nothing.
    ok({"Checkout", "Notes.txt"});
    // With -K the check-out survives the check-in, so Status still lists the file where the plain
    // check-in above had cleared it.
    ok({"Checkin", "Notes.txt", "-K"});
    EXPECT_TRUE(contains(ok({"Status"}), "Notes.txt"));
    EXPECT_FALSE(contains(ok({"History", "Notes.txt"}), "Version 2"));
}

TEST_F(SsSession, ShareThenPin)
{
    ok({"Create", "$/Other"});
    ok({"CP", "$/Other"});
    ok({"Share", "$/Proj/Notes.txt"});
    EXPECT_TRUE(contains(ok({"Dir", "$/Other"}), "Notes.txt"));

    // A change through one project shows in the other.
    ok({"Checkout", "$/Proj/Notes.txt"});
    writeFile(work / "Notes.txt", "second\n");
    ok({"Checkin", "$/Proj/Notes.txt"});

    // Notes.txt is at version 2 by now, so the pin holds $/Other back at version 1. A pinned file
    // can be fetched but not checked out, hence the 100 below and the text "first" from Get.
    ok({"Pin", "$/Other/Notes.txt", "-V1"});
    auto pinned = ss({"Checkout", "$/Other/Notes.txt", "-GL" + (root / "other").string()});
    EXPECT_EQ(pinned.exitCode, 100);
    ok({"Get", "$/Other/Notes.txt", "-GL" + (root / "other").string()});
    EXPECT_EQ(readFile(root / "other" / "Notes.txt"), "first\n");
    ok({"Unpin", "$/Other/Notes.txt"});
    // Without the pin the same Get follows the newest version again and replaces the "first"
    // fetched before with "second".
    ok({"Get", "$/Other/Notes.txt", "-GL" + (root / "other").string(), "-I-Y"});
    EXPECT_EQ(readFile(root / "other" / "Notes.txt"), "second\n");
}

TEST_F(SsSession, BranchGivesTheShareItsOwnHistory)
{
    ok({"Create", "$/Other"});
    ok({"CP", "$/Other"});
    ok({"Share", "$/Proj/Notes.txt", "-C-"});
    // Before this step a check-in through either project would show in both, as in the share test.
    // Only the branch can keep "branched" out of $/Proj.
    ok({"Branch", "$/Other/Notes.txt"});
    // $/Other has no working folder of its own here, so -GL names one, away from the copy that
    // belongs to $/Proj.
    ok({"Checkout", "$/Other/Notes.txt", "-GL" + (root / "other").string(), "-I-Y"});
    writeFile(root / "other" / "Notes.txt", "branched\n");
    ok({"Checkin", "$/Other/Notes.txt"}); // from where it was checked out to
    ok({"Get", "$/Proj/Notes.txt", "-GL" + (root / "check").string()});
    EXPECT_EQ(readFile(root / "check" / "Notes.txt"), "first\n"); // the branch left $/Proj alone
}

TEST_F(SsSession, ConflictingCheckInLeavesMarkersAndChecksNothingIn)
{
    ok({"Checkout", "Notes.txt"});
    writeFile(work / "Notes.txt", "theirs\n");
    ok({"Checkin", "Notes.txt"});

    // Checked out at the old version, changed on the same line.
    ok({"Checkout", "Notes.txt", "-V1", "-G-"});
    // The three texts are now "first" as the common base, "theirs" as version 2 in the database
    // and "mine" locally. Both sides replaced the same single line, so no automatic merge is
    // possible.
    writeFile(work / "Notes.txt", "mine\n");
    auto conflict = ss({"Checkin", "Notes.txt"});
    EXPECT_EQ(conflict.exitCode, 100);
    EXPECT_TRUE(contains(conflict.err, "Conflicts in $/Proj/Notes.txt")) << conflict.err;
    // The marked text takes the place of the local file, so the user resolves the conflict in the
    // usual working copy.
    const std::string merged = readFile(work / "Notes.txt");
    EXPECT_TRUE(contains(merged, "<<<<<<< SourceSafe version")) << merged;
    EXPECT_TRUE(contains(merged, ">>>>>>> Local version")) << merged;

    // Resolved by hand, the check-in goes through.
    writeFile(work / "Notes.txt", "both\n");
    // The file is still checked out after the failed check-in. This passes only if the edited text
    // now counts as based on version 2: measured against version 1, "both" and "theirs" would
    // clash on the same line again.
    ok({"Checkin", "Notes.txt", "-CResolved"});
    ok({"Get", "Notes.txt", "-GL" + (root / "check").string()});
    EXPECT_EQ(readFile(root / "check" / "Notes.txt"), "both\n");
}

TEST_F(SsSession, CheckInAsksAboutConflictMarkersLeftInAFile)
{
    ok({"Checkout", "Notes.txt"});
    writeFile(work / "Notes.txt", "theirs\n");
    ok({"Checkin", "Notes.txt"});
    ok({"Checkout", "Notes.txt", "-V1", "-G-"});
    writeFile(work / "Notes.txt", "mine\n");
    EXPECT_EQ(ss({"Checkin", "Notes.txt"}).exitCode, 100); // conflicts: markers written

    const std::string question =
        (work / "Notes.txt").string() + " still holds merge conflict markers. Check it in anyway? (Y/N)";
    // The cases run in order on one file. The first three must leave it checked out with its
    // markers, or the next would have nothing to ask about; the one that checks it in therefore
    // has to stay last. With -I- or -I-N the check-in is refused without the question being
    // printed.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        bool asked, checkedIn;
    } cases[] = {
        {{"Checkin", "Notes.txt", "-I-"}, "", false, false},
        {{"Checkin", "Notes.txt", "-I-N"}, "", false, false},
        {{"Checkin", "Notes.txt"}, "n\n", true, false},
        {{"Checkin", "Notes.txt"}, "y\n", true, true},
    };
    for (const Case& c : cases) {
        // Called directly because ss() cannot pass the answer on standard input.
        auto result = runProgram("ss", {c.args, {{"SSDIR", db.string()}, {"SSUSER", "Admin"}, {"SSPWD", ""}}, c.input});
        EXPECT_EQ(result.exitCode, c.checkedIn ? 0 : 100) << c.args.back() << c.input << result.err;
        EXPECT_EQ(contains(result.out, question), c.asked) << result.out;
        EXPECT_EQ(contains(ok({"Status"}), "Notes.txt"), !c.checkedIn) << c.args.back() << c.input;
    }
    // Version 1 is "first", version 2 "theirs", and version 3 the text with markers that was
    // confirmed with y. The refused attempts added none.
    EXPECT_TRUE(contains(ok({"History", "Notes.txt"}), "Version 3"));
}

// A recursive check-in of 300 files killed part-way (after its first commit of a hundred
// files, before the next): each file is checked in or still
// checked out, no text is lost, a read-only copy is always a checked-in one,
// and running the commands again finishes the work.
TEST_F(SsSession, KilledRecursiveCheckInIsFinishedByRunningItAgain)
{
    std::vector<std::pair<std::string, fs::path>> files; // spec, local copy
    for (int folder = 0; folder < 3; ++folder) {
        const std::string sub = "Sub" + std::to_string(folder);
        fs::create_directories(work / sub);
        for (int i = 0; i < 100; ++i) {
            const std::string name = sub + "/f" + std::to_string(i) + ".txt";
            writeFile(work / name, "old\n");
            files.emplace_back("$/Proj/" + name, work / name);
        }
        // Adding the folder with -R creates the subproject as well, so the file f42.txt in Sub1
        // becomes $/Proj/Sub1/f42.txt, the spec stored above.
        ok({"Add", (work / sub).string(), "-R", "-C-"});
    }
    ok({"Checkout", "$/Proj", "-R"});
    // The expected text follows from the file name, f7.txt giving "new f7.txt", so it can be
    // worked out again after the kill. It differs from "old" for every file, so each one is a real
    // change to check in.
    const auto newText = [](const fs::path& local) { return "new " + local.filename().string() + "\n"; };
    for (const auto& [spec, local] : files)
        writeFile(local, newText(local));
    // Looks at the owner's write bit only. The test uses it to watch progress from outside,
    // without opening the database while the check-in runs.
    const auto readOnly = [](const fs::path& local) {
        return (fs::status(local).permissions() & fs::perms::owner_write) == fs::perms::none;
    };

    // Forked here because runProgram returns only after its child has ended, and this one must be
    // killed while it works.
    const pid_t child = ::fork();
    if (child == 0) {
        // Nobody reads this child's output, and an unread pipe could fill up and stall it.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("SSDIR", db.c_str(), 1);
        ::setenv("SSUSER", "Admin", 1);
        ::setenv("SSPWD", "", 1);
        const std::string program = (sstest::programFolder() / "ss").string();
        ::execl(program.c_str(), program.c_str(), "Checkin", "$/Proj", "-R", "-I-", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Killed once a few files are in.
    for (int status = 0; ::waitpid(child, &status, WNOHANG) == 0;) {
        // waitpid with WNOHANG gives 0 while the child runs, and its process id once it has ended,
        // which also reaps it. The signal may be sent more than once before that; the id cannot
        // pass to another process until the child is reaped. A check-in that finishes by itself
        // ends the loop too, and the count below catches it.
        if (std::count_if(files.begin(), files.end(), [&](const auto& f) { return readOnly(f.second); }) >= 5)
            ::kill(child, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Opened only after the child is gone, so what is read here is what the killed check-in left
    // behind.
    vss::Database store(db.string());
    store.logOn("Admin", "");
    int done = 0;
    for (const auto& [spec, local] : files) {
        const vss::Item file = store.item(spec, false);
        const bool checkedIn = store.checkoutState(file) == VSSFILE_NOTCHECKEDOUT;
        done += checkedIn ? 1 : 0;
        // The new version and the end of the check-out must come together: version 2 means not
        // checked out, version 1 still checked out. Any other pairing is a half-finished check-in.
        EXPECT_EQ(store.versionNumber(file), checkedIn ? 2 : 1) << spec;
        EXPECT_EQ(readFile(local), newText(local)) << spec;
        // Checked in one direction only. A kill between the commit and the change of the file mode
        // leaves a checked-in copy writeable, which is allowed; a read-only copy that is not
        // checked in is not.
        if (readOnly(local)) {
            EXPECT_TRUE(checkedIn) << spec;
        }
        if (checkedIn) {
            const vss::Bytes content = store.content(file);
            EXPECT_EQ(std::string(content.begin(), content.end()), newText(local)) << spec;
        }
    }
    // Matches the threshold of the kill: at least five copies were read-only by then, and each of
    // those has to be checked in.
    EXPECT_GE(done, 5);
    EXPECT_LT(done, static_cast<int>(files.size())) << "the check-in ended before it was killed";

    ok({"Checkin", "$/Proj", "-R"});
    ok({"Get", "$/Proj", "-R"}); // copies checked in but left writeable are settled without a question
    for (const auto& [spec, local] : files) {
        // Looked up again through the store opened before the second check-in, so it has to show
        // what another process has written since. Version 2, not 3, proves that files already in
        // were not checked in twice.
        const vss::Item file = store.item(spec, false);
        EXPECT_EQ(store.versionNumber(file), 2) << spec;
        EXPECT_EQ(store.checkoutState(file), VSSFILE_NOTCHECKEDOUT) << spec;
        EXPECT_TRUE(readOnly(local)) << spec;
        EXPECT_EQ(readFile(local), newText(local)) << spec;
    }
    // Neither the killed run nor the repeated one may leave a name containing .qvn in the work
    // folder.
    for (const auto& entry : fs::recursive_directory_iterator(work))
        EXPECT_FALSE(contains(entry.path().filename().string(), ".qvn")) << entry.path();
}

TEST_F(SsSession, RenameAndMove)
{
    ok({"Rename", "Notes.txt", "Readme.txt"});
    ok({"Create", "$/Proj/Docs"});
    ok({"Create", "$/Archive"});
    ok({"Move", "$/Proj/Docs", "$/Archive"});
    std::string tree = ok({"Dir", "$/", "-R"});
    // The listing has to match without a gap: Readme.txt has replaced Notes.txt, and a $Docs entry
    // left behind in $/Proj would break the match. Subprojects are listed with a leading $.
    EXPECT_TRUE(contains(tree, "$/Proj:\nReadme.txt\nUnit1.pas\n")) << tree;
    EXPECT_TRUE(contains(tree, "$/Archive:\n$Docs\n")) << tree;

    // Names relative to the current project, ".." included.
    ok({"CP", "../Archive/./Docs"});
    // From $/Proj, ".." leads to $/ and "." changes nothing, which gives $/Archive/Docs. CP
    // without an argument prints the current project.
    EXPECT_EQ(ok({"CP"}), "Current project is $/Archive/Docs\n");
}

TEST_F(SsSession, DeleteRecoverDestroy)
{
    ok({"Delete", "Notes.txt"});
    EXPECT_FALSE(contains(ok({"Dir"}), "Notes.txt"));
    ok({"Recover", "Notes.txt"});
    EXPECT_TRUE(contains(ok({"Dir"}), "Notes.txt"));

    // Destroy asks; -I- takes the answer No, -I-Y confirms.
    EXPECT_TRUE(contains(ok({"Destroy", "Notes.txt", "-I-"}), "was not destroyed"));
    // This succeeds only if the refused Destroy left the file in place. Unlike Delete, it cannot
    // be taken back: Recover then fails with 100.
    ok({"Destroy", "Notes.txt", "-I-Y"});
    EXPECT_EQ(ss({"Recover", "Notes.txt"}).exitCode, 100);
    EXPECT_FALSE(contains(ok({"Dir"}), "Notes.txt"));
}

// A changed writeable local copy is never overwritten silently.
TEST_F(SsSession, WriteableLocalCopyIsReplacedOnlyWhenAsked)
{
    fs::permissions(work / "Notes.txt", fs::perms::owner_write, fs::perm_options::add);
    writeFile(work / "Notes.txt", "local edit\n");
    // Both commands must refuse before they write, so the local text is compared after each one.
    for (const char* command : {"Get", "Checkout"}) {
        auto refused = ss({command, "Notes.txt"});
        EXPECT_EQ(refused.exitCode, 100) << command;
        EXPECT_TRUE(contains(refused.err, "-I-Y replaces it")) << refused.err;
        EXPECT_EQ(readFile(work / "Notes.txt"), "local edit\n");
    }
    ok({"Get", "Notes.txt", "-I-Y"});
    EXPECT_EQ(readFile(work / "Notes.txt"), "first\n");
}

// A folder tree added with -R comes back as the same tree, also through
// recursive check-outs into another folder.
TEST_F(SsSession, RecursiveCommandsKeepTheProjectTree)
{
    fs::path tree = root / "Lib";
    fs::create_directories(tree / "Sub");
    writeFile(tree / "top.pas", "top\n");
    writeFile(tree / "Sub" / "deep.pas", "deep\n");
    // The link points to its own grandparent folder, so following it would lead through
    // Lib/Sub/Loop/Sub/Loop without end.
    fs::create_directory_symlink(tree, tree / "Sub" / "Loop"); // not followed
    ok({"Add", tree.string(), "-R", "-CLibrary"});
    const std::string dir = ok({"Dir", "$/Proj/Lib", "-R"});
    // The blank line right after deep.pas ends the project's listing, so an entry for Loop before
    // or after the file would break the match.
    EXPECT_TRUE(contains(dir, "$/Proj/Lib/Sub:\ndeep.pas\n\n")) << dir;

    fs::path edit = root / "edit";
    // The -GL folder stands for $/Proj/Lib itself: top.pas lands directly in edit, not in
    // edit/Lib.
    ok({"Checkout", "$/Proj/Lib", "-R", "-GL" + edit.string()});
    EXPECT_EQ(readFile(edit / "top.pas"), "top\n");
    EXPECT_EQ(readFile(edit / "Sub" / "deep.pas"), "deep\n");
    writeFile(edit / "Sub" / "deep.pas", "deeper\n");
    // No folder is given, so the files have to be found where they were checked out to. Only
    // deep.pas has changed; top.pas must lose its check-out as well for Status to come back empty.
    ok({"Checkin", "$/Proj/Lib", "-R"});
    EXPECT_TRUE(contains(ok({"Status", "$/Proj", "-R"}), "No checked out files found."));

    fs::path copy = root / "copy";
    ok({"Get", "$/Proj/Lib", "-R", "-GL" + copy.string()});
    EXPECT_EQ(readFile(copy / "Sub" / "deep.pas"), "deeper\n");
}

// Two users on one file: refused while check-outs are exclusive; with
// Multiple_Checkouts both work and the later check-in merges the earlier one.
TEST_F(SsSession, MultipleCheckoutsMergeCleanly)
{
    ASSERT_EQ(runProgram("ssadmin", {{"-s" + db.string(), "adduser", "joe", "pw"}, {}, {}}).exitCode, 0);
    fs::path joeWork = root / "joe";
    // Joe has no current project or working folder, so his commands use full project paths and his
    // check-out names its folder with -GL.
    auto joe = [&](const std::vector<std::string>& args) {
        return runProgram("ss", {args, {{"SSDIR", db.string()}, {"SSUSER", "joe"}, {"SSPWD", "pw"}}, {}});
    };
    const std::string joeFolder = "-GL" + joeWork.string();
    writeFile(work / "Notes.txt", "one\ntwo\nthree\n");
    ok({"Checkout", "Notes.txt", "-G-"});
    ok({"Checkin", "Notes.txt"});

    ok({"Checkout", "Notes.txt"});
    EXPECT_EQ(joe({"Checkout", "$/Proj/Notes.txt", joeFolder}).exitCode, 100);
    // Clears Admin's check-out, so that Joe's next one depends on the setting alone.
    ok({"Undocheckout", "Notes.txt"});

    ASSERT_EQ(runProgram("ssadmin", {{"-s" + db.string(), "set", "Multiple_Checkouts", "Yes"}, {}, {}}).exitCode, 0);
    ASSERT_EQ(joe({"Checkout", "$/Proj/Notes.txt", joeFolder}).exitCode, 0);
    ok({"Checkout", "Notes.txt"});
    writeFile(work / "Notes.txt", "ONE\ntwo\nthree\n");
    ok({"Checkin", "Notes.txt"});
    writeFile(joeWork / "Notes.txt", "one\ntwo\nTHREE\n");
    // Joe's base is one/two/three, the database holds ONE/two/three and his copy one/two/THREE.
    // The changes are on different lines, so both are kept, and the merged text goes into his
    // local file as well as the database.
    auto merged = joe({"Checkin", "$/Proj/Notes.txt"});
    EXPECT_EQ(merged.exitCode, 0) << merged.err;
    EXPECT_EQ(readFile(joeWork / "Notes.txt"), "ONE\ntwo\nTHREE\n");
    ok({"Get", "Notes.txt", "-GL" + (root / "check").string()});
    EXPECT_EQ(readFile(root / "check" / "Notes.txt"), "ONE\ntwo\nTHREE\n");
}

} // namespace
