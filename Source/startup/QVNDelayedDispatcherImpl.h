#pragma once
// Runs requests later, from the message loop, that must not run inside an
// IDE callback (the status refresh after a command, the check-out offer after
// a form change).
#include <QString>
#include <cstdint>
#include <memory>

namespace vcl {
class MessageWindow;
struct Message;
} // namespace vcl

class TQVNDelayedDispatcher {
public:
    // The request message; WParam says which request.
    static constexpr unsigned WM_QVNREQUEST = 5687;
    enum : std::intptr_t { rqRefresh = 1, rqCheckOutOffer = 2 };

    TQVNDelayedDispatcher();
    virtual ~TQVNDelayedDispatcher();
    TQVNDelayedDispatcher(const TQVNDelayedDispatcher&) = delete;
    TQVNDelayedDispatcher& operator=(const TQVNDelayedDispatcher&) = delete;

    // Asks for the refresh of the editor status panels and the menu state
    // once the current command or callback is over.
    virtual void PostRefresh();
    // Asks whether to check out the current module's file; the name travels
    // as a heap copy the receiver frees.
    virtual void PostCheckOutOffer(const QString& FileName);

    vcl::MessageWindow* WindowHandle() const { return FWindowHandle.get(); }

private:
    void WndProc(vcl::Message& Message);
    static void OfferCheckOut();

    std::unique_ptr<vcl::MessageWindow> FWindowHandle;
};
