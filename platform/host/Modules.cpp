#include "Modules.h"

#include "vcl/AnsiText.h"
#include "vcl/Application.h"
#include "Ide.h"
#include "ModuleFiles.h"

#include <QDir>
#include <QFileInfo>

namespace host {

// ---------------------------------------------------------------- Module

Module::Module(Kind kind, QString fileName) : m_kind(kind), m_fileName(std::move(fileName)) {}

Module::~Module()
{
    for (const auto& editor : m_editors)
        editor->detach();
}

std::shared_ptr<IOTAEditor> Module::GetModuleFileEditor(int Index)
{
    if (Ide::instance().testHooks().editorFails(m_fileName, Index))
        throw EAccessViolation(QStringLiteral("Access violation at address 0040A1B2 in module 'qvn-ide'. "
                                              "Read of address 00000000"));
    return m_editors.value(Index);
}

int Module::GetOwnerCount()
{
    int count = 0;
    for (const auto& module : Ide::instance().modules())
        if (auto project = std::dynamic_pointer_cast<ProjectModule>(module); project && project->holds(m_fileName))
            ++count;
    return count;
}

std::shared_ptr<IOTAProject> Module::GetOwner(int Index)
{
    int count = 0;
    for (const auto& module : Ide::instance().modules())
        if (auto project = std::dynamic_pointer_cast<ProjectModule>(module); project && project->holds(m_fileName))
            if (count++ == Index)
                return project;
    return nullptr;
}

bool Module::CloseModule(bool ForceClosed) { return Ide::instance().closeModule(this, ForceClosed); }

bool Module::Save(bool ChangeName, bool ForceSave)
{
    if (!ForceSave && !modified())
        return true;
    if (ChangeName)
        return false; // a new name is asked through the IDE's Save As
    return Ide::instance().saveModule(this);
}

int Module::AddNotifier(const std::shared_ptr<IOTAModuleNotifier>& Notifier)
{
    const int index = m_nextNotifier++;
    m_notifiers.insert(index, Notifier);
    return index;
}

void Module::RemoveNotifier(int Index) { m_notifiers.remove(Index); }

std::shared_ptr<SourceBuffer> Module::source() const
{
    for (const auto& editor : m_editors)
        if (auto buffer = std::dynamic_pointer_cast<SourceBuffer>(editor))
            return buffer;
    return nullptr;
}

std::shared_ptr<FormEditor> Module::form() const
{
    for (const auto& editor : m_editors)
        if (auto form = std::dynamic_pointer_cast<FormEditor>(editor))
            return form;
    return nullptr;
}

EditorBase* Module::editorFor(const QString& fileName) const
{
    for (const auto& editor : m_editors)
        if (sameFile(editor->GetFileName(), fileName))
            return editor.get();
    return nullptr;
}

bool Module::modified() const
{
    for (const auto& editor : m_editors)
        if (editor->GetModified())
            return true;
    return false;
}

void Module::notifyDestroyed()
{
    // A notifier removes itself (and maybe others) while it runs.
    const auto notifiers = m_notifiers;
    for (auto it = notifiers.begin(); it != notifiers.end(); ++it)
        if (m_notifiers.contains(it.key()))
            vcl::guarded(nullptr, [&] { it.value()->Destroyed(); });
    notifyOld(ncModuleDeleted);
}

void Module::notifyRenamed(const QString& newName)
{
    const auto notifiers = m_notifiers;
    for (auto it = notifiers.begin(); it != notifiers.end(); ++it)
        if (m_notifiers.contains(it.key()))
            vcl::guarded(nullptr, [&] { it.value()->ModuleRenamed(newName); });
    notifyOld(ncModuleRenamed);
}

void Module::notifyModified()
{
    const auto notifiers = m_notifiers;
    for (auto it = notifiers.begin(); it != notifiers.end(); ++it)
        if (m_notifiers.contains(it.key()))
            vcl::guarded(nullptr, [&] { it.value()->Modified(); });
}

void Module::notifyOld(TNotifyCode code)
{
    const QList<TIModuleNotifier*> notifiers = m_oldNotifiers;
    for (TIModuleNotifier* notifier : notifiers)
        if (m_oldNotifiers.contains(notifier)) // it may have freed itself meanwhile
            vcl::guarded(nullptr, [&] { notifier->Notify(code); });
}

bool Module::addOldNotifier(TIModuleNotifier* notifier)
{
    if (!notifier || m_oldNotifiers.contains(notifier))
        return false;
    m_oldNotifiers.append(notifier);
    return true;
}

bool Module::removeOldNotifier(TIModuleNotifier* notifier) { return m_oldNotifiers.removeAll(notifier) > 0; }

// ---------------------------------------------------------------- ProjectModule

namespace {

class ModuleInfo : public IOTAModuleInfo {
public:
    explicit ModuleInfo(ProjectModule::Unit unit) : m_unit(std::move(unit)) {}
    QString GetFileName() override { return m_unit.fileName; }
    QString GetName() override { return m_unit.name; }
    QString GetFormName() override { return m_unit.formName; }

private:
    ProjectModule::Unit m_unit;
};

QString relativeTo(const QString& folder, const QString& fileName)
{
    const QString relative = QDir(folder).relativeFilePath(fileName);
    return relative.startsWith(QLatin1String("..")) ? fileName : relative;
}

} // namespace

ProjectModule::ProjectModule(const QString& fileName) : Module(Kind::Project, fileName) {}

bool ProjectModule::builder() const { return fileName().endsWith(QLatin1String(".bpr"), Qt::CaseInsensitive); }

QString ProjectModule::folder() const { return QFileInfo(fileName()).absolutePath(); }

QString ProjectModule::projectText() const
{
    if (builder())
        return m_bprText;
    auto buffer = source();
    return buffer ? buffer->text() : QString();
}

void ProjectModule::setProjectText(const QString& text)
{
    if (builder()) {
        m_bprModified = m_bprModified || text != m_bprText;
        m_bprText = text;
    } else if (auto buffer = source()) {
        buffer->setText(text);
    }
    readUnits();
}

void ProjectModule::readUnits()
{
    m_units.clear();
    const QString dir = folder();
    if (builder()) {
        if (m_bprText.isNull())
            vcl::readAnsiFile(GetFileName(), m_bprText);
        const QStringList sources = parseBuilderProject(m_bprText);
        for (qsizetype i = 1; i < sources.size(); ++i) { // the first is the project's own source
            const QString file = QDir(dir).absoluteFilePath(sources[i]);
            const QFileInfo info(file);
            Unit unit{file, info.completeBaseName(), {}};
            vcl::readAnsiFile(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".dfm"),
                              unit.formName);
            unit.formName = unit.formName.isEmpty() ? QString()
                                                    : unit.formName.section(QLatin1Char(' '), 1, 1).remove(QLatin1Char(':'));
            m_units.append(unit);
        }
        return;
    }
    for (const ProjectUnit& unit : parseDelphiProject(projectText()))
        m_units.append({QDir::cleanPath(QDir(dir).absoluteFilePath(unit.path)), unit.name, unit.formName});
}

bool ProjectModule::holds(const QString& fileName) const
{
    for (const Unit& unit : m_units)
        if (sameFile(unit.fileName, fileName))
            return true;
    return false;
}

QString ProjectModule::displayName() const { return QFileInfo(fileName()).completeBaseName(); }

std::shared_ptr<IOTAModuleInfo> ProjectModule::GetModule(int Index)
{
    if (Index < 0 || Index >= m_units.size())
        return nullptr;
    return std::make_shared<ModuleInfo>(m_units[Index]);
}

void ProjectModule::AddFile(const QString& FileName, bool) { Ide::instance().addToProject(this, FileName); }

void ProjectModule::RemoveFile(const QString& FileName) { Ide::instance().removeFromProject(this, FileName); }

bool ProjectModule::addUnit(const QString& fileName)
{
    if (holds(fileName))
        return false;
    const QFileInfo info(fileName);
    const QString relative = relativeTo(folder(), fileName);
    if (builder()) {
        QStringList sources = parseBuilderProject(m_bprText);
        sources.append(relative);
        setProjectText(setBuilderProjectFiles(m_bprText, sources));
        return true;
    }
    QString formName;
    QString formText;
    if (vcl::readAnsiFile(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".dfm"), formText))
        formName = formText.section(QLatin1Char(' '), 1, 1).remove(QLatin1Char(':')).trimmed();
    setProjectText(addDelphiUnit(projectText(), {info.completeBaseName(), relative, formName}));
    return true;
}

bool ProjectModule::removeUnit(const QString& fileName)
{
    if (!holds(fileName))
        return false;
    if (builder()) {
        QStringList sources = parseBuilderProject(m_bprText);
        const QString relative = relativeTo(folder(), fileName);
        sources.removeIf([&](const QString& s) { return sameFile(s, relative); });
        setProjectText(setBuilderProjectFiles(m_bprText, sources));
        return true;
    }
    setProjectText(removeDelphiUnit(projectText(), QFileInfo(fileName).completeBaseName()));
    return true;
}

// ---------------------------------------------------------------- GroupModule

GroupModule::GroupModule(const QString& fileName) : Module(Kind::Group, fileName) {}

std::shared_ptr<IOTAProject> GroupModule::GetActiveProject() { return active.lock(); }

void GroupModule::SetActiveProject(const std::shared_ptr<IOTAProject>& Project)
{
    active = Project;
    if (auto project = std::dynamic_pointer_cast<ProjectModule>(Project))
        Ide::instance().setActiveProject(project.get());
}

int GroupModule::GetProjectCount() { return static_cast<int>(projectFiles.size()); }

std::shared_ptr<IOTAProject> GroupModule::GetProject(int Index)
{
    return std::dynamic_pointer_cast<IOTAProject>(Ide::instance().moduleOfFile(projectFiles.value(Index)));
}

} // namespace host
