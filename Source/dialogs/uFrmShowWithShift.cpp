#include "uFrmShowWithShift.h"

#include "ui_uFrmShowWithShift.h"

#include "uQVNRegistry.h"

#include "vcl/Prompts.h"
#include "win/System.h"

#include <QPushButton>

TFrmShowWithShift::TFrmShowWithShift(QWidget* Owner)
    : TQVNForm(Owner)
    , ui(std::make_unique<Ui::TFrmShowWithShift>())
{
    ui->setupUi(this);
    SetBorderStyle(bsDialog);
    pnlClient = ui->pnlClient;
    chkShowWithShift = ui->chkShowWithShift;
    SetHelpContext(chkShowWithShift, 38);
}

TFrmShowWithShift::~TFrmShowWithShift() = default;

int TFrmShowWithShift::ShowModal()
{
    if (chkShowWithShift->isChecked() && !win::shiftPressed())
        return vcl::mrOk;
    return TQVNForm::ShowModal();
}

void TFrmShowWithShift::LoadPlacement()
{
    TQVNForm::LoadPlacement();
    chkShowWithShift->setChecked(RegWindow().GetShowOnlyWithShift() != 0);
}

void TFrmShowWithShift::SavePlacement()
{
    RegWindow().SetShowOnlyWithShift(chkShowWithShift->isChecked() ? 1 : 0);
    TQVNForm::SavePlacement();
}

void TFrmShowWithShift::AddButton(QPushButton* Button) { ui->layBottom->addWidget(Button); }
