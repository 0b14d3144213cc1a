#pragma once
// A tip: a text under "Did you know...", an optional action button and
// "Don't show this message again". The modal result is OK exactly when that
// box was ticked, so the caller can stop showing the tip.
#include "uQVNForm.h"

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;

namespace Ui {
class TFrmTip;
}

class TFrmTip : public TQVNForm {
    Q_OBJECT
public:
    using TTipAction = std::function<void(QObject* Context)>;

    explicit TFrmTip(QWidget* Owner = nullptr);
    ~TFrmTip() override;

    // Without an action the action button reads "Advanced" and is disabled.
    void ShowTip(const QString& Text, const QString& Caption, const TTipAction& Action, QObject* Context,
                 const QString& ActionCaption);
    void done(int Result) override;

    QLabel* lblTip = nullptr;
    QPushButton* lblOk = nullptr;
    QPushButton* lblAdvanced = nullptr;
    QCheckBox* chkbDontShow = nullptr;

private:
    void lblAdvancedClick();

    std::unique_ptr<Ui::TFrmTip> ui;
    TTipAction FAction;
    QObject* FContext = nullptr;
};
