#pragma once
// What the Synchronize command looks for: files only in SourceSafe, only
// here, different, or deleted in SourceSafe but still here. The boxes start
// from the stored options and are stored again when the dialog closed with
// OK; a dialog skipped by the Shift rule stores nothing.
#include "uFrmShowWithShift.h"

#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace Ui {
class TFrmSyncOptions;
}

class TFrmSyncOptions : public TFrmShowWithShift {
    Q_OBJECT
public:
    explicit TFrmSyncOptions(QWidget* Owner = nullptr);
    ~TFrmSyncOptions() override;

    QLabel* imgSync = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* lblSyncOptions = nullptr;
    QCheckBox* chkOnlyInSS = nullptr;
    QCheckBox* chkOnlyInLocal = nullptr;
    QCheckBox* chkDifferentFiles = nullptr;
    QCheckBox* chkDeletedInLocal = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void BeforeDestruction() override;

private:
    // OK only while at least one box is ticked.
    void chkOnlyInSSClick();

    std::unique_ptr<Ui::TFrmSyncOptions> ui;
};
