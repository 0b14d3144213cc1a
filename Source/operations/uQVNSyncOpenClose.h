#pragma once
// Synchronizing on closing a project: files new here are added, files under
// source control (the on-close builder lists those checked out to the user)
// are checked in, and the local copies of files SourceSafe deleted go. The
// steps are those of the single operations, run by sub-executors this one
// owns; only their per-file steps are used. Each run starts them afresh (an
// answer for all files lasts one run here as it does there), and their
// questions pause this executor's progress.
// (On opening a project the plain Get executor runs over what the on-open
// builder lists.)
#include "QVNExecute.h"

class TQVNExecuteSyncClose : public TQVNExecute {
public:
    TQVNExecuteSyncClose();
    ~TQVNExecuteSyncClose() override;
    std::uint8_t FilterMask() override;
    void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) override;

protected:
    void GetTitle(QString& Title) override;
    bool AlwaysShowProgress() override;

    std::unique_ptr<TQVNExecute> FAdd;
    std::unique_ptr<TQVNExecute> FCheckIn;
    std::unique_ptr<TQVNExecute> FRemoveLocal;
};
