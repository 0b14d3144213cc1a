#pragma once
// The check-in dialog: the comment dialog with "Keep checked out", and a
// required comment when the options ask for one.
#include "uFrmItemListViewComment.h"

class QCheckBox;

namespace Ui {
class TFrmItemListViewCheckin;
}

class TFrmItemListViewCheckin : public TFrmItemListViewComment {
    Q_OBJECT
public:
    explicit TFrmItemListViewCheckin(std::shared_ptr<IQVNProject> Project, QWidget* Owner = nullptr);
    ~TFrmItemListViewCheckin() override;

    void ExecuteOK() override;
    void ExecuteApply() override;
    // Files start checked in, not kept checked out.
    void Initialize(TQVNItemList& List, TQVNExecute& Execute) override;

    QCheckBox* chkbKeepCheckedOut = nullptr;

protected:
    TFrmItemListViewCheckin(std::shared_ptr<IQVNProject> Project, const TColumns& Columns, QWidget* Owner);

private:
    // With a required comment, a blank memo stops the run with a message.
    bool HasRequiredComment();

    std::unique_ptr<Ui::TFrmItemListViewCheckin> ui;
    bool FCommentRequired = false;
};
