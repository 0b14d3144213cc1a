#include "RegFile.h"

#include "Utf8.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

namespace win::regfile {

namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::size_t kHexWrapColumn = 76;

// ---- writing ----------------------------------------------------------------

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// "hex:aa,bb,..." wrapped as regedit wraps it: a line that reaches the wrap
// column ends in "\" and the bytes go on after two blanks.
std::string hexData(const std::string& prefix, std::size_t startColumn, const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = prefix;
    std::size_t column = startColumn + prefix.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
        column += 2;
        if (i + 1 < bytes.size()) {
            out += ',';
            ++column;
            if (column >= kHexWrapColumn) {
                out += "\\\r\n  ";
                column = 2;
            }
        }
    }
    return out;
}

std::string valueLine(const std::string& name, const RegValue& value)
{
    std::string line = (name.empty() ? std::string("@") : quoted(name)) + '=';
    switch (value.type) {
    case ValueType::String:
        if (value.text.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos)
            return line + quoted(value.text);
        {
            std::string units = utf8::toUtf16le(value.text) + std::string(2, '\0');
            return line + hexData("hex(1):", line.size(), std::vector<unsigned char>(units.begin(), units.end()));
        }
    case ValueType::DWord: {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", value.number);
        return line + buffer;
    }
    case ValueType::Binary: return line + hexData("hex:", line.size(), value.bytes);
    }
    return line;
}

// ---- reading ----------------------------------------------------------------

std::string decodeText(const std::string& bytes)
{
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        return utf8::fromUtf16le(std::string_view(bytes).substr(2));
    // Bytes a marked file cannot hold read as U+FFFD, as in UTF-16 files, so
    // every name reaches the store as text an export can write back.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return utf8::repaired(std::string_view(bytes).substr(3));
    return utf8::isValid(bytes) ? bytes : utf8::fromWindows1252(bytes);
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

[[noreturn]] void lineError(int number, const std::string& why)
{
    throw RegFileError(number, "line " + std::to_string(number) + ": " + why);
}

struct LogicalLine {
    int number = 0; // where it starts
    std::string text;
};

// Splits into lines, drops blank lines and comments, and joins lines continued
// with a trailing "\".
std::vector<LogicalLine> logicalLines(const std::string& text)
{
    std::vector<LogicalLine> lines;
    std::optional<LogicalLine> pending;
    int number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line = trimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        ++number;
        if (!pending) {
            if (line.empty() || line.front() == ';')
                continue;
            pending = LogicalLine{number, {}};
        }
        bool continued = !line.empty() && line.back() == '\\' && line.front() != '[';
        if (continued)
            line.remove_suffix(1);
        pending->text += line;
        if (!continued) {
            lines.push_back(std::move(*pending));
            pending.reset();
        }
    }
    if (pending)
        lines.push_back(std::move(*pending));
    return lines;
}

class Parser {
public:
    explicit Parser(const LogicalLine& line) : m_line(line), m_rest(line.text) {}

    [[noreturn]] void fail(const std::string& why) const { lineError(m_line.number, why); }

    // A quoted text at the cursor, with \\ and \" unescaped.
    std::string quotedText()
    {
        std::string out;
        m_rest.remove_prefix(1);
        while (!m_rest.empty()) {
            char c = m_rest.front();
            m_rest.remove_prefix(1);
            if (c == '"')
                return out;
            if (c == '\\') {
                if (m_rest.empty() || (m_rest.front() != '\\' && m_rest.front() != '"'))
                    fail("a backslash in quotes must be written \\\\ (or \\\" for a quote)");
                c = m_rest.front();
                m_rest.remove_prefix(1);
            }
            out += c;
        }
        fail("the closing quote is missing");
    }

    std::string valueName()
    {
        if (m_rest.front() == '@') {
            m_rest.remove_prefix(1);
            return {};
        }
        return quotedText();
    }

    void expectEquals()
    {
        m_rest = trimmed(m_rest);
        if (m_rest.empty() || m_rest.front() != '=')
            fail("\"=\" expected after the value name");
        m_rest = trimmed(m_rest.substr(1));
    }

    // The value the rest of the line gives; nullopt for "-" (delete).
    std::optional<RegValue> valueData(bool ansi)
    {
        if (m_rest == "-")
            return std::nullopt;
        if (!m_rest.empty() && m_rest.front() == '"') {
            std::string text = quotedText();
            if (!trimmed(m_rest).empty())
                fail("unexpected text after the closing quote");
            return RegValue::fromString(text);
        }
        if (startsWithNoCase(m_rest, "dword:")) {
            std::string_view digits = m_rest.substr(6);
            if (digits.empty() || digits.size() > 8 || !allHex(digits))
                fail("dword: must be followed by up to 8 hexadecimal digits");
            return RegValue::fromDWord(static_cast<std::uint32_t>(std::stoul(std::string(digits), nullptr, 16)));
        }
        if (startsWithNoCase(m_rest, "hex:")) {
            m_rest.remove_prefix(4);
            return RegValue::fromBinary(hexBytes());
        }
        if (startsWithNoCase(m_rest, "hex(")) {
            std::size_t close = m_rest.find("):");
            std::string_view type = close == std::string_view::npos ? std::string_view() : m_rest.substr(4, close - 4);
            if (type.empty() || type.size() > 8 || !allHex(type))
                fail("hex(TYPE): expected");
            m_rest.remove_prefix(close + 2);
            return typedHex(std::stoul(std::string(type), nullptr, 16), hexBytes(), ansi);
        }
        fail("unrecognised value data \"" + std::string(m_rest) + "\"");
    }

    std::string_view rest() const { return m_rest; }

private:
    static bool allHex(std::string_view s)
    {
        for (char c : s)
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
        return true;
    }

    std::vector<unsigned char> hexBytes()
    {
        std::vector<unsigned char> bytes;
        std::string_view rest = trimmed(m_rest);
        while (!rest.empty()) {
            std::size_t comma = rest.find(',');
            std::string_view item = trimmed(rest.substr(0, comma));
            if (item.empty() || item.size() > 2 || !allHex(item))
                fail("\"" + std::string(item) + "\" is not a hexadecimal byte");
            bytes.push_back(static_cast<unsigned char>(std::stoul(std::string(item), nullptr, 16)));
            rest = comma == std::string_view::npos ? std::string_view() : trimmed(rest.substr(comma + 1));
        }
        m_rest = {};
        return bytes;
    }

    RegValue typedHex(unsigned long type, const std::vector<unsigned char>& bytes, bool ansi)
    {
        switch (type) {
        case static_cast<unsigned long>(ValueType::String): {
            std::string raw(bytes.begin(), bytes.end());
            std::string text = ansi ? utf8::fromWindows1252(raw) : utf8::fromUtf16le(raw);
            if (!text.empty() && text.back() == '\0')
                text.pop_back(); // the terminating NUL the registry keeps
            return RegValue::fromString(text);
        }
        case static_cast<unsigned long>(ValueType::Binary): return RegValue::fromBinary(bytes);
        case static_cast<unsigned long>(ValueType::DWord): {
            if (bytes.size() != 4)
                fail("hex(4): needs exactly 4 bytes");
            return RegValue::fromDWord(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24));
        }
        default:
            fail("values of type hex(" + std::to_string(type) +
                 ") are not supported (only strings, DWORDs and binary data)");
        }
    }

    const LogicalLine& m_line;
    std::string_view m_rest;
};

// A CR inside a line is no line end, but a name holding one could not be
// written back (see format).
void refuseLineBreak(const Parser& parser, const std::string& name, const std::string& what)
{
    if (name.find('\r') != std::string::npos)
        parser.fail("the " + what + " holds a line break, which a .reg file cannot hold");
}

std::string readWholeFile(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw RegFileError(0, "cannot open " + file + ": " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw RegFileError(0, "cannot read " + file);
    return bytes;
}

void collectInto(const Registry& registry, RootKey root, const std::string& path, const std::string& name,
                 std::vector<RegFileKey>& keys)
{
    RegFileKey key{name, {}};
    for (const std::string& valueName : registry.valueNames(root, path))
        if (auto value = registry.value(root, path, valueName))
            key.values.emplace_back(valueName, *value);
    keys.push_back(std::move(key));
    for (const std::string& sub : registry.subKeyNames(root, path))
        collectInto(registry, root, path.empty() ? sub : path + '\\' + sub, name + '\\' + sub, keys);
}

} // namespace

std::string format(const std::vector<RegFileKey>& keys)
{
    // Names have no escaped form for a line break: refuse them rather than
    // write a file that cannot be read back.
    auto checkName = [](const std::string& name, const std::string& what) {
        if (name.find_first_of("\r\n") != std::string::npos)
            throw RegFileError(0, "the " + what + " \"" + name + "\" holds a line break, which a .reg file cannot hold");
    };
    std::string out = std::string(kHeader5) + "\r\n\r\n";
    for (const RegFileKey& key : keys) {
        checkName(key.name, "key");
        out += '[' + key.name + "]\r\n";
        for (const auto& [name, value] : key.values) {
            checkName(name, "value name");
            out += valueLine(name, value) + "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

std::string encode(const std::string& text) { return "\xFF\xFE" + utf8::toUtf16le(text); }

std::vector<RegChange> parse(const std::string& fileBytes)
{
    const std::vector<LogicalLine> lines = logicalLines(decodeText(fileBytes));
    if (lines.empty() || (lines.front().text != kHeader5 && lines.front().text != kHeader4))
        lineError(lines.empty() ? 1 : lines.front().number, "not a registry file: the first line must be \"" +
                                                                std::string(kHeader5) + "\" or \"" + std::string(kHeader4) + "\"");
    const bool ansi = lines.front().text == kHeader4;

    std::vector<RegChange> changes;
    std::optional<std::pair<RootKey, std::string>> current; // the open [key] section
    for (std::size_t i = 1; i < lines.size(); ++i) {
        Parser parser(lines[i]);
        const std::string& text = lines[i].text;
        if (text.empty())
            parser.fail("a continuation \"\\\" with nothing before it");
        if (text.front() == '[') {
            if (text.back() != ']')
                parser.fail("a key line must end with \"]\"");
            std::string name = text.substr(1, text.size() - 2);
            refuseLineBreak(parser, name, "key");
            bool remove = !name.empty() && name.front() == '-';
            if (remove)
                name.erase(0, 1);
            std::pair<RootKey, std::string> key;
            try {
                key = Registry::parseKeyName(name);
            } catch (const RegistryError& e) {
                parser.fail(e.what());
            }
            if (remove) {
                if (key.second.empty())
                    parser.fail("a root key cannot be deleted");
                changes.push_back({RegChange::Kind::DeleteKey, key.first, key.second, {}, {}});
                current.reset();
            } else {
                changes.push_back({RegChange::Kind::CreateKey, key.first, key.second, {}, {}});
                current = key;
            }
            continue;
        }
        if (text.front() != '@' && text.front() != '"')
            parser.fail("\"" + text + "\" is neither a [key] line nor a \"name\"=value line");
        if (!current)
            parser.fail("a value line must follow a [key] line");
        std::string name = parser.valueName();
        refuseLineBreak(parser, name, "value name");
        parser.expectEquals();
        std::optional<RegValue> value = parser.valueData(ansi);
        if (value)
            changes.push_back({RegChange::Kind::SetValue, current->first, current->second, name, *value});
        else
            changes.push_back({RegChange::Kind::DeleteValue, current->first, current->second, name, {}});
    }
    return changes;
}

std::vector<RegFileKey> collect(const Registry& registry, RootKey root, const std::string& path,
                                const std::string& displayName)
{
    std::vector<RegFileKey> keys;
    collectInto(registry, root, path, displayName, keys);
    return keys;
}

void exportKey(const Registry& registry, RootKey root, const std::string& path, const std::string& displayName,
               const std::string& file)
{
    const std::string bytes = encode(format(collect(registry, root, path, displayName)));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        throw RegFileError(0, "cannot create " + file + ": " + std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw RegFileError(0, "cannot write " + file);
}

void importFile(Registry& registry, const std::string& file) { registry.apply(parse(readWholeFile(file))); }

} // namespace win::regfile
