#include "QVNProjectManagerImpl.h"

IQVNProjectManager::~IQVNProjectManager() = default;
