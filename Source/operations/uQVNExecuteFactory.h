#pragma once
// Creates the executors of the source-control operations: one creation
// function per executor class, no state. QVNExecuteFactory points at the one
// in use, so a test can put a derived factory in its place. The caller owns
// the executor; freeing it reloads in the IDE what its runs touched.
#include <memory>

class TQVNExecute;

class TQVNExecuteFactory {
public:
    virtual ~TQVNExecuteFactory();
    virtual std::unique_ptr<TQVNExecute> CreateGet();
    virtual std::unique_ptr<TQVNExecute> CreateCheckOut();
    virtual std::unique_ptr<TQVNExecute> CreateCheckIn();
    virtual std::unique_ptr<TQVNExecute> CreateUndoCheckOut();
    virtual std::unique_ptr<TQVNExecute> CreateAddFile();
    virtual std::unique_ptr<TQVNExecute> CreateRemoveFile();
    virtual std::unique_ptr<TQVNExecute> CreateRemoveLocalFile();
    virtual std::unique_ptr<TQVNExecute> CreatePurge();
    virtual std::unique_ptr<TQVNExecute> CreateRecover();
    virtual std::unique_ptr<TQVNExecute> CreateSynchronize();
    virtual std::unique_ptr<TQVNExecute> CreateSyncClose();
};

extern TQVNExecuteFactory* QVNExecuteFactory;
