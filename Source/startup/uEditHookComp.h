#pragma once
// The hooks on the IDE's code editor windows: each editor window gets a
// component that shows the front file's SourceSafe state in a status panel,
// explains it in a hint, opens a menu of commands when clicked and offers a check-out when the user types in a
// read-only controlled file. The manager keeps them together so they can be
// refreshed or suspended at once.
#include "vcl/Event.h"
#include "vcl/Keys.h"
#include "vcl/Menus.h"
#include "vcl/Messages.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QRect>
#include <QString>
#include <memory>

class QWidget;
class TQVNFilesCommands;

namespace vcl {
class StatusBar;
class StatusPanel;
struct HintInfo;
} // namespace vcl

class TEditHookComp : public QObject {
    Q_OBJECT
public:
    // Owned by the editor window it hooks.
    explicit TEditHookComp(QWidget* EditWindow);
    ~TEditHookComp() override;

    void HookEditWindow(TQVNFilesCommands* Commands);
    void RefreshStatus(bool Force);
    // The hint over the status panel; false when the mouse is elsewhere.
    bool StatusHint(QString& HintStr, vcl::HintInfo& HintInfo);

    bool IsActive() const { return FActive; }
    void Suspend() { FActive = false; }
    vcl::StatusPanel* StatusPanel() const { return FStatusPanel; }
    vcl::PopupMenu* StatusMenu() const { return FStatusMenu; }
    vcl::MenuItem* SourceSafeSubmenu() const { return FSourceSafeSubmenu; }

    // The key filter: true when the key (virtual key code and VCL shift bits)
    // would change the text.
    bool KeyChangesText(int Key, unsigned Shift);

private:
    void EditControlWndProc(vcl::Message& Message);
    // True when the key was handled (the file was checked out and the key
    // sent again).
    bool CheckReadOnlyKey(const vcl::Message& Message);
    void StatusBarDrawPanel(vcl::StatusBar* Bar, vcl::StatusPanel* Panel, const QRect& Rect);
    void AddStatusPanel();
    void BuildMenus();
    void LocalMenuPopup(QObject* Sender);
    void StatusBarMouseDown(QObject* Sender, Qt::MouseButton Button, vcl::ShortCut Shift, int X, int Y);
    // Shows the entries of either menu that fit the front file's state.
    void UpdateEntries(vcl::MenuItem* Entries, bool StatusMenu);
    // Runs the command of the entry at that position of its menu.
    void MenuCommand(int Index, bool ShowDialog);
    void EditCheckInComment();
    void ShowDifference();
    QRect PanelRect() const;
    QString HintText() const;
    void Unhook();

    TQVNFilesCommands* FCommands = nullptr;
    int FLineHeight = 0;
    int FTextOffset = -1;
    QWidget* FEditWindow;
    QPointer<vcl::StatusBar> FStatusBar;
    QPointer<vcl::PopupMenu> FLocalMenu;
    QPointer<QWidget> FEditControl;
    QPointer<vcl::MenuItem> FSourceSafeSeparator;
    QPointer<vcl::MenuItem> FSourceSafeSubmenu;
    QPointer<vcl::PopupMenu> FStatusMenu;
    vcl::StatusPanel* FStatusPanel = nullptr;
    vcl::WindowProcedure::Proc FOldEditControlProc;
    vcl::Event<void(vcl::StatusBar*, vcl::StatusPanel*, const QRect&)>::Handler FOldDrawPanel;
    vcl::Event<void(QObject*, Qt::MouseButton, vcl::ShortCut, int, int)>::Handler FOldMouseDown;
    vcl::Event<void(QObject*)>::Handler FOldLocalPopup;
    bool FPrefixPending = false;
    bool FActive = false;
    QString FLastTopFile;
};

class TQVNEditHookManager {
public:
    TQVNEditHookManager();
    virtual ~TQVNEditHookManager();
    TQVNEditHookManager(const TQVNEditHookManager&) = delete;
    TQVNEditHookManager& operator=(const TQVNEditHookManager&) = delete;

    // Hooks the editor window once; the first refresh comes from the message loop.
    virtual void AttachTo(QWidget* EditWindow);
    // Every hook stops asking SourceSafe until the next refresh (a command runs).
    virtual void SuspendAll();
    virtual void RefreshHooks();

    int HookCount() const;

private:
    // A hook freed with its window leaves the list by itself (null pointer).
    QList<QPointer<TEditHookComp>> FHooks;
    std::unique_ptr<TQVNFilesCommands> FCommands;
};
