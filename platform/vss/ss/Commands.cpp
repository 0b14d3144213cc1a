#include "Commands.h"

#include "CommandLine.h"
#include "DiffReport.h"
#include "Output.h"
#include "Session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ss {

namespace {

// An error of a command; its message is shown as it stands.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Context {
public:
    Context(const CommandLine& line, Output& out) : line(line), out(out) {}

    const CommandLine& line;
    Output& out;

    // The database, logged on at first use.
    vss::Database& db()
    {
        if (!m_db) {
            const std::string ini = locateIni();
            if (ini.empty())
                throw CommandError("No SourceSafe database (SrcSafe.ini) found; set SSDIR to its folder");
            open(ini);
        }
        return *m_db;
    }

    // Logs on when a database is configured (commands that can do without one).
    void logOnIfConfigured()
    {
        if (!m_db) {
            const std::string ini = locateIni();
            if (!ini.empty())
                open(ini);
        }
    }

private:
    void open(const std::string& ini)
    {
        auto db = std::make_unique<vss::Database>(ini);
        const char* envUser = std::getenv("SSUSER");
        const char* envPassword = std::getenv("SSPWD");
        const std::string user = line.user ? *line.user : envUser && *envUser ? envUser : loginName();
        const std::string password = line.password ? *line.password : envPassword ? envPassword : "";
        logOn(*db, user, password);
        m_db = std::move(db);
    }

    std::unique_ptr<vss::Database> m_db;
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
    if (size < 0 || fs::is_directory(path))
        throw CommandError(path + " is not an existing filename or project");
    std::string text(static_cast<size_t>(size), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (!in)
        throw CommandError("Cannot read " + path);
    return text;
}

bool isSpec(const std::string& item) { return !item.empty() && item[0] == '$'; }

std::string joinSpec(const std::string& project, const std::string& name)
{
    return project.back() == '/' ? project + name : project + "/" + name;
}

// A database path: "$/..." as given, anything else below the current project.
std::string specOf(Context& ctx, const std::string& item)
{
    if (item == "$")
        return "$/";
    if (isSpec(item))
        return item;
    return joinSpec(ctx.db().currentProject(), item);
}

vss::Item findItem(Context& ctx, const std::string& item, bool includeDeleted = false)
{
    const std::string spec = specOf(ctx, item);
    std::optional<vss::Item> found = ctx.db().find(spec, includeDeleted);
    if (!found)
        throw CommandError(spec + " is not an existing filename or project");
    return *found;
}

// The version the -V option names, else the item itself.
vss::Item atRequestedVersion(Context& ctx, const vss::Item& item)
{
    if (ctx.line.version)
        return ctx.db().atVersion(item, *ctx.line.version);
    if (!ctx.line.versionLabel.empty())
        return ctx.db().atLabel(item, ctx.line.versionLabel);
    return item;
}

std::string absolute(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }

// Where an item lives locally: below -GL, else below its project's working
// folder, else below the current folder.
std::string localPathOf(Context& ctx, const vss::Item& item)
{
    if (!ctx.line.localFolder.empty())
        return item.isProject() ? absolute(ctx.line.localFolder)
                                : absolute(ctx.line.localFolder + "/" + item.name);
    if (item.isProject()) {
        const std::string folder = ctx.db().workingFolder(item);
        return folder.empty() ? fs::current_path().string() : folder;
    }
    std::optional<vss::Item> project = ctx.db().parent(item);
    std::string folder = project ? ctx.db().workingFolder(*project) : std::string();
    if (folder.empty())
        folder = fs::current_path().string();
    return (fs::path(folder) / item.name).string();
}

// Where the user's own check-out of File lives: below -GL when given, else
// where it was checked out to, else its usual place.
std::string checkedOutPathOf(Context& ctx, const vss::Item& file)
{
    if (ctx.line.localFolder.empty())
        for (const vss::Checkout& c : ctx.db().checkouts(file))
            if (equalsIgnoreCase(c.user, ctx.db().userName()) && !c.localPath.empty())
                return c.localPath;
    return localPathOf(ctx, file);
}

// SourceSafe makes the folders a fetched file or project goes to.
void makeFolderFor(const vss::Item& item, const std::string& local)
{
    fs::create_directories(item.isProject() ? fs::path(local) : fs::path(local).parent_path());
}

std::string comment(const Context& ctx) { return ctx.line.comment.value_or(std::string()); }

std::string text(const vss::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void needItems(const Context& ctx, size_t least, const char* usage)
{
    if (ctx.line.items.size() < least)
        throw UsageError(std::string("Syntax: ss ") + usage);
}

std::string formatTime(std::int64_t seconds, const char* format)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char out[32];
    std::strftime(out, sizeof out, format, &local);
    return out;
}

// A yes/no question; -I-Y and -I-N answer it, -I- takes the default.
bool confirm(Context& ctx, const std::string& question, bool byDefault)
{
    if (ctx.line.answer != Answer::Ask)
        return ctx.line.answer == Answer::Yes;
    if (ctx.line.noQuestions)
        return byDefault;
    std::printf("%s (Y/N)", question.c_str());
    std::fflush(stdout);
    std::string reply;
    if (!std::getline(std::cin, reply))
        return byDefault;
    return !reply.empty() && (reply[0] == 'y' || reply[0] == 'Y');
}

// ---- commands -------------------------------------------------------------

void diff(Context& ctx)
{
    const auto& items = ctx.line.items;
    needItems(ctx, 1, "Diff <file1> [<file2>] [-IW] [-Ds] [-O&file]");
    if (items.size() > 2)
        throw UsageError("Diff compares two files");
    ctx.logOnIfConfigured();
    // A database file is compared as Get would write it; alone, against its local copy.
    std::vector<std::pair<std::string, std::string>> sides;
    for (const std::string& item : items) {
        if (isSpec(item)) {
            vss::Item file = atRequestedVersion(ctx, findItem(ctx, item));
            if (file.isProject())
                throw CommandError(file.spec + " is a project, not a file");
            sides.emplace_back(file.spec, text(ctx.db().expandedContent(file)));
            if (items.size() == 1) {
                const std::string local = checkedOutPathOf(ctx, file);
                sides.emplace_back(local, readLocalFile(local));
            }
        } else {
            sides.emplace_back(item, readLocalFile(item));
        }
    }
    if (sides.size() != 2)
        throw UsageError("Diff needs two files: ss Diff <file1> <file2>");
    DiffOptions options;
    options.ignoreWhitespace = ctx.line.ignoreWhitespace;
    ctx.out.write(diffReport(sides[0].first, sides[0].second, sides[1].first, sides[1].second, options));
}

void create(Context& ctx)
{
    needItems(ctx, 1, "Create <project> [-C comment]");
    for (const std::string& item : ctx.line.items) {
        const std::string spec = specOf(ctx, item);
        std::string trimmed = spec.size() > 2 && spec.back() == '/' ? spec.substr(0, spec.size() - 1) : spec;
        const size_t slash = trimmed.rfind('/');
        std::string parentSpec = trimmed.substr(0, slash + 1);
        vss::Item parent = findItem(ctx, parentSpec);
        ctx.db().newProject(parent, trimmed.substr(slash + 1), comment(ctx));
    }
}

void changeProject(Context& ctx)
{
    if (ctx.line.items.empty()) {
        ctx.out.line("Current project is " + ctx.db().currentProject());
        return;
    }
    vss::Item project = findItem(ctx, ctx.line.items[0]);
    if (!project.isProject())
        throw CommandError(project.spec + " is not a project");
    ctx.db().setCurrentProject(project.spec);
}

void workfold(Context& ctx)
{
    const auto& items = ctx.line.items;
    vss::Item project = findItem(ctx, items.size() == 2 ? items[0] : ctx.db().currentProject());
    if (items.empty()) {
        const std::string folder = ctx.db().workingFolder(project);
        ctx.out.line("Working folder for " + project.spec + " is " + (folder.empty() ? "not set" : folder));
        return;
    }
    const std::string folder = absolute(items.back());
    fs::create_directories(folder);
    ctx.db().setWorkingFolder(project, folder);
}

void addPath(Context& ctx, const vss::Item& project, const fs::path& local)
{
    if (fs::is_directory(local)) {
        if (!ctx.line.recursive)
            throw CommandError(local.string() + " is a folder; use -R to add it");
        vss::Item sub = ctx.db().newProject(project, local.filename().string(), comment(ctx));
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(local))
            entries.push_back(entry.path());
        std::sort(entries.begin(), entries.end());
        for (const fs::path& entry : entries)
            addPath(ctx, sub, entry);
        return;
    }
    if (!fs::exists(local))
        throw CommandError(local.string() + " is not an existing filename or project");
    vss::Item file = ctx.db().addFile(project, local.string(), comment(ctx), 0);
    ctx.out.line(file.spec);
}

void add(Context& ctx)
{
    needItems(ctx, 1, "Add <local files or folders> [-C comment] [-R]");
    vss::Item project = findItem(ctx, ctx.db().currentProject());
    for (const std::string& item : ctx.line.items)
        addPath(ctx, project, fs::path(absolute(item)));
}

// Runs Op on each file an item names: the file itself, or a project's files
// (and with -R those of its subprojects).
template <class Op> void forEachFile(Context& ctx, const vss::Item& item, Op op)
{
    if (!item.isProject()) {
        op(item);
        return;
    }
    for (const vss::Item& child : ctx.db().children(item, false)) {
        if (!child.isProject())
            op(child);
        else if (ctx.line.recursive)
            forEachFile(ctx, child, op);
    }
}

std::int32_t replaceFlag(const Context& ctx)
{
    return ctx.line.answer == Answer::Yes ? VSSFLAG_REPREPLACE : 0;
}

void checkout(Context& ctx)
{
    needItems(ctx, 1, "Checkout <items> [-C comment] [-G-] [-GLfolder] [-Vn] [-R]");
    const std::int32_t flags = (ctx.line.noLocalCopy ? VSSFLAG_GETNO : 0) | replaceFlag(ctx);
    for (const std::string& name : ctx.line.items) {
        forEachFile(ctx, findItem(ctx, name), [&](const vss::Item& file) {
            const std::string local = localPathOf(ctx, file);
            if (!ctx.line.noLocalCopy)
                makeFolderFor(file, local);
            ctx.db().checkout(atRequestedVersion(ctx, file), comment(ctx), local, flags);
            ctx.out.line(file.spec + " checked out to " + local);
        });
    }
}

void checkin(Context& ctx)
{
    needItems(ctx, 1, "Checkin <items> [-C comment] [-K] [-GLfolder] [-R]");
    const std::int32_t flags = ctx.line.keepCheckedOut ? VSSFLAG_KEEPYES : 0;
    bool conflicts = false;
    for (const std::string& name : ctx.line.items) {
        vss::Item item = findItem(ctx, name);
        if (!item.isProject() && ctx.db().checkoutState(item) != VSSFILE_CHECKEDOUT_ME)
            throw CommandError(item.spec + " is not checked out to you");
        forEachFile(ctx, item, [&](const vss::Item& file) {
            if (ctx.db().checkoutState(file) != VSSFILE_CHECKEDOUT_ME)
                return;
            const std::string local = checkedOutPathOf(ctx, file);
            switch (ctx.db().checkin(file, comment(ctx), local, flags)) {
            case vss::CheckinResult::CheckedIn:
                ctx.out.line(file.spec + " checked in");
                break;
            case vss::CheckinResult::Unchanged:
                ctx.out.line(file.spec + " unchanged");
                break;
            case vss::CheckinResult::Merged:
                ctx.out.line(file.spec + ": changes merged into " + local + " and checked in");
                break;
            case vss::CheckinResult::Conflicts:
                std::fprintf(stderr, "Conflicts in %s: resolve them in %s and check it in again\n",
                             file.spec.c_str(), local.c_str());
                conflicts = true;
                break;
            }
        });
    }
    if (conflicts)
        throw CommandError("Not every file was checked in");
}

void undoCheckout(Context& ctx)
{
    needItems(ctx, 1, "Undocheckout <items> [-GLfolder] [-R]");
    for (const std::string& name : ctx.line.items) {
        vss::Item item = findItem(ctx, name);
        if (!item.isProject() && ctx.db().checkoutState(item) != VSSFILE_CHECKEDOUT_ME)
            throw CommandError(item.spec + " is not checked out to you");
        forEachFile(ctx, item, [&](const vss::Item& file) {
            if (ctx.db().checkoutState(file) == VSSFILE_CHECKEDOUT_ME)
                ctx.db().undoCheckout(file, checkedOutPathOf(ctx, file), replaceFlag(ctx));
        });
    }
}

void get(Context& ctx)
{
    needItems(ctx, 1, "Get <items> [-R] [-Vn | -VLlabel] [-GLfolder]");
    const std::int32_t flags = replaceFlag(ctx) | (ctx.line.recursive ? VSSFLAG_RECURSYES : 0);
    for (const std::string& name : ctx.line.items) {
        vss::Item item = atRequestedVersion(ctx, findItem(ctx, name));
        const std::string local = localPathOf(ctx, item);
        makeFolderFor(item, local);
        ctx.db().get(item, local, flags);
        ctx.out.line(item.spec + " -> " + local);
    }
}

void listProject(Context& ctx, const vss::Item& project, int& count)
{
    ctx.out.line(project.spec + ":");
    std::vector<vss::Item> children = ctx.db().children(project, false);
    for (const vss::Item& child : children)
        ctx.out.line(child.isProject() ? "$" + child.name : child.name);
    count += static_cast<int>(children.size());
    if (ctx.line.recursive)
        for (const vss::Item& child : children)
            if (child.isProject()) {
                ctx.out.line("");
                listProject(ctx, child, count);
            }
}

void dir(Context& ctx)
{
    vss::Item item = findItem(ctx, ctx.line.items.empty() ? ctx.db().currentProject() : ctx.line.items[0]);
    if (!item.isProject()) {
        ctx.out.line(item.name);
        return;
    }
    int count = 0;
    listProject(ctx, item, count);
    ctx.out.line("");
    ctx.out.line(std::to_string(count) + " item(s)");
}

void history(Context& ctx)
{
    vss::Item item = findItem(ctx, ctx.line.items.empty() ? ctx.db().currentProject() : ctx.line.items[0]);
    ctx.out.line("History of " + item.spec + " ...");
    for (const vss::Version& v : ctx.db().history(item, ctx.line.recursive ? VSSFLAG_RECURSYES : 0)) {
        ctx.out.line("");
        if (!v.label.empty()) {
            ctx.out.line("**********************");
            ctx.out.line("Label: \"" + v.label + "\"");
        } else {
            char banner[64];
            std::snprintf(banner, sizeof banner, "*****************  Version %-3d *****************", v.number);
            ctx.out.line(banner);
        }
        if (v.item.spec != item.spec)
            ctx.out.line(v.item.spec);
        char who[160];
        std::snprintf(who, sizeof who, "User: %-12s Date: %s   Time: %s", v.user.c_str(),
                      formatTime(v.time, "%d.%m.%y").c_str(), formatTime(v.time, "%H:%M").c_str());
        ctx.out.line(who);
        ctx.out.line(v.action);
        if (!v.labelComment.empty())
            ctx.out.line("Label comment: " + v.labelComment);
        if (!v.comment.empty())
            ctx.out.line("Comment: " + v.comment);
    }
}

void label(Context& ctx)
{
    needItems(ctx, 1, "Label <item> -Llabel [-C comment]");
    if (!ctx.line.label || ctx.line.label->empty())
        throw UsageError("Label needs a label: -Llabel");
    for (const std::string& name : ctx.line.items)
        ctx.db().label(findItem(ctx, name), *ctx.line.label, comment(ctx));
}

void status(Context& ctx)
{
    vss::Item item = findItem(ctx, ctx.line.items.empty() ? ctx.db().currentProject() : ctx.line.items[0]);
    bool any = false;
    forEachFile(ctx, item, [&](const vss::Item& file) {
        for (const vss::Checkout& c : ctx.db().checkouts(file)) {
            char row[512];
            std::snprintf(row, sizeof row, "%-20s %-12s %-4s %s %s  %s", file.name.c_str(), c.user.c_str(),
                          c.exclusive ? "Exc" : "", formatTime(c.time, "%d.%m.%y").c_str(),
                          formatTime(c.time, "%H:%M").c_str(), c.localPath.c_str());
            ctx.out.line(row);
            any = true;
        }
    });
    if (!any)
        ctx.out.line("No checked out files found.");
}

void remove(Context& ctx)
{
    needItems(ctx, 1, "Delete <items>");
    for (const std::string& name : ctx.line.items)
        ctx.db().setDeleted(findItem(ctx, name), true);
}

void recover(Context& ctx)
{
    needItems(ctx, 1, "Recover <items>");
    for (const std::string& name : ctx.line.items)
        ctx.db().setDeleted(findItem(ctx, name, true), false);
}

void destroy(Context& ctx)
{
    needItems(ctx, 1, "Destroy <items> [-I-Y]");
    for (const std::string& name : ctx.line.items) {
        vss::Item item = findItem(ctx, name, true);
        if (confirm(ctx, item.spec + " will be destroyed permanently. Continue?", false))
            ctx.db().destroy(item);
    }
}

void share(Context& ctx)
{
    needItems(ctx, 1, "Share <file> [-Vn] [-C comment]  (into the current project)");
    vss::Item project = findItem(ctx, ctx.db().currentProject());
    for (const std::string& name : ctx.line.items)
        ctx.db().share(project, atRequestedVersion(ctx, findItem(ctx, name)), comment(ctx));
}

void branch(Context& ctx)
{
    needItems(ctx, 1, "Branch <files> [-C comment]");
    for (const std::string& name : ctx.line.items)
        ctx.db().branch(findItem(ctx, name), comment(ctx));
}

void pin(Context& ctx)
{
    needItems(ctx, 1, "Pin <files> -Vn");
    if (!ctx.line.version && ctx.line.versionLabel.empty())
        throw UsageError("Pin needs a version: -Vn or -VLlabel");
    for (const std::string& name : ctx.line.items) {
        vss::Item file = findItem(ctx, name);
        ctx.db().pin(file, ctx.db().versionNumber(atRequestedVersion(ctx, file)));
    }
}

void unpin(Context& ctx)
{
    needItems(ctx, 1, "Unpin <files>");
    for (const std::string& name : ctx.line.items)
        ctx.db().unpin(findItem(ctx, name));
}

void help(Context& ctx);

const std::vector<Command>& commandTable()
{
    static const std::vector<Command> table = {
        {"Add", "Add <local files or folders> [-C comment] [-R]", "Adds files to the current project", add},
        {"Branch", "Branch <files> [-C comment]", "Gives a shared file its own history here", branch},
        {"CP", "CP [project]", "Sets (or shows) the current project", changeProject},
        {"Checkin", "Checkin <items> [-C comment] [-K] [-R]", "Stores the changes of checked-out files",
         checkin},
        {"Checkout", "Checkout <items> [-C comment] [-G-] [-GLfolder] [-Vn] [-R]",
         "Checks files out for changing", checkout},
        {"Create", "Create <project> [-C comment]", "Creates a project", create},
        {"Delete", "Delete <items>", "Deletes files or projects (Recover brings them back)", remove},
        {"Destroy", "Destroy <items> [-I-Y]", "Removes items and their history for good", destroy},
        {"Diff", "Diff <file1> [<file2>] [-IW] [-Ds] [-Vn] [-O&file]",
         "Shows the differences between two files", diff},
        {"Dir", "Dir [project] [-R]", "Lists a project", dir},
        {"Get", "Get <items> [-R] [-Vn | -VLlabel] [-GLfolder]", "Copies files to the working folder", get},
        {"Help", "Help [command]", "Lists the commands, or shows one command's syntax", help},
        {"History", "History [item] [-R]", "Shows the history of an item", history},
        {"Label", "Label <item> -Llabel [-C comment]", "Labels the current version of an item", label},
        {"Pin", "Pin <files> -Vn", "Pins files at a version", pin},
        {"Recover", "Recover <items>", "Recovers deleted items", recover},
        {"Share", "Share <file> [-Vn] [-C comment]", "Shares a file into the current project", share},
        {"Status", "Status [item] [-R]", "Lists checked-out files", status},
        {"Undocheckout", "Undocheckout <items> [-R]", "Cancels check-outs", undoCheckout},
        {"Unpin", "Unpin <files>", "Unpins files", unpin},
        {"Workfold", "Workfold [project] <folder>", "Sets the working folder of a project", workfold},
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
        const Command* command = findCommand(line.command.empty() ? "Help" : line.command);
        if (!command)
            throw UsageError("Unknown command: " + line.command);
        if (line.help) {
            CommandLine helpLine;
            helpLine.items.push_back(command->name);
            Context helpCtx(helpLine, out);
            help(helpCtx);
        } else {
            Context ctx(line, out);
            command->handler(ctx);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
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
