#include "QVNModuleManagerImpl.h"

IQVNModuleManager::~IQVNModuleManager() = default;
