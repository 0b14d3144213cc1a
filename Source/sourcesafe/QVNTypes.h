#pragma once
// The add-in's shared vocabulary: check-out states, the option records of the
// SourceSafe file operations, the item list operations run over, and the
// interfaces and abstract managers everything else talks to.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <array>
#include <cstdint>
#include <memory>

class IVSSDatabase;
class IVSSItem;

enum TQVNCheckOutState : uint8_t { cosNotCheckedOut, cosCheckedOutByOther, cosCheckedOutByMe, cosNoItem };

// The ten option bytes of a flag record, in declaration order.
using TQVNFlagsRecord = std::array<uint8_t, 10>;

// Options of a file operation; GetFlags turns those the class uses into the
// automation flag word.
class TQVNFlags {
public:
    bool ReadOnly = true;          // local copy read-only
    uint8_t UnchangedFiles = 2;    // unchanged file at check-in: 0 ask, 1 check in, 2 undo check-out
    uint8_t CompareFiles = 2;      // 0 contents, 1 time, 2 checksum
    uint8_t ReplaceWriteable = 0;  // writeable local file: 0 ask, 1 replace, 2 skip, 3 merge
    bool DeleteLocal = false;      // remove the local copy
    uint8_t FileTime = 0;          // time stamp of fetched files: 0 current, 1 modification, 2 check-in
    bool Exclusive = true;         // exclusive check-out
    bool KeepCheckedOut = false;
    bool CheckPinned = false;      // do not check out pinned files (never part of a word)
    bool GetLocalCopy = false;

    virtual ~TQVNFlags();
    virtual int GetFlags() const;
    void SaveTo(TQVNFlagsRecord& record) const;
    void RestoreFrom(const TQVNFlagsRecord& record);

protected:
    // The options as bits of an option set, in record order.
    enum Option : unsigned {
        optReadOnly = 1u << 0, optUnchangedFiles = 1u << 1, optCompareFiles = 1u << 2,
        optReplaceWriteable = 1u << 3, optDeleteLocal = 1u << 4, optFileTime = 1u << 5,
        optExclusive = 1u << 6, optKeepCheckedOut = 1u << 7, optCheckPinned = 1u << 8,
        optGetLocalCopy = 1u << 9,
    };
    // The sum of the table values of the options in the set.
    int WordOf(unsigned options) const;
};

class TQVNCheckoutFlags : public TQVNFlags {
public:
    int GetFlags() const override;
};

class TQVNCheckinFlags : public TQVNFlags {
public:
    int GetFlags() const override;
};

class TQVNUndoCheckoutFlags : public TQVNFlags {
public:
    int GetFlags() const override;
};

class TQVNGetFlags : public TQVNFlags {
public:
    int GetFlags() const override;
};

class TQVNAddFlags : public TQVNFlags {
public:
    int GetFlags() const override;
};

class IQVNDatabase;
class IQVNItem;
class IQVNProject;

inline constexpr QUuid IID_IQVNDatabase{0x2F0EF9EB, 0x3493, 0x4DBA, 0x88, 0x4E, 0x97, 0xBF, 0xB8, 0x1E, 0x5A, 0xEE};
inline constexpr QUuid IID_IQVNItem{0xDDE5E751, 0xA32C, 0x11D4, 0xAA, 0x4E, 0x00, 0x10, 0x5A, 0x72, 0xBD, 0x33};
inline constexpr QUuid IID_IQVNProject{0xE39F11DA, 0xD4B8, 0x4366, 0x86, 0xD9, 0x41, 0xE3, 0x35, 0xB9, 0x20, 0xB4};
inline constexpr QUuid IID_IQVNIDENotifier{0x47C16AFB, 0xD0BE, 0x4832, 0xBD, 0xDB, 0x35, 0x32, 0x61, 0x84, 0x1D, 0xC7};

// One logged-on (or offline) SourceSafe database.
class IQVNDatabase {
public:
    virtual ~IQVNDatabase();
    virtual void Attach(std::shared_ptr<IVSSDatabase> Database, const QString& Password) = 0;
    virtual QString GetIniPath() = 0;
    virtual QString GetUserName() = 0;
    virtual std::shared_ptr<IVSSDatabase> GetVSSDatabase() = 0;
    virtual bool IsOnline() = 0;
    virtual std::shared_ptr<IVSSItem> GetRootProject() = 0;
    virtual QString GetPassword() = 0;
    // Null when there is no such item.
    virtual std::shared_ptr<IVSSItem> GetVSSItem(const QString& Spec, bool Deleted) = 0;
};

// One SourceSafe file or project, or a local file that may have no SourceSafe item.
class IQVNItem {
public:
    virtual ~IQVNItem();
    virtual QString GetLocalFileName() = 0;
    virtual QString GetSpec() = 0;
    virtual QString GetName() = 0;
    virtual std::shared_ptr<IVSSItem> GetVSSItem() = 0;
    virtual std::shared_ptr<IQVNDatabase> GetDatabase() = 0;
    virtual TQVNCheckOutState GetCheckOutState() = 0;
    virtual bool Exists() = 0;
    virtual bool WasChanged() = 0;
    virtual void Refresh() = 0;
    virtual void Get(const QString& LocalFileName, const TQVNFlags& Flags) = 0;
    virtual void CheckOut(const QString& LocalFileName, const QString& Comment, const TQVNFlags& Flags) = 0;
    virtual void CheckIn(const QString& LocalFileName, const QString& Comment, const TQVNFlags& Flags) = 0;
    virtual void UndoCheckOut(const QString& LocalFileName, const TQVNFlags& Flags) = 0;
    virtual void Add(std::shared_ptr<IVSSItem> Project, const QString& Comment, const TQVNFlags& Flags) = 0;
    // An empty name means the item's own local file.
    virtual bool IsDifferent(const QString& LocalFileName) = 0;
    virtual void Remove(bool Destroy) = 0;
    virtual bool IsDeleted() = 0;
    virtual void Recover() = 0;
    virtual bool SaveInIDE() = 0;
    virtual void ReloadInIDE() = 0;
    virtual void ViewSourceSafeCopy() = 0;
    virtual void ViewLocalFile() = 0;
    virtual void ShowDifferences() = 0;
    virtual void ShowDifferencesWith(std::shared_ptr<IQVNItem> Other) = 0;
};

// One IDE project and its SourceSafe project.
class IQVNProject {
public:
    virtual ~IQVNProject();
    virtual bool IsControlled() = 0;
    virtual QString GetFileName() = 0;
    virtual QString GetName() = 0;
    virtual QString GetSpec() = 0;
    virtual std::shared_ptr<IVSSItem> GetVSSProject() = 0;
    virtual std::shared_ptr<IQVNDatabase> GetDatabase() = 0;
    virtual void GetExtraFiles(QStringList& List) = 0;
    virtual void AddExtraFile(const QString& FileName) = 0;
    virtual void Connect(std::shared_ptr<IVSSItem> Project, std::shared_ptr<IVSSDatabase> Database) = 0;
};

class IQVNIDENotifier {
public:
    virtual ~IQVNIDENotifier();
    virtual void Register() = 0;
    virtual void Unregister() = 0;
};

// Ordered list of items without duplicates (compared by reference).
class TQVNItemList {
public:
    // The index of Item, added at the end when not in the list yet.
    int Add(const std::shared_ptr<IQVNItem>& Item);
    void Clear();
    int Count() const;
    std::shared_ptr<IQVNItem> Items(int Index) const;
    int IndexOf(const std::shared_ptr<IQVNItem>& Item) const;
    // The first entry whose spec equals Item's, ignoring case; -1 when none.
    int IndexOfSpec(const std::shared_ptr<IQVNItem>& Item) const;

private:
    QList<std::shared_ptr<IQVNItem>> FList;
    QHash<const IQVNItem*, int> FIndex; // where each item stands in FList: a builder adds thousands
};

class TQVNItemsManager {
public:
    virtual ~TQVNItemsManager();
    virtual void ReadSettings() = 0;
    virtual void GetItem(const QString& Spec, const QString& IniPath, std::shared_ptr<IQVNItem>& Item,
                         bool Deleted) = 0;
    virtual void GetItemOf(const QString& Spec, std::shared_ptr<IQVNDatabase> Database,
                           std::shared_ptr<IQVNItem>& Item, bool Deleted) = 0;
    virtual void GetFileItem(const QString& FileName, std::shared_ptr<IQVNItem>& Item) = 0;
    virtual void GetProjectFileItem(const QString& FileName, const QString& ProjectFileName,
                                    std::shared_ptr<IQVNItem>& Item) = 0;
    virtual bool MapFolder(const QString& Folder, QString& IniPath, QString& Spec) = 0;
    virtual void SetFolderMapping(const QString& Folder, const QString& IniPath, const QString& Spec) = 0;
};

class TQVNDBManager {
public:
    virtual ~TQVNDBManager();
    virtual void GetDatabase(const QString& IniPath, std::shared_ptr<IQVNDatabase>& Database) = 0;
    virtual void GetCurrentDatabase(std::shared_ptr<IQVNDatabase>& Database) = 0;
    virtual void GetDatabaseByName(const QString& Name, std::shared_ptr<IQVNDatabase>& Database) = 0;
    // Ends in the silent abort when no online database can be had.
    virtual void GetOnlineDatabase(std::shared_ptr<IQVNDatabase>& Database) = 0;
    // Also makes it the current one.
    virtual void GetDatabaseAt(int Index, std::shared_ptr<IQVNDatabase>& Database) = 0;
    virtual bool IsLoggedOn(const QString& IniPath) = 0;
    virtual void SelectDatabase(std::shared_ptr<IQVNDatabase>& Database) = 0;
};

class TQVNLockMenu {
public:
    // 0 lock the designer's controls, 1 unlock them, 2 back to the user's own choice.
    enum { lsLock = 0, lsUnlock = 1, lsUser = 2 };
    virtual ~TQVNLockMenu();
    virtual void SetLockState(int State) = 0;
    virtual bool IsUnlocked() = 0;
};
