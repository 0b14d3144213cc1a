#pragma once
// The add-in's hand on the form designer's Lock Controls state.
#include "QVNTypes.h"

class TQVNLockMenuImpl : public TQVNLockMenu {
public:
    void SetLockState(int State) override;
    bool IsUnlocked() override;

private:
    bool FLocked = false;
};
