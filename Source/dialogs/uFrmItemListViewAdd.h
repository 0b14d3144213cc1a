#pragma once
// The dialog of Add Files to SourceSafe: each file with the project it will
// be added to; "A&dd..." adds local files chosen in a file dialog.
#include "uFrmItemListViewCheckIn.h"

class TFrmItemListViewAdd : public TFrmItemListViewCheckin {
    Q_OBJECT
public:
    explicit TFrmItemListViewAdd(std::shared_ptr<IQVNProject> Project, QWidget* Owner = nullptr);

    // The local path, relative to the project file's folder when there is a project.
    void GetItemCaption(const std::shared_ptr<IQVNItem>& Item, QString& Caption) override;
    void GetItemStatus(const std::shared_ptr<IQVNItem>& Item, QString& Status) override;
    // "Add To": the SourceSafe project the file goes to.
    void FillSubItems(const std::shared_ptr<IQVNItem>& Item, int Index, QStringList& SubItems) override;

protected:
    void btnOtherClick() override;
    void FormShow() override;
};
