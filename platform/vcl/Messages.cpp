/*
 * Turns Qt events into Message records and runs them through a replaceable WindowProc for each
 * control. WindowProcedure filters a control's key, paint and focus events; the default handler
 * sends the original event back to the control, with m_passing marking it so the filter lets it
 * through. MessageWindow takes posted and sent messages without a widget, and perform calls a
 * control's procedure directly. Separately, a filter on the application reports activation, dialog
 * start and caption changes of top-level windows to the registered hooks.
 */
#include "Messages.h"

#include "Application.h"
#include "Keys.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMap>
#include <QPointer>

namespace vcl {

// Creates the procedure on first request as a child of the control, so it is freed with it.
// Searching direct children only keeps a nested control's procedure from being mistaken for this
// one. The control must not be null.
WindowProcedure& WindowProcedure::of(QWidget* control)
{
    auto* existing = control->findChild<WindowProcedure*>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new WindowProcedure(control);
}

WindowProcedure::WindowProcedure(QWidget* control) : QObject(control), m_control(control)
{
    WindowProc = DefaultHandler();
    control->installEventFilter(this);
    // A scroll area paints on its viewport, so its paint events arrive there and not at the
    // control.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        area->viewport()->installEventFilter(this);
}

WindowProcedure::Proc WindowProcedure::DefaultHandler() const
{
    // The handler may be copied and kept by a replacement WindowProc; the QPointer makes such a
    // copy do nothing once the procedure is gone.
    QPointer<WindowProcedure> self(const_cast<WindowProcedure*>(this));
    return [self](Message& message) {
        if (self)
            self->defaultHandle(message);
    };
}

void WindowProcedure::defaultHandle(Message& message)
{
    // A message made by perform carries no event, so there is nothing to hand to the control.
    if (!message.Event)
        return;
    if (message.Event->type() == QEvent::ShortcutOverride)
        m_keyPassedOn = true;
    // sendEvent goes through eventFilter again, and without this mark the event would enter
    // WindowProc endlessly. The outer value is kept because handling one event can pass on another
    // inside it.
    QEvent* outer = m_passing;
    m_passing = message.Event;
    QCoreApplication::sendEvent(m_receiver ? m_receiver : m_control, message.Event);
    m_passing = outer;
}

bool WindowProcedure::eventFilter(QObject* watched, QEvent* event)
{
    if (event == m_passing)
        return false;
    // A press being passed on is offered to the shortcuts once more: it was
    // this procedure's already.
    if (m_passing && m_passing->type() == QEvent::KeyPress && event->type() == QEvent::ShortcutOverride)
        return false;
    // From the viewport only painting is taken; its other events go their normal way.
    const bool viewportPaint = watched != m_control && event->type() == QEvent::Paint;
    if (watched != m_control && !viewportPaint)
        return false;
    Message message;
    message.Event = event;
    switch (event->type()) {
    case QEvent::KeyPress:
        // The key went through the procedure when it was offered to the
        // shortcuts: its press goes on (passed) or ends here (handled).
        if (auto* key = static_cast<QKeyEvent*>(event); m_offeredKey && *m_offeredKey == key->keyCombination()) {
            // Example: Ctrl+S arrives as ShortcutOverride and runs WindowProc, then as KeyPress
            // with the same combination. If the default handler ran, this returns false and the
            // control gets the press; if not, it returns true and the press ends. WindowProc thus
            // sees the key once. A press that was not offered before falls through and is handled
            // below.
            m_offeredKey.reset();
            return !m_keyPassedOn;
        }
        [[fallthrough]];
    case QEvent::ShortcutOverride: {
        // A key is offered to the focused control before any shortcut: as
        // CN_KEYDOWN before the form's menus and actions.
        auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::ShortcutOverride) {
            m_offeredKey = key->keyCombination();
            // Cleared before WindowProc runs; only defaultHandle sets it, so a procedure that does
            // not call the default has handled the key.
            m_keyPassedOn = false;
        } else {
            m_offeredKey.reset();
        }
        message.Msg = CN_KEYDOWN;
        message.WParam = virtualKey(*key);
        message.LParam = shiftBits(key->modifiers());
        message.Text = key->text();
        break;
    }
    case QEvent::Paint:
        message.Msg = WM_PAINT;
        break;
    case QEvent::FocusIn:
        message.Msg = WM_SETFOCUS;
        break;
    default:
        return false;
    }
    // Tells defaultHandle whether the control or its viewport gets the event. Saved and restored
    // because WindowProc may cause further events on the same control.
    QObject* outerReceiver = m_receiver;
    m_receiver = watched;
    try {
        WindowProc(message);
    } catch (...) {
        // Exceptions must not travel through Qt's event delivery. After one, execution goes on
        // below, so the receiver is still restored.
        Application::instance().HandleException(m_control);
    }
    m_receiver = outerReceiver;
    // A key the procedure handled is no shortcut's.
    if (event->type() == QEvent::ShortcutOverride && !m_keyPassedOn)
        event->accept();
    // The procedure ran (and passed the event on, or chose not to).
    return true;
}

namespace {

class PostedMessage : public QEvent {
public:
    static QEvent::Type type()
    {
        // Registered once on first use; a new number per call would keep MessageWindow::event from
        // recognising its own events.
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    explicit PostedMessage(const Message& message) : QEvent(type()), message(message) {}
    Message message;
};

} // namespace

MessageWindow::MessageWindow(QObject* owner) : QObject(owner) {}

// Returns at once. The queue takes ownership of the event, and whatever Result the handler sets is
// dropped.
void MessageWindow::Post(unsigned Msg, std::intptr_t WParam, std::intptr_t LParam)
{
    QCoreApplication::postEvent(this, new PostedMessage(Message{Msg, WParam, LParam, 0, {}, nullptr}));
}

// Runs the procedure before returning, without the event queue, so it overtakes messages posted
// earlier.
std::intptr_t MessageWindow::Send(unsigned Msg, std::intptr_t WParam, std::intptr_t LParam)
{
    Message message{Msg, WParam, LParam, 0, {}, nullptr};
    guarded(this, [&] { WindowProc(message); });
    return message.Result;
}

bool MessageWindow::event(QEvent* event)
{
    // Other events, such as timers and deferred deletion, still need QObject's own handling.
    if (event->type() != PostedMessage::type())
        return QObject::event(event);
    Message message = static_cast<PostedMessage*>(event)->message;
    guarded(this, [&] { WindowProc(message); });
    return true;
}

std::intptr_t perform(QWidget* control, Message message)
{
    WindowProcedure& procedure = WindowProcedure::of(control);
    // A key without an event is made into a real press and sent to the control, where the filter
    // installed by the procedure turns it into CN_KEYDOWN again. This way the default handler has
    // an event to pass on. The result is 1 when the press ends up accepted, otherwise 0.
    if (message.Msg == CN_KEYDOWN && !message.Event) {
        Qt::KeyboardModifiers modifiers;
        if (message.LParam & scShift)
            modifiers |= Qt::ShiftModifier;
        if (message.LParam & scCtrl)
            modifiers |= Qt::ControlModifier;
        if (message.LParam & scAlt)
            modifiers |= Qt::AltModifier;
        QKeyEvent key(QEvent::KeyPress, qtKeyFromVirtualKey(static_cast<int>(message.WParam)), modifiers,
                      message.Text);
        QCoreApplication::sendEvent(control, &key);
        return key.isAccepted() ? 1 : 0;
    }
    procedure.WindowProc(message);
    return message.Result;
}

namespace {

class HookFilter : public QObject {
public:
    // Ordered by id, so hooks run in the order they were added.
    QMap<int, MessageHook> hooks;
    int nextId = 1;

    static HookFilter& instance()
    {
        // Built at the first add or remove of a hook; the application object must exist by then.
        static HookFilter* filter = [] {
            auto* made = new HookFilter;
            qApp->installEventFilter(made);
            return made;
        }();
        return *filter;
    }

    void dispatch(QWidget* window, Message message)
    {
        // A hook may remove itself (or another) while it runs.
        const QMap<int, MessageHook> current = hooks;
        for (auto it = current.begin(); it != current.end(); ++it) {
            // The loop walks a copy, so a hook removed meanwhile must be skipped here, and one
            // added meanwhile first sees the next message.
            if (!hooks.contains(it.key()))
                continue;
            try {
                it.value()(window, message);
            } catch (...) {
                // Caught per hook, so one that throws does not keep the others from running.
                Application::instance().HandleException(window);
            }
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (hooks.isEmpty() || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        switch (event->type()) {
        case QEvent::WindowActivate:
            dispatch(widget, Message{WM_ACTIVATE, WA_ACTIVE, 0, 0, {}, event});
            break;
        case QEvent::Show:
            // The property stays on the widget, so hiding and showing a dialog again does not
            // initialise it twice. The caption follows as its own message because title changes
            // made before showing were not reported.
            if (qobject_cast<QDialog*>(widget) && !widget->property("vclDialogInitialized").toBool()) {
                widget->setProperty("vclDialogInitialized", true);
                dispatch(widget, Message{WM_INITDIALOG, 0, 0, 0, {}, event});
                dispatch(widget, Message{WM_SETTEXT, 0, 0, 0, widget->windowTitle(), nullptr});
            }
            break;
        case QEvent::WindowTitleChange:
            // A caption given before the window exists sends nothing, as on Windows.
            if (widget->isVisible())
                dispatch(widget, Message{WM_SETTEXT, 0, 0, 0, widget->windowTitle(), event});
            break;
        default:
            break;
        }
        // Hooks only watch: the event goes on to the window whatever they do.
        return false;
    }
};

} // namespace

int addMessageHook(MessageHook hook)
{
    HookFilter& filter = HookFilter::instance();
    // Ids start at 1 and are not reused after removal, so removing an old id again leaves newer
    // hooks alone.
    const int id = filter.nextId++;
    filter.hooks.insert(id, std::move(hook));
    return id;
}

void removeMessageHook(int id) { HookFilter::instance().hooks.remove(id); }

} // namespace vcl
