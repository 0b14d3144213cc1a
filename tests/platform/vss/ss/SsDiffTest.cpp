// SS.EXE Diff: the report layout the add-in's difference window reads, and the
// program's exit codes.
#include "SsProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;
using sstest::runProgram;
using qvntest::readFile;
using qvntest::writeFile;

namespace {

// Pins the text of ss Diff reports by running the program on small local files and comparing whole
// reports. This function gives the fixed start of a report, two name lines and an empty one, and
// the tests append the entries they expect. A table of cases covers the layout, a second test
// reads a report back by the add-in's rules, and the last two cover output files and exit codes.
// The files are local and the tests pass no database or user.
std::string header(const std::string& left, const std::string& right)
{
    return "Diffing: " + left + "\nAgainst: " + right + "\n\n";
}

// The name serves as folder name, as printed value and as the end of the test's name. It must
// therefore be unique in the table and use only letters, digits and underscores, as googletest
// demands.
struct DiffCase {
    const char* name;
    std::string left;
    std::string right;
    bool ignoreWhitespace;
    // Left empty where the files count as equal; the report is then the header alone.
    std::string entries; // the report after the header
};

// googletest finds this by its name and prints a failing case with it. Without it, the struct
// would be shown as raw bytes.
void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

class SsDiffReport : public testing::TestWithParam<DiffCase> {};

TEST_P(SsDiffReport, WritesSourceSafeReport)
{
    const DiffCase& c = GetParam();
    fs::path dir = qvntest::makeDir(c.name);
    writeFile(dir / "left.txt", c.left);
    writeFile(dir / "right.txt", c.right);
    const std::string left = (dir / "left.txt").string();
    const std::string right = (dir / "right.txt").string();
    const std::string report = (dir / "Diff.txt").string();

    // The command line exactly as the add-in builds it.
    std::vector<std::string> args = {"Diff", left, right, "-I-"};
    if (c.ignoreWhitespace)
        args.push_back("-IW");
    // Both output options name the same file, and the exact comparison below fails if the report
    // is written into it twice.
    args.insert(args.end(), {"-Ds", "-O&" + report, "-O@" + report});

    auto result = runProgram("SS.EXE", {args, {}, {}});
    // Differences do not show in the exit code: it is 0 for equal and for differing files.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(report), header(left, right) + c.entries);
}

// Changed lines are paired in order and the rest become Ins or Del. In CalibrationPair B is
// common: A pairs with A1, D is left over on the right and C on the left. Ins carries the line
// number in the right file, so D is 2, and Del the one in the left file, so C is 3. A deleted
// empty line ends right after "Del:", without trailing blanks.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SsDiffReport,
    testing::Values(
        DiffCase{"CalibrationPair", "A\nB\nC\n", "A1\nD\nB\n", false,
                 "     1  Change: A\n"
                 "        To:     A1\n"
                 "     2  Ins:    D\n"
                 "     3  Del:    C\n"},
        DiffCase{"Equal", "x\ny\n", "x\ny\n", false, ""},
        DiffCase{"OnlyInserts", "a\nb\n", "a\nX\nb\nY\nZ\n", false,
                 "     2  Ins:    X\n"
                 "     4  Ins:    Y\n"
                 "     5  Ins:    Z\n"},
        DiffCase{"OnlyDeletes", "a\nX\nb\nY\n", "a\nb\n", false,
                 "     2  Del:    X\n"
                 "     4  Del:    Y\n"},
        DiffCase{"TwoLinesBecomeThree", "k\nold1\nold2\nk2\n", "k\nnew1\nnew2\nnew3\nk2\n", false,
                 "     2  Change: old1\n"
                 "        To:     new1\n"
                 "     3  Change: old2\n"
                 "        To:     new2\n"
                 "     4  Ins:    new3\n"},
        DiffCase{"ThreeLinesBecomeOne", "k\no1\no2\no3\n", "k\nn1\n", false,
                 "     2  Change: o1\n"
                 "        To:     n1\n"
                 "     3  Del:    o2\n"
                 "     4  Del:    o3\n"},
        DiffCase{"WhitespaceCounts", "a b\n", "a  b\t\n", false,
                 "     1  Change: a b\n"
                 "        To:     a  b\t\n"},
        DiffCase{"WhitespaceIgnored", "a b\nc\n", "a  b\t\nd\n", true,
                 "     2  Change: c\n"
                 "        To:     d\n"},
        DiffCase{"BothEmpty", "", "", false, ""},
        DiffCase{"LeftEmpty", "", "p\nq\n", false,
                 "     1  Ins:    p\n"
                 "     2  Ins:    q\n"},
        DiffCase{"EmptyLineDeleted", "a\n\nb\n", "a\nb\n", false, "     2  Del:\n"},
        DiffCase{"NoTrailingNewlineIsNoDifference", "a\nb", "a\nb\n", false, ""},
        DiffCase{"NoTrailingNewlineChanged", "a\nb", "a\nc", false,
                 "     2  Change: b\n"
                 "        To:     c\n"},
        DiffCase{"LineEndStyleIsNoDifference", "a\r\nb\r\n", "a\nb\n", false, ""}),
    [](const testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

// The add-in's reading rules: skip two lines; per trimmed non-empty line the
// number is the text before the first blank, the word runs from that blank to
// the first colon. Calibration takes the words from lines 3, 5 and 6.
TEST(SsDiffReportReader, EntriesReadBackWithTheAddInsRules)
{
    fs::path dir = qvntest::makeDir("reader");
    writeFile(dir / "File1.txt", "A\nB\nC\n");
    writeFile(dir / "File2.txt", "A1\nD\nB\n");
    // No output file is named, so the report comes on standard output.
    auto result = runProgram("SS.EXE", {{"Diff", (dir / "File1.txt").string(),
                                         (dir / "File2.txt").string(), "-I-", "-Ds"},
                                        {}, {}});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // Also works for text of blanks alone: the first erase then removes everything, and in the
    // second npos + 1 is 0, which is harmless on an empty string.
    auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(" \t"));
        s.erase(s.find_last_not_of(" \t") + 1);
        return s;
    };
    // Goes through unsigned char because std::tolower is undefined for negative values other than
    // EOF, which a signed char can hold.
    auto lower = [](std::string s) {
        for (char& ch : s)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Three header lines plus Change, To, Ins and Del make seven. It is an ASSERT because the
    // checks below index up to lines[6].
    ASSERT_EQ(lines.size(), 7u);

    // For "     1  Change: A" the trimmed line has its first blank at 1 and its first colon at 9,
    // so eight characters are taken and trimmed to "change". With withColon the piece is one
    // longer and gives "change:".
    auto word = [&](const std::string& raw, bool withColon) {
        std::string line = trim(raw);
        size_t blank = line.find(' ');
        size_t colon = line.find(':');
        if (blank == std::string::npos || colon == std::string::npos)
            return std::string();
        return trim(lower(line.substr(blank, colon - blank + (withColon ? 1 : 0))));
    };
    // The positions count from 0, so 3, 5 and 6 are the Change, Ins and Del lines; 4 is the "To:"
    // line.
    EXPECT_EQ(word(lines[3], false), "change");
    EXPECT_EQ(word(lines[5], false), "ins");
    EXPECT_EQ(word(lines[6], false), "del");

    std::vector<std::pair<int, std::string>> entries;
    // Starts at 2 to skip the two name lines; the empty line of the header then drops out as an
    // empty line.
    for (size_t i = 2; i < lines.size(); ++i) {
        std::string line = trim(lines[i]);
        if (line.empty())
            continue;
        std::string number = line.substr(0, line.find(' '));
        if (number.find_first_not_of("0123456789") != std::string::npos)
            continue; // the "To:" line of a change
        entries.emplace_back(std::stoi(number), word(line, true));
    }
    std::vector<std::pair<int, std::string>> expected = {
        {1, "change:"}, {2, "ins:"}, {3, "del:"}};
    EXPECT_EQ(entries, expected);
}

TEST(SsDiffOutput, SameFileTwiceIsWrittenOnceAndDistinctFilesBoth)
{
    fs::path dir = qvntest::makeDir("outputs");
    writeFile(dir / "a", "1\n");
    writeFile(dir / "b", "2\n");
    // Longer than nothing on purpose: the report must replace the old content, not follow it.
    writeFile(dir / "report", "stale text that must go\n");
    const std::string a = (dir / "a").string(), b = (dir / "b").string();
    const std::string expected = header(a, b) + "     1  Change: 1\n        To:     2\n";

    // The second path reaches the same file through "." and so differs as text. The two must be
    // recognised as one file, or the report could appear twice. Command and options are in lower
    // case here, which has to work as well.
    auto same = runProgram("ss", {{"diff", a, b, "-ds", "-o&" + (dir / "report").string(),
                                   "-o@" + (dir / "." / "report").string()},
                                  {}, {}});
    ASSERT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(readFile(dir / "report"), expected);
    // Once the report goes to files, nothing is printed on standard output.
    EXPECT_EQ(same.out, "");

    auto two = runProgram("ss", {{"Diff", a, b, "-O&" + (dir / "r1").string(),
                                  "-O@" + (dir / "r2").string()},
                                 {}, {}});
    ASSERT_EQ(two.exitCode, 0) << two.err;
    EXPECT_EQ(readFile(dir / "r1"), expected);
    EXPECT_EQ(readFile(dir / "r2"), expected);
}

TEST(SsExitCodes, ZeroForSuccessHundredForErrorsNeverFifty)
{
    fs::path dir = qvntest::makeDir("codes");
    writeFile(dir / "a", "1\n");
    writeFile(dir / "b", "2\n");
    const std::string a = (dir / "a").string(), b = (dir / "b").string();
    const std::string missing = (dir / "missing").string();
    // Differing and equal files both give 0, so 100 is left for real errors such as a missing
    // file, a missing argument, an unknown option or a report that cannot be written.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string errorPart;
    } cases[] = {
        {{"Diff", a, b}, 0, ""},
        {{"Diff", a, a}, 0, ""},
        {{"Diff", a, missing}, 100, missing + " is not an existing filename or project"},
        {{"Diff", a}, 100, "Syntax: ss Diff"},
        {{"Diff", a, b, "-Q"}, 100, "Invalid option: -Q"},
        {{"Diff", a, b, "-O&" + (dir / "no" / "such" / "dir").string()}, 100, "Cannot write"},
        {{"Frobnicate"}, 100, "Unknown command: Frobnicate"},
        {{"Help"}, 0, ""},
    };
    for (const Case& c : cases) {
        auto result = runProgram("SS.EXE", {c.args, {}, {}});
        SCOPED_TRACE(c.args[0] + (c.args.size() > 2 ? " " + c.args.back() : ""));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // For the successful cases errorPart is empty; find then returns 0 and the check passes
        // whatever err holds.
        EXPECT_NE(result.err.find(c.errorPart), std::string::npos) << result.err;
    }
}

} // namespace
