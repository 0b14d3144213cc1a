#pragma once
// Sessions with SourceSafe databases: one TQVNDatabaseImpl per database the
// user logged on to (or that went offline), found by the path of its
// SrcSafe.ini (QVNPathKey), and the current one among them.
#include "QVNTypes.h"
#include "QVNVssItemsCache.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class TRegVSS;

class TQVNDatabaseImpl : public IQVNDatabase {
public:
    // Every tenth call of GetRootProject fetches "$/" again.
    static constexpr int RootCallsPerFetch = 10;

    explicit TQVNDatabaseImpl(bool CacheItems);

    void Attach(std::shared_ptr<IVSSDatabase> Database, const QString& Password) override;
    QString GetIniPath() override;
    QString GetUserName() override;
    std::shared_ptr<IVSSDatabase> GetVSSDatabase() override;
    bool IsOnline() override;
    std::shared_ptr<IVSSItem> GetRootProject() override;
    QString GetPassword() override;
    std::shared_ptr<IVSSItem> GetVSSItem(const QString& Spec, bool Deleted) override;

private:
    std::shared_ptr<IVSSItem> PlainLookup(const QString& Spec, bool Deleted);
    std::shared_ptr<IVSSItem> CachedLookup(const QString& Spec);
    std::shared_ptr<IVSSItem> ProjectOf(const QString& Parent);

    std::shared_ptr<IVSSDatabase> FDatabase;
    QString FIniPath;
    QString FPassword;
    bool FOffline = false;
    std::shared_ptr<IVSSItem> FRoot;
    int FRootCalls = 0;
    bool FCacheItems;
    TQVNVSSItemsCache FProjectCache;
};

class TQVNDBManagerImpl : public TQVNDBManager {
public:
    TQVNDBManagerImpl();
    ~TQVNDBManagerImpl() override;

    void GetDatabase(const QString& IniPath, std::shared_ptr<IQVNDatabase>& Database) override;
    void GetCurrentDatabase(std::shared_ptr<IQVNDatabase>& Database) override;
    void GetDatabaseByName(const QString& Name, std::shared_ptr<IQVNDatabase>& Database) override;
    void GetOnlineDatabase(std::shared_ptr<IQVNDatabase>& Database) override;
    void GetDatabaseAt(int Index, std::shared_ptr<IQVNDatabase>& Database) override;
    bool IsLoggedOn(const QString& IniPath) override;
    void SelectDatabase(std::shared_ptr<IQVNDatabase>& Database) override;

    // The session of IniPath (any letter case), or null; never logs on.
    std::shared_ptr<IQVNDatabase> FindSession(const QString& IniPath) const;
    int SessionCount() const { return static_cast<int>(FSessions.size()); }
    int CurrentIndex() const { return FCurrent; }

private:
    // Logs on and adds a session; its index, or -1 when no database was had.
    int OpenSession(const QString& IniPath, bool Interactive);

    QStringList FIniPaths; // QVNPathKey of each session's ini path
    QList<std::shared_ptr<IQVNDatabase>> FSessions;
    int FCurrent = 0;
    std::unique_ptr<TRegVSS> FVSSReg;
    bool FCacheItems;
};
