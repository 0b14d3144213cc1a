#include "Sqlite.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace sqlite {

// Idle prepared statements by their SQL, all reset and without bindings.
class StatementCache {
public:
    std::mutex mutex;
    bool closed = false;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> idle;
};

namespace {

[[noreturn]] void fail(sqlite3* db, int rc, const std::string& what)
{
    std::string message = what;
    message += ": ";
    message += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw Error(db ? sqlite3_extended_errcode(db) : rc, message);
}

// A file: URI of Path that opens it immutable; the characters URIs give a
// meaning are escaped.
std::string immutableUri(const std::string& path)
{
    std::string uri = "file:";
    static const char hex[] = "0123456789abcdef";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            uri += '%';
            uri += hex[static_cast<unsigned char>(c) >> 4];
            uri += hex[c & 15];
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

void check(sqlite3* db, int rc, const char* what)
{
    if (rc != SQLITE_OK)
        fail(db, rc, what);
}

} // namespace

Database::Database(const std::string& path, Mode mode, int busyTimeoutMs, Durability durability)
    : m_path(path), m_cache(std::make_shared<StatementCache>())
{
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::Immutable: flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI; break;
    }
    int rc = sqlite3_open_v2(mode == Mode::Immutable ? immutableUri(path).c_str() : path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "cannot open " + path + ": " + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw Error(code, message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    try {
        if (mode != Mode::ReadOnly && mode != Mode::Immutable)
            switchToWal(busyTimeoutMs);
        exec("PRAGMA foreign_keys=ON");
        exec(durability == Durability::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    } catch (...) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
}

void Database::switchToWal(int busyTimeoutMs)
{
    // Turning a new file to WAL needs the exclusive lock, and SQLite answers
    // "locked" at once instead of waiting when another process holds it
    // (several processes opening a fresh file together), so wait here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs);
    for (;;) {
        try {
            exec("PRAGMA journal_mode=WAL");
            return;
        } catch (const Error& e) {
            if (!e.isBusy() || std::chrono::steady_clock::now() >= deadline)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Database::~Database() { close(); }

void Database::close()
{
    if (m_cache) {
        std::lock_guard lock(m_cache->mutex);
        m_cache->closed = true;
        for (auto& [sql, statements] : m_cache->idle)
            for (sqlite3_stmt* statement : statements)
                sqlite3_finalize(statement);
        m_cache->idle.clear();
        m_cache.reset();
    }
    // Statements still handed out keep the connection until they are finalized.
    if (m_db) {
        sqlite3_rollback_hook(m_db, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }
    m_db = nullptr;
}

Database::Database(Database&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_path(std::move(other.m_path)), m_cache(std::move(other.m_cache)),
      m_rollbackListener(std::move(other.m_rollbackListener))
{
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
        m_cache = std::move(other.m_cache);
        m_rollbackListener = std::move(other.m_rollbackListener);
    }
    return *this;
}

void Database::exec(const std::string& sql)
{
    char* error = nullptr;
    int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw Error(sqlite3_extended_errcode(m_db), message);
    }
}

Statement Database::prepare(const std::string& sql) { return Statement(m_db, sql); }

Statement Database::cached(const std::string& sql)
{
    std::vector<sqlite3_stmt*>* idle = nullptr;
    sqlite3_stmt* statement = nullptr;
    {
        std::lock_guard lock(m_cache->mutex);
        idle = &m_cache->idle[sql];
        if (!idle->empty()) {
            statement = idle->back();
            idle->pop_back();
        }
    }
    if (!statement)
        check(m_db, sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                       &statement, nullptr),
              "prepare");
    return Statement(m_db, statement, m_cache, idle);
}

std::int64_t Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

int Database::changes() const { return sqlite3_changes(m_db); }

Statement::Statement(sqlite3* db, const std::string& sql) : m_db(db)
{
    check(db, sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt, nullptr), "prepare");
}

Statement::Statement(sqlite3* db, sqlite3_stmt* stmt, std::shared_ptr<StatementCache> cache,
                     std::vector<sqlite3_stmt*>* idle)
    : m_stmt(stmt), m_db(db), m_cache(std::move(cache)), m_idle(idle)
{
}

Statement::~Statement()
{
    if (!m_stmt)
        return;
    if (m_cache) {
        // Reset so the idle statement holds no read snapshot and no bound data.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        std::lock_guard lock(m_cache->mutex);
        if (!m_cache->closed) {
            m_idle->push_back(m_stmt);
            return;
        }
    }
    sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_db(other.m_db), m_cache(std::move(other.m_cache)),
      m_idle(other.m_idle)
{
}

Statement& Statement::bind(int index, std::int64_t value)
{
    check(m_db, sqlite3_bind_int64(m_stmt, index, value), "bind");
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    check(m_db, sqlite3_bind_double(m_stmt, index, value), "bind");
    return *this;
}

Statement& Statement::bind(int index, std::string_view text)
{
    check(m_db, sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8), "bind");
    return *this;
}

Statement& Statement::bindBlob(int index, const void* data, std::size_t size)
{
    // A zero-length blob must still be a blob, not NULL.
    static const unsigned char empty = 0;
    check(m_db, sqlite3_bind_blob64(m_stmt, index, size ? data : &empty, size, SQLITE_TRANSIENT), "bind");
    return *this;
}

Statement& Statement::bindNull(int index)
{
    check(m_db, sqlite3_bind_null(m_stmt, index), "bind");
    return *this;
}

bool Statement::step()
{
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, rc, "step");
}

void Statement::run()
{
    while (step()) {
    }
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(m_stmt, column); }

double Statement::real(int column) const { return sqlite3_column_double(m_stmt, column); }

std::string Statement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
}

std::vector<unsigned char> Statement::blob(int column) const
{
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(m_stmt, column));
    int size = sqlite3_column_bytes(m_stmt, column);
    return data ? std::vector<unsigned char>(data, data + size) : std::vector<unsigned char>();
}

void Database::onRollback(std::function<void()> listener)
{
    m_rollbackListener = std::make_unique<std::function<void()>>(std::move(listener));
    sqlite3_rollback_hook(
        m_db, [](void* self) { (*static_cast<std::function<void()>*>(self))(); }, m_rollbackListener.get());
}

void Database::rolledBack() const
{
    if (m_rollbackListener)
        (*m_rollbackListener)();
}

Transaction::Transaction(Database& db) : m_db(db), m_nested(sqlite3_get_autocommit(db.handle()) == 0)
{
    m_db.exec(m_nested ? "SAVEPOINT nested" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        if (m_nested) {
            m_db.exec("ROLLBACK TO nested");
            m_db.exec("RELEASE nested");
            m_db.rolledBack();
        } else {
            m_db.exec("ROLLBACK");
        }
    } catch (...) {
    }
}

void Transaction::commit()
{
    m_db.exec(m_nested ? "RELEASE nested" : "COMMIT");
    m_done = true;
}

} // namespace sqlite
