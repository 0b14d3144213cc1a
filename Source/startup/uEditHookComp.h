#pragma once
// The hooks on the IDE's code editor windows, kept together so they can be
// refreshed or suspended at once.
class TQVNEditHookManager {
public:
    virtual ~TQVNEditHookManager();
};
