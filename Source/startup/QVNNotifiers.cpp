#include "QVNNotifiers.h"

#include "QVNEntry.h"
#include "QVNGlobals.h"

namespace {
int LiveNotifiers = 0;
} // namespace

TQVNNotifier::TQVNNotifier() { ++LiveNotifiers; }

TQVNNotifier::~TQVNNotifier() { --LiveNotifiers; }

int TQVNNotifier::LiveInstances() { return LiveNotifiers; }

void TQVNNotifier::RegisterNotifier()
{
    if (NotifiersManager)
        NotifiersManager->Add(shared_from_this());
}

void TQVNNotifier::UnregisterNotifier()
{
    if (NotifiersManager)
        NotifiersManager->Remove(this);
}

TQVNNotifiersManager::~TQVNNotifiersManager()
{
    // Each notifier removes itself (and may remove others) while it runs.
    for (int i = FNotifiers.size() - 1; i >= 0; --i) {
        if (i >= FNotifiers.size())
            continue;
        const auto notifier = FNotifiers.at(i);
        GuardIDECallback(nullptr, [&] { notifier->Destroyed(); });
    }
    FNotifiers.clear();
}

void TQVNNotifiersManager::Add(const std::shared_ptr<IOTANotifier>& Notifier)
{
    if (!FNotifiers.contains(Notifier))
        FNotifiers.append(Notifier);
}

void TQVNNotifiersManager::Remove(const IOTANotifier* Notifier)
{
    FNotifiers.removeIf([Notifier](const auto& held) { return held.get() == Notifier; });
}

int TQVNNotifiersManager::Count() const { return FNotifiers.size(); }

void TQVNFileRemoveNotifier::FileNotification(TFileNotification, const QString&, bool&) {}

void TQVNFileRemoveNotifier::EventNotification(TEventNotification, bool&) {}
