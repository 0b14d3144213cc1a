#pragma once
// The add-in's entry point, its terminate procedure and the exception guard
// of every call the IDE makes into the add-in.
#include "ota/ToolsAPI.h"

class QObject;

// Publishes the factories, makes sure the add-in's folder and library path are
// recorded, registers the expert and hands back the terminate procedure.
// False when any of it failed (the failure has been shown).
extern "C" __attribute__((visibility("default"))) bool QVNENTRY(const std::shared_ptr<IBorlandIDEServices>& Services,
                                                               TWizardRegisterProc RegisterProc,
                                                               TWizardTerminateProc& Terminate);

// Removes the expert, then frees the shared data module and checks that no
// counted object outlived the add-in.
void QVNTerminate();

// Call from a catch block: shows the exception through the IDE application's
// handler; the silent abort shows nothing.
void HandleAddInException(QObject* Sender);

// Runs an IDE callback's body so no exception reaches the IDE.
template <class F>
void GuardIDECallback(QObject* Sender, F&& Body)
{
    try {
        Body();
    } catch (...) {
        HandleAddInException(Sender);
    }
}
