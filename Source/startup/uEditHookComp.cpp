#include "uEditHookComp.h"

TQVNEditHookManager::~TQVNEditHookManager() = default;

void TQVNEditHookManager::SuspendAll() {}
