#pragma once
// The add-in in the IDE's user interface: the SourceSafe menu right after the
// IDE's Tools menu, its actions (also in the IDE's action list, category
// "SourceSafe"), the SourceSafe tool bar with its View toggle, the entries
// added to the Project Manager's popup and the user's keyboard shortcuts for
// every menu entry. Each entry's enabling and caption follow the state of the
// front editor's file and of the active project, cached until the current
// module changes, the menu opens or a command ran.
#include "QVNTypes.h"
#include "ota/ToolsAPI.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

#include <QPointer>
#include <functional>
#include <memory>

class TQVNFilesCommands;
class TQVNProjectCommands;
class TQVNCommands;
class TQVNWebCommands;

namespace vcl {
class ImageList;
class StatusBar;
class ToolBar;
} // namespace vcl

class IQVNMenuManager {
public:
    virtual ~IQVNMenuManager();
    // Reads "HideMenus" again.
    virtual void ReloadSettings() = 0;
    // Removes the keyboard binding and registers it again.
    virtual void ReloadShortcuts() = 0;
    // Forgets the cached state of the current file and the active project.
    virtual void ResetState() = 0;
};

// The menu, the actions and their pictures.
class TQVNMenu : public vcl::DataModule {
public:
    TQVNMenu();
    // Takes the menu out of the IDE, frees the View action and gives the
    // Project Manager's popup its own handler back.
    ~TQVNMenu() override;

    void ReadHideMenus();
    void ForgetState();
    // The menu-opening handler: run each time the SourceSafe menu is pulled down.
    void MenuOpening();

    vcl::PopupMenu* MnuSourceSafe;
    vcl::ActionList* alSourceSafe;
    vcl::ImageList* imglActions;

    vcl::Action* acGetCurrnetFile;
    vcl::Action* acCheckoutCurrentFile;
    vcl::Action* acCheckInCurrentFile;
    vcl::Action* acUndoCheckoutCurrentFile;
    vcl::Action* acShowDiff;
    vcl::Action* acGetFiles;
    vcl::Action* acCheckoutFiles;
    vcl::Action* acCheckInFiles;
    vcl::Action* acUndoCheckoutFiles;
    vcl::Action* acGetUpdatedFiles;
    vcl::Action* acCheckInModified;
    vcl::Action* acSynchronize;
    vcl::Action* acShowHistory;
    vcl::Action* acProjectExplorer;
    vcl::Action* acShare;
    vcl::Action* acAddCurrentFile;
    vcl::Action* acAddCurrentProject;
    vcl::Action* acAddFiles;
    vcl::Action* acRemoveCurrentFile;
    vcl::Action* acRemoveFiles;
    vcl::Action* acExecSourceSafe;
    vcl::Action* acOptions;
    vcl::Action* acConnectProjectToSS;
    vcl::Action* acEditCheckInComment;

private:
    struct TActionSpec;
    enum class TSubject { None, File, Project };

    void CreateActions();
    void CreateMenuTree();
    void RegisterActions();
    void AddPictures(const QList<TActionSpec>& Specs);
    void CreateToolBar();
    void HookProjectManager();
    void ProjectManagerPopup(QObject* Sender);

    vcl::MenuItem* Item(vcl::MenuItem* Parent, const char* Name, const QString& Caption);
    vcl::MenuItem* Item(vcl::MenuItem* Parent, const char* Name, vcl::Action* Action);
    void Separator(vcl::MenuItem* Parent, const char* Name);

    // The state cache, refreshed first when the current module changed.
    void CheckCurrentModule();
    void KnowItem();
    bool HasItemInState(const QList<TQVNCheckOutState>& States);
    bool HasControlledItem();
    bool ProjectControlled();
    QString ProjectName();
    bool ProjectUnbound();
    QString Subject(TSubject Which);

    // Every command the menu runs goes through here: the state is forgotten
    // after it, whatever its outcome.
    void Run(const std::function<void()>& Command);
    std::shared_ptr<IQVNProject> ActiveProject();
    // The files command on the current module's item, or on the project's
    // files with a select mode.
    void OnCurrentItem(void (TQVNFilesCommands::*Command)(bool));
    void OnProjectFiles(uint8_t SelectMode, void (TQVNFilesCommands::*Command)(bool));
    void ProjectManagerCommand(void (TQVNFilesCommands::*Command)(bool));

    std::unique_ptr<TQVNFilesCommands> FFilesCommands;
    std::unique_ptr<TQVNProjectCommands> FProjectCommands;
    std::unique_ptr<TQVNCommands> FCommands;
    std::unique_ptr<TQVNWebCommands> FWebCommands;

    QPointer<vcl::StatusBar> FPMStatusBar;
    QPointer<vcl::PopupMenu> FPMPopupMenu;
    std::function<void(QObject*)> FPMOldOnPopup;
    QPointer<vcl::Action> FViewAction;

    bool FHideMenus = true;

    QString FModuleFileName;
    QString FFileName;
    QString FProjectName;
    bool FProjectNameKnown = false;
    bool FHasItem = false;
    TQVNCheckOutState FState = cosNoItem;
    bool FItemKnown = false;
    bool FProjectControlled = false;
    bool FProjectControlledKnown = false;
};

// The user's shortcuts: each menu entry with a stored "ShortCut<entry name>"
// runs when its key is pressed.
class TQVNMenuKeyboards : public TNotifierObject, public IOTAKeyboardBinding {
public:
    explicit TQVNMenuKeyboards(TQVNMenu* Menu) : FMenu(Menu) {}
    TBindingType GetBindingType() override { return btPartial; }
    QString GetDisplayName() override { return QStringLiteral("Quorvane"); }
    QString GetName() override { return QStringLiteral("Brindlecote.Quorvane"); }
    void BindKeyboard(IOTAKeyBindingServices& BindingServices) override;

private:
    TQVNMenu* FMenu;
};

class TQVNMenuManagerImpl : public IQVNMenuManager {
public:
    // Raises an assertion failure when the IDE has no main menu or no "ToolsMenu" in it.
    TQVNMenuManagerImpl();
    ~TQVNMenuManagerImpl() override;

    void ReloadSettings() override;
    void ReloadShortcuts() override;
    void ResetState() override;

    TQVNMenu* Menu() const { return FMenu.get(); }

private:
    void AddBinding();
    void RemoveBinding();

    std::unique_ptr<TQVNMenu> FMenu;
    int FBindingIndex = -1;
};
