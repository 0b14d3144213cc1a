/*
 * Collects the items an operation is to work on and names how a local file compares with its
 * SourceSafe copy. Build drives a builder: Prepare looks up the sources, NeedsWaitWindow judges by
 * their counts, and BuildList feeds candidates to AddItem, which drops repeated specs and asks
 * AcceptItem. The context and the executor must be set before Build, because Prepare reads the
 * project and the filter reads the mask computed in SetExecute. While the wait window is up, Tick
 * lets messages through and can end the build with EAbort.
 */
#include "QVNFileListBuilder.h"

#include "IDEHelpers.h"
#include "QVNExecute.h"
#include "QVNVssUtils.h"
#include "SourceSafeTypeLib_TLB.h"
#include "uFrmWait.h"
#include "uQVNAssoc.h"
#include "uQVNDontCheckIn.h"
#include "uQVNFactory.h"
#include "uQVNFormFactory.h"
#include "uQVNUtils.h"

#include "vcl/Application.h"
#include "win/Files.h"

#include <QDir>

const QString QVNStatusMissing = QStringLiteral("Missing");
const QString QVNStatusNew = QStringLiteral("New");
const QString QVNStatusCurrent = QStringLiteral("Current");
const QString QVNStatusModified = QStringLiteral("Modified");
const QString QVNStatusWriteable = QStringLiteral("Different (Writeable)");
const QString QVNStatusDifferent = QStringLiteral("Different");
const QString QVNStatusDeleted = QStringLiteral("Deleted");
const QString QVNStatusUnknown = QStringLiteral("(unknown)");

namespace {

// The item's check-out value as SourceSafe gives it; -1 without a SourceSafe item.
int CheckOutValue(const std::shared_ptr<IQVNItem>& Item)
{
    // With -1 an item without a SourceSafe counterpart fails fmCheckedOutToMe and passes
    // fmNotCheckedOutToMe.
    const auto vssItem = Item->GetVSSItem();
    return vssItem ? vssItem->IsCheckedOut() : -1;
}

// A comparison that cannot be made counts as no difference.
bool IsDifferentOrFalse(const std::shared_ptr<IQVNItem>& Item)
{
    try {
        return Item->IsDifferent(QString());
    } catch (const std::exception&) {
        // The filter thus leaves out a file that cannot be compared, whereas StatusOfHeldFile
        // reports the same failure as unknown.
        return false;
    }
}

// A file SourceSafe holds whose local copy is here: how the two compare.
QString StatusOfHeldFile(const std::shared_ptr<IQVNItem>& Item, const QString& Local)
{
    try {
        // Content is compared first, so an identical file is Current even when it is writeable or
        // checked out. Only for a differing file does the check-out decide, and the local file's
        // write attribute only when it is not checked out by the user.
        if (!Item->IsDifferent(QString()))
            return QVNStatusCurrent;
        if (Item->GetCheckOutState() == cosCheckedOutByMe)
            return QVNStatusModified;
        return IsWriteable(Local) ? QVNStatusWriteable : QVNStatusDifferent;
    } catch (const std::exception&) {
        return QVNStatusUnknown;
    }
}

// A file whose local copy has a place: missing there can be fetched there.
bool HasLocalName(const std::shared_ptr<IQVNItem>& Item) { return !Item->GetLocalFileName().isEmpty(); }

} // namespace

QString QVNFileStatusAt(const std::shared_ptr<IQVNItem>& Item, const QString& Local)
{
    // Tested before SourceSafe is asked, so a file absent on both sides is Missing here, while
    // QVNSyncFileStatus gives it an empty text.
    if (!win::fileExists(Local))
        return QVNStatusMissing;
    if (!Item->Exists())
        return QVNStatusNew;
    return StatusOfHeldFile(Item, Local);
}

QString QVNFileStatus(const std::shared_ptr<IQVNItem>& Item)
{
    const QString local = Item->GetLocalFileName();
    return local.isEmpty() ? QVNStatusUnknown : QVNFileStatusAt(Item, local);
}

QString QVNSyncFileStatus(const std::shared_ptr<IQVNItem>& Item)
{
    const QString local = Item->GetLocalFileName();
    const bool present = win::fileExists(local);
    const bool held = Item->Exists();
    // A held file without a local name has no place it could be missing from.
    if (!present && held && local.isEmpty())
        return QVNStatusUnknown;
    // Absent on both sides leaves nothing to synchronize, hence the empty text.
    if (!present)
        return held ? QVNStatusMissing : QString();
    // A deleted file also counts as not held, so IsDeleted is needed to tell it from a new one.
    if (!held)
        return Item->IsDeleted() ? QVNStatusDeleted : QVNStatusNew;
    return StatusOfHeldFile(Item, local);
}

// ---------------------------------------------------------------- TQVNFileListBuilder

TQVNFileListBuilder::TQVNFileListBuilder()
    : FAssoc(QVNFactory->CreateAssoc())
    , FDontCheckIn(QVNFactory->CreateDontCheckIn())
{
}

TQVNFileListBuilder::~TQVNFileListBuilder() = default;

void TQVNFileListBuilder::SetContext(const std::shared_ptr<IQVNProject>& Project, const std::shared_ptr<IQVNItem>& Item)
{
    FProject = Project;
    FCurrentItem = Item;
}

void TQVNFileListBuilder::SetExecute(TQVNExecute* Execute)
{
    FExecute = Execute;
    // The masks are joined by OR, so an item must meet the builder's conditions and the executor's
    // together. They are read once here; without an executor the builder's own mask stands alone.
    FMask = FilterMask();
    if (Execute)
        FMask |= Execute->FilterMask();
}

void TQVNFileListBuilder::Build(TQVNItemList& List)
{
    // Must come first: NeedsWaitWindow and BuildList work on what Prepare finds.
    Prepare();
    // Associations need both the builder's wish and the enabled setting; deciding it here spares a
    // test for each item.
    FUseAssociations = FUseAssociations && FAssoc->Enabled();
    if (NeedsWaitWindow())
        StartWaitWindow();
    try {
        BuildList(List);
    } catch (...) {
        // The window is closed before the exception travels on; the EAbort of a cancelled build
        // passes here too.
        CloseWaitWindow();
        throw;
    }
    CloseWaitWindow();
}

void TQVNFileListBuilder::Prepare() {}

uint8_t TQVNFileListBuilder::FilterMask() { return 0; }

bool TQVNFileListBuilder::AcceptItem(const std::shared_ptr<IQVNItem>& Item)
{
    // The executor is asked only about items that already passed the mask.
    return MatchesFilter(Item, FMask) && (!FExecute || FExecute->AcceptItem(Item));
}

bool TQVNFileListBuilder::AddItem(TQVNItemList& List, const std::shared_ptr<IQVNItem>& Item)
{
    const QString spec = Item->GetSpec();
    // Items without a spec cannot be told apart, so they are not treated as duplicates. A spec is
    // marked as seen before the filter runs, so a refused item is not tested again when another
    // source names it.
    if (!spec.isEmpty()) {
        if (FSeen.Contains(spec))
            return false;
        FSeen.Add(spec, true);
    }
    if (AcceptItem(Item))
        List.Add(Item);
    // True means seen for the first time, not accepted: AddLocalFile looks up the associated files
    // of a refused file as well.
    return true;
}

bool TQVNFileListBuilder::MatchesFilter(const std::shared_ptr<IQVNItem>& Item, uint8_t Mask)
{
    // The conditions in a fixed order, cheapest first; each tested bit is
    // cleared and the item is accepted as soon as none is left.
    uint8_t left = Mask;
    // With fmLocalExists and fmControlled set, a present file clears the first bit and leaves the
    // second; when SourceSafe holds it, nothing is left and the item is accepted without any later
    // test.
    const auto passed = [&left](uint8_t bit) {
        left &= static_cast<uint8_t>(~bit);
        return left == 0;
    };
    // An empty mask sets no condition, so everything passes.
    if (left == 0)
        return true;
    if (left & fmLocalExists) {
        if (!win::fileExists(Item->GetLocalFileName()))
            return false;
        if (passed(fmLocalExists))
            return true;
    }
    if (left & (fmControlled | fmNotControlled)) {
        // One query serves both bits; if both are set, fmControlled decides.
        const bool exists = Item->Exists();
        if (left & fmControlled) {
            if (!exists)
                return false;
            if (passed(fmControlled))
                return true;
        } else {
            if (exists)
                return false;
            if (passed(fmNotControlled))
                return true;
        }
    }
    if (left & fmDeleted) {
        if (!Item->IsDeleted())
            return false;
        if (passed(fmDeleted))
            return true;
    }
    if (left & fmCheckedOutToMe) {
        if (CheckOutValue(Item) != VSSFILE_CHECKEDOUT_ME)
            return false;
        if (passed(fmCheckedOutToMe))
            return true;
    }
    if (left & fmCheckInAllowed) {
        if (!FDontCheckIn->IsAllowed(Item->GetLocalFileName()))
            return false;
        if (passed(fmCheckInAllowed))
            return true;
    }
    if (left & fmNotCheckedOutToMe) {
        if (CheckOutValue(Item) == VSSFILE_CHECKEDOUT_ME)
            return false;
        if (passed(fmNotCheckedOutToMe))
            return true;
    }
    // The last condition, so its result is the final answer.
    if (left & fmDifferent)
        return IsDifferentOrFalse(Item);
    // Reached only with a bit left that no test above cleared; such a bit does not refuse the
    // item.
    return true;
}

void TQVNFileListBuilder::AddAssociated(TQVNItemList& List, const std::shared_ptr<IQVNItem>& Item)
{
    if (!FUseAssociations)
        return;
    FScratch.clear();
    FAssoc->AssociatedFiles(Item->GetLocalFileName(), FScratch);
    for (const QString& fileName : FScratch) {
        std::shared_ptr<IQVNItem> associated;
        QVNFactory->GetItemForFile(fileName, associated, FProject);
        // Goes through AddItem and not AddLocalFile, so only one level is followed: two files
        // associated with each other cannot recurse, and FScratch is not refilled while the loop
        // walks it.
        AddItem(List, associated);
    }
}

void TQVNFileListBuilder::AddLocalFile(TQVNItemList& List, const QString& FileName)
{
    std::shared_ptr<IQVNItem> item;
    QVNFactory->GetItemForFile(FileName, item, FProject);
    // Each file takes two steps, one after the lookup and one after the filter tests, which is why
    // callers add twice the module count to the total.
    Step(1);
    // A file already seen brings no associated files a second time.
    if (AddItem(List, item))
        AddAssociated(List, item);
    Step(1);
}

void TQVNFileListBuilder::AddVSSItems(TQVNItemList& List, const std::shared_ptr<IVSSItems>& Items, bool Recursive)
{
    if (!Items)
        return;
    const int count = Items->Count();
    // The total grows as subprojects are opened, since their counts are not known earlier: 30
    // entries, one of them a subproject of 8, make it 30 and then 38.
    AddTotal(count);
    // Items come from the project's own tree, so FProject is set whenever this point is reached.
    const auto database = FProject->GetDatabase();
    // SourceSafe collections count from 1.
    for (int i = 1; i <= count; ++i) {
        Tick();
        const auto vssItem = Items->Item(i);
        if (vssItem->Type() == VSSITEM_FILE)
            AddItem(List, TreeItem(vssItem, database));
        else if (Recursive)
            AddVSSItems(List, vssItem->Items(false), true);
        Step(1);
    }
}

std::shared_ptr<IQVNItem> TQVNFileListBuilder::TreeItem(const std::shared_ptr<IVSSItem>& VSSItem,
                                                        const std::shared_ptr<IQVNDatabase>& Database)
{
    std::shared_ptr<IQVNItem> item;
    QVNFactory->CreateItem(VSSItem, Database, item);
    // An item that knows its local name is used as it is; otherwise the name is worked out from
    // its place below the project.
    if (HasLocalName(item))
        return item;
    const QString projectFile = FProject->GetFileName();
    // The closing slash keeps a sibling such as $/App2 from matching $/App. For the project $/App
    // in C:\Work\App, the prefix $/App/ has 6 characters, so $/App/Units/Main.pas leaves
    // Units/Main.pas to be joined to that folder.
    const QString projectSpec = IncludeSlash(FProject->GetSpec());
    const QString spec = item->GetSpec();
    // A SourceSafe project alone has no folder here.
    if (!QDir::isAbsolutePath(projectFile) || spec.size() <= projectSpec.size()
        || !QVNSameName(spec.left(projectSpec.size()), projectSpec))
        return item;
    std::shared_ptr<IQVNItem> placed;
    QVNFactory->GetItemForFile(QVNJoinPath(QVNFolderOf(projectFile), spec.mid(projectSpec.size())), placed, FProject);
    // A folder below the project's may be bound elsewhere.
    return QVNSameName(placed->GetSpec(), spec) ? placed : item;
}

void TQVNFileListBuilder::AddIDEFiles(TQVNItemList& List, const std::shared_ptr<IOTAProject>& IDEProject)
{
    if (const auto group = TIDEHelper::GetProjectGroup())
        AddLocalFile(List, group->GetFileName());
    AddLocalFile(List, IDEProject->GetFileName());
    const int count = IDEProject->GetModuleCount();
    for (int i = 0; i < count; ++i) {
        Tick();
        const auto module = IDEProject->GetModule(i);
        const QString fileName = module ? module->GetFileName() : QString();
        // An unnamed module still takes its two steps, so the progress keeps pace with the total.
        if (fileName.isEmpty())
            Step(2);
        else
            AddLocalFile(List, fileName);
    }
}

std::shared_ptr<IVSSItems> TQVNFileListBuilder::ProjectItems() const
{
    // Null without a project or without a SourceSafe counterpart; AddVSSItems and the
    // NeedsWaitWindow overrides accept that. The false argument leaves deleted items out.
    const auto vssProject = FProject ? FProject->GetVSSProject() : nullptr;
    return vssProject ? vssProject->Items(false) : nullptr;
}

std::shared_ptr<IOTAProject> TQVNFileListBuilder::FindIDEProject() const
{
    return FProject ? TIDEHelper::FindProject(FProject->GetFileName()) : nullptr;
}

void TQVNFileListBuilder::AddTotal(int Count)
{
    // Does nothing without the window, so builders can count without checking for it.
    if (FWaitWindow)
        FWaitWindow->IncreaseMax(Count);
}

void TQVNFileListBuilder::Step(int Count)
{
    if (FWaitWindow)
        FWaitWindow->StepProgress(Count);
}

void TQVNFileListBuilder::Tick()
{
    // Without the window no messages are let through, so nothing else can start during a short
    // build.
    if (!FWaitWindow)
        return;
    // Messages are handled on every fifth tick, so a click on Cancel is noticed at most five
    // entries later.
    if (++FTickCount % 5 == 0)
        vcl::Application::ProcessMessages();
    if (!FCancelRequested)
        return;
    if (ShowMessageBox(QStringLiteral("Are you sure you want to cancel this operation?"), MB_YESNO | MB_ICONQUESTION)
        == IDYES)
        throw EAbort();
    // Cleared after a No, or the next tick would ask again.
    FCancelRequested = false;
}

void TQVNFileListBuilder::StartWaitWindow()
{
    FWaitWindow.reset(QVNFormFactory->CreateWait());
    FWaitWindow->OnCancel = [this](QObject*) { FCancelRequested = true; };
    // Messages are let through while building: keep commands from starting meanwhile.
    FWaitWindow->BeginProgress();
    FWaitWindow->StartAnimation();
    FWaitWindow->show();
    FWaitWindow->raise();
    // Painted at once, because BuildList starts without a return to the message loop.
    FWaitWindow->repaint();
}

void TQVNFileListBuilder::CloseWaitWindow()
{
    if (!FWaitWindow)
        return;
    FWaitWindow->StopAnimation();
    FWaitWindow->repaint();
    FWaitWindow->EndProgress();
    FWaitWindow->hide();
    FWaitWindow.reset();
}

// ---------------------------------------------------------------- the builders

void TQVNSingleFileLB::BuildList(TQVNItemList& List)
{
    if (!FCurrentItem)
        return;
    AddItem(List, FCurrentItem);
    // Done even when the filter refused the current item; the associated files are judged on their
    // own.
    AddAssociated(List, FCurrentItem);
}

void TQVNVSSProjectLB::Prepare() { FItems = ProjectItems(); }

bool TQVNVSSProjectLB::NeedsWaitWindow() { return FItems && FItems->Count() > 20; }

// Not recursive: subprojects among the entries are counted in the progress but not opened.
void TQVNVSSProjectLB::BuildList(TQVNItemList& List) { AddVSSItems(List, FItems, false); }

void TQVNVSSProjectsLB::Prepare() { FItems = ProjectItems(); }

// The count covers the top level only, while the subprojects are walked too, so the limit is lower
// than the 20 of the builder for a single project.
bool TQVNVSSProjectsLB::NeedsWaitWindow() { return FItems && FItems->Count() > 10; }

void TQVNVSSProjectsLB::BuildList(TQVNItemList& List) { AddVSSItems(List, FItems, true); }

void TQVNAllFilesLB::Prepare()
{
    FItems = ProjectItems();
    // Emptied first, so that nothing of an earlier build remains, even when there is no project
    // now.
    FExtraFiles.clear();
    if (FProject)
        FProject->GetExtraFiles(FExtraFiles);
    FIDEProject = FindIDEProject();
}

bool TQVNAllFilesLB::NeedsWaitWindow()
{
    const int candidates = (FItems ? FItems->Count() : 0) + static_cast<int>(FExtraFiles.size())
                           + (FIDEProject ? FIDEProject->GetModuleCount() : 0);
    return candidates > 20;
}

void TQVNAllFilesLB::BuildList(TQVNItemList& List)
{
    // Two steps for each module and two for the project file; the SourceSafe tree adds its own
    // counts as it is walked.
    if (FIDEProject)
        AddTotal(2 * FIDEProject->GetModuleCount() + 2);
    AddTotal(static_cast<int>(FExtraFiles.size()));
    // The tree comes first, so for a file known to both SourceSafe and the IDE the tree's item is
    // the one kept, and the later one is dropped by its spec.
    AddVSSItems(List, FItems, true);
    if (FIDEProject)
        AddIDEFiles(List, FIDEProject);
    // Extra files are SourceSafe paths: without a database they name nothing.
    const auto database = FProject && !FExtraFiles.isEmpty() ? FProject->GetDatabase() : nullptr;
    for (const QString& spec : FExtraFiles) {
        Tick();
        if (database) {
            std::shared_ptr<IQVNItem> item;
            QVNFactory->GetItemInDatabase(spec, database, item, false);
            AddItem(List, item);
        }
        // Stepped even without a database, since the extra files are already in the total.
        Step(1);
    }
}

void TQVNProjectFilesLB::Prepare() { FIDEProject = FindIDEProject(); }

bool TQVNProjectFilesLB::NeedsWaitWindow() { return FIDEProject && FIDEProject->GetModuleCount() > 5; }

void TQVNProjectFilesLB::BuildList(TQVNItemList& List)
{
    if (!FIDEProject)
        return;
    AddTotal(2 * FIDEProject->GetModuleCount() + 2);
    AddIDEFiles(List, FIDEProject);
}

void TQVNSynchronizeLB::SetOptions(bool IncludeMissing, bool IncludeNew, bool IncludeDifferent, bool IncludeDeleted)
{
    FIncludeMissing = IncludeMissing;
    FIncludeNew = IncludeNew;
    FIncludeDifferent = IncludeDifferent;
    FIncludeDeleted = IncludeDeleted;
}

bool TQVNSynchronizeLB::AcceptItem(const std::shared_ptr<IQVNItem>& Item)
{
    // The options decide here in place of the base filter, so neither FMask nor the executor's
    // AcceptItem is consulted.
    if (!MatchesFilter(Item, fmControlled)) {
        // Asked before the new files, because a deleted item is not controlled either and would
        // otherwise pass as new.
        if (MatchesFilter(Item, fmDeleted))
            return FIncludeDeleted && MatchesFilter(Item, fmLocalExists);
        // A new file must be present locally and allowed for check-in: with IncludeNew set, a file
        // excluded from check-in is still refused.
        return FIncludeNew && MatchesFilter(Item, fmLocalExists | fmCheckInAllowed);
    }
    if (MatchesFilter(Item, fmLocalExists))
        return FIncludeDifferent && MatchesFilter(Item, fmDifferent);
    // Held by SourceSafe but absent here; it needs a local name to be fetched to.
    return FIncludeMissing && HasLocalName(Item);
}

bool TQVNSyncOpenLB::AcceptItem(const std::shared_ptr<IQVNItem>& Item)
{
    if (!TQVNSyncFilesLB::AcceptItem(Item))
        return false;
    // An absent file has nothing to compare, so having a local name is enough.
    if (!MatchesFilter(Item, fmLocalExists))
        return HasLocalName(Item);
    // A file that is present must differ and must not be checked out to the user.
    return MatchesFilter(Item, fmDifferent | fmNotCheckedOutToMe);
}

bool TQVNSyncCloseLB::AcceptItem(const std::shared_ptr<IQVNItem>& Item)
{
    if (!TQVNSyncFilesLB::AcceptItem(Item))
        return false;
    // Two masks, because the bits of a single one must all hold: either a local file SourceSafe
    // does not hold, or a held file checked out to the user.
    return MatchesFilter(Item, fmNotControlled | fmLocalExists) || MatchesFilter(Item, fmControlled | fmCheckedOutToMe);
}
