#pragma once
// The advanced options of Get: the fetched files' time, what to do with a
// writeable local copy, and whether the copy is made writeable.
#include "uFrmAdvanced.h"

#include <memory>

class QCheckBox;
class QLabel;

namespace Ui {
class TFrmAdvancedGet;
}

class TFrmAdvancedGet : public TFrmAdvanced {
    Q_OBJECT
public:
    explicit TFrmAdvancedGet(QWidget* Owner = nullptr);
    ~TFrmAdvancedGet() override;
    void LoadFlags() override;

    QLabel* lblSetFileTime = nullptr;
    QComboBox* cboxFileTime = nullptr;
    QLabel* lblReplaceWriteable = nullptr;
    QComboBox* cboxReplace = nullptr;
    QCheckBox* chkbMakeWriteable = nullptr;

private:
    std::unique_ptr<Ui::TFrmAdvancedGet> ui;
};
