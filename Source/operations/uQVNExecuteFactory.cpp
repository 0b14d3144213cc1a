#include "uQVNExecuteFactory.h"

#include "uQVNExecuteAddRemove.h"
#include "uQVNExecutePurgeRecover.h"

TQVNExecuteFactory::~TQVNExecuteFactory() = default;

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreateAddFile() { return std::make_unique<TQVNExecuteAddFile>(); }

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreateRemoveFile() { return std::make_unique<TQVNExecuteRemoveFile>(); }

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreateRemoveLocalFile()
{
    return std::make_unique<TQVNExecuteRemoveLocalFile>();
}

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreatePurge() { return std::make_unique<TQVNExecutePurge>(); }

std::unique_ptr<TQVNExecute> TQVNExecuteFactory::CreateRecover() { return std::make_unique<TQVNExecuteRecover>(); }
