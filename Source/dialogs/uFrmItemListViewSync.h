#pragma once
// The Synchronize command's dialog: the check-in dialog with, for each file,
// its status and what synchronizing will do to it ("Action"). Files start
// kept checked out; other SourceSafe files cannot be added here.
#include "uFrmItemListViewCheckIn.h"

class TFrmItemListViewSync : public TFrmItemListViewCheckin {
    Q_OBJECT
public:
    explicit TFrmItemListViewSync(std::shared_ptr<IQVNProject> Project, QWidget* Owner = nullptr);

    // An empty list ends the command with "Project %s is already synchronized".
    bool ShowWhenEmpty() override;
    // The status, the action and the file's own comment.
    void FillSubItems(const std::shared_ptr<IQVNItem>& Item, int Index, QStringList& SubItems) override;
    // "(unknown)" and no action when SourceSafe cannot be asked.
    void GetSyncTexts(const std::shared_ptr<IQVNItem>& Item, QString& Status, QString& Action);

protected:
    void FormShow() override;
    void SetKeepCheckedOut(bool Value);
};
