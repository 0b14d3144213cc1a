// The engine's store: one SQLite file in the data folder. Physical items
// (projects and files) are linked into projects; a shared file has several
// links, a project exactly one. Versions keep their content as zstd blobs
// keyed by a hash of the raw bytes, so equal contents are stored once.
#include "vss/vssengine.h"
#include "EngineUtil.h"
#include "win/Sqlite.h"

#include <sodium.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vss {

namespace {

constexpr std::int64_t RootId = 1;
constexpr std::size_t MaxPasswordLength = 31;
constexpr std::size_t MaxLabelLength = 31;
constexpr std::size_t MaxUserNameLength = 31;
// The largest file stored: its compressed form must fit in one SQLite value
// (at most 1,000,000,000 bytes), and a damaged size can never ask for more.
constexpr std::int64_t MaxFileSize = 900'000'000;
constexpr char StoreFileName[] = "srcsafe.db";
// What the engine reports as done must survive a power cut.
constexpr auto StoreDurability = sqlite::Database::Durability::Full;
constexpr int StoreBusyTimeoutMs = 10000;
constexpr char LogOnFailed[] = "Invalid SourceSafe user name or password";

constexpr std::int32_t ReplaceMask = VSSFLAG_REPASK | VSSFLAG_REPREPLACE | VSSFLAG_REPSKIP | VSSFLAG_REPMERGE;
constexpr std::int32_t TimeMask = VSSFLAG_TIMEUPD; // TIMENOW, TIMEMOD or TIMEUPD
constexpr std::int32_t DeleteMask = VSSFLAG_DELYES;
constexpr std::int32_t BinaryMask = VSSFLAG_BINTEXT;
constexpr std::int32_t UpdateMask = VSSFLAG_UPDUNCH;

// What the stand-in last wrote into or took from each local file, by machine
// and absolute path: the version its text comes from (the base of a later
// merge), the file's size, modification time (ns) and content hash as they
// were then, and the conflict backup it wrote beside it with that backup's hash.
const char* const LocalCopiesSchema = R"sql(
CREATE TABLE IF NOT EXISTS localcopies(
  machine TEXT NOT NULL, path TEXT NOT NULL, item INTEGER NOT NULL, version INTEGER NOT NULL,
  size INTEGER NOT NULL, mtime INTEGER NOT NULL, hash TEXT NOT NULL,
  backup TEXT NOT NULL DEFAULT '', backup_hash TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(machine, path));
CREATE INDEX IF NOT EXISTS localcopies_item ON localcopies(item);
)sql";

const char* const Schema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE, hash TEXT NOT NULL,
  current_project TEXT NOT NULL DEFAULT '$/');
CREATE TABLE IF NOT EXISTS items(id INTEGER PRIMARY KEY, type INTEGER NOT NULL, binary INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS links(
  id INTEGER PRIMARY KEY, parent INTEGER NOT NULL REFERENCES items(id), child INTEGER NOT NULL REFERENCES items(id),
  name TEXT NOT NULL COLLATE NOCASE, deleted INTEGER NOT NULL DEFAULT 0, pinned INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS links_parent ON links(parent, name);
CREATE INDEX IF NOT EXISTS links_child ON links(child);
CREATE TABLE IF NOT EXISTS blobs(hash TEXT PRIMARY KEY, size INTEGER NOT NULL, data BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS versions(
  id INTEGER PRIMARY KEY, item INTEGER NOT NULL REFERENCES items(id), number INTEGER NOT NULL,
  user TEXT NOT NULL, time INTEGER NOT NULL, action TEXT NOT NULL, comment TEXT NOT NULL DEFAULT '',
  label TEXT NOT NULL DEFAULT '', label_comment TEXT NOT NULL DEFAULT '', blob TEXT REFERENCES blobs(hash),
  modtime INTEGER NOT NULL DEFAULT 0, link INTEGER NOT NULL DEFAULT 0, executable INTEGER NOT NULL DEFAULT 0,
  UNIQUE(item, number));
CREATE TABLE IF NOT EXISTS checkouts(
  id INTEGER PRIMARY KEY, item INTEGER NOT NULL REFERENCES items(id), user TEXT NOT NULL COLLATE NOCASE,
  machine TEXT NOT NULL, local TEXT NOT NULL, project TEXT NOT NULL, version INTEGER NOT NULL,
  time INTEGER NOT NULL, comment TEXT NOT NULL, exclusive INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS checkouts_item ON checkouts(item);
CREATE TABLE IF NOT EXISTS workfolds(
  user TEXT NOT NULL COLLATE NOCASE, kind INTEGER NOT NULL, key INTEGER NOT NULL, folder TEXT NOT NULL,
  PRIMARY KEY(user, kind, key));
)sql";

// Every failure leaves the engine as a VSSError, whatever raised it below.
template <class F>
auto guarded(F&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const VSSError&) {
        throw;
    } catch (const sqlite::Error& e) {
        if (e.isReadOnly())
            throw VSSError(VSS_E_DATABASE, "The SourceSafe database is read-only: nothing can be changed");
        throw VSSError(VSS_E_DATABASE, std::string(e.isBusy() ? "The SourceSafe database is busy: "
                                                              : "The SourceSafe database could not be used: ") + e.what());
    } catch (const std::exception& e) {
        throw VSSError(VSS_E_FAIL, e.what());
    }
}

// Working folders are kept for a project (its item) or a file (its link).
enum WorkfoldKind { ProjectFolder = 0, FileFolder = 1 };

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string hashPassword(const std::string& password)
{
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw VSSError(VSS_E_FAIL, "Out of memory while storing the password");
    return hash;
}

void initSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw VSSError(VSS_E_FAIL, "The password library could not be initialized");
    });
}

std::string blobHash(const Bytes& content)
{
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, content.data(), content.size(), nullptr, 0);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : digest) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

std::string formatTime(std::int64_t time, const char* format)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, format, &local);
    return buffer;
}

std::string childSpec(const std::string& parentSpec, const std::string& name)
{
    return parentSpec == "$/" ? "$/" + name : parentSpec + "/" + name;
}

std::string parentSpecOf(const std::string& spec)
{
    const auto slash = spec.rfind('/');
    return slash <= 1 ? std::string("$/") : spec.substr(0, slash);
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string fileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

void requireStorableSize(const std::string& file, std::uintmax_t size)
{
    if (size > static_cast<std::uintmax_t>(MaxFileSize))
        throw VSSError(VSS_E_FILE, "File " + file + " is larger than 900 MB, the largest file SourceSafe stores");
}

void requireStorableFile(const std::string& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec)
        requireStorableSize(path, size);
}

// The store as this process may use it. One it may not write is read only;
// where it cannot even keep the log's index beside it (a read-only mount, or
// a folder it may only read while nobody uses the store) it is read immutable.
std::unique_ptr<sqlite::Database> openStore(const std::string& file)
{
    using Mode = sqlite::Database::Mode;
    struct statvfs volume {};
    const std::string folder = fs::path(file).parent_path().string();
    if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY))
        return std::make_unique<sqlite::Database>(file, Mode::Immutable);
    if (::access(file.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0)
        return std::make_unique<sqlite::Database>(file, Mode::ReadWrite, StoreBusyTimeoutMs, StoreDurability);
    try {
        auto store = std::make_unique<sqlite::Database>(file, Mode::ReadOnly, StoreBusyTimeoutMs);
        store->exec("SELECT COUNT(*) FROM sqlite_master");
        return store;
    } catch (const sqlite::Error& e) {
        if (!e.isReadOnly() && (e.code() & 0xff) != SQLITE_CANTOPEN)
            throw;
    }
    return std::make_unique<sqlite::Database>(file, Mode::Immutable);
}

void checkName(const std::string& name)
{
    if (name.size() > MaxItemNameBytes)
        throw VSSError(VSS_E_BAD_NAME, "The name \"" + name.substr(0, 32) + "...\" is longer than " +
                                           std::to_string(MaxItemNameBytes) + " bytes");
    if (!isValidItemName(name))
        throw VSSError(VSS_E_BAD_NAME, "\"" + name + "\" is not a valid SourceSafe name");
}

// Folders that are symbolic links, which nothing is written through.
std::string linkedFolderMessage(const std::vector<std::string>& folders)
{
    if (folders.size() == 1)
        return "The folder " + folders.front() + " is a symbolic link; nothing below it was written";
    std::string names;
    for (const std::string& folder : folders)
        names += "\n  " + folder;
    return std::to_string(folders.size()) + " folders are symbolic links; nothing below them was written:" + names;
}

// A folder given as a link is used as the folder it leads to, resolved once.
std::string resolvedFolder(const std::string& folder)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return folder;
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(real, ec))
        throw VSSError(VSS_E_FILE, "The folder " + folder + " is not a folder");
    return real.string();
}

bool isInside(const fs::path& child, const fs::path& folder)
{
    auto c = child.lexically_normal().string();
    auto f = folder.lexically_normal().string();
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    while (c.size() > 1 && c.back() == '/')
        c.pop_back();
    return c == f || (c.size() > f.size() && c.compare(0, f.size(), f) == 0 && c[f.size()] == '/');
}

} // namespace

// One row of the link columns below.
struct LinkRow {
    std::int64_t link = 0;
    std::int64_t child = 0;
    std::string name;
    bool deleted = false;
    int pinned = 0;
    ItemType type = ItemType::File;
    bool binary = false;
};

// The links found by name under a project, kept while the store shows the
// same content: another connection's commit (PRAGMA data_version), a change
// of links or items through this one (update hook) or a rollback drops them.
// A new link only drops the look-ups of its own name, so adding many files to
// a project keeps the project's path resolved.
class LinkLookups {
public:
    using Key = std::tuple<std::int64_t, std::string, bool>; // parent, folded name, with deleted

    // Folds as COLLATE NOCASE does (ASCII only), so equal keys find the same link.
    static std::string fold(std::string name)
    {
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return name;
    }

    void watch(sqlite3* db)
    {
        sqlite3_update_hook(db, &LinkLookups::changed, this);
        sqlite3_rollback_hook(db, &LinkLookups::rolledBack, this);
    }

    // Brings the look-ups up to date before a walk.
    void sync(sqlite::Database& db)
    {
        auto version = db.cached("PRAGMA data_version");
        version.step();
        const std::int64_t now = version.int64(0);
        if (now != m_dataVersion || m_stale) {
            m_found.clear();
            m_added.clear();
            m_dataVersion = now;
            m_stale = false;
            return;
        }
        for (const std::int64_t link : m_added) {
            auto q = db.cached("SELECT parent, name FROM links WHERE id = ?");
            q.bind(1, link);
            if (q.step()) {
                const std::string name = fold(q.text(1));
                m_found.erase(Key{q.int64(0), name, false});
                m_found.erase(Key{q.int64(0), name, true});
            }
        }
        m_added.clear();
    }

    const std::optional<LinkRow>* find(const Key& key) const
    {
        const auto it = m_found.find(key);
        return it == m_found.end() ? nullptr : &it->second;
    }

    void remember(Key key, std::optional<LinkRow> row) { m_found.emplace(std::move(key), std::move(row)); }

private:
    static void changed(void* self, int operation, const char*, const char* table, sqlite3_int64 row)
    {
        auto* lookups = static_cast<LinkLookups*>(self);
        const std::string_view name = table;
        if (name == "links" && operation == SQLITE_INSERT)
            lookups->m_added.push_back(row);
        else if (name == "links" || (name == "items" && operation != SQLITE_INSERT))
            lookups->m_stale = true;
    }

    static void rolledBack(void* self) { static_cast<LinkLookups*>(self)->m_stale = true; }

    std::map<Key, std::optional<LinkRow>> m_found;
    std::vector<std::int64_t> m_added;
    std::int64_t m_dataVersion = -1;
    bool m_stale = true;
};

struct Database::Impl {
    std::string iniPath;
    IniFile ini;
    std::string dataFolder;
    mutable LinkLookups lookups; // before db: the connection's hooks point here
    std::unique_ptr<sqlite::Database> db;
    std::string user;
    bool loggedOn = false;
    std::string machine;
    // The store records which link a project's entry adds or removes (versions.link).
    bool linkEntries = true;
    FolderSyncs* folderSyncs = nullptr; // set while a project Get writes its files
    bool hasExecutableColumn = true;    // false in a store too old and read-only to get it

    // While it lives, the local files written have their folders synced once
    // each, when it goes.
    struct FolderSyncScope {
        explicit FolderSyncScope(Impl& impl) : impl(impl) { impl.folderSyncs = &syncs; }
        ~FolderSyncScope() { impl.folderSyncs = nullptr; }
        FolderSyncScope(const FolderSyncScope&) = delete;
        FolderSyncScope& operator=(const FolderSyncScope&) = delete;
        Impl& impl;
        FolderSyncs syncs;
    };

    void requireUser() const
    {
        if (!loggedOn)
            throw VSSError(VSS_E_NOT_OPEN, "The SourceSafe database has not been opened");
    }

    // ----- items -----
    Item root() const
    {
        Item item;
        item.id = RootId;
        item.spec = "$/";
        item.name = "$";
        item.type = ItemType::Project;
        return item;
    }

    static LinkRow linkRow(sqlite::Statement& row)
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

    static Item fromLink(const Item& parent, const LinkRow& link)
    {
        Item item;
        item.link = link.link;
        item.id = link.child;
        item.name = link.name;
        item.deleted = parent.deleted || link.deleted;
        item.pinnedVersion = link.pinned;
        item.type = link.type;
        item.binary = link.binary;
        item.parentId = parent.id;
        item.spec = childSpec(parent.spec, item.name);
        return item;
    }

    Item fromRow(const Item& parent, sqlite::Statement& row) const { return fromLink(parent, linkRow(row)); }

    static constexpr const char* LinkColumns =
        "SELECT l.id, l.child, l.name, l.deleted, l.pinned, i.type, i.binary FROM links l JOIN items i ON i.id = l.child ";

    std::optional<LinkRow> childLink(std::int64_t parentId, const std::string& name, bool includeDeleted) const
    {
        auto q = db->cached(std::string(LinkColumns) + "WHERE l.parent = ? AND l.name = ? " +
                            (includeDeleted ? "" : "AND l.deleted = 0 ") + "ORDER BY l.deleted, l.id LIMIT 1");
        q.bind(1, parentId).bind(2, name);
        if (!q.step())
            return std::nullopt;
        return linkRow(q);
    }

    static std::optional<Item> childItem(const Item& parent, const std::optional<LinkRow>& link, bool includeDeleted)
    {
        if (!link)
            return std::nullopt;
        Item item = fromLink(parent, *link);
        if (!includeDeleted && item.deleted)
            return std::nullopt;
        return item;
    }

    std::optional<Item> child(const Item& parent, const std::string& name, bool includeDeleted) const
    {
        return childItem(parent, childLink(parent.id, name, includeDeleted), includeDeleted);
    }

    // As child(), through the look-ups; only after lookups.sync().
    std::optional<Item> knownChild(const Item& parent, const std::string& name, bool includeDeleted) const
    {
        LinkLookups::Key key{parent.id, LinkLookups::fold(name), includeDeleted};
        if (const auto* known = lookups.find(key))
            return childItem(parent, *known, includeDeleted);
        auto link = childLink(parent.id, name, includeDeleted);
        lookups.remember(std::move(key), link);
        return childItem(parent, link, includeDeleted);
    }

    std::vector<Item> children(const Item& parent, bool includeDeleted) const
    {
        auto q = db->cached(std::string(LinkColumns) + "WHERE l.parent = ? " +
                             (includeDeleted ? "" : "AND l.deleted = 0 ") + "ORDER BY l.name COLLATE NOCASE, l.id");
        q.bind(1, parent.id);
        std::vector<Item> items;
        while (q.step())
            items.push_back(fromRow(parent, q));
        return items;
    }

    std::string absoluteSpec(const std::string& spec) const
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
    std::optional<std::vector<Item>> walk(const std::string& spec, bool includeDeleted) const
    {
        const std::string full = absoluteSpec(spec);
        if (full.empty() || full[0] != '$' || (full.size() > 1 && full[1] != '/'))
            return std::nullopt;
        lookups.sync(*db);
        std::vector<Item> path{root()};
        std::size_t pos = 1;
        while (pos < full.size()) {
            while (pos < full.size() && full[pos] == '/')
                ++pos;
            if (pos >= full.size())
                break;
            auto end = full.find('/', pos);
            const std::string name = full.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            pos = end == std::string::npos ? full.size() : end;
            if (!path.back().isProject())
                return std::nullopt;
            auto next = knownChild(path.back(), name, includeDeleted);
            if (!next)
                return std::nullopt;
            path.push_back(*next);
        }
        return path;
    }

    Item refresh(const Item& item) const
    {
        if (item.isRoot())
            return root();
        auto path = walk(parentSpecOf(item.spec), true);
        if (path) {
            auto q = db->cached(std::string(LinkColumns) + "WHERE l.id = ?");
            q.bind(1, item.link);
            if (q.step() && path->back().id == item.parentId) {
                Item fresh = fromRow(path->back(), q);
                fresh.atVersion = item.atVersion;
                fresh.asOf = item.asOf;
                return fresh;
            }
        }
        throw VSSError(VSS_E_DESTROYED, "The item " + item.spec + " no longer exists");
    }

    std::optional<Item> parentOf(const Item& item) const
    {
        if (item.isRoot())
            return std::nullopt;
        auto path = walk(parentSpecOf(item.spec), true);
        if (!path)
            return std::nullopt;
        return path->back();
    }

    // The spec of an item by its physical id, through its first link.
    std::optional<std::string> specById(std::int64_t id) const
    {
        std::vector<std::string> names;
        std::int64_t current = id;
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
    std::optional<Item> projectById(std::int64_t id) const
    {
        const auto spec = specById(id);
        if (!spec)
            return std::nullopt;
        auto path = walk(*spec, true);
        if (!path)
            return std::nullopt;
        return path->back();
    }

    // ----- versions and blobs -----
    int latestNumber(std::int64_t itemId) const
    {
        auto q = db->cached("SELECT COALESCE(MAX(number), 0) FROM versions WHERE item = ?");
        q.bind(1, itemId);
        q.step();
        return q.integer(0);
    }

    int versionOf(const Item& item) const
    {
        if (item.atVersion > 0)
            return item.atVersion;
        if (item.pinnedVersion > 0)
            return item.pinnedVersion;
        return latestNumber(item.id);
    }

    std::string storeBlob(const Bytes& content, const std::string& name)
    {
        requireStorableSize(name, content.size());
        const std::string hash = blobHash(content);
        auto exists = db->cached("SELECT 1 FROM blobs WHERE hash = ?");
        exists.bind(1, hash);
        if (exists.step())
            return hash;
        Bytes packed(ZSTD_compressBound(content.size()));
        const std::size_t size = ZSTD_compress(packed.data(), packed.size(), content.data(), content.size(), 3);
        if (ZSTD_isError(size))
            throw VSSError(VSS_E_DATABASE, "The file content could not be compressed");
        auto insert = db->cached("INSERT INTO blobs(hash, size, data) VALUES(?, ?, ?)");
        insert.bind(1, hash).bind(2, static_cast<std::int64_t>(content.size())).bindBlob(3, packed.data(), size);
        insert.run();
        return hash;
    }

    // Reads a blob and checks it against its hash, so a damaged store never
    // hands out a wrong file; the trouble when it is damaged. Sizes are
    // checked before anything is allocated for them.
    std::optional<std::string> readBlob(const std::string& hash, Bytes& content) const
    {
        auto q = db->cached("SELECT size, data FROM blobs WHERE hash = ?");
        q.bind(1, hash);
        if (!q.step())
            return "is missing";
        const std::int64_t size = q.int64(0);
        const Bytes packed = q.blob(1);
        const unsigned long long framed = ZSTD_getFrameContentSize(packed.data(), packed.size());
        if (size < 0 || size > MaxFileSize || framed != static_cast<unsigned long long>(size))
            return "has a damaged size";
        content.assign(static_cast<std::size_t>(size), 0);
        const std::size_t got = ZSTD_decompress(content.data(), content.size(), packed.data(), packed.size());
        if (ZSTD_isError(got) || got != content.size())
            return "cannot be read";
        if (blobHash(content) != hash)
            return "does not match its checksum";
        return std::nullopt;
    }

    Bytes versionContent(const Item& file, int number) const
    {
        Bytes content;
        if (const auto trouble = readBlob(blobAt(file.id, number), content))
            throw VSSError(VSS_E_DATABASE, "The SourceSafe database is damaged: the content of " + file.spec +
                                               " version " + std::to_string(number) + " " + *trouble);
        return content;
    }

    std::string blobAt(std::int64_t itemId, int number) const
    {
        auto q = db->cached("SELECT blob FROM versions WHERE item = ? AND number <= ? AND blob IS NOT NULL "
                             "ORDER BY number DESC LIMIT 1");
        q.bind(1, itemId).bind(2, number);
        if (!q.step())
            throw VSSError(VSS_E_NOT_FOUND, "Version " + std::to_string(number) + " not found");
        return q.text(0);
    }

    // Whether the content of version Number is an executable file (versions
    // from before the bit was kept are not).
    bool executableAt(std::int64_t itemId, int number) const
    {
        if (!hasExecutableColumn)
            return false;
        auto q = db->cached("SELECT executable FROM versions WHERE item = ? AND number <= ? AND blob IS NOT NULL "
                             "ORDER BY number DESC LIMIT 1");
        q.bind(1, itemId).bind(2, number);
        return q.step() && q.integer(0) != 0;
    }

    // ModTime: the local file's modification time for a new content (0: none).
    // Executable: the owner-execute bit of the content's file.
    int addVersion(std::int64_t itemId, const std::string& action, const std::string& comment,
                   const std::optional<std::string>& blob, const std::string& label = {},
                   const std::string& labelComment = {}, std::int64_t modTime = 0, bool executable = false)
    {
        const int number = latestNumber(itemId) + 1;
        auto q = db->cached("INSERT INTO versions(item, number, user, time, action, comment, label, label_comment, "
                             "modtime, executable, blob) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        q.bind(1, itemId).bind(2, number).bind(3, user).bind(4, now()).bind(5, action).bind(6, comment);
        q.bind(7, label).bind(8, labelComment).bind(9, modTime).bind(10, executable ? 1 : 0);
        if (blob)
            q.bind(11, *blob);
        else
            q.bindNull(11);
        q.run();
        return number;
    }

    // An entry of a project's history that adds a link to it (Added, Shared,
    // Recovered, moved in) or removes one (Deleted, moved away): versions.link
    // holds the link's id, negated for a removal, so the project's content at
    // any entry can be told.
    void addLinkEntry(std::int64_t projectId, std::int64_t link, bool adds, const std::string& action,
                      const std::string& comment)
    {
        addVersion(projectId, action, comment, std::nullopt);
        if (linkEntries)
            db->cached("UPDATE versions SET link = ? WHERE id = ?")
                .bind(1, adds ? link : -link).bind(2, db->lastInsertRowId()).run();
    }

    // The entry id at which version Number of an item was made.
    std::int64_t entryOf(std::int64_t itemId, int number) const
    {
        auto q = db->cached("SELECT id FROM versions WHERE item = ? AND number = ?");
        q.bind(1, itemId).bind(2, number);
        return q.step() ? q.int64(0) : 0;
    }

    // The items of Project as they were at entry Project.asOf, each at its
    // version of then: files added later are left out, files deleted later
    // are in. Links the store has no entries for (made before it kept them)
    // count when they are live and their item existed then.
    std::vector<Item> childrenAsOf(const Item& project) const
    {
        const std::int64_t at = project.asOf;
        std::vector<LinkRow> candidates;
        auto own = db->cached(std::string(LinkColumns) + "WHERE l.parent = ? ORDER BY l.name COLLATE NOCASE, l.id");
        own.bind(1, project.id);
        while (own.step())
            candidates.push_back(linkRow(own));
        if (linkEntries) {
            // Links moved away since then.
            auto gone = db->cached(std::string(LinkColumns) + "WHERE l.parent <> ? AND l.id IN "
                                   "(SELECT -link FROM versions WHERE item = ? AND link < 0)");
            gone.bind(1, project.id).bind(2, project.id);
            while (gone.step())
                candidates.push_back(linkRow(gone));
        }
        std::vector<Item> items;
        for (const LinkRow& link : candidates) {
            bool present = !link.deleted;
            if (linkEntries) {
                // The newest entry up to then decides.
                auto last = db->cached("SELECT link FROM versions WHERE item = ? AND link IN (?, ?) AND id <= ? "
                                       "ORDER BY id DESC LIMIT 1");
                last.bind(1, project.id).bind(2, link.link).bind(3, -link.link).bind(4, at);
                if (last.step()) {
                    present = last.int64(0) > 0;
                } else {
                    // Removed first afterwards: it was there; added first: not yet.
                    auto next = db->cached("SELECT link FROM versions WHERE item = ? AND link IN (?, ?) "
                                           "ORDER BY id LIMIT 1");
                    next.bind(1, project.id).bind(2, link.link).bind(3, -link.link);
                    if (next.step())
                        present = next.int64(0) < 0;
                }
            }
            if (!present)
                continue;
            auto then = db->cached("SELECT MAX(number) FROM versions WHERE item = ? AND id <= ?");
            then.bind(1, link.child).bind(2, at);
            if (!then.step() || then.isNull(0))
                continue; // made after that entry
            Item item = fromLink(project, link);
            item.deleted = false;
            item.atVersion = then.integer(0);
            item.asOf = item.isProject() ? at : 0;
            items.push_back(item);
        }
        return items;
    }

    bool usesKeywords(const Item& file) const
    {
        if (file.binary)
            return false;
        for (const auto& mask : ini.keywordMasks())
            if (matchesMask(file.name, mask))
                return true;
        return false;
    }

    // The text as stored: keyword files keep their keywords unexpanded.
    Bytes storedForm(const Item& file, const Bytes& local) const
    {
        return usesKeywords(file) && !isBinaryContent(local) ? bytesOf(collapseKeywords(textOf(local))) : local;
    }

    Bytes expanded(const Item& file, int number) const { return expandAt(file, number, versionContent(file, number)); }

    // A text in stored form with its keywords expanded as at version Number.
    Bytes expandAt(const Item& file, int number, Bytes raw) const
    {
        if (!usesKeywords(file) || isBinaryContent(raw))
            return raw;
        auto q = db->cached("SELECT user, time, comment FROM versions WHERE item = ? AND number = ?");
        q.bind(1, file.id).bind(2, number);
        const auto times = contentTimes(file.id, number);
        KeywordContext context;
        context.archive = file.spec;
        context.revision = std::to_string(number);
        if (q.step()) {
            context.author = q.text(0);
            context.date = formatTime(q.int64(1), "%d.%m.%y %H:%M");
            context.modtime = formatTime(times.modified, "%d.%m.%y %H:%M");
            context.justDate = formatTime(q.int64(1), "%d.%m.%y");
            context.history = "Version " + context.revision + " " + context.date + " " + context.author +
                              (q.text(2).empty() ? "" : " " + q.text(2));
        }
        return bytesOf(expandKeywords(textOf(raw), context));
    }

    // When the content of version Number was checked in and when its file was
    // last modified (the check-in time when that is not known); labels carry
    // the content of the version before them.
    struct ContentTimes {
        std::int64_t checkedIn = 0;
        std::int64_t modified = 0;
    };
    ContentTimes contentTimes(std::int64_t itemId, int number) const
    {
        auto q = db->cached("SELECT time, modtime FROM versions WHERE item = ? AND number <= ? AND label = '' "
                             "ORDER BY number DESC LIMIT 1");
        q.bind(1, itemId).bind(2, number);
        ContentTimes times;
        if (q.step()) {
            times.checkedIn = q.int64(0);
            times.modified = q.int64(1) > 0 ? q.int64(1) : times.checkedIn;
        }
        return times;
    }

    // ----- check-outs -----
    std::vector<Checkout> checkouts(std::int64_t itemId) const
    {
        auto q = db->cached("SELECT user, machine, local, project, comment, version, time, exclusive "
                             "FROM checkouts WHERE item = ? ORDER BY id");
        q.bind(1, itemId);
        std::vector<Checkout> list;
        while (q.step()) {
            Checkout c;
            c.user = q.text(0);
            c.machine = q.text(1);
            c.localPath = q.text(2);
            c.project = q.text(3);
            c.comment = q.text(4);
            c.version = q.integer(5);
            c.time = q.int64(6);
            c.exclusive = q.integer(7) != 0;
            list.push_back(c);
        }
        return list;
    }

    // The caller's check-out of an item as a row: its id and the version checked out.
    std::optional<std::pair<std::int64_t, int>> myCheckoutRow(std::int64_t itemId) const
    {
        auto q = db->cached("SELECT id, version FROM checkouts WHERE item = ? AND user = ? ORDER BY id LIMIT 1");
        q.bind(1, itemId).bind(2, user);
        if (!q.step())
            return std::nullopt;
        return std::make_pair(q.int64(0), q.integer(1));
    }

    std::optional<Checkout> myCheckout(std::int64_t itemId) const
    {
        for (const auto& c : checkouts(itemId))
            if (equalsNoCase(c.user, user))
                return c;
        return std::nullopt;
    }

    // ----- working folders -----
    std::optional<std::string> ownFolder(const Item& item) const
    {
        auto q = db->cached("SELECT folder FROM workfolds WHERE user = ? AND kind = ? AND key = ?");
        q.bind(1, user).bind(2, item.isProject() ? ProjectFolder : FileFolder);
        q.bind(3, item.isProject() ? item.id : item.link);
        if (q.step())
            return q.text(0);
        return std::nullopt;
    }

    // Below the user's working folder no link is followed for writing (the
    // working folder itself may be one). Local is checked folder by folder
    // from there; a path outside it is the caller's own and used as given.
    void requireNoFolderLink(const Item& file, const std::string& local) const
    {
        const auto path = walk(file.spec, true);
        if (!path)
            return;
        std::optional<std::string> root;
        for (auto it = path->rbegin(); it != path->rend() && !root; ++it)
            root = ownFolder(*it);
        if (!root)
            return;
        const fs::path base = fs::path(*root).lexically_normal();
        const fs::path folder = fs::path(local).parent_path().lexically_normal();
        if (!isInside(folder, base))
            return;
        fs::path current = base;
        for (const fs::path& part : folder.lexically_relative(base)) {
            if (part == ".")
                continue;
            current /= part;
            struct stat info {};
            if (::lstat(current.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
                throw VSSError(VSS_E_FILE, linkedFolderMessage({current.string()}));
        }
    }

    // ----- local copies -----
    static std::string localKey(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }

    bool isHere(const Checkout& checkout, const std::string& local) const
    {
        return !checkout.localPath.empty() && equalsNoCase(checkout.machine, machine) &&
               localKey(checkout.localPath) == localKey(local);
    }

    struct LocalCopy {
        std::int64_t item = 0;
        int version = 0;
        std::string backup;
        std::string backupHash;
    };

    std::optional<LocalCopy> localCopy(const std::string& local) const
    {
        auto q = db->cached("SELECT item, version, backup, backup_hash FROM localcopies WHERE machine = ? AND path = ?");
        q.bind(1, machine).bind(2, localKey(local));
        if (!q.step())
            return std::nullopt;
        return LocalCopy{q.int64(0), q.integer(1), q.text(2), q.text(3)};
    }

    // What a local file held when the stand-in wrote or took it in.
    struct LocalRecord {
        std::string local;
        std::int64_t item = 0;
        int version = 0;
        std::int64_t size = 0;
        std::int64_t mtime = 0; // ns
        std::string hash;
    };

    // Local as it is now, holding Content, taken from version Number of File.
    static std::optional<LocalRecord> observeLocal(const std::string& local, const Item& file, int number,
                                                   const Bytes& content)
    {
        struct stat info {};
        if (::stat(local.c_str(), &info) != 0)
            return std::nullopt;
        const std::int64_t mtime = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        return LocalRecord{local, file.id, number, static_cast<std::int64_t>(info.st_size), mtime, blobHash(content)};
    }

    // Inside the caller's transaction. A conflict backup recorded for the file stays recorded.
    void storeLocal(const LocalRecord& record)
    {
        db->cached("INSERT INTO localcopies(machine, path, item, version, size, mtime, hash) VALUES(?, ?, ?, ?, ?, ?, ?) "
                   "ON CONFLICT(machine, path) DO UPDATE SET item = excluded.item, version = excluded.version, "
                   "size = excluded.size, mtime = excluded.mtime, hash = excluded.hash")
            .bind(1, machine).bind(2, localKey(record.local)).bind(3, record.item).bind(4, record.version)
            .bind(5, record.size).bind(6, record.mtime).bind(7, record.hash).run();
    }

    // Records Local as holding Content, taken from version Number of File;
    // inside the caller's transaction, after the file was written.
    void recordLocal(const std::string& local, const Item& file, int number, const Bytes& content)
    {
        if (const auto record = observeLocal(local, file, number, content))
            storeLocal(*record);
    }

    // The version the text of Local came from: the caller's check-out's when
    // Local is that check-out's copy here, else the one recorded for Local.
    std::optional<int> baseOf(const Item& file, const std::string& local) const
    {
        if (auto mine = myCheckout(file.id); mine && isHere(*mine, local))
            return mine->version;
        if (auto copy = localCopy(local); copy && copy->item == file.id)
            return copy->version;
        return std::nullopt;
    }

    // Merges a local text into version Other from the version Base it came
    // from. Keyword files merge with their keywords collapsed on all three
    // sides, so expanded values never conflict; the result is in stored form.
    MergeResult mergeLocal(const Item& file, int base, int other, const Bytes& local) const
    {
        return mergeText(textOf(versionContent(file, base)), textOf(versionContent(file, other)),
                         textOf(storedForm(file, local)));
    }

    // Whether a text in stored form is the content of version Number.
    bool isContentOf(const Item& file, int number, const Bytes& stored) const
    {
        return !contentsDiffer(versionContent(file, number), stored, file.binary);
    }

    // ----- local files -----
    // What fetching a version into a local file comes to.
    struct Fetched {
        bool write = true;           // false: the local file stays as it is
        Bytes content;               // what the local file is to hold
        bool holdsIt = false;        // it holds exactly that already
        bool merged = false;         // Content is a merge with the user's changes
        std::optional<Bytes> saved;  // the merge conflicts: the user's text, saved beside
    };

    // Decides what fetching version Number of File into Local does with an
    // existing writeable local file that differs from it.
    Fetched fetch(const Item& file, int number, const std::string& local, std::int32_t flags) const
    {
        Fetched fetched;
        fetched.content = expanded(file, number);
        if (!fileExists(local) || !isWriteable(local))
            return fetched;
        const Bytes current = readFile(local);
        fetched.holdsIt = current == fetched.content;
        // Nothing to ask about when the copy holds no change of the user's.
        const bool changed = contentsDiffer(current, fetched.content, file.binary);
        if (fetched.holdsIt)
            return fetched;
        switch (flags & ReplaceMask) {
        case VSSFLAG_REPREPLACE:
            return fetched;
        case VSSFLAG_REPSKIP:
            fetched.write = false;
            return fetched;
        case VSSFLAG_REPMERGE: {
            if (!changed)
                return fetched;
            if (file.binary || isBinaryContent(current) || isBinaryContent(fetched.content))
                throw VSSError(VSS_E_BINARY_MERGE, "Binary file " + local + " cannot be merged");
            const auto base = baseOf(file, local);
            if (!base)
                throw VSSError(VSS_E_WRITEABLE, "The file " + local +
                                                    " is writeable and the version it came from is not known, so it "
                                                    "cannot be merged");
            const MergeResult merged = mergeLocal(file, *base, number, current);
            fetched.merged = true;
            fetched.content = expandAt(file, number, bytesOf(merged.text));
            if (merged.conflicts)
                fetched.saved = current;
            return fetched;
        }
        default:
            if (!changed)
                return fetched;
            throw VSSError(VSS_E_WRITEABLE, "The file " + local + " is writeable");
        }
    }

    // Where a conflicting local file's own text is saved: its name with the
    // merge backup extension in place of its own, never the file itself.
    std::string backupPathOf(const std::string& local) const
    {
        const std::string extension = ini.mergeBackupExtension();
        std::string backup = local;
        const auto dot = backup.rfind('.');
        const auto slash = backup.rfind('/');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            if (equalsNoCase(backup.substr(dot), extension))
                throw VSSError(VSS_E_INVALIDARG, "The merge backup extension " + extension + " is the extension of " +
                                                     local + " itself; set another one (ssadmin set "
                                                     "Merge_Backup_Extension)");
            backup.erase(dot);
        }
        return backup + extension;
    }

    struct Backup {
        std::string path;
        Bytes content;
    };

    // A merge's conflicts: the user's text Saved goes to the backup, Local
    // gets the merged text with the markers. A text that holds the markers
    // itself is the output of an interrupted merge: it never replaces the
    // backup, which holds the user's own text.
    Backup writeConflict(const std::string& local, const Bytes& saved, const Bytes& markers)
    {
        Backup backup{backupPathOf(local), saved};
        const bool executable = isExecutable(local);
        if (fileExists(backup.path) && holdsConflictMarkers(textOf(saved)))
            backup.content = readFile(backup.path);
        else
            writeFileAtomic(backup.path, saved, false, 0, executable);
        writeFileAtomic(local, markers, false, 0, executable);
        return backup;
    }

    // Records the conflict backup written beside Local (after recordLocal).
    void recordBackup(const std::string& local, const Backup& backup)
    {
        db->cached("UPDATE localcopies SET backup = ?, backup_hash = ? WHERE machine = ? AND path = ?")
            .bind(1, localKey(backup.path)).bind(2, blobHash(backup.content)).bind(3, machine).bind(4, localKey(local))
            .run();
    }

    // Once Local is checked in, its conflict backup has served: it is to be
    // removed (after the commit) while it still holds exactly what was saved
    // there; a backup changed since is left alone.
    std::optional<std::string> servedBackup(const std::string& local)
    {
        const auto copy = localCopy(local);
        if (!copy || copy->backup.empty())
            return std::nullopt;
        db->cached("UPDATE localcopies SET backup = '', backup_hash = '' WHERE machine = ? AND path = ?")
            .bind(1, machine).bind(2, localKey(local)).run();
        if (fileExists(copy->backup) && blobHash(readFile(copy->backup)) == copy->backupHash)
            return copy->backup;
        return std::nullopt;
    }

    // A local file the stand-in removes has no record left.
    void forgetLocal(const std::string& local)
    {
        db->cached("DELETE FROM localcopies WHERE machine = ? AND path = ?").bind(1, machine).bind(2, localKey(local)).run();
    }

    // Writes a fetched version with the time stamp the flags ask for.
    void writeLocal(const std::string& local, const Bytes& content, bool readOnly, std::int32_t flags,
                    std::int64_t itemId, int number)
    {
        const auto times = contentTimes(itemId, number);
        std::int64_t time = 0;
        if ((flags & TimeMask) == VSSFLAG_TIMEMOD)
            time = times.modified;
        else if ((flags & TimeMask) == VSSFLAG_TIMEUPD)
            time = times.checkedIn;
        writeFileAtomic(local, content, readOnly, time, executableAt(itemId, number), folderSyncs);
    }

    // Puts what Fetch decided into Local. A merged text keeps the user's
    // changes, so it stays writeable.
    std::optional<Backup> writeFetched(const std::string& local, const Item& file, int number, const Fetched& fetched,
                                       bool readOnly, std::int32_t flags)
    {
        if (fetched.saved)
            return writeConflict(local, *fetched.saved, fetched.content);
        if (fetched.holdsIt && isExecutable(local) == executableAt(file.id, number))
            setReadOnly(local, readOnly);
        else
            writeLocal(local, fetched.content, readOnly && !fetched.merged, flags, file.id, number);
        return std::nullopt;
    }

    // What a Get wrote into one local file, to be recorded after the files.
    struct GetRecord {
        LocalRecord copy;
        std::optional<Backup> backup;
        bool checkedOutHere = false; // the copy of the caller's check-out here
    };

    std::optional<GetRecord> getFile(const Item& file, const std::string& local, std::int32_t flags)
    {
        const int number = versionOf(file);
        const auto mine = myCheckout(file.id);
        const bool checkedOutHere = mine && isHere(*mine, local);
        const Fetched fetched = fetch(file, number, local, flags);
        if (!fetched.write)
            return std::nullopt;
        // A copy checked out here stays writeable.
        auto backup = writeFetched(local, file, number, fetched, !(flags & VSSFLAG_USERRONO) && !checkedOutHere, flags);
        const auto copy = observeLocal(local, file, number, fetched.content);
        if (!copy)
            return std::nullopt;
        return GetRecord{*copy, std::move(backup), checkedOutHere};
    }

    // Records what a Get wrote, in one transaction after its files: what is
    // recorded never runs ahead of them.
    void recordGets(const std::vector<GetRecord>& records)
    {
        if (records.empty())
            return;
        try {
            sqlite::Transaction tx(*db);
            for (const GetRecord& record : records) {
                storeLocal(record.copy);
                if (record.backup)
                    recordBackup(record.copy.local, *record.backup);
                // The copy of a check-out now comes from the fetched version: the base of its check-in.
                if (record.checkedOutHere)
                    db->cached("UPDATE checkouts SET version = ? WHERE item = ? AND user = ?")
                        .bind(1, record.copy.version).bind(2, record.copy.item).bind(3, user).run();
            }
            tx.commit();
        } catch (const sqlite::Error& e) {
            // A database that may only be read records nothing.
            if ((e.code() & 0xff) != SQLITE_READONLY)
                throw;
        }
    }

    // A writeable local file that would have to be asked about stops only
    // itself, a linked folder below Folder only what lies below it: the rest
    // is fetched, then one error names every such file and folder. Folder
    // itself may be a link, resolved once.
    void getProject(const Item& project, const std::string& folder, std::int32_t flags)
    {
        std::vector<std::string> kept, linked;
        std::vector<GetRecord> records;
        try {
            getProjectFiles(project, resolvedFolder(folder), flags, kept, linked, records);
        } catch (...) {
            recordGets(records);
            throw;
        }
        recordGets(records);
        std::string names;
        for (const std::string& path : kept)
            names += "\n  " + path;
        const std::string writeable = kept.size() == 1 ? "The file " + kept.front() + " is writeable"
                                      : std::to_string(kept.size()) + " writeable files were not replaced:" + names;
        if (!linked.empty())
            throw VSSError(VSS_E_FILE, linkedFolderMessage(linked) + (kept.empty() ? "" : "\n" + writeable));
        if (!kept.empty())
            throw VSSError(VSS_E_WRITEABLE, writeable);
    }

    void getProjectFiles(const Item& project, const std::string& folder, std::int32_t flags,
                         std::vector<std::string>& kept, std::vector<std::string>& linked,
                         std::vector<GetRecord>& records)
    {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) == 0) {
            if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode))
                throw VSSError(VSS_E_FILE, "The folder " + folder + " is not a folder");
        } else if (::mkdir(folder.c_str(), 0755) != 0) {
            throw VSSError(VSS_E_FILE, "The folder " + folder + " could not be created: " + std::strerror(errno));
        }
        const std::vector<Item> items = project.asOf > 0 ? childrenAsOf(project) : children(project, false);
        std::set<std::string> files;
        for (const Item& item : items)
            if (!item.isProject())
                files.insert(item.name);
        removeLeftoverTemporaries(folder, files);
        for (const Item& item : items) {
            // Stored names were checked when they were made; check again so a
            // damaged store can never write outside the target folder.
            checkName(item.name);
            const std::string target = joinPath(folder, item.name);
            if (item.isProject()) {
                if (!(flags & VSSFLAG_RECURSYES))
                    continue;
                if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
                    linked.push_back(target);
                else
                    getProjectFiles(item, target, flags, kept, linked, records);
                continue;
            }
            if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
                ::unlink(target.c_str()); // replace the link itself, never its target
            try {
                if (auto record = getFile(item, target, flags))
                    records.push_back(std::move(*record));
            } catch (const VSSError& e) {
                if (e.Code() != VSS_E_WRITEABLE)
                    throw;
                kept.push_back(target);
            }
        }
    }

    // Freed: the contents of the versions removed, for removeUnusedBlobs().
    void destroySubtree(std::int64_t linkId, std::int64_t itemId, int type, std::set<std::string>& freed)
    {
        if (type == static_cast<int>(ItemType::Project)) {
            auto q = db->cached("SELECT l.id, l.child, i.type FROM links l JOIN items i ON i.id = l.child "
                                 "WHERE l.parent = ?");
            q.bind(1, itemId);
            std::vector<std::tuple<std::int64_t, std::int64_t, int>> below;
            while (q.step())
                below.emplace_back(q.int64(0), q.int64(1), q.integer(2));
            for (auto [l, i, t] : below)
                destroySubtree(l, i, t, freed);
        }
        db->cached("DELETE FROM links WHERE id = ?").bind(1, linkId).run();
        db->cached("DELETE FROM workfolds WHERE kind = ? AND key = ?").bind(1, FileFolder).bind(2, linkId).run();
        auto left = db->cached("SELECT COUNT(*) FROM links WHERE child = ?");
        left.bind(1, itemId);
        left.step();
        if (left.integer(0) == 0) {
            db->cached("DELETE FROM checkouts WHERE item = ?").bind(1, itemId).run();
            auto blobs = db->cached("SELECT blob FROM versions WHERE item = ? AND blob IS NOT NULL");
            blobs.bind(1, itemId);
            while (blobs.step())
                freed.insert(blobs.text(0));
            db->cached("DELETE FROM versions WHERE item = ?").bind(1, itemId).run();
            db->cached("DELETE FROM localcopies WHERE item = ?").bind(1, itemId).run();
            db->cached("DELETE FROM workfolds WHERE kind = ? AND key = ?").bind(1, ProjectFolder).bind(2, itemId).run();
            db->cached("DELETE FROM items WHERE id = ?").bind(1, itemId).run();
        }
    }

    // The first file at or below Item that someone holds checked out, and its holder.
    std::optional<std::pair<Item, std::string>> firstCheckedOut(const Item& item) const
    {
        if (!item.isProject()) {
            const auto list = checkouts(item.id);
            if (list.empty())
                return std::nullopt;
            return std::make_pair(item, list.front().user);
        }
        for (const Item& child : children(item, false))
            if (auto found = firstCheckedOut(child))
                return found;
        return std::nullopt;
    }

    // Removes the contents of Freed that no version uses any more (shares,
    // branches and equal files keep theirs).
    void removeUnusedBlobs(std::set<std::string> freed)
    {
        auto used = db->cached("SELECT DISTINCT blob FROM versions WHERE blob IS NOT NULL");
        while (used.step() && !freed.empty())
            freed.erase(used.text(0));
        for (const std::string& hash : freed)
            db->cached("DELETE FROM blobs WHERE hash = ?").bind(1, hash).run();
    }

    void requireLiveNameFree(const Item& project, const std::string& name) const
    {
        if (child(project, name, false))
            throw VSSError(VSS_E_EXISTS, "An item with the name " + childSpec(project.spec, name) + " already exists");
    }

    // A new file in Parent with its first version; inside the caller's transaction.
    Item insertFile(const Item& parent, const std::string& name, const Bytes& content, bool binary,
                    const std::string& comment, std::int64_t modTime, bool executable)
    {
        checkName(name);
        if (!parent.isProject() || parent.deleted)
            throw VSSError(VSS_E_INVALIDARG, parent.spec + " is not an existing project");
        requireLiveNameFree(parent, name);
        Item file;
        file.id = insertItem(ItemType::File, binary);
        file.link = insertLink(parent.id, file.id, name, 0);
        file.parentId = parent.id;
        file.name = name;
        file.spec = childSpec(parent.spec, name);
        file.binary = binary;
        addVersion(file.id, "Created", comment, storeBlob(storedForm(file, content), file.spec), {}, {}, modTime,
                   executable);
        addLinkEntry(parent.id, file.link, true, "Added " + name, comment);
        return file;
    }

    std::int64_t insertLink(std::int64_t parent, std::int64_t child, const std::string& name, int pinned)
    {
        auto q = db->cached("INSERT INTO links(parent, child, name, pinned) VALUES(?, ?, ?, ?)");
        q.bind(1, parent).bind(2, child).bind(3, name).bind(4, pinned);
        q.run();
        return db->lastInsertRowId();
    }

    // Stores made before an index was added get it on first open. It only
    // speeds look-ups up, so a store that cannot take it now works without.
    void addMissingIndexes()
    {
        try {
            auto q = db->cached("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'checkouts_item'");
            if (q.step())
                return;
            sqlite::Transaction tx(*db);
            db->exec("CREATE INDEX IF NOT EXISTS checkouts_item ON checkouts(item)");
            tx.commit();
        } catch (const sqlite::Error&) {
        }
    }

    // Stores made before local copies were recorded get the table on first
    // open; one that cannot take it now (read-only) records nothing.
    void addLocalCopies()
    {
        try {
            auto q = db->cached("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'localcopies'");
            if (q.step())
                return;
            sqlite::Transaction tx(*db);
            db->exec(LocalCopiesSchema);
            tx.commit();
        } catch (const sqlite::Error&) {
        }
    }

    // Stores made before a column of versions was added get it on first open;
    // false when one cannot take it now (read-only), which is read without.
    bool addVersionsColumn(const std::string& name, const std::string& definition)
    {
        const std::string present = "SELECT 1 FROM pragma_table_info('versions') WHERE name = '" + name + "'";
        try {
            if (db->prepare(present).step())
                return true;
            sqlite::Transaction tx(*db);
            // Another process may have added it meanwhile.
            if (!db->prepare(present).step())
                db->exec("ALTER TABLE versions ADD COLUMN " + name + " " + definition);
            tx.commit();
            return true;
        } catch (const sqlite::Error&) {
            return false;
        }
    }

    // Without versions.link, projects' old contents are guessed; without
    // versions.executable, no version is executable.
    void addMissingColumns()
    {
        linkEntries = addVersionsColumn("link", "INTEGER NOT NULL DEFAULT 0");
        hasExecutableColumn = addVersionsColumn("executable", "INTEGER NOT NULL DEFAULT 0");
    }

    std::int64_t insertItem(ItemType type, bool binary)
    {
        auto q = db->cached("INSERT INTO items(type, binary) VALUES(?, ?)");
        q.bind(1, static_cast<int>(type)).bind(2, binary ? 1 : 0);
        q.run();
        return db->lastInsertRowId();
    }
};

// ----- creation and opening -----

std::string Database::findIni(const std::string& folderOrIni)
{
    return guarded([&]() -> std::string {
        std::error_code ec;
        if (fs::is_regular_file(folderOrIni, ec))
            return folderOrIni;
        fs::path folder = folderOrIni;
        std::string wanted = "srcsafe.ini";
        if (!fs::is_directory(folder, ec)) {
            wanted = toLower(folder.filename().string());
            folder = folder.parent_path();
            if (folder.empty() || !fs::is_directory(folder, ec))
                return {};
        }
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (toLower(entry.path().filename().string()) == wanted && entry.is_regular_file(ec))
                return entry.path().string();
        return {};
    });
}

std::string Database::create(const std::string& folder)
{
    return guarded([&]() -> std::string {
        initSodium();
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (!fs::is_directory(folder, ec))
            throw VSSError(VSS_E_FILE, "The folder " + folder + " could not be created");
        if (!findIni(folder).empty() && fs::is_directory(folder, ec))
            throw VSSError(VSS_E_EXISTS, "A SourceSafe database already exists in " + folder);
        const std::string data = joinPath(folder, "data");
        fs::create_directories(data, ec);
        if (ec)
            throw VSSError(VSS_E_FILE, "The folder " + data + " could not be created: " + ec.message());
        {
            sqlite::Database db(joinPath(data, StoreFileName), sqlite::Database::Mode::ReadWriteCreate,
                                StoreBusyTimeoutMs, StoreDurability);
            sqlite::Transaction tx(db);
            db.exec(Schema);
            db.exec(LocalCopiesSchema);
            db.prepare("INSERT INTO items(id, type) VALUES(?, ?)")
                .bind(1, RootId).bind(2, static_cast<int>(ItemType::Project)).run();
            db.prepare("INSERT INTO versions(item, number, user, time, action) VALUES(?, 1, 'Admin', ?, 'Created')")
                .bind(1, RootId).bind(2, now()).run();
            db.prepare("INSERT INTO users(name, hash) VALUES('Admin', ?)").bind(1, hashPassword("")).run();
            tx.commit();
        }
        const std::string ini = joinPath(folder, "SrcSafe.ini");
        const std::string text = "; The SourceSafe database.\nData_Path = data\nMultiple_Checkouts = No\n";
        writeFileAtomic(ini, bytesOf(text), false, 0);
        return ini;
    });
}

Database::Database(const std::string& iniPath) : d(std::make_unique<Impl>())
{
    initSodium();
    d->iniPath = findIni(iniPath);
    if (d->iniPath.empty())
        throw VSSError(VSS_E_DATABASE, "File " + iniPath + " not found");
    d->ini = IniFile::read(d->iniPath);
    const fs::path folder = fs::absolute(fs::path(d->iniPath)).parent_path();
    fs::path data = d->ini.value("Data_Path").value_or("data");
    if (data.is_relative())
        data = folder / data;
    std::error_code ec;
    const fs::path realData = fs::weakly_canonical(data, ec);
    const fs::path realFolder = fs::weakly_canonical(folder, ec);
    if (!isInside(realData, realFolder) || realData.lexically_normal() == realFolder.lexically_normal())
        throw VSSError(VSS_E_DATABASE, "The data folder " + data.string() + " lies outside the database folder");
    d->dataFolder = realData.string();
    const std::string store = joinPath(d->dataFolder, StoreFileName);
    if (!fileExists(store))
        throw VSSError(VSS_E_DATABASE, "The SourceSafe database " + store + " is missing");
    try {
        d->db = openStore(store);
        d->db->exec("SELECT COUNT(*) FROM items");
        // Destroyed content must not stay readable in freed pages.
        d->db->exec("PRAGMA secure_delete=ON");
        d->lookups.watch(d->db->handle());
    } catch (const sqlite::Error& e) {
        if (e.isCorrupt())
            throw VSSError(VSS_E_DATABASE, std::string("The SourceSafe database is damaged: ") + e.what());
        throw VSSError(VSS_E_DATABASE, "The SourceSafe database " + store + " could not be opened: " + e.what());
    }
    d->addMissingIndexes();
    d->addLocalCopies();
    d->addMissingColumns();
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    d->machine = host;
}

Database::~Database() = default;

void Database::logOn(const std::string& user, const std::string& password)
{
    return guarded([&]() -> void {
        if (password.size() > MaxPasswordLength)
            throw VSSError(VSS_E_PASSWORD_TOO_LONG, "Password too long");
        auto q = d->db->cached("SELECT name, hash FROM users WHERE name = ?");
        q.bind(1, user);
        const bool known = q.step();
        const std::string hash = known ? q.text(1) : UnknownUserHash;
        const bool match = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
        if (!known || !match)
            throw VSSError(VSS_E_LOGON_FAILED, LogOnFailed);
        d->user = q.text(0);
        d->loggedOn = true;
    });
}

bool Database::loggedOn() const { return d->loggedOn; }
const std::string& Database::userName() const { return d->user; }
const std::string& Database::iniPath() const { return d->iniPath; }
std::string Database::folder() const { return fs::absolute(fs::path(d->iniPath)).parent_path().string(); }
std::string Database::dataFolder() const { return d->dataFolder; }
const IniFile& Database::ini() const { return d->ini; }
void Database::reloadIni() { d->ini = IniFile::read(d->iniPath); }
void Database::setMachine(const std::string& machine) { d->machine = machine; }

// ----- users and options -----

void Database::addUser(const std::string& name, const std::string& password)
{
    return guarded([&]() -> void {
        if (!isValidItemName(name) || name.size() > MaxUserNameLength || name.find(',') != std::string::npos)
            throw VSSError(VSS_E_BAD_NAME, "\"" + name + "\" is not a valid user name");
        if (password.size() > MaxPasswordLength)
            throw VSSError(VSS_E_PASSWORD_TOO_LONG, "Password too long for user " + name);
        const std::string hash = hashPassword(password);
        sqlite::Transaction tx(*d->db);
        auto exists = d->db->cached("SELECT 1 FROM users WHERE name = ?");
        exists.bind(1, name);
        if (exists.step())
            throw VSSError(VSS_E_EXISTS, "User " + name + " already exists");
        d->db->cached("INSERT INTO users(name, hash) VALUES(?, ?)").bind(1, name).bind(2, hash).run();
        tx.commit();
    });
}

void Database::deleteUser(const std::string& name)
{
    return guarded([&]() -> void {
        if (equalsNoCase(name, "Admin"))
            throw VSSError(VSS_E_INVALIDARG, "The Admin user cannot be deleted");
        sqlite::Transaction tx(*d->db);
        d->db->cached("DELETE FROM users WHERE name = ?").bind(1, name).run();
        if (d->db->changes() == 0)
            throw VSSError(VSS_E_NOT_FOUND, "User " + name + " not found");
        d->db->cached("DELETE FROM workfolds WHERE user = ?").bind(1, name).run();
        tx.commit();
    });
}

void Database::setPassword(const std::string& name, const std::string& password)
{
    return guarded([&]() -> void {
        if (password.size() > MaxPasswordLength)
            throw VSSError(VSS_E_PASSWORD_TOO_LONG, "Password too long for user " + name);
        const std::string hash = hashPassword(password);
        sqlite::Transaction tx(*d->db);
        d->db->cached("UPDATE users SET hash = ? WHERE name = ?").bind(1, hash).bind(2, name).run();
        if (d->db->changes() == 0)
            throw VSSError(VSS_E_NOT_FOUND, "User " + name + " not found");
        tx.commit();
    });
}

std::vector<std::string> Database::users() const
{
    return guarded([&]() -> std::vector<std::string> {
        auto q = d->db->cached("SELECT name FROM users ORDER BY name COLLATE NOCASE");
        std::vector<std::string> names;
        while (q.step())
            names.push_back(q.text(0));
        return names;
    });
}

void Database::setIniOption(const std::string& key, const std::string& value)
{
    return guarded([&]() -> void {
        if (key.empty() || key.find_first_of("=\r\n") != std::string::npos || key[0] == '#' || key[0] == ';'
            || value.find_first_of("\r\n") != std::string::npos)
            throw VSSError(VSS_E_INVALIDARG, "Invalid option " + key);
        if (equalsNoCase(key, "Data_Path"))
            throw VSSError(VSS_E_INVALIDARG, "Data_Path cannot be changed");
        const bool extension = equalsNoCase(key, "Merge_Backup_Extension");
        IniFile::setValue(d->iniPath, key, extension ? IniFile::checkedMergeBackupExtension(value) : value);
        reloadIni();
    });
}

std::string Database::currentProject() const
{
    return guarded([&]() -> std::string {
        if (!d->loggedOn)
            return "$/";
        auto q = d->db->cached("SELECT current_project FROM users WHERE name = ?");
        q.bind(1, d->user);
        return q.step() ? q.text(0) : std::string("$/");
    });
}

void Database::setCurrentProject(const std::string& spec)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item project = item(spec, false);
        if (!project.isProject())
            throw VSSError(VSS_E_INVALIDARG, project.spec + " is not a project");
        sqlite::Transaction tx(*d->db);
        d->db->cached("UPDATE users SET current_project = ? WHERE name = ?").bind(1, project.spec).bind(2, d->user).run();
        tx.commit();
    });
}

// ----- look-ups -----

std::optional<Item> Database::find(const std::string& spec, bool includeDeleted) const
{
    return guarded([&]() -> std::optional<Item> {
        auto path = d->walk(spec, includeDeleted);
        if (!path)
            return std::nullopt;
        return path->back();
    });
}

Item Database::item(const std::string& spec, bool includeDeleted) const
{
    return guarded([&]() -> Item {
        if (auto found = find(spec, includeDeleted))
            return *found;
        throw VSSError(VSS_E_NOT_FOUND, d->absoluteSpec(spec) + " is not an existing filename or project");
    });
}

Item Database::refresh(const Item& item) const
{
    return guarded([&] { return d->refresh(item); });
}
std::optional<Item> Database::parent(const Item& item) const
{
    return guarded([&] { return d->parentOf(d->refresh(item)); });
}

std::vector<Item> Database::children(const Item& project, bool includeDeleted) const
{
    return guarded([&]() -> std::vector<Item> {
        const Item fresh = d->refresh(project);
        if (!fresh.isProject())
            return {};
        return d->children(fresh, includeDeleted);
    });
}

std::vector<Item> Database::links(const Item& file) const
{
    return guarded([&]() -> std::vector<Item> {
        const Item fresh = d->refresh(file);
        if (fresh.isProject())
            return {fresh};
        auto q = d->db->cached("SELECT id, parent FROM links WHERE child = ? AND deleted = 0 ORDER BY id");
        q.bind(1, fresh.id);
        std::vector<std::pair<std::int64_t, std::int64_t>> rows;
        while (q.step())
            rows.emplace_back(q.int64(0), q.int64(1));
        std::vector<Item> result;
        for (auto [link, parentId] : rows) {
            auto project = d->projectById(parentId);
            if (!project || project->deleted)
                continue;
            auto row = d->db->cached(std::string(Impl::LinkColumns) + "WHERE l.id = ?");
            row.bind(1, link);
            if (row.step())
                result.push_back(d->fromRow(*project, row));
        }
        return result;
    });
}

int Database::versionNumber(const Item& item) const
{
    return guarded([&] { return d->versionOf(d->refresh(item)); });
}

Item Database::atVersion(const Item& item, int number) const
{
    return guarded([&]() -> Item {
        Item fresh = d->refresh(item);
        if (number < 1 || number > d->latestNumber(fresh.id))
            throw VSSError(VSS_E_NOT_FOUND, "Version " + std::to_string(number) + " of " + fresh.spec + " not found");
        fresh.atVersion = number;
        fresh.asOf = fresh.isProject() ? d->entryOf(fresh.id, number) : 0;
        return fresh;
    });
}

Item Database::atLabel(const Item& item, const std::string& label) const
{
    return guarded([&]() -> Item {
        Item fresh = d->refresh(item);
        // The item's own label or one of a project above, whichever was applied last:
        // a label moved to a newer version stands there.
        std::int64_t newest = 0;
        const auto newestLabel = [&](std::int64_t itemId) {
            auto q = d->db->cached("SELECT id FROM versions WHERE item = ? AND label = ? ORDER BY id DESC LIMIT 1");
            q.bind(1, itemId).bind(2, label);
            if (q.step())
                newest = std::max(newest, q.int64(0));
        };
        newestLabel(fresh.id);
        if (!fresh.isRoot())
            if (auto path = d->walk(parentSpecOf(fresh.spec), true))
                for (const Item& project : *path)
                    newestLabel(project.id);
        // A label stands for the item's version current when it was applied.
        auto at = d->db->cached("SELECT MAX(number) FROM versions WHERE item = ? AND id <= ?");
        at.bind(1, fresh.id).bind(2, newest);
        if (newest == 0 || !at.step() || at.isNull(0))
            throw VSSError(VSS_E_NOT_FOUND, "Version not found: label " + label);
        fresh.atVersion = at.integer(0);
        fresh.asOf = fresh.isProject() ? newest : 0;
        return fresh;
    });
}

// ----- items and content -----

Item Database::addFileContent(const Item& project, const std::string& name, const Bytes& content, bool binary,
                              const std::string& comment)
{
    return guarded([&]() -> Item {
        d->requireUser();
        const Item parent = d->refresh(project);
        sqlite::Transaction tx(*d->db);
        const Item file = d->insertFile(parent, name, content, binary, comment, 0, false);
        tx.commit();
        return file;
    });
}

Item Database::addFile(const Item& project, const std::string& localPath, const std::string& comment,
                       std::int32_t flags)
{
    return guarded([&]() -> Item {
        d->requireUser();
        requireStorableFile(localPath);
        const Bytes content = readFile(localPath);
        bool binary = isBinaryContent(content);
        if ((flags & BinaryMask) == VSSFLAG_BINBINARY)
            binary = true;
        else if ((flags & BinaryMask) == VSSFLAG_BINTEXT)
            binary = false;
        const Item parent = d->refresh(project);
        const bool keep = flags & VSSFLAG_KEEPYES;
        sqlite::Transaction tx(*d->db);
        const Item file = d->insertFile(parent, fileNameOf(localPath), content, binary, comment,
                                        modificationTime(localPath), isExecutable(localPath));
        if (keep)
            d->db->cached("INSERT INTO checkouts(item, user, machine, local, project, version, time, comment, exclusive) "
                           "VALUES(?, ?, ?, ?, ?, 1, ?, ?, 1)")
                .bind(1, file.id).bind(2, d->user).bind(3, d->machine).bind(4, localPath)
                .bind(5, parentSpecOf(file.spec)).bind(6, now()).bind(7, comment).run();
        const bool remove = !keep && (flags & DeleteMask) == VSSFLAG_DELYES;
        if (!keep && !remove)
            setReadOnly(localPath, !(flags & VSSFLAG_USERRONO));
        if (remove)
            d->forgetLocal(localPath);
        else
            d->recordLocal(localPath, file, 1, content);
        tx.commit();
        if (remove)
            ::unlink(localPath.c_str());
        return file;
    });
}

Item Database::newProject(const Item& parent, const std::string& name, const std::string& comment)
{
    return guarded([&]() -> Item {
        d->requireUser();
        checkName(name);
        const Item above = d->refresh(parent);
        if (!above.isProject() || above.deleted)
            throw VSSError(VSS_E_INVALIDARG, above.spec + " is not an existing project");
        sqlite::Transaction tx(*d->db);
        d->requireLiveNameFree(above, name);
        Item project;
        project.type = ItemType::Project;
        project.id = d->insertItem(ItemType::Project, false);
        project.link = d->insertLink(above.id, project.id, name, 0);
        project.parentId = above.id;
        project.name = name;
        project.spec = childSpec(above.spec, name);
        d->addVersion(project.id, "Created", comment, std::nullopt);
        d->addLinkEntry(above.id, project.link, true, "Added " + name, comment);
        tx.commit();
        return project;
    });
}

Bytes Database::content(const Item& file, int version) const
{
    return guarded([&]() -> Bytes {
        const Item fresh = d->refresh(file);
        return d->versionContent(fresh, version > 0 ? version : d->versionOf(file));
    });
}

Bytes Database::expandedContent(const Item& file, int version) const
{
    return guarded([&]() -> Bytes {
        const Item fresh = d->refresh(file);
        return d->expanded(fresh, version > 0 ? version : d->versionOf(file));
    });
}

void Database::setBinary(const Item& file, bool binary)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(file);
        sqlite::Transaction tx(*d->db);
        d->db->cached("UPDATE items SET binary = ? WHERE id = ?").bind(1, binary ? 1 : 0).bind(2, fresh.id).run();
        tx.commit();
    });
}

Item Database::rename(const Item& item, const std::string& newName)
{
    return guarded([&]() -> Item {
        d->requireUser();
        checkName(newName);
        const Item fresh = d->refresh(item);
        if (fresh.isRoot())
            throw VSSError(VSS_E_INVALIDARG, "The root project cannot be renamed");
        const Item above = *d->parentOf(fresh);
        sqlite::Transaction tx(*d->db);
        if (!equalsNoCase(newName, fresh.name))
            d->requireLiveNameFree(above, newName);
        d->db->cached("UPDATE links SET name = ? WHERE id = ?").bind(1, newName).bind(2, fresh.link).run();
        d->addVersion(above.id, "Renamed " + fresh.name + " to " + newName, "", std::nullopt);
        tx.commit();
        Item renamed = fresh;
        renamed.name = newName;
        renamed.spec = childSpec(above.spec, newName);
        return d->refresh(renamed);
    });
}

Item Database::move(const Item& project, const Item& newParent)
{
    return guarded([&]() -> Item {
        d->requireUser();
        const Item moved = d->refresh(project);
        const Item target = d->refresh(newParent);
        if (!moved.isProject() || moved.isRoot() || !target.isProject() || target.deleted)
            throw VSSError(VSS_E_INVALIDARG, "Only projects can be moved into projects");
        if (target.spec == moved.spec || startsWithNoCase(target.spec, moved.spec + "/"))
            throw VSSError(VSS_E_INVALIDARG, "A project cannot be moved below itself");
        const Item oldParent = *d->parentOf(moved);
        sqlite::Transaction tx(*d->db);
        d->requireLiveNameFree(target, moved.name);
        d->db->cached("UPDATE links SET parent = ? WHERE id = ?").bind(1, target.id).bind(2, moved.link).run();
        d->addLinkEntry(oldParent.id, moved.link, false, "Moved " + moved.name + " to " + target.spec, "");
        d->addLinkEntry(target.id, moved.link, true, "Moved " + moved.name + " from " + oldParent.spec, "");
        tx.commit();
        Item there = moved;
        there.parentId = target.id;
        there.spec = childSpec(target.spec, moved.name);
        return d->refresh(there);
    });
}

// ----- file operations -----

void Database::get(const Item& item, const std::string& localPath, std::int32_t flags)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(item);
        if (localPath.empty())
            throw VSSError(VSS_E_INVALIDARG, "No local path given for " + fresh.spec);
        if (fresh.isProject()) {
            // Each folder is synced once, when every file of the Get is written.
            const Impl::FolderSyncScope batch(*d);
            d->getProject(fresh, localPath, flags);
        } else {
            const fs::path local(localPath);
            d->requireNoFolderLink(fresh, localPath);
            removeLeftoverTemporaries(local.parent_path().string(), {local.filename().string()});
            if (auto record = d->getFile(fresh, localPath, flags))
                d->recordGets({std::move(*record)});
        }
    });
}

void Database::makeLocalFolder(const Item& file, const std::string& localPath) const
{
    return guarded([&]() -> void {
        d->requireNoFolderLink(d->refresh(file), localPath);
        const fs::path folder = fs::path(localPath).parent_path();
        std::error_code ec;
        if (!folder.empty() && !fs::create_directories(folder, ec) && ec)
            throw VSSError(VSS_E_FILE, "The folder " + folder.string() + " could not be created: " + ec.message());
    });
}

void Database::checkout(const Item& file, const std::string& comment, const std::string& localPath,
                        std::int32_t flags)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(file);
        if (fresh.isProject())
            throw VSSError(VSS_E_INVALIDARG, "Projects cannot be checked out: " + fresh.spec);
        if (fresh.deleted)
            throw VSSError(VSS_E_NOT_FOUND, fresh.spec + " has been deleted");
        if (fresh.pinnedVersion > 0)
            throw VSSError(VSS_E_PINNED, "File " + fresh.spec + " is pinned and cannot be checked out");
        const bool exclusive = !d->ini.multipleCheckouts() || !(flags & VSSFLAG_CHKEXCLUSIVENO);
        const bool fetch = !(flags & VSSFLAG_GETNO) && !localPath.empty();
        if (fetch)
            d->requireNoFolderLink(fresh, localPath);

        sqlite::Transaction tx(*d->db);
        const int latest = d->latestNumber(fresh.id);
        const int version = fresh.atVersion > 0 ? fresh.atVersion : latest;
        for (const auto& other : d->checkouts(fresh.id)) {
            if (equalsNoCase(other.user, d->user))
                throw VSSError(VSS_E_CHECKED_OUT, "You currently have file " + fresh.spec + " checked out");
            if (exclusive || other.exclusive)
                throw VSSError(VSS_E_CHECKED_OUT, "File " + fresh.spec + " is checked out by " + other.user);
        }
        std::optional<Impl::Fetched> fetched;
        if (fetch)
            fetched = d->fetch(fresh, version, localPath, flags);
        d->db->cached("INSERT INTO checkouts(item, user, machine, local, project, version, time, comment, exclusive) "
                       "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(1, fresh.id).bind(2, d->user).bind(3, d->machine).bind(4, localPath).bind(5, parentSpecOf(fresh.spec))
            .bind(6, version).bind(7, now()).bind(8, comment).bind(9, exclusive ? 1 : 0).run();
        // The copy is written before the commit: a check-out never goes without it.
        if (fetched && fetched->write) {
            const auto backup = d->writeFetched(localPath, fresh, version, *fetched, false, flags);
            d->recordLocal(localPath, fresh, version, fetched->content);
            if (backup)
                d->recordBackup(localPath, *backup);
        } else if (fetched && fileExists(localPath)) {
            setReadOnly(localPath, false);
        }
        tx.commit();
    });
}

CheckinResult Database::checkin(const Item& file, const std::string& comment, const std::string& localPath,
                                std::int32_t flags, bool allowConflictMarkers)
{
    return guarded([&]() -> CheckinResult {
        d->requireUser();
        const Item fresh = d->refresh(file);
        if (fresh.isProject())
            throw VSSError(VSS_E_INVALIDARG, "Projects cannot be checked in: " + fresh.spec);
        if (fresh.deleted)
            throw VSSError(VSS_E_NOT_FOUND, fresh.spec + " has been deleted");
        const auto seen = d->myCheckoutRow(fresh.id);
        const std::string notCheckedOut = "File " + fresh.spec + " is not checked out";
        if (!seen)
            throw VSSError(VSS_E_NOT_CHECKED_OUT, notCheckedOut);
        const std::string local = localPath.empty() ? d->myCheckout(fresh.id)->localPath : localPath;
        d->requireNoFolderLink(fresh, local);
        requireStorableFile(local);
        Bytes text = readFile(local);
        if (!allowConflictMarkers && !fresh.binary && !isBinaryContent(text) && holdsConflictMarkers(textOf(text)))
            throw VSSError(VSS_E_CONFLICT_MARKERS, "The file " + local +
                                                       " still holds merge conflict markers; resolve them before "
                                                       "checking it in");
        const bool executable = isExecutable(local);
        const bool keep = flags & VSSFLAG_KEEPYES;
        const bool readOnly = !keep && !(flags & VSSFLAG_USERRONO);
        CheckinResult result = CheckinResult::CheckedIn;

        sqlite::Transaction tx(*d->db);
        // Another process may have checked this check-out in since it was read: exactly one check-in wins.
        if (d->myCheckoutRow(fresh.id) != seen)
            throw VSSError(VSS_E_NOT_CHECKED_OUT, notCheckedOut);
        const auto [checkoutId, base] = *seen;
        const int latest = d->latestNumber(fresh.id);
        if (base < latest && d->blobAt(fresh.id, base) != d->blobAt(fresh.id, latest)) {
            if (fresh.binary || isBinaryContent(text))
                throw VSSError(VSS_E_BINARY_MERGE, "File " + fresh.spec +
                                                       " is binary and changed since it was checked out; it cannot be merged");
            const MergeResult merged = d->mergeLocal(fresh, base, latest, text);
            if (merged.conflicts) {
                d->db->cached("UPDATE checkouts SET version = ? WHERE id = ?").bind(1, latest).bind(2, checkoutId).run();
                const Bytes markers = d->expandAt(fresh, latest, bytesOf(merged.text));
                const Impl::Backup backup = d->writeConflict(local, text, markers);
                d->recordLocal(local, fresh, latest, markers);
                d->recordBackup(local, backup);
                tx.commit();
                return CheckinResult::Conflicts;
            }
            text = bytesOf(merged.text);
            result = CheckinResult::Merged;
        }
        const Bytes stored = d->storedForm(fresh, text);
        const bool merged = result == CheckinResult::Merged;
        int number = latest;
        if (d->isContentOf(fresh, latest, stored) && d->executableAt(fresh.id, latest) == executable &&
            (flags & UpdateMask) == VSSFLAG_UPDUNCH) {
            result = CheckinResult::Unchanged;
        } else {
            number = d->addVersion(fresh.id, "Checked in " + parentSpecOf(fresh.spec), comment,
                                   d->storeBlob(stored, local), {}, {}, modificationTime(local), executable);
        }
        if (keep)
            d->db->cached("UPDATE checkouts SET version = ?, comment = ? WHERE id = ?")
                .bind(1, number).bind(2, comment).bind(3, checkoutId).run();
        else
            d->db->cached("DELETE FROM checkouts WHERE id = ?").bind(1, checkoutId).run();
        // The local copy gets its text before the commit, so it never lags what
        // the store says it holds, and its attribute after: a read-only copy
        // is always one the store holds.
        const bool remove = !keep && (flags & DeleteMask) == VSSFLAG_DELYES;
        if (!remove) {
            // An unchanged copy keeps its own line ends; anything else gets the version as Get writes it.
            const Bytes current = readFile(local);
            const Bytes after = result == CheckinResult::Unchanged && !merged ? current : d->expanded(fresh, number);
            if (after != current)
                writeFileAtomic(local, after, false, 0, executable);
            d->recordLocal(local, fresh, number, after);
        }
        const auto served = d->servedBackup(local);
        if (remove)
            d->forgetLocal(local);
        tx.commit();
        if (remove)
            ::unlink(local.c_str());
        else
            setReadOnly(local, readOnly);
        if (served)
            ::unlink(served->c_str());
        return result;
    });
}

void Database::undoCheckout(const Item& file, const std::string& localPath, std::int32_t flags)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(file);
        const auto mine = d->myCheckout(fresh.id);
        if (!mine)
            throw VSSError(VSS_E_NOT_CHECKED_OUT, "File " + fresh.spec + " is not checked out");
        const std::string local = localPath.empty() ? mine->localPath : localPath;
        d->requireNoFolderLink(fresh, local);
        sqlite::Transaction tx(*d->db);
        d->db->cached("DELETE FROM checkouts WHERE item = ? AND user = ?").bind(1, fresh.id).bind(2, d->user).run();
        const int number = d->versionOf(fresh);
        const Bytes content = d->expanded(fresh, number);
        const bool remove = (flags & DeleteMask) == VSSFLAG_DELYES;
        if (!remove && fileExists(local)) {
            const bool readOnly = !(flags & VSSFLAG_USERRONO);
            if (readFile(local) != content)
                d->writeLocal(local, content, readOnly, flags, fresh.id, number);
            else
                setReadOnly(local, readOnly);
            d->recordLocal(local, fresh, number, content);
        }
        if (remove)
            d->forgetLocal(local);
        tx.commit();
        if (remove)
            ::unlink(local.c_str());
    });
}

bool Database::isDifferent(const Item& file, const std::string& localPath) const
{
    return guarded([&]() -> bool {
        const Item fresh = d->refresh(file);
        if (fresh.isProject())
            throw VSSError(VSS_E_INVALIDARG, "Projects cannot be compared: " + fresh.spec);
        if (!fileExists(localPath))
            return true;
        return !d->isContentOf(fresh, d->versionOf(fresh), d->storedForm(fresh, readFile(localPath)));
    });
}

int Database::checkoutState(const Item& file) const
{
    return guarded([&]() -> int {
        const Item fresh = d->refresh(file);
        if (fresh.isProject())
            return VSSFILE_NOTCHECKEDOUT;
        const auto list = d->checkouts(fresh.id);
        for (const auto& c : list)
            if (d->loggedOn && equalsNoCase(c.user, d->user))
                return VSSFILE_CHECKEDOUT_ME;
        return list.empty() ? VSSFILE_NOTCHECKEDOUT : VSSFILE_CHECKEDOUT;
    });
}

std::vector<Checkout> Database::checkouts(const Item& file) const
{
    return guarded([&]() -> std::vector<Checkout> {
        const Item fresh = d->refresh(file);
        return fresh.isProject() ? std::vector<Checkout>{} : d->checkouts(fresh.id);
    });
}

// ----- working folders -----

std::string Database::workingFolder(const Item& item) const
{
    return guarded([&]() -> std::string {
        const Item fresh = d->refresh(item);
        if (auto own = d->ownFolder(fresh))
            return *own;
        auto path = d->walk(fresh.spec, true);
        if (!path)
            return {};
        std::string below;
        for (auto it = path->rbegin() + 1; it != path->rend(); ++it) {
            below = below.empty() ? (it - 1)->name : (it - 1)->name + "/" + below;
            if (auto folder = d->ownFolder(*it))
                return joinPath(*folder, below);
        }
        return {};
    });
}

void Database::setWorkingFolder(const Item& item, const std::string& folder)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(item);
        std::string value = folder;
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        const int kind = fresh.isProject() ? ProjectFolder : FileFolder;
        const std::int64_t key = fresh.isProject() ? fresh.id : fresh.link;
        sqlite::Transaction tx(*d->db);
        if (value.empty())
            d->db->cached("DELETE FROM workfolds WHERE user = ? AND kind = ? AND key = ?")
                .bind(1, d->user).bind(2, kind).bind(3, key).run();
        else
            d->db->cached("INSERT OR REPLACE INTO workfolds(user, kind, key, folder) VALUES(?, ?, ?, ?)")
                .bind(1, d->user).bind(2, kind).bind(3, key).bind(4, value).run();
        tx.commit();
    });
}

// ----- deleting, sharing, branching, pins, labels -----

void Database::setDeleted(const Item& item, bool deleted)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(item);
        if (fresh.isRoot())
            throw VSSError(VSS_E_INVALIDARG, "The root project cannot be deleted");
        const Item above = *d->parentOf(fresh);
        sqlite::Transaction tx(*d->db);
        if (!deleted) {
            if (above.deleted)
                throw VSSError(VSS_E_INVALIDARG, "The project " + above.spec + " is deleted; recover it first");
            auto live = d->child(above, fresh.name, false);
            if (live && live->link != fresh.link)
                throw VSSError(VSS_E_EXISTS, "An item with the name " + fresh.spec + " already exists");
            if (!live || live->link != fresh.link) {
                d->db->cached("UPDATE links SET deleted = 0 WHERE id = ?").bind(1, fresh.link).run();
                d->addLinkEntry(above.id, fresh.link, true, "Recovered " + fresh.name, "");
            }
        } else {
            if (auto held = d->firstCheckedOut(fresh))
                throw VSSError(VSS_E_CHECKED_OUT, fresh.spec + " cannot be deleted: " +
                                                      (held->first.spec == fresh.spec ? "it" : held->first.spec) +
                                                      " is checked out by " + held->second);
            auto row = d->db->cached("SELECT deleted FROM links WHERE id = ?");
            row.bind(1, fresh.link);
            if (row.step() && row.integer(0) == 0) {
                d->db->cached("UPDATE links SET deleted = 1 WHERE id = ?").bind(1, fresh.link).run();
                d->addLinkEntry(above.id, fresh.link, false, "Deleted " + fresh.name, "");
            }
        }
        tx.commit();
    });
}

void Database::destroy(const Item& item)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(item);
        if (fresh.isRoot())
            throw VSSError(VSS_E_INVALIDARG, "The root project cannot be destroyed");
        const Item above = *d->parentOf(fresh);
        sqlite::Transaction tx(*d->db);
        std::set<std::string> freed;
        d->destroySubtree(fresh.link, fresh.id, static_cast<int>(fresh.type), freed);
        d->removeUnusedBlobs(std::move(freed));
        d->addVersion(above.id, "Destroyed " + fresh.name, "", std::nullopt);
        tx.commit();
        // secure_delete zeroed the freed pages in the log; copying the log into
        // the store and emptying it leaves no old copy of them. Readers still
        // busy may keep it from finishing: the next checkpoint does it then.
        d->db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    });
}

void Database::share(const Item& project, const Item& file, const std::string& comment)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item target = d->refresh(project);
        const Item source = d->refresh(file);
        if (!target.isProject() || target.deleted)
            throw VSSError(VSS_E_INVALIDARG, target.spec + " is not an existing project");
        if (source.isProject())
            throw VSSError(VSS_E_INVALIDARG, "Projects cannot be shared: " + source.spec);
        sqlite::Transaction tx(*d->db);
        auto existing = d->child(target, source.name, false);
        if (existing && existing->id == source.id && source.atVersion > 0) {
            // Sharing an older version into a project holding the file pins it.
            tx.commit();
            pin(*existing, source.atVersion);
            return;
        }
        if (existing)
            throw VSSError(VSS_E_EXISTS, "An item with the name " + childSpec(target.spec, source.name) + " already exists");
        const std::int64_t link = d->insertLink(target.id, source.id, source.name, source.atVersion);
        const std::string spec = childSpec(target.spec, source.name);
        d->addLinkEntry(target.id, link, true, "Shared " + source.spec, comment);
        if (source.atVersion > 0)
            d->addVersion(target.id, "Pinned " + spec + " at version " + std::to_string(source.atVersion), comment,
                          std::nullopt);
        tx.commit();
    });
}

Item Database::branch(const Item& file, const std::string& comment)
{
    return guarded([&]() -> Item {
        d->requireUser();
        const Item fresh = d->refresh(file);
        if (fresh.isProject())
            throw VSSError(VSS_E_INVALIDARG, "Projects cannot be branched: " + fresh.spec);
        const Item above = *d->parentOf(fresh);
        sqlite::Transaction tx(*d->db);
        const std::int64_t copy = d->insertItem(ItemType::File, fresh.binary);
        const int upTo = fresh.pinnedVersion > 0 ? fresh.pinnedVersion : d->latestNumber(fresh.id);
        d->db->cached("INSERT INTO versions(item, number, user, time, action, comment, label, label_comment, "
                       "modtime, executable, blob) SELECT ?, number, user, time, action, comment, label, "
                       "label_comment, modtime, executable, blob FROM versions "
                       "WHERE item = ? AND number <= ? ORDER BY number")
            .bind(1, copy).bind(2, fresh.id).bind(3, upTo).run();
        d->db->cached("UPDATE links SET child = ?, pinned = 0 WHERE id = ?").bind(1, copy).bind(2, fresh.link).run();
        d->addVersion(copy, "Branched", comment, d->blobAt(copy, upTo), {}, {}, 0, d->executableAt(copy, upTo));
        if (fresh.pinnedVersion > 0)
            d->addVersion(above.id, "Unpinned " + fresh.spec, comment, std::nullopt);
        d->addVersion(above.id, "Branched " + fresh.spec, comment, std::nullopt);
        tx.commit();
        return d->refresh(fresh);
    });
}

void Database::pin(const Item& file, int version)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(file);
        if (fresh.isProject())
            throw VSSError(VSS_E_INVALIDARG, "Projects cannot be pinned: " + fresh.spec);
        const Item above = *d->parentOf(fresh);
        sqlite::Transaction tx(*d->db);
        const int latest = d->latestNumber(fresh.id);
        const int at = version > 0 ? version : latest;
        if (at > latest)
            throw VSSError(VSS_E_NOT_FOUND, "Version " + std::to_string(at) + " of " + fresh.spec + " not found");
        d->db->cached("UPDATE links SET pinned = ? WHERE id = ?").bind(1, at).bind(2, fresh.link).run();
        d->addVersion(above.id, "Pinned " + fresh.spec + " at version " + std::to_string(at), "", std::nullopt);
        tx.commit();
    });
}

void Database::unpin(const Item& file)
{
    return guarded([&]() -> void {
        d->requireUser();
        const Item fresh = d->refresh(file);
        if (fresh.pinnedVersion == 0)
            throw VSSError(VSS_E_INVALIDARG, "File " + fresh.spec + " is not pinned");
        const Item above = *d->parentOf(fresh);
        sqlite::Transaction tx(*d->db);
        d->db->cached("UPDATE links SET pinned = 0 WHERE id = ?").bind(1, fresh.link).run();
        d->addVersion(above.id, "Unpinned " + fresh.spec, "", std::nullopt);
        tx.commit();
    });
}

void Database::label(const Item& item, const std::string& label, const std::string& comment)
{
    return guarded([&]() -> void {
        d->requireUser();
        if (label.size() > MaxLabelLength)
            throw VSSError(VSS_E_LABEL_TOO_LONG, "The label " + label + " is not valid");
        if (trim(label).empty() || label.find_first_of("\r\n\t") != std::string::npos)
            throw VSSError(VSS_E_INVALIDARG, "The label \"" + label + "\" is not valid");
        const Item fresh = d->refresh(item);
        sqlite::Transaction tx(*d->db);
        std::optional<std::string> blob;
        bool executable = false;
        if (!fresh.isProject()) {
            blob = d->blobAt(fresh.id, d->versionOf(fresh));
            executable = d->executableAt(fresh.id, d->versionOf(fresh));
        }
        d->addVersion(fresh.id, "Labeled", comment, blob, label, comment, 0, executable);
        tx.commit();
    });
}

bool Database::labelOnOlderVersion(const Item& item, const std::string& label) const
{
    return guarded([&]() -> bool {
        const Item fresh = d->refresh(item);
        auto q = d->db->cached("SELECT 1 FROM versions WHERE item = ? AND label = '' AND number > "
                               "(SELECT MAX(number) FROM versions WHERE item = ? AND label = ?) LIMIT 1");
        q.bind(1, fresh.id).bind(2, fresh.id).bind(3, label);
        return q.step();
    });
}

std::vector<Version> Database::history(const Item& item, std::int32_t flags) const
{
    return guarded([&]() -> std::vector<Version> {
        const Item fresh = d->refresh(item);
        std::vector<std::pair<std::int64_t, Version>> entries;
        // Rows: id, number, user, time, action, comment, label, label_comment.
        const auto collect = [&](sqlite::Statement& q, const Item& of) {
            while (q.step()) {
                Version v;
                v.number = q.integer(1);
                v.user = q.text(2);
                v.time = q.int64(3);
                v.action = q.text(4);
                v.comment = q.text(5);
                v.label = q.text(6);
                v.labelComment = q.text(7);
                v.item = of;
                v.item.atVersion = v.number;
                v.item.asOf = of.isProject() ? q.int64(0) : 0;
                entries.emplace_back(q.int64(0), v);
            }
        };
        constexpr const char* Columns =
            "SELECT id, number, user, time, action, comment, label, label_comment FROM versions ";
        const auto addOwn = [&](const Item& of) {
            auto q = d->db->cached(std::string(Columns) + "WHERE item = ?");
            q.bind(1, of.id);
            collect(q, of);
        };
        const std::function<void(const Item&)> addBelow = [&](const Item& project) {
            for (const Item& below : d->children(project, false)) {
                if (!below.isProject() && (flags & VSSFLAG_HISTIGNOREFILES))
                    continue;
                addOwn(below);
                if (below.isProject())
                    addBelow(below);
            }
        };
        addOwn(fresh);
        if (fresh.isProject() && (flags & VSSFLAG_RECURSYES))
            addBelow(fresh);

        // Labels of the projects above, made while this item existed.
        if (!fresh.isRoot()) {
            std::int64_t first = 0;
            for (const auto& [id, v] : entries)
                if (v.item.id == fresh.id && (first == 0 || id < first))
                    first = id;
            auto path = d->walk(parentSpecOf(fresh.spec), true);
            if (path) {
                for (const Item& project : *path) {
                    auto q = d->db->cached(std::string(Columns) + "WHERE item = ? AND label <> '' AND id > ?");
                    q.bind(1, project.id).bind(2, first);
                    collect(q, project);
                }
            }
        }
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<Version> result;
        result.reserve(entries.size());
        for (auto& entry : entries)
            result.push_back(std::move(entry.second));
        return result;
    });
}

std::vector<std::string> Database::verify() const
{
    return guarded([&]() -> std::vector<std::string> {
        std::vector<std::string> problems;
        auto structure = d->db->prepare("PRAGMA integrity_check");
        while (structure.step())
            if (structure.text(0) != "ok")
                problems.push_back("The store: " + structure.text(0));
        // Each content is read once; every version using a damaged one is named.
        std::map<std::string, std::optional<std::string>> checked;
        auto versions = d->db->prepare("SELECT item, number, blob FROM versions WHERE blob IS NOT NULL "
                                       "ORDER BY item, number");
        while (versions.step()) {
            const std::string hash = versions.text(2);
            auto found = checked.find(hash);
            if (found == checked.end()) {
                Bytes content;
                found = checked.emplace(hash, d->readBlob(hash, content)).first;
            }
            if (!found->second)
                continue;
            const std::int64_t item = versions.int64(0);
            problems.push_back(d->specById(item).value_or("item " + std::to_string(item)) + " version " +
                               std::to_string(versions.integer(1)) + ": the content " + *found->second);
        }
        return problems;
    });
}

} // namespace vss
