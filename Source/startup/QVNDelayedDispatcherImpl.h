#pragma once
// Runs requests later, from the message loop, that must not run inside an
// IDE callback (the status refresh after a command, the check-out offer after
// a form change).
class TQVNDelayedDispatcher {
public:
    virtual ~TQVNDelayedDispatcher();
    // Asks for the refresh of the editor status panels and the menu state
    // once the current command or callback is over.
    virtual void PostRefresh();
};
