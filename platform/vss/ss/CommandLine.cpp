#include "CommandLine.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace ss {

namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string readCommentFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw UsageError("File not found: " + path);
    std::ostringstream text;
    text << in.rdbuf();
    std::string comment = text.str();
    while (!comment.empty() && (comment.back() == '\n' || comment.back() == '\r'))
        comment.pop_back();
    return comment;
}

int parseVersion(std::string_view text, const std::string& option)
{
    int number = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || end != text.data() + text.size() || number < 1)
        throw UsageError("Invalid version: " + option);
    return number;
}

void parseOption(CommandLine& line, const std::string& arg)
{
    const std::string_view body = std::string_view(arg).substr(1);
    const std::string value(body.size() > 1 ? body.substr(1) : std::string_view());
    auto invalid = [&arg]() { return UsageError("Invalid option: " + arg); };
    if (body.empty())
        throw invalid();
    if (equalsIgnoreCase(body, "-help")) {
        line.help = true;
        return;
    }

    switch (upper(body[0])) {
    case 'C':
        if (value == "-")
            line.comment = std::string();
        else if (value == "@")
            throw invalid();
        else if (!value.empty() && value[0] == '@')
            line.comment = readCommentFile(value.substr(1));
        else
            line.comment = value;
        return;
    case 'Y': {
        if (value.empty())
            throw invalid();
        size_t comma = value.find(',');
        line.user = value.substr(0, comma);
        // Without a comma the password comes from SSPWD.
        if (comma != std::string::npos)
            line.password = value.substr(comma + 1);
        return;
    }
    case 'I':
        if (value == "-") {
            line.noQuestions = true;
        } else if (equalsIgnoreCase(value, "-Y") || equalsIgnoreCase(value, "Y")) {
            line.noQuestions = true;
            line.answer = Answer::Yes;
        } else if (equalsIgnoreCase(value, "-N") || equalsIgnoreCase(value, "N")) {
            line.noQuestions = true;
            line.answer = Answer::No;
        } else if (equalsIgnoreCase(value, "W")) {
            line.ignoreWhitespace = true;
        } else {
            throw invalid();
        }
        return;
    case 'G':
        if (value == "-")
            line.noLocalCopy = true;
        else if (startsWithIgnoreCase(value, "L") && value.size() > 1)
            line.localFolder = value.substr(1);
        else
            throw invalid();
        return;
    case 'R':
        if (!value.empty() && value != "-")
            throw invalid();
        line.recursive = value.empty();
        return;
    case 'V':
        if (startsWithIgnoreCase(value, "L") && value.size() > 1)
            line.versionLabel = value.substr(1);
        else
            line.version = parseVersion(value, arg);
        return;
    case 'L':
        line.label = value == "-" ? std::string() : value;
        return;
    case 'K':
        if (!value.empty())
            throw invalid();
        line.keepCheckedOut = true;
        return;
    case 'O':
        // A bare -O (paginate) leaves the output on the console.
        if (value == "-")
            line.suppressOutput = true;
        else if (!value.empty() && (value[0] == '&' || value[0] == '@') && value.size() > 1)
            line.outputFiles.push_back(value.substr(1));
        else if (!value.empty() && value[0] != '&' && value[0] != '@')
            line.outputFiles.push_back(value);
        else if (!value.empty())
            throw invalid();
        return;
    case 'D':
        // The SourceSafe report is the only difference format offered.
        if (!equalsIgnoreCase(value, "S"))
            throw invalid();
        return;
    case 'H':
    case '?':
        line.help = true;
        return;
    default:
        throw invalid();
    }
}

} // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    CommandLine line;
    for (const std::string& arg : args) {
        if (arg.size() > 1 && arg[0] == '-')
            parseOption(line, arg);
        else if (line.command.empty() && !arg.empty())
            line.command = arg;
        else if (!arg.empty())
            line.items.push_back(arg);
    }
    return line;
}

std::vector<std::string> matchingCommands(std::string_view typed, const std::vector<std::string>& names)
{
    if (typed.empty())
        return {};
    for (const std::string& name : names)
        if (equalsIgnoreCase(name, typed))
            return {name};
    std::vector<std::string> matches;
    for (const std::string& name : names)
        if (startsWithIgnoreCase(name, typed))
            matches.push_back(name);
    return matches;
}


} // namespace ss
