#include "uEditHookComp.h"

#include "IDEHelpers.h"
#include "QVNDelayedDispatcherImpl.h"
#include "QVNEntry.h"
#include "QVNGlobals.h"
#include "QVNModuleManagerImpl.h"
#include "QVNProjectManagerImpl.h"
#include "QVNTypes.h"
#include "uQVNConsts.h"
#include "uQVNCommands.h"
#include "uQVNFactories.h"
#include "uQVNFilesCommands.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"
#include "vss/ssauto.h"
#include "vcl/Application.h"
#include "vcl/ComCtrls.h"
#include "vcl/Component.h"
#include "vcl/Forms.h"
#include "vcl/Keys.h"
#include "vcl/Menus.h"

#include <QPainter>
#include <QScopeGuard>
#include <optional>

namespace {

const QString HookName = QStringLiteral("EditorHookComp");

std::shared_ptr<IQVNItem> TopBufferItem()
{
    std::shared_ptr<IQVNItem> item;
    if (ModuleManager)
        ModuleManager->GetTopBufferItem(item);
    return item;
}

std::shared_ptr<IOTAEditBuffer> TopBuffer()
{
    const auto editors = TIDE::EditorServices();
    return editors ? editors->TopBuffer() : nullptr;
}

bool CurrentModuleIsTypeLibrary()
{
    const auto modules = TIDE::ModuleServices();
    return modules && Supports<IOTATypeLibModule>(modules->CurrentModule());
}

QString CheckedOutToText(IVSSItem& VSSItem)
{
    const auto checkouts = VSSItem.Checkouts();
    if (!checkouts || checkouts->Count() == 0)
        return QStringLiteral("Checked out to ");
    QString text = QStringLiteral("Checked out to ") + QString::fromStdString(checkouts->Item(1)->UserName());
    if (checkouts->Count() > 1)
        text += QStringLiteral(",..");
    return text;
}

QString StatusText(IQVNItem* Item)
{
    if (!Item)
        return {};
    switch (Item->GetCheckOutState()) {
    case cosNotCheckedOut:
        return QStringLiteral("Checked in");
    case cosCheckedOutByOther: {
        const auto vssItem = Item->GetVSSItem();
        return vssItem ? CheckedOutToText(*vssItem) : QStringLiteral("Checked out to ");
    }
    case cosCheckedOutByMe:
        return QStringLiteral("Checked out");
    case cosNoItem:
        return QStringLiteral("Not in SourceSafe");
    }
    return {};
}

// The selection and caret of a buffer, to put back after the buffer was
// reloaded. Showing an empty block moves the caret to the block's start, so
// without a selection the caret is put back after the block.
struct TBlock {
    TOTACharPos Start, After;
    TOTABlockType Type = btNonBlock;
    std::optional<TOTAEditPos> Caret;
};

TBlock SaveBlock(IOTAEditBuffer& Buffer)
{
    TBlock block{Buffer.GetBlockStart(), Buffer.GetBlockAfter(), Buffer.GetBlockType(), std::nullopt};
    if (const auto view = Buffer.GetTopView())
        block.Caret = view->GetCursorPos();
    return block;
}

void RestoreBlock(IOTAEditBuffer& Buffer, const TBlock& Block)
{
    Buffer.SetBlockVisible(false);
    Buffer.SetBlockType(Block.Type);
    Buffer.SetBlockStart(Block.Start);
    Buffer.SetBlockAfter(Block.After);
    Buffer.SetBlockVisible(true);
    if (const auto view = Buffer.GetTopView(); view && Block.Caret && Block.Start == Block.After)
        view->SetCursorPos(*Block.Caret);
    Buffer.Show();
}

} // namespace

// ------------------------------------------------------------ TEditHookComp

TEditHookComp::TEditHookComp(QWidget* EditWindow) : QObject(EditWindow), FEditWindow(EditWindow)
{
    vcl::setClassName(this, QStringLiteral("TEditHookComp"));
}

TEditHookComp::~TEditHookComp() { Unhook(); }

void TEditHookComp::HookEditWindow(TQVNFilesCommands* Commands)
{
    FCommands = Commands;
    for (QObject* component : vcl::components(FEditWindow)) {
        if (!FStatusBar)
            if (auto* bar = qobject_cast<vcl::StatusBar*>(component)) {
                FStatusBar = bar;
                continue;
            }
        if (!FLocalMenu && component->objectName().compare(QStringLiteral("EditorLocalMenu"), Qt::CaseInsensitive) == 0)
            if (auto* menu = qobject_cast<vcl::PopupMenu*>(component)) {
                FLocalMenu = menu;
                continue;
            }
        if (!FEditControl && component->isWidgetType() && vcl::isClass(component, QStringLiteral("TEditControl")))
            FEditControl = static_cast<QWidget*>(component);
    }
    if (FEditControl) {
        auto& procedure = vcl::WindowProcedure::of(FEditControl);
        FOldEditControlProc = procedure.WindowProc.handler();
        procedure.WindowProc = [this](vcl::Message& Message) { EditControlWndProc(Message); };
        // A part freed before the component puts nothing back.
        connect(FEditControl, &QObject::destroyed, this, [this] { FOldEditControlProc = nullptr; });
    }
    if (FStatusBar) {
        FOldDrawPanel = FStatusBar->OnDrawPanel.handler();
        FStatusBar->OnDrawPanel = [this](vcl::StatusBar* Bar, vcl::StatusPanel* Panel, const QRect& Rect) {
            StatusBarDrawPanel(Bar, Panel, Rect);
        };
        FOldMouseDown = FStatusBar->OnMouseDown.handler();
        FStatusBar->OnMouseDown = [this](QObject* Sender, Qt::MouseButton Button, vcl::ShortCut Shift, int X, int Y) {
            StatusBarMouseDown(Sender, Button, Shift, X, Y);
        };
        FStatusBar->SetShowHint(true);
        connect(FStatusBar, &QObject::destroyed, this, [this] {
            FOldDrawPanel = nullptr;
            FOldMouseDown = nullptr;
            FStatusPanel = nullptr;
        });
    }
    FLineHeight = 2 + vcl::textHeight(vcl::systemStatusFont(), QStringLiteral("I"));
    if (FLocalMenu) {
        FOldLocalPopup = FLocalMenu->OnPopup.handler();
        FLocalMenu->OnPopup = [this](QObject* Sender) { LocalMenuPopup(Sender); };
        connect(FLocalMenu, &QObject::destroyed, this, [this] { FOldLocalPopup = nullptr; });
        BuildMenus();
    }
    if (FStatusBar)
        AddStatusPanel();
}

namespace {

using TEntries = std::initializer_list<std::pair<const char*, const char*>>;

void AddEntries(vcl::MenuItem* Parent, QObject* Owner, TEntries Entries, const std::function<void(int)>& Run)
{
    for (const auto& [caption, name] : Entries) {
        auto* item = new vcl::MenuItem(Owner);
        item->SetCaption(QString::fromLatin1(caption));
        item->setObjectName(QString::fromLatin1(name));
        const int index = Parent->Count();
        item->OnClick = [Run, index](QObject*) { Run(index); };
        Parent->Add(item);
    }
}

} // namespace

void TEditHookComp::BuildMenus()
{
    FSourceSafeSeparator = new vcl::MenuItem(FLocalMenu);
    FSourceSafeSeparator->SetCaption(QStringLiteral("-"));
    FSourceSafeSeparator->setObjectName(QStringLiteral("QVNPMenuSep"));
    FLocalMenu->Items()->Add(FSourceSafeSeparator);
    FSourceSafeSubmenu = new vcl::MenuItem(FLocalMenu);
    FSourceSafeSubmenu->SetCaption(QVNConsts()->MenuCaption);
    FSourceSafeSubmenu->setObjectName(QStringLiteral("QVNPMenu"));
    FLocalMenu->Items()->Add(FSourceSafeSubmenu);
    AddEntries(FSourceSafeSubmenu, FLocalMenu,
               {{"&Get Latest Version", "QVNPMenuGet"},
                {"Check &Out", "QVNPMenuCheckOut"},
                {"Check &In", "QVNPMenuCheckIn"},
                {"&Undo Check Out", "QVNPMenuUndoCheck"},
                {"Edit Check In &Comment...", "QVNSEditComment"},
                {"Show &Difference...", "QVNSShowDiff"}},
               [this](int Index) {
                   if (Index == 4)
                       return EditCheckInComment();
                   if (Index == 5)
                       return ShowDifference();
                   const auto options = QVNRegFactory->CreateRegOptions();
                   MenuCommand(Index, options->GetPopupComment() || options->GetForceCheckInComments());
               });

    FStatusMenu = new vcl::PopupMenu(this);
    FStatusMenu->setObjectName(QStringLiteral("QVNSMenu"));
    AddEntries(FStatusMenu->Items(), FStatusMenu,
               {{"&Get Latest Version...", "QVNSMenuGet"},
                {"Check &Out...", "QVNSMenuCheckOut"},
                {"Check &In...", "QVNSMenuCheckIn"},
                {"&Undo Check Out...", "QVNSMenuUndoCheck"},
                {"-", "QVNSMenuSep"},
                {"G&et Files...", "QVNSMenuGetFiles"},
                {"Check Ou&t Files...", "QVNSMenuCheckOutFiles"},
                {"Check I&n Files...", "QVNSMenuCheckInFiles"},
                {"Un&do Check Out Files...", "QVNSMenuUndoCheckFiles"}},
               [this](int Index) { MenuCommand(Index, true); });
}

void TEditHookComp::LocalMenuPopup(QObject* Sender)
{
    if (FOldLocalPopup)
        FOldLocalPopup(Sender);
    try {
        if (FSourceSafeSubmenu)
            UpdateEntries(FSourceSafeSubmenu, false);
    } catch (...) {
        HandleAddInException(this);
    }
}

void TEditHookComp::Unhook()
{
    if (FEditControl && FOldEditControlProc)
        vcl::WindowProcedure::of(FEditControl).WindowProc = FOldEditControlProc;
    if (FStatusBar) {
        FStatusBar->OnDrawPanel = FOldDrawPanel;
        FStatusBar->OnMouseDown = FOldMouseDown;
    }
    if (FLocalMenu)
        FLocalMenu->OnPopup = FOldLocalPopup;
    delete FSourceSafeSubmenu.data();
    delete FSourceSafeSeparator.data();
    FEditControl = nullptr;
    FStatusBar = nullptr;
    FLocalMenu = nullptr;
}

void TEditHookComp::AddStatusPanel()
{
    FStatusPanel = FStatusBar->AddPanel();
    FStatusPanel->Width = 153;
    FStatusPanel->Bevel = vcl::PanelBevel::pbRaised;
    FStatusPanel->Style = vcl::PanelStyle::psOwnerDraw;
    const int index = FStatusPanel->Index();
    if (QVNConsts()->HostVersion > 5) {
        if (index > 0)
            FStatusPanel->SetIndex(index - 1);
        return;
    }
    if (index > 0)
        FStatusBar->Panel(index - 1)->Width = vcl::textWidth(FStatusBar->font(), QStringLiteral("WWWWWWWWWWWWW"));
    FStatusBar->AddPanel()->Width = 0;
}

QRect TEditHookComp::PanelRect() const
{
    int left = 0;
    for (int i = 0; i < FStatusPanel->Index(); ++i)
        left += FStatusBar->Panel(i)->Width;
    return {QPoint(left, 0), QPoint(left + FStatusPanel->Width, FStatusBar->height())};
}

void TEditHookComp::StatusBarDrawPanel(vcl::StatusBar* Bar, vcl::StatusPanel* Panel, const QRect& Rect)
{
    if (Bar != FStatusBar || Panel != FStatusPanel) {
        if (FOldDrawPanel)
            FOldDrawPanel(Bar, Panel, Rect);
        return;
    }
    QPainter* canvas = Bar->Canvas();
    if (FTextOffset < 0)
        FTextOffset = (Rect.height() - vcl::textHeight(canvas->font(), QStringLiteral("I"))) / 2;
    const int pressed = Panel->Bevel == vcl::PanelBevel::pbLowered ? 1 : 0;
    const QPoint at(Rect.left() + 1 + pressed, Rect.top() + FTextOffset + pressed);
    canvas->drawText(QRect(at, Rect.bottomRight()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Panel->Text());
}

void TEditHookComp::RefreshStatus(bool Force)
{
    if (Force)
        FActive = true;
    if (!FActive || !FStatusPanel)
        return;
    const QString topFile = TIDEHelper::GetTopBufferFileName();
    const bool changed = topFile != FLastTopFile;
    FLastTopFile = topFile;
    const auto item = TopBufferItem();
    if (!(Force || changed || (item && item->WasChanged()) || FStatusPanel->Text().isEmpty()))
        return;
    FStatusPanel->SetText(StatusText(item.get()));
    FStatusBar->update();
}

void TEditHookComp::StatusBarMouseDown(QObject* Sender, Qt::MouseButton Button, vcl::ShortCut Shift, int X, int Y)
{
    if (FOldMouseDown)
        FOldMouseDown(Sender, Button, Shift, X, Y);
    if (!FStatusPanel || !FStatusMenu)
        return;
    const QRect panel = PanelRect();
    if (X <= panel.left() || X >= panel.right())
        return;
    FStatusPanel->Bevel = vcl::PanelBevel::pbLowered;
    FStatusBar->update();
    const auto raise = qScopeGuard([this] {
        if (FStatusPanel) {
            FStatusPanel->Bevel = vcl::PanelBevel::pbRaised;
            FStatusBar->update();
        }
    });
    UpdateEntries(FStatusMenu->Items(), true);
    const QRect screenPanel(FStatusBar->mapToGlobal(panel.topLeft()), panel.size());
    FStatusMenu->TrackPopup(screenPanel.topLeft(), vcl::TPM_LEFTALIGN | vcl::TPM_TOPALIGN | vcl::TPM_VERTICAL |
                                                       vcl::TPM_RIGHTBUTTON,
                            FEditControl, screenPanel);
}

void TEditHookComp::UpdateEntries(vcl::MenuItem* Entries, bool StatusMenu)
{
    const auto item = TopBufferItem();
    const TQVNCheckOutState state = item ? item->GetCheckOutState() : cosNoItem;
    Entries->Items(0)->SetVisible(state != cosNoItem);
    Entries->Items(1)->SetVisible(state == cosNotCheckedOut || state == cosCheckedOutByOther);
    Entries->Items(2)->SetVisible(state == cosCheckedOutByMe);
    Entries->Items(3)->SetVisible(state == cosCheckedOutByMe);
    if (!StatusMenu) {
        Entries->Items(4)->SetVisible(state == cosCheckedOutByMe);
        Entries->Items(5)->SetVisible(state != cosNoItem);
        Entries->setEnabled(state != cosNoItem);
        return;
    }
    Entries->Items(4)->SetVisible(state != cosNoItem);
    std::shared_ptr<IQVNProject> project;
    if (ProjectManager)
        ProjectManager->GetActiveProject(project);
    const bool bound = project && project->IsControlled();
    for (int i = 5; i <= 8; ++i)
        Entries->Items(i)->setEnabled(bound);
}

void TEditHookComp::EditCheckInComment()
{
    // The comment editor comes with the comment store.
    ShowNotAvailableYet(QStringLiteral("Edit Check In Comment"));
}

void TEditHookComp::ShowDifference()
{
    try {
        if (const auto item = TopBufferItem())
            item->ShowDifferences();
    } catch (...) {
        HandleAddInException(this);
    }
}

void TEditHookComp::MenuCommand(int Index, bool ShowDialog)
{
    try {
        std::shared_ptr<IQVNProject> project;
        ProjectManager->GetActiveProject(project);
        std::shared_ptr<IQVNItem> current;
        ModuleManager->GetCurrentModuleItem(current);
        FCommands->SetProject(project);
        FCommands->SetCurrentItem(current);
        const QString currentFile = TIDEHelper::GetCurrentFileName();
        switch (Index) {
        case 0: FCommands->GetCurrentFile(ShowDialog); break;
        case 1: FCommands->CheckOutCurrentFile(ShowDialog); break;
        case 2: FCommands->CheckInCurrentFile(ShowDialog); break;
        case 3: FCommands->UndoCheckOutCurrentFile(ShowDialog); break;
        case 5: FCommands->GetAllFiles(true); break;
        case 6: FCommands->CheckOutAllFiles(true); break;
        case 7: FCommands->CheckInAllFiles(true); break;
        case 8: FCommands->UndoCheckOutAllFiles(true); break;
        default: break;
        }
        TIDEHelper::ShowFile(currentFile, false);
    } catch (...) {
        HandleAddInException(this);
    }
}

bool TEditHookComp::StatusHint(QString& HintStr, vcl::HintInfo& HintInfo)
{
    if (!FStatusBar || !FStatusPanel || HintInfo.HintControl != FStatusBar)
        return false;
    const QRect panel = PanelRect();
    const int x = HintInfo.CursorPos.x();
    if (x <= panel.left() || x >= panel.right())
        return false;
    HintInfo.HintWindowClass = QStringLiteral("TQVNHintWindow");
    HintInfo.CursorRect = panel;
    HintInfo.HideTimeout = 10000;
    HintInfo.HintPos = FStatusBar->mapToGlobal(panel.topLeft()) -
                       QPoint(0, 2 * FLineHeight + FLineHeight / 2 + 2);
    HintStr = HintText();
    return true;
}

QString TEditHookComp::HintText() const
{
    const auto item = TopBufferItem();
    if (!item || !item->Exists())
        return {};
    const auto vssItem = item->GetVSSItem();
    QString text = QStringLiteral("Name: ") + item->GetSpec() + QLatin1Char('\r');
    switch (vssItem->IsCheckedOut()) {
    case VSSFILE_NOTCHECKEDOUT:
        if (item->IsDifferent(QString()))
            return text + QStringLiteral("Status: Different from ") + item->GetLocalFileName();
        return text + QStringLiteral("Status: No changes");
    case VSSFILE_CHECKEDOUT: {
        QString users;
        const auto checkouts = vssItem->Checkouts();
        for (int i = 1; i <= checkouts->Count(); ++i) {
            const auto checkout = checkouts->Item(i);
            const QString comment = QString::fromStdString(checkout->Comment());
            users += QString::fromStdString(checkout->UserName()) +
                     (comment.isEmpty() ? QStringLiteral(", ") : QStringLiteral(" (") + comment + QStringLiteral("), "));
        }
        if (users.size() > 1)
            users.remove(users.size() - 2, 1);
        return text + QStringLiteral("Status: Checked out to ") + users;
    }
    case VSSFILE_CHECKEDOUT_ME: {
        text += QStringLiteral("Status: Checked out to ");
        const QString me = item->GetDatabase()->GetUserName();
        const auto checkouts = vssItem->Checkouts();
        for (int i = 1; i <= checkouts->Count(); ++i) {
            const auto checkout = checkouts->Item(i);
            const QString user = QString::fromStdString(checkout->UserName());
            if (user == me)
                return text + QLatin1Char('[') + user + QStringLiteral("] ") +
                       QString::fromStdString(checkout->LocalSpec());
        }
        return text;
    }
    }
    return text;
}

void TEditHookComp::EditControlWndProc(vcl::Message& Message)
{
    if (Message.Msg == vcl::CN_KEYDOWN) {
        bool handled = false;
        try {
            handled = CheckReadOnlyKey(Message);
        } catch (...) {
            HandleAddInException(this);
        }
        if (handled) {
            Message.Result = 1;
            return;
        }
    }
    if (FOldEditControlProc)
        FOldEditControlProc(Message);
    if (Message.Msg == vcl::WM_COMMAND && FStatusMenu) {
        FStatusMenu->DispatchCommand(static_cast<int>(Message.WParam));
        return;
    }
    if (Message.Msg == vcl::WM_PAINT) {
        try {
            RefreshStatus(false);
        } catch (...) {
            // A paint never reports SourceSafe's failures.
        }
    }
}

bool TEditHookComp::KeyChangesText(int Key, unsigned Shift)
{
    if (FStatusBar && FStatusBar->SimplePanel())
        return false;
    if (Shift & vcl::scCtrl) {
        if (Key == 'K' || Key == 'Q') {
            FPrefixPending = true;
            return false;
        }
        return Key == 'X' || Key == 'V' || Key == 'Y';
    }
    if (FPrefixPending) {
        FPrefixPending = false;
        return false;
    }
    if (Key == vcl::VK_INSERT)
        return (Shift & vcl::scShift) != 0;
    return Key == vcl::VK_BACK || Key == vcl::VK_TAB || Key == vcl::VK_RETURN || Key == vcl::VK_SPACE ||
           (Key >= 46 && Key <= 90) || (Key >= 96 && Key <= 111) || (Key >= 186 && Key <= 229);
}

bool TEditHookComp::CheckReadOnlyKey(const vcl::Message& Message)
{
    const auto buffer = TopBuffer();
    if (!buffer || !buffer->GetIsReadOnly() || CurrentModuleIsTypeLibrary())
        return false;
    if (!KeyChangesText(static_cast<int>(Message.WParam), static_cast<unsigned>(Message.LParam)))
        return false;
    const auto item = TopBufferItem();
    if (!item || !item->Exists() || item->GetVSSItem()->IsCheckedOut() == VSSFILE_CHECKEDOUT_ME)
        return false;
    const bool wasDifferent = item->IsDifferent(QString());
    const QString question = item->GetLocalFileName() +
                             QStringLiteral("\rThe file is under source control and has read-only attributes."
                                            "\rWould you like to check it out?");
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION, 104) != IDYES)
        return false;
    const TBlock block = SaveBlock(*buffer);
    std::shared_ptr<IQVNProject> project;
    ProjectManager->GetActiveProject(project);
    std::shared_ptr<IQVNItem> current;
    ModuleManager->GetCurrentModuleItem(current);
    FCommands->SetProject(project);
    FCommands->SetCurrentItem(current);
    FCommands->CheckOutCurrentFile(QVNRegFactory->CreateRegOptions()->GetAutoCheckComment());
    const auto editor = Supports<IOTAEditBuffer>(TIDEHelper::FindEditor(item->GetLocalFileName()));
    if (editor)
        RestoreBlock(*editor, block);
    if (!editor || editor->GetIsReadOnly())
        return false;
    if (FEditControl) {
        FEditControl->setFocus();
        if (!wasDifferent)
            vcl::perform(FEditControl, Message);
    }
    return true;
}

// ------------------------------------------------------ TQVNEditHookManager

TQVNEditHookManager::TQVNEditHookManager() : FCommands(QVNCommandsFactory->CreateFilesCommands()) {}

TQVNEditHookManager::~TQVNEditHookManager()
{
    for (const auto& hook : std::as_const(FHooks))
        delete hook.data();
}

void TQVNEditHookManager::AttachTo(QWidget* EditWindow)
{
    if (vcl::findComponent(EditWindow, HookName))
        return;
    auto* hook = new TEditHookComp(EditWindow);
    hook->HookEditWindow(FCommands.get());
    hook->setObjectName(HookName);
    FHooks.removeAll(nullptr);
    FHooks.append(hook);
    if (DelayedDispatcher)
        DelayedDispatcher->PostRefresh();
}

void TQVNEditHookManager::SuspendAll()
{
    for (const auto& hook : std::as_const(FHooks))
        if (hook)
            hook->Suspend();
}

void TQVNEditHookManager::RefreshHooks()
{
    for (const auto& hook : std::as_const(FHooks))
        if (hook)
            hook->RefreshStatus(true);
}

int TQVNEditHookManager::HookCount() const
{
    return static_cast<int>(std::count_if(FHooks.begin(), FHooks.end(), [](const auto& hook) { return !hook.isNull(); }));
}
