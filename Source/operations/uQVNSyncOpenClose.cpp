#include "uQVNSyncOpenClose.h"

#include "uQVNExecuteFactory.h"

TQVNExecuteSyncClose::TQVNExecuteSyncClose()
    : FAdd(QVNExecuteFactory->CreateAddFile())
    , FCheckIn(QVNExecuteFactory->CreateCheckIn())
    , FRemoveLocal(QVNExecuteFactory->CreateRemoveLocalFile())
{
    RunsStepsOf(*FAdd);
    RunsStepsOf(*FCheckIn);
    RunsStepsOf(*FRemoveLocal);
}

TQVNExecuteSyncClose::~TQVNExecuteSyncClose() = default;

std::uint8_t TQVNExecuteSyncClose::FilterMask() { return 0; }

void TQVNExecuteSyncClose::GetTitle(QString& Title) { Title = QStringLiteral("Synchronizing Files..."); }

bool TQVNExecuteSyncClose::AlwaysShowProgress() { return true; }

void TQVNExecuteSyncClose::ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment,
                                       TQVNFlags& Flags)
{
    if (Item->Exists())
        FCheckIn->ExecuteItem(Item, Comment, Flags);
    else if (Item->IsDeleted())
        FRemoveLocal->ExecuteItem(Item, Comment, Flags);
    else
        FAdd->ExecuteItem(Item, Comment, Flags);
}
