#include "uFrmAdvancedCheckout.h"

#include "QVNTypes.h"

#include "ui_uFrmAdvancedCheckout.h"

#include <QCheckBox>
#include <QComboBox>

TFrmAdvancedCheckout::TFrmAdvancedCheckout(QWidget* Owner)
    : TFrmAdvancedGet(Owner)
    , ui(std::make_unique<Ui::TFrmAdvancedCheckout>())
{
    auto* options = new QWidget(this);
    ui->setupUi(options);
    layout()->addWidget(options);
    chkbMakeWriteable->hide();
    chkbAllowMultiple = ui->chkbAllowMultiple;
    chkbCheckPinnedFiles = ui->chkbCheckPinnedFiles;
    chkDontGetLocalCopy = ui->chkDontGetLocalCopy;
    connect(chkbAllowMultiple, &QCheckBox::toggled, this, [this](bool Checked) { FFlags->Exclusive = !Checked; });
    connect(chkbCheckPinnedFiles, &QCheckBox::toggled, this, [this](bool Checked) { FFlags->CheckPinned = Checked; });
    connect(chkDontGetLocalCopy, &QCheckBox::toggled, this, [this](bool Checked) { FFlags->GetLocalCopy = !Checked; });
}

TFrmAdvancedCheckout::~TFrmAdvancedCheckout() = default;

void TFrmAdvancedCheckout::LoadFlags()
{
    TFrmAdvancedGet::LoadFlags();
    chkbAllowMultiple->setChecked(!FFlags->Exclusive);
    chkbCheckPinnedFiles->setChecked(FFlags->CheckPinned);
    chkDontGetLocalCopy->setChecked(!FFlags->GetLocalCopy);
}
