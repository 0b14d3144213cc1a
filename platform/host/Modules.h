#pragma once
// The modules the IDE has open: units (source, header, form), plain files,
// projects (.dpr, .bpr), project groups (.bpg) and type libraries.
#include "Editors.h"
#include "ProjectFiles.h"
#include "ota/ToolsAPI.h"

#include <QList>
#include <QMap>
#include <memory>

namespace host {

class Module : public virtual IOTAModule, public std::enable_shared_from_this<Module> {
public:
    enum class Kind { Unit, Plain, Project, Group, TypeLib };

    Module(Kind kind, QString fileName);
    ~Module() override;

    Kind kind() const { return m_kind; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }

    // IOTAModule
    QString GetFileName() override { return m_fileName; }
    int GetModuleFileCount() override { return static_cast<int>(m_editors.size()); }
    std::shared_ptr<IOTAEditor> GetModuleFileEditor(int Index) override;
    int GetOwnerCount() override;
    std::shared_ptr<IOTAProject> GetOwner(int Index) override;
    bool CloseModule(bool ForceClosed) override;
    bool Save(bool ChangeName, bool ForceSave) override;
    int AddNotifier(const std::shared_ptr<IOTAModuleNotifier>& Notifier) override;
    void RemoveNotifier(int Index) override;

    void addEditor(std::shared_ptr<EditorBase> editor) { m_editors.append(std::move(editor)); }
    const QList<std::shared_ptr<EditorBase>>& editors() const { return m_editors; }
    std::shared_ptr<SourceBuffer> source() const;       // the first source buffer
    std::shared_ptr<FormEditor> form() const;           // the form, when there is one
    EditorBase* editorFor(const QString& fileName) const; // ignoring case
    bool modified() const;

    // Notifications to the module's notifiers.
    void notifyDestroyed();
    void notifyRenamed(const QString& newName);
    void notifyModified();
    void notifyOld(TNotifyCode code);
    bool addOldNotifier(TIModuleNotifier* notifier);
    bool removeOldNotifier(TIModuleNotifier* notifier);

private:
    Kind m_kind;
    QString m_fileName;
    QList<std::shared_ptr<EditorBase>> m_editors;
    QMap<int, std::shared_ptr<IOTAModuleNotifier>> m_notifiers;
    int m_nextNotifier = 0;
    QList<TIModuleNotifier*> m_oldNotifiers;
};

class ProjectModule : public Module, public IOTAProject {
public:
    explicit ProjectModule(const QString& fileName);

    // The project's units (absolute file names) with their form names.
    struct Unit {
        QString fileName;
        QString name;
        QString formName;
    };
    const QList<Unit>& units() const { return m_units; }
    // Reads the unit list from the project file's text.
    void readUnits();
    bool holds(const QString& fileName) const;
    QString displayName() const;

    int GetModuleCount() override { return static_cast<int>(m_units.size()); }
    std::shared_ptr<IOTAModuleInfo> GetModule(int Index) override;
    void AddFile(const QString& FileName, bool IsUnitOrForm) override;
    void RemoveFile(const QString& FileName) override;

    // Host side of AddFile/RemoveFile: changes the project text; false when
    // nothing changed.
    bool addUnit(const QString& fileName);
    bool removeUnit(const QString& fileName);
    // The text the project file holds (the .dpr source, or the .bpr).
    QString projectText() const;
    void setProjectText(const QString& text);
    bool builder() const;
    // C++Builder: the .bpr's text is not in its file yet.
    bool projectFileModified() const { return m_bprModified; }
    void setProjectFileModified(bool modified) { m_bprModified = modified; }

private:
    QString folder() const;
    QList<Unit> m_units;
    QString m_bprText; // C++Builder: the .bpr, kept beside the project source buffer
    bool m_bprModified = false;
};

class GroupModule : public Module, public IOTAProjectGroup {
public:
    explicit GroupModule(const QString& fileName);

    std::shared_ptr<IOTAProject> GetActiveProject() override;
    void SetActiveProject(const std::shared_ptr<IOTAProject>& Project) override;
    int GetProjectCount() override;
    std::shared_ptr<IOTAProject> GetProject(int Index) override;

    QStringList projectFiles; // absolute
    std::weak_ptr<IOTAProject> active;
};

class TypeLibModule : public Module, public IOTATypeLibModule {
public:
    explicit TypeLibModule(const QString& fileName) : Module(Kind::TypeLib, fileName) {}
};

} // namespace host
