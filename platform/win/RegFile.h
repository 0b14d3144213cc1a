#pragma once
// The .reg text format that regedit and reg.exe write and read:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\X]
//   @="default"
//   "name"="text with \\ and \" escaped"
//   "number"=dword:0000001f
//   "bytes"=hex:01,02,ff
//   "gone"=-
//   [-HKEY_CURRENT_USER\Software\Old]
//
// Files are written as UTF-16LE with a byte-order mark and CRLF line ends, as
// reg.exe writes them; they are read in that form, as UTF-8 (with or without a
// mark) and in the older "REGEDIT4" form (ANSI text).
#include "Registry.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace win {

// One key as a .reg file holds it: its full name ("HKEY_...\...") and values.
struct RegFileKey {
    std::string name;
    std::vector<std::pair<std::string, RegValue>> values;
};

// A file that cannot be read or is not in the format; line() is 1-based, 0
// when the trouble is not on one line.
class RegFileError : public std::runtime_error {
public:
    RegFileError(int line, const std::string& message) : std::runtime_error(message), m_line(line) {}
    int line() const { return m_line; }

private:
    int m_line;
};

namespace regfile {

// The text of a version 5 file (UTF-8, CRLF line ends). Strings holding NUL or
// a line break, which the quoted form cannot carry, are written as hex(1).
std::string format(const std::vector<RegFileKey>& keys);
// File bytes for text: UTF-16LE with a byte-order mark.
std::string encode(const std::string& text);

// The changes a file asks for, in file order; throws RegFileError.
std::vector<RegChange> parse(const std::string& fileBytes);

// The key and all below it, parents before children; `displayName` is the
// full name the top key is written with.
std::vector<RegFileKey> collect(const Registry& registry, RootKey root, const std::string& path,
                                const std::string& displayName);

// Writes the key tree to `file`. Throws RegFileError when the file cannot be written.
void exportKey(const Registry& registry, RootKey root, const std::string& path, const std::string& displayName,
               const std::string& file);
// Reads `file` and applies it as one batch: a file with an error changes nothing.
// Throws RegFileError, or RegistryError from the store.
void importFile(Registry& registry, const std::string& file);

} // namespace regfile

} // namespace win
