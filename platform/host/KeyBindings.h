#pragma once
// The add-ins' keyboard bindings (IOTAKeyboardServices): each key sequence a
// binding asks for becomes a shortcut of the main window and of the editor
// window, running the binding's procedure or the menu item it names. A bound
// key wins over an IDE action with the same shortcut: the action gives the key
// up while the binding lives.
#include "ota/ToolsAPI.h"

#include <QAction>
#include <QList>
#include <QKeySequence>
#include <QPointer>
#include <functional>
#include <QMap>
#include <memory>

class QMenuBar;
class QObject;
class QWidget;

namespace host {

class Ide;

class KeyBindings {
public:
    explicit KeyBindings(Ide& ide) : m_ide(ide) {}

    // Lets the binding bind its keys (its exceptions go to the application).
    void add(int index, const std::shared_ptr<IOTAKeyboardBinding>& binding);
    // Removes the binding's shortcuts.
    void remove(int index);
    // Forgets the bindings; their shortcuts go with their windows.
    void clear() { m_bindings.clear(); }

    // Gives a window made later (another edit window) the bound keys.
    void addWindow(QWidget* window);

    struct Bound {
        QKeySequence sequence;
        std::function<void()> run;
    };
    struct Entry {
        std::shared_ptr<IOTAKeyboardBinding> binding;
        QList<Bound> bound;
        QList<QPointer<QObject>> shortcuts; // they go with their windows too
        QList<std::pair<QPointer<QAction>, QKeySequence>> shadowed; // actions that gave their key up
    };
    static void addShortcut(Entry& entry, const Bound& bound, QWidget* window);

private:
    Ide& m_ide;
    QMap<int, Entry> m_bindings;
};

// Runs the menu item of that name anywhere in the menu bar's tree, as its key
// would: false when there is none or it is disabled.
bool runMenuItem(QMenuBar* menuBar, const QString& name);

} // namespace host
