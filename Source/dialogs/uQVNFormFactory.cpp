#include "uQVNFormFactory.h"

#include "uFrmExecuteLog.h"
#include "uFrmExecuteProgress.h"
#include "uFrmWait.h"

TQVNFormFactory::~TQVNFormFactory() = default;

TFrmExecuteProgress* TQVNFormFactory::CreateExecuteProgress() { return TQVNForm::Create<TFrmExecuteProgress>(); }

TFrmExecuteLog* TQVNFormFactory::CreateExecuteLog() { return TQVNForm::Create<TFrmExecuteLog>(); }

TFrmWait* TQVNFormFactory::CreateWait() { return TQVNForm::Create<TFrmWait>(); }

namespace {
TQVNFormFactory DefaultFormFactory;
} // namespace

TQVNFormFactory* QVNFormFactory = &DefaultFormFactory;
