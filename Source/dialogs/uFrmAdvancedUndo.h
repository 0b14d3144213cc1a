#pragma once
// The advanced options of Undo Check Out: whether the local copy is replaced
// or deleted.
#include "uFrmAdvanced.h"

#include <memory>

class QLabel;

namespace Ui {
class TFrmAdvancedUndo;
}

class TFrmAdvancedUndo : public TFrmAdvanced {
    Q_OBJECT
public:
    explicit TFrmAdvancedUndo(QWidget* Owner = nullptr);
    ~TFrmAdvancedUndo() override;
    void LoadFlags() override;

    QLabel* lblLocalCopy = nullptr;
    QComboBox* cboxLocalCopy = nullptr;

private:
    std::unique_ptr<Ui::TFrmAdvancedUndo> ui;
};
