#include "uEditHookComp.h"

TQVNEditHookManager::~TQVNEditHookManager() = default;
