#pragma once
// Synchronizing on opening a project: the files to fetch, each with its
// status and what synchronizing would do to it; every ticked file is fetched.
#include "uFrmItemListView.h"

class TFrmItemListViewSyncOpen : public TFrmItemListView {
    Q_OBJECT
public:
    explicit TFrmItemListViewSyncOpen(std::shared_ptr<IQVNProject> Project, QWidget* Owner = nullptr);

    // The command opens nothing for an empty list; neither does the dialog.
    bool ShowWhenEmpty() override;
    // The status and the action.
    void FillSubItems(const std::shared_ptr<IQVNItem>& Item, int Index, QStringList& SubItems) override;
    // "(unknown)" and no action when SourceSafe cannot be asked.
    void GetSyncTexts(const std::shared_ptr<IQVNItem>& Item, QString& Status, QString& Action);
};
