#pragma once
// A dialog the user may choose to see only while holding Shift: with
// "Only show this dialog when the Shift key is down" ticked, showing it
// answers OK at once and the caller goes on with the choices made last time.
// Descendants put their controls into pnlClient and their buttons at the
// right of the bottom row (AddButton).
#include "uQVNForm.h"

#include <memory>

class QCheckBox;
class QPushButton;

namespace Ui {
class TFrmShowWithShift;
}

class TFrmShowWithShift : public TQVNForm {
    Q_OBJECT
public:
    explicit TFrmShowWithShift(QWidget* Owner = nullptr);
    ~TFrmShowWithShift() override;

    // Shown when the box is clear or Shift is held; otherwise OK, unshown.
    int ShowModal() override;
    // The box's state is kept per form class.
    void LoadPlacement() override;
    void SavePlacement() override;

    QWidget* pnlClient = nullptr;
    QCheckBox* chkShowWithShift = nullptr;

protected:
    void AddButton(QPushButton* Button);

private:
    std::unique_ptr<Ui::TFrmShowWithShift> ui;
};
