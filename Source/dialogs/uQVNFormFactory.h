#pragma once
// The one place dialogs are created. A stateless factory whose creation
// functions are virtual; QVNFormFactory points at the one in use, so a test
// can put a derived factory in its place. The caller owns each form it gets
// (and deletes it, or releases it with deleteLater while it may still be
// handling messages). Forms are created without an owner.
#include "uFrmSelectDB.h"

class TFrmExecuteLog;
class TFrmExecuteProgress;
class TFrmSyncOptions;
class TFrmTip;
class TFrmWait;

class TQVNFormFactory {
public:
    virtual ~TQVNFormFactory();
    virtual TFrmExecuteProgress* CreateExecuteProgress();
    virtual TFrmExecuteLog* CreateExecuteLog();
    virtual TFrmWait* CreateWait();
    virtual TFrmTip* CreateTip();
    // SessionOf tells the dialog the add-in's session of each database.
    virtual TFrmSelectDB* CreateSelectDatabase(TFrmSelectDB::TSessionOf SessionOf);
    virtual TFrmSyncOptions* CreateSyncOptions();
};

extern TQVNFormFactory* QVNFormFactory;
