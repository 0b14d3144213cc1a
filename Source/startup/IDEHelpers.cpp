/*
 * Answers questions about open files, modules, editors and projects by asking the IDE's services
 * afresh on each call, since nothing is cached here. The lookups build on each other: a file name
 * leads to a module, the module to its editors, and an editor is tested for the interface the
 * caller wants. A missing service or match mostly ends in null or an empty string. Reloading and
 * reopening sit on top of these lookups and change what the IDE has open.
 */
#include "IDEHelpers.h"

#include "uQVNConsts.h"
#include "uQVNUtils.h"

#include "vcl/Application.h"
#include "vcl/Component.h"
#include "win/Files.h"
#include "win/System.h"

#include <QWidget>

namespace {

// The extension with its dot ("" when the name has none), as file names end.
QString extensionOf(const QString& fileName)
{
    // The dot counts only after the last "/": "/a.b/c" has its dot at 2 and its slash at 4, so the
    // result is empty. With neither present both searches give -1, which is empty too.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > fileName.lastIndexOf(QLatin1Char('/')) ? fileName.mid(dot) : QString();
}

QString withExtension(const QString& fileName, const QString& extension)
{
    // Cuts by length, so only the last extension goes: "Unit1.dfm" has 9 characters, 4 of them the
    // extension, which leaves "Unit1" for the new one. A name without an extension just gets it
    // appended.
    return fileName.left(fileName.size() - extensionOf(fileName).size()) + extension;
}

bool sameIgnoringCase(const QString& a, const QString& b) { return QVNSameName(a, b); }

bool isCppFile(const QString& fileName) { return sameIgnoringCase(extensionOf(fileName), QStringLiteral(".cpp")); }

// Empty without ToolServices, which callers treat the same as no current file.
QString currentToolFile() { return ToolServices ? ToolServices->GetCurrentFile() : QString(); }

template <class T>
std::shared_ptr<T> service()
{
    return Supports<T>(BorlandIDEServices);
}

// The first of the module's editors that offers T.
template <class T>
std::shared_ptr<T> firstEditorOffering(const std::shared_ptr<IOTAModule>& module)
{
    // Goes through GetModuleFileEditor so that an index failing with an access violation does not
    // end the search.
    for (int i = 0; i < module->GetModuleFileCount(); ++i)
        if (auto editor = Supports<T>(TIDEHelper::GetModuleFileEditor(module, i)))
            return editor;
    return nullptr;
}

// Thaws the desktop's drawing however the frozen work ends.
class FrozenDesktop {
public:
    FrozenDesktop() { win::freezeDesktopDrawing(true); }
    ~FrozenDesktop() { win::freezeDesktopDrawing(false); }
    // A copy would thaw the desktop when it is destroyed, while the original still needs it
    // frozen.
    FrozenDesktop(const FrozenDesktop&) = delete;
    FrozenDesktop& operator=(const FrozenDesktop&) = delete;
};

} // namespace

// ---------------------------------------------------------------- TIDE

std::shared_ptr<IOTAActionServices> TIDE::ActionServices() { return service<IOTAActionServices>(); }
std::shared_ptr<IOTAEditorServices> TIDE::EditorServices() { return service<IOTAEditorServices>(); }
std::shared_ptr<IOTAModuleServices> TIDE::ModuleServices() { return service<IOTAModuleServices>(); }
std::shared_ptr<INTAServices> TIDE::NTAServices() { return service<INTAServices>(); }
std::shared_ptr<IOTAServices> TIDE::Services() { return service<IOTAServices>(); }

// ---------------------------------------------------------------- TIDEHelper

QString TIDEHelper::GetCurrentFileName()
{
    const QString fileName = currentToolFile();
    // For a .cpp the result is empty when there is no top buffer; the .cpp name itself is not used
    // as a fallback.
    return isCppFile(fileName) ? GetTopBufferFileName() : fileName;
}

QString TIDEHelper::GetCurrentModuleFileName()
{
    const auto modules = TIDE::ModuleServices();
    const auto current = modules ? modules->CurrentModule() : nullptr;
    return current ? current->GetFileName() : QString();
}

std::shared_ptr<IOTAProjectGroup> TIDEHelper::GetProjectGroup()
{
    const auto modules = TIDE::ModuleServices();
    if (!modules)
        return nullptr;
    for (int i = 0; i < modules->GetModuleCount(); ++i)
        if (auto group = Supports<IOTAProjectGroup>(modules->GetModule(i)))
            return group;
    return nullptr;
}

std::shared_ptr<IOTAProject> TIDEHelper::GetActiveProject()
{
    // The group's answer is final, even when it is null. Only a missing group or an exception
    // leads to the scan below, which takes the first module that is a project.
    if (const auto group = GetProjectGroup()) {
        try {
            return group->GetActiveProject();
        } catch (const std::exception&) {
            // A group that cannot name its active project is passed over.
        }
    }
    const auto modules = TIDE::ModuleServices();
    if (!modules)
        return nullptr;
    for (int i = 0; i < modules->GetModuleCount(); ++i)
        if (auto project = Supports<IOTAProject>(modules->GetModule(i)))
            return project;
    return nullptr;
}

QString TIDEHelper::GetActiveProjectFileName()
{
    const auto project = GetActiveProject();
    return project ? project->GetFileName() : QString();
}

std::shared_ptr<IOTAModule> TIDEHelper::FindModule(const QString& FileName)
{
    const auto modules = TIDE::ModuleServices();
    if (!modules)
        return nullptr;
    // The IDE's answer is not taken on trust: a module under another name is dropped and the scan
    // below decides.
    if (auto module = modules->FindModule(FileName); module && sameIgnoringCase(module->GetFileName(), FileName))
        return module;
    for (int i = modules->GetModuleCount() - 1; i >= 0; --i)
        if (auto module = modules->GetModule(i); module && module->GetFileName() == FileName)
            return module;
    return nullptr;
}

std::shared_ptr<IOTAProject> TIDEHelper::FindProject(const QString& FileName)
{
    return Supports<IOTAProject>(FindModule(FileName));
}

std::shared_ptr<IOTAEditor> TIDEHelper::GetModuleFileEditor(const std::shared_ptr<IOTAModule>& Module, int Index)
{
    // Only access violations are absorbed; any other exception reaches the caller.
    try {
        return Module->GetModuleFileEditor(Index);
    } catch (const EAccessViolation&) {
    }
    try {
        return Module->GetModuleFileEditor(Index + 1);
    } catch (const EAccessViolation&) {
        return nullptr;
    }
}

std::shared_ptr<IOTAEditor> TIDEHelper::FindModuleEditor(const std::shared_ptr<IOTAModule>& Module,
                                                         const QString& FileName)
{
    // An empty name is refused up front, since it would otherwise match an editor that has no file
    // name.
    if (!Module || FileName.isEmpty())
        return nullptr;
    for (int i = 0; i < Module->GetModuleFileCount(); ++i)
        if (auto editor = GetModuleFileEditor(Module, i); editor && sameIgnoringCase(editor->GetFileName(), FileName))
            return editor;
    return nullptr;
}

std::shared_ptr<IOTAEditor> TIDEHelper::FindEditor(const QString& FileName)
{
    // Once the file has a module of its own, that module's answer is final, even when it is null;
    // the wider searches are for files without one.
    if (const auto module = FindModule(FileName))
        return FindModuleEditor(module, FileName);
    const QString unitExtension = QVNConsts()->UnitExtension;
    // Skipped for a file that already has the unit extension, as its module was just looked up in
    // vain. With ".pas" as that extension, "Unit1.dfm" is searched for among the editors of
    // "Unit1.pas".
    if (!sameIgnoringCase(extensionOf(FileName), unitExtension)) {
        if (auto editor = FindModuleEditor(FindModule(withExtension(FileName, unitExtension)), FileName))
            return editor;
    }
    const auto modules = TIDE::ModuleServices();
    if (!modules)
        return nullptr;
    for (int i = 0; i < modules->GetModuleCount(); ++i)
        if (auto editor = FindModuleEditor(modules->GetModule(i), FileName))
            return editor;
    return nullptr;
}

std::shared_ptr<IOTAFormEditor> TIDEHelper::GetFormEditor(const std::shared_ptr<IOTAModule>& Module)
{
    // A null module is a caller's error and raises, whereas a null result means that the module
    // has no such editor.
    if (!Module)
        throw EAssertionFailed(QStringLiteral("Assertion failure"));
    return firstEditorOffering<IOTAFormEditor>(Module);
}

std::shared_ptr<IOTASourceEditor> TIDEHelper::GetSourceEditor(const std::shared_ptr<IOTAModule>& Module)
{
    if (!Module)
        throw EAssertionFailed(QStringLiteral("Assertion failure"));
    return firstEditorOffering<IOTASourceEditor>(Module);
}

std::shared_ptr<IOTAEditor> TIDEHelper::GetCurrentEditor()
{
    const QString fileName = currentToolFile();
    if (fileName.isEmpty())
        return nullptr;
    // As in GetCurrentFileName, a .cpp means the front buffer, which may be its header.
    if (isCppFile(fileName)) {
        const auto editors = TIDE::EditorServices();
        return editors ? editors->TopBuffer() : nullptr;
    }
    const auto modules = TIDE::ModuleServices();
    const auto module = modules ? modules->CurrentModule() : nullptr;
    if (!module)
        return nullptr;
    if (auto editor = FindModuleEditor(module, fileName))
        return editor;
    // No editor carries the current file's name, so the module's first one stands in for it.
    return module->GetModuleFileCount() > 0 ? GetModuleFileEditor(module, 0) : nullptr;
}

QString TIDEHelper::GetTopBufferFileName()
{
    const auto editors = TIDE::EditorServices();
    const auto buffer = editors ? editors->TopBuffer() : nullptr;
    return buffer ? buffer->GetFileName() : QString();
}

int TIDEHelper::GetModuleOwnerCount(const std::shared_ptr<IOTAModule>& Module) { return Module->GetOwnerCount(); }

std::shared_ptr<IOTAModule> TIDEHelper::GetModuleOwner(const std::shared_ptr<IOTAModule>& Module, int Index)
{
    return Module->GetOwner(Index);
}

bool TIDEHelper::SaveFile(const QString& FileName)
{
    const auto actions = TIDE::ActionServices();
    // False also when the IDE offers no action services.
    return actions && actions->SaveFile(FileName);
}

void TIDEHelper::ReloadFile(const QString& FileName)
{
    const auto actions = TIDE::ActionServices();
    if (!actions)
        return;
    // A file gone from the disk cannot be reloaded; not every IDE says so.
    if (!win::fileExists(FileName)) {
        actions->CloseFile(FileName);
        return;
    }
    try {
        if (const auto module = FindModule(FileName); Supports<IOTATypeLibModule>(module))
            ReopenModule(module);
        else
            actions->ReloadFile(FileName);
    } catch (...) {
        // Checked again because the file can vanish while the reload is running.
        if (!win::fileExists(FileName)) {
            actions->CloseFile(FileName);
            return;
        }
        // Done before the error is passed on, so the buffer matches the disk even though the
        // reload failed.
        SetReadOnly(FileName, !IsWriteable(FileName));
        throw;
    }
}

void TIDEHelper::ShowFile(const QString& FileName, bool OnlyIfVisible)
{
    const auto editor = FindEditor(FileName);
    if (!editor)
        return;
    // The view count applies to source editors alone; a form editor is shown whatever
    // OnlyIfVisible says.
    if (const auto source = Supports<IOTASourceEditor>(editor); source && OnlyIfVisible && source->GetEditViewCount() == 0)
        return;
    editor->Show();
}

void TIDEHelper::SetReadOnly(const QString& FileName, bool ReadOnly)
{
    // Does nothing when the file has no editor or its editor is not an edit buffer.
    if (const auto buffer = Supports<IOTAEditBuffer>(FindEditor(FileName)))
        buffer->SetIsReadOnly(ReadOnly);
}

QWidget* TIDEHelper::FindTypeLibEditForm()
{
    for (QWidget* form : vcl::Application::Forms())
        if (vcl::isClass(form, QStringLiteral("TTypeLibEditForm")))
            return form;
    return nullptr;
}

void TIDEHelper::ReopenModule(const std::shared_ptr<IOTAModule>& Module)
{
    // Everything needed later is read before CloseModule, because afterwards the module can no
    // longer be asked for its names or views.
    QString sourceFileName;
    bool sourceInView = false;
    if (const auto source = GetSourceEditor(Module)) {
        sourceFileName = source->GetFileName();
        sourceInView = source->GetEditViewCount() > 0;
    }
    const QWidget* typeLibEditor = FindTypeLibEditForm();
    const bool typeLibEditorVisible = typeLibEditor && typeLibEditor->isVisible();
    const QString fileName = Module->GetFileName();
    const auto actions = TIDE::ActionServices();

    // Declared after the queries, so drawing stops only for the closing and reopening; it resumes
    // on every return and on an exception.
    const FrozenDesktop frozen;
    Module->CloseModule(true);
    if (!actions)
        return;
    actions->OpenFile(fileName);
    if (sourceFileName.isEmpty())
        return;
    actions->OpenFile(sourceFileName);
    // The source stays open if either it or the type library editor was visible before; otherwise
    // it is closed again.
    if (!typeLibEditorVisible && !sourceInView)
        actions->CloseFile(sourceFileName);
}
