#include "uFrmItemListViewComment.h"

#include "QVNListView.h"
#include "QVNTypes.h"

#include "ui_uFrmItemListViewComment.h"

#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TFrmItemListViewComment::TFrmItemListViewComment(std::shared_ptr<IQVNProject> Project, QWidget* Owner)
    : TFrmItemListViewComment(std::move(Project), CommentColumns(), Owner)
{
}

TFrmItemListView::TColumns TFrmItemListViewComment::CommentColumns()
{
    return {{QStringLiteral("Name"), 200}, {QStringLiteral("Status"), 120}, {QStringLiteral("Comment"), 120}};
}

TFrmItemListViewComment::TFrmItemListViewComment(std::shared_ptr<IQVNProject> Project, const TColumns& Columns,
                                                 QWidget* Owner)
    : TFrmItemListView(std::move(Project), Columns, Owner)
    , ui(std::make_unique<Ui::TFrmItemListViewComment>())
{
    auto* comment = new QWidget(pnlClient);
    ui->setupUi(comment);
    ListArea()->addWidget(comment);
    lblComment = ui->lblComment;
    mmComment = ui->mmComment;
    rbMainComment = ui->rbMainComment;
    rbCustomComment = ui->rbCustomComment;
    setMinimumHeight(300);
    // Room for the comment column beside the others.
    resize(width() + 120, std::max(height(), 400));

    lvFileList->OnSelectItem = [this](QObject*, int Row, bool Selected) { lvFileListSelectItem(Row, Selected); };
    mmComment->installEventFilter(this);

    acMainComment = NewAction(QStringLiteral("acMainComment"), QStringLiteral("Use &Main Comment"));
    acCustomComment = NewAction(QStringLiteral("acCustomComment"), QStringLiteral("Use Cus&tom Comment"));
    acMainComment->OnUpdate = [this](QObject*) {
        if (lvFileList->SelCount() == 0)
            acMainComment->setChecked(true);
    };
    acCustomComment->OnUpdate = [this](QObject*) { acCustomComment->setEnabled(lvFileList->SelCount() > 0); };
    acMainComment->OnExecute = [this](QObject*) { acMainCommentExecute(); };
    acCustomComment->OnExecute = [this](QObject*) { acCustomCommentExecute(); };
    rbMainComment->SetAction(acMainComment);
    rbCustomComment->SetAction(acCustomComment);
    acCustomComment->setChecked(true);
}

TFrmItemListViewComment::~TFrmItemListViewComment() = default;

void TFrmItemListViewComment::Initialize(TQVNItemList& List, TQVNExecute& Execute)
{
    TFrmItemListView::Initialize(List, Execute);
    AddInitialComments();
}

void TFrmItemListViewComment::ItemAdded() { AddInitialComments(); }

void TFrmItemListViewComment::AddInitialComments()
{
    for (int i = int(FCustom.size()); i < FList->Count(); ++i) {
        QString comment;
        FCustom.push_back(GetInitialComment(i, comment) ? 1 : 0);
        FComments.append(comment);
    }
}

bool TFrmItemListViewComment::GetInitialComment(int, QString& Comment)
{
    Comment.clear();
    return false;
}

void TFrmItemListViewComment::GetMainComment(QString& Comment) { Comment = FMainComment; }

bool TFrmItemListViewComment::GetItemComment(int Index, QString& Comment)
{
    if (Index < 0 || Index >= int(FCustom.size()) || !FCustom[std::size_t(Index)])
        return false;
    Comment = FComments.at(Index);
    return true;
}

std::vector<int> TFrmItemListViewComment::SelectedItems() const
{
    std::vector<int> items;
    for (int row : lvFileList->SelectedRows())
        items.push_back(lvFileList->ItemOfRow(row));
    return items;
}

void TFrmItemListViewComment::lvFileListSelectItem(int Row, bool Selected)
{
    if (!Selected)
        return;
    const int index = lvFileList->ItemOfRow(Row);
    QString comment;
    if (GetItemComment(index, comment)) {
        acCustomComment->setChecked(true);
        mmComment->setPlainText(comment);
    } else {
        acMainComment->setChecked(true);
        mmComment->setPlainText(FMainComment);
    }
}

void TFrmItemListViewComment::acMainCommentExecute()
{
    mmComment->setPlainText(FMainComment);
    for (int index : SelectedItems()) {
        FCustom[std::size_t(index)] = 0;
        lvFileList->InvalidateRow(index);
    }
}

void TFrmItemListViewComment::acCustomCommentExecute()
{
    const std::vector<int> selected = SelectedItems();
    if (selected.size() == 1)
        mmComment->setPlainText(FComments.at(selected.front()));
    else
        mmComment->clear();
    for (int index : selected) {
        FCustom[std::size_t(index)] = 1;
        lvFileList->InvalidateRow(index);
    }
}

void TFrmItemListViewComment::mmCommentExit()
{
    const QString text = mmComment->toPlainText();
    const std::vector<int> selected = SelectedItems();
    if (selected.empty()) {
        FMainComment = text;
        return;
    }
    for (int index : selected) {
        if (FCustom[std::size_t(index)])
            FComments[index] = text;
        else
            FMainComment = text;
        lvFileList->InvalidateRow(index);
    }
}

void TFrmItemListViewComment::FinishEditing() { mmCommentExit(); }

bool TFrmItemListViewComment::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == mmComment && Event->type() == QEvent::FocusOut)
        mmCommentExit();
    return TFrmItemListView::eventFilter(Watched, Event);
}
