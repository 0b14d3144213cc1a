#include "uIDEHook.h"

#include "IDEHelpers.h"
#include "QVNGlobals.h"
#include "uEditHookComp.h"
#include "uQVNRegistry.h"
#include "vcl/Component.h"
#include "vcl/Menus.h"
#include "vcl/Messages.h"
#include "win/System.h"

#include <exception>

TIDEHook::TIDEHook() : FOpenProjectCaption(ReadOpenProjectCaption())
{
    FHook = vcl::addMessageHook([this](QWidget* Window, vcl::Message& Message) { HookProc(Window, Message); });
    ReloadSettings();
}

TIDEHook::~TIDEHook() { vcl::removeMessageHook(FHook); }

void TIDEHook::ReloadSettings() { FUseEditorIntegration = QVNRegFactory->CreateRegOptions()->GetUseEI(); }

QString TIDEHook::ReadOpenProjectCaption()
{
    const auto settings = QVNRegFactory->CreateRegIDE();
    QString caption = settings->GetOpenProject();
    if (!caption.isEmpty())
        return caption;
    const auto services = TIDE::NTAServices();
    const vcl::ActionList* actions = services ? services->GetActionList() : nullptr;
    const vcl::Action* openProject = actions ? actions->Find(QStringLiteral("FileOpenProjectCommand")) : nullptr;
    caption = openProject ? openProject->Hint() : QStringLiteral("Open Project");
    settings->SetOpenProject(caption);
    return caption;
}

// Sees the message before the window does; whatever happens here, the window
// still gets it.
void TIDEHook::HookProc(QWidget* Window, vcl::Message& Message)
{
    try {
        switch (Message.Msg) {
        case vcl::WM_ACTIVATE:
            if (Message.WParam == vcl::WA_ACTIVE && FUseEditorIntegration && EditHookManager &&
                vcl::isClass(Window, QStringLiteral("TEDITWINDOW")))
                EditHookManager->AttachTo(Window);
            break;
        case vcl::WM_INITDIALOG:
            FDialogCandidate = Window;
            break;
        case vcl::WM_SETTEXT:
            if (Window && Window == FDialogCandidate)
                FDialogCandidate = nullptr;
            break;
        }
    } catch (const std::exception& error) {
        win::debugOutput(QStringLiteral("Exception in hook: ") + QString::fromLocal8Bit(error.what()));
    } catch (...) {
        win::debugOutput(QStringLiteral("Exception in hook: "));
    }
}
