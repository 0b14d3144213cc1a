#pragma once
// Lists the files an operation could not process, one line each, shown
// modally after the run.
#include "uQVNForm.h"

#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class TFrmExecuteLog;
}

class TFrmExecuteLog : public TQVNForm {
    Q_OBJECT
public:
    explicit TFrmExecuteLog(QWidget* Owner = nullptr);
    ~TFrmExecuteLog() override;

    // One line: the item's name, " - ", the message.
    void AddError(const QString& ItemName, const QString& Message);

    QLabel* lblTitle = nullptr;
    QPlainTextEdit* mmLog = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    std::unique_ptr<Ui::TFrmExecuteLog> ui;
};
