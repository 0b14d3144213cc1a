// SrcSafe.ini: "Key = Value" lines, ";" comments and "#INCLUDE path" lines at
// column 0. Kept as text so the file stays as people wrote it.
#include "vss/vssengine.h"
#include "EngineUtil.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vss {

namespace {

// An ini and its includes are a few lines each; the bounds keep a hostile
// file (a device, a FIFO, an endless #INCLUDE chain) from stalling or
// exhausting every program that opens the database.
constexpr std::size_t MaxIniFileSize = 1 << 20;
constexpr int MaxIncludeDepth = 16;
constexpr int MaxIncludedFiles = 256;

// The text of one regular file of at most MaxIniFileSize bytes. O_NONBLOCK
// keeps opening a FIFO from waiting for a writer.
std::string readIniText(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw VSSError(VSS_E_DATABASE, "File " + path + " not found");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw VSSError(VSS_E_DATABASE, "File " + path + " is not a regular file");
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            throw VSSError(VSS_E_DATABASE, "Error reading from file " + path);
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > MaxIniFileSize) {
            ::close(fd);
            throw VSSError(VSS_E_DATABASE, "File " + path + " is larger than " +
                                               std::to_string(MaxIniFileSize / 1024) + " KB");
        }
    }
    ::close(fd);
    return text;
}

// The key a line (without its CR) defines: none for comments, #INCLUDE lines,
// section lines and lines without "=". Reading and rewriting share this rule.
std::optional<std::string> definedKey(const std::string& line)
{
    if (line.empty() || line[0] == ';' || line[0] == '[' || startsWithNoCase(line, "#include"))
        return std::nullopt;
    const auto eq = line.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    std::string name = trim(line.substr(0, eq));
    return name.empty() ? std::nullopt : std::optional(std::move(name));
}

struct IniReader {
    std::vector<std::pair<std::string, std::string>>& values;
    std::set<std::string> open; // the files being read, to find loops
    int filesRead = 0;

    void read(const std::string& path, int depth)
    {
        std::error_code ec;
        const fs::path canonical = fs::weakly_canonical(fs::path(path), ec);
        const std::string key = ec ? path : canonical.string();
        if (open.count(key))
            throw VSSError(VSS_E_DATABASE, "The #INCLUDE lines of " + path + " form a loop");
        if (depth > MaxIncludeDepth)
            throw VSSError(VSS_E_DATABASE, "The #INCLUDE lines reaching " + path + " nest deeper than " +
                                               std::to_string(MaxIncludeDepth) + " files");
        if (++filesRead > MaxIncludedFiles)
            throw VSSError(VSS_E_DATABASE, "The #INCLUDE lines reaching " + path + " read more than " +
                                               std::to_string(MaxIncludedFiles) + " files");
        std::istringstream in(readIniText(path));
        open.insert(key);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (startsWithNoCase(line, "#include")) {
                std::string target = trim(line.substr(8));
                if (target.empty())
                    continue;
                if (!fs::path(target).is_absolute())
                    throw VSSError(VSS_E_DATABASE, "The #INCLUDE path " + target + " in " + path + " is not absolute");
                read(target, depth + 1);
                continue;
            }
            if (auto name = definedKey(line))
                values.emplace_back(std::move(*name), trim(line.substr(line.find('=') + 1)));
        }
        open.erase(key);
    }
};

} // namespace

IniFile IniFile::read(const std::string& path)
{
    IniFile ini;
    ini.m_path = path;
    IniReader{ini.m_values, {}, 0}.read(path, 0);
    return ini;
}

std::optional<std::string> IniFile::value(const std::string& key) const
{
    for (const auto& [name, value] : m_values)
        if (equalsNoCase(name, key))
            return value;
    return std::nullopt;
}

bool IniFile::multipleCheckouts() const
{
    const auto v = value("Multiple_Checkouts");
    return v && equalsNoCase(*v, "Yes");
}

std::vector<std::string> IniFile::keywordMasks() const
{
    std::vector<std::string> masks;
    auto v = value("KEYWORD_MASKS");
    if (!v)
        return masks;
    std::string text = *v;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    std::stringstream parts(text);
    std::string mask;
    while (std::getline(parts, mask, ','))
        if (!(mask = trim(mask)).empty())
            masks.push_back(mask);
    return masks;
}

std::string IniFile::mergeBackupExtension() const
{
    return checkedMergeBackupExtension(value("Merge_Backup_Extension").value_or(".org"));
}

std::string IniFile::checkedMergeBackupExtension(const std::string& value)
{
    const std::string text = trim(value);
    if (text.empty())
        throw VSSError(VSS_E_INVALIDARG, "The merge backup extension must not be empty");
    const std::string extension = text[0] == '.' ? text : "." + text;
    const bool separatorOrControl = std::any_of(extension.begin(), extension.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (extension == "." || separatorOrControl)
        throw VSSError(VSS_E_INVALIDARG, "The merge backup extension \"" + text + "\" is not a file name extension");
    return extension;
}

void IniFile::setValue(const std::string& path, const std::string& key, const std::string& value)
{
    // A key that would read back as another key, or as none ("[x", " x",
    // "#include x"), would leave the option unset while the caller is told it
    // is set.
    if (key.find_first_of("\r\n") != std::string::npos || definedKey(key + "=") != key)
        throw VSSError(VSS_E_INVALIDARG, "Invalid option " + key);
    // Writers of one ini take turns from reading it to renaming the new text
    // into place, or concurrent writers lose each other's values. The lock is
    // on the ini's folder, as the file itself is replaced.
    struct FolderLock {
        int fd;
        explicit FolderLock(const std::string& file)
            : fd(::open(fs::path(file).parent_path().empty() ? "." : fs::path(file).parent_path().c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        {
            if (fd < 0)
                throw VSSError(VSS_E_FILE, "The folder of " + file + " could not be opened: " + std::strerror(errno));
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        ~FolderLock() { ::close(fd); }
        FolderLock(const FolderLock&) = delete;
        FolderLock& operator=(const FolderLock&) = delete;
    } lock(path);

    std::vector<std::string> lines;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw VSSError(VSS_E_DATABASE, "File " + path + " not found");
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
    }
    bool replaced = false;
    for (auto& line : lines) {
        std::string plain = line;
        const bool cr = !plain.empty() && plain.back() == '\r';
        if (cr)
            plain.pop_back();
        const auto name = definedKey(plain);
        if (name && equalsNoCase(*name, key)) {
            line = key + " = " + value + (cr ? "\r" : "");
            replaced = true;
            break;
        }
    }
    if (!replaced)
        lines.push_back(key + " = " + value);
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    writeFileAtomic(path, Bytes(text.begin(), text.end()), false, 0);
}

} // namespace vss
