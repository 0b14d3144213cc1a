#include "uQVNFactories.h"

#include "uQVNCommands.h"
#include "uQVNConvert.h"
#include "uQVNFactory.h"
#include "uQVNFilesCommands.h"
#include "uQVNFormFactory.h"
#include "uQVNProjectCommands.h"
#include "uQVNRegistry.h"
#include "uQVNViewCommands.h"
#include "uQVNWebCommands.h"

TQVNCommandsFactory::~TQVNCommandsFactory() = default;

std::unique_ptr<TQVNFilesCommands> TQVNCommandsFactory::CreateFilesCommands()
{
    return std::make_unique<TQVNFilesCommands>();
}

std::unique_ptr<TQVNViewCommands> TQVNCommandsFactory::CreateViewCommands()
{
    return std::make_unique<TQVNViewCommands>();
}

std::unique_ptr<TQVNProjectCommands> TQVNCommandsFactory::CreateProjectCommands()
{
    return std::make_unique<TQVNProjectCommands>();
}

std::unique_ptr<TQVNCommands> TQVNCommandsFactory::CreateCommands() { return std::make_unique<TQVNCommands>(); }

std::unique_ptr<TQVNWebCommands> TQVNCommandsFactory::CreateWebCommands() { return std::make_unique<TQVNWebCommands>(); }

namespace {

TQVNFactory AddInFactory;
TQVNExecuteFactory AddInExecuteFactory;
TQVNRegFactory AddInRegFactory;
TQVNFormFactory AddInFormFactory;
TQVNCommandsFactory AddInCommandsFactory;
TQVNFileListBuilderFactory AddInFileListBuilderFactory;
TQVNConvertFactory AddInConvertFactory;

} // namespace

TQVNFactory* QVNFactory = &AddInFactory;
TQVNExecuteFactory* QVNExecuteFactory = &AddInExecuteFactory;
TQVNCommandsFactory* QVNCommandsFactory = &AddInCommandsFactory;
TQVNFileListBuilderFactory* QVNFileListBuilderFactory = &AddInFileListBuilderFactory;

void InitializeFactories()
{
    QVNFactory = &AddInFactory;
    QVNExecuteFactory = &AddInExecuteFactory;
    QVNRegFactory = &AddInRegFactory;
    QVNFormFactory = &AddInFormFactory;
    QVNCommandsFactory = &AddInCommandsFactory;
    QVNFileListBuilderFactory = &AddInFileListBuilderFactory;
    QVNConvertFactory = &AddInConvertFactory;
}
