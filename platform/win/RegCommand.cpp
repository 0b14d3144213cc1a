#include "RegCommand.h"

#include "RegFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <map>
#include <optional>
#include <ostream>

namespace win {

namespace {

const char* const kSuccess = "The operation completed successfully.";
const char* const kNotFound = "ERROR: The system was unable to find the specified registry key or value.";
const char* const kAccessDenied = "ERROR: Access is denied.";
const char* const kCanceled = "The operation was canceled by the user.";

const char* const kGeneralUsage = R"(
qvn-reg Operation [Parameter List]

  Operation  [ QUERY | ADD | DELETE | EXPORT | IMPORT ]

Return Code:

  0 - Successful
  1 - Failed

For help on a specific operation type:

  qvn-reg Operation /?

Examples:

  qvn-reg QUERY /?
  qvn-reg ADD /?
  qvn-reg DELETE /?
  qvn-reg EXPORT /?
  qvn-reg IMPORT /?
)";

const char* const kKeyNameHelp = R"(  KeyName  ROOTKEY\SubKey
           ROOTKEY  [ HKCU | HKLM | HKCR ]
                    (or HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT)
           SubKey   The full name of a registry key under the selected ROOTKEY.
)";

struct Operation {
    const char* name;
    std::vector<std::string> switches; // allowed, lower case
    std::size_t positionals;
    const char* usage;
    const char* details;
};

const Operation kOperations[] = {
    {"QUERY", {"v", "ve", "s"}, 1, "qvn-reg QUERY KeyName [/v ValueName | /ve] [/s]", R"(
  /v       Queries for a specific registry key value.
           If omitted, all values for the key are queried.

  /ve      Queries for the default value or empty value name (Default).

  /s       Queries all subkeys and values recursively (like dir /s).

Examples:

  qvn-reg QUERY HKCU\Software\Brindlecote /v Version
    Displays the value of the registry value Version

  qvn-reg QUERY HKCU\Software\Brindlecote /s
    Displays all subkeys and values under the key
)"},
    {"ADD", {"v", "ve", "t", "d", "f"}, 1, "qvn-reg ADD KeyName [/v ValueName | /ve] [/t Type] [/d Data] [/f]", R"(
  /v       The value name, under the selected Key, to add.

  /ve      Adds an empty value name (Default) for the key.

  /t       RegKey data types
           [ REG_SZ | REG_DWORD | REG_BINARY ]
           If omitted, REG_SZ is assumed.

  /d       The data to assign to the registry ValueName being added.
           REG_DWORD takes a decimal or a 0x hexadecimal number,
           REG_BINARY pairs of hexadecimal digits.

  /f       Force overwriting the existing registry entry without prompt.

Examples:

  qvn-reg ADD HKCU\Software\MyCo
    Adds a key HKCU\Software\MyCo

  qvn-reg ADD HKCU\Software\MyCo /v Data /t REG_BINARY /d fe340ead
    Adds a value (name: Data, type: REG_BINARY, data: fe340ead)
)"},
    {"DELETE", {"v", "ve", "va", "f"}, 1, "qvn-reg DELETE KeyName [/v ValueName | /ve | /va] [/f]", R"(
  ValueName  The value name, under the selected Key, to delete.
             When omitted, all subkeys and values under the Key are deleted.

  /ve        Delete the value of empty value name (Default).

  /va        Delete all values under this key.

  /f         Forces the deletion without prompt.

Examples:

  qvn-reg DELETE HKCU\Software\MyCo /v MTU
    Deletes the registry value MTU under MyCo

  qvn-reg DELETE HKCU\Software\MyCo /f
    Deletes the registry key MyCo with all its subkeys and values
)"},
    {"EXPORT", {"y"}, 2, "qvn-reg EXPORT KeyName FileName [/y]", R"(
  FileName  The name of the file to export to.

  /y        Force overwriting the existing file without prompt.

Examples:

  qvn-reg EXPORT HKCU\Software\MyCo\MyApp AppBkUp.reg
    Exports all subkeys and values of the key MyApp to the file AppBkUp.reg
)"},
    {"IMPORT", {}, 1, "qvn-reg IMPORT FileName", R"(
  FileName  The name of the .reg file to import (UTF-16 or UTF-8 text,
            "Windows Registry Editor Version 5.00" or "REGEDIT4").
            A file with an error changes nothing.

Examples:

  qvn-reg IMPORT AppBkUp.reg
    Imports registry entries from the file AppBkUp.reg
)"},
};

// Every switch any operation knows, and whether it takes an argument. Other
// words starting with "/" are arguments: on Linux they are file names.
const std::map<std::string, bool> kSwitches = {{"v", true},  {"ve", false}, {"va", false}, {"s", false}, {"f", false},
                                               {"t", true},  {"d", true},   {"y", false},  {"?", false}};

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

struct Failure {
    std::string message;
};

class Command {
public:
    Command(const Operation& op, Registry& registry, std::istream& in, std::ostream& out, std::ostream& err)
        : m_op(op), m_registry(registry), m_in(in), m_out(out), m_err(err)
    {
    }

    int run(const std::vector<std::string>& args);

private:
    [[noreturn]] void syntaxError() const { throw Failure{"ERROR: Invalid syntax.\n" + usageHint()}; }
    std::string usageHint() const { return std::string("Type \"qvn-reg ") + m_op.name + " /?\" for usage."; }

    void parse(const std::vector<std::string>& args);
    bool has(const std::string& name) const { return m_switches.count(name) != 0; }
    const std::string& argument(const std::string& name) const { return m_switches.at(name); }
    void exclusive(std::initializer_list<const char*> names) const;

    std::pair<RootKey, std::string> key() const;
    std::string keyDisplayName() const;
    bool confirm(const std::string& question);

    void query();
    void add();
    void remove();
    void exportFile();
    void importFile();

    std::string valueLine(const std::string& name, const RegValue& value) const;
    void printBlock(const std::string& keyName, const std::vector<std::string>& lines);

    const Operation& m_op;
    Registry& m_registry;
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
    std::vector<std::string> m_positionals;
    std::map<std::string, std::string> m_switches;
};

void Command::parse(const std::vector<std::string>& args)
{
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto known = arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') ? kSwitches.find(lower(arg.substr(1))) : kSwitches.end();
        if (known == kSwitches.end()) {
            m_positionals.push_back(arg);
            continue;
        }
        const std::string& name = known->first;
        bool allowed = name == "?" || std::find(m_op.switches.begin(), m_op.switches.end(), name) != m_op.switches.end();
        if (!allowed || has(name))
            syntaxError();
        std::string value;
        if (known->second) {
            if (i + 1 >= args.size())
                syntaxError();
            value = args[++i];
        }
        m_switches[name] = value;
    }
}

void Command::exclusive(std::initializer_list<const char*> names) const
{
    int given = 0;
    for (const char* name : names)
        given += has(name) ? 1 : 0;
    if (given > 1)
        syntaxError();
}

std::pair<RootKey, std::string> Command::key() const
{
    try {
        return Registry::parseKeyName(m_positionals.front());
    } catch (const RegistryError&) {
        throw Failure{"ERROR: Invalid key name.\n" + usageHint()};
    }
}

// The key as the user named it, with the root's long name.
std::string Command::keyDisplayName() const
{
    auto [root, path] = key();
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path.empty() ? Registry::rootName(root) : Registry::rootName(root) + '\\' + path;
}

bool Command::confirm(const std::string& question)
{
    std::string answer;
    for (;;) {
        m_out << question << std::flush;
        if (!std::getline(m_in, answer)) {
            m_out << '\n';
            return false;
        }
        answer.erase(std::remove_if(answer.begin(), answer.end(), [](unsigned char c) { return std::isspace(c); }), answer.end());
        answer = lower(answer);
        if (answer == "y" || answer == "yes")
            return true;
        if (answer == "n" || answer == "no")
            return false;
    }
}

std::string Command::valueLine(const std::string& name, const RegValue& value) const
{
    std::string line = "    " + (name.empty() ? std::string("(Default)") : name) + "    ";
    switch (value.type) {
    case ValueType::String: return line + "REG_SZ    " + value.text;
    case ValueType::DWord: {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%x", value.number);
        return line + "REG_DWORD    " + buffer;
    }
    case ValueType::Binary: {
        static const char digits[] = "0123456789ABCDEF";
        line += "REG_BINARY    ";
        for (unsigned char b : value.bytes) {
            line += digits[b >> 4];
            line += digits[b & 0xF];
        }
        return line;
    }
    }
    return line;
}

void Command::printBlock(const std::string& keyName, const std::vector<std::string>& lines)
{
    m_out << '\n' << keyName << '\n';
    for (const std::string& line : lines)
        m_out << line << '\n';
}

void Command::query()
{
    exclusive({"v", "ve"});
    auto [root, path] = key();
    if (!m_registry.keyExists(root, path))
        throw Failure{kNotFound};
    const bool oneValue = has("v") || has("ve");
    const std::string valueName = has("v") ? argument("v") : std::string();
    auto linesOf = [&](const std::string& keyPath, bool showUnset) {
        std::vector<std::string> lines;
        for (const std::string& name : m_registry.valueNames(root, keyPath))
            if (!oneValue || Registry::sameName(name, valueName))
                if (auto value = m_registry.value(root, keyPath, name))
                    lines.push_back(valueLine(name, *value));
        if (lines.empty() && showUnset)
            lines.push_back("    (Default)    REG_SZ    (value not set)");
        return lines;
    };
    const std::string top = keyDisplayName();

    if (!has("s")) {
        std::vector<std::string> lines = linesOf(path, has("ve"));
        if (has("v") && lines.empty())
            throw Failure{kNotFound};
        printBlock(top, lines);
        if (!oneValue) {
            std::vector<std::string> subKeys = m_registry.subKeyNames(root, path);
            if (!subKeys.empty())
                m_out << '\n';
            for (const std::string& sub : subKeys)
                m_out << top << '\\' << sub << '\n';
        }
        return;
    }

    // Recursive: every key with its values; with /v or /ve only the keys
    // holding that value. Matches are values and keys below the top one.
    std::size_t matches = 0;
    auto walk = [&](auto& self, const std::string& keyPath, const std::string& keyName, bool isTop) -> void {
        std::vector<std::string> lines = linesOf(keyPath, false);
        matches += lines.size() + ((isTop || oneValue) ? 0 : 1);
        if (!oneValue || !lines.empty())
            printBlock(keyName, lines);
        for (const std::string& sub : m_registry.subKeyNames(root, keyPath))
            self(self, keyPath.empty() ? sub : keyPath + '\\' + sub, keyName + '\\' + sub, false);
    };
    walk(walk, path, top, true);
    m_out << "\nEnd of search: " << matches << " match(es) found.\n";
    if (oneValue && matches == 0)
        throw Failure{kNotFound};
}

RegValue parseData(const std::string& type, const std::string& data)
{
    const std::string kind = upper(type);
    if (kind == "REG_SZ")
        return RegValue::fromString(data);
    if (kind == "REG_DWORD") {
        std::string digits = data.empty() ? "0" : data;
        int base = 10;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            digits.erase(0, 2);
            base = 16;
        }
        bool valid = !digits.empty() && digits.size() <= 10 &&
                     std::all_of(digits.begin(), digits.end(), [base](unsigned char c) {
                         return base == 16 ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
                     });
        unsigned long long number = valid ? std::stoull(digits, nullptr, base) : 0;
        if (!valid || number > 0xFFFFFFFFull)
            throw Failure{"ERROR: Invalid REG_DWORD data \"" + data +
                          "\": give a decimal or 0x hexadecimal number from 0 to 4294967295."};
        return RegValue::fromDWord(static_cast<std::uint32_t>(number));
    }
    if (kind == "REG_BINARY") {
        bool valid = data.size() % 2 == 0 && std::all_of(data.begin(), data.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
        if (!valid)
            throw Failure{"ERROR: Invalid REG_BINARY data \"" + data + "\": give pairs of hexadecimal digits, such as fe340ead."};
        std::vector<unsigned char> bytes;
        for (std::size_t i = 0; i < data.size(); i += 2)
            bytes.push_back(static_cast<unsigned char>(std::stoul(data.substr(i, 2), nullptr, 16)));
        return RegValue::fromBinary(bytes);
    }
    throw Failure{"ERROR: The type \"" + type + "\" is not supported; use REG_SZ, REG_DWORD or REG_BINARY."};
}

void Command::add()
{
    exclusive({"v", "ve"});
    auto [root, path] = key();
    const bool setsValue = has("v") || has("ve") || has("t") || has("d");
    if (!setsValue) {
        m_registry.createKey(root, path);
        return;
    }
    // Without /v the data goes to the default value, as with /ve.
    const std::string name = has("v") ? argument("v") : std::string();
    RegValue value = parseData(has("t") ? argument("t") : "REG_SZ", has("d") ? argument("d") : std::string());
    if (!has("f") && m_registry.value(root, path, name)) {
        if (!confirm("Value " + (name.empty() ? std::string("(Default)") : name) + " exists, overwrite(Yes/No)? "))
            throw Failure{kCanceled};
    }
    m_registry.setValue(root, path, name, value);
}

void Command::remove()
{
    exclusive({"v", "ve", "va"});
    auto [root, path] = key();
    if (path.empty())
        throw Failure{"ERROR: Invalid key name.\n" + usageHint()};
    if (!m_registry.keyExists(root, path))
        throw Failure{kNotFound};
    const std::string& typed = m_positionals.front();
    if (has("v") || has("ve")) {
        const std::string name = has("v") ? argument("v") : std::string();
        if (!m_registry.value(root, path, name))
            throw Failure{kNotFound};
        if (!has("f") && !confirm("Delete the registry value " + (name.empty() ? std::string("(Default)") : name) + " (Yes/No)? "))
            throw Failure{kCanceled};
        m_registry.deleteValue(root, path, name);
    } else if (has("va")) {
        if (!has("f") && !confirm("Delete all values under the registry key " + typed + " (Yes/No)? "))
            throw Failure{kCanceled};
        std::vector<RegChange> changes;
        for (const std::string& name : m_registry.valueNames(root, path))
            changes.push_back({RegChange::Kind::DeleteValue, root, path, name, {}});
        m_registry.apply(changes);
    } else {
        if (!has("f") && !confirm("Permanently delete the registry key " + typed + " (Yes/No)? "))
            throw Failure{kCanceled};
        m_registry.deleteKey(root, path);
    }
}

void Command::exportFile()
{
    auto [root, path] = key();
    if (!m_registry.keyExists(root, path))
        throw Failure{kNotFound};
    const std::string& file = m_positionals[1];
    std::error_code ec;
    if (!has("y") && std::filesystem::exists(file, ec) &&
        !confirm("File " + file + " already exists. Overwrite (Yes/No)? "))
        throw Failure{kCanceled};
    regfile::exportKey(m_registry, root, path, keyDisplayName(), file);
}

void Command::importFile()
{
    const std::string& file = m_positionals.front();
    try {
        regfile::importFile(m_registry, file);
    } catch (const RegFileError& e) {
        throw Failure{"ERROR: " + (e.line() > 0 ? file + ": " : std::string()) + e.what()};
    }
}

int Command::run(const std::vector<std::string>& args)
{
    try {
        parse(args);
        if (has("?")) {
            m_out << '\n' << m_op.usage << "\n\n" << kKeyNameHelp << m_op.details;
            return 0;
        }
        if (m_positionals.size() != m_op.positionals)
            syntaxError();
        const std::string op = m_op.name;
        if (op == "QUERY")
            query();
        else if (op == "ADD")
            add();
        else if (op == "DELETE")
            remove();
        else if (op == "EXPORT")
            exportFile();
        else
            importFile();
        if (op != "QUERY")
            m_out << kSuccess << '\n';
        return 0;
    } catch (const Failure& failure) {
        m_out << std::flush;
        (failure.message == kCanceled ? m_out : m_err) << failure.message << '\n';
    } catch (const RegistryError& e) {
        m_err << (e.kind() == RegistryError::Kind::AccessDenied ? std::string(kAccessDenied) : "ERROR: " + std::string(e.what()))
              << '\n';
    } catch (const RegFileError& e) {
        m_err << "ERROR: " << e.what() << '\n';
    }
    return 1;
}

} // namespace

int runRegCommand(const std::vector<std::string>& args, Registry& registry, std::istream& in, std::ostream& out,
                  std::ostream& err)
{
    if (args.empty()) {
        err << "ERROR: Invalid syntax.\nType \"qvn-reg /?\" for usage.\n";
        return 1;
    }
    const std::string first = lower(args.front());
    if (first == "/?" || first == "-?" || first == "--help" || first == "-h") {
        out << kGeneralUsage;
        return 0;
    }
    for (const Operation& op : kOperations)
        if (first == lower(op.name))
            return Command(op, registry, in, out, err).run(args);
    err << "ERROR: Invalid syntax.\nType \"qvn-reg /?\" for usage.\n";
    return 1;
}

} // namespace win
