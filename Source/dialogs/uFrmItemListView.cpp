#include "uFrmItemListView.h"

#include "QVNExecute.h"
#include "QVNFileListBuilder.h"
#include "QVNItemsManagerImpl.h"
#include "QVNListView.h"
#include "QVNTypes.h"
#include "QVNVssUtils.h"
#include "uDmGlobalComps.h"
#include "uQVNAssoc.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include "ui_uFrmItemListView.h"

#include "vcl/Application.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The first control character a comment must not hold (any but CR, LF and tab); -1 when none.
int ForbiddenCharacter(const QString& Comment)
{
    for (const QChar c : Comment)
        if (c.category() == QChar::Other_Control && c != u'\r' && c != u'\n' && c != u'\t')
            return c.unicode();
    return -1;
}

} // namespace

TFrmItemListView::TFrmItemListView(std::shared_ptr<IQVNProject> Project, QWidget* Owner)
    : TFrmItemListView(std::move(Project), {{QStringLiteral("Name"), 225}, {QStringLiteral("Status"), 120}}, Owner)
{
}

TFrmItemListView::TFrmItemListView(std::shared_ptr<IQVNProject> Project, const TColumns& Columns, QWidget* Owner)
    : TFrmItemList(std::move(Project), Owner)
    , ui(std::make_unique<Ui::TFrmItemListView>())
{
    auto* view = new QWidget(pnlClient);
    ui->setupUi(view);
    ListArea()->addWidget(view, 1);
    Label1 = ui->Label1;
    lvFileList = ui->lvFileList;
    btnDiff = ui->btnDiff;
    btnOther = ui->btnOther;
    AddToButtonColumn(btnDiff);
    AddToButtonColumn(btnOther);
    setMinimumSize(372, 223);

    lvFileList->SetRowSelect(true);
    lvFileList->SetMultiSelect(true);
    lvFileList->SetHideSelection(false);
    lvFileList->SetSmallImages(DmGlobalComps()->imglImages);
    lvFileList->SetSortAscendImageIndex(TDmGlobalComps::ImageSortedAscending);
    lvFileList->SetSortDescendImageIndex(TDmGlobalComps::ImageSortedDescending);
    for (const auto& [caption, width] : Columns)
        lvFileList->AddColumn(caption, width);
    lvFileList->OnItemDataNeeded = [this](int Index, QString& Caption, std::int16_t& ImageIndex,
                                          QStringList& SubItems) {
        lvFileListItemDataNeeded(Index, Caption, ImageIndex, SubItems);
    };
    lvFileList->OnItemChecked = [this](QObject*, int Row) { lvFileListItemChecked(Row); };

    acShowDiff = NewAction(QStringLiteral("acShowDiff"), QStringLiteral("Show Di&ff..."));
    acShowDiff->OnUpdate = [this](QObject*) { acShowDiff->setEnabled(lvFileList->Selected() >= 0); };
    acShowDiff->OnExecute = [this](QObject*) { acShowDiffExecute(); };
    btnDiff->SetAction(acShowDiff);
    btnOther->OnClick = [this](QObject*) { btnOtherClick(); };
}

TFrmItemListView::~TFrmItemListView() = default;

void TFrmItemListView::FillList() { lvFileList->SetCount(FList->Count()); }

bool TFrmItemListView::IsItemChecked(int Index) { return lvFileList->IsChecked(Index); }

void TFrmItemListView::SetItemChecked(int Index, bool Value) { lvFileList->SetChecked(Index, Value); }

bool TFrmItemListView::AllChecked() { return FList && lvFileList->CheckedCount() == FList->Count(); }

bool TFrmItemListView::AnyChecked() { return lvFileList->CheckedCount() > 0; }

// ---------------------------------------------------------------- rows

void TFrmItemListView::lvFileListItemDataNeeded(int Index, QString& Caption, std::int16_t& ImageIndex,
                                                QStringList& SubItems)
{
    // Painting never raises: what cannot be asked shows as unknown.
    const std::shared_ptr<IQVNItem> item = FList->Items(Index);
    try {
        ImageIndex = std::int16_t(TDmGlobalComps::GetStateImageIndex(int(item->GetCheckOutState())));
    } catch (...) {
        ImageIndex = std::int16_t(TDmGlobalComps::GetStateImageIndex(int(cosNoItem)));
    }
    Caption = CaptionOf(Index);
    FillSubItems(item, Index, SubItems);
}

QString TFrmItemListView::CaptionOf(int Index)
{
    const std::shared_ptr<IQVNItem> item = FList->Items(Index);
    QString caption;
    try {
        GetItemCaption(item, caption);
    } catch (...) {
        caption = item->GetSpec().isEmpty() ? item->GetName() : item->GetSpec();
    }
    return caption;
}

void TFrmItemListView::GetItemCaption(const std::shared_ptr<IQVNItem>& Item, QString& Caption)
{
    const QString spec = Item->GetSpec();
    if (spec.isEmpty()) {
        Caption = Item->GetLocalFileName();
        return;
    }
    if (FProject && FProject->IsControlled())
        Caption = RelativeSpec(RemoveTrailingSlash(FProject->GetSpec()) + QLatin1Char('/'), spec);
    else
        Caption = spec;
    if (Caption.contains(QStringLiteral("..")))
        Caption = spec;
}

void TFrmItemListView::GetItemStatus(const std::shared_ptr<IQVNItem>& Item, QString& Status)
{
    try {
        Status = QVNFileStatusAt(Item, Item->GetLocalFileName());
    } catch (...) {
        Status = QVNStatusUnknown;
    }
}

void TFrmItemListView::FillSubItems(const std::shared_ptr<IQVNItem>& Item, int Index, QStringList& SubItems)
{
    QString status;
    GetItemStatus(Item, status);
    SubItems.append(status);
    QString comment;
    if (GetItemComment(Index, comment))
        SubItems.append(comment.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

void TFrmItemListView::GetMainComment(QString& Comment) { Comment.clear(); }

bool TFrmItemListView::GetItemComment(int, QString&) { return false; }

void TFrmItemListView::ItemAdded() {}

// ---------------------------------------------------------------- checking

void TFrmItemListView::CheckItems(const TQVNItemList& Items)
{
    for (int i = 0; i < Items.Count(); ++i) {
        const int index = FList->IndexOf(Items.Items(i));
        if (index < 0)
            continue;
        SetItemChecked(index, true);
        CheckAssociated(index, true);
    }
    for (int row = 0; row < lvFileList->Count(); ++row)
        if (lvFileList->IsChecked(lvFileList->ItemOfRow(row))) {
            lvFileList->SetTopRow(row);
            lvFileList->MakeVisible(row);
            break;
        }
}

void TFrmItemListView::lvFileListItemChecked(int Row)
{
    const int index = lvFileList->ItemOfRow(Row);
    CheckAssociated(index, lvFileList->IsChecked(index));
}

void TFrmItemListView::CheckAssociated(int Index, bool Value)
{
    if (!FAssoc->Enabled())
        return;
    QStringList names;
    FAssoc->AssociatedFiles(CaptionOf(Index), names);
    for (const QString& name : names)
        for (int row = 0; row < lvFileList->Count(); ++row) {
            const int other = lvFileList->ItemOfRow(row);
            if (CaptionOf(other) == name) {
                SetItemChecked(other, Value); // a disabled row keeps its state
                break;
            }
        }
}

void TFrmItemListView::AddOrCheckItem(const std::shared_ptr<IQVNItem>& Item)
{
    const int existing = FList->IndexOfSpec(Item);
    if (existing >= 0) {
        SetItemChecked(existing, true);
        return;
    }
    const int index = FList->Add(Item);
    ItemAdded();
    lvFileList->SetCount(FList->Count());
    SetItemChecked(index, true);
    CheckAssociated(index, true);
    lvFileList->MakeVisible(lvFileList->RowOfItem(index));
}

// ---------------------------------------------------------------- running

bool TFrmItemListView::CommentsAccepted()
{
    const QString rule = QStringLiteral("A comment may hold any text, line breaks and tabs, but no other control "
                                        "characters.");
    QString comment;
    GetMainComment(comment);
    if (const int code = ForbiddenCharacter(comment); code >= 0) {
        ShowMessageBox(QStringLiteral("The comment contains the control character %1. ").arg(code) + rule,
                       MB_ICONEXCLAMATION);
        return false;
    }
    for (int i = 0; i < FList->Count(); ++i) {
        if (!IsItemChecked(i) || !GetItemComment(i, comment))
            continue;
        if (const int code = ForbiddenCharacter(comment); code >= 0) {
            ShowMessageBox(QStringLiteral("The comment of %1 contains the control character %2. ")
                                   .arg(CaptionOf(i))
                                   .arg(code) +
                               rule,
                           MB_ICONEXCLAMATION);
            return false;
        }
    }
    return true;
}

void TFrmItemListView::Run(bool Apply)
{
    FExecute->OnFilterItem = [this](int Index, bool& Accept) { Accept = IsItemChecked(Index); };
    FExecute->OnGetComment = [this](int Index, QString& Comment) { GetItemComment(Index, Comment); };
    if (Apply)
        FExecute->OnItemDone = [this](int Index, bool Done) { ItemDone(Index, Done); };
    else
        FExecute->OnItemDone = nullptr;
    QString comment;
    GetMainComment(comment);

    // While the run goes on the dialog takes no input; what arrived meanwhile
    // is dropped before it takes input again.
    const QPointer<QWidget> focused = focusWidget();
    FRunning = true;
    setEnabled(false);
    struct Restore {
        TFrmItemListView* Form;
        const QPointer<QWidget>& Focused;
        ~Restore()
        {
            QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
            Form->setEnabled(true);
            Form->FRunning = false;
            if (Focused && Form->isVisible())
                Focused->setFocus();
        }
    } restore{this, focused};
    FExecute->Execute(*FList, comment, *FFlags);
}

void TFrmItemListView::FinishEditing() {}

bool TFrmItemListView::ReadyToRun()
{
    if (FRunning)
        return false;
    FinishEditing();
    return CommentsAccepted();
}

void TFrmItemListView::ExecuteOK()
{
    if (!ReadyToRun())
        return;
    hide();
    struct Close {
        TFrmItemListView* Form;
        ~Close() { Form->done(vcl::mrOk); }
    } close{this};
    Run(false);
}

void TFrmItemListView::ExecuteApply()
{
    if (!ReadyToRun())
        return;
    Run(true);
    btnCancel->setText(QStringLiteral("&Close"));
    btnCancel->ModalResult = vcl::mrOk;
}

void TFrmItemListView::ItemDone(int Index, bool Done)
{
    if (!Done)
        return;
    lvFileList->SetChecked(Index, false);
    lvFileList->SetEnabled(Index, false);
    lvFileList->InvalidateRow(Index);
}

// ---------------------------------------------------------------- buttons and placement

void TFrmItemListView::acShowDiffExecute()
{
    const int index = lvFileList->ItemOfRow(lvFileList->Selected());
    if (index < 0)
        return;
    if (!QVNItemHooks().ShowDifferences) {
        ShowMessageBox(QStringLiteral("Showing the differences of a file is not available yet."),
                       MB_ICONINFORMATION);
        return;
    }
    FList->Items(index)->ShowDifferences();
}

void TFrmItemListView::btnOtherClick()
{
    if (!FProject)
        return;
    ShowMessageBox(QStringLiteral("Adding other SourceSafe files is not available yet."), MB_ICONINFORMATION);
}

void TFrmItemListView::showEvent(QShowEvent* Event)
{
    TFrmItemList::showEvent(Event);
    FormShow();
}

void TFrmItemListView::FormShow()
{
    if (AnyChecked())
        btnOK->setFocus();
    else if (lvFileList->Count() > 0)
        lvFileList->setFocus();
    else
        btnCancel->setFocus();
    lvFileList->FetchVisible();
}

void TFrmItemListView::LoadPlacement()
{
    TFrmItemList::LoadPlacement();
    for (int i = 0; i < lvFileList->ColumnCount(); ++i) {
        vcl::ListColumn* column = lvFileList->Column(i);
        column->SetWidth(RegWindow().GetColumnWidth(i, column->Width()));
    }
}

void TFrmItemListView::SavePlacement()
{
    for (int i = 0; i < lvFileList->ColumnCount(); ++i)
        RegWindow().SetColumnWidth(i, lvFileList->Column(i)->Width());
    TFrmItemList::SavePlacement();
}
