#pragma once
// The administrator window: the database's users (add, delete, password) and
// its options (multiple check-outs, "Expand Keywords" = KEYWORD_MASKS).
#include <QDialog>

#include "vss/vssengine.h"

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace ssadmin {

// Logs on as Admin for the window, trying Password first; Ask shows its
// prompt (which says when the password given was wrong) and gives the typed
// password, or nothing when the person cancels. False when cancelled.
using AskPassword = std::function<std::optional<std::string>(const std::string& prompt)>;
bool logOnForWindow(vss::Database& db, const std::string& password, const AskPassword& ask);

class AdminWindow : public QDialog {
    Q_OBJECT
public:
    explicit AdminWindow(vss::Database& db, QWidget* parent = nullptr);

private:
    void reloadUsers();
    void addUser();
    void deleteUser();
    void changePassword();
    void applyOptions();
    // Runs an engine call, showing its error instead of letting it escape the event loop.
    template <class F> bool guarded(F&& call);

    vss::Database& m_db;
    QListWidget* m_users;
    QCheckBox* m_multipleCheckouts;
    QLineEdit* m_keywordMasks;
};

} // namespace ssadmin
