#pragma once
// Get and Check Out: each fetches SourceSafe's text into the local file, so
// each asks before replacing a writeable local file (Yes to All and No to All
// last for one run), makes a missing local folder level by level after
// asking (those answers last as long as the executor), and keeps the files
// of the keep-writeable masks writeable. Check Out also asks when another
// user has the file and offers to branch a pinned file.
#include "QVNExecute.h"
#include "uQVNUtils.h"

#include <memory>

class IVSSItem6;
class TRegWriteableFiles;

// The local file is writeable and the options say to ask; it never leaves the step.
class EWriteable : public EQVNException {
public:
    EWriteable();
};

// What Get and Check Out share: the questions about the local file and folder.
class TQVNExecuteFetching : public TQVNExecute {
public:
    TQVNExecuteFetching();
    ~TQVNExecuteFetching() override;
    // Only a file whose local copy has a place (a local name) can be fetched.
    bool AcceptItem(const std::shared_ptr<IQVNItem>& Item) override;

protected:
    // Forgets the writeable-file answers of the run before.
    void BeforeExecute() override;
    // Path matches one of the keep-writeable masks.
    bool KeptWriteable(const QString& Path) const;
    // Makes the folder of Path, asking for each missing level; raises
    // "<folder> does not exist" when a level is not made.
    void ForceFolderOf(const QString& Path);
    // The local file exists and is writeable.
    static bool WriteableCopy(const QString& Path);
    // The writeable-file question, unless this run answered it for all;
    // true means replace.
    bool ReplaceWriteable(const QString& Path);

private:
    std::unique_ptr<TRegWriteableFiles> FWriteableFiles;
    bool FReplaceAnswered = false;
    bool FReplaceAll = false;
    bool FCreateFolderAll = false;
    bool FFolderAnswered = false;
};

class TQVNExecuteGet : public TQVNExecuteFetching {
public:
    TQVNExecuteGet();
    std::uint8_t FilterMask() override;
    void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) override;

protected:
    std::unique_ptr<TQVNFlags> CreateFlags() override;
    void GetTitle(QString& Title) override;
};

class TQVNExecuteCheckOut : public TQVNExecuteFetching {
public:
    TQVNExecuteCheckOut();
    std::uint8_t FilterMask() override;
    void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) override;

protected:
    std::unique_ptr<TQVNFlags> CreateFlags() override;
    void GetTitle(QString& Title) override;

private:
    // Asks whether to check out beside the user who has it; a shared check-out when yes.
    void CheckedOutByOther(const QString& Path, IVSSItem& VSSItem, TQVNFlags& Flags);
    // Branches a pinned file after asking, or refuses it.
    void BranchPinned(const std::shared_ptr<IQVNItem>& Item, const QString& Path);
};

// The parent project's newest pin entry for the file is not undone by a newer unpin.
bool IsPinned(IVSSItem& VSSItem);
// More than one project shares the file; false for an item of an older
// SourceSafe (no IVSSItem6) and on any failure.
bool CanBranch(const std::shared_ptr<IVSSItem6>& VSSItem);
