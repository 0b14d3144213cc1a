#include "uFrmItemListViewSyncClose.h"

#include "QVNListView.h"

bool TFrmItemListViewSyncClose::ShowWhenEmpty() { return false; }

void TFrmItemListViewSyncClose::FormShow()
{
    lvFileList->setFocus();
    SetKeepCheckedOut(false);
}
