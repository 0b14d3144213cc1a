// SS.EXE's command-line syntax: command abbreviations and option letters.
#include "ss/CommandLine.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using ss::CommandLine;
using ss::parseCommandLine;

TEST(SsCommandNames, FullNamesAndPrefixesIgnoringCase)
{
    // Matches are expected in the order of this list, whatever the case of the typed text.
    const std::vector<std::string> names = {"Checkin", "Checkout", "CP", "Create", "Diff", "Dir",
                                            "Undocheckout"};
    using Names = std::vector<std::string>;
    struct Case {
        const char* typed;
        Names expected;
    } cases[] = {
        {"checkout", {"Checkout"}},
        {"CHECKIN", {"Checkin"}},
        {"Checko", {"Checkout"}},
        {"cp", {"CP"}},
        {"cr", {"Create"}},
        {"undo", {"Undocheckout"}},
        {"dif", {"Diff"}},
        {"Che", {"Checkin", "Checkout"}}, // ambiguous: both are named
        {"c", {"Checkin", "Checkout", "CP", "Create"}},
        {"di", {"Diff", "Dir"}},
        {"Checkouts", {}},
        {"", {}},
    };
    // "cr" finds only Create because CP differs in its second letter. "Checkouts" is longer than
    // the name it resembles, so it matches nothing, and empty text matches nothing although it is
    // a prefix of every name.
    for (const Case& c : cases)
        EXPECT_EQ(ss::matchingCommands(c.typed, names), c.expected) << c.typed;
}

TEST(SsCommandLine, CommandItemsAndOptionsInAnyOrder)
{
    // "-C-" gives a comment that is present but empty, which differs from no comment at all. "-r"
    // takes no value from the next argument, so y.pas stays an item.
    CommandLine line = parseCommandLine({"Checkout", "-C-", "$/A/x.pas", "-r", "y.pas"});
    EXPECT_EQ(line.command, "Checkout");
    EXPECT_EQ(line.items, (std::vector<std::string>{"$/A/x.pas", "y.pas"}));
    EXPECT_TRUE(line.recursive);
    // Stops the test before the next line dereferences an empty optional.
    ASSERT_TRUE(line.comment);
    EXPECT_EQ(*line.comment, "");
}

TEST(SsCommandLine, OptionValues)
{
    // Options set different fields, so each case carries its own predicate over the parsed result.
    struct Case {
        const char* option;
        // An unset optional never equals a string, not even "". That is how "-Yjoe," (an empty
        // password) is told apart from "-yjoe" (no password). Only the first comma splits, so
        // later ones belong to the password.
        std::function<bool(const CommandLine&)> holds;
    } cases[] = {
        {"-Cfix the bug", [](const CommandLine& l) { return l.comment == "fix the bug"; }},
        {"-Yjoe,pw,with,commas",
         [](const CommandLine& l) { return l.user == "joe" && l.password == "pw,with,commas"; }},
        {"-yjoe", [](const CommandLine& l) { return l.user == "joe" && !l.password; }}, // SSPWD gives it
        {"-Yjoe,", [](const CommandLine& l) { return l.user == "joe" && l.password == ""; }},
        {"-I-", [](const CommandLine& l) { return l.noQuestions && l.answer == ss::Answer::Ask; }},
        {"-i-y", [](const CommandLine& l) { return l.noQuestions && l.answer == ss::Answer::Yes; }},
        {"-I-N", [](const CommandLine& l) { return l.noQuestions && l.answer == ss::Answer::No; }},
        {"-iw", [](const CommandLine& l) { return l.ignoreWhitespace && !l.noQuestions; }},
        {"-G-", [](const CommandLine& l) { return l.noLocalCopy; }},
        {"-GL/tmp/Work Dir", [](const CommandLine& l) { return l.localFolder == "/tmp/Work Dir"; }},
        {"-R-", [](const CommandLine& l) { return !l.recursive; }},
        {"-V12", [](const CommandLine& l) { return l.version == 12; }},
        {"-VLRelease 1", [](const CommandLine& l) { return l.versionLabel == "Release 1" && !l.version; }},
        {"-LBeta", [](const CommandLine& l) { return l.label == "Beta"; }},
        {"-K", [](const CommandLine& l) { return l.keepCheckedOut; }},
        {"-O-", [](const CommandLine& l) { return l.suppressOutput; }},
        {"-O", [](const CommandLine& l) { return !l.suppressOutput && l.outputFiles.empty(); }},
        {"-O&r.txt", [](const CommandLine& l) { return l.outputFiles == std::vector<std::string>{"r.txt"}; }},
        {"-o@r.txt", [](const CommandLine& l) { return l.outputFiles == std::vector<std::string>{"r.txt"}; }},
        {"-Or.txt", [](const CommandLine& l) { return l.outputFiles == std::vector<std::string>{"r.txt"}; }},
        {"-ds", [](const CommandLine&) { return true; }},
        {"-?", [](const CommandLine& l) { return l.help; }},
        {"--help", [](const CommandLine& l) { return l.help; }},
    };
    // A refused option throws UsageError, which fails the test by itself. That is why the
    // predicate for "-ds" can simply return true: the case only checks that the option is
    // accepted.
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(parseCommandLine({"Get", c.option}))) << c.option;
}

// The message names what is wrong as the user typed it.
TEST(SsCommandLine, InvalidOptionsAreRefused)
{
    // Returns the error text, or "accepted" when nothing is thrown, so an option let through by
    // mistake shows up as a plain string mismatch.
    auto messageFor = [](const std::string& option) {
        try {
            parseCommandLine({"Checkin", option});
        } catch (const ss::UsageError& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    // The message repeats the whole option with its dash and letter case. Some of these are valid
    // letters lacking their value, such as "-Y" and "-O&", others have a bad suffix, such as
    // "-R+".
    for (const char* option : {"-O&", "-DU", "-IX", "-Gx", "-Kx", "-Y", "-Z", "-R+", "-C@"})
        EXPECT_EQ(messageFor(option), std::string("Invalid option: ") + option);
    // A version must be a number above zero with nothing after it: "-V3a" is refused rather than
    // read as 3.
    for (const char* option : {"-V0", "-Vx", "-V3a"})
        EXPECT_EQ(messageFor(option), std::string("Invalid version: ") + option);
    // Text after "-C@" is a file to read the comment from. When it is missing, the message names
    // the path alone, without the option letters.
    EXPECT_EQ(messageFor("-C@/no/such/comment/file"), "File not found: /no/such/comment/file");
}

} // namespace
