#include "AddInBench.h"

#include "QVNGlobals.h"
#include "uQVNRegistry.h"

#include <dlfcn.h>

namespace bench {

void registerAutomation()
{
    void* library = ::dlopen(SSAPI_PATH, RTLD_NOW);
    const auto registerServer = library ? reinterpret_cast<int (*)()>(::dlsym(library, "DllRegisterServer")) : nullptr;
    if (!registerServer || registerServer() != 0)
        throw Failure(std::string("cannot register ") + SSAPI_PATH);
}

AddInSession::AddInSession(const std::string& ini, const fs::path& folder, const QString& spec)
{
    const QString iniPath = QString::fromStdString(ini);
    QVNRegFactory->CreateRegUser()->SetUserName(iniPath, QStringLiteral("Admin"));
    DBManager = &FDatabases;
    ItemsManager = &FItems;
    FItems.SetFolderMapping(QString::fromStdString(folder.string()), iniPath, spec);
}

AddInSession::~AddInSession()
{
    DBManager = nullptr;
    ItemsManager = nullptr;
}

} // namespace bench
