#include "uFrmWait.h"

#include "ui_uFrmWait.h"

TFrmWait::TFrmWait(QWidget* Owner)
    : TFrmQVNProgress(Owner)
    , ui(std::make_unique<Ui::TFrmWait>())
{
    ui->setupUi(this);
    SetBorderStyle(bsDialog);
    SetBorderIcons(0);
    lblBuilding = ui->lblBuilding;
    AttachControls(ui->btnCancel, ui->pbProgress);
    pbProgress->setValue(0);
}

TFrmWait::~TFrmWait() = default;

void TFrmWait::IncreaseMax(int N) { pbProgress->setMaximum(pbProgress->maximum() + N); }
