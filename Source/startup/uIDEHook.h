#pragma once
// The thread-wide message hook that notices activated editor windows and the
// IDE's Open Project dialog.
class TIDEHook {
public:
    virtual ~TIDEHook();
};
