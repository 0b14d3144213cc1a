// A .reg file from arbitrary bytes: parsing gives the changes or an error
// naming a line; an import is all or nothing; what an import leaves in the
// store, exported and imported into an empty store, leaves the same store
// (the export reads back to what it was written from).
#include "FuzzInput.h"
#include "win/RegFile.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string g_folder;

// Both writeable roots as one file's text; HKEY_CLASSES_ROOT lies in HKEY_LOCAL_MACHINE.
std::string exported(const win::Registry& registry)
{
    std::vector<win::RegFileKey> keys;
    for (win::RootKey root : {win::RootKey::CurrentUser, win::RootKey::LocalMachine}) {
        const std::vector<win::RegFileKey> tree = win::regfile::collect(registry, root, "", win::Registry::rootName(root));
        keys.insert(keys.end(), tree.begin(), tree.end());
    }
    try {
        return win::regfile::format(keys);
    } catch (const win::RegFileError&) {
        fuzz::check(false, "what an import stored can be exported");
        return {};
    }
}

// A store of its own, empty when it opens.
struct FreshStore {
    explicit FreshStore(const std::string& name) : folder(g_folder + "/" + name), registry((fs::remove_all(folder), folder)) {}
    std::string folder;
    win::Registry registry;
};

// The last change holds in the store after the batch.
void checkLastChange(const win::Registry& registry, const win::RegChange& change)
{
    using Kind = win::RegChange::Kind;
    switch (change.kind) {
    case Kind::CreateKey: fuzz::check(registry.keyExists(change.root, change.path), "a created key exists"); break;
    case Kind::DeleteKey: fuzz::check(!registry.keyExists(change.root, change.path), "a deleted key is gone"); break;
    case Kind::SetValue:
        fuzz::check(registry.value(change.root, change.path, change.name) == change.value, "a value set is stored");
        break;
    case Kind::DeleteValue:
        fuzz::check(!registry.value(change.root, change.path, change.name), "a deleted value is gone");
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/qvn-fuzz-reg-XXXXXX");
    if (!mkdtemp(pattern.data()))
        std::abort();
    g_folder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<win::RegChange> changes;
    try {
        changes = win::regfile::parse(bytes);
    } catch (const win::RegFileError& e) {
        fuzz::check(e.line() >= 1 && std::string_view(e.what()).starts_with("line " + std::to_string(e.line()) + ": "),
                    "a parse error names its line");
        return 0;
    }

    FreshStore imported("imported");
    const std::string empty = exported(imported.registry);
    try {
        imported.registry.apply(changes);
    } catch (const win::RegistryError& e) {
        fuzz::check(e.kind() != win::RegistryError::Kind::Storage, "the store takes any batch the format can hold");
        fuzz::check(exported(imported.registry) == empty, "a failed import changes nothing");
        return 0;
    }
    if (!changes.empty())
        checkLastChange(imported.registry, changes.back());

    const std::string text = exported(imported.registry);
    std::vector<win::RegChange> again;
    try {
        again = win::regfile::parse(win::regfile::encode(text));
    } catch (const win::RegFileError&) {
        fuzz::check(false, "an export reads back");
    }
    FreshStore reimported("reimported");
    try {
        reimported.registry.apply(again);
    } catch (const win::RegistryError&) {
        fuzz::check(false, "an export imports");
    }
    fuzz::check(exported(reimported.registry) == text, "an export imported again gives the same store");
    return 0;
}
