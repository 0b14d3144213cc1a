#pragma once
// The one place dialogs are created. A stateless factory whose creation
// functions are virtual; QVNFormFactory points at the one in use, so a test
// can put a derived factory in its place. The caller owns each form it gets
// (and deletes it, or releases it with deleteLater while it may still be
// handling messages). Forms are created without an owner.
#include "uFrmSelectDB.h"

#include <memory>

class IQVNProject;
class TFrmExecuteLog;
class TFrmItemListView;
class TFrmItemListViewAdd;
class TFrmItemListViewCheckin;
class TFrmItemListViewComment;
class TFrmItemListViewSync;
class TFrmItemListViewSyncClose;
class TFrmItemListViewSyncOpen;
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
    // The item list dialogs; Project is the command's (may be null).
    virtual TFrmItemListView* CreateItemListView(std::shared_ptr<IQVNProject> Project);
    virtual TFrmItemListViewComment* CreateCommentItemList(std::shared_ptr<IQVNProject> Project);
    virtual TFrmItemListViewCheckin* CreateCheckInItemList(std::shared_ptr<IQVNProject> Project);
    virtual TFrmItemListViewAdd* CreateAddItemList(std::shared_ptr<IQVNProject> Project);
    virtual TFrmItemListViewSync* CreateSyncItemList(std::shared_ptr<IQVNProject> Project);
    virtual TFrmItemListViewSyncOpen* CreateSyncOpenItemList(std::shared_ptr<IQVNProject> Project);
    virtual TFrmItemListViewSyncClose* CreateSyncCloseItemList(std::shared_ptr<IQVNProject> Project);
    virtual TFrmTip* CreateTip();
    // SessionOf tells the dialog the add-in's session of each database.
    virtual TFrmSelectDB* CreateSelectDatabase(TFrmSelectDB::TSessionOf SessionOf);
    virtual TFrmSyncOptions* CreateSyncOptions();
};

extern TQVNFormFactory* QVNFormFactory;
