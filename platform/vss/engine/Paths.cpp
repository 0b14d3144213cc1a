// The only code that resolves "$/..." paths into items: links by name,
// through the path cache (LinkLookups.h), and items by id.
#include "Store.h"


namespace vss {

// The root spec already ends in a slash, so it is the one parent that gets no separator: "$/" and
// "a" give "$/a", while "$/a" and "b" give "$/a/b".
std::string childSpec(const std::string& parentSpec, const std::string& name)
{
    return parentSpec == "$/" ? "$/" + name : parentSpec + "/" + name;
}

// Undoes childSpec(). In "$/a/b" the last slash is at 3, giving "$/a"; in "$/a" it is at 1, where
// cutting would leave a bare "$", so the root spec is returned instead. The root is its own parent
// here.
std::string parentSpecOf(const std::string& spec)
{
    const auto slash = spec.rfind('/');
    return slash <= 1 ? std::string("$/") : spec.substr(0, slash);
}

// The root is built by hand rather than read from a link row, and every walk() starts from it.
Item Database::Impl::root() const
{
    Item item;
    item.id = RootId;
    item.spec = "$/";
    item.name = "$";
    item.type = ItemType::Project;
    return item;
}

// Columns are read by position, so the order of the LinkColumns select list and these indexes must
// change together.
LinkRow Database::Impl::linkRow(sqlite::Statement& row)
{
    // Columns: link, child, name, deleted, pinned, type, binary
    LinkRow link;
    link.link = row.int64(0);
    link.child = row.int64(1);
    link.name = row.text(2);
    link.deleted = row.integer(3) != 0;
    link.pinned = row.integer(4);
    link.type = static_cast<ItemType>(row.integer(5));
    link.binary = row.integer(6) != 0;
    return link;
}

Item Database::Impl::fromLink(const Item& parent, const LinkRow& link)
{
    Item item;
    item.link = link.link;
    item.id = link.child;
    item.name = link.name;
    // Deletion is inherited: a live link below a deleted project yields a deleted item, and the
    // flag passes on down as walk() builds each item from the one before.
    item.deleted = parent.deleted || link.deleted;
    item.pinnedVersion = link.pinned;
    item.type = link.type;
    item.binary = link.binary;
    item.parentId = parent.id;
    item.spec = childSpec(parent.spec, item.name);
    return item;
}

Item Database::Impl::fromRow(const Item& parent, sqlite::Statement& row) const
{
    return fromLink(parent, linkRow(row));
}

std::optional<LinkRow> Database::Impl::childLink(std::int64_t parentId, const std::string& name,
                                                 bool includeDeleted) const
{
    // A name can have both live and deleted links under one parent. Sorting by the flag first
    // makes a live link win over deleted ones, and the lowest link id settles ties.
    auto q = db->cached(std::string(LinkColumns) + "WHERE l.parent = ? AND l.name = ? " +
                        (includeDeleted ? "" : "AND l.deleted = 0 ") + "ORDER BY l.deleted, l.id LIMIT 1");
    q.bind(1, parentId).bind(2, name);
    if (!q.step())
        return std::nullopt;
    return linkRow(q);
}

std::optional<Item> Database::Impl::childItem(const Item& parent, const std::optional<LinkRow>& link,
                                              bool includeDeleted)
{
    if (!link)
        return std::nullopt;
    Item item = fromLink(parent, *link);
    // The query in childLink() filters only on the link's own flag; this also drops a live link
    // whose parent is deleted.
    if (!includeDeleted && item.deleted)
        return std::nullopt;
    return item;
}

std::optional<Item> Database::Impl::child(const Item& parent, const std::string& name, bool includeDeleted) const
{
    return childItem(parent, childLink(parent.id, name, includeDeleted), includeDeleted);
}

// As child(), through the look-ups; only after lookups.sync().
std::optional<Item> Database::Impl::knownChild(const Item& parent, const std::string& name, bool includeDeleted) const
{
    // includeDeleted is part of the key because the same parent and name can give a different
    // link, or none, depending on it.
    LinkLookups::Key key{parent.id, LinkLookups::fold(name), includeDeleted};
    // A null pointer means the name was not looked up yet, while a pointer to an empty optional is
    // a remembered miss and is answered without a query. Links are cached rather than items, since
    // spec and inherited deletion depend on the parent passed in.
    if (const auto* known = lookups.find(key))
        return childItem(parent, *known, includeDeleted);
    auto link = childLink(parent.id, name, includeDeleted);
    lookups.remember(std::move(key), link);
    return childItem(parent, link, includeDeleted);
}

std::vector<Item> Database::Impl::children(const Item& parent, bool includeDeleted) const
{
    auto q = db->cached(std::string(LinkColumns) + "WHERE l.parent = ? " +
                         (includeDeleted ? "" : "AND l.deleted = 0 ") + "ORDER BY l.name COLLATE NOCASE, l.id");
    q.bind(1, parent.id);
    std::vector<Item> items;
    while (q.step())
        items.push_back(fromRow(parent, q));
    return items;
}

// A relative spec is joined to the user's current project, or to the root when nobody is logged on
// or the user has no row. With "$/x" current, "a/b" becomes "$/x/a/b".
std::string Database::Impl::absoluteSpec(const std::string& spec) const
{
    if (!spec.empty() && spec[0] == '$')
        return spec;
    std::string current = "$/";
    if (loggedOn) {
        auto q = db->cached("SELECT current_project FROM users WHERE name = ?");
        q.bind(1, user);
        if (q.step())
            current = q.text(0);
    }
    return childSpec(current, spec);
}

// The items along a path, the root first.
std::optional<std::vector<Item>> Database::Impl::walk(const std::string& spec, bool includeDeleted) const
{
    const std::string full = absoluteSpec(spec);
    // Accepts "$" alone and anything starting with "$/", but rejects a form like "$abc", which
    // absoluteSpec() passes through unchanged.
    if (full.empty() || full[0] != '$' || (full.size() > 1 && full[1] != '/'))
        return std::nullopt;
    // Must come before the first knownChild() call below, which relies on synced look-ups.
    lookups.sync(*db);
    std::vector<Item> path{root()};
    std::size_t pos = 1;
    while (pos < full.size()) {
        // Runs of slashes and a trailing slash are skipped, so "$//a/" resolves like "$/a".
        while (pos < full.size() && full[pos] == '/')
            ++pos;
        if (pos >= full.size())
            break;
        auto end = full.find('/', pos);
        const std::string name = full.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? full.size() : end;
        // Only a project can have a further name below it. The returned path always holds at least
        // the root, so callers may use back() without checking for empty.
        if (!path.back().isProject())
            return std::nullopt;
        auto next = knownChild(path.back(), name, includeDeleted);
        if (!next)
            return std::nullopt;
        path.push_back(*next);
    }
    return path;
}

Item Database::Impl::refresh(const Item& item) const
{
    if (item.isRoot())
        return root();
    // Deleted projects are included so that an item below one can still be refreshed.
    auto path = walk(parentSpecOf(item.spec), true);
    if (path) {
        auto q = db->cached(std::string(LinkColumns) + "WHERE l.id = ?");
        q.bind(1, item.link);
        // The link is found by id, so a changed name or flag shows up in the result. The id
        // comparison rejects a different project that now answers to the old parent path.
        if (q.step() && path->back().id == item.parentId) {
            Item fresh = fromRow(path->back(), q);
            // These two describe the caller's view of the item and are not in the link row, so
            // they are carried over by hand.
            fresh.atVersion = item.atVersion;
            fresh.asOf = item.asOf;
            return fresh;
        }
    }
    throw VSSError(VSS_E_DESTROYED, "The item " + item.spec + " no longer exists");
}

std::optional<Item> Database::Impl::parentOf(const Item& item) const
{
    if (item.isRoot())
        return std::nullopt;
    auto path = walk(parentSpecOf(item.spec), true);
    if (!path)
        return std::nullopt;
    return path->back();
}

// The spec of an item by its physical id, through its first link.
std::optional<std::string> Database::Impl::specById(std::int64_t id) const
{
    std::vector<std::string> names;
    std::int64_t current = id;
    // Climbs from the item to the root, collecting names leaf first; the loop below reverses them.
    // RootId itself yields "$/", and a missing link on the way up yields nothing.
    while (current != RootId) {
        auto q = db->cached("SELECT parent, name FROM links WHERE child = ? LIMIT 1");
        q.bind(1, current);
        if (!q.step())
            return std::nullopt;
        names.push_back(q.text(1));
        current = q.int64(0);
    }
    std::string spec = "$/";
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        spec = childSpec(spec, *it);
    return spec;
}

// A project by its physical id (projects have one link).
std::optional<Item> Database::Impl::projectById(std::int64_t id) const
{
    const auto spec = specById(id);
    if (!spec)
        return std::nullopt;
    // specById() ignores the deleted flag, so the walk must include deleted items too.
    auto path = walk(*spec, true);
    if (!path)
        return std::nullopt;
    return path->back();
}

} // namespace vss
