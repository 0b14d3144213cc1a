#pragma once
// What the add-in's benchmarks share: SSAPI.DLL registered as the add-in
// finds it, and the add-in's database and items managers over one database
// with a working folder bound to its project.
#include "BenchSupport.h"

#include "QVNDBManagerImpl.h"
#include "QVNItemsManagerImpl.h"
#include "QVNTypes.h"

#include <QString>
#include <memory>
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

// A project of the session's database and the session holding it open.
struct OpenProject {
    std::shared_ptr<IQVNDatabase> Session;
    std::shared_ptr<IQVNProject> Project;
};
// Logs on to the database at Ini (through the managers of an AddInSession)
// and opens its project Spec.
OpenProject openProject(const std::string& ini, const QString& spec);
// The all-files builder's list over Project, as a command makes it.
TQVNItemList buildAllFiles(const std::shared_ptr<IQVNProject>& project);
// How many files of List have a status other than "Current".
int countNotCurrent(const TQVNItemList& list);

} // namespace bench
