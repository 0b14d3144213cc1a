#include "QVNOfflineDB.h"

#include "uQVNRegistry.h"

IQVNOfflineDB::~IQVNOfflineDB() = default;

bool IsOfflineDatabase(const std::shared_ptr<IVSSDatabase>& Database)
{
    return Database && Database->QueryInterface(IID_IQVNOfflineDB) != nullptr;
}

std::shared_ptr<IVSSUnknown> TQVNOfflineDB::QueryInterface(const GUID& iid)
{
    if (iid == IID_IQVNOfflineDB || iid == IID_IVSSDatabase || iid == IID_IVSSUnknown)
        return std::static_pointer_cast<IVSSDatabase>(shared_from_this());
    return nullptr;
}

void TQVNOfflineDB::Open(const std::string& srcSafeIni, const std::string& userName, const std::string&)
{
    FIniPath = srcSafeIni;
    FUserName = userName;
    FDatabaseName = QVNRegFactory->CreateRegVSS()->GetDatabaseName(QString::fromStdString(srcSafeIni)).toStdString();
}

std::string TQVNOfflineDB::SrcSafeIni() { return FIniPath; }
std::string TQVNOfflineDB::DatabaseName() { return FDatabaseName; }
std::string TQVNOfflineDB::UserName() { return FUserName; }
std::string TQVNOfflineDB::CurrentProject() { return std::string(); }
void TQVNOfflineDB::SetCurrentProject(const std::string&) {}

std::shared_ptr<IVSSItem> TQVNOfflineDB::VSSItem(const std::string&, bool)
{
    throw VSSError(VSS_E_NOTIMPL, "The SourceSafe database is offline");
}
