// SrcSafe.ini with #INCLUDE files from arbitrary text: reading gives exactly
// the definitions a plain reading of the lines gives (the first definition of
// a key wins, included lines in place of their #INCLUDE line), or an error
// where that reading finds a missing file, a relative path, a file that is not
// a regular file, an include loop or too many includes; setting a value
// rewrites at most one line of the file and the value then reads back.
#include "EngineUtil.h"
#include "FuzzInput.h"
#include "vss/vssengine.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

std::string g_folder;

// Part K of the input is the file "K.ini" in the target's folder; "@K" in a
// part stands for that file's absolute path.
std::string partPath(size_t k) { return g_folder + "/" + std::to_string(k) + ".ini"; }

std::string withPaths(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '@' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            out += partPath(static_cast<size_t>(text[++i] - '0'));
            continue;
        }
        out += text[i];
    }
    return out;
}

// The key a line that is not an #INCLUDE line defines.
std::optional<std::string> definedName(const std::string& line)
{
    if (line.empty() || line[0] == ';' || line[0] == '[' || line.find('=') == std::string::npos)
        return std::nullopt;
    std::string name = vss::trim(line.substr(0, line.find('=')));
    return name.empty() ? std::nullopt : std::optional(name);
}

using Definitions = std::vector<std::pair<std::string, std::string>>;

// A reading in progress: the files open (to find loops) and how many were read.
struct Reading {
    std::set<std::pair<dev_t, ino_t>> open;
    int filesRead = 0;
};

// The bounds a reader keeps: includes nest at most 16 deep, 256 files in all.
constexpr int kMaxIncludeDepth = 16;
constexpr int kMaxFilesRead = 256;

// The lines as the format describes them; false on an error.
bool readPlainly(const std::string& path, Definitions& definitions, Reading& reading, int depth = 0)
{
    if (depth > kMaxIncludeDepth || ++reading.filesRead > kMaxFilesRead)
        return false;
    std::set<std::pair<dev_t, ino_t>>& open = reading.open;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || path.find('\0') != std::string::npos)
        return false;
    const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
    if (open.count(id))
        return false;
    open.insert(id);
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::string line : fuzz::splitLines(text)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (vss::startsWithNoCase(line, "#include")) {
            const std::string target = vss::trim(line.substr(8));
            if (target.empty())
                continue;
            if (target[0] != '/' || !readPlainly(target, definitions, reading, depth + 1))
                return false;
            continue;
        }
        if (const auto name = definedName(line))
            definitions.emplace_back(*name, vss::trim(line.substr(line.find('=') + 1)));
    }
    open.erase(id);
    return true;
}

std::optional<std::string> firstDefinition(const Definitions& definitions, const std::string& key)
{
    for (const auto& [name, value] : definitions)
        if (vss::equalsNoCase(name, key))
            return value;
    return std::nullopt;
}

// Reads the top file both ways and compares them for every name the input
// spells; the definitions when reading succeeded.
std::optional<Definitions> checkRead(const std::vector<std::string>& names)
{
    Definitions expected;
    Reading reading;
    const bool readable = readPlainly(partPath(0), expected, reading);
    std::optional<vss::IniFile> ini;
    try {
        ini = vss::IniFile::read(partPath(0));
    } catch (const VSSError& e) {
        fuzz::check(!e.Message().empty(), "an error says why");
    }
    fuzz::check(ini.has_value() == readable, "the file reads where a plain reading succeeds, and only there");
    if (!ini)
        return std::nullopt;
    for (const std::string& name : names)
        fuzz::check(ini->value(name) == firstDefinition(expected, name), "each key has its first definition");
    return expected;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/qvn-fuzz-ini-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    g_folder = folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kFiles = 8;
    const std::vector<std::string> parts = fuzz::splitInput(data, size, kFiles);
    std::vector<std::string> names;
    for (size_t k = 0; k < kFiles; ++k) {
        fs::remove_all(partPath(k));
        // An empty part beyond the first is no file, so includes can miss.
        if (k == 0 || !parts[k].empty())
            std::ofstream(partPath(k), std::ios::binary) << withPaths(parts[k]);
        for (const std::string& line : fuzz::splitLines(parts[k]))
            names.push_back(vss::trim(line.substr(0, line.find('='))));
    }
    const std::optional<Definitions> definitions = checkRead(names);
    if (!definitions)
        return 0;

    // The first key of the top file that no included file defines is set anew.
    Definitions included;
    for (size_t k = 1; k < kFiles; ++k) {
        Reading reading;
        readPlainly(partPath(k), included, reading);
    }
    const std::string before = fileText(partPath(0));
    const std::vector<std::string> beforeLines = fuzz::splitLines(before);
    for (std::string line : beforeLines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::optional<std::string> key = vss::startsWithNoCase(line, "#include") ? std::nullopt : definedName(line);
        // A key must read as itself when written at the start of a line.
        if (!key || firstDefinition(included, *key) || vss::startsWithNoCase(*key, "#include")
            || definedName(*key + " = x") != key)
            continue;
        vss::IniFile::setValue(partPath(0), *key, "set by the fuzzer");
        const std::optional<Definitions> after = checkRead(names);
        fuzz::check(after.has_value(), "setting a value keeps the file readable");
        fuzz::check(firstDefinition(*after, *key) == "set by the fuzzer", "a value set reads back");
        const std::vector<std::string> afterLines = fuzz::splitLines(fileText(partPath(0)));
        long changed = static_cast<long>(afterLines.size()) - static_cast<long>(beforeLines.size());
        for (size_t i = 0; i < std::min(beforeLines.size(), afterLines.size()); ++i)
            changed += beforeLines[i] != afterLines[i];
        fuzz::check(changed <= 1, "setting a value changes one line or adds one");
        break;
    }
    return 0;
}
