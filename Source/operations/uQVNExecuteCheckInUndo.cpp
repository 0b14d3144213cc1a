#include "uQVNExecuteCheckInUndo.h"

#include "vss/ssauto.h"
#include "win/Files.h"
#include "QVNMergeCheckIn.h"
#include "QVNVssUtils.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include <QFile>
#include <QScopeGuard>

// ---------------------------------------------------------------- Check In

TQVNExecuteCheckIn::TQVNExecuteCheckIn()
    : FWriteableFiles(QVNRegFactory->CreateRegWriteableFiles())
    , FMerge(CreateMergeCheckIn())
{
    FRequiresSave = true;
    FReloadAfter = true;
}

TQVNExecuteCheckIn::~TQVNExecuteCheckIn() = default;

std::unique_ptr<TQVNFlags> TQVNExecuteCheckIn::CreateFlags() { return std::make_unique<TQVNCheckinFlags>(); }

void TQVNExecuteCheckIn::GetTitle(QString& Title) { Title = QStringLiteral("Checking Files In..."); }

std::uint8_t TQVNExecuteCheckIn::FilterMask() { return 0x0D; }

void TQVNExecuteCheckIn::ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags)
{
    const QString path = Item->GetLocalFileName();
    const auto vssItem = RequireVSSItem(Item, path);
    if (Flags.ReadOnly && FWriteableFiles->Matches(path))
        Flags.ReadOnly = false;
    // Checked in already by a run that ended before it left the local copy as
    // a check-in does (the IDE killed between the two): finish that part only.
    if (vssItem->IsCheckedOut() != VSSFILE_CHECKEDOUT_ME && !Item->IsDifferent(path)) {
        LeaveCheckedInCopy(path, Flags);
        return;
    }
    const int latest = vssItem->VersionNumber();
    const auto base = CheckedOutVersion(vssItem, Item->GetDatabase()->GetUserName());
    if (base->VersionNumber() == latest) {
        Item->CheckIn(path, Comment, Flags);
        return;
    }
    // SourceSafe's merge rewrites the local file however the merge ends.
    const auto reload = qScopeGuard([&] { FDone.Add(Item); });
    FMerge->MergeCheckIn(Item, path, base, Flags, Comment);
}

void TQVNExecuteCheckIn::LeaveCheckedInCopy(const QString& Path, const TQVNFlags& Flags)
{
    if (Flags.DeleteLocal) {
        if (!QFile::remove(Path))
            throw EQVNException(Path + QStringLiteral(" could not be deleted"));
    } else if (!win::setReadOnly(Path, Flags.ReadOnly)) {
        throw EQVNException(Path + QStringLiteral(" could not be made read-only"));
    }
}

std::shared_ptr<IVSSItem> CheckedOutVersion(const std::shared_ptr<IVSSItem>& VSSItem, const QString& User)
{
    const auto records = VSSItem->Checkouts();
    for (int index = 1; index <= records->Count(); ++index) {
        const auto record = records->Item(index);
        if (!QVNSameName(QString::fromStdString(record->UserName()), User))
            continue;
        if (record->VersionNumber() == VSSItem->VersionNumber())
            return VSSItem;
        return VSSItem->Version(record->VersionNumber());
    }
    return VSSItem;
}

// ---------------------------------------------------------------- Undo Check Out

TQVNExecuteUndoCheckOut::TQVNExecuteUndoCheckOut()
    : FWriteableFiles(QVNRegFactory->CreateRegWriteableFiles())
{
    FReloadAfter = true;
}

TQVNExecuteUndoCheckOut::~TQVNExecuteUndoCheckOut() = default;

std::unique_ptr<TQVNFlags> TQVNExecuteUndoCheckOut::CreateFlags() { return std::make_unique<TQVNUndoCheckoutFlags>(); }

void TQVNExecuteUndoCheckOut::GetTitle(QString& Title) { Title = QStringLiteral("Undoing Files Checkout..."); }

std::uint8_t TQVNExecuteUndoCheckOut::FilterMask() { return 0x05; }

void TQVNExecuteUndoCheckOut::ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString&, TQVNFlags& Flags)
{
    const QString path = Item->GetLocalFileName();
    if (win::fileExists(path) && Item->IsDifferent(QString())) {
        PauseProgress();
        const int answer =
            ShowMessageBox(path + QStringLiteral(" has changed. Undo check out and lose changes?"), MB_YESNO | MB_ICONQUESTION);
        ResumeProgress();
        if (answer != IDYES)
            throw EAbort();
    }
    if (Flags.ReadOnly && FWriteableFiles->Matches(path))
        Flags.ReadOnly = false;
    Item->UndoCheckOut(path, Flags);
}
