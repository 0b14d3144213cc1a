#pragma once
// What SS.EXE's commands share: the command line, the output, the database
// (logged on at first use), and the rules that turn the items typed into
// database paths and local paths.
#include "CommandLine.h"
#include "Output.h"
#include "vss/vssengine.h"

#include <cstdint>
#include <utility>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace ss {

// An error of a command; its message is shown as it stands.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Context {
public:
    Context(const CommandLine& line, Output& out, std::string syntax)
        : line(line), out(out), syntax(std::move(syntax))
    {
    }

    const CommandLine& line;
    Output& out;
    const std::string syntax; // the command's, as Help shows it

    // The database, logged on at first use.
    vss::Database& db();
    // Logs on when a database is configured (commands that can do without one).
    void logOnIfConfigured();
    bool hasDatabase() const { return m_db != nullptr; }

private:
    void open(const std::string& ini);

    std::unique_ptr<vss::Database> m_db;
};

// A local file's bytes; a missing file or a folder is an error.
std::string readLocalFile(const std::string& path);
std::string text(const vss::Bytes& bytes);

// "$/..." names a database item; anything else is a path below the current
// project ("..", "." and doubled "/" resolved).
bool isDatabasePath(const std::string& item);
// The path of Name in Project ("$/" + "a" is "$/a").
std::string childPath(const std::string& project, const std::string& name);
std::string databasePathOf(Context& ctx, const std::string& item);
vss::Item findItem(Context& ctx, const std::string& item, bool includeDeleted = false);
// The version -Vn or -VLlabel names, else the item itself.
vss::Item atRequestedVersion(Context& ctx, const vss::Item& item);

std::string absolute(const std::string& path);
// Where an item lives locally: below -GL, else in its project's working
// folder, else below the current folder. Below is the folder path ("sub/")
// of a file met in a walk through subprojects, kept under -GL and the
// current folder.
std::string localPathOf(Context& ctx, const vss::Item& item, const std::string& below = "");
// The logged-on user's check-out of File, if any.
std::optional<vss::Checkout> ownCheckout(Context& ctx, const vss::Item& file);
// Where the user's own check-out of File lives: below -GL when given, else
// where it was checked out to, else its usual place.
std::string checkedOutPathOf(Context& ctx, const vss::Item& file, const std::string& below = "");
// SourceSafe makes the folders a fetched file or project goes to; a file's
// never through a link below the working folder.
void makeFolderFor(Context& ctx, const vss::Item& item, const std::string& local);

std::string comment(const Context& ctx);
// -I-Y asks to replace writeable local files.
std::int32_t replaceFlag(const Context& ctx);
// Throws the command's syntax unless Least to Most items were given.
void needItems(const Context& ctx, size_t least, size_t most = SIZE_MAX);
// A yes/no question; -I-Y and -I-N answer it, -I- takes the default.
bool confirm(Context& ctx, const std::string& question, bool byDefault);
std::string formatTime(std::int64_t seconds, const char* format);

// Runs Op(file, below) on each file an item names: the file itself, or a
// project's files (and with -R those of its subprojects, Below naming the
// subproject folders on the way, "sub/deeper/").
template <class Op> void forEachFile(Context& ctx, const vss::Item& item, Op op, const std::string& below = "")
{
    if (!item.isProject()) {
        op(item, below);
        return;
    }
    for (const vss::Item& child : ctx.db().children(item, false)) {
        if (!child.isProject())
            op(child, below);
        else if (ctx.line.recursive)
            forEachFile(ctx, child, op, below + child.name + "/");
    }
}

} // namespace ss
