// The Diff report read back the way the add-in's difference window reads it
// (entries located by line number, filler lines inserted for inserts and
// deletes) must line the two files up: every unmarked row holds the same
// text on both sides, and no line of either file is lost or moved.
#include "ss/DiffReport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

// An insert or delete marks both panes: the real row on one side and the filler opposite it carry
// the same kind.
enum Kind { kDeleted, kChanged, kInserted, kNone };

// The number is the line's 1-based place in its file and stays fixed when fillers shift the row's
// index.
struct Row {
    int number; // 0 for filler lines
    Kind kind;
    std::string text;
};
using Pane = std::vector<Row>;

Pane load(const std::vector<std::string>& lines)
{
    Pane pane;
    for (size_t i = 0; i < lines.size(); ++i)
        pane.push_back({static_cast<int>(i + 1), kNone, lines[i]});
    return pane;
}

int findLine(int number, const Pane& pane)
{
    for (size_t i = static_cast<size_t>(number - 1); i < pane.size(); ++i) {
        if (pane[i].number == number)
            return static_cast<int>(i);
        if (pane[i].number > number)
            return -1;
    }
    return -1;
}

std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Returns how many entries were not found.
int applyReport(const std::string& report, Pane& left, Pane& right)
{
    std::istringstream in(report);
    std::string line;
    // The first two lines of the report are a heading and hold no entries.
    std::getline(in, line);
    std::getline(in, line);
    int missing = 0;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty())
            continue;
        const size_t blank = line.find(' ');
        const std::string number = line.substr(0, blank);
        // Entries start with a number and a blank; other lines are file text or separators and are
        // skipped.
        if (blank == std::string::npos || number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // Cuts from the blank through the colon: in "12 Change: x" the blank is at 2 and the colon
        // at 9, so 8 characters are taken, which become "change:" after lowering and trimming.
        std::string word = line.substr(blank, line.find(':') - blank + 1);
        for (char& c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        word = trim(word);
        const int n = std::stoi(number);
        if (word == "change:") {
            int at = findLine(n, left);
            if (at < 0) { ++missing; continue; }
            // One index serves both panes because the fillers added for earlier entries keep them
            // level down to this row. Entries must therefore be applied in report order.
            left[at].kind = right[at].kind = kChanged;
        } else if (word == "ins:") {
            // An insert is numbered by the second file, so it is looked up on the right and the
            // filler goes in on the left at the same index. Deletes do the reverse.
            int at = findLine(n, right);
            if (at < 0) { ++missing; continue; }
            left.insert(left.begin() + at, {0, kInserted, " "});
            right[at].kind = kInserted;
        } else if (word == "del:") {
            int at = findLine(n, left);
            if (at < 0) { ++missing; continue; }
            right.insert(right.begin() + at, {0, kDeleted, " "});
            left[at].kind = kDeleted;
        }
    }
    return missing;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string withoutBlanks(std::string text)
{
    std::erase_if(text, [](char c) { return c == ' ' || c == '\t'; });
    return text;
}

void expectAligned(const std::vector<std::string>& a, const std::vector<std::string>& b, bool ignoreWhitespace)
{
    ss::DiffOptions options;
    options.ignoreWhitespace = ignoreWhitespace;
    const std::string report = ss::diffReport("a", joined(a), "b", joined(b), options);
    Pane left = load(a), right = load(b);
    ASSERT_EQ(applyReport(report, left, right), 0) << report;
    // The loop below indexes both panes with one counter, so their sizes must agree first.
    ASSERT_EQ(left.size(), right.size()) << report;

    std::vector<std::string> leftBack, rightBack;
    for (size_t i = 0; i < left.size(); ++i) {
        const Row& l = left[i];
        const Row& r = right[i];
        switch (l.kind) {
        case kNone:
            EXPECT_EQ(ignoreWhitespace ? withoutBlanks(l.text) : l.text,
                      ignoreWhitespace ? withoutBlanks(r.text) : r.text)
                << "row " << i << "\n" << report;
            EXPECT_TRUE(l.number && r.number) << report;
            break;
        case kChanged:
            EXPECT_TRUE(l.number && r.number) << report;
            break;
        case kInserted:
            EXPECT_EQ(l.number, 0) << report;
            break;
        case kDeleted:
            EXPECT_EQ(r.number, 0) << report;
            break;
        }
        // Leaving out the fillers must give back each input exactly, which shows that no line was
        // lost, doubled or moved.
        if (l.number)
            leftBack.push_back(l.text);
        if (r.number)
            rightBack.push_back(r.text);
    }
    EXPECT_EQ(leftBack, a);
    EXPECT_EQ(rightBack, b);
}

TEST(SsDiffAlignment, RandomEditsLineUpInTheViewer)
{
    // The fixed seed repeats the same edits on each run, so a failing round can be reproduced.
    std::mt19937 random(7);
    // Length 0 is included, so empty files are compared too.
    std::uniform_int_distribution<int> length(0, 30);
    std::uniform_int_distribution<int> word(0, 5); // few distinct lines: many ambiguous matches
    for (int round = 0; round < 300; ++round) {
        // Every fifth round compares ignoring blanks, and re-spaces kept lines.
        const bool ignoreWhitespace = round % 5 == 0;
        std::vector<std::string> a(length(random)), b;
        for (std::string& line : a)
            line = "line " + std::to_string(word(random));
        for (const std::string& line : a) {
            // Of the six values, 0 to 2 edit the line, 3 re-spaces it only in the rounds that
            // ignore blanks, and 4 and 5 keep it.
            switch (word(random)) {
            case 0: break;                                                     // deleted
            case 1: b.push_back("new " + std::to_string(word(random))); break; // changed
            case 2: b.push_back("ins"); b.push_back(line); break;              // inserted before
            case 3: b.push_back(ignoreWhitespace ? "\t" + line + "  " : line); break;
            default: b.push_back(line);
            }
        }
        SCOPED_TRACE("round " + std::to_string(round));
        expectAligned(a, b, ignoreWhitespace);
        // A failed ASSERT in expectAligned returns only from that function, so the loop has to
        // stop itself.
        if (HasFatalFailure())
            return;
    }
}

} // namespace
