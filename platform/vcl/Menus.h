#pragma once
// Actions, action lists, menu items and popup menus. A menu item is a QAction
// with a name and an "&" caption ("-" makes a separator); it may be linked to
// an action (caption, enabled, checked, visible, shortcut and picture follow
// the action; the shortcut is shown, the key press runs the action) and may
// hold sub-items. An action's shortcut works in the form that owns its list. Clicking an item runs its OnClick when
// assigned, else its action. Opening a menu first updates the actions of its
// items, then runs the parent item's OnClick (or the popup's OnPopup; a
// popup's root item put into a menu bar is a parent item).
// Every live action list updates its actions whenever the thread's event
// queue has emptied (once per idle moment, modal loops included), as the VCL
// does on idle.
#include "Event.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPointer>

namespace vcl {

class ActionList;
class ImageList;

class Action : public QAction {
    Q_OBJECT
public:
    explicit Action(QObject* owner = nullptr);

    QString Category;
    QString Hint() const { return statusTip(); }
    void SetHint(const QString& hint);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);

    ActionList* GetActionList() const { return m_list; }
    // Moves the action into the list (out of the one it was in).
    void SetActionList(ActionList* list);

    Event<void(QObject* Sender)> OnExecute;
    Event<void(QObject* Sender)> OnUpdate;
    // Runs OnUpdate; false when there is none.
    bool Update();
    // Runs OnExecute (exceptions go to the application); false when there is none.
    bool Execute();

private:
    friend class ActionList;
    void refreshIcon();

    ActionList* m_list = nullptr;
    int m_imageIndex = -1;
};

class ActionList : public QObject {
    Q_OBJECT
public:
    explicit ActionList(QObject* owner = nullptr);
    ~ActionList() override;

    QList<Action*> Actions() const;
    int ActionCount() const { return static_cast<int>(Actions().size()); }
    Action* Find(const QString& name) const; // ignoring case
    // Runs every action's update (as the VCL does on idle).
    void UpdateAll();
    // Runs UpdateAll of every live list; what the idle moment does.
    static void UpdateAllLists();

    ImageList* Images() const { return m_images; }
    void SetImages(ImageList* images);

signals:
    void actionsChanged();

private:
    friend class Action;
    QList<QPointer<Action>> m_actions;
    ImageList* m_images = nullptr;
};

class MenuItem : public QAction {
    Q_OBJECT
public:
    explicit MenuItem(QObject* owner = nullptr);

    QString Caption() const; // without the shortcut shown after it
    void SetCaption(const QString& caption); // "-": a separator

    Action* GetAction() const { return m_action; }
    void SetAction(Action* action);
    // Visible as set by code: a value that differs from the linked action's
    // stops the item following the action's visibility (as the VCL's action
    // link does); linking an action again follows it again.
    void SetVisible(bool visible);

    // Sub-items (created on first Add/Insert).
    int Count() const;
    MenuItem* Items(int index) const;
    int IndexOf(const MenuItem* item) const;
    void Add(MenuItem* item);
    void Insert(int index, MenuItem* item);
    void Remove(MenuItem* item);
    // Frees every sub-item.
    void Clear();
    QMenu* SubMenu() const { return menu<QMenu*>(); }
    // The item holding this one, or null.
    MenuItem* Parent() const;

    Event<void(QObject* Sender)> OnClick;
    // As the user choosing the item.
    void Click();
    // The item's command number, unique in the process (WM_COMMAND's WParam).
    int Command() const { return m_command; }

    // Updates the actions of the sub-items (before the sub-menu shows).
    void UpdateItems();

private:
    QMenu* ensureMenu();
    void followAction();

    QPointer<Action> m_action;
    QMetaObject::Connection m_actionChanged;
    bool m_visibleOwn = false; // Visible no longer follows the action
    int m_command;
};

// TrackPopupMenu's flags (the ones this library heeds).
constexpr unsigned TPM_LEFTALIGN = 0x0000, TPM_RIGHTBUTTON = 0x0002, TPM_TOPALIGN = 0x0000, TPM_VERTICAL = 0x0040;

class PopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit PopupMenu(QObject* owner = nullptr);

    // The root item: its sub-items are the popup's entries. Put into a menu
    // bar or another menu, it is that menu's item: pulling it down runs the
    // root's OnClick (as any item with sub-items), not OnPopup.
    MenuItem* Items() const { return m_root; }
    bool AutoPopup = true;
    bool RootInAMenu() const;

    Event<void(QObject* Sender)> OnPopup;
    // Shows the menu at a screen point (returns when it closes).
    void Popup(int x, int y);
    // As TrackPopupMenuEx: shows the menu with its top-left at a screen point
    // and returns when it closes. Where it would cover the excluded rectangle
    // (screen coordinates) it moves out of it, below or above with
    // TPM_VERTICAL, right or left without; TPM_RIGHTBUTTON lets the right
    // button choose too. The chosen entry runs nothing here: its command is
    // posted to the owner's window procedure as WM_COMMAND (WParam: the
    // item's Command), for DispatchCommand; without an owner it is dispatched
    // from the message loop.
    void TrackPopup(const QPoint& at, unsigned flags, QWidget* owner, const QRect& exclude = {});
    // Runs the entry with that command number (its OnClick or action); false
    // when no entry of this menu has it.
    bool DispatchCommand(int command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MenuItem;
    MenuItem* m_root;
    bool m_tracking = false;
    unsigned m_trackFlags = 0;
    MenuItem* m_chosen = nullptr;
};

// The item of that name anywhere below root (depth first), or null.
MenuItem* findMenuItem(const MenuItem* root, const QString& name);

// Runs the update of the action behind a menu item or action (its OnUpdate),
// so its enabled, checked and visible states are current; other actions
// have none.
void updateAction(QAction* action);
// As a user choosing it or pressing its key: updates the action, then
// triggers it when it is enabled; false when it is disabled.
bool triggerIfEnabled(QAction* action);

} // namespace vcl
