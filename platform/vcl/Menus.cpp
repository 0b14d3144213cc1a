/*
 * Builds actions, action lists, menu items and popups on top of QAction and QMenu. State flows
 * from an Action through QAction::changed into the items linked to it, while a choice flows back
 * from QAction::triggered to OnClick or the action's OnExecute. A single idle watcher on the event
 * dispatcher runs the OnUpdate handlers of the lists registered in liveLists. A popup opened by
 * TrackPopup only records the chosen item; after the menu closes, the item's command number goes
 * to the owner window or back into DispatchCommand.
 */
#include "Menus.h"

#include "Application.h"
#include "ImageList.h"
#include "Messages.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace vcl {

namespace {

// A QMenu wants a widget parent; a component owned by a plain object goes
// with it instead (see goesWithOwner).
QWidget* widgetOwner(QObject* owner)
{
    // isWidgetType is what makes the static_cast valid. A null or non-widget owner gives null, so
    // the menu starts without a Qt parent.
    return owner && owner->isWidgetType() ? static_cast<QWidget*>(owner) : nullptr;
}

// Only once the child is constructed: a connection needs its context object whole.
void goesWithOwner(QObject* owner, QObject* child)
{
    // A widget owner is left out because the child is already its Qt child and dies with it. The
    // child is also the connection's context, so if it goes first the connection goes too and
    // nothing is deleted twice.
    if (owner && !owner->isWidgetType())
        QObject::connect(owner, &QObject::destroyed, child, [child] { delete child; });
}

// The form that owns an action list is where its actions' shortcuts work.
QWidget* formOf(const ActionList* list)
{
    return list && list->parent() && list->parent()->isWidgetType() ? static_cast<QWidget*>(list->parent()) : nullptr;
}

// Holds plain pointers without owning them: the ActionList constructor appends and the destructor
// removes, so an entry does not outlive its list.
QList<ActionList*>& liveLists()
{
    static QList<ActionList*> lists;
    return lists;
}

// Runs the updates when the event queue has emptied and the thread is about
// to wait. Only after the thread woke for something: waiting again after an
// update that changed nothing costs nothing. A handler that opens a modal
// loop does not update again inside it.
class IdleUpdates : public QObject {
public:
    static void install()
    {
        // The dispatcher owns the watcher as its child, so the watcher can vanish with it. The
        // QPointer then reads null and the next list constructed installs a new one.
        static QPointer<IdleUpdates> current;
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()
                                                                                       ? QCoreApplication::instance()->thread()
                                                                                       : nullptr);
        // One watcher per dispatcher is enough, however many lists there are. With no dispatcher
        // nothing is installed, and the next ActionList constructor tries again.
        if (!dispatcher || (current && current->parent() == dispatcher))
            return;
        // A watcher still sitting on a different dispatcher is dropped first, otherwise both would
        // run the updates.
        delete current;
        current = new IdleUpdates(dispatcher);
    }

private:
    explicit IdleUpdates(QAbstractEventDispatcher* dispatcher) : QObject(dispatcher)
    {
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { m_woke = true; });
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { idle(); });
    }

    void idle()
    {
        if (!m_woke || m_updating)
            return;
        // Cleared before the handlers run: if one opens a nested event loop, a wake seen in there
        // sets the flag again and is served at the next wait. Clearing it afterwards would lose
        // that wake.
        m_woke = false;
        m_updating = true;
        ActionList::UpdateAllLists();
        m_updating = false;
    }

    // Starts true so that the first wait after installation updates the lists even when no wake
    // has been seen yet.
    bool m_woke = true;
    bool m_updating = false;
};

} // namespace

// ---------------------------------------------------------------- Action

Action::Action(QObject* owner) : QAction(owner)
{
    // A shortcut, a toolbar button or trigger() arrives here, and QAction has then already refused
    // disabled actions. A direct call of Execute makes no such check.
    connect(this, &QAction::triggered, this, [this] { Execute(); });
}

void Action::SetHint(const QString& hint)
{
    setStatusTip(hint);
    setToolTip(hint);
}

void Action::SetImageIndex(int index)
{
    m_imageIndex = index;
    refreshIcon();
}

// A missing list, missing images or a negative index sets an empty icon, so an old picture is
// cleared and not kept. setIcon emits changed, which carries the picture on to linked menu items.
void Action::refreshIcon()
{
    ImageList* images = m_list ? m_list->Images() : nullptr;
    setIcon(images && m_imageIndex >= 0 ? images->Icon(m_imageIndex) : QIcon());
}

// Leaves the old list completely before joining the new one. The form gets the action through
// addAction because Qt only fires a shortcut for an action attached to a widget. When the old list
// emits actionsChanged, the action is already out of Actions() but GetActionList still returns
// that old list.
void Action::SetActionList(ActionList* list)
{
    if (m_list == list)
        return;
    if (m_list) {
        m_list->m_actions.removeAll(this);
        if (QWidget* form = formOf(m_list))
            form->removeAction(this);
        emit m_list->actionsChanged();
    }
    m_list = list;
    if (m_list) {
        m_list->m_actions.append(this);
        if (QWidget* form = formOf(m_list))
            form->addAction(this);
        emit m_list->actionsChanged();
    }
    refreshIcon();
}

bool Action::Update()
{
    if (!OnUpdate)
        return false;
    guarded(this, [this] { OnUpdate(this); });
    return true;
}

bool Action::Execute()
{
    if (!OnExecute)
        return false;
    guarded(this, [this] { OnExecute(this); });
    return true;
}

// ---------------------------------------------------------------- ActionList

ActionList::ActionList(QObject* owner) : QObject(owner)
{
    liveLists().append(this);
    IdleUpdates::install();
}

ActionList::~ActionList() { liveLists().removeAll(this); }

// Works on a snapshot, so a list created by a handler waits for the next idle moment.
void ActionList::UpdateAllLists()
{
    // A handler may free a list (its form closing): each one still live.
    const QList<QPointer<ActionList>> lists(liveLists().begin(), liveLists().end());
    for (const QPointer<ActionList>& list : lists)
        if (list)
            list->UpdateAll();
}

// A deleted action leaves a null entry in m_actions. It is skipped here and not erased, so callers
// must go through this method and not count m_actions directly.
QList<Action*> ActionList::Actions() const
{
    QList<Action*> live;
    for (const QPointer<Action>& action : m_actions)
        if (action)
            live.append(action);
    return live;
}

// The first match in list order wins when two names differ only in case.
Action* ActionList::Find(const QString& name) const
{
    for (Action* action : Actions())
        if (action->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return action;
    return nullptr;
}

void ActionList::UpdateAll()
{
    for (Action* action : Actions())
        action->Update();
}

void ActionList::SetImages(ImageList* images)
{
    // Cuts the old image list off first; its later changes would otherwise still refresh these
    // icons, and setting the same list twice would connect twice.
    if (m_images)
        disconnect(m_images, nullptr, this, nullptr);
    m_images = images;
    auto refresh = [this] {
        for (Action* action : Actions())
            action->refreshIcon();
    };
    if (m_images)
        connect(m_images, &ImageList::changed, this, refresh);
    // Also runs for null images, which empties the icons of all the list's actions.
    refresh();
}

// ---------------------------------------------------------------- MenuItem

namespace {

// Counts up for each MenuItem built, popup roots included: a popup made first takes 1 for its
// root, and the three items made next take 2, 3 and 4. 0 is not handed out at the start.
int g_nextCommand = 1;

// The popup being tracked that holds the item, or null.
PopupMenu* trackingPopupOf(MenuItem* item)
{
    // Climbs from item to holding item until one is the root of a PopupMenu. An entry of a nested
    // sub-menu thus passes its plain QMenu parent first and then reaches the root. Whether that
    // popup is tracking is left to the caller to check.
    for (MenuItem* above = item->Parent(); above; above = above->Parent())
        if (auto* popup = qobject_cast<PopupMenu*>(above->SubMenu()); popup && popup->Items() == above)
            return popup;
    return nullptr;
}

} // namespace

MenuItem::MenuItem(QObject* owner) : QAction(owner), m_command(g_nextCommand++)
{
    connect(this, &QAction::triggered, this, [this] {
        // Chosen in a tracked popup: the owner's window gets the command instead.
        if (PopupMenu* popup = trackingPopupOf(this); popup && popup->m_tracking) {
            // TrackPopup reads this once exec has returned.
            popup->m_chosen = this;
            return;
        }
        Click();
    });
}

// A separator has no text: styles would draw it on the line.
void MenuItem::SetCaption(const QString& caption)
{
    const bool separator = caption == QLatin1String("-");
    // Set for both outcomes, so a separator given an ordinary caption becomes a normal item again.
    setSeparator(separator);
    setText(separator ? QString() : caption);
}

QString MenuItem::Caption() const
{
    if (isSeparator())
        return QStringLiteral("-");
    // followAction appends the shortcut after a tab; "&Save\tCtrl+S" comes back as "&Save".
    return text().section(QLatin1Char('\t'), 0, 0);
}

// The old action is disconnected first, or its changes would keep overwriting this item. Linking
// null only ends the link: the text, icon and states copied last stay as they are.
void MenuItem::SetAction(Action* action)
{
    if (m_actionChanged)
        disconnect(m_actionChanged);
    m_action = action;
    m_visibleOwn = false;
    if (action) {
        m_actionChanged = connect(action, &QAction::changed, this, [this] { followAction(); });
        followAction();
    }
}

void MenuItem::followAction()
{
    if (!m_action)
        return;
    // The item shows its action's shortcut; the key itself is the action's
    // (an item holding it too would make the key ambiguous).
    const QKeySequence key = m_action->shortcut();
    setText(key.isEmpty() ? m_action->text()
                          : m_action->text() + QLatin1Char('\t') + key.toString(QKeySequence::NativeText));
    setEnabled(m_action->isEnabled());
    setCheckable(m_action->isCheckable());
    setChecked(m_action->isChecked());
    if (!m_visibleOwn)
        setVisible(m_action->isVisible());
    setIcon(m_action->icon());
    setStatusTip(m_action->statusTip());
}

// With a visible action, SetVisible(false) raises the flag and later changes of the action's
// visibility are ignored. Passing a value equal to the action's does not lower the flag again;
// only SetAction does.
void MenuItem::SetVisible(bool visible)
{
    if (m_action && visible != m_action->isVisible())
        m_visibleOwn = true;
    setVisible(visible);
}

QMenu* MenuItem::ensureMenu()
{
    if (QMenu* existing = SubMenu())
        return existing;
    auto* sub = new QMenu(parent() && parent()->isWidgetType() ? static_cast<QWidget*>(parent()) : nullptr);
    // The item is not a widget and so cannot be the menu's Qt parent; this connection ties the
    // menu's life to the item.
    connect(this, &QObject::destroyed, sub, &QObject::deleteLater);
    // Updates come first so that the OnClick handler sees current states and can still change the
    // entries before they appear.
    connect(sub, &QMenu::aboutToShow, this, [this] {
        UpdateItems();
        Click();
    });
    // Makes this item the menu's menuAction, which is how Parent finds its way back from a
    // sub-item.
    setMenu(sub);
    return sub;
}

int MenuItem::Count() const
{
    QMenu* sub = SubMenu();
    return sub ? static_cast<int>(sub->actions().size()) : 0;
}

// Gives null for an index out of range and also for a plain QAction in the menu. Count includes
// those actions, so loops over it must test each result.
MenuItem* MenuItem::Items(int index) const
{
    QMenu* sub = SubMenu();
    return sub ? qobject_cast<MenuItem*>(sub->actions().value(index)) : nullptr;
}

int MenuItem::IndexOf(const MenuItem* item) const
{
    QMenu* sub = SubMenu();
    return sub ? static_cast<int>(sub->actions().indexOf(const_cast<MenuItem*>(item))) : -1;
}

void MenuItem::Add(MenuItem* item) { Insert(Count(), item); }

void MenuItem::Insert(int index, MenuItem* item)
{
    QMenu* sub = ensureMenu();
    const QList<QAction*> existing = sub->actions();
    // value gives null past the end, and insertAction before null appends. With three entries,
    // index 1 lands before the second and index 3 goes last, which is what Add relies on.
    sub->insertAction(existing.value(index), item);
}

// Only detaches: the item stays alive, and the sub-menu stays even when it is empty.
void MenuItem::Remove(MenuItem* item)
{
    if (QMenu* sub = SubMenu())
        sub->removeAction(item);
}

void MenuItem::Clear()
{
    QMenu* sub = SubMenu();
    if (!sub)
        return;
    // actions() returns a copy, so removing entries does not disturb the walk.
    for (QAction* action : sub->actions()) {
        sub->removeAction(action);
        if (action->parent() != sub)
            delete action;
    }
}

// Looks through the menus the item was added to for one whose menuAction is a MenuItem. An item
// directly in a menu bar, or in a QMenu with its default menuAction, has no parent here.
MenuItem* MenuItem::Parent() const
{
    for (QObject* w : associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(w))
            if (auto* owner = qobject_cast<MenuItem*>(menu->menuAction()))
                return owner;
    return nullptr;
}

// An assigned OnClick replaces the linked action's Execute. The enabled state is not looked at;
// triggerIfEnabled and Qt's own activation do that beforehand.
void MenuItem::Click()
{
    if (OnClick)
        guarded(this, [this] { OnClick(this); });
    else if (m_action)
        m_action->Execute();
}

void MenuItem::UpdateItems()
{
    // Covers one level only, since deeper sub-menus update when they open. Count is read on each
    // pass because an OnUpdate handler may change the menu.
    for (int i = 0; i < Count(); ++i)
        if (MenuItem* item = Items(i); item && item->GetAction())
            item->GetAction()->Update();
}

// ---------------------------------------------------------------- PopupMenu

PopupMenu::PopupMenu(QObject* owner) : QMenu(widgetOwner(owner)), m_root(new MenuItem(this))
{
    goesWithOwner(owner, this);
    // Makes the popup itself the root's sub-menu, so Add on the root fills the popup and
    // ensureMenu creates no second one. The aboutToShow work that ensureMenu would connect is
    // therefore connected here.
    m_root->setMenu(static_cast<QMenu*>(this));
    connect(this, &QMenu::aboutToShow, this, [this] {
        m_root->UpdateItems();
        if (RootInAMenu())
            m_root->Click();
        else
            guarded(this, [this] { OnPopup(this); });
    });
}

bool PopupMenu::RootInAMenu() const
{
    for (QObject* holder : m_root->associatedObjects())
        if (holder != this && (qobject_cast<QMenuBar*>(holder) || qobject_cast<QMenu*>(holder)))
            return true;
    return false;
}

// Leaves m_tracking off, so a chosen entry runs its Click straight from the triggered signal.
void PopupMenu::Popup(int x, int y) { exec(QPoint(x, y)); }

namespace {

// Where a menu of that size goes: at the point, moved out of the excluded
// rectangle (down or up when vertical, right or left otherwise) on the screen.
QPoint trackedPlace(const QPoint& at, const QSize& size, const QRect& exclude, bool vertical, const QRect& screen)
{
    // Example, vertical: a 100x50 menu at (10,20) and an excluded rectangle spanning y 10 to 29.
    // Below gives top 30; above gives top -40, off a screen that starts at 0, so below is taken.
    // Below, or right, also wins when neither side fits.
    QRect place(at, size);
    if (exclude.isEmpty() || !place.intersects(exclude))
        return place.topLeft();
    if (vertical) {
        const QRect below = place.translated(0, exclude.bottom() + 1 - place.top());
        const QRect above = place.translated(0, exclude.top() - 1 - place.bottom());
        place = screen.contains(below) || !screen.contains(above) ? below : above;
    } else {
        const QRect right = place.translated(exclude.right() + 1 - place.left(), 0);
        const QRect left = place.translated(exclude.left() - 1 - place.right(), 0);
        place = screen.contains(right) || !screen.contains(left) ? right : left;
    }
    return place.topLeft();
}

} // namespace

void PopupMenu::TrackPopup(const QPoint& at, unsigned flags, QWidget* owner, const QRect& exclude)
{
    QScreen* screen = QGuiApplication::screenAt(at);
    // A point on no screen gets an area so large that the first side, below or right, fits.
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(-100000, -100000), QSize(200000, 200000));
    // sizeHint is needed before exec shows the menu, and it depends on the style that polishing
    // applies.
    ensurePolished();
    const QPoint place = trackedPlace(at, sizeHint(), exclude, flags & TPM_VERTICAL, area);
    m_tracking = true;
    m_trackFlags = flags;
    m_chosen = nullptr;
    installEventFilter(this);
    exec(place);
    removeEventFilter(this);
    m_tracking = false;
    QPointer<MenuItem> chosen = m_chosen;
    m_chosen = nullptr;
    if (!chosen)
        return;
    // Only the number travels on, so an item freed before the timer fires is simply not found.
    const int command = chosen->Command();
    QPointer<QWidget> window = owner;
    QPointer<PopupMenu> self = this;
    // Waits for the event loop so that the command runs after TrackPopup has returned. hadOwner
    // tells an owner destroyed meanwhile, for which nothing runs, from no owner at all, where the
    // popup dispatches itself. The popup is the timer's context, so its deletion cancels the call.
    QTimer::singleShot(0, this, [window, self, command, hadOwner = owner != nullptr] {
        if (window)
            perform(window, Message{WM_COMMAND, command, 0, 0, {}, nullptr});
        else if (self && !hadOwner)
            self->DispatchCommand(command);
    });
}

bool PopupMenu::eventFilter(QObject* watched, QEvent* event)
{
    // Without right-button tracking the right button chooses nothing.
    if (m_tracking && !(m_trackFlags & TPM_RIGHTBUTTON) &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        return true;
    return QMenu::eventFilter(watched, event);
}

bool PopupMenu::DispatchCommand(int command)
{
    // Tests an entry before its sub-items and never the root itself. It is a std::function because
    // a lambda cannot call itself by name.
    std::function<MenuItem*(const MenuItem*)> find = [&](const MenuItem* root) -> MenuItem* {
        for (int i = 0; i < root->Count(); ++i)
            if (MenuItem* item = root->Items(i)) {
                if (item->Command() == command)
                    return item;
                if (MenuItem* below = find(item))
                    return below;
            }
        return nullptr;
    };
    MenuItem* item = find(m_root);
    if (!item)
        return false;
    item->Click();
    return true;
}

// An item nested under the first entry is found before a second top-level entry of the same name.
// The root's own name is not compared.
MenuItem* findMenuItem(const MenuItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    for (int i = 0; i < root->Count(); ++i) {
        MenuItem* item = root->Items(i);
        if (!item)
            continue;
        if (item->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return item;
        if (MenuItem* below = findMenuItem(item, name))
            return below;
    }
    return nullptr;
}

void updateAction(QAction* action)
{
    if (auto* item = qobject_cast<MenuItem*>(action); item && item->GetAction())
        item->GetAction()->Update();
    else if (auto* own = qobject_cast<Action*>(action))
        own->Update();
}

bool triggerIfEnabled(QAction* action)
{
    // The handler runs at once and its changes reach a linked item through followAction, so the
    // enabled test that follows sees the new state.
    updateAction(action);
    if (!action->isEnabled())
        return false;
    action->trigger();
    return true;
}

} // namespace vcl
