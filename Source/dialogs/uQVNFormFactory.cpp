/*
 * Creates dialogs on the heap through TQVNForm::Create, which calls AfterConstruction once the
 * constructor has returned, so a form reaches the caller complete. The functions keep nothing
 * between calls: arguments are handed on to the form's constructor and the new form comes back as
 * a plain pointer. The full form headers are needed here because Create instantiates each type,
 * while the factory's own header mostly manages with forward declarations.
 */
#include "uQVNFormFactory.h"

#include "uFrmExecuteLog.h"
#include "uFrmExecuteProgress.h"
#include "uFrmItemListViewAdd.h"
#include "uFrmItemListViewSyncClose.h"
#include "uFrmItemListViewSyncOpen.h"
#include "uFrmSyncOptions.h"
#include "uFrmTip.h"
#include "uFrmWait.h"

TQVNFormFactory::~TQVNFormFactory() = default;

TFrmExecuteProgress* TQVNFormFactory::CreateExecuteProgress() { return TQVNForm::Create<TFrmExecuteProgress>(); }

TFrmExecuteLog* TQVNFormFactory::CreateExecuteLog() { return TQVNForm::Create<TFrmExecuteLog>(); }

TFrmWait* TQVNFormFactory::CreateWait() { return TQVNForm::Create<TFrmWait>(); }

TFrmItemListView* TQVNFormFactory::CreateItemListView(std::shared_ptr<IQVNProject> Project)
{
    // Moved on, so the factory holds no reference to the project afterwards; a null pointer goes
    // through unchanged.
    return TQVNForm::Create<TFrmItemListView>(std::move(Project));
}

TFrmItemListViewComment* TQVNFormFactory::CreateCommentItemList(std::shared_ptr<IQVNProject> Project)
{
    return TQVNForm::Create<TFrmItemListViewComment>(std::move(Project));
}

TFrmItemListViewCheckin* TQVNFormFactory::CreateCheckInItemList(std::shared_ptr<IQVNProject> Project)
{
    return TQVNForm::Create<TFrmItemListViewCheckin>(std::move(Project));
}

TFrmItemListViewAdd* TQVNFormFactory::CreateAddItemList(std::shared_ptr<IQVNProject> Project)
{
    return TQVNForm::Create<TFrmItemListViewAdd>(std::move(Project));
}

TFrmItemListViewSync* TQVNFormFactory::CreateSyncItemList(std::shared_ptr<IQVNProject> Project)
{
    return TQVNForm::Create<TFrmItemListViewSync>(std::move(Project));
}

TFrmItemListViewSyncOpen* TQVNFormFactory::CreateSyncOpenItemList(std::shared_ptr<IQVNProject> Project)
{
    return TQVNForm::Create<TFrmItemListViewSyncOpen>(std::move(Project));
}

TFrmItemListViewSyncClose* TQVNFormFactory::CreateSyncCloseItemList(std::shared_ptr<IQVNProject> Project)
{
    return TQVNForm::Create<TFrmItemListViewSyncClose>(std::move(Project));
}

TFrmTip* TQVNFormFactory::CreateTip() { return TQVNForm::Create<TFrmTip>(); }

TFrmSelectDB* TQVNFormFactory::CreateSelectDatabase(TFrmSelectDB::TSessionOf SessionOf)
{
    return TQVNForm::Create<TFrmSelectDB>(std::move(SessionOf));
}

TFrmSyncOptions* TQVNFormFactory::CreateSyncOptions() { return TQVNForm::Create<TFrmSyncOptions>(); }

namespace {
// Other files reach this object only through the pointer below.
TQVNFormFactory DefaultFormFactory;
} // namespace

// A constant address, so it is set before any dynamic initializer runs; the pointer does not own
// its factory.
TQVNFormFactory* QVNFormFactory = &DefaultFormFactory;
