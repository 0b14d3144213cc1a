#include "QVNManager.h"

#include "IDEHelpers.h"
#include "vcl/ModalRunner.h"
#include "vcl/Prompts.h"
#include "QVNCommentManager.h"
#include "QVNDelayedDispatcherImpl.h"
#include "QVNEntry.h"
#include "QVNGlobals.h"
#include "QVNItemsManagerImpl.h"
#include "QVNMenuManager.h"
#include "QVNModuleManagerImpl.h"
#include "QVNNotifiers.h"
#include "QVNProjectManagerImpl.h"
#include "QVNTypes.h"
#include "win/System.h"
#include "ota/ToolsAPI.h"
#include "uEditHookComp.h"
#include "uFrmOpenDialog.h"
#include "uFrmTip.h"
#include "uIDEHook.h"
#include "uQVNConsts.h"
#include "uQVNFactories.h"
#include "uQVNFactory.h"
#include "uQVNFormFactory.h"
#include "uQVNHintWindow.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"
#include "uQVNWebCommands.h"

#include <map>
#include <utility>

namespace {

// Tells the external updater that the add-in is loaded in this host. Held,
// never released, for as long as the IDE process runs.
void MarkPresence()
{
    static std::map<QString, std::unique_ptr<win::NamedMutex>> held;
    const QString name = QStringLiteral("QVN") + QVNConsts()->HostTag;
    if (!held.count(name))
        held.emplace(name, std::make_unique<win::NamedMutex>(name));
}

// Items save and reload their files through the IDE while the add-in runs.
void ConnectItemsToIDE(bool Connect)
{
    auto& hooks = QVNItemHooks();
    hooks.SaveInIDE = Connect ? TQVNItemHooks::SaveHook(&TIDEHelper::SaveFile) : nullptr;
    hooks.ReloadInIDE = Connect ? TQVNItemHooks::ReloadHook(&TIDEHelper::ReloadFile) : nullptr;
}

template <class T>
void Free(T*& global)
{
    delete std::exchange(global, nullptr);
}

} // namespace

TQVNManager::TQVNManager()
{
    try {
        Build();
    } catch (...) {
        TearDown();
        throw;
    }
}

TQVNManager::~TQVNManager() { TearDown(); }

void TQVNManager::Build()
{
    MarkPresence();
    if (AskToDisable()) {
        FDisabled = true;
        return;
    }
    DBManager = QVNFactory->CreateDBManager().release();
    ItemsManager = QVNFactory->CreateItemsManager().release();
    ConnectItemsToIDE(true);
    QVNFactory->CreateProjectManager(ProjectManager);
    QVNFactory->CreateModuleManager(ModuleManager);
    DelayedDispatcher = new TQVNDelayedDispatcher;
    EditHookManager = QVNFactory->CreateEditHookManager().release();
    NotifiersManager = QVNFactory->CreateNotifiersManager().release();
    QVNFactory->CreateCommentManager(CommentManager);
    QVNFactory->CreateIDENotifier(FIDENotifier);
    FIDENotifier->Register();
    QVNFactory->CreateMenuManager(MenuManager);
    IDEHook = QVNFactory->CreateIDEHook().release();
    FHintManager = QVNFactory->CreateHintManager();
    FFileRemoveNotifier = QVNFactory->CreateFileRemoveNotifier();
    FOpenDialog = std::make_unique<TQVNOpenDialog>();
    LockMenu = QVNFactory->CreateLockMenu().release();
    if (ToolServices)
        FFileRemoveNotifierAdded = ToolServices->AddNotifier(FFileRemoveNotifier.get());
    CheckForUpdates();
    ShowMailingListTip();
}

// Each step runs on even when one before it failed, so the IDE keeps nothing
// of the add-in; failures are shown, never thrown into the IDE.
void TQVNManager::TearDown() noexcept
{
    if (FDisabled)
        return;
    auto step = [](auto&& action) {
        try {
            action();
        } catch (...) {
            HandleAddInException(nullptr);
        }
    };
    step([this] {
        if (std::exchange(FFileRemoveNotifierAdded, false) && ToolServices)
            ToolServices->RemoveNotifier(FFileRemoveNotifier.get());
    });
    step([] { Free(LockMenu); });
    step([this] { FFileRemoveNotifier.reset(); });
    step([this] { FOpenDialog.reset(); });
    step([this] { FHintManager.reset(); });
    step([] { Free(IDEHook); });
    step([] { MenuManager.reset(); });
    step([this] {
        if (const auto notifier = std::exchange(FIDENotifier, nullptr))
            notifier->Unregister();
    });
    step([] {
        if (const auto comments = std::exchange(CommentManager, nullptr))
            comments->SaveAll();
    });
    step([] { Free(NotifiersManager); });
    step([] { Free(EditHookManager); });
    step([] { Free(DelayedDispatcher); });
    step([] { ModuleManager.reset(); });
    step([] { ProjectManager.reset(); });
    step([] { Free(ItemsManager); });
    step([] { ConnectItemsToIDE(false); });
    step([] { Free(DBManager); });
}

bool TQVNManager::AskToDisable()
{
    const bool shift = win::shiftPressed();
    if (!shift && !QVNRegFactory->CreateRegOptions()->GetShowDisableMessage())
        return false;
    const unsigned flags = MB_YESNO | MB_ICONQUESTION | (shift ? MB_DEFBUTTON1 : MB_DEFBUTTON2);
    return ShowMessageBox(QStringLiteral("Would you like to disable %1 in this session?").arg(QVNConsts()->ProductName),
                          flags) == IDYES;
}

void TQVNManager::CheckForUpdates()
{
    if (!QVNRegFactory->CreateRegOptions()->UpdateCheckDue(TRegOptions::TodayDayNumber()))
        return;
    QVNCommandsFactory->CreateWebCommands()->CheckUpdates(true);
}

void TQVNManager::ShowMailingListTip()
{
    const QString tipName = QStringLiteral("JoinList");
    if (!QVNRegFactory->CreateRegTips()->GetShowTip(tipName))
        return;
    std::unique_ptr<TFrmTip> tip(QVNFormFactory->CreateTip());
    tip->ShowTip(QStringLiteral("%1 now has a mailing list. Join it to hear about new versions, tips and "
                                "tricks as soon as they are out.")
                     .arg(QVNConsts()->ProductName),
                 QStringLiteral("New: Quorvane's Mailing List"), [](QObject*) { TQVNWebCommands::JoinMailingList(); }, nullptr,
                 QStringLiteral("Join now..."));
    if (vcl::showModal(tip.get()) == vcl::mrOk)
        QVNRegFactory->CreateRegTips()->SetShowTip(tipName, false);
}
