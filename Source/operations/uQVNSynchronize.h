#pragma once
// The Synchronize command's executor: what synchronizing on close does for
// files new here or deleted in SourceSafe, and for a file under source
// control the one operation its state calls for: fetch a missing or
// read-only copy, check in what is checked out to the user, check out a
// writeable copy keeping the local text.
#include "uQVNSyncOpenClose.h"

class TQVNExecuteSynchronize : public TQVNExecuteSyncClose {
public:
    TQVNExecuteSynchronize();
    ~TQVNExecuteSynchronize() override;
    void BeforeExecute() override;
    void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) override;

private:
    std::unique_ptr<TQVNExecute> FGet;
    std::unique_ptr<TQVNExecute> FCheckOut;
};
