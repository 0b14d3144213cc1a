#pragma once
// Check In and Undo Check Out. Check In merges a file that somebody else
// checked in meanwhile (the strategy of QVNMergeCheckIn, chosen when the
// executor is made); Undo Check Out asks before it throws away a changed file.
#include "QVNExecute.h"

#include <memory>

class TQVNMergeCheckIn;
class TRegWriteableFiles;

class TQVNExecuteCheckIn : public TQVNExecute {
public:
    TQVNExecuteCheckIn();
    ~TQVNExecuteCheckIn() override;
    std::uint8_t FilterMask() override;
    void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) override;

protected:
    std::unique_ptr<TQVNFlags> CreateFlags() override;
    void GetTitle(QString& Title) override;

private:
    // What a check-in leaves in the local copy of a file it checked in.
    void LeaveCheckedInCopy(const QString& Path, const TQVNFlags& Flags);

    std::unique_ptr<TRegWriteableFiles> FWriteableFiles;
    std::unique_ptr<TQVNMergeCheckIn> FMerge;
};

class TQVNExecuteUndoCheckOut : public TQVNExecute {
public:
    TQVNExecuteUndoCheckOut();
    ~TQVNExecuteUndoCheckOut() override;
    std::uint8_t FilterMask() override;
    void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) override;

protected:
    std::unique_ptr<TQVNFlags> CreateFlags() override;
    void GetTitle(QString& Title) override;

private:
    std::unique_ptr<TRegWriteableFiles> FWriteableFiles;
};

// The version User's check-out of VSSItem came from: VSSItem itself when
// that is the newest version or User has no check-out record.
std::shared_ptr<IVSSItem> CheckedOutVersion(const std::shared_ptr<IVSSItem>& VSSItem, const QString& User);
