#pragma once
// The advanced options of Check Out: those of Get but the writeable copy,
// plus multiple check-outs, pinned files and the local copy.
#include "uFrmAdvancedGet.h"

namespace Ui {
class TFrmAdvancedCheckout;
}

class TFrmAdvancedCheckout : public TFrmAdvancedGet {
    Q_OBJECT
public:
    explicit TFrmAdvancedCheckout(QWidget* Owner = nullptr);
    ~TFrmAdvancedCheckout() override;
    void LoadFlags() override;

    QCheckBox* chkbAllowMultiple = nullptr;
    QCheckBox* chkbCheckPinnedFiles = nullptr;
    QCheckBox* chkDontGetLocalCopy = nullptr;

private:
    std::unique_ptr<Ui::TFrmAdvancedCheckout> ui;
};
