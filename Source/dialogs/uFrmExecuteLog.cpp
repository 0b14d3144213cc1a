#include "uFrmExecuteLog.h"

#include "ui_uFrmExecuteLog.h"

#include "vcl/Prompts.h"

#include <QKeyEvent>

TFrmExecuteLog::TFrmExecuteLog(QWidget* Owner)
    : TQVNForm(Owner)
    , ui(std::make_unique<Ui::TFrmExecuteLog>())
{
    ui->setupUi(this);
    SetHelpContext(this, 8);
    lblTitle = ui->lblTitle;
    mmLog = ui->mmLog;
    btnClose = ui->btnClose;
    connect(btnClose, &QPushButton::clicked, this, [this] { done(vcl::mrOk); });
}

TFrmExecuteLog::~TFrmExecuteLog() = default;

void TFrmExecuteLog::AddError(const QString& ItemName, const QString& Message)
{
    mmLog->appendPlainText(ItemName + QStringLiteral(" - ") + Message);
}

void TFrmExecuteLog::keyPressEvent(QKeyEvent* Event)
{
    // Close is also the cancel button: Esc presses it.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        btnClose->click();
        return;
    }
    TQVNForm::keyPressEvent(Event);
}
