#pragma once
// The factories of the source-control operations, the commands behind the
// menu entries and the file list builders, and the routine that publishes all
// seven factories of the add-in in their globals. Each factory is stateless
// with virtual creation functions, so a test can put a derived one in place.
#include "uQVNFileListBuilderFactory.h"

#include <memory>

class TQVNViewCommands;
class TQVNWebCommands;

// Execution objects of the source-control operations: one creation function
// per executor class.
class TQVNExecuteFactory {
public:
    virtual ~TQVNExecuteFactory();
};

// Command objects behind the menu entries.
class TQVNCommandsFactory {
public:
    virtual ~TQVNCommandsFactory();
    virtual std::unique_ptr<TQVNViewCommands> CreateViewCommands();
    virtual std::unique_ptr<TQVNWebCommands> CreateWebCommands();
};

extern TQVNExecuteFactory* QVNExecuteFactory;
extern TQVNCommandsFactory* QVNCommandsFactory;

// Points the seven factory globals (QVNFactory, QVNExecuteFactory,
// QVNRegFactory, QVNFormFactory, QVNCommandsFactory,
// QVNFileListBuilderFactory, QVNConvertFactory) at the add-in's own factories.
void InitializeFactories();
