// The only code that creates or changes the store's tables and opens its
// file: the schema, what older stores get on first open, and how this
// process may open the store (durable, read-only or immutable).
#include "Store.h"

#include <filesystem>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vss {

namespace {

constexpr char StoreFileName[] = "srcsafe.db";
// What the engine reports as done must survive a power cut.
constexpr auto StoreDurability = sqlite::Database::Durability::Full;
constexpr int StoreBusyTimeoutMs = 10000;

// What the stand-in last wrote into or took from each local file, by machine
// and absolute path: the version its text comes from (the base of a later
// merge), the file's size, modification time (ns) and content hash as they
// were then, and the conflict backup it wrote beside it with that backup's hash.
const char* const LocalCopiesSchema = R"sql(
CREATE TABLE IF NOT EXISTS localcopies(
  machine TEXT NOT NULL, path TEXT NOT NULL, item INTEGER NOT NULL, version INTEGER NOT NULL,
  size INTEGER NOT NULL, mtime INTEGER NOT NULL, hash TEXT NOT NULL,
  backup TEXT NOT NULL DEFAULT '', backup_hash TEXT NOT NULL DEFAULT '',
  recorded INTEGER NOT NULL DEFAULT 0, text_hash TEXT NOT NULL DEFAULT '', keywords INTEGER NOT NULL DEFAULT 0,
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
CREATE TABLE IF NOT EXISTS blobs(hash TEXT PRIMARY KEY, size INTEGER NOT NULL, data BLOB NOT NULL, text_hash TEXT);
CREATE INDEX IF NOT EXISTS blobs_text ON blobs(hash, text_hash);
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

// The store as this process may use it. One it may not write is read only;
// where it cannot even keep the log's index beside it (a read-only mount, or
// a folder it may only read while nobody uses the store) it is read immutable.
VSSError missingStore(const std::string& store)
{
    return VSSError(VSS_E_DATABASE, "The SourceSafe database " + store + " is missing");
}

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

} // namespace

// Stores made before an index was added get it on first open. It only
// speeds look-ups up, so a store that cannot take it now works without.
bool Database::Impl::addIndex(const std::string& name, const std::string& definition)
{
    try {
        auto q = db->cached("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
        q.bind(1, name);
        if (q.step())
            return true;
        sqlite::Transaction tx(*db);
        db->exec("CREATE INDEX IF NOT EXISTS " + name + " ON " + definition);
        tx.commit();
        return true;
    } catch (const sqlite::Error&) {
        return false;
    }
}

// Stores made before local copies were recorded get the table on first
// open; one that cannot take it now (read-only) records nothing.
void Database::Impl::addLocalCopies()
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

// Stores made before a column was added get it on first open; false when
// one cannot take it now (read-only), which is read without.
bool Database::Impl::addColumn(const std::string& table, const std::string& name, const std::string& definition)
{
    const std::string present = "SELECT 1 FROM pragma_table_info('" + table + "') WHERE name = '" + name + "'";
    try {
        if (db->prepare(present).step())
            return true;
        sqlite::Transaction tx(*db);
        // Another process may have added it meanwhile.
        if (!db->prepare(present).step())
            db->exec("ALTER TABLE " + table + " ADD COLUMN " + name + " " + definition);
        tx.commit();
        return true;
    } catch (const sqlite::Error&) {
        return false;
    }
}

// Without versions.link, projects' old contents are guessed; without
// versions.executable, no version is executable; without blobs.text_hash
// and the record's stamps, "is it different" reads what it compares.
void Database::Impl::addMissingColumns()
{
    linkEntries = addColumn("versions", "link", "INTEGER NOT NULL DEFAULT 0");
    hasExecutableColumn = addColumn("versions", "executable", "INTEGER NOT NULL DEFAULT 0");
    hasTextHashes = addColumn("blobs", "text_hash", "TEXT");
    // Text hashes are read from the index alone, never from the row behind
    // its content's overflow pages.
    textHashIndex = hasTextHashes && addIndex("blobs_text", "blobs(hash, text_hash)");
    hasRecordStamps = addColumn("localcopies", "recorded", "INTEGER NOT NULL DEFAULT 0") &&
                      addColumn("localcopies", "text_hash", "TEXT NOT NULL DEFAULT ''") &&
                      addColumn("localcopies", "keywords", "INTEGER NOT NULL DEFAULT 0");
}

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

bool Database::Impl::writeCache(const std::function<void()>& body)
{
    if (!hasRecordStamps)
        return false;
    sqlite3* const handle = db->handle();
    const bool seenAll = generationSeen == std::pair{commits.count(*db), lookups.changes()};
    // Losing this commit to a power cut costs a hash later; the store stays whole either way.
    // The connection's own mode (SharedSyncs sets one) comes back afterwards.
    struct Quick {
        sqlite::Database& db;
        int synchronous = 2;
        explicit Quick(sqlite::Database& store) : db(store)
        {
            auto mode = db.cached("PRAGMA synchronous");
            if (mode.step())
                synchronous = mode.integer(0);
            db.exec("PRAGMA synchronous=NORMAL");
            sqlite3_busy_timeout(db.handle(), 0);
        }
        ~Quick()
        {
            sqlite3_busy_timeout(db.handle(), StoreBusyTimeoutMs);
            try {
                db.exec("PRAGMA synchronous=" + std::to_string(synchronous));
            } catch (const sqlite::Error&) {
            }
        }
    } quick(*db);
    try {
        sqlite::Transaction tx(*db);
        // The write lock is held: no other commit comes before this one.
        const std::uint64_t before = commits.count(*db);
        const std::int64_t changesBefore = sqlite3_total_changes64(handle);
        body();
        const bool changed = sqlite3_total_changes64(handle) != changesBefore;
        tx.commit();
        const std::uint64_t after = commits.count(*db);
        // Only this commit came since generation() last looked: it stays.
        if (seenAll && before == generationSeen.first && after == before + (changed ? 1 : 0))
            generationSeen = {after, lookups.changes()};
        return true;
    } catch (const sqlite::Error& e) {
        if (e.isBusy() || e.isReadOnly())
            return false;
        throw;
    }
}

void Database::Impl::requireStore() const
{
    const std::string store = joinPath(dataFolder, StoreFileName);
    if (!fileExists(store))
        throw missingStore(store);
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
        throw missingStore(store);
    try {
        d->db = openStore(store);
        d->db->exec("SELECT COUNT(*) FROM items");
        // Destroyed content must not stay readable in freed pages.
        d->db->exec("PRAGMA secure_delete=ON");
        d->lookups.watch(*d->db);
        d->commits.map(*d->db);
    } catch (const sqlite::Error& e) {
        if (e.isCorrupt())
            throw VSSError(VSS_E_DATABASE, std::string("The SourceSafe database is damaged: ") + e.what());
        throw VSSError(VSS_E_DATABASE, "The SourceSafe database " + store + " could not be opened: " + e.what());
    }
    d->addIndex("checkouts_item", "checkouts(item)");
    d->addLocalCopies();
    d->addMissingColumns();
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    d->machine = host;
}

Database::~Database()
{
    // What the last status found stays found.
    try {
        d->refreshRecords();
    } catch (const std::exception&) {
    }
}

} // namespace vss
