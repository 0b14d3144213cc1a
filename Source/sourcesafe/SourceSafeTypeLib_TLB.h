#pragma once
// The add-in's view of SourceSafe's automation library: the interfaces of
// SSAPI.DLL and the creation of its database object through the class
// registration, as a type-library import unit gives them.
#include "vss/ssauto.h"

#include <memory>
#include <string>

// Creates database objects of class CLSID_VSSDatabase.
class CoVSSDatabase {
public:
    // Reads HKEY_CLASSES_ROOT\CLSID\{783CD4E4-...}\InprocServer32, loads the
    // library it names and asks its class object for a database. Throws
    // VSSError when the class is not registered, the file is missing or it is
    // not a usable automation library.
    static std::shared_ptr<IVSSDatabase> Create();

    // The registry key of the class registration (below HKEY_CLASSES_ROOT).
    static std::string RegistrationKey();
};
