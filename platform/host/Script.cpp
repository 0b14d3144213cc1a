/*
 * Runs a JavaScript file against the live IDE and turns the outcome into an exit code. The script
 * gets one global object, ide, through which it opens and saves files, finds components and
 * fetches the top editor; components and editors are handed out as small wrapper objects that act
 * on the real ones. Prompts, modal forms and popup menus are met by answers the script has queued
 * beforehand, so the answer has to come before the call that needs it. A prompt that goes wrong is
 * first recorded in the shared g_script state, then thrown into the script by raisePromptFailures.
 */
#include "Script.h"

#include "Addins.h"
#include "vcl/AnsiText.h"
#include "vcl/Application.h"
#include "vcl/ComCtrls.h"
#include "vcl/Component.h"
#include "EditWindow.h"
#include "Ide.h"
#include "MainWindow.h"
#include "vcl/Menus.h"
#include "vcl/ModalRunner.h"
#include "vcl/Prompts.h"
#include "Windows.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QJSEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QTabBar>
#include <QTextStream>
#include <QTreeWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QtTest/qtestkeyboard.h>
#include <QtTest/qtestmouse.h>
#include <cstdio>

namespace host {

namespace {

// The running script: a prompt that failed is raised in the script at the
// call that showed it, so the failure names that line.
struct ScriptContext {
    // Borrowed from runScript's locals, as is prompts; both are null while no script runs.
    QJSEngine* engine = nullptr;
    vcl::ScriptedPrompts* prompts = nullptr;
    // How many entries of prompts->failures() have already been thrown into the script. The list
    // itself is not shortened, so runScript can still see every failure at the end.
    qsizetype reported = 0;
};
// Filled by runScript before its start callback and emptied as soon as the evaluation ends. It is
// a global because the free functions here, such as typeInto and modalResult, have no other way to
// reach the engine.
ScriptContext g_script;

// Throws one error for everything that failed since the last call: the oldest new failure gives
// the message and the rest are marked as reported with it. With 3 failures and reported at 1,
// failure 1 (counting from 0) is thrown and reported becomes 3. Methods call this last, because
// throwError only marks the error as pending and the C++ code runs on until it returns to the
// script.
void raisePromptFailures()
{
    if (!g_script.prompts || g_script.prompts->failures().size() <= g_script.reported)
        return;
    const QString failure = g_script.prompts->failures().value(g_script.reported);
    g_script.reported = g_script.prompts->failures().size();
    g_script.engine->throwError(failure);
}

// ---------------------------------------------------------------- components

void typeInto(QWidget* control, const QString& keys);

// The text a user would read on the object. The order of the tests matters: the special classes
// come before the general ones, since a menu item is also a QAction and a line edit or label is
// also a QWidget, whose window title would otherwise be returned. A null object fails each cast
// and gives an empty string.
QString textOf(QObject* object)
{
    if (auto* item = qobject_cast<vcl::MenuItem*>(object))
        return item->Caption();
    if (auto* bar = qobject_cast<vcl::StatusBar*>(object)) {
        if (bar->SimplePanel())
            return bar->SimpleText();
        // Without the simple panel the panels' texts are joined from left to right, so panels "1:
        // 1" and "Insert" read as "1: 1|Insert".
        QStringList panels;
        for (int i = 0; i < bar->PanelCount(); ++i)
            panels.append(bar->Panel(i)->Text());
        return panels.join(QLatin1Char('|'));
    }
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        return edit->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(object))
        return edit->toPlainText();
    if (auto* label = qobject_cast<QLabel*>(object))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        return button->text();
    if (auto* combo = qobject_cast<QComboBox*>(object))
        return combo->currentText();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(object))
        return spin->text();
    if (auto* action = qobject_cast<QAction*>(object))
        return action->text();
    if (auto* widget = qobject_cast<QWidget*>(object))
        return widget->windowTitle();
    return {};
}

// The script's handle on one component, whatever its class: each member tries the classes it knows
// and falls back to an empty or false value, or does nothing, when none fits. Having no parent, a
// handle passed to newQObject belongs to the engine, which deletes it when the script no longer
// refers to it; the component itself is not affected by that.
class ComponentRef : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString className READ className CONSTANT)
    Q_PROPERTY(QString caption READ caption)
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(QString hint READ hint)
    Q_PROPERTY(bool enabled READ enabled)
    Q_PROPERTY(bool visible READ visible)
    Q_PROPERTY(bool checked READ checked)
    Q_PROPERTY(QStringList items READ items)
    Q_PROPERTY(QVariantList buttons READ buttons)
    Q_PROPERTY(bool exists READ exists)
public:
    explicit ComponentRef(QObject* target) : m_target(target) {}

    QString name() const { return m_target ? m_target->objectName() : QString(); }
    QString className() const { return vcl::className(m_target); }
    QString caption() const
    {
        // A window answers with its title even when its class is one that textOf would read
        // differently.
        if (auto* widget = qobject_cast<QWidget*>(m_target.data()); widget && widget->isWindow())
            return widget->windowTitle();
        if (auto* bar = qobject_cast<QToolBar*>(m_target.data()))
            return bar->windowTitle();
        return textOf(m_target);
    }
    QString text() const { return textOf(m_target); }
    QString hint() const
    {
        if (auto* action = qobject_cast<vcl::Action*>(m_target.data()))
            return action->Hint();
        if (auto* widget = qobject_cast<QWidget*>(m_target.data()))
            return widget->toolTip();
        return {};
    }
    bool enabled() const
    {
        if (auto* action = qobject_cast<QAction*>(m_target.data())) {
            // The action is updated before its state is read, so the script sees the state that
            // holds now and not the one left from an earlier update.
            vcl::updateAction(action);
            return action->isEnabled();
        }
        if (auto* widget = qobject_cast<QWidget*>(m_target.data()))
            return widget->isEnabled();
        return false;
    }
    bool visible() const
    {
        if (auto* action = qobject_cast<QAction*>(m_target.data()))
            return action->isVisible();
        // True only when the parents are shown as well: a control on a hidden form counts as
        // invisible.
        if (auto* widget = qobject_cast<QWidget*>(m_target.data()))
            return widget->isVisible();
        return false;
    }
    bool checked() const
    {
        if (auto* action = qobject_cast<QAction*>(m_target.data())) {
            vcl::updateAction(action);
            return action->isChecked();
        }
        if (auto* button = qobject_cast<QAbstractButton*>(m_target.data()))
            return button->isChecked();
        return false;
    }
    // What the component lists, as strings. Menus, menu bars and tool bars give the object names
    // of their entries, which ide.choose and ide.find also work with; trees, lists, combo boxes,
    // tabs and status bars give the texts shown. A tree is flattened with each parent ahead of its
    // children, first column only. An action without a menu gives an empty list.
    QStringList items() const
    {
        QStringList list;
        auto actionNames = [&list](const QList<QAction*>& actions) {
            for (QAction* action : actions)
                list.append(action->objectName());
        };
        if (auto* action = qobject_cast<QAction*>(m_target.data()); action && action->menu())
            actionNames(action->menu()->actions());
        else if (auto* menu = qobject_cast<QMenu*>(m_target.data()))
            actionNames(menu->actions());
        else if (auto* bar = qobject_cast<QMenuBar*>(m_target.data()))
            actionNames(bar->actions());
        else if (auto* tree = qobject_cast<QTreeWidget*>(m_target.data()))
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                list.append((*it)->text(0));
        else if (auto* listWidget = qobject_cast<QListWidget*>(m_target.data()))
            for (int i = 0; i < listWidget->count(); ++i)
                list.append(listWidget->item(i)->text());
        else if (auto* combo = qobject_cast<QComboBox*>(m_target.data()))
            for (int i = 0; i < combo->count(); ++i)
                list.append(combo->itemText(i));
        else if (auto* tabs = qobject_cast<QTabBar*>(m_target.data()))
            for (int i = 0; i < tabs->count(); ++i)
                list.append(tabs->tabText(i));
        else if (auto* status = qobject_cast<vcl::StatusBar*>(m_target.data()))
            for (int i = 0; i < status->PanelCount(); ++i)
                list.append(status->Panel(i)->Text());
        else if (auto* toolBar = qobject_cast<QToolBar*>(m_target.data()))
            for (QAction* action : toolBar->actions())
                if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action)))
                    list.append(button->defaultAction() ? button->defaultAction()->objectName() : button->objectName());
        return list;
    }
    bool exists() const { return !m_target.isNull(); }
    // A tool bar's buttons from left to right: the action's name (else the
    // button's), enabled, checked, visible, hint and middle (x, y on the bar),
    // as the bar shows them now.
    QVariantList buttons() const
    {
        QVariantList list;
        auto* bar = qobject_cast<QToolBar*>(m_target.data());
        if (!bar)
            return list;
        for (QAction* action : bar->actions())
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
                // A tool button mirrors its default action, so the action is updated first and the
                // button's own state is read afterwards. A button without an action is listed
                // under its own name. The x and y are in the bar's coordinates and can be passed
                // to the bar's hover or rightClick.
                QAction* shown = button->defaultAction();
                if (shown)
                    vcl::updateAction(shown);
                list.append(QVariantMap{{QStringLiteral("name"), shown ? shown->objectName() : button->objectName()},
                                        {QStringLiteral("enabled"), button->isEnabled()},
                                        {QStringLiteral("checked"), button->isChecked()},
                                        {QStringLiteral("visible"), button->isVisible()},
                                        {QStringLiteral("hint"), button->toolTip()},
                                        {QStringLiteral("x"), button->geometry().center().x()},
                                        {QStringLiteral("y"), button->geometry().center().y()}});
            }
        return list;
    }

    // Chooses the item, runs the action, presses the button. A menu item with
    // sub-items opens (its OnClick runs); a popup menu opens (its OnPopup runs).
    Q_INVOKABLE void trigger()
    {
        // The action runs to its end, including prompts it shows, before a failure is raised; that
        // way the script error points at this call.
        run();
        raisePromptFailures();
    }
    Q_INVOKABLE void popup() { trigger(); }
    // A click on the control (at x, y when given, else its middle).
    Q_INVOKABLE void click(int x = -1, int y = -1)
    {
        press(x, y);
        raisePromptFailures();
    }
    // A right-button click there: press, release and the context-menu request
    // the mouse makes. A popup it opens is answered by what ide.choose queued.
    Q_INVOKABLE void rightClick(int x = -1, int y = -1)
    {
        press(x, y, Qt::RightButton);
        raisePromptFailures();
    }
    // The mouse comes to rest over that point (the middle when none): the
    // control under it gets the request for its hint; ide.hint reads it.
    Q_INVOKABLE void hover(int x = -1, int y = -1)
    {
        auto* widget = qobject_cast<QWidget*>(m_target.data());
        if (!widget)
            return;
        // Only x decides: any negative x means the middle, whatever y is.
        const QPoint pos = x < 0 ? widget->rect().center() : QPoint(x, y);
        QWidget* under = widget->childAt(pos);
        if (!under)
            under = widget;
        // The events go to the child under the point, in that child's own coordinates: with a
        // child at (20, 5), the point (25, 8) of the control becomes (5, 3).
        const QPoint local = under->mapFrom(widget, pos);
        // The move comes ahead of the tooltip request, in the order a real mouse gives them, and
        // with no button held.
        QMouseEvent move(QEvent::MouseMove, local, under->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(under, &move);
        QHelpEvent help(QEvent::ToolTip, local, under->mapToGlobal(local));
        QCoreApplication::sendEvent(under, &help);
        raisePromptFailures();
    }

private:
    // Menu items and actions go through triggerIfEnabled, and whatever is none of the classes
    // tested here is pressed in its middle. For a submenu or a popup menu only aboutToShow is
    // emitted: the handlers run and fill the menu, but the emit itself puts nothing on the screen,
    // so it does not use up a choice queued with ide.choose.
    void run()
    {
        if (auto* item = qobject_cast<vcl::MenuItem*>(m_target.data())) {
            // Done before the item is looked at, because the opening handlers may change its
            // submenu or its enabled state.
            openMenusAbove(item);
            if (QMenu* sub = item->SubMenu()) {
                emit sub->aboutToShow();
                return;
            }
            vcl::triggerIfEnabled(item);
            return;
        }
        if (auto* action = qobject_cast<vcl::Action*>(m_target.data())) {
            vcl::triggerIfEnabled(action);
            return;
        }
        if (auto* menu = qobject_cast<QMenu*>(m_target.data())) {
            emit menu->aboutToShow();
            return;
        }
        press(-1, -1);
    }
    // A user opens each menu above an item, from the top, before choosing
    // it: their opening handlers decide what the item offers.
    static void openMenusAbove(QAction* item)
    {
        // Follows the first menu that holds the item and stops there, so an item placed in several
        // menus has just one chain opened.
        for (QObject* holder : item->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(holder)) {
                // The call for the menu above comes before this menu's own signal, which gives the
                // order from the top. For an item in menu B, itself an entry of menu A, A's
                // aboutToShow is emitted first and B's second. The test against item keeps a menu
                // that holds its own action from recursing without end.
                if (QAction* above = menu->menuAction(); above && above != item)
                    openMenusAbove(above);
                emit menu->aboutToShow();
                return;
            }
    }
    // The shared path of click, rightClick and the fallback of trigger. With the left button,
    // buttons and actions are operated through Qt's own click() and trigger(), which ignore x and
    // y and do nothing when disabled. Everything else gets mouse events, sent directly so that
    // they are handled before this returns. A right click on something that is not a widget does
    // nothing.
    void press(int x, int y, Qt::MouseButton mouseButton = Qt::LeftButton)
    {
        if (mouseButton == Qt::LeftButton) {
            if (auto* button = qobject_cast<QAbstractButton*>(m_target.data())) {
                button->click();
                return;
            }
            if (auto* action = qobject_cast<QAction*>(m_target.data())) {
                action->trigger();
                return;
            }
        }
        if (auto* target = qobject_cast<QWidget*>(m_target.data())) {
            QPoint pos = x < 0 ? target->rect().center() : QPoint(x, y);
            // The right button goes where the mouse is: to the control under the point.
            QWidget* widget = target;
            // A left click stays with the control itself, even when a child lies under the point;
            // just the right button is redirected, and its position is then translated to the
            // child's coordinates.
            if (QWidget* under = target->childAt(pos); under && mouseButton == Qt::RightButton) {
                pos = under->mapFrom(target, pos);
                widget = under;
            }
            const QPoint global = widget->mapToGlobal(pos);
            // Handling the press or the release can destroy the widget, for instance when it
            // closes its form. The guarded pointer is checked before each further event so that
            // none is sent to a deleted object.
            QPointer<QWidget> alive = widget;
            QMouseEvent press(QEvent::MouseButtonPress, pos, global, mouseButton, mouseButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &press);
            if (alive) {
                // The list of held buttons is empty here: by the time of a release the button is
                // no longer down.
                QMouseEvent release(QEvent::MouseButtonRelease, pos, global, mouseButton, Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(widget, &release);
            }
            if (alive && mouseButton == Qt::RightButton) {
                // Sent explicitly because the window system makes this request for a real mouse,
                // and mouse events sent by hand do not bring it about.
                QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, global);
                QCoreApplication::sendEvent(widget, &menu);
            }
        }
    }

public:
    // Types keys into the control (or window) as the keyboard would.
    Q_INVOKABLE void type(const QString& keys)
    {
        if (auto* widget = qobject_cast<QWidget*>(m_target.data()))
            typeInto(widget, keys);
        else
            g_script.engine->throwError(QStringLiteral("keys go to a control or window: ") + name());
    }
    // Sets the value directly, with no key events, so shortcuts and key handlers are not involved;
    // use type for those. A spin box takes the number in the text, 0 when it is not one, and holds
    // it within its range. A combo box that cannot be edited changes only when an item has that
    // text. Other classes are left as they are.
    Q_INVOKABLE void setText(const QString& text)
    {
        if (auto* edit = qobject_cast<QLineEdit*>(m_target.data()))
            edit->setText(text);
        else if (auto* edit = qobject_cast<QPlainTextEdit*>(m_target.data()))
            edit->setPlainText(text);
        else if (auto* spin = qobject_cast<QSpinBox*>(m_target.data()))
            spin->setValue(text.toInt());
        else if (auto* combo = qobject_cast<QComboBox*>(m_target.data()))
            combo->setCurrentText(text);
        else if (auto* action = qobject_cast<QAction*>(m_target.data()))
            action->setText(text);
    }
    // Changes the state without a click: toggled is emitted when the state changes, but clicked is
    // not. Something that is not checkable stays unchecked.
    Q_INVOKABLE void setChecked(bool checked)
    {
        if (auto* button = qobject_cast<QAbstractButton*>(m_target.data()))
            button->setChecked(checked);
        else if (auto* action = qobject_cast<QAction*>(m_target.data()))
            action->setChecked(checked);
    }
    // Makes the row (tree, list, combo box, tab) with that text current.
    Q_INVOKABLE bool select(const QString& text)
    {
        if (auto* tree = qobject_cast<QTreeWidget*>(m_target.data())) {
            // Walks the whole tree, children included, and takes the first match. An item is also
            // found by the string stored under Qt::UserRole, which serves where the visible text
            // is not unique.
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                if ((*it)->text(0) == text || (*it)->data(0, Qt::UserRole).toString() == text) {
                    tree->setCurrentItem(*it);
                    return true;
                }
        } else if (auto* list = qobject_cast<QListWidget*>(m_target.data())) {
            const auto found = list->findItems(text, Qt::MatchExactly);
            if (!found.isEmpty()) {
                list->setCurrentItem(found.first());
                return true;
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(m_target.data())) {
            // A text that is not in the list gives index -1, which leaves the combo box with no
            // current item and returns false. The other classes keep their current row when
            // nothing matches.
            const int index = combo->findText(text);
            combo->setCurrentIndex(index);
            return index >= 0;
        } else if (auto* tabs = qobject_cast<QTabBar*>(m_target.data())) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i) == text) {
                    tabs->setCurrentIndex(i);
                    return true;
                }
        }
        return false;
    }
    Q_INVOKABLE void show()
    {
        if (auto* widget = qobject_cast<QWidget*>(m_target.data()))
            widget->show();
    }
    Q_INVOKABLE void hide()
    {
        if (auto* widget = qobject_cast<QWidget*>(m_target.data()))
            widget->hide();
    }
    Q_INVOKABLE void activate()
    {
        if (auto* widget = qobject_cast<QWidget*>(m_target.data())) {
            QWidget* window = widget->window();
            window->show();
            window->activateWindow();
            // activateWindow only asks the window system, which may act later or not at all.
            // Sending the event directly makes the window's activation handlers run before the
            // call returns.
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(window, &activate);
        }
    }

private:
    // A guarded pointer, since a script can hold a handle longer than the IDE keeps the component.
    // Once the component is destroyed this is null: exists turns false, text becomes empty and
    // clicks do nothing.
    QPointer<QObject> m_target;
};

// ---------------------------------------------------------------- prompts answered by the script

// ide.answer(pattern, value) answers the next prompt of any kind: a button
// (its name or number), a text, a file name or an array of them, a colour,
// null to cancel, or for a modal form a function that gets the form and
// returns one of those. What the value means depends on the prompt that came.
int messageBoxResult(const QJSValue& answer, const vcl::ShownPrompt& prompt)
{
    // The keys are lower case without "&", and the answer is brought to that form before the
    // lookup, so "&Yes" and "yes" both give IDYES.
    static const QMap<QString, int> ids{{"ok", vcl::IDOK},         {"cancel", vcl::IDCANCEL}, {"abort", vcl::IDABORT},
                                        {"retry", vcl::IDRETRY},   {"ignore", vcl::IDIGNORE}, {"yes", vcl::IDYES},
                                        {"no", vcl::IDNO},         {"help", vcl::IDHELP}};
    // A number is returned as it is, without a check that the box has such a button.
    if (answer.isNumber())
        return answer.toInt();
    const QString button = answer.toString();
    if (const auto it = ids.find(button.toLower().remove(QLatin1Char('&'))); it != ids.end())
        return *it;
    // The failure is only recorded here, because the code that showed the box is still waiting for
    // a result. It gets IDOK from a box with just an OK button and IDCANCEL otherwise, and the
    // error is raised once control is back in a script call.
    g_script.prompts->fail(QStringLiteral("no button \"%1\" for: %2").arg(button, prompt.text));
    return (prompt.flags & vcl::MB_TYPEMASK) == vcl::MB_OK ? vcl::IDOK : vcl::IDCANCEL;
}

// The same lookup for forms and message dialogs, whose results are mr values and not ID values.
// Spaces are dropped as well, so "No to &All" is found as "notoall". An unknown name is recorded
// as a failure and closes the form as cancelled.
int modalResult(const QJSValue& answer, const QString& text)
{
    if (answer.isNumber())
        return answer.toInt();
    static const QMap<QString, int> results{{"ok", vcl::mrOk},         {"cancel", vcl::mrCancel}, {"abort", vcl::mrAbort},
                                            {"retry", vcl::mrRetry},   {"ignore", vcl::mrIgnore}, {"yes", vcl::mrYes},
                                            {"no", vcl::mrNo},         {"all", vcl::mrAll},       {"notoall", vcl::mrNoToAll},
                                            {"yestoall", vcl::mrYesToAll}};
    const QString key = answer.toString().toLower().remove(QLatin1Char('&')).remove(QLatin1Char(' '));
    if (const auto it = results.find(key); it != results.end())
        return *it;
    g_script.prompts->fail(QStringLiteral("no button \"%1\" for: %2").arg(answer.toString(), text));
    return vcl::mrCancel;
}

// Brings the forms an answer for a file prompt can take to one list: null or undefined gives an
// empty list, a single name a list of one, and an array its elements in order.
QStringList fileNames(const QJSValue& answer)
{
    if (answer.isNull() || answer.isUndefined())
        return {};
    if (!answer.isArray())
        return {answer.toString()};
    QStringList list;
    const int length = answer.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < length; ++i)
        list.append(answer.property(i).toString());
    return list;
}

// Runs when the prompt appears, not when ide.answer was called: only then is it known which kind
// of prompt has come and so how the value has to be read. Just the fields of the answer that suit
// the kind are filled in.
vcl::ScriptedPrompts::Answer scriptAnswer(QJSValue value, const vcl::ShownPrompt& prompt)
{
    vcl::ScriptedPrompts::Answer answer;
    switch (prompt.kind) {
    case vcl::PromptKind::MessageBox:
        answer.result = messageBoxResult(value, prompt);
        break;
    case vcl::PromptKind::ModalForm:
        // The function works on the open form through a fresh handle, and what it returns replaces
        // it as the answer. It therefore has to return a button: one that ends without a return
        // gives "undefined", which matches no name and is recorded as a failure.
        if (value.isCallable())
            value = value.call({g_script.engine->newQObject(new ComponentRef(prompt.form))});
        answer.result = modalResult(value, prompt.text);
        break;
    case vcl::PromptKind::MessageDialog:
        answer.result = modalResult(value, prompt.text);
        break;
    case vcl::PromptKind::InputBox:
        // Only null and undefined cancel; an empty string counts as OK with an empty text.
        answer.result = value.isNull() || value.isUndefined() ? vcl::mrCancel : vcl::mrOk;
        answer.text = value.toString();
        break;
    case vcl::PromptKind::OpenFile:
    case vcl::PromptKind::SaveFile:
        answer.files = fileNames(value);
        break;
    case vcl::PromptKind::BrowseFolder:
        // value(0) yields an empty string for an empty list, so a null answer becomes an empty
        // folder name.
        answer.text = fileNames(value).value(0);
        break;
    case vcl::PromptKind::ChooseColor:
        if (value.isNumber())
            answer.color = value.toUInt();
        break;
    }
    return answer;
}

// Keys as the script writes them: plain characters, or "{Ctrl+K}", "{Enter}",
// "{Shift+Insert}", "{Left}"... in braces ("{{}" is a brace).
QList<QKeyCombination> parseKeys(const QString& keys, QStringList& texts)
{
    // One entry is added here and one to texts for each key, so both lists keep the same length
    // and typeInto can use one index for the two.
    QList<QKeyCombination> result;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QChar c = keys[i];
        if (c == QLatin1Char('{')) {
            // The search starts two places on, so the character straight after the opening brace
            // is part of the name even when it is a brace: in "{}}" the closing one is found at
            // index 2 and the name is "}". When there is no closing brace, the opening one is
            // handled as a plain character.
            const qsizetype close = keys.indexOf(QLatin1Char('}'), i + 2);
            if (close > 0) {
                const QString name = keys.mid(i + 1, close - i - 1);
                // Qt uses the name "Enter" for the key on the number pad and "Return" for the main
                // one, so a bare "Enter" is swapped. The whole name is compared: in "Ctrl+Enter"
                // it stays the number pad's key.
                const QKeySequence sequence = QKeySequence::fromString(
                    name.compare(QLatin1String("Enter"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Return") : name);
                if (!sequence.isEmpty()) {
                    // Only the first combination inside the braces is used. A two-step shortcut is
                    // written as two groups, "{Ctrl+K}{Ctrl+B}".
                    const QKeyCombination combination = sequence[0];
                    result.append(combination);
                    // The text a keyboard would deliver along with the key. Ctrl with a letter
                    // gives the control character: for Ctrl+C that is 67 - 65 + 1 = 3. Keys such
                    // as Left or F5 carry none.
                    QString text;
                    if (combination.key() == Qt::Key_Return)
                        text = QStringLiteral("\r");
                    else if (combination.key() == Qt::Key_Tab)
                        text = QStringLiteral("\t");
                    else if (combination.key() == Qt::Key_Backspace)
                        text = QStringLiteral("\b");
                    else if (combination.key() == Qt::Key_Escape)
                        text = QStringLiteral("\x1b");
                    else if (combination.keyboardModifiers() & Qt::ControlModifier && combination.key() >= Qt::Key_A &&
                             combination.key() <= Qt::Key_Z)
                        text = QChar(combination.key() - Qt::Key_A + 1);
                    else if (combination.key() == Qt::Key_Space)
                        text = QStringLiteral(" ");
                    texts.append(text);
                    // Moves to the closing brace; the loop's own step then goes past it.
                    i = close;
                    continue;
                }
            }
        }
        // Qt's codes for letter keys are those of the capitals, so "a" and "A" are the same key,
        // 65, and differ in Shift and in the text sent. Shift is added for capital letters only:
        // "!" goes out as its own key without it.
        int key = c.toUpper().unicode();
        Qt::KeyboardModifiers modifiers;
        if (c.isLetter() && c.isUpper())
            modifiers |= Qt::ShiftModifier;
        // A line break in the script's string stands for the Return key, whose text is a carriage
        // return.
        if (c == QLatin1Char('\n')) {
            key = Qt::Key_Return;
            texts.append(QStringLiteral("\r"));
        } else {
            texts.append(QString(c));
        }
        result.append(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
    }
    return result;
}

// A key press as the keyboard makes it: through the window system's path,
// so the shortcut map (actions, key bindings) sees it first, then the
// application's filters and the focused control. The first key goes to the
// control's window, made active with the control focused; each later one
// goes to the window that has the focus then, as after a key that opened one.
void typeInto(QWidget* control, const QString& keys)
{
    // Guarded, because a key can close and destroy the window while later keys are still to be
    // sent.
    QPointer<QWidget> window = control->window();
    window->show();
    window->raise();
    window->activateWindow();
    // When the keys are meant for the window as a whole, the focus stays on the control that has
    // it.
    if (control != window)
        control->setFocus(Qt::OtherFocusReason);
    // Activation is confirmed by the window system through events, so up to 20 rounds of them are
    // handled while waiting. If the window is still not active, no key is sent at all, as the keys
    // would land in some other window.
    for (int i = 0; i < 20 && QApplication::activeWindow() != window; ++i)
        QCoreApplication::processEvents();
    if (QApplication::activeWindow() != window || !window->windowHandle()) {
        g_script.engine->throwError(QStringLiteral("the window of %1 cannot be made active").arg(control->objectName()));
        return;
    }
    QStringList texts;
    const QList<QKeyCombination> combinations = parseKeys(keys, texts);
    for (qsizetype i = 0; i < combinations.size(); ++i) {
        // Looked up again for each key, since the previous one may have opened or closed a window.
        // With no focus window the first window is used, and when that is gone too the remaining
        // keys are dropped.
        QPointer<QWindow> target = QGuiApplication::focusWindow();
        if (!target && window)
            target = window->windowHandle();
        if (!target)
            break;
        const QKeyCombination key = combinations[i];
        qt_handleKeyEvent(target, QEvent::KeyPress, key.key(), key.keyboardModifiers(), texts[i]);
        // The press may have destroyed its window, in which case there is nothing left to release
        // the key on.
        if (target)
            qt_handleKeyEvent(target, QEvent::KeyRelease, key.key(), key.keyboardModifiers(), texts[i]);
        // Lets the work the key has set off, such as opening a window or moving the focus, take
        // effect before the next target is chosen.
        QCoreApplication::processEvents();
        // After a failed prompt the state is not what the script expected, so the remaining keys
        // are held back and the failure is raised below.
        if (g_script.prompts && g_script.prompts->failures().size() > g_script.reported)
            break;
    }
    raisePromptFailures();
}

// ide.choose(name) answers the next popup menu that opens: a click on its
// entry of that name (null: the popup closes choosing nothing). The last popup
// shown stays readable as ide.lastPopup.
class PopupChooser : public QObject {
public:
    // Taken from the front, one for each popup that opens, so choices are used in the order they
    // were queued.
    QList<QJSValue> choices;
    QPointer<QMenu> lastPopup;

protected:
    // Installed on the application by runScript, so it sees the events of every object and picks
    // out menus being shown as windows. It returns false throughout, which lets the menu handle
    // its event as usual. A submenu opening on the screen is such a window too and takes the next
    // choice.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (event->type() != QEvent::Show || !menu || !menu->isWindow())
            return false;
        // Recorded before the queue is looked at, so a popup for which nothing was queued can be
        // read as well.
        lastPopup = menu;
        if (choices.isEmpty())
            return false;
        const QJSValue choice = choices.takeFirst();
        // The menu is not yet on the screen when its Show event passes here, so the choice is put
        // off to the event loop, which also runs while a popup is open. With menu as the timer's
        // context, the call is dropped if the menu is destroyed first.
        QTimer::singleShot(0, menu, [menu, choice] { choose(menu, choice); });
        return false;
    }

private:
    static void choose(QMenu* menu, const QJSValue& choice)
    {
        if (choice.isNull()) {
            menu->close();
            return;
        }
        const QString name = choice.toString();
        // An entry that exists but is hidden is treated as missing, since a user could not click
        // it.
        for (QAction* action : menu->actions())
            if (action->objectName() == name && action->isVisible()) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                if (menu->isVisible()) // a disabled entry chooses nothing
                    menu->close();
                return;
            }
        // Recorded and not thrown, as this runs from a timer inside the popup's own loop. Closing
        // the menu ends that loop, so the script call that opened it returns and raises the
        // failure.
        g_script.prompts->fail(QStringLiteral("no entry \"%1\" in the popup %2").arg(name, menu->objectName()));
        menu->close();
    }
};

// The script's handle on one open source file. It shares ownership of the buffer, so the object
// stays valid even after the IDE has let go of it. Reading works on the buffer wherever it is,
// while typing and selecting need the IDE's edit control and therefore bring the buffer to the
// front first.
class EditorRef : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName)
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly)
    Q_PROPERTY(bool modified READ modified)
    Q_PROPERTY(QString selection READ selection)
    Q_PROPERTY(int cursor READ cursor)
public:
    EditorRef(Ide& ide, std::shared_ptr<SourceBuffer> buffer) : m_ide(ide), m_buffer(std::move(buffer)) {}

    QString fileName() const { return m_buffer->GetFileName(); }
    QString text() const { return m_buffer->plainText(); }
    bool readOnly() const { return m_buffer->GetIsReadOnly(); }
    void setReadOnly(bool readOnly) { m_buffer->SetIsReadOnly(readOnly); }
    bool modified() const { return m_buffer->GetModified(); }
    QString selection() const
    {
        EditControl* control = m_ide.editWindow()->control();
        // The edit control's selection belongs to this file only while the control is showing its
        // buffer; otherwise the result is empty. Qt separates the lines of a selected text with
        // U+2029, which is turned into a plain line feed.
        return m_buffer->control() == control ? control->textCursor().selectedText().replace(QChar(0x2029), QLatin1Char('\n'))
                                              : QString();
    }
    int cursor() const { return m_buffer->cursorPosition(); }

    // Types keys into the edit control, as the keyboard would (shortcuts of
    // the IDE's actions and key bindings included).
    Q_INVOKABLE void type(const QString& keys)
    {
        m_ide.showEditor(m_buffer.get());
        typeInto(m_ide.editWindow()->control(), keys);
    }
    Q_INVOKABLE void select(int from, int to)
    {
        m_ide.showEditor(m_buffer.get());
        EditControl* control = m_ide.editWindow()->control();
        QTextCursor cursor = control->textCursor();
        // The count includes the mark that ends the last paragraph, so the last valid position is
        // one less: "abc" counts 4 and allows positions 0 to 3, an empty document counts 1 and
        // allows 0.
        const int last = control->document()->characterCount() - 1;
        cursor.setPosition(std::clamp(from, 0, last));
        // The anchor stays at from and the cursor ends at to, so a to smaller than from gives a
        // backward selection.
        cursor.setPosition(std::clamp(to, 0, last), QTextCursor::KeepAnchor);
        control->setTextCursor(cursor);
    }
    Q_INVOKABLE void setCursor(int position)
    {
        m_ide.showEditor(m_buffer.get());
        m_buffer->setCursorPosition(position);
    }

private:
    Ide& m_ide;
    std::shared_ptr<SourceBuffer> m_buffer;
};

// The global ide object of the script. Calls that make the IDE open, close or save something go
// through guard, so failures in them reach the script as script errors. Objects are returned as
// new handles, or null when there is none, which a script should test before using them.
class IdeRef : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList prompts READ prompts)
    Q_PROPERTY(QString currentFile READ currentFile)
    Q_PROPERTY(QString activeProject READ activeProject)
    Q_PROPERTY(QString product READ product)
    Q_PROPERTY(QString activeWindow READ activeWindow)
    Q_PROPERTY(QString hint READ hint)
    Q_PROPERTY(QJSValue lastPopup READ lastPopup)
public:
    IdeRef(Ide& ide, QJSEngine& engine, vcl::ScriptedPrompts& prompts, PopupChooser& popups)
        : m_ide(ide), m_engine(engine), m_prompts(prompts), m_popups(popups)
    {
    }

    // Set by exit and read by runScript once the evaluation has stopped.
    bool exitRequested = false;
    int exitCode = 0;

    QStringList prompts() const { return m_prompts.shown(); }
    QString currentFile() const { return ToolServices ? ToolServices->GetCurrentFile() : QString(); }
    QString activeProject() const
    {
        auto project = m_ide.activeProject();
        return project ? project->GetFileName() : QString();
    }
    QString product() const { return m_ide.profile().productIdentifier; }
    // The name of the window the keyboard goes to, empty when none is active.
    QString activeWindow() const { return QApplication::activeWindow() ? QApplication::activeWindow()->objectName() : QString(); }
    // The text of the hint showing now, empty when none shows.
    QString hint() const
    {
        vcl::HintWindow* window = vcl::Application::instance().ActiveHintWindow();
        return window && window->isVisible() ? window->caption() : QString();
    }
    QJSValue lastPopup()
    {
        // Each read makes a new handle, so two reads do not compare as equal in the script. The
        // result is null before the first popup and after the last one has been destroyed.
        return m_popups.lastPopup ? m_engine.newQObject(new ComponentRef(m_popups.lastPopup)) : QJSValue(QJSValue::NullValue);
    }
    // The next popup menu that opens chooses its entry of that name (null: none).
    Q_INVOKABLE void choose(const QJSValue& entry) { m_popups.choices.append(entry); }

    Q_INVOKABLE bool open(const QString& fileName)
    {
        return guard([&] { return m_ide.openFile(fileName) != nullptr; });
    }
    Q_INVOKABLE bool openProject(const QString& fileName)
    {
        // The order is needed for a refusal: when closeAll returns false, the new project is not
        // opened and the result is false.
        return guard([&] { return m_ide.closeAll() && m_ide.openFile(fileName) != nullptr; });
    }
    Q_INVOKABLE bool close(const QString& fileName)
    {
        return guard([&] {
            // An empty name stands for the current module, as it does in save; saveAs has no such
            // default.
            auto module = fileName.isEmpty() ? m_ide.currentModule() : m_ide.moduleOfFile(fileName);
            return module && m_ide.closeModule(module.get(), false);
        });
    }
    Q_INVOKABLE bool save(const QString& fileName)
    {
        return guard([&] {
            auto module = fileName.isEmpty() ? m_ide.currentModule() : m_ide.moduleOfFile(fileName);
            return module && m_ide.saveModule(module.get());
        });
    }
    Q_INVOKABLE bool saveAs(const QString& fileName, const QString& newName)
    {
        return guard([&] {
            auto module = m_ide.moduleOfFile(fileName);
            return module && m_ide.saveModule(module.get(), newName);
        });
    }
    Q_INVOKABLE bool addToProject(const QString& fileName)
    {
        return guard([&] {
            auto project = m_ide.activeProject();
            return project && m_ide.addToProject(project.get(), fileName);
        });
    }
    Q_INVOKABLE bool removeFromProject(const QString& fileName)
    {
        return guard([&] {
            auto project = m_ide.activeProject();
            return project && m_ide.removeFromProject(project.get(), fileName);
        });
    }
    // Loads an add-in now (after the answers its start-up needs were queued).
    Q_INVOKABLE bool loadAddin(const QString& fileName)
    {
        // The qualifier is needed: inside this class the plain name means this method, which hides
        // the function of the namespace.
        return guard([&] { return host::loadAddin(m_ide, fileName); });
    }
    // File names of the active project's units.
    Q_INVOKABLE QStringList projectFiles() const
    {
        QStringList files;
        if (auto project = m_ide.activeProject())
            for (const auto& unit : project->units())
                files.append(unit.fileName);
        return files;
    }
    Q_INVOKABLE QStringList modules() const
    {
        QStringList files;
        for (const auto& module : m_ide.modules())
            files.append(module->GetFileName());
        return files;
    }
    // A file's text as stored on disk (Windows-1252), or null when unreadable.
    Q_INVOKABLE QJSValue fileText(const QString& fileName) const
    {
        // Reads the file itself, so changes not yet saved are missing here; the text of an editor
        // handle has them.
        QString text;
        return vcl::readAnsiFile(fileName, text) ? QJSValue(text) : QJSValue(QJSValue::NullValue);
    }
    Q_INVOKABLE QJSValue find(const QString& name)
    {
        QObject* found = findComponent(name);
        return found ? m_engine.newQObject(new ComponentRef(found)) : QJSValue(QJSValue::NullValue);
    }
    Q_INVOKABLE QStringList mainMenu() const
    {
        QStringList names;
        for (QAction* action : m_ide.mainWindow()->menuBar()->actions())
            names.append(action->objectName());
        return names;
    }
    Q_INVOKABLE QJSValue activeEditor()
    {
        auto buffer = m_ide.topBuffer();
        return buffer ? m_engine.newQObject(new EditorRef(m_ide, buffer)) : QJSValue(QJSValue::NullValue);
    }
    // The next prompt whose text matches the pattern gets that answer.
    Q_INVOKABLE void answer(const QString& pattern, const QJSValue& button)
    {
        QRegularExpression expression(pattern);
        if (!expression.isValid()) {
            // throwError does not leave the function, so the return is what keeps the bad pattern
            // from being queued.
            m_engine.throwError(QStringLiteral("bad pattern: ") + pattern);
            return;
        }
        // The value is kept inside the handler until a matching prompt comes, whatever its type,
        // and scriptAnswer interprets it then. This is why a function can be queued for a form
        // that does not exist yet.
        m_prompts.expectAny(pattern, [button](const vcl::ShownPrompt& prompt) { return scriptAnswer(button, prompt); });
    }
    Q_INVOKABLE void processEvents()
    {
        // Several rounds, because handling one event often posts others. Posted events are then
        // sent out explicitly, and one more round handles what they in turn have caused.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, 0);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        raisePromptFailures();
    }
    // Saves a picture of the named window (or of the whole screen) as PNG.
    Q_INVOKABLE bool screenshot(const QString& name, const QString& fileName)
    {
        // Lets pending layout and painting finish, so the picture shows the state the script has
        // reached.
        processEvents();
        if (name.isEmpty()) {
            QScreen* screen = QGuiApplication::primaryScreen();
            return screen && screen->grabWindow(0).save(fileName, "PNG");
        }
        // A name that belongs to something other than a widget, such as an action, gives false and
        // no file is written.
        auto* widget = qobject_cast<QWidget*>(findComponent(name));
        return widget && widget->grab().save(fileName, "PNG");
    }
    Q_INVOKABLE void exit(int code)
    {
        exitRequested = true;
        exitCode = code;
        // Stops the evaluation, so the script's statements after ide.exit() do not run. evaluate
        // then returns an error, which runScript tells apart from a real one by exitRequested.
        m_engine.setInterrupted(true);
    }

private:
    // Runs a call into the IDE and keeps C++ exceptions from passing through the script engine,
    // which is not made to carry them. An exception becomes a script error and the result false. A
    // call that succeeds is checked for prompt failures too, as a prompt can go wrong without
    // stopping it.
    template <class F>
    bool guard(F&& run)
    {
        try {
            const bool result = run();
            raisePromptFailures();
            return result;
        } catch (const vcl::UnexpectedPrompt&) {
            raisePromptFailures();
            return false;
        } catch (const std::exception& e) {
            m_engine.throwError(QString::fromUtf8(e.what()));
            return false;
        }
    }

    // Searches level by level from the top-level windows and the application's children. An exact
    // name wins at once, while the first match that differs only in case is kept and returned if
    // the whole search finds nothing better: looking for "Save" passes over a "save" near the top
    // when a "Save" lies deeper.
    QObject* findComponent(const QString& name) const
    {
        QList<QObject*> roots;
        for (QWidget* window : QApplication::topLevelWidgets())
            roots.append(window);
        roots.append(qApp->children());
        QObject* caseless = nullptr;
        QList<QObject*> queue = roots;
        // The same action or menu can be reached by several ways, and menus and their actions
        // refer to each other. Without this set the search would repeat work and might not end.
        QSet<QObject*> seen;
        while (!queue.isEmpty()) {
            QObject* object = queue.takeFirst();
            if (seen.contains(object) || qobject_cast<ComponentRef*>(object) || qobject_cast<EditorRef*>(object))
                continue;
            seen.insert(object);
            if (object->objectName() == name)
                return object;
            if (!caseless && object->objectName().compare(name, Qt::CaseInsensitive) == 0)
                caseless = object;
            queue.append(object->children());
            // Actions and their menus are followed in addition to the children, because a widget
            // can show an action, and an action a menu, that has a different parent.
            if (auto* widget = qobject_cast<QWidget*>(object))
                for (QAction* action : widget->actions())
                    queue.append(action);
            if (auto* action = qobject_cast<QAction*>(object); action && action->menu())
                queue.append(action->menu());
        }
        return caseless;
    }

    // All four are borrowed: the IDE from runScript's caller, the others from its local variables,
    // which have to outlive this object.
    Ide& m_ide;
    QJSEngine& m_engine;
    vcl::ScriptedPrompts& m_prompts;
    PopupChooser& m_popups;
};

} // namespace

// Returns 2 when the script cannot be read, 1 when it ends with an error or a prompt has failed,
// the script's own code after ide.exit, and otherwise 0. Messages go to the error output. The
// handlers for prompts, forms and popups are set up before start is called, and they last until
// this function returns.
int runScript(Ide& ide, const QString& fileName, const std::function<void()>& start)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "%s: cannot read the script: %s\n", qPrintable(fileName), qPrintable(file.errorString()));
        return 2;
    }
    const QString program = QString::fromUtf8(file.readAll());

    auto prompts = std::make_shared<vcl::ScriptedPrompts>();
    vcl::ScopedPrompts scoped(prompts);
    QJSEngine engine;
    // Modal forms are answered like prompts, so a script never waits on one.
    vcl::ScopedModalHandler modal(prompts->modalHandler());
    engine.installExtensions(QJSEngine::ConsoleExtension);
    // Declared after the engine and so destroyed before it, which matters because its queue holds
    // values of that engine. Its destruction also removes it from the application's event filters.
    PopupChooser popups;
    qApp->installEventFilter(&popups);
    auto* ideRef = new IdeRef(ide, engine, *prompts, popups);
    g_script = {&engine, prompts.get(), 0};
    // The object has no parent, so the engine owns and deletes it; the global property keeps it
    // from being collected while the script runs.
    engine.globalObject().setProperty(QStringLiteral("ide"), engine.newQObject(ideRef));

    // Runs before the script, so nothing the script queues can answer a prompt shown here. A
    // failure recorded at this stage is still unreported and is raised by the first script call
    // that checks.
    if (start)
        start();
    const QJSValue result = engine.evaluate(program, fileName);
    // The pointers lead to local variables of this function and must not remain after it.
    g_script = {};
    // Tested ahead of isError, because an interrupted evaluation also comes back as an error.
    if (ideRef->exitRequested) {
        if (!prompts->failures().isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(fileName), qPrintable(prompts->failures().join(QStringLiteral("; "))));
            // A failed prompt does not let the run pass as a success: exit(0) then becomes 1,
            // while exit(3) stays 3.
            return ideRef->exitCode ? ideRef->exitCode : 1;
        }
        return ideRef->exitCode;
    }
    if (result.isError()) {
        std::fprintf(stderr, "%s:%d: %s\n", qPrintable(fileName), result.property(QStringLiteral("lineNumber")).toInt(),
                     qPrintable(result.toString()));
        return 1;
    }
    // Reached when the script ran to its end although a prompt had failed, for example because the
    // script caught the error or the failure came after its last checking call.
    if (!prompts->failures().isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(fileName), qPrintable(prompts->failures().join(QStringLiteral("; "))));
        return 1;
    }
    return 0;
}

} // namespace host

#include "Script.moc"
