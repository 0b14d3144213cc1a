/*
 * Runs the IDE session: it keeps the list of open modules, the windows that show them, and what
 * add-ins have registered (wizards, notifiers, key bindings, to-do managers). A file name is first
 * resolved to its module; openFile reads it, announces it and goes through showModule to
 * showEditor, which picks the window. closeModule takes the same things down again, and the
 * services near the end mostly find a module by name and hand it to these methods. The current
 * module and the active project are weak references, so the module list decides what is open.
 * create must come first, as it sets the globals, and shutdown runs once, in a fixed order.
 */
#include "Ide.h"

#include "vcl/Application.h"
#include "vcl/ComCtrls.h"
#include "EditWindow.h"
#include "vcl/ImageList.h"
#include "KeyBindings.h"
#include "LineBreaks.h"
#include "MainWindow.h"
#include "ModuleFiles.h"
#include "vcl/Prompts.h"
#include "ToolServices.h"
#include "Windows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QWindow>
#include <utility>

namespace host {

namespace {

// Does not own the object: create sets it and the destructor clears it, so instance() is valid
// between the two.
Ide* g_ide = nullptr;

} // namespace

// ---------------------------------------------------------------- life

Ide::Ide(const Profile& profile) : m_profile(profile) {}

// The order matters here. g_ide is set before the windows are built, so instance() already works
// in their constructors, and the first edit window is made before the key bindings exist, which is
// why newEditWindow tests m_keyBindings. The service globals are published last, when everything
// behind them is in place.
std::shared_ptr<Ide> Ide::create(const Profile& profile)
{
    std::shared_ptr<Ide> ide(new Ide(profile));
    g_ide = ide.get();
    vcl::Application::instance().Title = profile.productIdentifier;
    ide->m_main = new MainWindow(*ide);
    ide->newEditWindow();
    ide->m_projectManager = new ProjectManagerForm(*ide);
    ide->m_toDo = new ToDoWindow(*ide);
    vcl::Application::instance().SetMainForm(ide->m_main);
    // The lambda captures a raw pointer because a shared one would keep the Ide alive through its
    // own connection. The Ide is also the connection's context object, so the connection ends with
    // it.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, ide.get(), [raw = ide.get()](QWindow* window) {
        if (!window || raw->m_shutDown) // the windows go during shut-down
            return;
        for (EditWindow* edit : raw->editWindows())
            if (window == edit->windowHandle()) {
                // m_frontView is whatever was focused last, designer or code window, while
                // m_frontEdit moves with code windows alone. So editWindow() still answers with
                // the last code window while a form has the focus, and toggleFormUnit can tell
                // which of the two is in front.
                raw->m_frontView = edit;
                raw->m_frontEdit = edit;
                // An edit window with no buffer, or with one whose module has been detached,
                // leaves the current module as it was.
                if (auto buffer = edit->topBuffer(); buffer && buffer->module())
                    raw->setCurrentModule(buffer->module());
            }
        for (const QPointer<FormView>& view : std::as_const(raw->m_formViews))
            if (view && window == view->windowHandle())
                raw->m_frontView = view.data();
    });
    ide->m_toolServices = makeToolServices(*ide);
    ide->m_keyBindings = std::make_unique<KeyBindings>(*ide);
    BorlandIDEServices = ide;
    ToolServices = ide->m_toolServices.get();
    return ide;
}

Ide& Ide::instance()
{
    Q_ASSERT(g_ide);
    return *g_ide;
}

// Does nothing more in shutdown when that has already been called explicitly.
Ide::~Ide()
{
    shutdown();
    if (g_ide == this)
        g_ide = nullptr;
}

void Ide::shutdown()
{
    if (m_shutDown)
        return;
    // Set before anything is torn down: a nested call returns at once, and the focus handler
    // ignores the focus changes that closing windows cause.
    m_shutDown = true;
    // Add-ins first, while everything they hooked still exists.
    terminateAddins();
    m_wizards.clear();
    // Modules report their end while the windows and the module list are still there; the notifier
    // lists are emptied afterwards.
    for (const auto& module : m_modules)
        module->notifyDestroyed();
    m_notifiers.clear();
    m_toDoManagers.clear();
    if (m_keyBindings)
        m_keyBindings->clear();
    BorlandIDEServices.reset();
    ToolServices = nullptr;
    delete m_toDo;
    delete m_projectManager;
    // editWindows() returns its own list of live windows, so deleting them does not disturb the
    // loop.
    for (EditWindow* edit : editWindows())
        delete edit;
    // A view destroyed earlier has left a null QPointer here, and deleting null does nothing.
    for (auto& view : m_formViews)
        delete view.data();
    for (auto& form : m_typeLibForms)
        delete form.data();
    delete m_main;
    m_toDo = nullptr;
    m_projectManager = nullptr;
    m_editWindows.clear();
    m_main = nullptr;
    // The modules go after the windows, because the windows show documents that belong to the
    // modules' buffers.
    m_modules.clear();
}

void Ide::terminateAddins()
{
    // The list is emptied before the first call, so a second call finds nothing to run, and a
    // procedure that touches the list does not disturb this loop.
    const QList<TWizardTerminateProc> procs = std::exchange(m_terminateProcs, {});
    for (TWizardTerminateProc terminate : procs)
        vcl::guarded(nullptr, [&] { terminate(); });
}

// ---------------------------------------------------------------- opening

std::shared_ptr<Module> Ide::moduleOfFile(const QString& fileName) const
{
    // Matches the module's own name or the file of one of its editors, so Unit1.dfm finds the
    // module of an open Unit1.pas. FindModule is stricter and compares the module's own name
    // alone.
    for (const auto& module : m_modules)
        if (sameFile(module->GetFileName(), fileName) || module->editorFor(fileName))
            return module;
    return nullptr;
}

// Returns the module already open for the file, or reads a new one. Throws IdeError when the file
// does not exist, and returns null when a notifier refuses the opening. With show false, no window
// is brought up.
std::shared_ptr<Module> Ide::openFile(const QString& requested, bool show)
{
    QString fileName = QFileInfo(requested).absoluteFilePath();
    // Keeps the file that was asked for, since fileName may be switched to the unit below. Asked
    // for Unit1.dfm with Unit1.pas beside it, the module is read from Unit1.pas but the form is
    // what gets shown.
    QString front = fileName;
    const QString ext = extensionOf(fileName);
    // A form or header opens through its unit (a header's unit is its .cpp).
    QStringList unitExtensions;
    // The profile's own unit extension is tried first, then the other language's, and the first
    // that exists on disk wins. When neither exists, fileName stays the .dfm and is opened by
    // itself.
    if (ext == QLatin1String("dfm"))
        unitExtensions = {m_profile.unitExtension, m_profile.delphi ? QStringLiteral(".cpp") : QStringLiteral(".pas")};
    else if (ext == QLatin1String("h"))
        unitExtensions = {QStringLiteral(".cpp")};
    for (const QString& unitExtension : unitExtensions) {
        const QString unit = withExtension(fileName, unitExtension);
        if (QFile::exists(unit)) {
            fileName = unit;
            break;
        }
    }
    // An open module is not read again and sends no notifications; at most its window comes to the
    // front. If it has no editor for the requested file, showModule chooses what to show.
    if (auto open = moduleOfFile(fileName)) {
        if (show) {
            EditorBase* editor = open->editorFor(front);
            editor ? showEditor(editor) : showModule(open.get());
        }
        return open;
    }
    if (!QFileInfo::exists(fileName))
        throw IdeError(QStringLiteral("File not found: '%1'").arg(fileName));
    // Asked before anything is read or listed, so a refusal leaves no trace.
    if (!notifyFile(fnFileOpening, fileName))
        return nullptr;
    std::shared_ptr<Module> module = readModule(m_profile, fileName);
    // Listed before the group's projects are opened below, because the nested openFile calls look
    // for the group through projectGroup().
    m_modules.append(module);
    if (auto project = std::dynamic_pointer_cast<ProjectModule>(module)) {
        auto group = projectGroup();
        // Without a group, the project opened last becomes the active one. With a group, a newly
        // opened project is active only while the group has no live active project.
        if (!group)
            m_activeProject = project;
        else if (!group->active.lock())
            group->active = project;
    }
    if (auto group = std::dynamic_pointer_cast<GroupModule>(module)) {
        // A group opens its projects; the first becomes active.
        for (const QString& projectFile : group->projectFiles)
            if (QFile::exists(projectFile))
                if (auto project = std::dynamic_pointer_cast<ProjectModule>(openFile(projectFile, false));
                    project && !group->active.lock()) {
                    // A project read by the nested openFile has normally been made the group's
                    // active one there already. This covers a project that was open before the
                    // group: openFile returns it early, without reaching that code.
                    group->active = project;
                    m_activeProject = project;
                }
    }
    // Sent once the module is listed, so a listener can look it up. A group's projects have been
    // announced by now, before the group itself.
    notifyIdeFile(ofnFileOpened, fileName);
    notifyFile(module->kind() == Module::Kind::Project ? fnProjectOpened : fnFileOpened, fileName);
    emit modulesChanged();
    if (show) {
        EditorBase* editor = module->editorFor(front);
        editor ? showEditor(editor) : showModule(module.get());
    }
    return module;
}

void Ide::showModule(Module* module)
{
    if (module->kind() == Module::Kind::TypeLib) {
        // The QPointer turns null when the form is destroyed, so the next request builds a new
        // one; otherwise the same form is reused.
        QPointer<TypeLibEditForm>& form = m_typeLibForms[module];
        if (!form)
            form = new TypeLibEditForm(*this, module->GetFileName());
        form->show();
        form->raise();
        setCurrentModule(module);
        return;
    }
    if (module->kind() == Module::Kind::Group) {
        setCurrentModule(module);
        m_projectManager->show();
        return;
    }
    // The source is preferred: a unit with a form opens in the code editor, and the form is shown
    // here only for a module without source.
    if (auto source = module->source())
        showEditor(source.get());
    else if (auto form = module->form())
        showEditor(form.get());
}

void Ide::showEditor(EditorBase* editor)
{
    // An editor that outlived its module has had detach() called on it and has nothing to show.
    Module* module = editor->module();
    if (!module)
        return;
    if (auto* form = dynamic_cast<FormEditor*>(editor)) {
        // There is one designer per module, made on first use. It is placed only then, so a
        // position the user gave it later is kept.
        QPointer<FormView>& view = m_formViews[module];
        if (!view) {
            view = new FormView(*this, module->form());
            // The designer opens over the code editor, as the IDE places it.
            view->move(editWindow()->geometry().topLeft() + QPoint(60, 40));
        }
        view->show();
        view->raise();
        view->activateWindow();
        setCurrentModule(module);
        // Sent on each request to show the form, even when its module was already current.
        formSelected(form);
        return;
    }
    if (auto* buffer = dynamic_cast<SourceBuffer*>(editor)) {
        editWindow()->showBuffer(std::static_pointer_cast<SourceBuffer>(buffer->shared_from_this()));
        setCurrentModule(module);
    }
}

// Shows the form unless it is already in front, in which case it shows the source. A form that is
// visible but behind the code window is therefore raised first. A module without a form goes to
// its source.
void Ide::toggleFormUnit()
{
    auto module = currentModule();
    if (!module)
        return;
    auto form = module->form();
    const QPointer<FormView> view = m_formViews.value(module.get());
    const bool formInFront = view && view->isVisible() && view == m_frontView;
    if (form && !formInFront)
        showEditor(form.get());
    else if (auto source = module->source())
        showEditor(source.get());
}

void Ide::setCurrentModule(Module* module)
{
    auto current = module ? module->shared_from_this() : nullptr;
    // The signal is sent on a real change alone, so callers may set the same module repeatedly.
    if (current == m_current.lock())
        return;
    m_current = current;
    emit currentModuleChanged();
}

std::shared_ptr<SourceBuffer> Ide::topBuffer() const
{
    EditWindow* front = editWindow();
    return front ? front->topBuffer() : nullptr;
}

// The edit window last focused or created, or the first one left when that has gone. Null when
// there is none.
EditWindow* Ide::editWindow() const
{
    if (m_frontEdit)
        return m_frontEdit;
    const QList<EditWindow*> windows = editWindows();
    return windows.isEmpty() ? nullptr : windows.first();
}

// Skips windows already destroyed and returns a separate list, so callers may close or delete
// windows while walking it.
QList<EditWindow*> Ide::editWindows() const
{
    QList<EditWindow*> windows;
    for (const QPointer<EditWindow>& window : m_editWindows)
        if (window)
            windows.append(window);
    return windows;
}

EditWindow* Ide::newEditWindow()
{
    // Must be read before m_frontEdit changes; afterwards topBuffer() would ask the new, still
    // empty window.
    std::shared_ptr<SourceBuffer> shown = topBuffer();
    auto* window = new EditWindow(*this, m_nextEditWindow++);
    // The first window does not get WA_DeleteOnClose, as it is where the buffers of the other
    // windows are kept.
    if (!m_editWindows.isEmpty()) {
        // Another view: it goes when closed; what only it showed stays open in the first.
        window->setAttribute(Qt::WA_DeleteOnClose);
        connect(window, &EditWindow::closing, this, [this, window] { editWindowClosing(window); });
    }
    m_editWindows.append(window);
    m_frontEdit = window;
    if (m_keyBindings)
        m_keyBindings->addWindow(window);
    if (shown)
        window->showBuffer(shown);
    return window;
}

void Ide::editWindowClosing(EditWindow* window)
{
    // Taken out first, so that the window chosen below to receive the buffers cannot be the
    // closing one. With windows A and B open, closing B leaves A in the list, and A keeps B's
    // buffers.
    m_editWindows.removeAll(window);
    if (m_frontEdit == window)
        m_frontEdit = nullptr;
    EditWindow* first = editWindows().value(0);
    if (!first)
        return;
    for (const auto& buffer : window->buffers())
        first->keepBuffer(buffer);
    // The relinking waits for the destroyed signal, because at the closing signal the window still
    // exists.
    connect(window, &QObject::destroyed, this, [this] {
        for (EditWindow* remaining : editWindows())
            remaining->relinkBuffers();
    });
}

// The group's active project wins; m_activeProject counts when there is no group or its active
// project has gone.
std::shared_ptr<ProjectModule> Ide::activeProject() const
{
    if (auto group = projectGroup())
        if (auto active = std::dynamic_pointer_cast<ProjectModule>(group->active.lock()))
            return active;
    return m_activeProject.lock();
}

void Ide::setActiveProject(ProjectModule* project)
{
    // Both places are set, since activeProject() reads the group first and falls back to the
    // member once the group is closed. The project must not be null.
    m_activeProject = std::static_pointer_cast<ProjectModule>(project->shared_from_this());
    if (auto group = projectGroup())
        group->active = m_activeProject;
    emit modulesChanged();
}

std::shared_ptr<GroupModule> Ide::projectGroup() const
{
    for (const auto& module : m_modules)
        if (auto group = std::dynamic_pointer_cast<GroupModule>(module))
            return group;
    return nullptr;
}

// ---------------------------------------------------------------- closing, saving

void Ide::closeWindowsOf(Module* module)
{
    // A buffer can be in several edit windows at once, so each window is asked to let go of it.
    for (const auto& editor : module->editors())
        if (auto buffer = std::dynamic_pointer_cast<SourceBuffer>(editor))
            for (EditWindow* edit : editWindows())
                edit->closeBuffer(buffer.get());
    // take also removes the entry, so no key is left pointing to a module that is about to go.
    if (auto view = m_formViews.take(module))
        delete view.data();
    if (auto form = m_typeLibForms.take(module))
        delete form.data();
}

bool Ide::closeModule(Module* module, bool force)
{
    // Keeps the module alive to the end of the method: the list's reference is dropped below while
    // the module is still used. The method returns false if the module is not open or the user
    // cancels here or in a nested close.
    std::shared_ptr<Module> keep = module->shared_from_this();
    if (!m_modules.contains(keep))
        return false;
    if (!force && module->modified()) {
        const int answer = vcl::prompts().messageBox(
            QStringLiteral("Save changes to %1?").arg(QFileInfo(module->GetFileName()).fileName()),
            m_profile.productIdentifier, vcl::MB_YESNOCANCEL | vcl::MB_ICONQUESTION);
        if (answer == vcl::IDCANCEL)
            return false;
        if (answer == vcl::IDYES && !saveModule(module))
            return false;
    }
    // A project closes with its units; a group with its projects.
    if (auto group = std::dynamic_pointer_cast<GroupModule>(keep))
        for (const QString& projectFile : group->projectFiles)
            if (auto project = moduleOfFile(projectFile))
                if (!closeModule(project.get(), force))
                    return false;
    // The force flag is passed down, so a forced close asks about no unit either. A unit with more
    // than one owner stays open for the others. If the user cancels partway, what was closed
    // before stays closed and the project remains open.
    if (auto project = std::dynamic_pointer_cast<ProjectModule>(keep))
        for (const auto& unit : project->units())
            if (auto open = moduleOfFile(unit.fileName); open && open->GetOwnerCount() == 1)
                if (!closeModule(open.get(), force))
                    return false;
    // Sent while the module is still listed and its windows exist. The answer is not used, so a
    // notifier cannot stop the close at this point.
    notifyIdeFile(ofnFileClosing, module->GetFileName());
    notifyFile(module->kind() == Module::Kind::Project ? fnProjectClosing : fnFileClosing, module->GetFileName());
    closeWindowsOf(module);
    module->notifyDestroyed();
    m_modules.removeAll(keep);
    // Runs after the module's windows are closed, so topBuffer() gives what the user now sees, or
    // null.
    if (m_current.lock() == keep)
        setCurrentModule(topBuffer() ? topBuffer()->module() : nullptr);
    if (m_activeProject.lock() == keep) {
        m_activeProject.reset();
        // The closing project has already left the list, so it cannot be picked again; the first
        // project still open takes over.
        for (const auto& other : m_modules)
            if (auto project = std::dynamic_pointer_cast<ProjectModule>(other)) {
                m_activeProject = project;
                break;
            }
    }
    emit modulesChanged();
    return true;
}

// Each successful close removes at least one module, so the loop ends. A cancel stops it and
// leaves the modules not yet closed open.
bool Ide::closeAll()
{
    // A project closes with its units, so take whatever is still open each time.
    while (!m_modules.isEmpty())
        if (!closeModule(m_modules.first().get(), false))
            return false;
    return true;
}

// An empty or unchanged name writes the module in place. Another name is a Save As, which renames
// the files, adapts the name inside the text, writes, and then updates the projects, in that
// order.
bool Ide::saveModule(Module* module, const QString& newFileName)
{
    if (newFileName.isEmpty() || sameFile(newFileName, module->GetFileName())) {
        writeModule(*module);
        return true;
    }
    // Save As: every file of the module takes the new base name.
    const QString oldName = module->GetFileName();
    // Needs the old module name to work out each new file name, so the module itself is renamed
    // after this loop. The buffers count as modified because their new files do not hold the text
    // yet.
    for (const auto& editor : module->editors()) {
        editor->SetFileName(renamedModuleFile(editor->GetFileName(), oldName, newFileName));
        if (auto buffer = std::dynamic_pointer_cast<SourceBuffer>(editor))
            buffer->SetModified(true);
    }
    module->setFileName(QFileInfo(newFileName).absoluteFilePath());
    // Drops the last suffix alone: Main.Form.pas gives Main.Form.
    const QString newName = QFileInfo(newFileName).completeBaseName();
    if (auto project = dynamic_cast<ProjectModule*>(module); project && project->builder()) {
        project->setProjectFileModified(true);
    } else if (project) {
        project->setProjectText(renameDelphiProject(project->projectText(), newName));
    } else if (auto source = module->source(); source && extensionOf(source->GetFileName()) == QLatin1String("pas")) {
        // The text is set only when the renaming altered it, since setText replaces the whole
        // buffer and adds an undo step.
        if (const QString text = source->text(), renamed = renamePascalUnit(text, newName); renamed != text)
            source->setText(renamed);
    }
    writeModule(*module);
    // Projects holding the unit now list the new file.
    for (const auto& other : m_modules)
        if (auto project = std::dynamic_pointer_cast<ProjectModule>(other); project && project->holds(oldName)) {
            // Works on the project directly rather than through removeFromProject and
            // addToProject, so a rename is not announced as a removal and an addition, and no
            // notifier can refuse half of it.
            project->removeUnit(oldName);
            project->addUnit(module->GetFileName());
        }
    // Told after the write, when the files exist under their new names and the projects list them.
    module->notifyRenamed(module->GetFileName());
    for (EditWindow* edit : editWindows())
        edit->refreshTabs();
    emit modulesChanged();
    return true;
}

bool Ide::reloadModule(Module* module, const QString& fileName)
{
    // A type library itself is closed and reopened, never reloaded in place;
    // its _TLB source is a text like any other.
    if (module->kind() == Module::Kind::TypeLib && sameFile(fileName, module->GetFileName()))
        throw IdeError(QStringLiteral("A type library cannot be reloaded; close and reopen it"));
    // Unsaved text is the user's. It stays while its file holds what it was
    // read from; a file changed on disk replaces it only when the user says so.
    const auto editors = module->editors();
    // Both conditions must hold for the same editor. Unsaved text over an untouched file, or a
    // changed file under an unmodified editor, raises no question.
    const bool unsavedChangedOnDisk = std::any_of(editors.begin(), editors.end(), [](const auto& editor) {
        return editor->GetModified() && editor->diskChanged();
    });
    const bool replace =
        unsavedChangedOnDisk &&
        vcl::prompts().messageBox(QStringLiteral("%1 has changed on disk and has unsaved changes in the editor. Reload "
                                                 "it and lose your changes?")
                                      .arg(QFileInfo(module->GetFileName()).fileName()),
                                  m_profile.productIdentifier, vcl::MB_YESNO | vcl::MB_ICONWARNING) == vcl::IDYES;
    // Runs whatever the answer was: choosing No still rereads the module, with the flag that tells
    // it not to replace.
    rereadModule(*module, !replace);
    if (auto view = m_formViews.value(module))
        view->refresh();
    emit modulesChanged();
    // False in one case alone: there was a conflict and the user kept the unsaved text. Without a
    // conflict replace is false too, but the result is true.
    return replace || !unsavedChangedOnDisk;
}

// ---------------------------------------------------------------- projects

bool Ide::addToProject(ProjectModule* project, const QString& fileName)
{
    const QString file = QFileInfo(fileName).absoluteFilePath();
    // False means nothing was added: the project holds the file already or, below, a notifier
    // refused.
    if (project->holds(file))
        return false;
    if (!notifyFile(fnAddedToProject, file))
        return false;
    project->addUnit(file);
    emit modulesChanged();
    return true;
}

bool Ide::removeFromProject(ProjectModule* project, const QString& fileName)
{
    if (!project->holds(fileName))
        return false;
    // Asked before the change, so a refusal leaves the project as it was.
    if (!notifyFile(fnRemovedFromProject, fileName))
        return false;
    project->removeUnit(fileName);
    emit modulesChanged();
    return true;
}

std::shared_ptr<Module> Ide::newUnit()
{
    auto project = activeProject();
    const QString folder = project ? QFileInfo(project->GetFileName()).absolutePath() : QDir::currentPath();
    // A new unit is not on disk until it is saved, so open modules are checked as well. Otherwise
    // two calls in a row would both give the same name.
    const QString fileName = firstFreeFileName(folder, QStringLiteral("Unit"), m_profile.unitExtension,
                                               [this](const QString& name) { return QFile::exists(name) || moduleOfFile(name); });
    const QString name = QFileInfo(fileName).completeBaseName();
    const QString text = m_profile.delphi ? newPascalUnit(name) : newBuilderUnit(name);
    auto unit = std::make_shared<Module>(Module::Kind::Unit, fileName);
    auto buffer = std::make_shared<SourceBuffer>(unit.get(), fileName, withLineBreaks(text, m_profile.lineBreak),
                                                 m_profile.lineBreak);
    // Nothing has been written yet, so the buffer must count as unsaved for closing to ask about
    // it.
    buffer->SetModified(true);
    unit->addEditor(buffer);
    m_modules.append(unit);
    notifyIdeFile(ofnFileOpened, fileName);
    notifyFile(fnFileOpened, fileName);
    // If a notifier refuses the addition, the unit still opens, outside the project.
    if (project)
        addToProject(project.get(), fileName);
    emit modulesChanged();
    showEditor(buffer.get());
    return unit;
}

// Unlike a new unit, a project is written to disk first and then opened like an existing file, so
// openFile sends its notifications and sets the active project.
std::shared_ptr<Module> Ide::newProject()
{
    const QString folder = QDir::currentPath();
    const QString fileName = firstFreeFileName(folder, QStringLiteral("Project"),
                                               m_profile.delphi ? QStringLiteral(".dpr") : QStringLiteral(".bpr"),
                                               [](const QString& name) { return QFile::exists(name); });
    const QString name = QFileInfo(fileName).completeBaseName();
    if (m_profile.delphi) {
        writeTextFile(fileName, newDelphiProject(name, {}));
    } else {
        writeTextFile(folder + QLatin1Char('/') + name + QStringLiteral(".cpp"), newBuilderProgram());
        writeTextFile(fileName, newBuilderProject(name, {name + QStringLiteral(".cpp")}));
    }
    return openFile(fileName);
}

// ---------------------------------------------------------------- designer

void Ide::setControlsLocked(bool locked)
{
    m_controlsLocked = locked;
    for (auto& view : m_formViews)
        if (view)
            view->refresh();
}

void Ide::formChanged(FormEditor* form, bool)
{
    if (Module* module = form->module()) {
        // Both kinds of listener are told of the change: those of the module and those of the
        // older interface.
        module->notifyModified();
        module->notifyOld(ncFormModified);
    }
}

void Ide::formSelected(FormEditor* form)
{
    if (Module* module = form->module())
        module->notifyOld(ncFormSelected);
}

// ---------------------------------------------------------------- notifications

bool Ide::notifyFile(TFileNotification code, const QString& fileName) { return m_notifiers.notifyFile(code, fileName); }

void Ide::notifyIdeFile(TOTAFileNotification code, const QString& fileName) { m_notifiers.notifyIdeFile(code, fileName); }

bool Ide::addAddInNotifier(TIAddInNotifier* notifier) { return m_notifiers.addAddIn(notifier); }

bool Ide::removeAddInNotifier(TIAddInNotifier* notifier) { return m_notifiers.removeAddIn(notifier); }

int Ide::AddNotifier(const std::shared_ptr<IOTAIDENotifier>& Notifier)
{
    // One counter serves notifiers, wizards, key bindings and to-do managers, so an index is not
    // given out twice across them. Each must still go back to the matching Remove method.
    const int index = m_nextIndex++;
    m_notifiers.addIde(index, Notifier);
    return index;
}

void Ide::RemoveNotifier(int Index) { m_notifiers.removeIde(Index); }

// Returns -1 for a null wizard or one whose ID string is already registered; no index is used up
// then.
int Ide::AddWizard(const std::shared_ptr<IOTAWizard>& Wizard)
{
    if (!Wizard)
        return -1;
    for (const auto& existing : m_wizards)
        if (existing->GetIDString() == Wizard->GetIDString())
            return -1;
    const int index = m_nextIndex++;
    m_wizards.insert(index, Wizard);
    return index;
}

void Ide::RemoveWizard(int Index)
{
    // Released after it leaves the list: its destructor may call back into the IDE.
    std::shared_ptr<IOTAWizard> wizard = m_wizards.take(Index);
    // For an unknown index take gives an empty pointer, so removing a wizard twice does nothing.
    wizard.reset();
}

// ---------------------------------------------------------------- services

std::shared_ptr<IOTAModule> Ide::FindModule(const QString& FileName)
{
    for (const auto& module : m_modules)
        if (sameFile(module->GetFileName(), FileName))
            return module;
    return nullptr;
}

bool Ide::CloseFile(const QString& FileName)
{
    auto module = moduleOfFile(FileName);
    if (!module)
        return false;
    // Closing a type library's source closes its page; the library stays open.
    if (module->kind() == Module::Kind::TypeLib && !sameFile(FileName, module->GetFileName())) {
        if (auto* buffer = dynamic_cast<SourceBuffer*>(module->editorFor(FileName)))
            for (EditWindow* edit : editWindows())
                edit->closeBuffer(buffer);
        return true;
    }
    return closeModule(module.get(), false);
}

bool Ide::OpenFile(const QString& FileName)
{
    // An IdeError becomes a message box and false. A notifier's refusal also gives false, but
    // without a message, as openFile returns null for it.
    try {
        return openFile(FileName) != nullptr;
    } catch (const IdeError& e) {
        vcl::prompts().messageBox(QString::fromUtf8(e.what()), m_profile.productIdentifier, vcl::MB_OK | vcl::MB_ICONSTOP);
        return false;
    }
}

bool Ide::ReloadFile(const QString& FileName)
{
    auto module = moduleOfFile(FileName);
    if (!module)
        return false;
    // False can mean that the user chose to keep the unsaved text, as well as that no open module
    // holds the file.
    return reloadModule(module.get(), FileName);
}

bool Ide::SaveFile(const QString& FileName)
{
    // A file no module holds has no unsaved text: it is as saved as it gets.
    auto module = moduleOfFile(FileName);
    if (!module)
        return true;
    try {
        return saveModule(module.get());
    } catch (const IdeError& e) {
        vcl::prompts().messageBox(QString::fromUtf8(e.what()), m_profile.productIdentifier, vcl::MB_OK | vcl::MB_ICONSTOP);
        return false;
    }
}

std::shared_ptr<IOTAEditView> Ide::TopView()
{
    auto buffer = topBuffer();
    return buffer ? buffer->GetTopView() : nullptr;
}

QMenuBar* Ide::GetMainMenu() { return m_main ? m_main->menuBar() : nullptr; }

vcl::ActionList* Ide::GetActionList() { return m_main ? m_main->actionList() : nullptr; }

vcl::ImageList* Ide::GetImageList() { return m_main ? m_main->imageList() : nullptr; }

int Ide::AddMasked(const QPixmap& Image, unsigned MaskColor)
{
    vcl::ImageList* images = GetImageList();
    return images ? images->AddMasked(Image, MaskColor) : -1;
}

vcl::ToolBar* Ide::ToolBar(const QString& Name)
{
    if (!m_main)
        return nullptr;
    // The search goes through nested children too and ignores case; the first match is returned.
    for (auto* bar : m_main->findChildren<vcl::ToolBar*>())
        if (bar->objectName().compare(Name, Qt::CaseInsensitive) == 0)
            return bar;
    return nullptr;
}

int Ide::AddKeyboardBinding(const std::shared_ptr<IOTAKeyboardBinding>& Binding)
{
    const int index = m_nextIndex++;
    m_keyBindings->add(index, Binding);
    return index;
}

void Ide::RemoveKeyboardBinding(int Index) { m_keyBindings->remove(Index); }

// The host:: prefix is needed, because inside the class the plain name finds this member and hides
// the free function.
bool Ide::runMenuItem(const QString& name) { return host::runMenuItem(m_main ? m_main->menuBar() : nullptr, name); }

int Ide::AddManager(const std::shared_ptr<IOTAToDoManager>& Manager)
{
    const int index = m_nextIndex++;
    m_toDoManagers.add(index, Manager);
    // The window does not watch the managers, so adding or removing one refreshes it explicitly.
    UpdateList();
    return index;
}

void Ide::RemoveManager(int Index)
{
    m_toDoManagers.remove(Index);
    UpdateList();
}

void Ide::UpdateList()
{
    // Null once shutdown has finished, when a late call has no window to refresh.
    if (m_toDo)
        m_toDo->refresh();
}

QList<std::shared_ptr<IOTAToDoItem>> Ide::toDoItems() { return m_toDoManagers.items(); }

} // namespace host
