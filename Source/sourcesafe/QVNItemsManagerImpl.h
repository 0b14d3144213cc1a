#pragma once
// Items by SourceSafe path or by local file name: while anybody holds an
// item, the same path or file gives the same object. A SourceSafe path can
// have a local copy in several working folders: an item found through a local
// file is the item of that path and that file, a look-up by path alone gives
// one of them, and a change of the path's state through one refreshes all of
// them. Items cost nothing until asked about SourceSafe, and leave the
// manager's tables by themselves when their last reference goes.
#include "QVNContnrs.h"
#include "QVNTypes.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>

class TQVNDirectoryMapper;
class TQVNFileMapper;
class TQVNItemsManagerImpl;

// What an item hands on to the IDE, the view commands and the comment
// manager; each is filled by the subsystem that offers it. An unset hook does
// nothing (SaveInIDE then reports the file as not saved).
struct TQVNItemHooks {
    using SaveHook = std::function<bool(const QString& FileName)>;
    using ReloadHook = std::function<void(const QString& FileName)>;
    SaveHook SaveInIDE;
    ReloadHook ReloadInIDE;
    std::function<void(const std::shared_ptr<IQVNItem>& Item)> ViewSourceSafeCopy;
    std::function<void(const std::shared_ptr<IQVNItem>& Item)> ViewLocalFile;
    std::function<void(const std::shared_ptr<IQVNItem>& Item)> ShowDifferences;
    std::function<void(const std::shared_ptr<IQVNItem>& Item, const std::shared_ptr<IQVNItem>& Other)>
        ShowDifferencesWith;
    std::function<void(const std::shared_ptr<IQVNItem>& Item, const QString& Comment)> ItemCheckedOut;
    std::function<void(const std::shared_ptr<IQVNItem>& Item)> ItemCheckedIn;
};

TQVNItemHooks& QVNItemHooks();

class TQVNItemImpl : public IQVNItem, public std::enable_shared_from_this<TQVNItemImpl> {
public:
    // Not registered anywhere yet; the manager attaches what it hands out.
    TQVNItemImpl(const QString& IniPath, const QString& Spec, bool Deleted, const QString& LocalFileName = QString());
    ~TQVNItemImpl() override;

    // An item over an automation item already at hand, registered nowhere.
    static std::shared_ptr<IQVNItem> CreateDetached(const std::shared_ptr<IVSSItem>& VSSItem,
                                                    const std::shared_ptr<IQVNDatabase>& Database);
    // Items alive right now (a non-zero count at shut-down is a leak).
    static int LiveCount();

    QString GetLocalFileName() override;
    QString GetSpec() override;
    QString GetName() override;
    std::shared_ptr<IVSSItem> GetVSSItem() override;
    std::shared_ptr<IQVNDatabase> GetDatabase() override;
    TQVNCheckOutState GetCheckOutState() override;
    bool Exists() override;
    bool WasChanged() override;
    void Refresh() override;
    void Get(const QString& LocalFileName, const TQVNFlags& Flags) override;
    void CheckOut(const QString& LocalFileName, const QString& Comment, const TQVNFlags& Flags) override;
    void CheckIn(const QString& LocalFileName, const QString& Comment, const TQVNFlags& Flags) override;
    void UndoCheckOut(const QString& LocalFileName, const TQVNFlags& Flags) override;
    void Add(std::shared_ptr<IVSSItem> Project, const QString& Comment, const TQVNFlags& Flags) override;
    bool IsDifferent(const QString& LocalFileName) override;
    void Remove(bool Destroy) override;
    bool IsDeleted() override;
    void Recover() override;
    bool SaveInIDE() override;
    void ReloadInIDE() override;
    void ViewSourceSafeCopy() override;
    void ViewLocalFile() override;
    void ShowDifferences() override;
    void ShowDifferencesWith(std::shared_ptr<IQVNItem> Other) override;

    QString GetIniPath() const { return FIniPath; }

private:
    friend class TQVNItemsManagerImpl;

    // Looks the automation item up once (until refreshed).
    void Fetch();
    // Its SourceSafe state changed: every item of the same path is told.
    void Changed();
    // The fetched automation item; an operation on an item without one is an internal error.
    IVSSItem& Required();

    TQVNItemsManagerImpl* FManager = nullptr;
    int FNumber = -1;
    QString FIniPath;
    QString FSpec;
    QString FName;
    QString FLocalFileName;
    bool FLocalKnown = false;
    bool FDeleted = false;
    std::shared_ptr<IQVNDatabase> FDatabase;
    std::shared_ptr<IVSSItem> FVSSItem;
    bool FFetched = false;
    bool FChanged = false;
};

class TQVNItemsManagerImpl : public TQVNItemsManager {
public:
    TQVNItemsManagerImpl();
    // Items still alive afterwards keep working, registered nowhere.
    ~TQVNItemsManagerImpl() override;

    void ReadSettings() override;
    void GetItem(const QString& Spec, const QString& IniPath, std::shared_ptr<IQVNItem>& Item, bool Deleted) override;
    void GetItemOf(const QString& Spec, std::shared_ptr<IQVNDatabase> Database, std::shared_ptr<IQVNItem>& Item,
                   bool Deleted) override;
    void GetFileItem(const QString& FileName, std::shared_ptr<IQVNItem>& Item) override;
    void GetProjectFileItem(const QString& FileName, const QString& ProjectFileName,
                            std::shared_ptr<IQVNItem>& Item) override;
    bool MapFolder(const QString& Folder, QString& IniPath, QString& Spec) override;
    void SetFolderMapping(const QString& Folder, const QString& IniPath, const QString& Spec) override;

    // Gives the unmapped items of files inside Folder the mapping Folder now has.
    void RemapItems(const QString& Folder);

    TQVNDirectoryMapper& DirMapper() { return *FDirMapper; }
    TQVNFileMapper& FileMapper() { return *FFileMapper; }

private:
    friend class TQVNItemImpl;
    using TSpecTable = TQVNObjHashTable<int>;

    std::shared_ptr<IQVNItem> FindOrCreate(const QString& Spec, const QString& IniPath, bool Deleted,
                                           const QString& LocalFileName = QString());
    // A registered item for a local file that has no SourceSafe path.
    std::shared_ptr<IQVNItem> CreateFileOnly(const QString& FileName, const QString& IniPath = QString());
    std::shared_ptr<TQVNItemImpl> ItemOfNumber(const int* NumberPlusOne) const;
    std::shared_ptr<TQVNItemImpl> FromFileTable(const QString& FileName) const;
    TSpecTable& SpecTableOf(const QString& IniPath);
    void Attach(TQVNItemImpl& Item);
    // The path's entry goes to Item unless another item holds it.
    void AddSpec(TQVNItemImpl& Item);
    // Item's entry of its path goes to another item of the path, if any.
    void RemoveSpec(TQVNItemImpl& Item);
    // The other registered items of Item's path in Item's database.
    QList<TQVNItemImpl*> SameSpec(const TQVNItemImpl& Item) const;
    // Item's state changed: the others of its path take its deleted flag,
    // are marked changed and look their automation item up again.
    void SpecChanged(const TQVNItemImpl& Item);
    void AddFileName(TQVNItemImpl& Item);
    void Unregister(TQVNItemImpl& Item);

    std::map<QString, std::unique_ptr<TSpecTable>> FSpecTables; // by QVNPathKey of the ini path
    TSpecTable FFileTable; // by QVNPathKey of the local file
    TQVNObjectList<TQVNItemImpl> FItems;
    std::unique_ptr<TQVNDirectoryMapper> FDirMapper;
    std::unique_ptr<TQVNFileMapper> FFileMapper;
};
