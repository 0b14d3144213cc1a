#pragma once
// A small RAII wrapper over SQLite, shared by the registry store and the
// SourceSafe engine. Errors are thrown as sqlite::Error.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sqlite {

class Error : public std::runtime_error {
public:
    Error(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    int code() const { return m_code; }
    // SQLITE_BUSY / SQLITE_LOCKED after the busy time-out ran out.
    bool isBusy() const { return (m_code & 0xff) == SQLITE_BUSY || (m_code & 0xff) == SQLITE_LOCKED; }
    // A write to a connection or file that is read-only.
    bool isReadOnly() const { return (m_code & 0xff) == SQLITE_READONLY; }
    // The file is not a database, or is damaged.
    bool isCorrupt() const { return (m_code & 0xff) == SQLITE_CORRUPT || (m_code & 0xff) == SQLITE_NOTADB; }

private:
    int m_code;
};

class Statement;
class StatementCache;

class Database {
public:
    // Immutable reads a file nothing can change while it is open (one on a
    // read-only mount) without locks or log files, which need a writeable folder.
    enum class Mode { ReadWriteCreate, ReadWrite, ReadOnly, Immutable };
    // Normal: a power cut may take back the last commits but never damages the
    // file. Full: the log is synced before a commit returns, so a commit
    // reported as done survives a power cut (one sync per commit).
    enum class Durability { Normal, Full };

    // Opens (or creates) the file with WAL journaling, foreign keys on and a
    // busy time-out, so several processes may share it.
    explicit Database(const std::string& path, Mode mode = Mode::ReadWriteCreate, int busyTimeoutMs = 10000,
                      Durability durability = Durability::Normal);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;

    void exec(const std::string& sql);
    Statement prepare(const std::string& sql);
    // A prepared statement kept for reuse: handed out reset with no bindings,
    // and taken back reset and cleared when the handle goes. While one handle
    // for the same SQL is still in use, another call gets a statement of its own.
    Statement cached(const std::string& sql);
    std::int64_t lastInsertRowId() const;
    int changes() const;
    sqlite3* handle() const { return m_db; }
    // Called whenever a transaction, or a transaction nested in one, is
    // rolled back: whatever it changed is gone.
    void onRollback(std::function<void()> listener);
    const std::string& path() const { return m_path; }

private:
    void switchToWal(int busyTimeoutMs);
    void close();

    friend class Transaction;
    void rolledBack() const;

    sqlite3* m_db = nullptr;
    std::string m_path;
    // Shared with the handles out, so one may outlive the connection safely.
    std::shared_ptr<StatementCache> m_cache;
    // Kept on the heap: SQLite's rollback hook points at it.
    std::unique_ptr<std::function<void()>> m_rollbackListener;
};

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;

    // Parameters are 1-based, as in SQL.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bindBlob(int index, const void* data, std::size_t size);
    Statement& bindNull(int index);

    // Steps once; true while a row is available.
    bool step();
    // Runs to completion (for statements without rows).
    void run();
    void reset();

    // Columns are 0-based, as in SQLite's C interface.
    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    int integer(int column) const { return static_cast<int>(int64(column)); }
    double real(int column) const;
    std::string text(int column) const;
    std::vector<unsigned char> blob(int column) const;

private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* stmt, std::shared_ptr<StatementCache> cache, std::vector<sqlite3_stmt*>* idle);

    sqlite3_stmt* m_stmt = nullptr;
    sqlite3* m_db = nullptr;
    // Set for cached statements: where the statement goes back to.
    std::shared_ptr<StatementCache> m_cache;
    std::vector<sqlite3_stmt*>* m_idle = nullptr;
};

// BEGIN IMMEDIATE on construction, ROLLBACK on destruction unless committed.
// Immediate transactions take the write lock up front, so two writers queue on
// the busy time-out instead of failing on lock upgrade. Inside a transaction
// it is a savepoint: committing releases it, destruction without commit
// takes back only what was done since it began.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& m_db;
    bool m_nested = false;
    bool m_done = false;
};

} // namespace sqlite
