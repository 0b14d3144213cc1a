// The C exports of SSAPI.DLL: class registration, the class object and the
// installation of the program folder.
#include "Automation.h"

#include "win/Registry.h"

#include <climits>
#include <dlfcn.h>
#include <stdlib.h> // getenv, atoi, realpath

namespace {

constexpr int DefaultVersion = 6;

std::string ownPath()
{
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&ownPath), &info) || !info.dli_fname)
        return {};
    char real[PATH_MAX];
    return ::realpath(info.dli_fname, real) ? std::string(real) : std::string(info.dli_fname);
}

int registeredVersion()
{
    try {
        auto value = win::Registry::instance().value(win::RootKey::ClassesRoot, VSSRegistrationKey,
                                                     VSSRegistrationVersionValue);
        if (value && value->type == win::ValueType::DWord && (value->number == 5 || value->number == 6))
            return static_cast<int>(value->number);
    } catch (const std::exception&) {
    }
    return DefaultVersion;
}

class ClassFactory : public IVSSClassFactory, public std::enable_shared_from_this<ClassFactory> {
public:
    explicit ClassFactory(int version) : m_version(version) {}

    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override
    {
        return iid == IID_IVSSUnknown ? shared_from_this() : nullptr;
    }
    std::shared_ptr<IVSSUnknown> CreateInstance(const GUID& iid) override
    {
        return vssapi::makeDatabase(m_version)->QueryInterface(iid);
    }

private:
    int m_version;
};

} // namespace

extern "C" {

// Registers this library as the database class, answering as Version (5 or 6).
__attribute__((visibility("default"))) int RegisterAsVersion(int version)
{
    if (version != 5 && version != 6)
        return 1;
    const std::string path = ownPath();
    if (path.empty())
        return 1;
    try {
        auto& registry = win::Registry::instance();
        registry.setValue(win::RootKey::ClassesRoot, VSSRegistrationKey, "", win::RegValue::fromString(path));
        registry.setValue(win::RootKey::ClassesRoot, VSSRegistrationKey, "ThreadingModel",
                          win::RegValue::fromString("Apartment"));
        registry.setValue(win::RootKey::ClassesRoot, VSSRegistrationKey, VSSRegistrationVersionValue,
                          win::RegValue::fromDWord(static_cast<std::uint32_t>(version)));
        registry.setValue(win::RootKey::ClassesRoot, "SourceSafe\\CLSID", "",
                          win::RegValue::fromString(CLSID_VSSDatabase_Text));
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}

// The version comes from $QVN_VSS_REGISTER_VERSION (5 or 6), 6 when unset.
__attribute__((visibility("default"))) int DllRegisterServer()
{
    const char* wanted = std::getenv("QVN_VSS_REGISTER_VERSION");
    return RegisterAsVersion(wanted && *wanted ? std::atoi(wanted) : DefaultVersion);
}

__attribute__((visibility("default"))) int DllUnregisterServer()
{
    try {
        win::Registry::instance().deleteKey(win::RootKey::ClassesRoot,
                                            std::string("CLSID\\") + CLSID_VSSDatabase_Text);
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}

__attribute__((visibility("default"))) int DllGetClassObject(const GUID* clsid, std::shared_ptr<IVSSClassFactory>* out)
{
    if (!clsid || !out || !(*clsid == CLSID_VSSDatabase))
        return 1;
    try {
        *out = std::make_shared<ClassFactory>(registeredVersion());
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}

// Writes SourceSafe's "SCCServerPath" to Folder/SSSCC.DLL.
__attribute__((visibility("default"))) int InstallProgramFolder(const char* folder)
{
    char real[PATH_MAX];
    if (!folder || !*folder || !::realpath(folder, real))
        return 1;
    std::string path = real;
    if (path.back() != '/')
        path += '/';
    try {
        win::Registry::instance().setValue(win::RootKey::LocalMachine, "Software\\Microsoft\\SourceSafe",
                                           "SCCServerPath", win::RegValue::fromString(path + "SSSCC.DLL"));
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}

} // extern "C"
