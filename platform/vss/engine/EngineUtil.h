#pragma once
// Small helpers of the engine: text without regard to case, local files.
#include "vssengine.h"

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
// Writes through a temporary file in the same folder and renames it into
// place, so a crash leaves the old file or the new one. Time 0 keeps "now".
void writeFileAtomic(const std::string& path, const Bytes& content, bool readOnly, std::int64_t time);
// Removes what writeFileAtomic leaves when killed, "NAME.qvnDIGITS.tmp" in
// Folder for the names given, unless a live writer still holds it.
void removeLeftoverTemporaries(const std::string& folder, const std::set<std::string>& names);
void setReadOnly(const std::string& path, bool readOnly);
bool isBinaryContent(const Bytes& content);

// An Argon2id hash at the cost of stored passwords: an unknown user's password
// is verified against it, so that log-on fails as slowly as a wrong password.
// A constant, because hashing one at log-on would double every log-on's cost.
extern const char* const UnknownUserHash;

} // namespace vss
