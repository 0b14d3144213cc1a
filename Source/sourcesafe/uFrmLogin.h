#pragma once
// The log-on dialog: user name and password for one database; OK opens the
// database and keeps the dialog up with the reason when that fails.
#include "uQVNForm.h"

#include <QString>
#include <memory>

class IVSSDatabase;

namespace Ui {
class FrmLogin;
}

class TFrmLogin : public TQVNForm {
    Q_OBJECT
public:
    explicit TFrmLogin(QWidget* parent = nullptr);
    ~TFrmLogin() override;

    void SetUserName(const QString& UserName);
    // Shows the database's name from SourceSafe's list ("Unknown" when not
    // listed), with the ini path as its hint.
    void SetIniPath(const QString& IniPath);

    // After OK: the opened database and what was typed.
    std::shared_ptr<IVSSDatabase> GetDatabase() const { return FDatabase; }
    QString GetUserName() const;
    QString GetPassword() const;
    bool GetSavePassword() const;

    // The text shown when the database could not be opened.
    static QString LogOnErrorText(int Code, const QString& Message);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btnOKClick();

    std::unique_ptr<Ui::FrmLogin> ui;
    QString FIniPath;
    std::shared_ptr<IVSSDatabase> FDatabase;
};
