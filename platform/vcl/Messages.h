#pragma once
// Window messages over Qt events. A control's window procedure is a
// single-slot event that can be taken over (keep, replace, call, restore);
// the default procedure lets Qt handle the event. A key reaches the focused
// control's procedure (CN_KEYDOWN) before menu and action shortcuts see it;
// one it handles (does not pass on) runs no shortcut. A thread-wide message hook
// sees activation, dialog initialization and caption changes of every window.
#include "Event.h"

#include <QKeyCombination>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class QEvent;
class QWidget;

namespace vcl {

constexpr unsigned WM_ACTIVATE = 0x0006;
constexpr unsigned WM_SETFOCUS = 0x0007;
constexpr unsigned WM_SETTEXT = 0x000C;
constexpr unsigned WM_PAINT = 0x000F;
constexpr unsigned WM_KEYDOWN = 0x0100;
constexpr unsigned WM_INITDIALOG = 0x0110;
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_HSCROLL = 0x0114;
constexpr unsigned WM_VSCROLL = 0x0115;
constexpr unsigned WM_MOUSEWHEEL = 0x020A;
constexpr unsigned WM_USER = 0x0400;
// The key-down notification the VCL forwards to a focused control.
constexpr unsigned CN_KEYDOWN = 0xBD00;
constexpr std::intptr_t WA_INACTIVE = 0, WA_ACTIVE = 1;
// Scroll codes of WM_HSCROLL / WM_VSCROLL (the low word of WParam).
constexpr int SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
              SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;

struct Message {
    unsigned Msg = 0;
    std::intptr_t WParam = 0; // CN_KEYDOWN: the virtual-key code; WM_ACTIVATE: WA_*
    std::intptr_t LParam = 0; // CN_KEYDOWN: the shift bits of the VCL shortcut encoding
    std::intptr_t Result = 0;
    QString Text;             // CN_KEYDOWN: the key's text; WM_SETTEXT: the new caption
    QEvent* Event = nullptr;  // the Qt event behind the message, when there is one
};

// The window procedure of one control (created on first use, owned by it).
// A scrolling control (a text editor) paints in its viewport; that paint is
// the control's WM_PAINT.
class WindowProcedure : public QObject {
    Q_OBJECT
public:
    using Proc = Event<void(Message&)>::Handler;

    // The control's procedure; messages go through WindowProc, which starts
    // as DefaultHandler.
    static WindowProcedure& of(QWidget* control);

    Event<void(Message&)> WindowProc;
    // The control handles the message as it would without any hook.
    Proc DefaultHandler() const;

    QWidget* control() const { return m_control; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowProcedure(QWidget* control);
    void defaultHandle(Message& message);

    QWidget* m_control;
    QObject* m_receiver = nullptr; // where the message's event goes (the control or its viewport)
    QEvent* m_passing = nullptr;   // the event the default handler is delivering
    // The key last offered before the shortcuts, until its press arrives, and
    // whether the procedure passed it on.
    std::optional<QKeyCombination> m_offeredKey;
    bool m_keyPassedOn = false;
};

// A hidden window for messages (the VCL's AllocateHWnd): a message posted to
// it reaches its procedure from the message loop, after the handler that
// posted it has returned; one sent runs at once. Messages still on their way
// when the window is freed are dropped. Exceptions go to the application.
class MessageWindow : public QObject {
    Q_OBJECT
public:
    explicit MessageWindow(QObject* owner = nullptr);

    // Without a handler a message does nothing and gives 0.
    Event<void(Message&)> WindowProc;
    void Post(unsigned Msg, std::intptr_t WParam, std::intptr_t LParam);
    std::intptr_t Send(unsigned Msg, std::intptr_t WParam, std::intptr_t LParam);

protected:
    bool event(QEvent* event) override;
};

// Sends a message to a control through its window procedure; CN_KEYDOWN
// becomes a key press carrying the virtual key, shift bits and text.
std::intptr_t perform(QWidget* control, Message message);

// Thread-wide hook: called for WM_ACTIVATE, WM_INITDIALOG and WM_SETTEXT of
// every window, before the window handles them. A dialog's first showing
// sends WM_INITDIALOG, then WM_SETTEXT with its caption.
using MessageHook = std::function<void(QWidget* window, Message& message)>;
int addMessageHook(MessageHook hook);
void removeMessageHook(int id);

} // namespace vcl
