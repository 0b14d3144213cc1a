// SS.EXE's command line from arbitrary arguments: it parses or says which
// argument is wrong; the options written back in their plain form parse to the
// same command line; option letters ignore case; options may stand anywhere
// between the items; a command is the name it spells, else every name it
// abbreviates.
#include "ss/CommandLine.h"
#include "FuzzInput.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

bool sameLine(const ss::CommandLine& a, const ss::CommandLine& b)
{
    return a.command == b.command && a.items == b.items && a.comment == b.comment && a.user == b.user
        && a.password == b.password && a.noQuestions == b.noQuestions && a.answer == b.answer
        && a.ignoreWhitespace == b.ignoreWhitespace && a.noLocalCopy == b.noLocalCopy
        && a.localFolder == b.localFolder && a.recursive == b.recursive && a.version == b.version
        && a.versionLabel == b.versionLabel && a.label == b.label && a.keepCheckedOut == b.keepCheckedOut
        && a.suppressOutput == b.suppressOutput && a.outputFiles == b.outputFiles && a.help == b.help;
}

bool isOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// The plain spelling of each setting; a comment the -C form cannot carry goes
// through a comment file. Empty when the line has no such spelling.
std::optional<std::vector<std::string>> written(const ss::CommandLine& line)
{
    std::vector<std::string> args;
    if (!line.command.empty())
        args.push_back(line.command);
    args.insert(args.end(), line.items.begin(), line.items.end());
    if (line.comment) {
        const std::string& comment = *line.comment;
        if (comment.empty()) {
            args.push_back("-C-");
        } else if (comment != "-" && comment[0] != '@') {
            args.push_back("-C" + comment);
        } else {
            if (comment.back() == '\n' || comment.back() == '\r')
                return std::nullopt;
            std::ofstream("written-comment", std::ios::binary | std::ios::trunc) << comment;
            args.push_back("-C@written-comment");
        }
    }
    if (line.user)
        args.push_back("-Y" + *line.user + (line.password ? "," + *line.password : ""));
    if (line.noQuestions)
        args.push_back(line.answer == ss::Answer::Yes ? "-I-Y" : line.answer == ss::Answer::No ? "-I-N" : "-I-");
    if (line.ignoreWhitespace)
        args.push_back("-IW");
    if (line.noLocalCopy)
        args.push_back("-G-");
    if (!line.localFolder.empty())
        args.push_back("-GL" + line.localFolder);
    if (line.recursive)
        args.push_back("-R");
    if (line.version)
        args.push_back("-V" + std::to_string(*line.version));
    if (!line.versionLabel.empty())
        args.push_back("-VL" + line.versionLabel);
    if (line.label)
        args.push_back(line.label->empty() ? "-L-" : "-L" + *line.label);
    if (line.keepCheckedOut)
        args.push_back("-K");
    if (line.suppressOutput)
        args.push_back("-O-");
    for (const std::string& file : line.outputFiles)
        args.push_back("-O&" + file);
    if (line.help)
        args.push_back("-?");
    return args;
}

std::optional<ss::CommandLine> parsed(const std::vector<std::string>& args)
{
    try {
        return ss::parseCommandLine(args);
    } catch (const ss::UsageError&) {
        return std::nullopt;
    }
}

// "Invalid option: ARG", "Invalid version: ARG", or "File not found: FILE" for -C@FILE.
bool namesAnArgument(std::string_view message, const std::vector<std::string>& args)
{
    return std::any_of(args.begin(), args.end(), [message](const std::string& arg) {
        return message.ends_with(": " + arg) || (arg.size() > 3 && message.ends_with(": " + arg.substr(3)));
    });
}

const std::vector<std::string> kCommands = {"Add", "Checkin", "Checkout", "CP", "Create", "Delete", "Diff",
                                            "Dir", "Get", "History", "Label", "Undocheckout"};

// The command a name spells, else every command it abbreviates, in order.
void checkMatches(const std::string& typed)
{
    std::vector<std::string> expected;
    for (const std::string& name : kCommands)
        if (!typed.empty() && ss::equalsIgnoreCase(name, typed))
            expected = {name};
    const bool spelled = !expected.empty();
    for (const std::string& name : kCommands)
        if (!typed.empty() && !spelled && name.size() > typed.size()
            && ss::equalsIgnoreCase(std::string_view(name).substr(0, typed.size()), typed))
            expected.push_back(name);
    fuzz::check(ss::matchingCommands(typed, kCommands) == expected,
                "a command is the one it spells, else every command it abbreviates");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Comment files (-C@NAME) are read from a folder of the target's own.
    char folder[] = "/tmp/qvn-fuzz-command-line-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0)
        std::abort();
    std::ofstream("comment", std::ios::binary) << "a comment\r\nover two lines\r\n";
    std::ofstream("at-comment", std::ios::binary) << "@comment";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The arguments, cut at NUL bytes.
    std::vector<std::string> args;
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= input.size();) {
        const size_t nul = std::min(input.find('\0', start), input.size());
        args.push_back(input.substr(start, nul - start));
        start = nul + 1;
    }
    // Comment files come from the target's folder only.
    for (const std::string& arg : args)
        if (isOption(arg) && std::toupper(static_cast<unsigned char>(arg[1])) == 'C' && arg.size() > 2
            && arg[2] == '@' && (arg.find('/') != std::string::npos || arg.compare(3, 1, ".") == 0))
            return -1;

    ss::CommandLine line;
    try {
        line = ss::parseCommandLine(args);
    } catch (const ss::UsageError& e) {
        fuzz::check(namesAnArgument(e.what(), args), "a usage error names the argument");
        return 0;
    }
    checkMatches(line.command);

    if (const auto again = written(line))
        fuzz::check(parsed(*again) && sameLine(*parsed(*again), line), "the options written back parse the same");

    std::vector<std::string> upper = args, optionsLast = args;
    for (std::string& arg : upper)
        if (isOption(arg))
            arg[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
    fuzz::check(parsed(upper) && sameLine(*parsed(upper), line), "option letters ignore case");
    std::stable_partition(optionsLast.begin(), optionsLast.end(), [](const std::string& arg) { return !isOption(arg); });
    fuzz::check(parsed(optionsLast) && sameLine(*parsed(optionsLast), line), "options may stand anywhere");
    return 0;
}
