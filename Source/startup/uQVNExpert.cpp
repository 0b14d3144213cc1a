#include "uQVNExpert.h"

#include "QVNManager.h"
#include "uQVNUtils.h"

int WizardIndex = -1;

TQVNExpert::TQVNExpert()
    : FManager(std::make_unique<TQVNManager>())
{
}

TQVNExpert::~TQVNExpert() = default;

QString TQVNExpert::GetIDString() { return QStringLiteral("Brindlecote.Quorvane"); }

QString TQVNExpert::GetName() { return QStringLiteral("Quorvane"); }

TWizardState TQVNExpert::GetState() { return 0; }

// The add-in is driven by its own menus.
void TQVNExpert::Execute() {}

void RegisterExpert()
{
    if (WizardIndex != -1)
        throw EAssertionFailed(QStringLiteral("Assertion failure"));
    auto expert = std::make_shared<TQVNExpert>();
    const auto wizards = Supports<IOTAWizardServices>(BorlandIDEServices);
    if (!wizards)
        throw EQVNException(QStringLiteral("Interface not supported"));
    WizardIndex = wizards->AddWizard(expert);
}

void UnregisterExpert()
{
    if (WizardIndex == -1)
        return;
    const int index = std::exchange(WizardIndex, -1);
    if (const auto wizards = Supports<IOTAWizardServices>(BorlandIDEServices))
        wizards->RemoveWizard(index);
}
