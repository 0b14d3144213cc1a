/*
 * Puts off work by posting requests to a message window of its own, so a caller returns at once
 * and the work runs when the message is dispatched. WndProc receives each request and either
 * refreshes the edit hooks and menus or offers to check out the current module's file. A posted
 * file name travels as a heap copy that WndProc must free.
 */
#include "QVNDelayedDispatcherImpl.h"

#include "QVNEntry.h"
#include "QVNGlobals.h"
#include "QVNMenuManager.h"
#include "QVNModuleManagerImpl.h"
#include "QVNProjectManagerImpl.h"
#include "QVNTypes.h"
#include "uEditHookComp.h"
#include "uQVNFactories.h"
#include "uQVNFilesCommands.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"
#include "vcl/Messages.h"

#include <cstring>

TQVNDelayedDispatcher::TQVNDelayedDispatcher() : FWindowHandle(std::make_unique<vcl::MessageWindow>())
{
    // The handler captures this, so the dispatcher must stay at its address while the window can
    // deliver messages.
    FWindowHandle->WindowProc = [this](vcl::Message& Message) { WndProc(Message); };
}

TQVNDelayedDispatcher::~TQVNDelayedDispatcher() = default;

void TQVNDelayedDispatcher::PostRefresh() { FWindowHandle->Post(WM_QVNREQUEST, rqRefresh, 0); }

void TQVNDelayedDispatcher::PostCheckOutOffer(const QString& FileName)
{
    // The message outlives this call, so it carries its own copy and owns it. The extra byte takes
    // the terminating zero: "abc.pas" has 7 bytes and gets 8.
    const QByteArray name = FileName.toLocal8Bit();
    auto* copy = new char[name.size() + 1];
    std::memcpy(copy, name.constData(), name.size() + 1);
    FWindowHandle->Post(WM_QVNREQUEST, rqCheckOutOffer, reinterpret_cast<std::intptr_t>(copy));
}

void TQVNDelayedDispatcher::WndProc(vcl::Message& Message)
{
    if (Message.Msg != WM_QVNREQUEST)
        return;
    GuardIDECallback(nullptr, [&] {
        switch (Message.WParam) {
        case rqRefresh:
            // Either manager may be absent, so each is tested separately.
            if (EditHookManager)
                EditHookManager->RefreshHooks();
            if (MenuManager)
                MenuManager->ResetState();
            break;
        case rqCheckOutOffer:
            // Allocated with new char[] in PostCheckOutOffer, hence delete[] on the same type. The
            // offer does not need the name, so it goes first.
            delete[] reinterpret_cast<char*>(Message.LParam);
            OfferCheckOut();
            break;
        }
    });
}

// The offer names the current module's file, whatever name was posted: the
// form that changed belongs to it.
void TQVNDelayedDispatcher::OfferCheckOut()
{
    // Fetched once, before the question, so the file checked out is the one the user was asked
    // about.
    std::shared_ptr<IQVNItem> item;
    ModuleManager->GetCurrentModuleItem(item);
    if (!item)
        return;
    const QString question = item->GetLocalFileName() +
                             QStringLiteral("\rThe file is under source control and has read-only attributes."
                                            "\rWould you like to check it out?"
                                            "\r(Note: Your last change will be discarded)");
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const bool showDialog = QVNRegFactory->CreateRegOptions()->GetAutoCheckComment();
    const auto commands = QVNCommandsFactory->CreateFilesCommands();
    std::shared_ptr<IQVNProject> project;
    ProjectManager->GetActiveProject(project);
    // The command object works on what it is given, so project and item are set before the
    // check-out.
    commands->SetProject(project);
    commands->SetCurrentItem(item);
    commands->CheckOutCurrentFile(showDialog);
}
