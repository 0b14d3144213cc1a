#pragma once
// The database that stands in for one no log-on could open: it names the
// database and the user, and every item look-up fails, so the rest of the
// add-in keeps working without SourceSafe.
#include "SourceSafeTypeLib_TLB.h"

#include <QString>
#include <memory>

// The offline marker: a database answering this identifier is offline.
inline constexpr GUID IID_IQVNOfflineDB{0x7A969A09, 0x360E, 0x43E2, {0x9D, 0xC2, 0xD7, 0x51, 0x47, 0x7F, 0x13, 0xE7}};

class IQVNOfflineDB {
public:
    virtual ~IQVNOfflineDB();
};

// True when Database answers the offline marker.
bool IsOfflineDatabase(const std::shared_ptr<IVSSDatabase>& Database);

class TQVNOfflineDB : public IVSSDatabase, public IQVNOfflineDB, public std::enable_shared_from_this<TQVNOfflineDB> {
public:
    std::shared_ptr<IVSSUnknown> QueryInterface(const GUID& iid) override;
    // Keeps the ini path and user; the name comes from SourceSafe's database list.
    void Open(const std::string& srcSafeIni, const std::string& userName, const std::string& password) override;
    std::string SrcSafeIni() override;
    std::string DatabaseName() override;
    std::string UserName() override;
    std::string CurrentProject() override;
    void SetCurrentProject(const std::string& project) override;
    // Always fails: nothing can be looked up offline.
    std::shared_ptr<IVSSItem> VSSItem(const std::string& spec, bool deleted) override;

private:
    std::string FIniPath;
    std::string FDatabaseName;
    std::string FUserName;
};
