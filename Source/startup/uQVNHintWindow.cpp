#include "uQVNHintWindow.h"

TQVNHintManager::~TQVNHintManager() = default;
