/*
 * Turns the keys an add-in asks for into shortcuts on the main window and the edit windows, and
 * takes them back when the binding goes. A binding gets an entry first and then fills it through a
 * services object: each accepted sequence is taken from the IDE actions that use it, becomes one
 * shortcut per window and is remembered, so that a window made later can get it too. Removal runs
 * the other way round, shortcuts first and the actions' keys after. Running a menu item by name
 * also lives here, for bindings that name an item instead of giving a procedure.
 */
#include "KeyBindings.h"

#include "vcl/Application.h"
#include "vcl/Keys.h"
#include "vcl/Menus.h"
#include "EditWindow.h"
#include "Ide.h"
#include "MainWindow.h"

#include <QMenuBar>
#include <QShortcut>
#include <functional>

namespace host {

namespace {

// Passed to BindKeyboard and gone when add returns. It writes straight into the entry held in the
// binding map, so it must not outlive that entry.
class KeyBindingServices : public IOTAKeyBindingServices {
public:
    KeyBindingServices(Ide& ide, KeyBindings::Entry& entry) : m_ide(ide), m_entry(entry) {}
    bool AddKeyBinding(const QList<TShortCut>& Keys, const TKeyBindingProc& KeyProc, int, const QString&,
                       const QString& MenuItemName) override;

private:
    // The IDE's actions on that key give it up to the binding while it lives.
    void shadowActions(const QKeySequence& sequence);

    Ide& m_ide;
    KeyBindings::Entry& m_entry;
};

void KeyBindingServices::shadowActions(const QKeySequence& sequence)
{
    vcl::ActionList* actions = m_ide.GetActionList();
    if (!actions)
        return;
    for (vcl::Action* action : actions->Actions()) {
        QList<QKeySequence> keys = action->shortcuts();
        // removeAll gives the number removed, so 0 means the action does not use this sequence.
        // The whole sequence is compared: binding Ctrl+K, Ctrl+B leaves an action on plain Ctrl+K
        // alone.
        if (!keys.removeAll(sequence))
            continue;
        m_entry.shadowed.append({action, sequence});
        action->setShortcuts(keys);
    }
}

class KeyContext : public IOTAKeyContext {
public:
    std::shared_ptr<IOTAEditBuffer> GetEditBuffer() override { return Ide::instance().topBuffer(); }
};

// One key that has no Qt equivalent refuses the whole sequence, and it does so before any action
// or shortcut has been touched.
bool KeyBindingServices::AddKeyBinding(const QList<TShortCut>& Keys, const TKeyBindingProc& KeyProc, int,
                                       const QString&, const QString& MenuItemName)
{
    if (Keys.isEmpty())
        return false;
    QKeySequence sequence;
    QList<QKeyCombination> combinations;
    for (TShortCut key : Keys) {
        const QKeySequence one = vcl::keySequenceFromShortCut(key);
        if (one.isEmpty())
            return false;
        combinations.append(one[0]);
    }
    const QKeyCombination none = QKeyCombination::fromCombined(0);
    // A QKeySequence has four places; the ones without a key are filled with the zero combination,
    // which ends the sequence.
    sequence = QKeySequence(combinations.value(0), combinations.value(1, none), combinations.value(2, none),
                            combinations.value(3, none));
    const TShortCut first = Keys.first();
    shadowActions(sequence);
    // The closure runs long after this call, so it copies the procedure, the item name and the
    // first key instead of referring to the arguments.
    KeyBindings::Bound bound{sequence, [KeyProc, MenuItemName, first] {
                                 vcl::guarded(nullptr, [&] {
                                     if (KeyProc) {
                                         KeyContext context;
                                         TKeyBindingResult result = krHandled;
                                         KeyProc(context, first, result);
                                     } else {
                                         Ide::instance().runMenuItem(MenuItemName);
                                     }
                                 });
                             }};
    // The key works in the main window and in every edit window.
    KeyBindings::addShortcut(m_entry, bound, m_ide.mainWindow());
    for (EditWindow* window : m_ide.editWindows())
        KeyBindings::addShortcut(m_entry, bound, window);
    // Kept for addWindow, which repeats the shortcut in windows made later.
    m_entry.bound.append(bound);
    return true;
}

} // namespace

void KeyBindings::add(int index, const std::shared_ptr<IOTAKeyboardBinding>& binding)
{
    // The entry exists before BindKeyboard runs. If the binding throws halfway, the keys bound
    // until then stay recorded here and remove can still undo them.
    Entry& entry = m_bindings[index];
    entry.binding = binding;
    KeyBindingServices services(m_ide, entry);
    vcl::guarded(nullptr, [&] { binding->BindKeyboard(services); });
}

void KeyBindings::addShortcut(Entry& entry, const Bound& bound, QWidget* window)
{
    // The window owns the shortcut and may delete it first, which is why the entry holds it
    // through a QPointer.
    auto* shortcut = new QShortcut(bound.sequence, window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, bound.run);
    entry.shortcuts.append(shortcut);
}

void KeyBindings::addWindow(QWidget* window)
{
    for (Entry& entry : m_bindings)
        for (const Bound& bound : std::as_const(entry.bound))
            addShortcut(entry, bound, window);
}

void KeyBindings::remove(int index)
{
    // An unknown index yields an empty entry, and both loops then do nothing.
    const Entry entry = m_bindings.take(index);
    for (const QPointer<QObject>& shortcut : entry.shortcuts)
        delete shortcut.data();
    // The shortcuts are gone by now, so the key is not ambiguous between shortcut and action. It
    // is appended to the keys the action has at this moment, which keeps changes made meanwhile.
    for (const auto& [action, key] : entry.shadowed)
        if (action)
            action->setShortcuts(action->shortcuts() << key);
}

bool runMenuItem(QMenuBar* menuBar, const QString& name)
{
    // Depth first: an item's own name is tested before its sub-menu, and the first match ends the
    // search. It is a std::function so that it can call itself.
    std::function<QAction*(const QList<QAction*>&)> find = [&](const QList<QAction*>& actions) -> QAction* {
        for (QAction* action : actions) {
            if (action->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return action;
            if (QMenu* menu = action->menu())
                if (QAction* below = find(menu->actions()))
                    return below;
        }
        return nullptr;
    };
    QAction* action = menuBar ? find(menuBar->actions()) : nullptr;
    return action && vcl::triggerIfEnabled(action);
}

} // namespace host
