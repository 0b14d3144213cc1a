#pragma once
// Small helpers of the engine: text without regard to case, local files.
#include "vss/vssengine.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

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
// The folders of a batch of writes, synced once each when the batch is done
// (at the latest when this goes), instead of once per file.
class FolderSyncs {
public:
    FolderSyncs() = default;
    FolderSyncs(const FolderSyncs&) = delete;
    FolderSyncs& operator=(const FolderSyncs&) = delete;
    ~FolderSyncs() { syncAll(); }
    void add(const std::string& folder) { m_folders.insert(folder); }
    void syncAll();

private:
    std::set<std::string> m_folders;
};

// Writes through a temporary file in the same folder, synced, and renames it
// into place: a crash or power cut leaves the old file or the whole new one.
// The folder is synced before this returns, so the new file stays, or with
// the rest of Batch when one is given. Time 0 keeps "now". Executable gives
// execute permission where read permission is given.
void writeFileAtomic(const std::string& path, const Bytes& content, bool readOnly, std::int64_t time,
                     bool executable = false, FolderSyncs* batch = nullptr);
// The owner-execute bit of a file (a link counts as its target).
bool isExecutable(const std::string& path);
// Removes what writeFileAtomic leaves when killed, "NAME.qvnDIGITS.tmp" in
// Folder for the names given, unless a live writer still holds it.
void removeLeftoverTemporaries(const std::string& folder, const std::set<std::string>& names);
// A symbolic link is replaced by a copy of the file it leads to, whose own
// attribute never changes.
void setReadOnly(const std::string& path, bool readOnly);
bool isBinaryContent(const Bytes& content);

// An Argon2id hash at the cost of stored passwords: an unknown user's password
// is verified against it, so that log-on fails as slowly as a wrong password.
// A constant, because hashing one at log-on would double every log-on's cost.
extern const char* const UnknownUserHash;

} // namespace vss
