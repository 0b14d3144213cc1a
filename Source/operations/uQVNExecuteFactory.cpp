/*
 * Each creation function builds its one executor class with make_unique and returns it as the base
 * type, so callers such as the files commands work through TQVNExecute alone. The functions are
 * virtual and take no arguments, which lets a command name one by member pointer and still reach a
 * derived factory.
 */
#include "uQVNExecuteFactory.h"

#include "uQVNExecuteAddRemove.h"
#include "uQVNExecuteCheckInUndo.h"
#include "uQVNExecuteGetCheckOut.h"
#include "uQVNExecutePurgeRecover.h"
#include "uQVNSynchronize.h"

// The header only forward-declares TQVNExecute. The bodies stay here, where the executor headers
// are included, because converting and freeing the unique_ptr needs the complete classes.
TQVNExecuteFactory::~TQVNExecuteFactory() = default;

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreateGet() { return std::make_unique<TQVNExecuteGet>(); }

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreateCheckOut() { return std::make_unique<TQVNExecuteCheckOut>(); }

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreateCheckIn() { return std::make_unique<TQVNExecuteCheckIn>(); }

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreateUndoCheckOut()
{
    return std::make_unique<TQVNExecuteUndoCheckOut>();
}

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreateAddFile() { return std::make_unique<TQVNExecuteAddFile>(); }

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreateRemoveFile() { return std::make_unique<TQVNExecuteRemoveFile>(); }

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreateRemoveLocalFile()
{
    return std::make_unique<TQVNExecuteRemoveLocalFile>();
}

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreatePurge() { return std::make_unique<TQVNExecutePurge>(); }

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreateRecover() { return std::make_unique<TQVNExecuteRecover>(); }

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreateSynchronize()
{
    return std::make_unique<TQVNExecuteSynchronize>();
}

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreateSyncClose() { return std::make_unique<TQVNExecuteSyncClose>(); }
