#include "uQVNSynchronize.h"

#include "QVNFileListBuilder.h"
#include "uQVNExecuteFactory.h"
#include "uQVNUtils.h"

#include "win/Files.h"

const QString QVNSyncActionCheckIn = QStringLiteral("Check In");
const QString QVNSyncActionCheckOut = QStringLiteral("Check Out (Dont get local file)");
const QString QVNSyncActionOpenCheckOut = QStringLiteral("Check Out (Dont Get Local File)");
const QString QVNSyncActionGet = QStringLiteral("Get latest version");
const QString QVNSyncActionDelete = QStringLiteral("Delete local file");
const QString QVNSyncActionAdd = QStringLiteral("Add to SourceSafe");

namespace {

enum class TSyncList { Synchronize, Open };

// The action follows from the status alone, but for a current file, which
// the command's list checks in when it is checked out to the user.
void SyncTexts(const std::shared_ptr<IQVNItem>& Item, TSyncList List, QString& Status, QString& Action)
{
    Action.clear();
    try {
        // A file nothing places here is not fetched: its status says so.
        const QString local = Item->GetLocalFileName();
        if (List == TSyncList::Open && !local.isEmpty() && !win::fileExists(local)) {
            Status = QVNStatusMissing;
            Action = QVNSyncActionGet;
            return;
        }
        Status = QVNSyncFileStatus(Item);
        if (Status == QVNStatusModified)
            Action = QVNSyncActionCheckIn;
        else if (Status == QVNStatusWriteable)
            Action = List == TSyncList::Open ? QVNSyncActionOpenCheckOut : QVNSyncActionCheckOut;
        else if (Status == QVNStatusDifferent || Status == QVNStatusMissing)
            Action = QVNSyncActionGet;
        else if (Status == QVNStatusDeleted)
            Action = QVNSyncActionDelete;
        else if (Status == QVNStatusNew)
            Action = QVNSyncActionAdd;
        else if (Status == QVNStatusCurrent && List == TSyncList::Synchronize &&
                 Item->GetCheckOutState() == cosCheckedOutByMe)
            Action = QVNSyncActionCheckIn;
    } catch (const std::exception&) {
        Status = QVNStatusUnknown;
        Action.clear();
    }
}

} // namespace

void QVNSyncTexts(const std::shared_ptr<IQVNItem>& Item, QString& Status, QString& Action)
{
    SyncTexts(Item, TSyncList::Synchronize, Status, Action);
}

void QVNSyncOpenTexts(const std::shared_ptr<IQVNItem>& Item, QString& Status, QString& Action)
{
    SyncTexts(Item, TSyncList::Open, Status, Action);
}

TQVNExecuteSynchronize::TQVNExecuteSynchronize()
    : FGet(QVNExecuteFactory->CreateGet())
    , FCheckOut(QVNExecuteFactory->CreateCheckOut())
{
    RunsStepsOf(*FGet);
    RunsStepsOf(*FCheckOut);
    FRequiresSave = true;
    FReloadAfter = true;
}

TQVNExecuteSynchronize::~TQVNExecuteSynchronize() = default;

void TQVNExecuteSynchronize::ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment,
                                         TQVNFlags& Flags)
{
    if (!Item->Exists()) {
        TQVNExecuteSyncClose::ExecuteItem(Item, Comment, Flags);
        return;
    }
    const QString local = Item->GetLocalFileName();
    if (!win::fileExists(local)) {
        FGet->ExecuteItem(Item, Comment, Flags);
    } else if (Item->GetCheckOutState() == cosCheckedOutByMe) {
        FCheckIn->ExecuteItem(Item, Comment, Flags);
    } else if (IsWriteable(local)) {
        // The local changes stay; the file becomes checked out.
        Flags.GetLocalCopy = false;
        FCheckOut->ExecuteItem(Item, Comment, Flags);
    } else {
        FGet->ExecuteItem(Item, Comment, Flags);
    }
}
