#include "ToolsAPI.h"

// Key functions: the interfaces' type information lives in this library, so
// dynamic casts agree between the host and its add-ins.
IBorlandIDEServices::~IBorlandIDEServices() = default;
EAccessViolation::EAccessViolation(const QString& message) : std::runtime_error(message.toStdString()) {}
IOTANotifier::~IOTANotifier() = default;
IOTAServices::~IOTAServices() = default;
IOTAWizardServices::~IOTAWizardServices() = default;
IOTAEditReader::~IOTAEditReader() = default;
IOTAEditWriter::~IOTAEditWriter() = default;
IOTAEditView::~IOTAEditView() = default;
IOTAEditor::~IOTAEditor() = default;
IDesignerForm::~IDesignerForm() = default;
IDesigner::~IDesigner() = default;
IOTAComponent::~IOTAComponent() = default;
INTAFormEditor::~INTAFormEditor() = default;
IOTAEditorServices::~IOTAEditorServices() = default;
IOTAModuleInfo::~IOTAModuleInfo() = default;
IOTAModule::~IOTAModule() = default;
IOTAModuleServices::~IOTAModuleServices() = default;
IOTAActionServices::~IOTAActionServices() = default;
INTAServices::~INTAServices() = default;
IOTAKeyContext::~IOTAKeyContext() = default;
IOTAKeyBindingServices::~IOTAKeyBindingServices() = default;
IOTAKeyboardServices::~IOTAKeyboardServices() = default;
IOTAToDoItem::~IOTAToDoItem() = default;
IOTAToDoServices::~IOTAToDoServices() = default;
TIAddInNotifier::~TIAddInNotifier() = default;
TIModuleNotifier::~TIModuleNotifier() = default;
TIEditorInterface::~TIEditorInterface() = default;
TIModuleInterface::~TIModuleInterface() = default;
TIToolServices::~TIToolServices() = default;

std::shared_ptr<IBorlandIDEServices> BorlandIDEServices;
TIToolServices* ToolServices = nullptr;
