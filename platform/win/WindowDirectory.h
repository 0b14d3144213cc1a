#pragma once
// Other programs' top-level windows: our GUI programs publish each shown
// top-level window (its title and a local socket) in the runtime folder, so
// one program can find another's window by title and ask it to come forward.
#include <QString>
#include <optional>

class QWidget;

namespace win {

struct WindowEntry {
    QString title;
    QString socketName; // the local socket that takes raise requests
    qint64 pid = 0;     // the publishing process
};

// The folder of the entries: "quorvane-windows" in the runtime folder.
QString windowDirectoryFolder();

// Publishes the window while it is shown, follows its title and withdraws the
// entry when it is hidden, closed or destroyed. Publishing twice is harmless.
void publishWindow(QWidget* window);

// A shown window whose title begins with the prefix (case-sensitive). Entries
// left behind by processes that have ended are removed on the way.
std::optional<WindowEntry> findTopLevelWindow(const QString& titlePrefix);

// Asks the window to restore itself and come to the front. True when the
// request was delivered.
bool raiseWindow(const WindowEntry& entry);

} // namespace win
