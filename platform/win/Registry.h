#pragma once
// The registry store: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, each one SQLite
// file in the store folder; HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes.
// Key paths use "\" between names; key paths and value names are compared
// without regard to case and kept as first written. The empty value name is the
// key's default value. A path may start or end with one "\"; an empty name
// between two backslashes is refused with BadPath. Reads of a store that cannot
// be opened (missing folder, damaged file) find nothing; writes to it throw
// Storage. Plain C++ (no Qt), so the SourceSafe engine can use it.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace win {

enum class RootKey { CurrentUser, LocalMachine, ClassesRoot };

// The numbers are the registry's own type codes.
enum class ValueType : std::uint32_t { String = 1, Binary = 3, DWord = 4 };

struct RegValue {
    ValueType type = ValueType::String;
    std::string text;                 // String: UTF-8
    std::uint32_t number = 0;         // DWord
    std::vector<unsigned char> bytes; // Binary

    static RegValue fromString(std::string s) { RegValue v; v.type = ValueType::String; v.text = std::move(s); return v; }
    static RegValue fromDWord(std::uint32_t n) { RegValue v; v.type = ValueType::DWord; v.number = n; return v; }
    static RegValue fromBinary(std::vector<unsigned char> b) { RegValue v; v.type = ValueType::Binary; v.bytes = std::move(b); return v; }
    bool operator==(const RegValue&) const = default;
};

// One step of a batch written with Registry::apply.
struct RegChange {
    enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = Kind::CreateKey;
    RootKey root = RootKey::CurrentUser;
    std::string path;
    std::string name; // SetValue, DeleteValue
    RegValue value;   // SetValue
};

class RegistryError : public std::runtime_error {
public:
    enum class Kind { NotFound, AccessDenied, WrongType, BadPath, Storage };
    RegistryError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class Registry {
public:
    // The store folder: $QVN_REGISTRY_DIR, else $XDG_CONFIG_HOME/quorvane/registry
    // (XDG_CONFIG_HOME defaulting to ~/.config).
    static std::string defaultFolder();
    // A process-wide store on defaultFolder(), opened on first use.
    static Registry& instance();

    explicit Registry(std::string folder);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    const std::string& folder() const;

    bool keyExists(RootKey root, const std::string& path) const;
    // Creates the key and every missing parent. Throws AccessDenied on a read-only root.
    void createKey(RootKey root, const std::string& path);
    // Deletes the key with its subkeys and values; false when it did not exist.
    bool deleteKey(RootKey root, const std::string& path);
    // Names of the direct subkeys and of the values, as stored, in case-insensitive order.
    std::vector<std::string> subKeyNames(RootKey root, const std::string& path) const;
    std::vector<std::string> valueNames(RootKey root, const std::string& path) const;

    std::optional<RegValue> value(RootKey root, const std::string& path, const std::string& name) const;
    // Writes the value, creating the key when missing.
    void setValue(RootKey root, const std::string& path, const std::string& name, const RegValue& value);
    bool deleteValue(RootKey root, const std::string& path, const std::string& name);

    // Writes the changes in order, all or nothing: every store file involved is
    // locked first, and nothing is written when one of them is read-only or a
    // step fails. Deleting what is missing is not an error here.
    void apply(const std::vector<RegChange>& changes);

    // A read-only root refuses every write with AccessDenied. The switch is kept
    // in the store, so every process using the folder sees it. HKEY_CLASSES_ROOT
    // shares the switch of HKEY_LOCAL_MACHINE, whose file holds it.
    void setReadOnly(RootKey root, bool readOnly);
    bool isReadOnly(RootKey root) const;

    // Parses "HKCU", "HKEY_CURRENT_USER", "HKLM", "HKEY_LOCAL_MACHINE", "HKCR",
    // "HKEY_CLASSES_ROOT" (any case).
    static std::optional<RootKey> parseRoot(const std::string& name);
    static std::string rootName(RootKey root); // the long name
    // Whether two key or value names are the same name to the store.
    static bool sameName(const std::string& a, const std::string& b);
    // Splits a full key name such as "HKCU\Software\X" into its root and path;
    // throws BadPath when it does not start with a root name.
    static std::pair<RootKey, std::string> parseKeyName(const std::string& fullName);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace win
