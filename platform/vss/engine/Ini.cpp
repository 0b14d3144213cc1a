// SrcSafe.ini: "Key = Value" lines, ";" comments and "#INCLUDE path" lines at
// column 0. Kept as text so the file stays as people wrote it.
#include "vssengine.h"
#include "EngineUtil.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace vss {

namespace {

void readInto(const std::string& path, std::vector<std::pair<std::string, std::string>>& values,
              std::set<std::string>& open)
{
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(fs::path(path), ec);
    const std::string key = ec ? path : canonical.string();
    if (open.count(key))
        throw VSSError(VSS_E_DATABASE, "The #INCLUDE lines of " + path + " form a loop");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw VSSError(VSS_E_DATABASE, "File " + path + " not found");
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
            readInto(target, values, open);
            continue;
        }
        if (line.empty() || line[0] == ';' || line[0] == '[')
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = trim(line.substr(0, eq));
        if (!name.empty())
            values.emplace_back(name, trim(line.substr(eq + 1)));
    }
    open.erase(key);
}

} // namespace

IniFile IniFile::read(const std::string& path)
{
    IniFile ini;
    ini.m_path = path;
    std::set<std::string> open;
    readInto(path, ini.m_values, open);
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

void IniFile::setValue(const std::string& path, const std::string& key, const std::string& value)
{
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
        if (plain.empty() || plain[0] == ';' || plain[0] == '#')
            continue;
        const auto eq = plain.find('=');
        if (eq != std::string::npos && equalsNoCase(trim(plain.substr(0, eq)), key)) {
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
