#include "AddInBench.h"

#include "QVNFileListBuilder.h"
#include "QVNGlobals.h"
#include "uQVNFactory.h"
#include "uQVNFileListBuilderFactory.h"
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

OpenProject openProject(const std::string& ini, const QString& spec)
{
    OpenProject open;
    DBManager->GetDatabase(QString::fromStdString(ini), open.Session);
    QVNFactory->CreateProject(open.Session->GetVSSItem(spec, false), open.Session->GetVSSDatabase(), open.Project);
    return open;
}

TQVNItemList buildAllFiles(const std::shared_ptr<IQVNProject>& project)
{
    const auto builder = QVNFileListBuilderFactory->CreateAllFiles();
    builder->SetContext(project, nullptr);
    builder->SetExecute(nullptr);
    TQVNItemList list;
    builder->Build(list);
    return list;
}

int countNotCurrent(const TQVNItemList& list)
{
    int notCurrent = 0;
    for (int n = 0; n < list.Count(); ++n)
        notCurrent += QVNFileStatus(list.Items(n)) == QVNStatusCurrent ? 0 : 1;
    return notCurrent;
}

} // namespace bench
