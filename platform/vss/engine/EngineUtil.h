#pragma once
// Small helpers of the engine: text without regard to case, local files.
#include "vss/vssengine.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vss {

std::string trim(std::string_view text);
std::string toLower(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);

bool fileExists(const std::string& path);
// Writeable means any write permission bit (never access(): tests run as root).
bool isWriteable(const std::string& path);
std::int64_t modificationTime(const std::string& path); // seconds since 1970; 0 when unknown
Bytes readFile(const std::string& path); // throws VSSError
// The clock file systems stamp files with (the kernel's coarse real-time
// clock: a file changed after it was read has a later or equal stamp, never
// an earlier one), in nanoseconds since 1970 (UTC).
std::int64_t clockNow();
// A file's size and modification time (ns) as written or found.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> stampOf(const std::string& path); // regular files only

// Writes through a temporary file in the same folder, synced, and renames it
// into place: a crash or power cut leaves the old file or the whole new one.
// The folder is synced before this returns, so the new file stays. Time 0
// keeps "now". Executable gives execute permission where read permission is
// given. Gives the written file's stamp.
FileStamp writeFileAtomic(const std::string& path, const Bytes& content, bool readOnly, std::int64_t time,
                          bool executable = false);

// Local files written together, as writeFileAtomic writes one, with the syncs
// shared: the temporary files are written first, their data synced in one go
// (one sync of each file system), then they are renamed into place and the
// folders synced in one go. A file is in place and durable once finish()
// returned; until then its old content stays where it is. A file that cannot
// be put in place stays as it was and only it fails. What is not finished
// when the batch goes is removed.
class WriteBatch {
public:
    WriteBatch() = default;
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;
    ~WriteBatch();
    // Writes Path's temporary file (one still pending for Path goes in place
    // first); the stamp Path has once it is in place.
    FileStamp add(const std::string& path, const Bytes& content, bool readOnly, std::int64_t time, bool executable);
    // Puts every pending file in place and syncs their folders; gives the
    // files that could not be put in place since the last call, with why.
    std::vector<std::pair<std::string, VSSError>> finish();
    // Removes the pending files unwritten.
    void discardPending();
    // The clock just before Path was renamed into place: until then nobody
    // else could change what was written there.
    std::optional<std::int64_t> placedAt(const std::string& path) const;
    // Path was given to the batch and could not be put in place.
    bool failed(const std::string& path) const { return m_failed.count(path) > 0; }

private:
    struct Pending {
        std::string path;
        std::string temp;
        int fd = -1;
    };
    void flush();

    std::vector<Pending> m_pending;
    std::set<std::string> m_pendingPaths;
    std::set<std::string> m_folders;
    std::map<std::string, std::int64_t> m_placedAt;
    std::set<std::string> m_failed;
    std::vector<std::pair<std::string, VSSError>> m_failures;
};

// The owner-execute bit of a file (a link counts as its target).
bool isExecutable(const std::string& path);
// What writeFileAtomic writes before its rename, and leaves when killed:
// "NAME.qvnDIGITS.tmp" in Folder, by NAME.
std::multimap<std::string, std::string> temporariesIn(const std::string& folder);
// Removes such a file unless a live writer still holds it.
void removeUnheldTemporary(const std::string& path);
// Removes those of Folder for the names given.
void removeLeftoverTemporaries(const std::string& folder, const std::set<std::string>& names);
// Those left beside one local file (a Get or Check In of it is about to write it).
void removeLeftoverTemporariesOf(const std::string& file);
// A symbolic link is replaced by a copy of the file it leads to, whose own
// attribute never changes.
void setReadOnly(const std::string& path, bool readOnly);
bool isBinaryContent(const Bytes& content);

// An Argon2id hash at the cost of stored passwords: an unknown user's password
// is verified against it, so that log-on fails as slowly as a wrong password.
// A constant, because hashing one at log-on would double every log-on's cost.
extern const char* const UnknownUserHash;

} // namespace vss
