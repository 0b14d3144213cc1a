#include "QVNEntry.h"

#include "vcl/Application.h"
#include "QVNItemsManagerImpl.h"
#include "QVNNotifiers.h"
#include "QVNProjectManagerImpl.h"
#include "win/System.h"
#include "uDmGlobalComps.h"
#include "uQVNExpert.h"
#include "uQVNFactories.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include <QDir>

namespace {

// The add-in's folder exists and is recorded as "PATH"; "DllName" names this library.
void RecordInstallation()
{
    const auto settings = QVNRegFactory->CreateRegQVN();
    const QString folder = AddInFolder();
    if (!QDir().mkpath(folder))
        throw EQVNException(QStringLiteral("Can not create the folder ") + folder);
    if (settings->GetPath().isEmpty())
        settings->SetPath(folder);
    const QString library = win::loadedLibraryPath(reinterpret_cast<const void*>(&QVNENTRY));
    if (!library.isEmpty() && settings->GetDllName() != library)
        settings->SetDllName(library);
}

// Objects that count their live instances; any still alive now was never freed.
void ReportLeaks()
{
    GuardIDECallback(nullptr, [] { ReportLeak(TQVNNotifier::LiveInstances(), QStringLiteral("QVNNotifiers")); });
    GuardIDECallback(nullptr, [] { ReportLeak(TQVNProjectImpl::LiveCount(), QStringLiteral("TQVNProjectImpl")); });
    GuardIDECallback(nullptr, [] { ReportLeak(TQVNItemImpl::LiveCount(), QStringLiteral("TQVNItemImpl")); });
}

} // namespace

void HandleAddInException(QObject* Sender)
{
    try {
        throw;
    } catch (const EAbort&) {
    } catch (...) {
        vcl::Application::instance().HandleException(Sender);
    }
}

bool QVNENTRY(const std::shared_ptr<IBorlandIDEServices>&, TWizardRegisterProc, TWizardTerminateProc& Terminate)
{
    try {
        InitializeFactories();
        RecordInstallation();
        RegisterExpert();
        Terminate = &QVNTerminate;
        return true;
    } catch (...) {
        HandleAddInException(nullptr);
        return false;
    }
}

void QVNTerminate()
{
    GuardIDECallback(nullptr, [] { UnregisterExpert(); });
    GuardIDECallback(nullptr, [] { FreeDmGlobalComps(); });
    ReportLeaks();
}
