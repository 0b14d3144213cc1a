/*
 * Items are handed out as shared pointers, while the manager's list and hash tables hold raw
 * pointers and numbers and so keep no item alive. A request goes through the file table or the
 * mappers to FindOrCreate, which reuses an item or attaches a new one. An item asks SourceSafe
 * nothing until Fetch runs, and operations reach the automation object through Required.
 * Operations that alter the SourceSafe state call Changed, which passes the news through the
 * manager to the other items of the path. An item's destructor takes it out of the tables.
 */
#include "QVNItemsManagerImpl.h"

#include "QVNGlobals.h"
#include "QVNMappers.h"
#include "QVNVssUtils.h"
#include "SourceSafeTypeLib_TLB.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

namespace {

// Moved by the item constructor and destructor alone, so detached items count as well as
// registered ones.
int g_liveItems = 0;

std::string utf8(const QString& text) { return text.toStdString(); }

// The name a new item shows: the local file's, else the spec's last name.
QString nameOf(const QString& Spec, const QString& LocalFileName)
{
    QString folder, name;
    if (!LocalFileName.isEmpty()) {
        SplitFileName(LocalFileName, folder, name);
        return name;
    }
    // "$/App/a.cpp" gives "a.cpp". A spec without a slash is kept whole, since lastIndexOf gives
    // -1 and mid then starts at 0.
    return Spec.mid(Spec.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

TQVNItemHooks& QVNItemHooks()
{
    static TQVNItemHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------- TQVNItemImpl

TQVNItemImpl::TQVNItemImpl(const QString& IniPath, const QString& Spec, bool Deleted, const QString& LocalFileName)
    : FIniPath(IniPath)
    , FSpec(Spec)
    , FName(nameOf(Spec, LocalFileName))
    , FLocalFileName(LocalFileName)
    , FLocalKnown(!LocalFileName.isEmpty())
    , FDeleted(Deleted)
{
    ++g_liveItems;
}

TQVNItemImpl::~TQVNItemImpl()
{
    // Null for a detached item and for one that outlived its manager; neither has table entries to
    // take back.
    if (FManager)
        FManager->Unregister(*this);
    --g_liveItems;
}

std::shared_ptr<IQVNItem> TQVNItemImpl::CreateDetached(const std::shared_ptr<IVSSItem>& VSSItem,
                                                       const std::shared_ptr<IQVNDatabase>& Database)
{
    auto item = std::make_shared<TQVNItemImpl>(Database ? Database->GetIniPath() : QString(),
                                               QString::fromStdString(VSSItem->Spec()), VSSItem->Deleted());
    item->FDatabase = Database;
    item->FVSSItem = VSSItem;
    // Makes Fetch keep the given automation item instead of looking the path up. A Refresh ends
    // that.
    item->FFetched = true;
    return item;
}

int TQVNItemImpl::LiveCount() { return g_liveItems; }

void TQVNItemImpl::Fetch()
{
    if (FFetched || FSpec.isEmpty() || FIniPath.isEmpty())
        return;
    const auto database = GetDatabase();
    FVSSItem = database ? database->GetVSSItem(FSpec, FDeleted) : nullptr;
    // Set after a failed look-up too, so a missing item is not asked for again until Refresh
    // clears the flag.
    FFetched = true;
}

// This item keeps its own automation object, because SpecChanged refreshes only the others. A
// detached item has no manager and marks just itself.
void TQVNItemImpl::Changed()
{
    FChanged = true;
    if (FManager)
        FManager->SpecChanged(*this);
}

// The reference is good only while FVSSItem holds the object, so it must not be used after a
// Refresh.
IVSSItem& TQVNItemImpl::Required()
{
    Fetch();
    if (!FVSSItem)
        throw EAssertionFailed(QStringLiteral("%1 has no SourceSafe item").arg(FSpec.isEmpty() ? FName : FSpec));
    return *FVSSItem;
}

// A stored name is returned at once. Otherwise SourceSafe is asked for the working copy's path,
// and the answer is entered in the file table so that later requests by that file find this item.
// Throws when no name is stored and there is no SourceSafe item.
QString TQVNItemImpl::GetLocalFileName()
{
    if (FLocalKnown)
        return FLocalFileName;
    FLocalFileName = QString::fromStdString(Required().LocalSpec());
    FLocalKnown = true;
    if (FManager)
        FManager->AddFileName(*this);
    return FLocalFileName;
}

QString TQVNItemImpl::GetSpec() { return FSpec; }
QString TQVNItemImpl::GetName() { return FName; }

std::shared_ptr<IVSSItem> TQVNItemImpl::GetVSSItem()
{
    Fetch();
    return FVSSItem;
}

// The session is kept once obtained. After a null result nothing is stored, so the next call tries
// again.
std::shared_ptr<IQVNDatabase> TQVNItemImpl::GetDatabase()
{
    if (!FDatabase && !FIniPath.isEmpty() && DBManager)
        DBManager->GetDatabase(FIniPath, FDatabase);
    return FDatabase;
}

TQVNCheckOutState TQVNItemImpl::GetCheckOutState()
{
    // Exists has to run first: it does the fetch and rules out the null pointer used below. A
    // deleted item also counts as cosNoItem.
    if (!Exists())
        return cosNoItem;
    return static_cast<TQVNCheckOutState>(FVSSItem->IsCheckedOut());
}

bool TQVNItemImpl::Exists()
{
    Fetch();
    return FVSSItem && !FVSSItem->Deleted();
}

// Reading clears the flag, so one change is reported once however many calls follow.
bool TQVNItemImpl::WasChanged()
{
    const bool changed = FChanged;
    FChanged = false;
    return changed;
}

// Only forgets. The next Fetch does the look-up, with the path and deleted flag the item has by
// then.
void TQVNItemImpl::Refresh()
{
    FFetched = false;
    FVSSItem.reset();
}

void TQVNItemImpl::Get(const QString& LocalFileName, const TQVNFlags& Flags)
{
    std::string local = utf8(LocalFileName);
    Required().Get(local, Flags.GetFlags());
}

void TQVNItemImpl::CheckOut(const QString& LocalFileName, const QString& Comment, const TQVNFlags& Flags)
{
    Required().Checkout(utf8(Comment), utf8(LocalFileName), Flags.GetFlags());
    Changed();
    if (QVNItemHooks().ItemCheckedOut)
        QVNItemHooks().ItemCheckedOut(shared_from_this(), Comment);
}

void TQVNItemImpl::CheckIn(const QString& LocalFileName, const QString& Comment, const TQVNFlags& Flags)
{
    IVSSItem& item = Required();
    // Has to be read before Checkin, as the test below needs the version from before it.
    const int before = item.VersionNumber();
    item.Checkin(utf8(Comment), utf8(LocalFileName), Flags.GetFlags());
    Changed();
    // A merge that conflicted checked nothing in: nobody is told it did.
    if (QVNItemHooks().ItemCheckedIn && QVNCheckedIn(item, before))
        QVNItemHooks().ItemCheckedIn(shared_from_this());
}

// Reported through the same hook as a check-in, but without a version test.
void TQVNItemImpl::UndoCheckOut(const QString& LocalFileName, const TQVNFlags& Flags)
{
    Required().UndoCheckout(utf8(LocalFileName), Flags.GetFlags());
    Changed();
    if (QVNItemHooks().ItemCheckedIn)
        QVNItemHooks().ItemCheckedIn(shared_from_this());
}

void TQVNItemImpl::Add(std::shared_ptr<IVSSItem> Project, const QString& Comment, const TQVNFlags& Flags)
{
    if (!Project)
        throw EAssertionFailed(QStringLiteral("%1 is added to no project").arg(FName));
    FVSSItem = Project->Add(utf8(GetLocalFileName()), utf8(Comment), Flags.GetFlags());
    FFetched = true;
    // A file known only with its database gets the new path, or a refresh
    // would lose the item it was just given.
    if (FSpec.isEmpty() && !FIniPath.isEmpty() && FVSSItem) {
        // The path has to be set before Changed runs: with an empty spec SameSpec finds nobody,
        // and other items of this path would keep their old state.
        FSpec = QString::fromStdString(FVSSItem->Spec());
        FDeleted = false;
        if (FManager)
            FManager->AddSpec(*this);
    }
    Changed();
}

bool TQVNItemImpl::IsDifferent(const QString& LocalFileName)
{
    const QString local = LocalFileName.isEmpty() ? GetLocalFileName() : LocalFileName;
    return Required().IsDifferent(utf8(local));
}

void TQVNItemImpl::Remove(bool Destroy)
{
    if (Destroy) {
        // Once destroyed, SourceSafe can no longer tell where the local copy is.
        GetLocalFileName();
        Required().Destroy();
        // Makes the next look-up ask for a live item, such as one added again under the same path.
        FDeleted = false;
        Refresh();
    } else {
        Required().SetDeleted(true);
        // Fetch passes this flag on, so a look-up after a Refresh still asks for the deleted item.
        FDeleted = true;
    }
    Changed();
}

// Fetch looks with the flag the item has. If that finds nothing for a live path, the path is asked
// for once more as deleted, and a hit is kept together with the flag so that later look-ups ask
// the same way. A miss stores nothing, so the next call asks again.
bool TQVNItemImpl::IsDeleted()
{
    Fetch();
    if (!FVSSItem && !FDeleted && !FSpec.isEmpty() && !FIniPath.isEmpty()) {
        if (const auto database = GetDatabase()) {
            if (auto deleted = database->GetVSSItem(FSpec, true)) {
                FVSSItem = std::move(deleted);
                FDeleted = true;
            }
        }
    }
    return FVSSItem && FVSSItem->Deleted();
}

// Needs the deleted automation item, found through FDeleted or by an earlier IsDeleted; without it
// Required throws.
void TQVNItemImpl::Recover()
{
    Required().SetDeleted(false);
    FDeleted = false;
    Changed();
}

bool TQVNItemImpl::SaveInIDE()
{
    const auto& hook = QVNItemHooks().SaveInIDE;
    // The name is asked for only when a hook is set, because GetLocalFileName can go to SourceSafe
    // and can throw.
    return hook ? hook(GetLocalFileName()) : false;
}

void TQVNItemImpl::ReloadInIDE()
{
    if (const auto& hook = QVNItemHooks().ReloadInIDE)
        hook(GetLocalFileName());
}

void TQVNItemImpl::ViewSourceSafeCopy()
{
    // Kept in a variable so that it lives until the hook has returned.
    const auto cursor = ShowWaitCursor();
    if (const auto& hook = QVNItemHooks().ViewSourceSafeCopy)
        hook(shared_from_this());
}

void TQVNItemImpl::ViewLocalFile()
{
    const auto cursor = ShowWaitCursor();
    if (const auto& hook = QVNItemHooks().ViewLocalFile)
        hook(shared_from_this());
}

void TQVNItemImpl::ShowDifferences()
{
    const auto cursor = ShowWaitCursor();
    if (const auto& hook = QVNItemHooks().ShowDifferences)
        hook(shared_from_this());
}

void TQVNItemImpl::ShowDifferencesWith(std::shared_ptr<IQVNItem> Other)
{
    const auto cursor = ShowWaitCursor();
    if (const auto& hook = QVNItemHooks().ShowDifferencesWith)
        hook(shared_from_this(), Other);
}

// ---------------------------------------------------------------- TQVNItemsManagerImpl

TQVNItemsManagerImpl::TQVNItemsManagerImpl()
    : FFileTable(100)
    , FDirMapper(std::make_unique<TQVNDirectoryMapper>())
    , FFileMapper(std::make_unique<TQVNFileMapper>(*FDirMapper))
{
    FItems.SetCapacity(200);
}

// Clears the back pointers, or the destructor of an item that lives longer would call Unregister
// on a destroyed manager. Slots of the list can be null.
TQVNItemsManagerImpl::~TQVNItemsManagerImpl()
{
    for (int i = 0; i < FItems.Count(); ++i)
        if (TQVNItemImpl* item = FItems.Items(i))
            item->FManager = nullptr;
}

void TQVNItemsManagerImpl::ReadSettings()
{
    FDirMapper->ReadSettings();
    FFileMapper->ReadSettings();
}

// Creates the table on first use. Keying by QVNPathKey lets different spellings of one ini path
// share a table. Each table sits behind its own pointer in a map, so the reference stays good when
// others are added.
TQVNItemsManagerImpl::TSpecTable& TQVNItemsManagerImpl::SpecTableOf(const QString& IniPath)
{
    auto& table = FSpecTables[QVNPathKey(IniPath)];
    if (!table)
        table = std::make_unique<TSpecTable>(100);
    return *table;
}

// Tables store an item's number plus one: number 0 is stored as 1, and a stored 4 reads slot 3.
// Zero, a missing entry and an empty slot all give null. So does an item whose last reference is
// gone, since lock then fails although its destructor may still be running.
std::shared_ptr<TQVNItemImpl> TQVNItemsManagerImpl::ItemOfNumber(const int* NumberPlusOne) const
{
    if (!NumberPlusOne || *NumberPlusOne <= 0 || *NumberPlusOne > FItems.Count())
        return nullptr;
    TQVNItemImpl* item = FItems.Items(*NumberPlusOne - 1);
    return item ? item->weak_from_this().lock() : nullptr;
}

std::shared_ptr<TQVNItemImpl> TQVNItemsManagerImpl::FromFileTable(const QString& FileName) const
{
    return ItemOfNumber(FFileTable.Find(QVNPathKey(FileName)));
}

void TQVNItemsManagerImpl::Attach(TQVNItemImpl& Item)
{
    Item.FManager = this;
    // The number has to be known before the two calls below, which store it in the tables.
    Item.FNumber = FItems.Add(&Item);
    AddFileName(Item);
    AddSpec(Item);
}

void TQVNItemsManagerImpl::AddSpec(TQVNItemImpl& Item)
{
    if (Item.FSpec.isEmpty())
        return;
    TSpecTable& table = SpecTableOf(Item.FIniPath);
    // An entry whose item can no longer be locked does not count as a holder, so Item takes it
    // over.
    const auto holder = ItemOfNumber(table.Find(Item.FSpec));
    if (!holder || holder.get() == &Item)
        table.Add(Item.FSpec, Item.FNumber + 1);
}

void TQVNItemsManagerImpl::RemoveSpec(TQVNItemImpl& Item)
{
    if (Item.FSpec.isEmpty())
        return;
    // Uses find rather than SpecTableOf, which would create a table just to remove from it.
    const auto table = FSpecTables.find(QVNPathKey(Item.FIniPath));
    if (table == FSpecTables.end())
        return;
    // Only this item's own entry: another item may hold the path by now.
    const int* number = table->second->Find(Item.FSpec);
    if (!number || *number != Item.FNumber + 1)
        return;
    table->second->Remove(Item.FSpec);
    // The path stays findable while another item of it lives. The lock test passes over items
    // already being destroyed.
    for (TQVNItemImpl* other : SameSpec(Item))
        if (other->weak_from_this().lock()) {
            table->second->Add(other->FSpec, other->FNumber + 1);
            return;
        }
}

// A spec table names one item per path, so the others can be found only by going through the whole
// list. Items without a path are never the same as one another.
QList<TQVNItemImpl*> TQVNItemsManagerImpl::SameSpec(const TQVNItemImpl& Item) const
{
    QList<TQVNItemImpl*> same;
    if (Item.FSpec.isEmpty())
        return same;
    const QString iniKey = QVNPathKey(Item.FIniPath);
    for (int i = 0; i < FItems.Count(); ++i) {
        TQVNItemImpl* other = FItems.Items(i);
        if (other && other != &Item && QVNSameName(other->FSpec, Item.FSpec) && QVNPathKey(other->FIniPath) == iniKey)
            same << other;
    }
    return same;
}

// The deleted flag is handed over before the refresh so that the next look-up of each item asks
// for the right state.
void TQVNItemsManagerImpl::SpecChanged(const TQVNItemImpl& Item)
{
    for (TQVNItemImpl* other : SameSpec(Item)) {
        other->FDeleted = Item.FDeleted;
        other->FChanged = true;
        other->Refresh();
    }
}

// The first item of a file keeps the entry; a later one with the same name stays out of the table.
void TQVNItemsManagerImpl::AddFileName(TQVNItemImpl& Item)
{
    if (Item.FLocalKnown && !Item.FLocalFileName.isEmpty() && !FromFileTable(Item.FLocalFileName))
        FFileTable.Add(QVNPathKey(Item.FLocalFileName), Item.FNumber + 1);
}

void TQVNItemsManagerImpl::Unregister(TQVNItemImpl& Item)
{
    FItems.Extract(Item.FNumber);
    RemoveSpec(Item);
    if (Item.FLocalKnown) {
        const int* number = FFileTable.Find(QVNPathKey(Item.FLocalFileName));
        // Another item may own the entry for this file, and that one has to stay.
        if (number && *number == Item.FNumber + 1)
            FFileTable.Remove(QVNPathKey(Item.FLocalFileName));
    }
    Item.FManager = nullptr;
}

// Reuses the path's item if its local file fits, otherwise attaches a new one. Say the item of
// "$/App/a.cpp" has C:/one/a.cpp: a request with C:/two/a.cpp gets a second item, while the path's
// entry stays with the first. The second is then found through the file table.
std::shared_ptr<IQVNItem> TQVNItemsManagerImpl::FindOrCreate(const QString& Spec, const QString& IniPath, bool Deleted,
                                                             const QString& LocalFileName)
{
    std::shared_ptr<TQVNItemImpl> item = ItemOfNumber(SpecTableOf(IniPath).Find(Spec));
    if (item && !LocalFileName.isEmpty()) {
        if (!item->FLocalKnown) {
            // Known by its file from now on, instead of asking SourceSafe where it is.
            item->FLocalFileName = LocalFileName;
            item->FLocalKnown = true;
            AddFileName(*item);
        } else if (QVNPathKey(item->FLocalFileName) != QVNPathKey(LocalFileName)) {
            // The same path's copy in another working folder is an item of its own.
            item.reset();
        }
    }
    if (!item) {
        item = std::make_shared<TQVNItemImpl>(IniPath, Spec, Deleted, LocalFileName);
        Attach(*item);
    }
    // Only a reused item can differ here. What it fetched belongs to the other state, so it is
    // dropped.
    if (item->FDeleted != Deleted) {
        item->FDeleted = Deleted;
        item->Refresh();
    }
    return item;
}

// Given an ini path, the item can take its SourceSafe path from a later Add. Without one it does
// no look-up until RemapItems gives it a mapping.
std::shared_ptr<IQVNItem> TQVNItemsManagerImpl::CreateFileOnly(const QString& FileName, const QString& IniPath)
{
    auto item = std::make_shared<TQVNItemImpl>(IniPath, QString(), false, FileName);
    Attach(*item);
    return item;
}

void TQVNItemsManagerImpl::GetItem(const QString& Spec, const QString& IniPath, std::shared_ptr<IQVNItem>& Item,
                                   bool Deleted)
{
    Item = FindOrCreate(Spec, IniPath, Deleted);
}

void TQVNItemsManagerImpl::GetItemOf(const QString& Spec, std::shared_ptr<IQVNDatabase> Database,
                                     std::shared_ptr<IQVNItem>& Item, bool Deleted)
{
    if (!Database)
        throw EAssertionFailed(QStringLiteral("An item of %1 is asked for without its database").arg(Spec));
    GetItem(Spec, Database->GetIniPath(), Item, Deleted);
}

// The file table comes first, so a file already known keeps its object and the mappers are not
// asked.
void TQVNItemsManagerImpl::GetFileItem(const QString& FileName, std::shared_ptr<IQVNItem>& Item)
{
    if (auto known = FromFileTable(FileName)) {
        Item = known;
        return;
    }
    QString iniPath, spec;
    if (FFileMapper->MapFile(FileName, iniPath, spec))
        Item = FindOrCreate(spec, iniPath, false, FileName);
    else
        Item = CreateFileOnly(FileName);
}

void TQVNItemsManagerImpl::GetProjectFileItem(const QString& FileName, const QString& ProjectFileName,
                                              std::shared_ptr<IQVNItem>& Item)
{
    if (auto known = FromFileTable(FileName)) {
        Item = known;
        return;
    }
    QString iniPath, spec;
    // Takes the spec before the ini path, the reverse of MapFile. Both are QString references, so
    // a swap would compile unnoticed.
    if (FFileMapper->MapProjectFile(FileName, ProjectFileName, spec, iniPath)) {
        Item = FindOrCreate(spec, iniPath, false, FileName);
        return;
    }
    // The file itself has no path, but its project's database is still known and goes to the item.
    // The project's spec is not used.
    if (FFileMapper->MapFile(ProjectFileName, iniPath, spec))
        Item = CreateFileOnly(FileName, iniPath);
    else
        Item = CreateFileOnly(FileName);
}

bool TQVNItemsManagerImpl::MapFolder(const QString& Folder, QString& IniPath, QString& Spec)
{
    return FDirMapper->MapFolder(Folder, IniPath, Spec);
}

// The mapping has to be stored first, because RemapItems reads it back through the mappers.
void TQVNItemsManagerImpl::SetFolderMapping(const QString& Folder, const QString& IniPath, const QString& Spec)
{
    FDirMapper->SetMapping(Folder, IniPath, Spec);
    RemapItems(Folder);
}

void TQVNItemsManagerImpl::RemapItems(const QString& Folder)
{
    // MapProjectFile takes the folder of a project file as its base, so a made-up file name turns
    // Folder into that base. With C:/work bound to "$/App", C:/work/sub/a.cpp becomes
    // "$/App/sub/a.cpp".
    const QString dummyProject = QVNJoinPath(Folder, QStringLiteral("dummy"));
    for (int i = 0; i < FItems.Count(); ++i) {
        TQVNItemImpl* item = FItems.Items(i);
        // An item that already holds a SourceSafe object keeps its path, as does one whose local
        // file is not known.
        if (!item || !item->FLocalKnown || item->FVSSItem || !IsInFolder(item->FLocalFileName, Folder))
            continue;
        QString spec, iniPath;
        if (!FFileMapper->MapProjectFile(item->FLocalFileName, dummyProject, spec, iniPath))
            throw EAssertionFailed(QStringLiteral("%1 does not map below the folder just bound").arg(item->FLocalFileName));
        // Has to come before the new values are set, since it finds the entry by the old ini path
        // and spec.
        RemoveSpec(*item);
        // GetDatabase returns a kept session without looking at the ini path, so a session of
        // another database must go.
        if (QVNPathKey(item->FIniPath) != QVNPathKey(iniPath))
            item->FDatabase.reset();
        item->FIniPath = iniPath;
        item->FSpec = spec;
        item->FDeleted = false;
        AddSpec(*item);
        // Clears the result of an earlier failed look-up, which would otherwise hide the new path.
        item->Refresh();
    }
}
