#pragma once
// The wizard the add-in registers with the IDE. The IDE holds the only
// reference; the expert's manager lives exactly as long as the expert.
#include "ota/ToolsAPI.h"

#include <memory>

class TQVNManager;

class TQVNExpert : public TNotifierObject, public IOTAWizard {
public:
    TQVNExpert();
    ~TQVNExpert() override;

    QString GetIDString() override;
    QString GetName() override;
    TWizardState GetState() override;
    void Execute() override;

private:
    std::unique_ptr<TQVNManager> FManager;
};

// The index the IDE's wizard services gave the expert; -1 while it is not registered.
extern int WizardIndex;

// Creates the expert (and with it the manager) and adds it to the IDE's
// wizards. An assertion failure when it is registered already.
void RegisterExpert();
// Removes the expert from the IDE, which releases it; nothing when it is not registered.
void UnregisterExpert();
