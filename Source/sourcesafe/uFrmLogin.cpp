#include "uFrmLogin.h"

#include "vcl/Application.h"
#include "SourceSafeTypeLib_TLB.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include "ui_uFrmLogin.h"

TFrmLogin::TFrmLogin(QWidget* parent)
    : TQVNForm(parent)
    , ui(std::make_unique<Ui::FrmLogin>())
{
    ui->setupUi(this);
    SetBorderStyle(bsDialog);
    setProperty("vclClassName", QStringLiteral("TFrmLogin"));
    ui->chkbSavePassword->setChecked(QVNRegFactory->CreateRegWindow(QStringLiteral("TFrmLogin"))->GetSavePass() != 0);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { vcl::guarded(this, [this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, [this] { done(vcl::mrCancel); });
}

TFrmLogin::~TFrmLogin() = default;

void TFrmLogin::SetUserName(const QString& UserName) { ui->edUser->setText(UserName); }

void TFrmLogin::SetIniPath(const QString& IniPath)
{
    FIniPath = IniPath;
    const QString name = QVNRegFactory->CreateRegVSS()->GetDatabaseName(IniPath);
    ui->edDataBaseName->setText(name.isEmpty() ? QStringLiteral("Unknown") : name);
    ui->edDataBaseName->setToolTip(IniPath);
}

QString TFrmLogin::GetUserName() const { return ui->edUser->text(); }
QString TFrmLogin::GetPassword() const { return ui->edPassword->text(); }
bool TFrmLogin::GetSavePassword() const { return ui->chkbSavePassword->isChecked(); }

QString TFrmLogin::LogOnErrorText(int Code, const QString& Message)
{
    return QStringLiteral("Could not log on to SourceSafe - ") +
           (Code == VSS_E_PASSWORD_TOO_LONG ? QStringLiteral("Password too long") : Message);
}

void TFrmLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (ui->edUser->text().isEmpty())
        ui->edUser->setFocus();
    else
        ui->edPassword->setFocus();
}

void TFrmLogin::btnOKClick()
{
    FDatabase.reset();
    try {
        auto database = CoVSSDatabase::Create();
        database->Open(FIniPath.toStdString(), GetUserName().toStdString(), GetPassword().toStdString());
        FDatabase = database;
    } catch (const VSSError& e) {
        ShowError(LogOnErrorText(e.Code(), QString::fromStdString(e.Message())));
        return;
    }
    QVNRegFactory->CreateRegWindow(QStringLiteral("TFrmLogin"))->SetSavePass(GetSavePassword() ? 1 : 0);
    done(vcl::mrOk);
}
