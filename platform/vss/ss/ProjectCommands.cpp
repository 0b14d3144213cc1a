// SS.EXE's project and item commands: Create, CP, Workfold, Dir, History, Label, Status,
// Rename, Move, Delete, Recover, Destroy.
#include "CommandHandlers.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace ss::cmd {

namespace {

void listProject(Context& ctx, const vss::Item& project, int& count)
{
    ctx.out.line(project.spec + ":");
    // Subprojects first, as SourceSafe lists them; each group in name order.
    std::vector<vss::Item> children = ctx.db().children(project, false);
    std::stable_partition(children.begin(), children.end(),
                          [](const vss::Item& child) { return child.isProject(); });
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

// Comments and labels are other users' text: control characters (C0, DEL and
// C1) would reach this terminal as escape sequences, so they are shown as \xNN.
// Line breaks (LF, CR LF) stay line breaks; a tab stays a tab.
std::string visible(const std::string& text)
{
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || c1) {
            char escaped[16];
            if (c1)
                std::snprintf(escaped, sizeof escaped, "\\xC2\\x%02X", static_cast<unsigned char>(text[++i]));
            else
                std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

} // namespace

void create(Context& ctx)
{
    needItems(ctx, 1);
    for (const std::string& item : ctx.line.items) {
        const std::string path = databasePathOf(ctx, item);
        if (path == "$/")
            throw CommandError("$/ already exists");
        const size_t slash = path.rfind('/');
        vss::Item parent = findItem(ctx, path.substr(0, slash + 1));
        ctx.db().newProject(parent, path.substr(slash + 1), comment(ctx));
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
            ctx.out.line("Label: \"" + visible(v.label) + "\"");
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
            ctx.out.line("Label comment: " + visible(v.labelComment));
        if (!v.comment.empty() && v.comment != v.labelComment)
            ctx.out.line("Comment: " + visible(v.comment));
    }
}

void label(Context& ctx)
{
    needItems(ctx, 1);
    if (!ctx.line.label || ctx.line.label->empty())
        throw UsageError("Label needs a label: -Llabel");
    const std::string& label = *ctx.line.label;
    for (const std::string& name : ctx.line.items) {
        const vss::Item item = findItem(ctx, name);
        if (ctx.db().labelOnOlderVersion(item, label) &&
            !confirm(ctx, "Label \"" + label + "\" is already on an older version of " + item.spec +
                              ". Move it to the current version?", false)) {
            ctx.out.line("Label \"" + label + "\" of " + item.spec + " was not moved");
            continue;
        }
        ctx.db().label(item, label, comment(ctx));
    }
}

void status(Context& ctx)
{
    vss::Item item = findItem(ctx, ctx.line.items.empty() ? ctx.db().currentProject() : ctx.line.items[0]);
    bool any = false;
    forEachFile(ctx, item, [&](const vss::Item& file, const std::string&) {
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

void rename(Context& ctx)
{
    needItems(ctx, 2, 2);
    vss::Item item = findItem(ctx, ctx.line.items[0]);
    // The new name may be given as a full path in the same project.
    const std::string& typed = ctx.line.items[1];
    const std::string newName = typed.substr(typed.rfind('/') == std::string::npos ? 0 : typed.rfind('/') + 1);
    ctx.out.line(ctx.db().rename(item, newName).spec);
}

void move(Context& ctx)
{
    needItems(ctx, 2, 2);
    vss::Item project = findItem(ctx, ctx.line.items[0]);
    vss::Item target = findItem(ctx, ctx.line.items[1]);
    if (!project.isProject() || !target.isProject())
        throw CommandError("Move works on projects: ss Move <project> <new parent project>");
    ctx.out.line(ctx.db().move(project, target).spec);
}

void remove(Context& ctx)
{
    needItems(ctx, 1);
    for (const std::string& name : ctx.line.items)
        ctx.db().setDeleted(findItem(ctx, name), true);
}

void recover(Context& ctx)
{
    needItems(ctx, 1);
    for (const std::string& name : ctx.line.items)
        ctx.db().setDeleted(findItem(ctx, name, true), false);
}

void destroy(Context& ctx)
{
    needItems(ctx, 1);
    for (const std::string& name : ctx.line.items) {
        vss::Item item = findItem(ctx, name, true);
        if (confirm(ctx, item.spec + " will be destroyed permanently. Continue?", false))
            ctx.db().destroy(item);
        else
            ctx.out.line(item.spec + " was not destroyed");
    }
}

} // namespace ss::cmd
