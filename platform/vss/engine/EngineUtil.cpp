/*
 * Helpers for a file-based engine: text comparison, file queries, and writes that replace a file
 * whole instead of editing it in place. A write goes to a locked temporary file beside its target,
 * gets its time and mode there, is synced, and is then renamed over the target. WriteBatch spreads
 * those steps over many files: add writes the temporaries, flush syncs and renames them, and
 * finish makes the renames durable and hands back the failures. The lock links writers to the
 * cleanup functions, which delete a temporary only when they can take its lock.
 */
#include "EngineUtil.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <utility>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/time.h>

namespace vss {

std::string trim(std::string_view text)
{
    // For "  ab \r\n" first is 2 and last is 3, so two characters are kept. Text that is empty or
    // all blanks finds no first character and gives an empty string.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::string toLower(std::string_view text)
{
    std::string out(text);
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char above 127 can be. Bytes are folded one at a time, so multibyte characters are not
    // folded as a unit.
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && toLower(a) == toLower(b);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    // The size check comes first so that a text shorter than the prefix is rejected; an empty
    // prefix matches any text.
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool fileExists(const std::string& path)
{
    struct stat info {};
    // stat follows links, so a link to a regular file counts, while a folder or a dangling link
    // does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isWriteable(const std::string& path)
{
    struct stat info {};
    // Looks at the mode bits alone: one write bit for owner, group or others is enough, whoever
    // the calling process runs as.
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::int64_t modificationTime(const std::string& path)
{
    struct stat info {};
    // Whole seconds, with 0 for a file that cannot be examined. The write functions take a time of
    // 0 as "leave the time alone".
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_mtime) : 0;
}

Bytes readFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw VSSError(VSS_E_FILE, "File " + path + " not found");
    Bytes content;
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before any data arrives; that is retried, not reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            throw VSSError(VSS_E_FILE, "Error reading from file " + path);
        }
        if (n == 0)
            break;
        content.insert(content.end(), buffer, buffer + n);
    }
    ::close(fd);
    return content;
}

void setReadOnly(const std::string& path, bool readOnly)
{
    struct stat info {};
    // lstat describes the link itself, where stat would describe its target and hide that a link
    // is involved.
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISLNK(info.st_mode)) {
        // Never through a link: it is replaced by the file it leads to.
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            writeFileAtomic(path, readFile(path), readOnly, static_cast<std::int64_t>(info.st_mtime),
                            (info.st_mode & S_IXUSR) != 0);
        return;
    }
    // Read-only clears all three write bits, so 0664 becomes 0444; the way back sets only the
    // owner's, so 0444 becomes 0644.
    const mode_t mode = readOnly ? (info.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (info.st_mode | S_IWUSR);
    ::chmod(path.c_str(), mode & 07777);
}

namespace {

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    // "a/b.txt" gives "a", "/b.txt" gives "/", and a bare "b.txt" gives "." so that the result can
    // always be opened as a folder.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is durable once its folder is synced. File systems that cannot
// sync a folder keep the rename anyway, so a failure here is not an error.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::int64_t clockNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // Nanoseconds since the epoch, the same unit as the time in a FileStamp. The coarse clock
    // moves in ticks, so calls close together can return equal values.
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

namespace {

FileStamp stampFrom(const struct stat& info)
{
    return {static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

VSSError notWritten(const std::string& path, int error)
{
    return VSSError(VSS_E_FILE, "File " + path + " could not be written: " + std::strerror(error));
}

// A file being written beside the one it is to replace.
struct Temporary {
    std::string path;
    int fd = -1;
    FileStamp stamp;
};

// The name is removed before the descriptor is closed, so the lock is held for as long as the name
// exists.
void discard(const Temporary& temp)
{
    ::unlink(temp.path.c_str());
    ::close(temp.fd);
}

// Writes Content to a new temporary file beside Path, with its time stamp
// and mode; the file stays open and locked until it is renamed, so a
// temporary file nobody holds is one a writer that died left behind.
Temporary writeTemporary(const std::string& path, const Bytes& content, bool readOnly, std::int64_t time,
                         bool executable)
{
    // One generator per thread, so concurrent writers share no state. O_EXCL below turns a name
    // that is already taken into an error instead of overwriting another writer's file.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    Temporary temp{path + ".qvn" + std::to_string(random() % 1000000000) + ".tmp", -1, {}};
    const mode_t mode = (readOnly ? 0444 : 0644) | (executable ? 0111 : 0);
    temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (temp.fd < 0)
        throw notWritten(path, errno);
    ::flock(temp.fd, LOCK_EX);
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(temp.fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno and would loop forever if retried, so it is
            // reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            discard(temp);
            throw notWritten(path, error);
        }
        done += static_cast<std::size_t>(n);
    }
    // Set after the last write, since writing would move the modification time again.
    if (time > 0) {
        const timespec times[2] = {{static_cast<time_t>(time), 0}, {static_cast<time_t>(time), 0}};
        ::futimens(temp.fd, times);
    }
    // The mode given to open is reduced by the umask; this gives a read-only file exactly 0444, or
    // 0555 when executable.
    if (readOnly)
        ::fchmod(temp.fd, mode);
    // Taken once size and time are final. A rename changes neither, so the stamp also describes
    // the file at its final path.
    struct stat info {};
    if (::fstat(temp.fd, &info) != 0) {
        const int error = errno;
        discard(temp);
        throw notWritten(path, error);
    }
    temp.stamp = stampFrom(info);
    return temp;
}

// Renames a temporary file whose data is synced into place.
void place(const Temporary& temp, const std::string& path)
{
    // On failure the temporary is discarded here, so callers must not discard it again. errno is
    // saved first because the cleanup calls may change it.
    if (::rename(temp.path.c_str(), path.c_str()) != 0) {
        const int error = errno;
        discard(temp);
        throw notWritten(path, error);
    }
    ::close(temp.fd);
}

// Syncs the file system holding Fd: every file written to it so far is
// then on disk. False where that cannot be done.
bool syncFileSystem(int fd) { return ::syncfs(fd) == 0; }

} // namespace

std::optional<FileStamp> stampOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return stampFrom(info);
}

bool isExecutable(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

FileStamp writeFileAtomic(const std::string& path, const Bytes& content, bool readOnly, std::int64_t time,
                          bool executable)
{
    const Temporary temp = writeTemporary(path, content, readOnly, time, executable);
    // Synced before the rename, so a power cut leaves the old file or the
    // whole new one, never an empty one.
    if (::fsync(temp.fd) != 0) {
        const int error = errno;
        discard(temp);
        throw notWritten(path, error);
    }
    place(temp, path);
    syncFolder(folderOf(path));
    return temp.stamp;
}

namespace {
// Open files a batch holds at once; it syncs and renames them when it has this many.
constexpr std::size_t MaxPendingFiles = 256;
} // namespace

WriteBatch::~WriteBatch()
{
    // Files still pending were not renamed, so their targets keep the old content. Folders remain
    // in m_folders only if files were placed since the last finish.
    discardPending();
    for (const std::string& folder : m_folders)
        syncFolder(folder);
}

void WriteBatch::discardPending()
{
    for (const Pending& pending : m_pending)
        discard({pending.temp, pending.fd, {}});
    m_pending.clear();
    m_pendingPaths.clear();
}

FileStamp WriteBatch::add(const std::string& path, const Bytes& content, bool readOnly, std::int64_t time,
                          bool executable)
{
    // A second write to a pending path flushes first, so the two renames happen in the order of
    // the calls. Errors while writing the temporary are thrown from here; sync and rename errors
    // wait for finish.
    if (m_pending.size() >= MaxPendingFiles || m_pendingPaths.count(path))
        flush();
    const Temporary temp = writeTemporary(path, content, readOnly, time, executable);
    m_pending.push_back({path, temp.path, temp.fd});
    m_pendingPaths.insert(path);
    m_failed.erase(path);
    return temp.stamp;
}

// The data of every pending file is synced, one sync per file system (each
// file's own where that fails), before any of them is renamed.
void WriteBatch::flush()
{
    // The list is emptied before the work starts, so the destructor cannot discard descriptors
    // that this loop closes.
    std::vector<Pending> pending = std::exchange(m_pending, {});
    m_pendingPaths.clear();
    std::set<dev_t> synced, unsynced;
    for (const Pending& file : pending) {
        struct stat info {};
        ::fstat(file.fd, &info);
        // Each device is tried once: 200 files on two file systems cost two syncs, not 200.
        if (!synced.count(info.st_dev) && !unsynced.count(info.st_dev))
            (syncFileSystem(file.fd) ? synced : unsynced).insert(info.st_dev);
    }
    // Read after the syncs and before the first rename, so it is a lower bound for when these
    // files appeared, shared by the whole flush.
    const std::int64_t placing = clockNow();
    for (const Pending& file : pending) {
        const Temporary temp{file.temp, file.fd, {}};
        struct stat info {};
        ::fstat(file.fd, &info);
        try {
            if (unsynced.count(info.st_dev) && ::fsync(file.fd) != 0) {
                const int error = errno;
                discard(temp);
                throw notWritten(file.path, error);
            }
            place(temp, file.path);
            m_folders.insert(folderOf(file.path));
            m_placedAt[file.path] = placing;
        } catch (const VSSError& e) {
            m_failed.insert(file.path);
            m_failures.emplace_back(file.path, e);
        }
    }
}

std::optional<std::int64_t> WriteBatch::placedAt(const std::string& path) const
{
    const auto found = m_placedAt.find(path);
    return found == m_placedAt.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
}

std::vector<std::pair<std::string, VSSError>> WriteBatch::finish()
{
    flush();
    // The renames: one sync per file system, or each folder's own.
    std::set<dev_t> synced;
    for (const std::string& folder : m_folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        ::fstat(fd, &info);
        // A device whose sync fails stays out of the set, so each of its folders is synced on its
        // own.
        if (!synced.count(info.st_dev)) {
            if (syncFileSystem(fd))
                synced.insert(info.st_dev);
            else
                ::fsync(fd);
        }
        ::close(fd);
    }
    m_folders.clear();
    return std::exchange(m_failures, {});
}

void removeLeftoverTemporariesOf(const std::string& file)
{
    const std::filesystem::path path(file);
    removeLeftoverTemporaries(path.parent_path().string(), {path.filename().string()});
}

std::multimap<std::string, std::string> temporariesIn(const std::string& folder)
{
    std::multimap<std::string, std::string> found;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        constexpr std::string_view Tail = ".tmp";
        const auto qvn = name.rfind(".qvn");
        // For "a.txt.qvn123.tmp" qvn is 5 and the size 16, above 5 + 4 + 4, so the number is the 3
        // characters from 9, and the key is "a.txt". A name with no digits, of size 13, is
        // skipped.
        if (qvn == std::string_view::npos || name.size() <= qvn + 4 + Tail.size() ||
            name.substr(name.size() - Tail.size()) != Tail)
            continue;
        const std::string_view number = name.substr(qvn + 4, name.size() - Tail.size() - qvn - 4);
        if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            found.emplace(std::string(name.substr(0, qvn)), folder.empty() ? std::string(name) : folder + "/" + std::string(name));
    }
    ::closedir(dir);
    return found;
}

void removeUnheldTemporary(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    // LOCK_NB makes the attempt fail at once while a writer holds the file, including one in this
    // same process, since flock locks belong to the open file.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(path.c_str());
    ::close(fd);
}

void removeLeftoverTemporaries(const std::string& folder, const std::set<std::string>& names)
{
    for (const auto& [name, path] : temporariesIn(folder))
        if (names.count(name))
            removeUnheldTemporary(path);
}

bool isBinaryContent(const Bytes& content)
{
    // One zero byte is enough. Empty content counts as text, and UTF-16 text with plain Latin
    // letters counts as binary.
    return std::find(content.begin(), content.end(), 0) != content.end();
}

const char* const UnknownUserHash =
    "$argon2id$v=19$m=65536,t=2,p=1$BCquMsD90NHd43zyZHMASA$rsX/0rOkkxdnurD1/KUr0RShBR+6aNcjpwogDQbrMIg";

} // namespace vss
