#include "uFrmItemList.h"

#include "QVNExecute.h"
#include "QVNTypes.h"
#include "uQVNAssoc.h"

#include "ui_uFrmItemList.h"

#include "vcl/Menus.h"
#include "vcl/Prompts.h"
#include "vcl/StdCtrls.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

TFrmItemList::TFrmItemList(std::shared_ptr<IQVNProject> Project, QWidget* Owner)
    : TQVNForm(Owner)
    , FProject(std::move(Project))
    , FAssoc(std::make_unique<TQVNAssoc>())
    , ui(std::make_unique<Ui::TFrmItemList>())
{
    ui->setupUi(this);
    pnlClient = ui->pnlClient;
    btnSelectAll = ui->btnSelectAll;
    btnAdvanced = ui->btnAdvanced;
    pnlAdvanced = ui->pnlAdvanced;
    pnlBottom = ui->pnlBottom;
    btnOK = ui->btnOK;
    btnCancel = ui->btnCancel;
    btnApply = ui->btnApply;

    acMain = new vcl::ActionList(this);
    acMain->setObjectName(QStringLiteral("acMain"));
    acOK = NewAction(QStringLiteral("acOK"), QStringLiteral("OK"));
    acApply = NewAction(QStringLiteral("acApply"), QStringLiteral("&Apply"));
    acAdvanced = NewAction(QStringLiteral("acAdvanced"), QStringLiteral("Ad&vanced"));
    acSelClrAll = NewAction(QStringLiteral("acSelClrAll"), QStringLiteral("Select A&ll"));
    acOK->OnUpdate = [this](QObject*) { acOK->setEnabled(AnyChecked()); };
    acApply->OnUpdate = [this](QObject*) { acApply->setEnabled(AnyChecked()); };
    acOK->OnExecute = [this](QObject*) { ExecuteOK(); };
    acApply->OnExecute = [this](QObject*) { ExecuteApply(); };
    acAdvanced->OnUpdate = [this](QObject*) { acAdvancedUpdate(); };
    acAdvanced->OnExecute = [this](QObject*) { ShowAdvanced(); };
    acSelClrAll->OnUpdate = [this](QObject*) { acSelClrAllUpdate(); };
    acSelClrAll->OnExecute = [this](QObject*) { acSelClrAllExecute(); };

    btnSelectAll->SetAction(acSelClrAll);
    btnAdvanced->SetAction(acAdvanced);
    btnOK->SetAction(acOK);
    btnApply->SetAction(acApply);
    btnCancel->ModalResult = vcl::mrCancel;
}

TFrmItemList::~TFrmItemList() = default;

vcl::Action* TFrmItemList::NewAction(const QString& Name, const QString& Caption)
{
    auto* action = new vcl::Action(this);
    action->setObjectName(Name);
    action->setText(Caption);
    action->SetActionList(acMain);
    return action;
}

QVBoxLayout* TFrmItemList::ListArea() const { return ui->layList; }

QVBoxLayout* TFrmItemList::ButtonColumn() const { return ui->layButtons; }

QHBoxLayout* TFrmItemList::BottomRow() const { return ui->layBottom; }

void TFrmItemList::AddToButtonColumn(QWidget* Button)
{
    if (QLayout* old = Button->parentWidget() ? Button->parentWidget()->layout() : nullptr)
        old->removeWidget(Button);
    ButtonColumn()->insertWidget(ButtonColumn()->count() - 1, Button);
}

bool TFrmItemList::ShowWhenEmpty() { return true; }

void TFrmItemList::CheckAll(bool Value)
{
    if (!FList)
        return;
    for (int i = 0; i < FList->Count(); ++i)
        SetItemChecked(i, Value);
}

void TFrmItemList::Initialize(TQVNItemList& List, TQVNExecute& Execute)
{
    FList = &List;
    FExecute = &Execute;
    FFlags = &Execute.Flags();
    FillList();
}

void TFrmItemList::ShowAdvanced()
{
    if (FAdvanced || !FAdvancedClass)
        return;
    FAdvanced = FAdvancedClass(this);
    FAdvanced->SetFlags(FFlags);
    pnlAdvanced->layout()->addWidget(FAdvanced);
    const int grow = pnlAdvanced->sizeHint().height() + layout()->spacing();
    resize(width(), height() + grow);
    pnlAdvanced->show();
    FAdvanced->LoadFlags();
    FAdvanced->show();
    // The first control that takes the focus.
    for (QWidget* control = FAdvanced->nextInFocusChain(); control && FAdvanced->isAncestorOf(control);
         control = control->nextInFocusChain())
        if (control->isEnabled() && control->isVisible() && (control->focusPolicy() & Qt::TabFocus)) {
            control->setFocus(Qt::TabFocusReason);
            break;
        }
}

void TFrmItemList::SavePlacement()
{
    if (pnlAdvanced->isVisible()) {
        const int shrink = pnlAdvanced->height() + layout()->spacing();
        pnlAdvanced->hide();
        resize(width(), height() - shrink);
    }
    TQVNForm::SavePlacement();
}

void TFrmItemList::acSelClrAllUpdate()
{
    const bool all = AllChecked();
    acSelClrAll->setText(all ? QStringLiteral("Clear A&ll") : QStringLiteral("Check A&ll"));
    acSelClrAll->setData(all ? 1 : 0); // the tag
}

void TFrmItemList::acSelClrAllExecute() { CheckAll(acSelClrAll->data().toInt() == 0); }

void TFrmItemList::acAdvancedUpdate()
{
    acAdvanced->setVisible(FAdvancedClass != nullptr);
    acAdvanced->setEnabled(FAdvanced == nullptr);
}

void TFrmItemList::reject() { btnCancel->Click(); }

void TFrmItemList::showEvent(QShowEvent* Event)
{
    // The buttons are right from the first picture on, not from the first idle moment.
    acMain->UpdateAll();
    TQVNForm::showEvent(Event);
}
