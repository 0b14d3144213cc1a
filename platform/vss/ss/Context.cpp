#include "Context.h"

#include "Session.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace fs = std::filesystem;

namespace ss {

namespace {

// "$/A/./B/../C/" becomes "$/A/C"; ".." never climbs above "$/".
std::string normalizedPath(const std::string& path)
{
    std::vector<std::string> names;
    size_t start = path.find('/');
    while (start != std::string::npos) {
        const size_t end = path.find('/', start + 1);
        const std::string name = path.substr(start + 1, end == std::string::npos ? end : end - start - 1);
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end;
    }
    std::string result = "$/";
    for (size_t i = 0; i < names.size(); ++i)
        result += (i ? "/" : "") + names[i];
    return result;
}

} // namespace

vss::Database& Context::db()
{
    if (!m_db) {
        const std::string ini = locateIni();
        if (ini.empty()) {
            const char* dir = std::getenv("SSDIR");
            if (dir && *dir)
                throw CommandError(std::string("No SourceSafe database (SrcSafe.ini) in ") + dir);
            throw CommandError("No SourceSafe database (SrcSafe.ini) found; set SSDIR to its folder");
        }
        open(ini);
    }
    return *m_db;
}

void Context::logOnIfConfigured()
{
    if (!m_db) {
        const std::string ini = locateIni();
        if (!ini.empty())
            open(ini);
    }
}

// -Y names user and password, else SSUSER (or the login name) and SSPWD.
void Context::open(const std::string& ini)
{
    auto db = std::make_unique<vss::Database>(ini);
    const char* envUser = std::getenv("SSUSER");
    const char* envPassword = std::getenv("SSPWD");
    const std::string user = line.user ? *line.user : envUser && *envUser ? envUser : loginName();
    const std::string password = line.password ? *line.password : envPassword ? envPassword : "";
    logOn(*db, user, password);
    m_db = std::move(db);
}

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

bool isDatabasePath(const std::string& item) { return item == "$" || item.rfind("$/", 0) == 0; }

std::string childPath(const std::string& project, const std::string& name)
{
    return project.back() == '/' ? project + name : project + "/" + name;
}

std::string databasePathOf(Context& ctx, const std::string& item)
{
    return normalizedPath(isDatabasePath(item) ? item : childPath(ctx.db().currentProject(), item));
}

vss::Item findItem(Context& ctx, const std::string& item, bool includeDeleted)
{
    const std::string path = databasePathOf(ctx, item);
    std::optional<vss::Item> found = ctx.db().find(path, includeDeleted);
    if (!found)
        throw CommandError(path + " is not an existing filename or project");
    return *found;
}

vss::Item atRequestedVersion(Context& ctx, const vss::Item& item)
{
    if (ctx.line.version)
        return ctx.db().atVersion(item, *ctx.line.version);
    if (!ctx.line.versionLabel.empty())
        return ctx.db().atLabel(item, ctx.line.versionLabel);
    return item;
}

std::string absolute(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }

std::string localPathOf(Context& ctx, const vss::Item& item, const std::string& below)
{
    if (!ctx.line.localFolder.empty())
        return item.isProject() ? absolute(ctx.line.localFolder)
                                : absolute(ctx.line.localFolder + "/" + below + item.name);
    if (item.isProject()) {
        const std::string folder = ctx.db().workingFolder(item);
        return folder.empty() ? fs::current_path().string() : folder;
    }
    std::optional<vss::Item> project = ctx.db().parent(item);
    const std::string folder = project ? ctx.db().workingFolder(*project) : std::string();
    if (folder.empty())
        return absolute(below + item.name);
    return (fs::path(folder) / item.name).string();
}

std::optional<vss::Checkout> ownCheckout(Context& ctx, const vss::Item& file)
{
    for (const vss::Checkout& c : ctx.db().checkouts(file))
        if (equalsIgnoreCase(c.user, ctx.db().userName()))
            return c;
    return std::nullopt;
}

std::string checkedOutPathOf(Context& ctx, const vss::Item& file, const std::string& below)
{
    if (ctx.line.localFolder.empty())
        if (std::optional<vss::Checkout> mine = ownCheckout(ctx, file); mine && !mine->localPath.empty())
            return mine->localPath;
    return localPathOf(ctx, file, below);
}

void makeFolderFor(Context& ctx, const vss::Item& item, const std::string& local)
{
    if (item.isProject())
        fs::create_directories(local);
    else
        ctx.db().makeLocalFolder(item, local);
}

std::string comment(const Context& ctx) { return ctx.line.comment.value_or(std::string()); }

std::string text(const vss::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void needItems(const Context& ctx, size_t least, size_t most)
{
    if (ctx.line.items.size() < least || ctx.line.items.size() > most)
        throw UsageError("Syntax: ss " + ctx.syntax);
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

std::int32_t replaceFlag(const Context& ctx)
{
    return ctx.line.answer == Answer::Yes ? VSSFLAG_REPREPLACE : 0;
}

} // namespace ss
