#include "uQVNSynchronize.h"

#include "uQVNExecuteFactory.h"
#include "uQVNUtils.h"

#include "win/Files.h"

TQVNExecuteSynchronize::TQVNExecuteSynchronize()
    : FGet(QVNExecuteFactory->CreateGet())
    , FCheckOut(QVNExecuteFactory->CreateCheckOut())
{
    FRequiresSave = true;
    FReloadAfter = true;
}

TQVNExecuteSynchronize::~TQVNExecuteSynchronize() = default;

void TQVNExecuteSynchronize::BeforeExecute()
{
    TQVNExecuteSyncClose::BeforeExecute();
    FGet->BeforeExecute();
    FCheckOut->BeforeExecute();
}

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
