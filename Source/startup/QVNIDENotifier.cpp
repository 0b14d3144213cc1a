#include "QVNIDENotifier.h"

#include "IDEHelpers.h"
#include "QVNEntry.h"
#include "QVNGlobals.h"
#include "QVNProjectManagerImpl.h"

TQVNIDENotifier::TQVNIDENotifier()
    : FProjectManagerImpl(std::dynamic_pointer_cast<IQVNProjectManagerImpl>(ProjectManager))
{
}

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

void TQVNIDENotifier::FileNotification(TOTAFileNotification NotifyCode, const QString& FileName, bool&)
{
    if (FileName.isEmpty() || NotifyCode != ofnFileOpened)
        return;
    GuardIDECallback(nullptr, [&] {
        const auto module = TIDEHelper::FindModule(FileName);
        if (!module)
            return;
        if (const auto project = Supports<IOTAProject>(module); project && FProjectManagerImpl)
            FProjectManagerImpl->ProjectOpened(project, true);
    });
}

void TQVNIDENotifier::BeforeCompile(const std::shared_ptr<IOTAProject>&, bool&) {}

void TQVNIDENotifier::AfterCompile(bool) {}
