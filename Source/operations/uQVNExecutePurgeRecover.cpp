/*
 * Each executor passes the item straight to one call of its own, without a question and without
 * using the comment or flags.
 */
#include "uQVNExecutePurgeRecover.h"

// ---------------------------------------------------------------- TQVNExecutePurge

std::uint8_t TQVNExecutePurge::FilterMask() { return 0; }

void TQVNExecutePurge::GetTitle(QString& Title) { Title = QStringLiteral("Deleting Files..."); }

void TQVNExecutePurge::ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString&, TQVNFlags&)
{
    // True selects the removal that destroys the file for good, so Recover has nothing to bring
    // back afterwards.
    Item->Remove(true);
}

// ---------------------------------------------------------------- TQVNExecuteRecover

std::uint8_t TQVNExecuteRecover::FilterMask() { return 0; }

void TQVNExecuteRecover::GetTitle(QString& Title) { Title = QStringLiteral("Recovering Files..."); }

void TQVNExecuteRecover::ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString&, TQVNFlags&)
{
    Item->Recover();
}
