#include "uFrmAdvancedUndo.h"

#include "QVNTypes.h"

#include "ui_uFrmAdvancedUndo.h"

#include <QCheckBox>
#include <QComboBox>

TFrmAdvancedUndo::TFrmAdvancedUndo(QWidget* Owner)
    : TFrmAdvanced(Owner)
    , ui(std::make_unique<Ui::TFrmAdvancedUndo>())
{
    ui->setupUi(this);
    lblLocalCopy = ui->lblLocalCopy;
    cboxLocalCopy = ui->cboxLocalCopy;
    connect(cboxLocalCopy, &QComboBox::activated, this, [this](int Index) { FFlags->DeleteLocal = Index == 1; });
}

TFrmAdvancedUndo::~TFrmAdvancedUndo() = default;

void TFrmAdvancedUndo::LoadFlags() { cboxLocalCopy->setCurrentIndex(FFlags->DeleteLocal ? 1 : 0); }
