#pragma once
// The IDE: its open modules, its windows and the Open Tools API services it
// offers add-ins (BorlandIDEServices is this object; ToolServices a small
// companion). It composes the parts that do the work: ModuleFiles (the files
// on disk), Notifiers, KeyBindings, ToDoManagers, ToolServices, TestHooks.
// Everything runs on the main thread.
#include "IdeError.h"
#include "Modules.h"
#include "Notifiers.h"
#include "Profile.h"
#include "TestHooks.h"
#include "ToDoManagers.h"
#include "ota/ToolsAPI.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <memory>

namespace vcl {
class ActionList;
class ImageList;
} // namespace vcl

namespace host {

class MainWindow;
class EditWindow;
class ProjectManagerForm;
class ToDoWindow;
class FormView;
class TypeLibEditForm;
class KeyBindings;

class Ide : public QObject,
            public IBorlandIDEServices,
            public IOTAServices,
            public IOTAWizardServices,
            public IOTAModuleServices,
            public IOTAActionServices,
            public IOTAEditorServices,
            public INTAServices,
            public IOTAKeyboardServices,
            public IOTAToDoServices,
            public std::enable_shared_from_this<Ide> {
    Q_OBJECT
public:
    // Builds the IDE with its windows and publishes the globals.
    static std::shared_ptr<Ide> create(const Profile& profile);
    static Ide& instance();
    ~Ide() override;
    // Calls the add-ins' terminate procedures, releases wizards and
    // notifiers and clears the globals. Called once, when the IDE closes.
    void shutdown();
    // Calls the add-ins' terminate procedures (once; shutdown starts with it).
    void terminateAddins();

    const Profile& profile() const { return m_profile; }
    MainWindow* mainWindow() const { return m_main; }
    // The edit window in front (the one activated last), and all of them.
    EditWindow* editWindow() const;
    QList<EditWindow*> editWindows() const;
    // View > New Edit Window: another window over the front one's file.
    EditWindow* newEditWindow();
    ProjectManagerForm* projectManager() const { return m_projectManager; }
    ToDoWindow* toDoWindow() const { return m_toDo; }

    // ---- files and modules (IdeError with the user's message on failure)
    std::shared_ptr<Module> openFile(const QString& fileName, bool show = true);
    bool closeModule(Module* module, bool force);
    // Closes every open module; false when the user cancelled one.
    bool closeAll();
    // Saves the module's files (under a new name for Save As); false when cancelled.
    bool saveModule(Module* module, const QString& newFileName = {});
    // Reads the module's files again (the file asked for tells a type library
    // from its source). Unsaved changes stay unless their file changed on
    // disk and the user lets them go; false when the user kept them.
    bool reloadModule(Module* module, const QString& fileName);
    std::shared_ptr<Module> moduleOfFile(const QString& fileName) const; // module or any of its files, ignoring case
    QList<std::shared_ptr<Module>> modules() const { return m_modules; }
    std::shared_ptr<Module> currentModule() const { return m_current.lock(); }
    void setCurrentModule(Module* module);
    std::shared_ptr<ProjectModule> activeProject() const;
    void setActiveProject(ProjectModule* project);
    std::shared_ptr<GroupModule> projectGroup() const;
    // Adds or removes a file, telling the add-in notifiers first.
    bool addToProject(ProjectModule* project, const QString& fileName);
    bool removeFromProject(ProjectModule* project, const QString& fileName);
    std::shared_ptr<Module> newUnit();
    std::shared_ptr<Module> newProject();
    void showEditor(EditorBase* editor);
    // Brings the current module's form up when its source was in front last, else its source.
    void toggleFormUnit();
    void formChanged(FormEditor* form, bool moved);
    void formSelected(FormEditor* form);
    std::shared_ptr<SourceBuffer> topBuffer() const;

    // ---- Lock Controls state of the designer
    bool controlsLocked() const { return m_controlsLocked; }
    void setControlsLocked(bool locked);

    // ---- the code paths that exist for tests
    TestHooks& testHooks() { return m_testHooks; }

    // ---- notifications
    // Tells the add-in notifiers (old and new style); false when one cancelled.
    bool notifyFile(TFileNotification code, const QString& fileName);
    void notifyIdeFile(TOTAFileNotification code, const QString& fileName);
    bool addAddInNotifier(TIAddInNotifier* notifier);
    bool removeAddInNotifier(TIAddInNotifier* notifier);

    // ---- add-ins: terminate procedures to call at close
    void addTerminateProc(TWizardTerminateProc proc) { m_terminateProcs.append(proc); }
    int wizardCount() const { return static_cast<int>(m_wizards.size()); }

    // ---- to-do list
    QList<std::shared_ptr<IOTAToDoItem>> toDoItems();

    // ---- keyboard: runs the menu item of that name (in the main menu tree)
    bool runMenuItem(const QString& name);

    // IOTAServices
    QString GetBaseRegistryKey() override { return m_profile.baseRegistryKey; }
    QString GetProductIdentifier() override { return m_profile.productIdentifier; }
    int AddNotifier(const std::shared_ptr<IOTAIDENotifier>& Notifier) override;
    void RemoveNotifier(int Index) override;
    // IOTAWizardServices
    int AddWizard(const std::shared_ptr<IOTAWizard>& Wizard) override;
    void RemoveWizard(int Index) override;
    // IOTAModuleServices
    std::shared_ptr<IOTAModule> CurrentModule() override { return currentModule(); }
    std::shared_ptr<IOTAModule> FindModule(const QString& FileName) override;
    int GetModuleCount() override { return static_cast<int>(m_modules.size()); }
    std::shared_ptr<IOTAModule> GetModule(int Index) override { return m_modules.value(Index); }
    // IOTAActionServices
    bool CloseFile(const QString& FileName) override;
    bool OpenFile(const QString& FileName) override;
    bool ReloadFile(const QString& FileName) override;
    bool SaveFile(const QString& FileName) override;
    // IOTAEditorServices
    std::shared_ptr<IOTAEditBuffer> TopBuffer() override { return topBuffer(); }
    std::shared_ptr<IOTAEditView> TopView() override;
    // INTAServices
    QMenuBar* GetMainMenu() override;
    vcl::ActionList* GetActionList() override;
    vcl::ImageList* GetImageList() override;
    int AddMasked(const QPixmap& Image, unsigned MaskColor) override;
    vcl::ToolBar* ToolBar(const QString& Name) override;
    // IOTAKeyboardServices
    int AddKeyboardBinding(const std::shared_ptr<IOTAKeyboardBinding>& Binding) override;
    void RemoveKeyboardBinding(int Index) override;
    // IOTAToDoServices
    int AddManager(const std::shared_ptr<IOTAToDoManager>& Manager) override;
    void RemoveManager(int Index) override;
    void UpdateList() override;

signals:
    void modulesChanged();
    void currentModuleChanged();

private:
    explicit Ide(const Profile& profile);
    void showModule(Module* module);
    void closeWindowsOf(Module* module);
    void editWindowClosing(EditWindow* window);

    Profile m_profile;
    MainWindow* m_main = nullptr;
    QList<QPointer<EditWindow>> m_editWindows; // the first lives as long as the IDE
    QPointer<EditWindow> m_frontEdit;
    int m_nextEditWindow = 0;
    ProjectManagerForm* m_projectManager = nullptr;
    ToDoWindow* m_toDo = nullptr;
    QMap<Module*, QPointer<FormView>> m_formViews;
    QPointer<QWidget> m_frontView; // the editor or form view that had the focus last
    QMap<Module*, QPointer<TypeLibEditForm>> m_typeLibForms;

    QList<std::shared_ptr<Module>> m_modules;
    std::weak_ptr<Module> m_current;
    std::weak_ptr<ProjectModule> m_activeProject;
    bool m_controlsLocked = false;
    TestHooks m_testHooks;

    FileNotifiers m_notifiers;
    QMap<int, std::shared_ptr<IOTAWizard>> m_wizards;
    ToDoManagers m_toDoManagers;
    std::unique_ptr<KeyBindings> m_keyBindings;
    int m_nextIndex = 0; // one count for the indices of notifiers, wizards, bindings and managers
    QList<TWizardTerminateProc> m_terminateProcs;
    std::unique_ptr<TIToolServices> m_toolServices;
    bool m_shutDown = false;
};

} // namespace host
