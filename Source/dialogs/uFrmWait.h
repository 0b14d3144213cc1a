#pragma once
// Shown while a file list is being built; its total grows as the builder
// finds more to look at.
#include "uFrmQVNProgress.h"

#include <memory>

class QLabel;

namespace Ui {
class TFrmWait;
}

class TFrmWait : public TFrmQVNProgress {
    Q_OBJECT
public:
    explicit TFrmWait(QWidget* Owner = nullptr);
    ~TFrmWait() override;

    void IncreaseMax(int N);

    QLabel* lblBuilding = nullptr;

private:
    std::unique_ptr<Ui::TFrmWait> ui;
};
