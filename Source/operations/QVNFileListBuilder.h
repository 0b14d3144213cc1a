#pragma once
// The file list builders: each works out the list of items a source-control
// command runs over (the current file, a SourceSafe project with or without
// its sub-projects, the IDE project's files, all files of a bound project).
// While collecting, a builder drops what it met before, adds each file's
// associated files and passes every candidate through a filter mask made of
// its own conditions and those of the executor that will run over the list.
//
// Calling order: create through the factory, SetContext, SetExecute (also
// with null: it sets the mask), Build into a new list, free the builder.
#include "QVNContnrs.h"
#include "QVNTypes.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class IOTAProject;
class IVSSItem;
class IVSSItems;
class TFrmWait;
class TQVNAssoc;
class TQVNDontCheckIn;
class TQVNExecute;

// Conditions of the filter mask; an item must meet every bit that is set.
enum : uint8_t {
    fmControlled = 0x01,        // in SourceSafe and not deleted
    fmLocalExists = 0x02,       // a file exists at its local name
    fmCheckedOutToMe = 0x04,    // checked out to the current user
    fmCheckInAllowed = 0x08,    // allowed by the do-not-check-in masks
    fmDeleted = 0x10,           // in SourceSafe only as a deleted item
    fmNotCheckedOutToMe = 0x20, // not checked out to the current user
    fmNotControlled = 0x40,     // not in SourceSafe (or deleted there)
    fmDifferent = 0x80,         // the local file differs from SourceSafe's version
};

// The status texts the item lists show.
extern const QString QVNStatusMissing;    // "Missing"
extern const QString QVNStatusNew;        // "New"
extern const QString QVNStatusCurrent;    // "Current"
extern const QString QVNStatusModified;   // "Modified"
extern const QString QVNStatusWriteable;  // "Different (Writeable)"
extern const QString QVNStatusDifferent;  // "Different"
extern const QString QVNStatusDeleted;    // "Deleted"
extern const QString QVNStatusUnknown;    // "(unknown)"

// The status of one file, from its local copy and SourceSafe: "Missing",
// "New", "Current", "Modified", "Different (Writeable)" or "Different";
// "(unknown)" when asking SourceSafe about a file it holds fails, and for a
// file that has no local name (nothing says where its copy belongs).
QString QVNFileStatus(const std::shared_ptr<IQVNItem>& Item);
// The same for the local copy at Local: "Missing" when no file is there
// (Local empty included).
QString QVNFileStatusAt(const std::shared_ptr<IQVNItem>& Item, const QString& Local);
// The same as the synchronize lists show it: a file deleted in SourceSafe
// that is still here is "Deleted", one that is neither here nor in
// SourceSafe has no status (empty).
QString QVNSyncFileStatus(const std::shared_ptr<IQVNItem>& Item);

class TQVNFileListBuilder {
public:
    TQVNFileListBuilder();
    virtual ~TQVNFileListBuilder();
    TQVNFileListBuilder(const TQVNFileListBuilder&) = delete;
    TQVNFileListBuilder& operator=(const TQVNFileListBuilder&) = delete;

    // Either may be null.
    void SetContext(const std::shared_ptr<IQVNProject>& Project, const std::shared_ptr<IQVNItem>& Item);
    // The executor that will run over the list (not owned; may be null). The
    // effective mask becomes the builder's own with the executor's.
    void SetExecute(TQVNExecute* Execute);
    void UseAssociations(bool Value) { FUseAssociations = Value; }

    // Collects the list. A wait window with Cancel is shown while collecting
    // when there is much to look at; Cancel confirmed ends the build with the
    // silent abort.
    void Build(TQVNItemList& List);

    // Adds Item when it passes the filter. False when its SourceSafe path was
    // met before (nothing added); items without a path are never taken for
    // ones met before.
    bool AddItem(TQVNItemList& List, const std::shared_ptr<IQVNItem>& Item);
    // Item meets every condition of Mask (a zero mask accepts everything).
    // A comparison with SourceSafe that fails counts as not different.
    bool MatchesFilter(const std::shared_ptr<IQVNItem>& Item, uint8_t Mask);
    // The final filter: the mask, then the executor's own filter.
    virtual bool AcceptItem(const std::shared_ptr<IQVNItem>& Item);

protected:
    virtual void BuildList(TQVNItemList& List) = 0;
    virtual bool NeedsWaitWindow() = 0;
    // Before the wait window: fetches what NeedsWaitWindow and BuildList need.
    virtual void Prepare();
    virtual uint8_t FilterMask();

    // The files associated with Item's local file, each through AddItem.
    void AddAssociated(TQVNItemList& List, const std::shared_ptr<IQVNItem>& Item);
    // A file the IDE holds, with its associated files when it is new here.
    void AddLocalFile(TQVNItemList& List, const QString& FileName);
    // The files of a SourceSafe collection; with Recursive those of its
    // sub-projects too, depth first.
    void AddVSSItems(TQVNItemList& List, const std::shared_ptr<IVSSItems>& Items, bool Recursive);
    // The item of a file of the project's SourceSafe tree. Where SourceSafe
    // knows no local copy (no working folder set), the project's own binding
    // places it: its path below the project's SourceSafe project, below the
    // project file's folder, when that file maps back to the same path. A
    // file nothing places keeps an empty local name.
    std::shared_ptr<IQVNItem> TreeItem(const std::shared_ptr<IVSSItem>& VSSItem,
                                       const std::shared_ptr<IQVNDatabase>& Database);
    // The project group's file, the project's file and each module's file.
    void AddIDEFiles(TQVNItemList& List, const std::shared_ptr<IOTAProject>& IDEProject);
    // The bound SourceSafe project's items without the deleted ones; null when unbound.
    std::shared_ptr<IVSSItems> ProjectItems() const;
    // The IDE's project of the bound project file, or null.
    std::shared_ptr<IOTAProject> FindIDEProject() const;

    // Progress of the wait window, when one is shown.
    void AddTotal(int Count);
    void Step(int Count);
    // Lets window messages through every fifth tick and asks about a Cancel.
    void Tick();

    std::shared_ptr<IQVNProject> FProject;
    std::shared_ptr<IQVNItem> FCurrentItem;
    TQVNExecute* FExecute = nullptr;

private:
    void StartWaitWindow();
    void CloseWaitWindow();

    bool FUseAssociations = true;
    std::unique_ptr<TQVNAssoc> FAssoc;
    std::unique_ptr<TFrmWait> FWaitWindow;
    bool FCancelRequested = false;
    std::unique_ptr<TQVNDontCheckIn> FDontCheckIn;
    QStringList FScratch;
    uint8_t FMask = 0;
    TQVNObjHashTable<bool> FSeen{50};
    int FTickCount = 0;
};

// The current file and its associated files.
class TQVNSingleFileLB : public TQVNFileListBuilder {
protected:
    void BuildList(TQVNItemList& List) override;
    bool NeedsWaitWindow() override { return false; }
};

// ... only when under SourceSafe control.
class TQVNVSSSingleFileLB : public TQVNSingleFileLB {
protected:
    uint8_t FilterMask() override { return fmControlled; }
};

// The files directly in the bound SourceSafe project.
class TQVNVSSProjectLB : public TQVNFileListBuilder {
protected:
    void BuildList(TQVNItemList& List) override;
    bool NeedsWaitWindow() override;
    void Prepare() override;
    uint8_t FilterMask() override { return fmControlled; }

    std::shared_ptr<IVSSItems> FItems;
};

// The files of the bound SourceSafe project and of all its sub-projects.
class TQVNVSSProjectsLB : public TQVNFileListBuilder {
protected:
    void BuildList(TQVNItemList& List) override;
    bool NeedsWaitWindow() override;
    void Prepare() override;
    uint8_t FilterMask() override { return fmControlled; }

    std::shared_ptr<IVSSItems> FItems;
};

// Everything of a project: the SourceSafe project tree, the IDE's group,
// project and module files with their associated files, and the project's
// extra files; a file met twice is listed where it was met first.
class TQVNAllFilesLB : public TQVNFileListBuilder {
protected:
    void BuildList(TQVNItemList& List) override;
    bool NeedsWaitWindow() override;
    void Prepare() override;

    std::shared_ptr<IVSSItems> FItems;
    QStringList FExtraFiles;
    std::shared_ptr<IOTAProject> FIDEProject;
};

// Files out of date here: controlled, present, not checked out to me, different.
class TQVNOutdatedFilesLB : public TQVNAllFilesLB {
protected:
    uint8_t FilterMask() override { return fmControlled | fmLocalExists | fmNotCheckedOutToMe | fmDifferent; }
};

// Files checked out to me and changed.
class TQVNChangedFilesLB : public TQVNAllFilesLB {
protected:
    uint8_t FilterMask() override { return fmControlled | fmLocalExists | fmCheckedOutToMe | fmDifferent; }
};

// The IDE's group, project and module files with their associated files.
class TQVNProjectFilesLB : public TQVNFileListBuilder {
protected:
    void BuildList(TQVNItemList& List) override;
    bool NeedsWaitWindow() override;
    void Prepare() override;

    std::shared_ptr<IOTAProject> FIDEProject;
};

// The files synchronizing looks at: those of the all-files builder, always
// with the wait window.
class TQVNSyncFilesLB : public TQVNAllFilesLB {
protected:
    bool NeedsWaitWindow() override { return true; }
};

// The Synchronize command: which kinds of differences to look for.
class TQVNSynchronizeLB : public TQVNSyncFilesLB {
public:
    // As the synchronize options dialog sets them, before the build.
    void SetOptions(bool IncludeMissing, bool IncludeNew, bool IncludeDifferent, bool IncludeDeleted);
    // Files only in SourceSafe (missing, when they have a local name), only
    // here (new, unless never to be checked in), different, or deleted in
    // SourceSafe but still here.
    bool AcceptItem(const std::shared_ptr<IQVNItem>& Item) override;

protected:
    uint8_t FilterMask() override { return 0; }

private:
    bool FIncludeDeleted = false;
    bool FIncludeMissing = false;
    bool FIncludeDifferent = false;
    bool FIncludeNew = false;
};

// On opening a project: controlled files that are missing here (and have a
// local name to be fetched to), or out of date and not checked out to me.
class TQVNSyncOpenLB : public TQVNSyncFilesLB {
public:
    bool AcceptItem(const std::shared_ptr<IQVNItem>& Item) override;

protected:
    uint8_t FilterMask() override { return fmControlled; }
};

// On closing a project: files allowed to be checked in that are new here or
// checked out to me.
class TQVNSyncCloseLB : public TQVNSyncFilesLB {
public:
    bool AcceptItem(const std::shared_ptr<IQVNItem>& Item) override;

protected:
    uint8_t FilterMask() override { return fmCheckInAllowed; }
};
