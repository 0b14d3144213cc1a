#pragma once
// Small IDEs behind the Open Tools API for the add-in's tests, and the guard
// that installs one:
// - Ide: modules with editors, the module, action and editor services, and
//   (ToolServicesFake) ToolServices' current file; each call made on the
//   actions is written to a journal.
// - Host: an IDE that only says which it is (its registry key and product).
// - IdeInstalled: puts one into BorlandIDEServices for a scope.
//     fake::IdeInstalled ide(std::make_shared<fake::Host>("Software\\Borland\\Delphi\\5.0", "Delphi"));
#include "ota/ToolsAPI.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace fake {

class Editor : public virtual IOTAEditor {
public:
    explicit Editor(QString fileName) : m_fileName(std::move(fileName)) {}
    QString GetFileName() override { return m_fileName; }
    bool GetModified() override { return false; }
    std::shared_ptr<IOTAModule> GetModule() override { return nullptr; }
    void Show() override { ++shown; }
    int shown = 0;

private:
    QString m_fileName;
};

class FormEditor : public Editor, public IOTAFormEditor {
public:
    using Editor::Editor;
    std::shared_ptr<IOTAComponent> GetRootComponent() override { return nullptr; }
};

// A source editor with its buffer.
class SourceEditor : public Editor, public IOTAEditBuffer {
public:
    SourceEditor(QString fileName, int views) : Editor(std::move(fileName)), views(views) {}
    int GetEditViewCount() override { return views; }
    std::shared_ptr<IOTAEditView> GetEditView(int) override { return nullptr; }
    std::unique_ptr<IOTAEditReader> CreateReader() override { return nullptr; }
    std::unique_ptr<IOTAEditWriter> CreateUndoableWriter() override { return nullptr; }
    TOTACharPos GetBlockStart() override { return {}; }
    void SetBlockStart(const TOTACharPos&) override {}
    TOTACharPos GetBlockAfter() override { return {}; }
    void SetBlockAfter(const TOTACharPos&) override {}
    TOTABlockType GetBlockType() override { return btNonBlock; }
    void SetBlockType(TOTABlockType) override {}
    bool GetBlockVisible() override { return false; }
    void SetBlockVisible(bool) override {}
    int GetLinesInBuffer() override { return 0; }
    bool GetIsReadOnly() override { return readOnly; }
    void SetIsReadOnly(bool ReadOnly) override { readOnly = ReadOnly; }
    std::shared_ptr<IOTAEditView> GetTopView() override { return nullptr; }

    int views;
    bool readOnly = false;
};

class Module : public virtual IOTAModule {
public:
    explicit Module(QString fileName) : m_fileName(std::move(fileName)) {}
    QString GetFileName() override { return m_fileName; }
    int GetModuleFileCount() override { return static_cast<int>(editors.size()); }
    std::shared_ptr<IOTAEditor> GetModuleFileEditor(int Index) override
    {
        if (failingIndexes.contains(Index))
            throw EAccessViolation(QStringLiteral("Access violation at index %1").arg(Index));
        if (brokenIndexes.contains(Index))
            throw std::runtime_error("editor broken");
        return editors.value(Index);
    }
    int GetOwnerCount() override { return static_cast<int>(owners.size()); }
    std::shared_ptr<IOTAProject> GetOwner(int Index) override { return owners.value(Index); }
    bool CloseModule(bool ForceClosed) override
    {
        if (onClose)
            onClose(ForceClosed);
        return true;
    }
    bool Save(bool, bool) override { return true; }
    int AddNotifier(const std::shared_ptr<IOTAModuleNotifier>&) override { return 0; }
    void RemoveNotifier(int) override {}

    QList<std::shared_ptr<IOTAEditor>> editors;
    QSet<int> failingIndexes; // access violation
    QSet<int> brokenIndexes;  // any other failure
    QList<std::shared_ptr<IOTAProject>> owners;
    std::function<void(bool force)> onClose;

private:
    QString m_fileName;
};

class Project : public Module, public IOTAProject {
public:
    using Module::Module;
    int GetModuleCount() override { return 0; }
    std::shared_ptr<IOTAModuleInfo> GetModule(int) override { return nullptr; }
    void AddFile(const QString&, bool) override {}
    void RemoveFile(const QString&) override {}
};

class Group : public Module, public IOTAProjectGroup {
public:
    using Module::Module;
    std::shared_ptr<IOTAProject> GetActiveProject() override
    {
        if (fails)
            throw std::runtime_error("no active project");
        return active;
    }
    void SetActiveProject(const std::shared_ptr<IOTAProject>& Project) override { active = Project; }
    int GetProjectCount() override { return 0; }
    std::shared_ptr<IOTAProject> GetProject(int) override { return nullptr; }

    std::shared_ptr<IOTAProject> active;
    bool fails = false;
};

class TypeLib : public Module, public IOTATypeLibModule {
public:
    using Module::Module;
};

class ToolServicesFake : public TIToolServices {
public:
    QString GetCurrentFile() override { return currentFile; }
    std::shared_ptr<TIModuleInterface> GetModuleInterface(const QString&) override { return nullptr; }
    bool AddNotifier(TIAddInNotifier*) override { return true; }
    bool RemoveNotifier(TIAddInNotifier*) override { return true; }
    QString currentFile;
};

class Ide : public IBorlandIDEServices, public IOTAModuleServices, public IOTAActionServices,
            public IOTAEditorServices {
public:
    // IOTAModuleServices
    std::shared_ptr<IOTAModule> CurrentModule() override { return current; }
    std::shared_ptr<IOTAModule> FindModule(const QString& FileName) override
    {
        if (findAnswer)
            return findAnswer(FileName);
        for (const auto& module : modules)
            if (module->GetFileName().compare(FileName, Qt::CaseInsensitive) == 0)
                return module;
        return nullptr;
    }
    int GetModuleCount() override { return static_cast<int>(modules.size()); }
    std::shared_ptr<IOTAModule> GetModule(int Index) override { return modules.value(Index); }
    // IOTAActionServices
    bool CloseFile(const QString& FileName) override { return act(QStringLiteral("Close ") + FileName); }
    bool OpenFile(const QString& FileName) override { return act(QStringLiteral("Open ") + FileName); }
    bool ReloadFile(const QString& FileName) override
    {
        act(QStringLiteral("Reload ") + FileName);
        if (reloadFails)
            throw std::runtime_error("reload failed");
        return true;
    }
    bool SaveFile(const QString& FileName) override { return act(QStringLiteral("Save ") + FileName); }
    // IOTAEditorServices
    std::shared_ptr<IOTAEditBuffer> TopBuffer() override { return topBuffer; }
    std::shared_ptr<IOTAEditView> TopView() override { return nullptr; }

    QList<std::shared_ptr<IOTAModule>> modules;
    std::shared_ptr<IOTAModule> current;
    std::function<std::shared_ptr<IOTAModule>(const QString&)> findAnswer;
    std::shared_ptr<IOTAEditBuffer> topBuffer;
    bool reloadFails = false;
    QStringList journal;

private:
    bool act(const QString& entry)
    {
        journal << entry;
        return true;
    }
};

class Host : public IBorlandIDEServices, public IOTAServices {
public:
    Host(QString baseKey, QString product) : m_baseKey(std::move(baseKey)), m_product(std::move(product)) {}
    QString GetBaseRegistryKey() override { return m_baseKey; }
    QString GetProductIdentifier() override { return m_product; }
    int AddNotifier(const std::shared_ptr<IOTAIDENotifier>&) override { return 0; }
    void RemoveNotifier(int) override {}

private:
    QString m_baseKey, m_product;
};

// Installs an IDE in BorlandIDEServices, and the tool services in ToolServices
// when given, for the guard's life. Both previous values come back when it
// goes, also when a test ends by an exception, so no later test sees this IDE.
class IdeInstalled {
public:
    explicit IdeInstalled(std::shared_ptr<IBorlandIDEServices> ide, TIToolServices* tools = nullptr)
        : m_previous(std::exchange(BorlandIDEServices, std::move(ide))), m_previousTools(ToolServices)
    {
        if (tools)
            ToolServices = tools;
    }
    ~IdeInstalled()
    {
        BorlandIDEServices = m_previous;
        ToolServices = m_previousTools;
    }
    IdeInstalled(const IdeInstalled&) = delete;
    IdeInstalled& operator=(const IdeInstalled&) = delete;

private:
    std::shared_ptr<IBorlandIDEServices> m_previous;
    TIToolServices* m_previousTools;
};

} // namespace fake
