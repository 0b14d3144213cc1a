#include "Commands.h"

#include "CommandHandlers.h"

#include <cstdio>

namespace ss {

namespace {

using Handler = void (*)(Context&);

struct Command {
    const char* name;
    const char* syntax;
    const char* summary;
    Handler handler;
};

void help(Context& ctx);

const std::vector<Command>& commandTable()
{
    static const std::vector<Command> table = {
        {"Add", "Add <local files or folders> [-C comment] [-R]", "Adds files to the current project", cmd::add},
        {"Branch", "Branch <files> [-C comment]", "Gives a shared file its own history here", cmd::branch},
        {"CP", "CP [project]", "Sets (or shows) the current project", cmd::changeProject},
        {"Checkin", "Checkin <items> [-C comment] [-K] [-R]", "Stores the changes of checked-out files",
         cmd::checkin},
        {"Checkout", "Checkout <items> [-C comment] [-G-] [-GLfolder] [-Vn] [-R]",
         "Checks files out for changing", cmd::checkout},
        {"Create", "Create <project> [-C comment]", "Creates a project", cmd::create},
        {"Delete", "Delete <items>", "Deletes files or projects (Recover brings them back)", cmd::remove},
        {"Destroy", "Destroy <items> [-I-Y]", "Removes items and their history for good", cmd::destroy},
        {"Diff", "Diff <file1> [<file2>] [-IW] [-Ds] [-Vn] [-O&file]",
         "Shows the differences between two files", cmd::diff},
        {"Dir", "Dir [project] [-R]", "Lists a project", cmd::dir},
        {"Get", "Get <items> [-R] [-Vn | -VLlabel] [-GLfolder]", "Copies files to the working folder", cmd::get},
        {"Help", "Help [command]", "Lists the commands, or shows one command's syntax", help},
        {"History", "History [item] [-R]", "Shows the history of an item", cmd::history},
        {"Label", "Label <item> -Llabel [-C comment]", "Labels the current version of an item", cmd::label},
        {"Move", "Move <project> <new parent project>", "Moves a project", cmd::move},
        {"Pin", "Pin <files> -Vn", "Pins files at a version", cmd::pin},
        {"Recover", "Recover <items>", "Recovers deleted items", cmd::recover},
        {"Rename", "Rename <item> <new name>", "Renames a file or project", cmd::rename},
        {"Share", "Share <file> [-Vn] [-C comment]", "Shares a file into the current project", cmd::share},
        {"Status", "Status [item] [-R]", "Lists checked-out files", cmd::status},
        {"Undocheckout", "Undocheckout <items> [-R]", "Cancels check-outs", cmd::undoCheckout},
        {"Unpin", "Unpin <files>", "Unpins files", cmd::unpin},
        {"Workfold", "Workfold [project] <folder>", "Sets the working folder of a project", cmd::workfold},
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

// The command Typed names; an unknown or ambiguous name is a usage error.
const Command& findCommand(const std::string& typed)
{
    const std::vector<std::string> matches = matchingCommands(typed, commandNames());
    if (matches.empty())
        throw UsageError("Unknown command: " + typed);
    if (matches.size() > 1) {
        std::string names;
        for (const std::string& name : matches)
            names += (names.empty() ? "" : ", ") + name;
        throw UsageError("Ambiguous command: " + typed + " could be " + names);
    }
    for (const Command& command : commandTable())
        if (matches[0] == command.name)
            return command;
    throw UsageError("Unknown command: " + typed);
}

void help(Context& ctx)
{
    if (!ctx.line.items.empty()) {
        const Command& command = findCommand(ctx.line.items[0]);
        ctx.out.line(std::string(command.summary) + ".");
        ctx.out.line(std::string("Syntax: ss ") + command.syntax);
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
    CommandLine line;
    try {
        line = parseCommandLine(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kExitError;
    }
    // What was done before an error is still reported.
    Output out(line);
    int exitCode = kExitSuccess;
    try {
        const Command& command = findCommand(line.command.empty() ? "Help" : line.command);
        if (line.help) {
            // "ss -?" alone lists every command, "ss Get -?" shows Get's syntax.
            CommandLine helpLine;
            if (!line.command.empty())
                helpLine.items.push_back(command.name);
            Context helpCtx(helpLine, out, command.syntax);
            help(helpCtx);
        } else {
            Context ctx(line, out, command.syntax);
            command.handler(ctx);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        exitCode = kExitError;
    } catch (...) {
        std::fprintf(stderr, "Unexpected error\n");
        exitCode = kExitError;
    }
    try {
        if (exitCode == kExitSuccess || !out.empty())
            out.finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        exitCode = kExitError;
    }
    return exitCode;
}

} // namespace ss