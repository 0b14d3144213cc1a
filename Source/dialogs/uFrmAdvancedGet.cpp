#include "uFrmAdvancedGet.h"

#include "QVNTypes.h"

#include "ui_uFrmAdvancedGet.h"

#include <QCheckBox>
#include <QComboBox>

TFrmAdvancedGet::TFrmAdvancedGet(QWidget* Owner)
    : TFrmAdvanced(Owner)
    , ui(std::make_unique<Ui::TFrmAdvancedGet>())
{
    ui->setupUi(this);
    lblSetFileTime = ui->lblSetFileTime;
    cboxFileTime = ui->cboxFileTime;
    lblReplaceWriteable = ui->lblReplaceWriteable;
    cboxReplace = ui->cboxReplace;
    chkbMakeWriteable = ui->chkbMakeWriteable;
    connect(cboxFileTime, &QComboBox::activated, this, [this](int Index) { FFlags->FileTime = uint8_t(Index); });
    connect(cboxReplace, &QComboBox::activated, this,
            [this](int Index) { FFlags->ReplaceWriteable = uint8_t(Index); });
    connect(chkbMakeWriteable, &QCheckBox::toggled, this, [this](bool Checked) { FFlags->ReadOnly = !Checked; });
}

TFrmAdvancedGet::~TFrmAdvancedGet() = default;

void TFrmAdvancedGet::LoadFlags()
{
    ShowChoice(cboxFileTime, FFlags->FileTime);
    ShowChoice(cboxReplace, FFlags->ReplaceWriteable);
    chkbMakeWriteable->setChecked(!FFlags->ReadOnly);
}
