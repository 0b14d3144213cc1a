#include "QVNMergeCheckIn.h"

#include "vss/ssauto.h"
#include "win/Files.h"
#include "QVNDiffMergeDialog.h"
#include "QVNTypes.h"
#include "QVNVssUtils.h"
#include "uQVNFactories.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"
#include "uQVNViewCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString StillConflictsMessage = QStringLiteral("The file was not checked in because there are still conflicts.");

// Path with its extension (if any) replaced by Ext.
QString ChangeFileExt(const QString& Path, const QString& Ext)
{
    const qsizetype slash = Path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = Path.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? Path.left(dot) : Path) + Ext;
}

// Source's bytes over Target in one step: Target holds either text, never a mix.
void CopyOver(const QString& Source, const QString& Target)
{
    QFile source(Source);
    QSaveFile target(Target);
    QString error;
    if (!source.open(QIODevice::ReadOnly))
        error = source.errorString();
    else if (!target.open(QIODevice::WriteOnly) || target.write(source.readAll()) < 0 || !target.commit())
        error = target.errorString();
    if (!error.isEmpty())
        throw EQVNException(QStringLiteral("Coult not copy ") + Source + QStringLiteral(" to ") + Target +
                            QStringLiteral(" - ") + error);
}

bool Confirmed(const QString& Question) { return ShowMessageBox(Question, MB_YESNO | MB_ICONQUESTION) == IDYES; }

} // namespace

// ---------------------------------------------------------------- base

TQVNMergeCheckIn::TQVNMergeCheckIn()
    : FMergeExt(QVNRegFactory->CreateRegDiffView()->GetMergeExt())
    , FViewCommands(QVNCommandsFactory->CreateViewCommands())
{
}

TQVNMergeCheckIn::~TQVNMergeCheckIn() = default;

QString TQVNMergeCheckIn::SavedCopyOf(const std::shared_ptr<IQVNItem>& Item, const QString& Path) const
{
    const auto database = Item->GetDatabase();
    const QString named = database ? QVNRegFactory->CreateRegVSS()->GetMergeBackupExtension(database->GetIniPath())
                                   : QString();
    return ChangeFileExt(Path, named.isEmpty() ? FMergeExt : named);
}

bool TQVNMergeCheckIn::CheckIn(const std::shared_ptr<IQVNItem>& Item, const QString& Path, const TQVNFlags& Flags,
                               const QString& Comment)
{
    const auto vssItem = Item->GetVSSItem();
    const int before = vssItem->VersionNumber();
    Item->CheckIn(Path, Comment, Flags);
    return QVNCheckedIn(*vssItem, before);
}

void TQVNMergeCheckIn::CheckInResolved(const std::shared_ptr<IQVNItem>& Item, const QString& Path,
                                       const TQVNFlags& Flags, const QString& Comment)
{
    if (!CheckIn(Item, Path, Flags, Comment))
        throw EQVNException(StillConflictsMessage);
}

// ---------------------------------------------------------------- built-in merge

void TQVNInternalMergeCheckIn::MergeCheckIn(const std::shared_ptr<IQVNItem>& Item, const QString& Path,
                                            const std::shared_ptr<IVSSItem>&, const TQVNFlags& Flags,
                                            const QString& Comment)
{
    if (CheckIn(Item, Path, Flags, Comment))
        return;
    const QString saved = SavedCopyOf(Item, Path);
    // Without the user's saved text there is nothing to merge with.
    if (!win::fileExists(saved))
        throw EQVNException(StillConflictsMessage);
    // A merge the user did not finish leaves the file checked out.
    if (!FViewCommands->InternalMerge(saved, Path, Item))
        throw EAbort();
    if (!Confirmed(QStringLiteral("Would you like to check it in now?")))
        throw EAbort();
    CheckInResolved(Item, Path, Flags, Comment);
}

// ---------------------------------------------------------------- visual merge

void TQVNSSMergeCheckIn::MergeCheckIn(const std::shared_ptr<IQVNItem>& Item, const QString& Path,
                                      const std::shared_ptr<IVSSItem>& Base, const TQVNFlags& Flags,
                                      const QString& Comment)
{
    const QString saved = SavedCopyOf(Item, Path);
    if (win::fileExists(saved)) {
        if (Confirmed(QStringLiteral("Have all conflicts in %1 been resolved?").arg(Item->GetName()))) {
            CheckInResolved(Item, Path, Flags, Comment);
            QFile::remove(saved);
            return;
        }
        if (!Confirmed(QStringLiteral("Redo automatic merge?")))
            throw EAbort();
    }
    const auto latest = Item->GetVSSItem();
    QString result;
    FViewCommands->Merge(Path, latest, result, Base);
    if (result.isEmpty() || !win::fileExists(result)) {
        CheckInResolved(Item, Path, Flags, Comment);
        return;
    }
    if (FileSize(result) < 1) {
        ShowMessageBox(StillConflictsMessage, MB_ICONINFORMATION);
        throw EAbort();
    }
    if (win::fileExists(saved) || !CheckIn(Item, Path, Flags, Comment)) {
        CopyOver(result, Path);
        if (!Confirmed(QStringLiteral("%1 has been merged. Would you like to check it in now?").arg(Item->GetName())))
            throw EAbortAndReload();
        CheckInResolved(Item, Path, Flags, Comment);
        QFile::remove(saved);
    }
}

// ---------------------------------------------------------------- choice

std::unique_ptr<TQVNMergeCheckIn> CreateMergeCheckIn()
{
    const auto options = QVNRegFactory->CreateRegOptions();
    if (options->GetInternalMerge())
        return std::make_unique<TQVNInternalMergeCheckIn>();
    if (QVNCommandsFactory->CreateViewCommands()->MergeDialog().IsAvailable())
        return std::make_unique<TQVNSSMergeCheckIn>();
    options->SetInternalMerge(true);
    ShowMessageBox(QStringLiteral("Quorvane can not use the SourceSafe merge OCX because it is not installed on your "
                                  "computer."),
                   MB_ICONWARNING, 68);
    return std::make_unique<TQVNInternalMergeCheckIn>();
}
