#include "QVNDelayedDispatcherImpl.h"

TQVNDelayedDispatcher::~TQVNDelayedDispatcher() = default;
