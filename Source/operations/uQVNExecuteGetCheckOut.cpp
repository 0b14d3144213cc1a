/*
 * Fetches one item at a time into its local file, with or without a check-out. Both executors
 * first make sure the folder exists, then look for a writeable local copy, and raise EWriteable
 * when the options say to ask. The handler in the same step puts the question and, on yes, repeats
 * the call with replacing switched on. Check Out deals with another user's check-out or a pin
 * before it touches the folder. The answers live in the shared base class, so one answer can cover
 * later items.
 */
#include "uQVNExecuteGetCheckOut.h"

#include "vss/ssauto.h"
#include "win/Files.h"
#include "QVNVssUtils.h"
#include "uQVNRegistry.h"

namespace {

// Values of Flags.ReplaceWriteable: put the question, overwrite without asking, or leave the
// writeable file alone.
enum : uint8_t { rwAsk = 0, rwReplace = 1, rwSkip = 2 };

const QString PinnedMessage = QStringLiteral("The file is pinned and can not be checked out");

// Both sides of the pin search go through this, because the Qt searches used there are
// case-sensitive.
QString lowered(const std::string& text) { return QString::fromStdString(text).toLower(); }

// Action names Spec as a whole path: "pinned $/a/b.pas at version 2" names
// $/a/b.pas, never $/a/b.p.
bool NamesSpec(const QString& Action, const QString& Spec)
{
    // A hit counts only when Spec ends the text or a space follows it. After a partial hit the
    // search moves on by one character, so a longer path that comes first does not hide a whole
    // one further on.
    for (qsizetype at = Action.indexOf(Spec); at >= 0; at = Action.indexOf(Spec, at + 1)) {
        const qsizetype end = at + Spec.size();
        if (end == Action.size() || Action.at(end) == QLatin1Char(' '))
            return true;
    }
    return false;
}

} // namespace

EWriteable::EWriteable()
    : EQVNException(QStringLiteral("The file is writeable"))
{
}

// ---------------------------------------------------------------- shared

TQVNExecuteFetching::TQVNExecuteFetching()
    : FWriteableFiles(QVNRegFactory->CreateRegWriteableFiles())
{
    // The executor is marked for reloading since a fetch can change files that are open in the
    // IDE.
    FReloadAfter = true;
}

// Defaulted here and not in the header, where TRegWriteableFiles is incomplete and the unique_ptr
// could not free it.
TQVNExecuteFetching::~TQVNExecuteFetching() = default;

// Only the writeable-file answer is dropped. The folder answers are left as they are, so they
// carry over to the next run of the same executor.
void TQVNExecuteFetching::BeforeExecute() { FReplaceAnswered = false; }

bool TQVNExecuteFetching::AcceptItem(const std::shared_ptr<IQVNItem>& Item)
{
    return !Item->GetLocalFileName().isEmpty();
}

bool TQVNExecuteFetching::KeptWriteable(const QString& Path) const { return FWriteableFiles->Matches(Path); }

void TQVNExecuteFetching::ForceFolderOf(const QString& Path)
{
    // An existing folder costs no question. Otherwise the progress display is paused while
    // ForceFolder may ask, and the two member flags go in with the call so that an answer for all
    // holds for later items.
    const QString folder = QVNFolderOf(Path);
    if (win::folderExists(folder))
        return;
    PauseProgress();
    const bool made = ForceFolder(folder, FCreateFolderAll, FFolderAnswered);
    ResumeProgress();
    if (!made)
        throw EQVNException(folder + QStringLiteral(" does not exist"));
}

bool TQVNExecuteFetching::WriteableCopy(const QString& Path)
{
    // A missing file counts as not writeable, so a first fetch goes ahead without a question.
    return win::fileExists(Path) && win::isWriteable(Path);
}

bool TQVNExecuteFetching::ReplaceWriteable(const QString& Path)
{
    // Plain Yes and No settle this file only, the "to All" answers also set FReplaceAnswered. With
    // three writeable files, Yes on the first and Yes to All on the second means two questions,
    // and the third is replaced unasked.
    if (!FReplaceAnswered) {
        using namespace vcl;
        PauseProgress();
        const int answer = prompts().messageDialog(Path + QStringLiteral(" is writeable, replace?"), mtWarning,
                                                   {mbYes, mbNo, mbNoToAll, mbYesToAll});
        ResumeProgress();
        switch (answer) {
        case mrYes:
            FReplaceAll = true;
            break;
        case mrNo:
            FReplaceAll = false;
            break;
        case mrNoToAll:
            FReplaceAll = false;
            FReplaceAnswered = true;
            break;
        case mrYesToAll:
            FReplaceAll = true;
            FReplaceAnswered = true;
            break;
        default:
            break;
        }
    }
    return FReplaceAll;
}

// ---------------------------------------------------------------- Get

TQVNExecuteGet::TQVNExecuteGet() = default;

std::unique_ptr<TQVNFlags> TQVNExecuteGet::CreateFlags() { return std::make_unique<TQVNGetFlags>(); }

void TQVNExecuteGet::GetTitle(QString& Title) { Title = QStringLiteral("Getting Files..."); }

std::uint8_t TQVNExecuteGet::FilterMask() { return 0x01; }

void TQVNExecuteGet::ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString&, TQVNFlags& Flags)
{
    const QString path = Item->GetLocalFileName();
    ForceFolderOf(path);
    // The masks win over the read-only option: the file is fetched writeable and its present copy
    // is replaced without a question. This has to come before the test below, which would
    // otherwise ask about or skip a file that is writeable by design.
    if (Flags.ReadOnly && KeptWriteable(path)) {
        Flags.ReadOnly = false;
        Flags.ReplaceWriteable = rwReplace;
    }
    try {
        if (WriteableCopy(path)) {
            // EWriteable is caught a few lines down, where the question is put. EAbort passes that
            // handler by and leaves the step without fetching.
            if (Flags.ReplaceWriteable == rwAsk)
                throw EWriteable();
            if (Flags.ReplaceWriteable == rwSkip)
                throw EAbort();
        }
        Item->Get(path, Flags);
    } catch (const EWriteable&) {
        if (!ReplaceWriteable(path))
            throw EAbort();
        // The repeated call does not go through the test above again, so the flags must already
        // say replace.
        Flags.ReplaceWriteable = rwReplace;
        Item->Get(path, Flags);
    }
}

// ---------------------------------------------------------------- Check Out

TQVNExecuteCheckOut::TQVNExecuteCheckOut() = default;

std::unique_ptr<TQVNFlags> TQVNExecuteCheckOut::CreateFlags() { return std::make_unique<TQVNCheckoutFlags>(); }

void TQVNExecuteCheckOut::GetTitle(QString& Title) { Title = QStringLiteral("Checking Files Out..."); }

std::uint8_t TQVNExecuteCheckOut::FilterMask() { return 0x21; }

void TQVNExecuteCheckOut::ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags)
{
    const QString path = Item->GetLocalFileName();
    const auto vssItem = RequireVSSItem(Item, path);
    // VSSFILE_CHECKEDOUT means another user has the file; the current user's own check-out has a
    // different value. The count is tested because CheckedOutByOther reads the first check-out.
    // The pin history is searched only when this case does not apply and the options ask for it.
    if (vssItem->IsCheckedOut() == VSSFILE_CHECKEDOUT && vssItem->Checkouts()->Count() > 0)
        CheckedOutByOther(path, *vssItem, Flags);
    else if (Flags.CheckPinned && IsPinned(*vssItem))
        BranchPinned(Item, path);
    ForceFolderOf(path);
    // Unlike Get, this leaves ReadOnly as it is and only suppresses the question about the local
    // copy.
    if (Flags.ReadOnly && KeptWriteable(path))
        Flags.ReplaceWriteable = rwReplace;
    try {
        // Without GetLocalCopy no text is to be fetched, so a writeable local file is no reason to
        // ask. Skip returns here before CheckOut is called.
        if (WriteableCopy(path) && Flags.GetLocalCopy) {
            if (Flags.ReplaceWriteable == rwAsk)
                throw EWriteable();
            if (Flags.ReplaceWriteable == rwSkip)
                return;
        }
        Item->CheckOut(path, Comment, Flags);
    } catch (const EWriteable&) {
        if (!ReplaceWriteable(path))
            throw EAbort();
        Flags.ReplaceWriteable = rwReplace;
        Item->CheckOut(path, Comment, Flags);
    }
}

void TQVNExecuteCheckOut::CheckedOutByOther(const QString& Path, IVSSItem& VSSItem, TQVNFlags& Flags)
{
    // SourceSafe collections count from 1. When several users have the file, only the first is
    // named in the question.
    const QString user = QString::fromStdString(VSSItem.Checkouts()->Item(1)->UserName());
    PauseProgress();
    const int answer = ShowMessageBox(QStringLiteral("%1 is already checked out to %2, Continue?").arg(Path, user),
                                      MB_YESNO | MB_ICONQUESTION);
    ResumeProgress();
    if (answer != IDYES)
        throw EAbort();
    // The caller passes the same Flags on to CheckOut, which is how the yes turns into a shared
    // check-out.
    Flags.Exclusive = false;
}

void TQVNExecuteCheckOut::BranchPinned(const std::shared_ptr<IQVNItem>& Item, const QString& Path)
{
    const auto vssItem = vssQuery<IVSSItem6>(Item->GetVSSItem(), IID_IVSSItem6);
    // The query gives no object for an older SourceSafe and CanBranch accepts that, so the file is
    // refused before a pointless question.
    if (!CanBranch(vssItem))
        throw EQVNException(PinnedMessage);
    if (ShowMessageBox(QStringLiteral("The file ") + Path +
                           QStringLiteral(" is pinned, and can only be checked out if it is branched.") +
                           QStringLiteral(" Would you like to branch the file?"),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        throw EQVNException(PinnedMessage);
    vssItem->Branch(std::string(), 0);
    // The item is refreshed after branching, as the caller goes on to check out through this same
    // item.
    Item->Refresh();
}

// Pins are recorded in the parent project's history, which SourceSafe lists newest first, so the
// first entry that names the file decides. With "unpinned $/a/b.pas" ahead of "pinned $/a/b.pas at
// version 2" the result is false. An item without a parent, or without such an entry, is not
// pinned.
bool IsPinned(IVSSItem& VSSItem)
{
    const auto parent = VSSItem.Parent();
    if (!parent)
        return false;
    const QString spec = lowered(VSSItem.Spec());
    const auto entries = parent->Versions(VSSFLAG_HISTIGNOREFILES | VSSFLAG_RECURSNO)->NewEnum();
    // Entries come in batches of up to 64, and only an empty batch ends the search, not a short
    // one.
    for (auto batch = entries->Next(64); !batch.empty(); batch = entries->Next(64)) {
        for (const auto& element : batch) {
            const auto version = vssQuery<IVSSVersion>(element, IID_IVSSVersion);
            if (!version)
                continue;
            const QString action = lowered(version->Action());
            if (action.startsWith(QLatin1String("pinned")) && NamesSpec(action, spec))
                return true;
            if (action.startsWith(QLatin1String("unpinned")) && NamesSpec(action, spec))
                return false;
        }
    }
    return false;
}

bool CanBranch(const std::shared_ptr<IVSSItem6>& VSSItem)
{
    try {
        // The file's own link is counted too: 1 means unshared and is refused, 2 is the least that
        // can be branched.
        return VSSItem && VSSItem->Links()->Count() > 1;
    } catch (const std::exception&) {
        return false;
    }
}
