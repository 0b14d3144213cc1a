#pragma once
// Files and their attributes. The read-only attribute is the absence of every
// write bit (read from the permission bits, never from access(): tests run as root).
#include <QString>

namespace win {

bool fileExists(const QString& path);   // a file, not a folder
bool folderExists(const QString& path);
// Exists and has no write bit.
bool isReadOnly(const QString& path);
// Exists and has a write bit.
bool isWriteable(const QString& path);
// Read-only clears every write bit; clearing it gives the owner write. False when missing.
bool setReadOnly(const QString& path, bool readOnly);
// Size in bytes; 0 when the file cannot be opened.
qint64 fileSize(const QString& path);
// The system temporary folder (QDir::tempPath()), without trailing "/".
QString tempFolder();

} // namespace win
