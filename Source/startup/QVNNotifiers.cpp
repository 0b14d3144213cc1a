#include "QVNNotifiers.h"

namespace {
int LiveNotifiers = 0;
} // namespace

TQVNNotifier::TQVNNotifier() { ++LiveNotifiers; }

TQVNNotifier::~TQVNNotifier() { --LiveNotifiers; }

int TQVNNotifier::LiveInstances() { return LiveNotifiers; }

TQVNNotifiersManager::~TQVNNotifiersManager() = default;

void TQVNFileRemoveNotifier::FileNotification(TFileNotification, const QString&, bool&) {}

void TQVNFileRemoveNotifier::EventNotification(TEventNotification, bool&) {}
