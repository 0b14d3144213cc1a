#include "uFrmTip.h"

#include "vcl/Prompts.h"
#include "ui_uFrmTip.h"

TFrmTip::TFrmTip(QWidget* Owner)
    : TQVNForm(Owner)
    , ui(std::make_unique<Ui::TFrmTip>())
{
    ui->setupUi(this);
    SetBorderStyle(bsDialog);
    lblTip = ui->lblTip;
    lblOk = ui->lblOk;
    lblAdvanced = ui->lblAdvanced;
    chkbDontShow = ui->chkbDontShow;
    connect(lblOk, &QPushButton::clicked, this, [this] { close(); });
    connect(lblAdvanced, &QPushButton::clicked, this, [this] { vcl::guarded(this, [this] { lblAdvancedClick(); }); });
    ShowTip(QString(), windowTitle(), nullptr, nullptr, QString());
}

TFrmTip::~TFrmTip() = default;

void TFrmTip::ShowTip(const QString& Text, const QString& Caption, const TTipAction& Action, QObject* Context,
                      const QString& ActionCaption)
{
    lblTip->setText(Text);
    setWindowTitle(Caption);
    FAction = Action;
    FContext = Action ? Context : nullptr;
    lblAdvanced->setText(Action ? ActionCaption : QStringLiteral("Advanced"));
    lblAdvanced->setEnabled(static_cast<bool>(Action));
}

void TFrmTip::done(int)
{
    TQVNForm::done(chkbDontShow->isChecked() ? vcl::mrOk : vcl::mrCancel);
}

void TFrmTip::lblAdvancedClick()
{
    if (FAction)
        FAction(FContext);
    close();
}
