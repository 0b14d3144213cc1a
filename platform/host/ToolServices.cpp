#include "ToolServices.h"

#include "Ide.h"

namespace host {

namespace {

class ToolServicesImpl : public TIToolServices {
public:
    explicit ToolServicesImpl(Ide& ide) : m_ide(ide) {}
    QString GetCurrentFile() override
    {
        // The file of the front editor tab (a .cpp's module even when its header is in front).
        if (auto buffer = m_ide.topBuffer()) {
            Module* module = buffer->module();
            if (module && module->kind() == Module::Kind::Unit)
                return module->GetFileName();
            return buffer->GetFileName();
        }
        auto current = m_ide.currentModule();
        return current ? current->GetFileName() : QString();
    }
    std::shared_ptr<TIModuleInterface> GetModuleInterface(const QString& FileName) override;
    bool AddNotifier(TIAddInNotifier* Notifier) override { return m_ide.addAddInNotifier(Notifier); }
    bool RemoveNotifier(TIAddInNotifier* Notifier) override { return m_ide.removeAddInNotifier(Notifier); }

private:
    Ide& m_ide;
};

class EditorInterface : public TIEditorInterface {
public:
    explicit EditorInterface(QString fileName) : m_fileName(std::move(fileName)) {}
    QString FileName() override { return m_fileName; }

private:
    QString m_fileName;
};

class ModuleInterface : public TIModuleInterface {
public:
    explicit ModuleInterface(std::shared_ptr<Module> module) : m_module(std::move(module)) {}
    std::shared_ptr<TIEditorInterface> GetEditorInterface() override
    {
        auto module = m_module.lock();
        if (!module)
            return nullptr;
        auto source = module->source();
        return std::make_shared<EditorInterface>(source ? source->GetFileName() : module->GetFileName());
    }
    bool AddNotifier(TIModuleNotifier* Notifier) override
    {
        auto module = m_module.lock();
        return module && module->addOldNotifier(Notifier);
    }
    bool RemoveNotifier(TIModuleNotifier* Notifier) override
    {
        auto module = m_module.lock();
        return module && module->removeOldNotifier(Notifier);
    }

private:
    std::weak_ptr<Module> m_module;
};

std::shared_ptr<TIModuleInterface> ToolServicesImpl::GetModuleInterface(const QString& FileName)
{
    auto module = m_ide.moduleOfFile(FileName);
    return module ? std::make_shared<ModuleInterface>(module) : nullptr;
}

} // namespace

std::unique_ptr<TIToolServices> makeToolServices(Ide& ide) { return std::make_unique<ToolServicesImpl>(ide); }

} // namespace host
