#pragma once
// The file-open dialog component. With the Qt prompts installed it shows a
// Qt file dialog (Qt's own widgets, window class "#32770", its OK button
// control 1 and its file-name field control 1152) and runs OnShow once the
// dialog window is up, so a hook can dock a panel into it (a child placed
// under the dialog's controls, the dialog made taller by its height, keeps
// that room); with another
// prompts implementation (scripts, tests) that implementation answers.
#include "Event.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QWidget;

namespace vcl {

constexpr int IDC_FILENAME_EDIT = 1152;
constexpr int IDC_FILENAME_COMBO = 1148;

class OpenDialog : public QObject {
    Q_OBJECT
public:
    explicit OpenDialog(QObject* owner = nullptr);

    QString Title;
    QString Filter; // "Desc|*.a;*.b|Desc2|*.c"
    int FilterIndex = 1;
    QString InitialDir;
    QString DefaultExt;
    bool MultiSelect = false;
    // The chosen file (the first of Files); set before Execute to propose one.
    QString FileName;
    QStringList Files;

    Event<void(QObject* Sender)> OnShow;
    // The dialog window while it is shown, else null.
    QWidget* Handle() const { return m_window; }

    // True when the user chose a file.
    bool Execute(QWidget* parent = nullptr);

private:
    QPointer<QWidget> m_window;
};

} // namespace vcl
