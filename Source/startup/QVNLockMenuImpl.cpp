#include "QVNLockMenuImpl.h"

void TQVNLockMenuImpl::SetLockState(int State) { FLocked = State == lsLock; }

bool TQVNLockMenuImpl::IsUnlocked() { return !FLocked; }
