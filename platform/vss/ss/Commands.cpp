#include "Commands.h"

#include "CommandLine.h"
#include "DiffReport.h"
#include "Output.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ss {

namespace {

// An error of a command; its message is shown as it stands.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Context {
    const CommandLine& line;
    Output& out;
};

using Handler = void (*)(Context&);

struct Command {
    const char* name;
    const char* syntax;
    const char* summary;
    Handler handler;
};

std::string readLocalFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0 || std::filesystem::is_directory(path))
        throw CommandError(path + " is not an existing filename or project");
    std::string text(static_cast<size_t>(size), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (!in)
        throw CommandError("Cannot read " + path);
    return text;
}

void diff(Context& ctx)
{
    const auto& items = ctx.line.items;
    if (items.size() != 2)
        throw UsageError("Diff needs two files: ss Diff <file1> <file2>");
    DiffOptions options;
    options.ignoreWhitespace = ctx.line.ignoreWhitespace;
    ctx.out.write(diffReport(items[0], readLocalFile(items[0]), items[1], readLocalFile(items[1]),
                             options));
}

void help(Context& ctx);

const std::vector<Command>& commandTable()
{
    static const std::vector<Command> table = {
        {"Diff", "Diff <file1> <file2> [-IW] [-Ds] [-O&file]",
         "Shows the differences between two files", diff},
        {"Help", "Help [command]", "Lists the commands, or shows one command's syntax", help},
    };
    return table;
}

std::vector<std::string> commandNames()
{
    std::vector<std::string> names;
    for (const Command& command : commandTable())
        names.emplace_back(command.name);
    return names;
}

const Command* findCommand(const std::string& typed)
{
    const std::string name = resolveCommand(typed, commandNames());
    for (const Command& command : commandTable())
        if (name == command.name)
            return &command;
    return nullptr;
}

void help(Context& ctx)
{
    if (!ctx.line.items.empty()) {
        const Command* command = findCommand(ctx.line.items[0]);
        if (!command)
            throw UsageError("Unknown command: " + ctx.line.items[0]);
        ctx.out.line(std::string(command->summary) + ".");
        ctx.out.line(std::string("Syntax: ss ") + command->syntax);
        return;
    }
    ctx.out.line("Usage: ss <command> [items] [-options]");
    ctx.out.line("Commands (type enough letters to tell one from the others):");
    for (const Command& command : commandTable()) {
        char row[128];
        std::snprintf(row, sizeof row, "  %-12s %s", command.name, command.summary);
        ctx.out.line(row);
    }
    ctx.out.line("Options: -C comment (-C- none), -Yuser,password, -I- (no questions), -G- (no local");
    ctx.out.line("  copy), -GLfolder, -R (recursive), -Vn or -VLlabel, -Llabel, -K (keep checked out),");
    ctx.out.line("  -IW (ignore white space), -Ds, -O&file / -O@file (output to file), -O- (no output)");
}

} // namespace

int run(const std::vector<std::string>& args)
{
    try {
        const CommandLine line = parseCommandLine(args);
        const Command* command =
            line.command.empty() ? findCommand("Help") : findCommand(line.command);
        if (!command)
            throw UsageError("Unknown command: " + line.command);
        Output out(line);
        Context ctx{line, out};
        if (line.help) {
            CommandLine helpLine;
            helpLine.items.push_back(command->name);
            Context helpCtx{helpLine, out};
            help(helpCtx);
        } else {
            command->handler(ctx);
        }
        out.finish();
        return kExitSuccess;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kExitError;
    }
}

} // namespace ss
