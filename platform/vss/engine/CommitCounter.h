#pragma once
// Whether any connection committed to the store, told without a read
// transaction of SQLite's (each costs file locks).
#include "sqlite/Sqlite.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vss {

// Every commit in WAL mode rewrites the header of the WAL index (the store's
// "-shm" file, laid out as sqlite.org documents the WAL-index format), whose
// change counter it increments; the header is kept twice and a reader that
// finds the copies unequal caught a writer in between. The counter is read
// from a mapping of its own; where the store has no WAL index (read
// immutable) or the copies disagree, PRAGMA data_version tells instead.
class CommitCounter {
public:
    CommitCounter() = default;
    CommitCounter(const CommitCounter&) = delete;
    CommitCounter& operator=(const CommitCounter&) = delete;
    ~CommitCounter()
    {
        if (m_index)
            ::munmap(const_cast<unsigned char*>(m_index), MappedBytes);
    }

    // Once the connection has read the store (its WAL index exists then).
    void map(const std::string& storePath)
    {
        const int fd = ::open((storePath + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(MappedBytes)) {
            void* mapped = ::mmap(nullptr, MappedBytes, PROT_READ, MAP_SHARED, fd, 0);
            if (mapped != MAP_FAILED)
                m_index = static_cast<const unsigned char*>(mapped);
        }
        ::close(fd);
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
    static constexpr std::size_t MappedBytes = 4096;
    static constexpr std::size_t HeaderBytes = 48; // one copy of the WAL-index header
    static constexpr std::size_t ChangeOffset = 8;  // iChange, a 32-bit counter
    static constexpr std::size_t InitOffset = 12;   // isInit
    const unsigned char* m_index = nullptr;
};

} // namespace vss
