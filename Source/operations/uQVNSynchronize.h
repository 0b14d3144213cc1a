#pragma once
// The Synchronize command's executor: what synchronizing on close does for
// files new here or deleted in SourceSafe, and for a file under source
// control the one operation its state calls for: fetch a missing or
// read-only copy, check in what is checked out to the user, check out a
// writeable copy keeping the local text.
#include "uQVNSyncOpenClose.h"

#include <QString>

// The actions the synchronize lists announce.
extern const QString QVNSyncActionCheckIn;      // "Check In"
extern const QString QVNSyncActionCheckOut;     // "Check Out (Dont get local file)"
extern const QString QVNSyncActionOpenCheckOut; // "Check Out (Dont Get Local File)", on opening a project
extern const QString QVNSyncActionGet;          // "Get latest version"
extern const QString QVNSyncActionDelete;       // "Delete local file"
extern const QString QVNSyncActionAdd;          // "Add to SourceSafe"

// What the synchronize lists (of the command and on closing a project) show
// for a file: its status and what synchronizing will do to it. A question to
// SourceSafe that fails gives "(unknown)" and no action.
void QVNSyncTexts(const std::shared_ptr<IQVNItem>& Item, QString& Status, QString& Action);
// The same on opening a project: a file missing here is to be fetched, with
// no further question, and a current file calls for nothing, checked out or not.
void QVNSyncOpenTexts(const std::shared_ptr<IQVNItem>& Item, QString& Status, QString& Action);

class TQVNExecuteSynchronize : public TQVNExecuteSyncClose {
public:
    TQVNExecuteSynchronize();
    ~TQVNExecuteSynchronize() override;
    void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) override;

private:
    std::unique_ptr<TQVNExecute> FGet;
    std::unique_ptr<TQVNExecute> FCheckOut;
};
