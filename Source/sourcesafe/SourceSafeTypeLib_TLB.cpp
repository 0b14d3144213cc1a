#include "SourceSafeTypeLib_TLB.h"

#include "win/Registry.h"

#include <dlfcn.h>
#include <sys/stat.h>

std::string CoVSSDatabase::RegistrationKey() { return VSSRegistrationKey; }

std::shared_ptr<IVSSDatabase> CoVSSDatabase::Create()
{
    std::optional<win::RegValue> server;
    try {
        server = win::Registry::instance().value(win::RootKey::ClassesRoot, RegistrationKey(), "");
    } catch (const win::RegistryError& e) {
        throw VSSError(VSS_E_CLASS_NOT_REGISTERED, std::string("Class not registered: ") + e.what());
    }
    if (!server || server->type != win::ValueType::String || server->text.empty())
        throw VSSError(VSS_E_CLASS_NOT_REGISTERED, "Class not registered");

    const std::string& path = server->text;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw VSSError(VSS_E_MODULE_NOT_FOUND, "The specified module could not be found: " + path);

    // Never unloaded: objects it made may outlive every reference we hold.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        throw VSSError(VSS_E_BAD_MODULE, "The library " + path + " could not be loaded: " + (why ? why : "unknown error"));
    }
    auto getClassObject = reinterpret_cast<DllGetClassObjectProc>(::dlsym(library, "DllGetClassObject"));
    if (!getClassObject)
        throw VSSError(VSS_E_BAD_MODULE, "The library " + path + " is not an automation library");

    std::shared_ptr<IVSSClassFactory> factory;
    if (getClassObject(&CLSID_VSSDatabase, &factory) != 0 || !factory)
        throw VSSError(VSS_E_CLASS_NOT_REGISTERED, "Class not registered");
    auto database = std::dynamic_pointer_cast<IVSSDatabase>(factory->CreateInstance(IID_IVSSDatabase));
    if (!database)
        throw VSSError(VSS_E_CLASS_NOT_REGISTERED, "The database object could not be created");
    return database;
}
