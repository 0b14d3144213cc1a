#include "uFrmItemListViewSyncOpen.h"

#include "uQVNSynchronize.h"

TFrmItemListViewSyncOpen::TFrmItemListViewSyncOpen(std::shared_ptr<IQVNProject> Project, QWidget* Owner)
    : TFrmItemListView(std::move(Project),
                       {{QStringLiteral("Name"), 180}, {QStringLiteral("Status"), 125}, {QStringLiteral("Action"), 180}},
                       Owner)
{
    // Wide enough for every column at first; a stored placement wins.
    resize(620, height());
}

bool TFrmItemListViewSyncOpen::ShowWhenEmpty() { return false; }

void TFrmItemListViewSyncOpen::GetSyncTexts(const std::shared_ptr<IQVNItem>& Item, QString& Status, QString& Action)
{
    QVNSyncOpenTexts(Item, Status, Action);
}

void TFrmItemListViewSyncOpen::FillSubItems(const std::shared_ptr<IQVNItem>& Item, int, QStringList& SubItems)
{
    QString status, action;
    GetSyncTexts(Item, status, action);
    SubItems << status << action;
}
