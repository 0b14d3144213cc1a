#include "QVNDelayedDispatcherImpl.h"

TQVNDelayedDispatcher::~TQVNDelayedDispatcher() = default;

void TQVNDelayedDispatcher::PostRefresh() {}
