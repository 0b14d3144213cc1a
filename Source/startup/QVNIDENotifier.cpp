#include "QVNIDENotifier.h"

void TQVNIDENotifier::Register()
{
    if (auto services = Supports<IOTAServices>(BorlandIDEServices))
        FNotifierIndex = services->AddNotifier(shared_from_this());
}

void TQVNIDENotifier::Unregister()
{
    if (FNotifierIndex < 0)
        return;
    // The IDE drops its reference to this object here.
    const int index = FNotifierIndex;
    FNotifierIndex = -1;
    if (auto services = Supports<IOTAServices>(BorlandIDEServices))
        services->RemoveNotifier(index);
}

void TQVNIDENotifier::FileNotification(TOTAFileNotification, const QString&, bool&) {}

void TQVNIDENotifier::BeforeCompile(const std::shared_ptr<IOTAProject>&, bool&) {}

void TQVNIDENotifier::AfterCompile(bool) {}
