#pragma once
// Runs requests later, from the message loop, that must not run inside an
// IDE callback (the status refresh after a command, the check-out offer after
// a form change).
class TQVNDelayedDispatcher {
public:
    virtual ~TQVNDelayedDispatcher();
};
