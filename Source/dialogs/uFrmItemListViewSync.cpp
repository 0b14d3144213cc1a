#include "uFrmItemListViewSync.h"

#include "QVNTypes.h"
#include "uQVNSynchronize.h"
#include "uQVNUtils.h"

#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

#include <QCheckBox>

TFrmItemListViewSync::TFrmItemListViewSync(std::shared_ptr<IQVNProject> Project, QWidget* Owner)
    : TFrmItemListViewCheckin(std::move(Project),
                              {{QStringLiteral("Name"), 180},
                               {QStringLiteral("Status"), 125},
                               {QStringLiteral("Action"), 180},
                               {QStringLiteral("Comment"), 160}},
                              Owner)
{
    btnOther->hide();
    // Wide enough for every column at first; a stored placement wins.
    resize(780, height());
}

bool TFrmItemListViewSync::ShowWhenEmpty()
{
    ShowMessageBox(QStringLiteral("Project %1 is already synchronized").arg(FProject ? FProject->GetName() : QString()),
                   MB_ICONINFORMATION);
    return false;
}

void TFrmItemListViewSync::GetSyncTexts(const std::shared_ptr<IQVNItem>& Item, QString& Status, QString& Action)
{
    QVNSyncTexts(Item, Status, Action);
}

void TFrmItemListViewSync::FillSubItems(const std::shared_ptr<IQVNItem>& Item, int Index, QStringList& SubItems)
{
    QString status, action;
    GetSyncTexts(Item, status, action);
    SubItems << status << action;
    QString comment;
    if (GetItemComment(Index, comment))
        SubItems << comment.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

void TFrmItemListViewSync::FormShow()
{
    TFrmItemListViewCheckin::FormShow();
    SetKeepCheckedOut(true);
}

void TFrmItemListViewSync::SetKeepCheckedOut(bool Value)
{
    chkbKeepCheckedOut->setChecked(Value);
    FFlags->KeepCheckedOut = Value;
}
