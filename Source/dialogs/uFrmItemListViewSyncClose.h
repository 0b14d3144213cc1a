#pragma once
// Synchronizing on closing a project: the Synchronize dialog with the files
// checked in, not kept checked out. Nothing is read before the rows show.
#include "uFrmItemListViewSync.h"

class TFrmItemListViewSyncClose : public TFrmItemListViewSync {
    Q_OBJECT
public:
    using TFrmItemListViewSync::TFrmItemListViewSync;

    // The command opens nothing for an empty list; neither does the dialog.
    bool ShowWhenEmpty() override;

protected:
    void FormShow() override;
};
