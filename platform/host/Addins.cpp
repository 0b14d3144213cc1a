#include "Addins.h"

#include "Ide.h"
#include "vcl/Prompts.h"
#include "win/Registry.h"

#include <QFileInfo>
#include <dlfcn.h>

namespace host {

namespace {

bool registerWizard(const std::shared_ptr<IOTAWizard>& wizard) { return Ide::instance().AddWizard(wizard) >= 0; }

void report(const Ide& ide, const QString& text)
{
    vcl::prompts().messageBox(text, ide.profile().productIdentifier, vcl::MB_OK | vcl::MB_ICONWARNING);
}

} // namespace

QStringList registeredAddins(const Ide& ide)
{
    QStringList paths;
    try {
        win::Registry& registry = win::Registry::instance();
        const std::string key = (ide.profile().baseRegistryKey + QStringLiteral("\\Experts")).toStdString();
        if (!registry.keyExists(win::RootKey::CurrentUser, key))
            return paths;
        for (const std::string& name : registry.valueNames(win::RootKey::CurrentUser, key)) {
            const auto value = registry.value(win::RootKey::CurrentUser, key, name);
            if (value && value->type == win::ValueType::String && !value->text.empty())
                paths.append(QString::fromStdString(value->text));
        }
    } catch (const std::exception&) {
    }
    return paths;
}

bool loadAddin(Ide& ide, const QString& path)
{
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    void* library = ::dlopen(fullPath.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        report(ide, QStringLiteral("Can't load package %1.\n%2").arg(fullPath, QString::fromLocal8Bit(::dlerror())));
        return false;
    }
    auto entry = reinterpret_cast<TWizardInitProc>(::dlsym(library, WizardEntryPoint));
    if (!entry) {
        report(ide, QStringLiteral("Can't load package %1.\nThe entry point %2 was not found.")
                        .arg(fullPath, QString::fromLatin1(WizardEntryPoint)));
        return false;
    }
    TWizardTerminateProc terminate = nullptr;
    bool started = false;
    try {
        started = entry(BorlandIDEServices, &registerWizard, terminate);
    } catch (const std::exception& e) {
        report(ide, QStringLiteral("Add-in %1 failed to start.\n%2").arg(fullPath, QString::fromUtf8(e.what())));
    } catch (...) {
        report(ide, QStringLiteral("Add-in %1 failed to start.").arg(fullPath));
    }
    // A terminate procedure handed back is called at close even after a failed start.
    if (terminate)
        ide.addTerminateProc(terminate);
    if (!started)
        return false;
    return true;
}

} // namespace host
