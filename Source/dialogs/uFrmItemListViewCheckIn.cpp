#include "uFrmItemListViewCheckIn.h"

#include "QVNTypes.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include "ui_uFrmItemListViewCheckIn.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>

TFrmItemListViewCheckin::TFrmItemListViewCheckin(std::shared_ptr<IQVNProject> Project, QWidget* Owner)
    : TFrmItemListViewCheckin(std::move(Project), CommentColumns(), Owner)
{
}

TFrmItemListViewCheckin::TFrmItemListViewCheckin(std::shared_ptr<IQVNProject> Project, const TColumns& Columns,
                                                 QWidget* Owner)
    : TFrmItemListViewComment(std::move(Project), Columns, Owner)
    , ui(std::make_unique<Ui::TFrmItemListViewCheckin>())
    , FCommentRequired(QVNRegFactory->CreateRegOptions()->GetForceCheckInComments())
{
    auto* keep = new QWidget(pnlBottom);
    ui->setupUi(keep);
    BottomRow()->insertWidget(0, keep);
    chkbKeepCheckedOut = ui->chkbKeepCheckedOut;
    setMinimumWidth(420);
    connect(chkbKeepCheckedOut, &QCheckBox::toggled, this, [this](bool Checked) {
        if (FFlags)
            FFlags->KeepCheckedOut = Checked;
    });
}

TFrmItemListViewCheckin::~TFrmItemListViewCheckin() = default;

void TFrmItemListViewCheckin::Initialize(TQVNItemList& List, TQVNExecute& Execute)
{
    TFrmItemListViewComment::Initialize(List, Execute);
    FFlags->KeepCheckedOut = false;
}

bool TFrmItemListViewCheckin::HasRequiredComment()
{
    return !FCommentRequired || !mmComment->toPlainText().trimmed().isEmpty();
}

void TFrmItemListViewCheckin::ExecuteOK()
{
    if (!HasRequiredComment()) {
        ShowMessageBox(QStringLiteral("Please type a check-in comment."), MB_ICONINFORMATION);
        return;
    }
    TFrmItemListViewComment::ExecuteOK();
}

void TFrmItemListViewCheckin::ExecuteApply()
{
    if (!HasRequiredComment()) {
        mmComment->setFocus();
        ShowMessageBox(QStringLiteral("Please type a check-in comment."), MB_ICONINFORMATION);
        return;
    }
    TFrmItemListViewComment::ExecuteApply();
}
