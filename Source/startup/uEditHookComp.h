#pragma once
// The hooks on the IDE's code editor windows, kept together so they can be
// refreshed or suspended at once.
class TQVNEditHookManager {
public:
    virtual ~TQVNEditHookManager();
    // Every hook stops asking SourceSafe until the next refresh (a command runs).
    virtual void SuspendAll();
};
