#pragma once
// The factories of the source-control operations, the commands behind the
// menu entries and the file list builders, and the routine that publishes all
// seven factories of the add-in in their globals. Each factory is stateless
// with virtual creation functions, so a test can put a derived one in place.
#include "uQVNExecuteFactory.h"
#include "uQVNFileListBuilderFactory.h"

#include <memory>

class TQVNCommands;
class TQVNFilesCommands;
class TQVNProjectCommands;
class TQVNViewCommands;
class TQVNWebCommands;

// Command objects behind the menu entries.
class TQVNCommandsFactory {
public:
    virtual ~TQVNCommandsFactory();
    virtual std::unique_ptr<TQVNFilesCommands> CreateFilesCommands();
    virtual std::unique_ptr<TQVNViewCommands> CreateViewCommands();
    virtual std::unique_ptr<TQVNProjectCommands> CreateProjectCommands();
    virtual std::unique_ptr<TQVNCommands> CreateCommands();
    virtual std::unique_ptr<TQVNWebCommands> CreateWebCommands();
};

extern TQVNCommandsFactory* QVNCommandsFactory;

// Points the seven factory globals (QVNFactory, QVNExecuteFactory,
// QVNRegFactory, QVNFormFactory, QVNCommandsFactory,
// QVNFileListBuilderFactory, QVNConvertFactory) at the add-in's own factories.
void InitializeFactories();
