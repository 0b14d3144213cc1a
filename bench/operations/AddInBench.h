#pragma once
// What the add-in's benchmarks share: SSAPI.DLL registered as the add-in
// finds it, and the add-in's database and items managers over one database
// with a working folder bound to its project.
#include "BenchSupport.h"

#include "QVNDBManagerImpl.h"
#include "QVNItemsManagerImpl.h"

#include <QString>
#include <string>

namespace bench {

// SSAPI.DLL registered in this run's own registry.
void registerAutomation();

// The add-in's managers over the database at Ini, Admin its user, Folder
// bound to Spec; the globals point at them while it lives.
class AddInSession {
public:
    AddInSession(const std::string& ini, const fs::path& folder, const QString& spec);
    ~AddInSession();
    AddInSession(const AddInSession&) = delete;
    AddInSession& operator=(const AddInSession&) = delete;

private:
    TQVNDBManagerImpl FDatabases;
    TQVNItemsManagerImpl FItems;
};

} // namespace bench
