// SS.EXE's file commands: Diff, Add, Checkout, Checkin, Undocheckout, Get, Share, Branch, Pin, Unpin.
#include "CommandHandlers.h"

#include "DiffReport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace ss::cmd {

namespace {

bool isWriteableFile(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_write) != fs::perms::none;
}

// The files of a command are committed together, a hundred at a time,
// and told once committed; what was done before a failure stays done.
class Commits {
public:
    explicit Commits(Context& ctx) : m_ctx(ctx) {}

    // Before each file's change.
    void begin()
    {
        if (!m_batch)
            m_batch.emplace(m_ctx.db());
    }
    // After it, with what to tell.
    void done(std::string line)
    {
        m_done.push_back(std::move(line));
        if (m_done.size() >= FilesPerCommit)
            commit();
    }
    // Also before asking a question, so nothing waits on the user's answer.
    void commit()
    {
        if (m_batch)
            m_batch->commit();
        m_batch.reset();
        for (const std::string& line : m_done)
            m_ctx.out.line(line);
        m_done.clear();
    }
    template <class F> void run(F&& body)
    {
        try {
            body();
        } catch (...) {
            commit();
            throw;
        }
        commit();
    }

private:
    static constexpr std::size_t FilesPerCommit = 100;
    Context& m_ctx;
    std::optional<vss::Database::Batch> m_batch;
    std::vector<std::string> m_done;
};

// Adds a local file or folder below Project. What an earlier, interrupted run
// already added is kept: a folder's project is used again, a file whose item
// holds the same content is skipped; an item with other content is reported
// (Kept counts it) and the rest goes on.
void addPath(Context& ctx, Commits& commits, const vss::Item& project, const fs::path& local, int& kept)
{
    // A linked folder may lead back up the tree: it is not followed.
    if (fs::is_symlink(local) && fs::is_directory(local)) {
        commits.done("Skipped the linked folder " + local.string());
        return;
    }
    const std::string name = local.filename().string();
    const std::optional<vss::Item> existing = ctx.db().find(childPath(project.spec, name), false);
    if (fs::is_directory(local)) {
        if (!ctx.line.recursive)
            throw CommandError(local.string() + " is a folder; use -R to add it");
        if (existing && !existing->isProject())
            throw CommandError(existing->spec + " is a file; the folder " + local.string() + " cannot be added");
        commits.begin();
        const vss::Item sub = existing ? *existing : ctx.db().newProject(project, name, comment(ctx));
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(local))
            entries.push_back(entry.path());
        std::sort(entries.begin(), entries.end());
        for (const fs::path& entry : entries)
            addPath(ctx, commits, sub, entry, kept);
        return;
    }
    if (!fs::exists(local))
        throw CommandError(local.string() + " is not an existing filename or project");
    if (existing) {
        if (!existing->isProject() && !ctx.db().isDifferent(*existing, local.string())) {
            commits.done(existing->spec + " is already in the project");
        } else {
            std::fprintf(stderr, "%s already exists and differs from %s; it was not added\n",
                         existing->spec.c_str(), local.string().c_str());
            ++kept;
        }
        return;
    }
    commits.begin();
    vss::Item file = ctx.db().addFile(project, local.string(), comment(ctx), 0);
    commits.done(file.spec);
}

// Runs a fetch, telling how to get past a writeable local copy when that stops it.
template <class F> void fetching(const char* hint, F&& fetch)
{
    try {
        fetch();
    } catch (const VSSError& e) {
        if (e.Code() != VSS_E_WRITEABLE)
            throw;
        const bool list = e.Message().find('\n') != std::string::npos;
        throw CommandError(e.Message() + (list ? "\n" : " - ") + hint);
    }
}

} // namespace

void diff(Context& ctx)
{
    const auto& items = ctx.line.items;
    needItems(ctx, 1, 2);
    ctx.logOnIfConfigured();
    // A database file is compared as Get would write it; alone, against its local copy.
    // A relative name alone is a file of the current project, as for Checkout; of
    // two, it is a local file unless only the database has it.
    auto namesDatabaseFile = [&](const std::string& item) {
        std::error_code ec;
        if (isDatabasePath(item))
            return true;
        return fs::path(item).is_relative() &&
               (items.size() == 1 || (ctx.hasDatabase() && !fs::exists(item, ec)));
    };
    std::vector<std::pair<std::string, std::string>> sides;
    for (const std::string& item : items) {
        if (namesDatabaseFile(item)) {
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
        throw UsageError("Syntax: ss " + ctx.syntax);
    DiffOptions options;
    options.ignoreWhitespace = ctx.line.ignoreWhitespace;
    ctx.out.write(diffReport(sides[0].first, sides[0].second, sides[1].first, sides[1].second, options));
}

void add(Context& ctx)
{
    needItems(ctx, 1);
    vss::Item project = findItem(ctx, ctx.db().currentProject());
    int kept = 0;
    Commits commits(ctx);
    commits.run([&] {
        for (const std::string& item : ctx.line.items)
            addPath(ctx, commits, project, fs::path(absolute(item)), kept);
    });
    if (kept > 0)
        throw CommandError("Not every file was added");
}

void checkout(Context& ctx)
{
    needItems(ctx, 1);
    // Where the database allows multiple check-outs, the command line's are shared.
    const std::int32_t flags = (ctx.line.noLocalCopy ? VSSFLAG_GETNO : 0) | replaceFlag(ctx) |
                               (ctx.db().ini().multipleCheckouts() ? VSSFLAG_CHKEXCLUSIVENO : 0);
    Commits commits(ctx);
    commits.run([&] {
        for (const std::string& name : ctx.line.items) {
            forEachFile(ctx, findItem(ctx, name), [&](const vss::Item& file, const std::string& below) {
                const std::string local = localPathOf(ctx, file, below);
                commits.begin();
                if (const std::optional<vss::Checkout> mine = ownCheckout(ctx, file)) {
                    // Done by an earlier run; a copy that run did not get to write is written now.
                    const std::string there = mine->localPath.empty() ? local : mine->localPath;
                    if (!ctx.line.noLocalCopy && there == local && !isWriteableFile(local)) {
                        makeFolderFor(ctx, file, local);
                        ctx.db().get(ctx.db().atVersion(file, mine->version), local, VSSFLAG_USERRONO);
                    }
                    commits.done(file.spec + " is already checked out to " + there);
                    return;
                }
                if (!ctx.line.noLocalCopy)
                    makeFolderFor(ctx, file, local);
                fetching("-I-Y replaces it, -G- keeps it", [&] {
                    ctx.db().checkout(atRequestedVersion(ctx, file), comment(ctx), local, flags);
                });
                commits.done(file.spec + " checked out to " + local);
            });
        }
    });
}

void checkin(Context& ctx)
{
    needItems(ctx, 1);
    // An unchanged file adds no version: its check-out is undone.
    const std::int32_t flags = (ctx.line.keepCheckedOut ? VSSFLAG_KEEPYES : 0) | VSSFLAG_UPDUNCH;
    bool conflicts = false;
    Commits commits(ctx);
    commits.run([&] {
        for (const std::string& name : ctx.line.items) {
            vss::Item item = findItem(ctx, name);
            if (!item.isProject() && ctx.db().checkoutState(item) != VSSFILE_CHECKEDOUT_ME)
                throw CommandError(item.spec + " is not checked out to you");
            forEachFile(ctx, item, [&](const vss::Item& file, const std::string& below) {
                if (ctx.db().checkoutState(file) != VSSFILE_CHECKEDOUT_ME)
                    return;
                const std::string local = checkedOutPathOf(ctx, file, below);
                commits.begin();
                vss::CheckinResult result;
                try {
                    result = ctx.db().checkin(file, comment(ctx), local, flags);
                } catch (const VSSError& e) {
                    if (e.Code() != VSS_E_CONFLICT_MARKERS)
                        throw;
                    commits.commit();
                    if (!confirm(ctx, local + " still holds merge conflict markers. Check it in anyway?", false)) {
                        std::fprintf(stderr, "%s not checked in: it still holds merge conflict markers\n",
                                     file.spec.c_str());
                        conflicts = true;
                        return;
                    }
                    commits.begin();
                    result = ctx.db().checkin(file, comment(ctx), local, flags, true);
                }
                switch (result) {
                case vss::CheckinResult::CheckedIn:
                    commits.done(file.spec + " checked in");
                    break;
                case vss::CheckinResult::Unchanged:
                    commits.done(file.spec + " unchanged");
                    break;
                case vss::CheckinResult::Merged:
                    commits.done(file.spec + ": changes merged into " + local + " and checked in");
                    break;
                case vss::CheckinResult::Conflicts:
                    std::fprintf(stderr, "Conflicts in %s: resolve them in %s and check it in again\n",
                                 file.spec.c_str(), local.c_str());
                    conflicts = true;
                    break;
                }
            });
        }
    });
    if (conflicts)
        throw CommandError("Not every file was checked in");
}

void undoCheckout(Context& ctx)
{
    needItems(ctx, 1);
    for (const std::string& name : ctx.line.items) {
        // A deleted file may still be checked out from before deleting was refused.
        vss::Item item = findItem(ctx, name, true);
        if (!item.isProject() && ctx.db().checkoutState(item) != VSSFILE_CHECKEDOUT_ME)
            throw CommandError(item.spec + " is not checked out to you");
        forEachFile(ctx, item, [&](const vss::Item& file, const std::string& below) {
            const std::optional<vss::Checkout> mine = ownCheckout(ctx, file);
            if (!mine)
                return;
            const std::string local = checkedOutPathOf(ctx, file, below);
            // Changes made since the check-out are lost only when the user says so.
            std::error_code ec;
            const bool changed = fs::exists(local, ec) &&
                                 ctx.db().isDifferent(ctx.db().atVersion(file, mine->version), local);
            if (changed && !confirm(ctx, local + " has changed. Undo check out and lose changes?", false)) {
                ctx.out.line(file.spec + " is still checked out; " + local + " keeps its changes");
                return;
            }
            ctx.db().undoCheckout(file, local, 0);
        });
    }
}

void get(Context& ctx)
{
    needItems(ctx, 1);
    // -I-N keeps writeable local files without an error; otherwise they are
    // kept and named at the end, after everything else was fetched.
    const std::int32_t keep = ctx.line.answer == Answer::No ? VSSFLAG_REPSKIP : 0;
    const std::int32_t flags = replaceFlag(ctx) | keep | (ctx.line.recursive ? VSSFLAG_RECURSYES : 0);
    for (const std::string& name : ctx.line.items) {
        vss::Item item = atRequestedVersion(ctx, findItem(ctx, name));
        const std::string local = localPathOf(ctx, item);
        makeFolderFor(ctx, item, local);
        fetching(item.isProject() ? "-I-Y replaces them, -I-N keeps them" : "-I-Y replaces it",
                 [&] { ctx.db().get(item, local, flags); });
        ctx.out.line(item.spec + " -> " + local);
    }
}

void share(Context& ctx)
{
    needItems(ctx, 1);
    vss::Item project = findItem(ctx, ctx.db().currentProject());
    for (const std::string& name : ctx.line.items)
        ctx.db().share(project, atRequestedVersion(ctx, findItem(ctx, name)), comment(ctx));
}

void branch(Context& ctx)
{
    needItems(ctx, 1);
    for (const std::string& name : ctx.line.items)
        ctx.db().branch(findItem(ctx, name), comment(ctx));
}

void pin(Context& ctx)
{
    needItems(ctx, 1);
    if (!ctx.line.version && ctx.line.versionLabel.empty())
        throw UsageError("Pin needs a version: -Vn or -VLlabel");
    for (const std::string& name : ctx.line.items) {
        vss::Item file = findItem(ctx, name);
        ctx.db().pin(file, ctx.db().versionNumber(atRequestedVersion(ctx, file)));
    }
}

void unpin(Context& ctx)
{
    needItems(ctx, 1);
    for (const std::string& name : ctx.line.items)
        ctx.db().unpin(findItem(ctx, name));
}

} // namespace ss::cmd
