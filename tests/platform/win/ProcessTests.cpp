/*
 * Scripts a small child program through its argument list (sleep, spin, read input, write a file)
 * and checks what startProcess and runProcess report about it. Results come back by two routes:
 * the exit code and the way the wait ended from the call itself, and files in the sandbox that the
 * child writes. What the child does after the call has returned is polled for with eventually.
 * Generous time-outs go with children expected to end or go idle by themselves. Program lookup and
 * command-line splitting are tested at the end, the splitting without any process.
 */
#include "win/Process.h"
#include "ProcessTestsHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace win;
using wintest::childProgram;
using wintest::eventually;
using wintest::readAll;

namespace {

using wintest::Generous;
using wintest::Short;

// The two empty braces add no environment variables and name no working folder.
ProcessResult startChild(const QStringList& commands, WaitMode mode, const ProcessTimeouts& timeouts)
{
    return startProcess({childProgram(), commands, {}, {}, false}, mode, timeouts);
}

// Only the path is built, not the file, so a test can take the file's existence as proof that the
// child reached that step.
QString sandboxFile(const char* name)
{
    return QString::fromStdString((qvntest::makeDir("files") / name).string());
}

// Our own children that have ended but were never collected.
QList<int> zombieChildren()
{
    QList<int> zombies;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(entry));
        // The second field is the command name in parentheses, which may itself hold blanks or
        // ')', so fields are counted from the last ')'. For "812 (a b) Z 700 ..." skipping the
        // parenthesis and the blank leaves "Z 700 ...": state first, parent process next.
        const int close = stat.lastIndexOf(')');
        // Entries of /proc that are no process, or one that ended since the listing, read as empty
        // and have no ')'.
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self.toLatin1())
            zombies.append(entry.toInt());
    }
    return zombies;
}

struct WaitCase {
    const char* name;
    QStringList commands;
    WaitMode mode;
    ProcessTimeouts timeouts;
    // What the call returns, not what the child ends with later. Death by a signal counts as 128
    // plus its number, so signal 15 gives 143.
    int expected;
    WaitEnd end;
};

// ctest lists a case by its name rather than by its bytes.
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class WaitModes : public testing::TestWithParam<WaitCase> {};

// The end is compared as well because the exit code is ambiguous: NotWaited, Idle and TimedOut can
// all come with StillActiveExitCode.
TEST_P(WaitModes, ReturnTheExitCodeAtThatMomentAndHowTheWaitEnded)
{
    const WaitCase& c = GetParam();
    const ProcessResult result = startChild(c.commands, c.mode, c.timeouts);
    EXPECT_EQ(result.exitCode, c.expected);
    EXPECT_EQ(result.end, c.end);
}

// Children that are still running once the call returns end as soon as their
// standard input closes, so none outlives its test.
INSTANTIATE_TEST_SUITE_P(Process, WaitModes, testing::Values(
    WaitCase{"WaitGivesExitCode", {"exit", "7"}, WaitMode::Wait, Generous, 7, WaitEnd::Exited},
    WaitCase{"WaitGivesZero", {}, WaitMode::Wait, Generous, 0, WaitEnd::Exited},
    WaitCase{"TerminateModeGivesOwnExitCode", {"sleep", "20", "exit", "3"}, WaitMode::WaitOrTerminate, Generous, 3,
             WaitEnd::Exited},
    WaitCase{"IdleModeGivesExitCodeOfEarlyEnd", {"exit", "5"}, WaitMode::WaitIdle, Generous, 5, WaitEnd::Exited},
    WaitCase{"SignalDeath", {"raise", "15"}, WaitMode::Wait, Generous, 128 + 15, WaitEnd::Exited},
    WaitCase{"NoWaitIsStillActive", {"read"}, WaitMode::NoWait, Short, StillActiveExitCode, WaitEnd::NotWaited},
    WaitCase{"WaitTimesOutOnStdinReader", {"read", "exit", "4"}, WaitMode::Wait, Short, StillActiveExitCode,
             WaitEnd::TimedOut},
    WaitCase{"WaitTimesOutOnBusyChild", {"spinread"}, WaitMode::Wait, Short, StillActiveExitCode, WaitEnd::TimedOut},
    WaitCase{"TerminateStdinReader", {"read", "exit", "4"}, WaitMode::WaitOrTerminate, Short, TerminatedExitCode,
             WaitEnd::TimedOut},
    WaitCase{"TerminateSleeper", {"sleep", "10000"}, WaitMode::WaitOrTerminate, Short, TerminatedExitCode,
             WaitEnd::TimedOut},
    WaitCase{"IdleTimesOutOnBusyChild", {"spinread"}, WaitMode::WaitIdle, Short, StillActiveExitCode,
             WaitEnd::TimedOut}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

TEST(Process, IdleModeReturnsOnceTheChildBlocksOnInput)
{
    // Busy first, then waiting for input: idle is seen only after the marker
    // is written, long before the ready time-out.
    const QString marker = sandboxFile("reading");
    const ProcessResult result =
        startChild({"spin", "150", "touch", marker, "read", "exit", "0"}, WaitMode::WaitIdle, Generous);
    // The child still blocks in read at this point, so it has no exit code of its own yet.
    EXPECT_EQ(result.exitCode, StillActiveExitCode);
    EXPECT_EQ(result.end, WaitEnd::Idle);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST(Process, StandardInputIsEmptyAndClosedAfterTheWait)
{
    // The reader ends (with its own code) only once we stop waiting.
    const QString marker = sandboxFile("after-read");
    // The short wait has to run out: read cannot finish while the wait lasts, and touch comes
    // after it.
    EXPECT_EQ(startChild({"read", "touch", marker}, WaitMode::Wait, Short).exitCode, StillActiveExitCode);
    EXPECT_TRUE(eventually([&] { return QFile::exists(marker); }));
}

TEST(Process, EnvironmentGoesToTheChildOnly)
{
    const QString added = sandboxFile("added");
    const QString replaced = sandboxFile("replaced");
    // Three cases: a variable only the request has, one that replaces ours, and one that only we
    // have set.
    const QString inherited = sandboxFile("inherited");
    ::setenv("QVN_TEST_INHERITED", "ours", 1);
    ProcessRequest request{childProgram(),
                           {"env", "QVN_TEST_ADDED", added, "env", "HOME", replaced, "env",
                            "QVN_TEST_INHERITED", inherited},
                           {{"QVN_TEST_ADDED", "a value with blanks"}, {"HOME", "/child/home"}},
                           {},
                           false};
    // Taken before the run, to show afterwards that the override of HOME did not leak into this
    // process.
    const QByteArray ourHome = qgetenv("HOME");
    ASSERT_EQ(runProcess(request, WaitMode::Wait, Generous), 0);
    EXPECT_EQ(readAll(added), "a value with blanks");
    EXPECT_EQ(readAll(replaced), "/child/home");
    EXPECT_EQ(readAll(inherited), "ours");
    EXPECT_EQ(std::getenv("QVN_TEST_ADDED"), nullptr);
    EXPECT_EQ(qgetenv("HOME"), ourHome);
}

TEST(Process, ArgumentsArriveUnchanged)
{
    const QString out = sandboxFile("args");
    // Blanks, quotes, $HOME and * would be split, stripped or expanded by a shell. The empty
    // argument must keep its place rather than vanish.
    const QStringList arguments{"two words", "\"quoted\"", "it's", "", "back\\slash", "-O&FILE", "$HOME", "*"};
    ASSERT_EQ(startChild(QStringList{"argsto", out} + arguments, WaitMode::Wait, Generous).exitCode, 0);
    // Splitting after a closing NUL leaves one empty piece at the end: 8 arguments give 9 pieces.
    const QList<QByteArray> received = readAll(out).split('\0');
    ASSERT_EQ(received.size(), arguments.size() + 1); // each argument ends with NUL
    for (int i = 0; i < arguments.size(); ++i)
        EXPECT_EQ(QString::fromLocal8Bit(received[i]), arguments[i]);
}

TEST(Process, RunsInTheWorkingFolder)
{
    const QString folder = QString::fromStdString(qvntest::makeDir("working folder").string());
    const QString out = sandboxFile("pwd");
    ASSERT_EQ(runProcess({childProgram(), {"pwd", out}, {}, folder, true}, WaitMode::Wait, Generous), 0);
    EXPECT_EQ(QString::fromLocal8Bit(readAll(out)), folder);
}

TEST(Process, StartFailuresCarryTheSystemText)
{
    // An existing file without any execute permission (mode 0644), so that the failure is about
    // permission and not about a missing file.
    const QString plain = sandboxFile("not-a-program");
    QFile(plain).open(QIODevice::WriteOnly);
    ::chmod(QFile::encodeName(plain).constData(), 0644);
    // The last case pairs a program that exists with a missing folder, so its error can only come
    // from the folder.
    const struct {
        QString program;
        QString workingFolder;
        const char* text;
    } cases[] = {
        {"qvn-no-such-program", {}, "No such file or directory"},
        {"/no/such/folder/program", {}, "No such file or directory"},
        {plain, {}, "Permission denied"},
        {childProgram(), "/no/such/folder", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        try {
            runProcess({c.program, {}, {}, c.workingFolder, false}, WaitMode::Wait, Short);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "started";
        } catch (const ProcessError& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST(Process, ChildrenStartedWithoutWaitingAreCollected)
{
    QStringList markers;
    for (int i = 0; i < 3; ++i) {
        markers << sandboxFile(qPrintable(QStringLiteral("done-%1").arg(i)));
        startChild({"touch", markers.last()}, WaitMode::NoWait, Short);
    }
    // A child still running when the wait ends is collected too.
    startChild({"read"}, WaitMode::Wait, Short);
    // The markers come first: a child that has not run yet is no zombie, and the check below would
    // pass without proving anything.
    for (const QString& marker : markers)
        EXPECT_TRUE(eventually([&] { return QFile::exists(marker); }));
    EXPECT_TRUE(eventually([] { return zombieChildren().isEmpty(); })) << zombieChildren().size();
}

TEST(Process, FindsProgramsInPathThenProgramFolders)
{
    // Program folders stay added for the process: fresh ones per run.
    static int run = 0;
    // The counter gives a repeated run in the same process a new name, which the folders added
    // earlier cannot resolve. Otherwise the lookup expected to fail below would succeed.
    const QString name = QStringLiteral("qvn-extra-tool-%1").arg(++run);
    const QString folder = QString::fromStdString(qvntest::makeDir(name.toStdString()).string());
    const QString tool = folder + "/" + name;
    QFile::copy(childProgram(), tool);
    EXPECT_EQ(findProgram(name), QString());
    addProgramFolder(folder);
    EXPECT_EQ(findProgram(name), tool);
    // PATH comes first.
    QFile::copy(childProgram(), folder + "/sh");
    EXPECT_TRUE(findProgram("sh").startsWith('/'));
    EXPECT_NE(findProgram("sh"), folder + "/sh");
    // A name with a slash is handed back as it is, without a search or a check that it exists.
    EXPECT_EQ(findProgram("some/relative"), "some/relative");
    EXPECT_EQ(runProcess({name, {"exit", "9"}, {}, {}, false}, WaitMode::Wait, Generous), 9);
}

struct SplitCase {
    const char* line;
    QStringList expected;
};

TEST(Process, SplitCommandLineFollowsWindowsRules)
{
    // Backslashes are special only in front of a quote: each pair gives one, and an odd one left
    // over makes the quote literal. So a\\"b c" becomes a\b c with the quote opening a quoted
    // part, while a\\\"b becomes a\"b. Inside quotes, a doubled quote gives one literal quote and
    // also ends the quoted part, which is why "a""b c" splits into a"b and c.
    const SplitCase cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a   b  ", {"a", "b"}},
        {R"(-s"C:\a b")", {R"(-sC:\a b)"}},
        {R"("-O&FILE" -I-)", {"-O&FILE", "-I-"}},
        {R"("a b" c)", {"a b", "c"}},
        {R"("" x)", {"", "x"}},
        {R"(a\\b)", {R"(a\\b)"}},
        {R"(a\"b)", {R"(a"b)"}},
        {R"(a\\"b c")", {R"(a\b c)"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"("C:\dir\\" next)", {R"(C:\dir\)", "next"}},
        {R"("a""b")", {R"(a"b)"}},
        {R"("a""b c")", {R"(a"b)", "c"}},
        {R"(""")", {R"(")"}},
        {R"("unterminated arg)", {"unterminated arg"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(splitCommandLine(c.line), c.expected) << c.line;
}

} // namespace
