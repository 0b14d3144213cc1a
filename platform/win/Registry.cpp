#include "Registry.h"

#include "Utf8.h"
#include "sqlite/Sqlite.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace win {

namespace {

// ---- case folding -----------------------------------------------------------
// Windows compares registry names after upper-casing them with its own table.
// Folding to lower case gives the same equality; besides ASCII it covers the
// Latin, Greek, Cyrillic and Armenian letters and the fullwidth Latin ones.
// Letters whose case pairs Windows does not join (dotted I, sharp s) stay as
// they are. Bytes that are not valid UTF-8 pass through unchanged.

char32_t foldCodePoint(char32_t c)
{
    auto pair = [c](char32_t first, char32_t last, bool upperIsEven) -> std::optional<char32_t> {
        if (c < first || c > last)
            return std::nullopt;
        bool even = (c % 2) == 0;
        return even == upperIsEven ? c + 1 : c;
    };
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    if (c == 0x178)
        return 0xFF;
    for (auto range : {pair(0x100, 0x12F, true), pair(0x132, 0x137, true), pair(0x139, 0x148, false),
                       pair(0x14A, 0x177, true), pair(0x179, 0x17E, false)})
        if (range)
            return *range;
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 0x25;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 0x3F;
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB))
        return c + 0x20;
    if (c == 0x3C2) // final sigma upper-cases to sigma
        return 0x3C3;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c == 0x4C0)
        return 0x4CF;
    for (auto range : {pair(0x460, 0x481, true), pair(0x48A, 0x4BF, true), pair(0x4C1, 0x4CE, false),
                       pair(0x4D0, 0x52F, true), pair(0x1E00, 0x1E95, true), pair(0x1EA0, 0x1EFF, true)})
        if (range)
            return *range;
    if (c >= 0x531 && c <= 0x556)
        return c + 0x30;
    if (c >= 0xFF21 && c <= 0xFF3A)
        return c + 0x20;
    return c;
}

std::string fold(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = 0;
        std::size_t length = utf8::decode(s, i, c);
        if (length == 0) {
            out += s[i++];
            continue;
        }
        utf8::append(out, foldCodePoint(c));
        i += length;
    }
    return out;
}

bool equalsAsciiNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// ---- key paths --------------------------------------------------------------

enum StoreIndex { UserStore = 0, MachineStore = 1, StoreCount = 2 };

// A key inside one store file: the names as given, and the folded path that
// identifies it ("" for the store's root).
struct KeyRef {
    int store = UserStore;
    std::vector<std::string> names;
    bool isRegistryRoot = false; // the root key the caller named (HKCR included)
};

std::string foldedPath(const std::vector<std::string>& names, std::size_t count)
{
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            path += '\\';
        path += fold(names[i]);
    }
    return path;
}

std::string foldedPath(const KeyRef& key) { return foldedPath(key.names, key.names.size()); }

// Windows' own limits: a name of at most 255 characters, a tree at most 512
// levels deep. Each key keeps its whole path, so without them one deep key
// costs the square of its depth in store space.
constexpr std::size_t MaxKeyNameLength = 255;
constexpr std::size_t MaxKeyDepth = 512;

std::size_t characterCount(std::string_view s)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        char32_t c = 0;
        const std::size_t length = utf8::decode(s, i, c);
        i += length ? length : 1;
    }
    return count;
}

KeyRef resolve(RootKey root, const std::string& path)
{
    KeyRef key;
    key.store = root == RootKey::CurrentUser ? UserStore : MachineStore;
    if (root == RootKey::ClassesRoot)
        key.names = {"Software", "Classes"};
    std::string_view rest = path;
    if (!rest.empty() && rest.front() == '\\')
        rest.remove_prefix(1);
    key.isRegistryRoot = rest.empty();
    if (rest.empty())
        return key;
    if (rest.back() == '\\')
        rest.remove_suffix(1);
    for (;;) {
        std::size_t slash = rest.find('\\');
        std::string_view name = rest.substr(0, slash);
        if (name.empty())
            throw RegistryError(RegistryError::Kind::BadPath, "Invalid key name \"" + path + "\": empty name between backslashes");
        if (characterCount(name) > MaxKeyNameLength)
            throw RegistryError(RegistryError::Kind::BadPath, "Invalid key name: \"" + std::string(name.substr(0, 40)) +
                                                                  "...\" is longer than 255 characters");
        if (key.names.size() == MaxKeyDepth)
            throw RegistryError(RegistryError::Kind::BadPath, "Invalid key name: the key \"" + path.substr(0, 80) +
                                                                  "...\" is more than 512 levels deep");
        key.names.emplace_back(name);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return key;
}

std::string blobText(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

void bindText(sqlite::Statement& statement, int index, std::string_view text)
{
    // Names and strings are kept as blobs: they may hold any byte, NUL included.
    statement.bindBlob(index, text.data(), text.size());
}

// ---- values as stored ---------------------------------------------------------

std::vector<unsigned char> encodeData(const RegValue& value)
{
    switch (value.type) {
    case ValueType::String: return std::vector<unsigned char>(value.text.begin(), value.text.end());
    case ValueType::DWord: {
        std::vector<unsigned char> bytes(4);
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<unsigned char>(value.number >> (8 * i));
        return bytes;
    }
    case ValueType::Binary: return value.bytes;
    }
    return {};
}

std::optional<RegValue> decodeData(std::int64_t type, const std::vector<unsigned char>& data)
{
    switch (type) {
    case static_cast<int>(ValueType::String): return RegValue::fromString(blobText(data));
    case static_cast<int>(ValueType::Binary): return RegValue::fromBinary(data);
    case static_cast<int>(ValueType::DWord): {
        if (data.size() != 4)
            return std::nullopt;
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | data[i];
        return RegValue::fromDWord(n);
    }
    default: return std::nullopt;
    }
}

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value);
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY,
    parent INTEGER REFERENCES keys(id),
    name BLOB NOT NULL,
    path BLOB NOT NULL UNIQUE);
CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, path);
CREATE TABLE IF NOT EXISTS vals(
    key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
    name BLOB NOT NULL,
    folded BLOB NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(key, folded)) WITHOUT ROWID;
INSERT OR IGNORE INTO keys(id, parent, name, path) VALUES(1, NULL, x'', x'');
)sql";

constexpr const char* kReadOnlySetting = "ReadOnly";

} // namespace

// ---- the store ------------------------------------------------------------------

struct Registry::Impl {
    std::string folder;
    mutable std::mutex mutex;
    mutable std::array<std::optional<sqlite::Database>, StoreCount> stores;

    std::string fileOf(int store) const
    {
        return (fs::path(folder) / (store == UserStore ? "HKEY_CURRENT_USER.db" : "HKEY_LOCAL_MACHINE.db")).string();
    }

    [[noreturn]] void storageError(int store, const std::string& why) const
    {
        throw RegistryError(RegistryError::Kind::Storage, "Registry store " + fileOf(store) + ": " + why);
    }

    void ensureFolder(int store) const
    {
        std::error_code ec;
        if (fs::is_directory(folder, ec))
            return;
        fs::create_directories(folder, ec);
        if (ec)
            storageError(store, "cannot create the folder: " + ec.message());
        ::chmod(folder.c_str(), 0700);
    }

    // A file that is there but damaged is only ever read, never written, so
    // whatever it still holds can be recovered by hand.
    void checkExistingFile(int store) const
    {
        const std::string file = fileOf(store);
        std::error_code ec;
        auto size = fs::file_size(file, ec);
        if (ec || size == 0)
            return;
        // SQLite reads a page cut short as if the rest were zeros, so a file
        // that is not whole pages is caught here; quick_check finds missing pages.
        if (!isWholePages(file, size))
            storageError(store, "the file is truncated or is not a registry store; it is left untouched");
        try {
            sqlite::Database probe(file, sqlite::Database::Mode::ReadOnly);
            auto check = probe.prepare("PRAGMA quick_check");
            std::string verdict = check.step() ? check.text(0) : std::string("no answer");
            if (verdict != "ok")
                storageError(store, "the file is damaged (" + verdict + "); it is left untouched");
        } catch (const sqlite::Error& e) {
            // Busy or unreadable is for the real open to report; only damage stops here.
            if (e.isCorrupt())
                storageError(store, std::string("the file is damaged (") + e.what() + "); it is left untouched");
        }
    }

    static bool isWholePages(const std::string& file, std::uintmax_t size)
    {
        static const char magic[] = "SQLite format 3";
        unsigned char header[100] = {};
        std::ifstream in(file, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(header), sizeof header) || std::memcmp(header, magic, sizeof magic) != 0)
            return false;
        std::uintmax_t pageSize = (header[16] << 8) | header[17];
        if (pageSize == 1)
            pageSize = 65536;
        return pageSize >= 512 && size % pageSize == 0;
    }

    // The open connection of a store; throws Storage when it cannot be had.
    sqlite::Database& open(int store) const
    {
        auto& slot = stores[store];
        if (slot)
            return *slot;
        ensureFolder(store);
        checkExistingFile(store);
        try {
            sqlite::Database db(fileOf(store));
            bool ready = false;
            {
                auto probe = db.prepare("SELECT 1 FROM sqlite_master WHERE name = 'vals'");
                ready = probe.step();
            }
            if (!ready) {
                sqlite::Transaction tx(db);
                db.exec(kSchema);
                tx.commit();
            }
            slot.emplace(std::move(db));
        } catch (const sqlite::Error& e) {
            storageError(store, e.what());
        }
        return *slot;
    }

    // Runs a read; a store that cannot be opened or read gives `fallback`.
    template <class Result, class Body>
    Result read(int store, Result fallback, Body&& body) const
    {
        std::lock_guard lock(mutex);
        try {
            return body(open(store));
        } catch (const RegistryError&) {
            return fallback;
        } catch (const sqlite::Error& e) {
            if (e.isCorrupt())
                stores[store].reset();
            return fallback;
        }
    }

    // Runs `body` inside one immediate transaction on each store in `involved`
    // (taken in a fixed order, so two batches cannot deadlock).
    template <class Body>
    void write(const std::array<bool, StoreCount>& involved, bool honourReadOnly, Body&& body)
    {
        std::lock_guard lock(mutex);
        std::array<std::optional<sqlite::Transaction>, StoreCount> transactions;
        int current = involved[UserStore] ? UserStore : MachineStore;
        try {
            for (int store = 0; store < StoreCount; ++store) {
                if (!involved[store])
                    continue;
                current = store;
                transactions[store].emplace(open(store));
                if (honourReadOnly && readOnlyFlag(*stores[store]))
                    throw RegistryError(RegistryError::Kind::AccessDenied,
                                        "Access is denied: " + Registry::rootName(store == UserStore ? RootKey::CurrentUser
                                                                                                      : RootKey::LocalMachine) +
                                            " is read-only");
            }
            current = involved[UserStore] ? UserStore : MachineStore;
            body();
            for (int store = 0; store < StoreCount; ++store)
                if (transactions[store]) {
                    current = store;
                    transactions[store]->commit();
                }
        } catch (const sqlite::Error& e) {
            for (auto& transaction : transactions)
                transaction.reset();
            if (e.isCorrupt())
                stores[current].reset();
            storageError(current, e.isBusy() ? std::string("the store is busy (") + e.what() + ")" : e.what());
        }
    }

    template <class Body>
    void write(int store, Body&& body)
    {
        std::array<bool, StoreCount> involved{};
        involved[store] = true;
        write(involved, true, std::forward<Body>(body));
    }

    static bool readOnlyFlag(sqlite::Database& db)
    {
        auto query = db.cached("SELECT value FROM meta WHERE name = ?");
        query.bind(1, kReadOnlySetting);
        return query.step() && query.int64(0) != 0;
    }

    static std::optional<std::int64_t> findKey(sqlite::Database& db, const std::string& folded)
    {
        auto query = db.cached("SELECT id FROM keys WHERE path = ?");
        bindText(query, 1, folded);
        if (!query.step())
            return std::nullopt;
        return query.int64(0);
    }

    // The id of the key, creating it and its missing parents.
    static std::int64_t ensureKey(sqlite::Database& db, const KeyRef& key)
    {
        std::int64_t id = 1;
        for (std::size_t depth = 1; depth <= key.names.size(); ++depth) {
            std::string path = foldedPath(key.names, depth);
            if (auto found = findKey(db, path)) {
                id = *found;
                continue;
            }
            auto insert = db.cached("INSERT INTO keys(parent, name, path) VALUES(?, ?, ?)");
            insert.bind(1, id);
            bindText(insert, 2, key.names[depth - 1]);
            bindText(insert, 3, path);
            insert.run();
            id = db.lastInsertRowId();
        }
        return id;
    }

    static bool removeKey(sqlite::Database& db, const KeyRef& key)
    {
        const std::string path = foldedPath(key);
        // The subtree is every path below "path\": the range up to "path]",
        // "]" being the byte after "\".
        auto remove = db.cached("DELETE FROM keys WHERE path = ?1 OR (path > ?2 AND path < ?3)");
        bindText(remove, 1, path);
        bindText(remove, 2, path + '\\');
        bindText(remove, 3, path + ']');
        remove.run();
        return db.changes() > 0;
    }

    static void storeValue(sqlite::Database& db, const KeyRef& key, const std::string& name, const RegValue& value)
    {
        std::int64_t id = ensureKey(db, key);
        auto upsert = db.cached("INSERT INTO vals(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?) "
                                 "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
        std::vector<unsigned char> data = encodeData(value);
        upsert.bind(1, id);
        bindText(upsert, 2, name);
        bindText(upsert, 3, fold(name));
        upsert.bind(4, static_cast<std::int64_t>(value.type));
        upsert.bindBlob(5, data.data(), data.size());
        upsert.run();
    }

    static bool removeValue(sqlite::Database& db, const KeyRef& key, const std::string& name)
    {
        auto remove = db.cached("DELETE FROM vals WHERE folded = ? AND key = (SELECT id FROM keys WHERE path = ?)");
        bindText(remove, 1, fold(name));
        bindText(remove, 2, foldedPath(key));
        remove.run();
        return db.changes() > 0;
    }

    static std::vector<std::string> names(sqlite::Database& db, const char* sql, const KeyRef& key)
    {
        auto query = db.cached(sql);
        bindText(query, 1, foldedPath(key));
        std::vector<std::string> result;
        while (query.step())
            result.push_back(blobText(query.blob(0)));
        return result;
    }
};

// ---- public interface -------------------------------------------------------------

std::string Registry::defaultFolder()
{
    if (const char* dir = std::getenv("QVN_REGISTRY_DIR"); dir && *dir)
        return dir;
    fs::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* entry = ::getpwuid(::getuid());
            home = entry ? entry->pw_dir : "/";
        }
        config = fs::path(home) / ".config";
    }
    return (config / "quorvane" / "registry").string();
}

Registry& Registry::instance()
{
    static Registry registry(defaultFolder());
    return registry;
}

Registry::Registry(std::string folder) : d(std::make_unique<Impl>())
{
    d->folder = std::move(folder);
}

Registry::~Registry() = default;

const std::string& Registry::folder() const { return d->folder; }

bool Registry::keyExists(RootKey root, const std::string& path) const
{
    KeyRef key = resolve(root, path);
    if (key.isRegistryRoot)
        return true;
    return d->read(key.store, false, [&](sqlite::Database& db) { return Impl::findKey(db, foldedPath(key)).has_value(); });
}

void Registry::createKey(RootKey root, const std::string& path)
{
    apply({RegChange{RegChange::Kind::CreateKey, root, path, {}, {}}});
}

bool Registry::deleteKey(RootKey root, const std::string& path)
{
    KeyRef key = resolve(root, path);
    if (key.isRegistryRoot)
        throw RegistryError(RegistryError::Kind::BadPath, "A root key cannot be deleted");
    bool removed = false;
    d->write(key.store, [&] { removed = Impl::removeKey(*d->stores[key.store], key); });
    return removed;
}

std::vector<std::string> Registry::subKeyNames(RootKey root, const std::string& path) const
{
    KeyRef key = resolve(root, path);
    return d->read(key.store, std::vector<std::string>(), [&](sqlite::Database& db) {
        return Impl::names(db, "SELECT c.name FROM keys c JOIN keys p ON c.parent = p.id WHERE p.path = ? ORDER BY c.path", key);
    });
}

std::vector<std::string> Registry::valueNames(RootKey root, const std::string& path) const
{
    KeyRef key = resolve(root, path);
    return d->read(key.store, std::vector<std::string>(), [&](sqlite::Database& db) {
        return Impl::names(db, "SELECT v.name FROM vals v JOIN keys k ON v.key = k.id WHERE k.path = ? ORDER BY v.folded", key);
    });
}

std::optional<RegValue> Registry::value(RootKey root, const std::string& path, const std::string& name) const
{
    KeyRef key = resolve(root, path);
    return d->read(key.store, std::optional<RegValue>(), [&](sqlite::Database& db) -> std::optional<RegValue> {
        auto query = db.cached("SELECT v.type, v.data FROM vals v JOIN keys k ON v.key = k.id WHERE k.path = ? AND v.folded = ?");
        bindText(query, 1, foldedPath(key));
        bindText(query, 2, fold(name));
        if (!query.step())
            return std::nullopt;
        return decodeData(query.int64(0), query.blob(1));
    });
}

void Registry::setValue(RootKey root, const std::string& path, const std::string& name, const RegValue& value)
{
    apply({RegChange{RegChange::Kind::SetValue, root, path, name, value}});
}

bool Registry::deleteValue(RootKey root, const std::string& path, const std::string& name)
{
    KeyRef key = resolve(root, path);
    bool removed = false;
    d->write(key.store, [&] { removed = Impl::removeValue(*d->stores[key.store], key, name); });
    return removed;
}

void Registry::apply(const std::vector<RegChange>& changes)
{
    // Every path is checked before anything is locked.
    std::vector<KeyRef> keys;
    std::array<bool, StoreCount> involved{};
    for (const RegChange& change : changes) {
        keys.push_back(resolve(change.root, change.path));
        if (change.kind == RegChange::Kind::DeleteKey && keys.back().isRegistryRoot)
            throw RegistryError(RegistryError::Kind::BadPath, "A root key cannot be deleted");
        involved[keys.back().store] = true;
    }
    if (keys.empty())
        return;
    d->write(involved, true, [&] {
        for (std::size_t i = 0; i < changes.size(); ++i) {
            sqlite::Database& db = *d->stores[keys[i].store];
            switch (changes[i].kind) {
            case RegChange::Kind::CreateKey: Impl::ensureKey(db, keys[i]); break;
            case RegChange::Kind::DeleteKey: Impl::removeKey(db, keys[i]); break;
            case RegChange::Kind::SetValue: Impl::storeValue(db, keys[i], changes[i].name, changes[i].value); break;
            case RegChange::Kind::DeleteValue: Impl::removeValue(db, keys[i], changes[i].name); break;
            }
        }
    });
}

void Registry::setReadOnly(RootKey root, bool readOnly)
{
    int store = resolve(root, {}).store;
    std::array<bool, StoreCount> involved{};
    involved[store] = true;
    d->write(involved, false, [&] {
        auto upsert = d->stores[store]->cached("INSERT INTO meta(name, value) VALUES(?, ?) "
                                                "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
        upsert.bind(1, kReadOnlySetting).bind(2, readOnly ? 1 : 0);
        upsert.run();
    });
}

bool Registry::isReadOnly(RootKey root) const
{
    int store = resolve(root, {}).store;
    return d->read(store, false, [](sqlite::Database& db) { return Impl::readOnlyFlag(db); });
}

std::optional<RootKey> Registry::parseRoot(const std::string& name)
{
    static const std::pair<const char*, RootKey> names[] = {
        {"HKCU", RootKey::CurrentUser},        {"HKEY_CURRENT_USER", RootKey::CurrentUser},
        {"HKLM", RootKey::LocalMachine},       {"HKEY_LOCAL_MACHINE", RootKey::LocalMachine},
        {"HKCR", RootKey::ClassesRoot},        {"HKEY_CLASSES_ROOT", RootKey::ClassesRoot},
    };
    for (const auto& [text, root] : names)
        if (equalsAsciiNoCase(name, text))
            return root;
    return std::nullopt;
}

std::string Registry::rootName(RootKey root)
{
    switch (root) {
    case RootKey::CurrentUser: return "HKEY_CURRENT_USER";
    case RootKey::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case RootKey::ClassesRoot: return "HKEY_CLASSES_ROOT";
    }
    return {};
}

bool Registry::sameName(const std::string& a, const std::string& b) { return fold(a) == fold(b); }

std::pair<RootKey, std::string> Registry::parseKeyName(const std::string& fullName)
{
    std::size_t slash = fullName.find('\\');
    auto root = parseRoot(fullName.substr(0, slash));
    if (!root)
        throw RegistryError(RegistryError::Kind::BadPath, "Invalid key name \"" + fullName + "\": it must start with HKCU, HKLM or HKCR");
    std::string path = slash == std::string::npos ? std::string() : fullName.substr(slash + 1);
    if (!path.empty() && path.front() == '\\')
        throw RegistryError(RegistryError::Kind::BadPath, "Invalid key name \"" + fullName + "\": empty name between backslashes");
    resolve(*root, path); // refuses empty names
    return {*root, path};
}

} // namespace win
