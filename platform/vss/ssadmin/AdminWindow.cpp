#include "AdminWindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace ssadmin {

namespace {

std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ",") + part;
    return text;
}

} // namespace

bool logOnForWindow(vss::Database& db, const std::string& password, const AskPassword& ask)
{
    std::optional<std::string> typed = password;
    std::string prompt = "Password of Admin for " + db.folder() + ":";
    for (;;) {
        try {
            db.logOn("Admin", *typed);
            return true;
        } catch (const VSSError& e) {
            if (e.Code() != VSS_E_LOGON_FAILED && e.Code() != VSS_E_PASSWORD_TOO_LONG)
                throw;
            // Only the first try, from the environment, may fail without a word.
            typed = ask(prompt);
            if (!typed)
                return false;
            prompt = e.Message() + ".\nPassword of Admin for " + db.folder() + ":";
        }
    }
}

AdminWindow::AdminWindow(vss::Database& db, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName("AdminWindow");
    setWindowTitle(QString("SourceSafe Administrator - %1")
                       .arg(QString::fromStdString(db.folder())));

    auto* usersBox = new QGroupBox("Users", this);
    m_users = new QListWidget(usersBox);
    m_users->setObjectName("lstUsers");
    auto* add = new QPushButton("&Add User...", usersBox);
    add->setObjectName("btnAddUser");
    auto* remove = new QPushButton("&Delete User", usersBox);
    remove->setObjectName("btnDeleteUser");
    auto* password = new QPushButton("Change &Password...", usersBox);
    password->setObjectName("btnPassword");
    auto* userButtons = new QVBoxLayout;
    for (QPushButton* button : {add, remove, password})
        userButtons->addWidget(button);
    userButtons->addStretch();
    auto* usersLayout = new QHBoxLayout(usersBox);
    usersLayout->addWidget(m_users);
    usersLayout->addLayout(userButtons);

    auto* optionsBox = new QGroupBox("Options", this);
    m_multipleCheckouts = new QCheckBox("Allow &multiple checkouts", optionsBox);
    m_multipleCheckouts->setObjectName("chkMultipleCheckouts");
    m_multipleCheckouts->setChecked(db.ini().multipleCheckouts());
    auto* masksLabel = new QLabel("Expand &Keywords in files of type:", optionsBox);
    m_keywordMasks = new QLineEdit(QString::fromStdString(joined(db.ini().keywordMasks())), optionsBox);
    m_keywordMasks->setObjectName("edExpandKeywords");
    m_keywordMasks->setPlaceholderText("*.pas,*.txt");
    masksLabel->setBuddy(m_keywordMasks);
    auto* apply = new QPushButton("Appl&y", optionsBox);
    apply->setObjectName("btnApply");
    auto* optionsLayout = new QVBoxLayout(optionsBox);
    optionsLayout->addWidget(m_multipleCheckouts);
    optionsLayout->addWidget(masksLabel);
    optionsLayout->addWidget(m_keywordMasks);
    optionsLayout->addWidget(apply, 0, Qt::AlignRight);

    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(usersBox, 1);
    layout->addWidget(optionsBox);
    layout->addWidget(close);

    connect(add, &QPushButton::clicked, this, &AdminWindow::addUser);
    connect(remove, &QPushButton::clicked, this, &AdminWindow::deleteUser);
    connect(password, &QPushButton::clicked, this, &AdminWindow::changePassword);
    connect(apply, &QPushButton::clicked, this, &AdminWindow::applyOptions);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    reloadUsers();
    resize(480, 420);
}

template <class F> bool AdminWindow::guarded(F&& call)
{
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
        return false;
    }
}

void AdminWindow::reloadUsers()
{
    m_users->clear();
    guarded([this] {
        for (const std::string& user : m_db.users())
            m_users->addItem(QString::fromStdString(user));
    });
}

void AdminWindow::addUser()
{
    bool ok = false;
    QString name = QInputDialog::getText(this, "Add User", "&User name:", QLineEdit::Normal, {}, &ok).trimmed();
    if (!ok || name.isEmpty())
        return;
    QString password = QInputDialog::getText(this, "Add User", "&Password:", QLineEdit::Password, {}, &ok);
    if (!ok)
        return;
    guarded([&] { m_db.addUser(name.toStdString(), password.toStdString()); });
    reloadUsers();
}

void AdminWindow::deleteUser()
{
    QListWidgetItem* current = m_users->currentItem();
    if (!current)
        return;
    const QString name = current->text();
    if (QMessageBox::question(this, windowTitle(), QString("Delete user %1?").arg(name)) != QMessageBox::Yes)
        return;
    guarded([&] { m_db.deleteUser(name.toStdString()); });
    reloadUsers();
}

void AdminWindow::changePassword()
{
    QListWidgetItem* current = m_users->currentItem();
    if (!current)
        return;
    const QString name = current->text();
    bool ok = false;
    QString password = QInputDialog::getText(this, "Change Password",
                                             QString("New password for %1:").arg(name),
                                             QLineEdit::Password, {}, &ok);
    if (ok)
        guarded([&] { m_db.setPassword(name.toStdString(), password.toStdString()); });
}

void AdminWindow::applyOptions()
{
    const std::string masks = m_keywordMasks->text().simplified().remove(' ').toStdString();
    guarded([&] {
        m_db.setIniOption("Multiple_Checkouts", m_multipleCheckouts->isChecked() ? "Yes" : "No");
        m_db.setIniOption("KEYWORD_MASKS", masks);
        m_db.reloadIni();
    });
}

} // namespace ssadmin
