#pragma once
// Whether any connection committed to the store, told without a read
// transaction of SQLite's (each costs file locks).
#include "sqlite/Sqlite.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace vss {

// Every commit in WAL mode rewrites the header of the WAL index (the store's
// "-shm" file, laid out as sqlite.org documents the WAL-index format), whose
// change counter it increments; the header is kept twice and a reader that
// finds the copies unequal caught a writer in between. The counter is read
// from the connection's own mapping of the index: opening the "-shm" file
// here and closing it would drop every POSIX lock this process holds on it,
// SQLite's included, and let another process re-initialise the index under
// the connection. Where the store has no WAL index (read immutable) or the
// copies disagree, PRAGMA data_version tells instead.
class CommitCounter {
public:
    CommitCounter() = default;
    CommitCounter(const CommitCounter&) = delete;
    CommitCounter& operator=(const CommitCounter&) = delete;

    // Once the connection has read the store (its WAL index exists then); the
    // mapping stays valid while the connection is open, and is SQLite's to free.
    void map(sqlite::Database& db)
    {
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
            || !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
            return;
        volatile void* region = nullptr;
        if (file->pMethods->xShmMap(file, 0, RegionBytes, 0, &region) == SQLITE_OK && region)
            m_index = static_cast<const unsigned char*>(const_cast<void*>(region));
    }

    // Changes with every commit of any connection.
    std::uint64_t count(sqlite::Database& db) const
    {
        if (m_index) {
            unsigned char first[HeaderBytes], second[HeaderBytes];
            std::memcpy(first, m_index, HeaderBytes);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            std::memcpy(second, m_index + HeaderBytes, HeaderBytes);
            std::uint32_t change = 0;
            std::memcpy(&change, first + ChangeOffset, sizeof change);
            if (std::memcmp(first, second, HeaderBytes) == 0 && first[InitOffset] != 0)
                return change;
        }
        auto version = db.cached("PRAGMA data_version");
        version.step();
        return (std::uint64_t{1} << 63) | static_cast<std::uint64_t>(version.int64(0));
    }

private:
    static constexpr int RegionBytes = 32768;      // SQLite maps its WAL index in regions of this size
    static constexpr std::size_t HeaderBytes = 48; // one copy of the WAL-index header
    static constexpr std::size_t ChangeOffset = 8;  // iChange, a 32-bit counter
    static constexpr std::size_t InitOffset = 12;   // isInit
    const unsigned char* m_index = nullptr;
};

} // namespace vss
