/*
 * Runs an operation over a list: the indexes are filtered, buffers saved where required, each
 * item's step run and its outcome queued until the batches are flushed. ExecuteListed turns
 * exceptions into outcomes; FlushOutcomes turns outcomes into log lines, FDone entries and
 * OnItemDone calls. The progress window, log and batches belong to one Execute call and are torn
 * down by its scope guard, while FDone gathers over all runs and is worked off by the destructor.
 * ExecuteSingle uses neither queue nor batches and lets exceptions out.
 */
#include "QVNExecute.h"

#include "vcl/Application.h"
#include "vcl/ModalRunner.h"
#include "QVNEntry.h"
#include "uFrmExecuteLog.h"
#include "uFrmExecuteProgress.h"
#include "uQVNFormFactory.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"
#include "vss/ssauto.h"

#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>

namespace {

// More selected items than this show the progress window.
constexpr int ProgressThreshold = 20;
// Outcomes waiting for a flush at most, as many as a batch writes at once:
// bounds what a power cut can take back.
constexpr int FlushEvery = 256;
// At most 1000 / 40 = 25 repaints a second.
constexpr int RepaintEveryMs = 40;

const QString SaveAllMessage = QStringLiteral("All files must be saved for this operation to complete succesfully");
const QString SaveOneMessage = QStringLiteral("The file must be saved for this operation to complete succesfully");
const QString KeptUnsavedMessage =
    QStringLiteral("The file has changes in the IDE that could not be saved; it was left as it is");

} // namespace

TQVNExecute::TQVNExecute() = default;

TQVNExecute::~TQVNExecute()
{
    if (!FReloadAfter)
        return;
    for (int i = FDone.Count() - 1; i >= 0; --i) {
        // An exception leaving a destructor would end the process. The try is inside the loop so
        // that one failed reload does not stop the others.
        try {
            FDone.Items(i)->ReloadInIDE();
        } catch (...) {
            HandleAddInException(nullptr);
        }
    }
}

TQVNFlags& TQVNExecute::Flags()
{
    // Made on first use, not in the constructor, where the virtual CreateFlags would not reach a
    // subclass's override. Later calls return the same object, so the user's edits are not
    // overwritten by the stored options.
    if (!FFlags) {
        FFlags = CreateFlags();
        QVNRegFactory->CreateRegOptions()->ReadFlags(*FFlags);
    }
    return *FFlags;
}

void TQVNExecute::BeforeExecute() {}

std::unique_ptr<TQVNFlags> TQVNExecute::CreateFlags() { return std::make_unique<TQVNFlags>(); }

bool TQVNExecute::AlwaysShowProgress() { return false; }

bool TQVNExecute::AcceptItem(const std::shared_ptr<IQVNItem>&) { return true; }

void TQVNExecute::Run(const TQVNItemList& List, const QString& Comment) { Execute(List, Comment, Flags()); }

void TQVNExecute::RunSingle(const std::shared_ptr<IQVNItem>& Item, const QString& Comment)
{
    ExecuteSingle(Item, Comment, Flags());
}

bool TQVNExecute::ProgressShown() const { return FProgress && FProgress->isVisible(); }

void TQVNExecute::RunsStepsOf(TQVNExecute& Steps)
{
    // Plain pointers both ways, owning nothing: Steps must outlive this executor's runs, and this
    // executor must exist whenever a step of Steps asks for a pause.
    FStepExecutors.append(&Steps);
    Steps.FStepsRunner = this;
}

void TQVNExecute::PauseProgress()
{
    // Passed up until an executor without a runner is reached; that one holds the window and the
    // waiting outcomes.
    if (FStepsRunner) {
        FStepsRunner->PauseProgress();
        return;
    }
    // Nothing done waits unsaid while the user is asked.
    FlushOutcomes();
    if (ProgressShown())
        FProgress->StopAnimation();
}

void TQVNExecute::ResumeProgress()
{
    if (FStepsRunner)
        FStepsRunner->ResumeProgress();
    else if (ProgressShown())
        FProgress->StartAnimation();
}

void TQVNExecute::Execute(const TQVNItemList& List, const QString& Comment, TQVNFlags& Flags)
{
    TQVNFlagsRecord chosen;
    Flags.SaveTo(chosen);
    // A run cancelled with Yes leaves the flag set, so it is cleared here for the next one.
    FCancelRequested = false;
    FProgress.reset(QVNFormFactory->CreateExecuteProgress());
    FLog.reset(QVNFormFactory->CreateExecuteLog());
    // Only a flag is set; the question is asked between items, so a step is not interrupted
    // halfway.
    FProgress->OnCancel = [this](QObject*) { FCancelRequested = true; };
    // However the run ends; a run ended by an exception shows no log.
    FFailures = false;
    // The flush comes first because it still needs the batches and the log. After a normal run it
    // finds nothing waiting. Its exceptions are caught because the guard may be running while
    // another exception unwinds.
    const auto always = qScopeGuard([&] {
        try {
            FlushOutcomes();
        } catch (...) {
            HandleAddInException(nullptr);
        }
        FBatches.clear();
        EndProgress();
        FProgress.reset();
        FLog.reset();
        Flags.RestoreFrom(chosen);
    });
    // Declared outside the branch so that it lasts through the item loop; it is released before
    // the log is shown.
    std::shared_ptr<TCursorRecall> hourglass;
    BeforeExecute();
    for (TQVNExecute* steps : FStepExecutors)
        steps->BeforeExecute();
    // Indexes are kept instead of items because the events speak of places in the caller's list:
    // of five items with 1 and 3 refused, FSelected is 0, 2, 4, and OnItemDone reports those
    // numbers.
    FSelected.clear();
    for (int index = 0; index < List.Count(); ++index) {
        bool accept = true;
        OnFilterItem(index, accept);
        if (accept)
            FSelected.append(index);
    }
    // 20 selected items get the wait cursor, 21 the window.
    if (FSelected.size() > ProgressThreshold || AlwaysShowProgress()) {
        QString title;
        GetTitle(title);
        FProgress->SetTitle(title);
        FProgress->BeginProgress();
        FProgress->show();
    } else {
        hourglass = ShowWaitCursor();
    }
    FProgress->SetMax(FSelected.size());
    if (FRequiresSave)
        SaveAll(List);
    QElapsedTimer painted;
    for (int index : FSelected) {
        const auto item = List.Items(index);
        FProgress->SetCurrentFile(item->GetName());
        FProgress->StepProgress(1);
        // Undoes what the previous item's step changed, before the next one sees the options.
        Flags.RestoreFrom(chosen);
        QString comment = Comment;
        OnGetComment(index, comment);
        ExecuteListed(index, item, comment, Flags);
        if (FOutcomes.size() >= FlushEvery)
            FlushOutcomes();
        // Painted as often as an eye can follow, not per item.
        if (!painted.isValid() || painted.elapsed() >= RepaintEveryMs) {
            FProgress->repaint();
            painted.start();
        }
        CheckCancel();
    }
    // Must precede the test of FFailures, since the flush can still add failures. Unlike the
    // guard's flush, this one lets an exception from an OnItemDone handler reach the caller.
    FlushOutcomes();
    FBatches.clear();
    EndProgress();
    hourglass.reset();
    if (FFailures)
        vcl::showModal(FLog.get());
}

void TQVNExecute::EndProgress()
{
    if (ProgressShown()) {
        FProgress->EndProgress();
        FProgress->hide();
    }
}

void TQVNExecute::SaveAll(const TQVNItemList& List)
{
    bool saved = true;
    QElapsedTimer painted;
    for (int index : FSelected) {
        const auto item = List.Items(index);
        FProgress->SetCurrentFile(item->GetName());
        try {
            // A refusal is only noted here, so the remaining items are still saved before the
            // exception is raised.
            if (!item->SaveInIDE())
                saved = false;
        } catch (...) {
            HandleAddInException(nullptr);
        }
        FProgress->StepProgress(1);
    }
    // The item loop counts the same items again.
    FProgress->ResetProgress();
    if (!saved)
        throw EQVNException(SaveAllMessage);
}

// With FRequiresSave the buffers are saved before the steps start, so a second save for each item
// is not needed.
bool TQVNExecute::SavesEachItemFirst() const { return !FRequiresSave && FReloadAfter; }

void TQVNExecute::ExecuteListed(int Index, const std::shared_ptr<IQVNItem>& Item, const QString& Comment,
                                TQVNFlags& Flags)
{
    TOutcome outcome;
    outcome.Index = Index;
    outcome.Item = Item;
    try {
        if (SavesEachItemFirst() && !Item->SaveInIDE())
            throw EQVNException(KeptUnsavedMessage);
        // Joined before the step, so that the batch is already open when the step's operations
        // run. A failure to open it becomes this item's error.
        JoinBatch(Item);
        ExecuteItem(Item, Comment, Flags);
        outcome.Done = true;
        outcome.Reload = true;
        // Needed by FlushOutcomes, which matches the batch's failures to finished items by local
        // path.
        outcome.Path = Item->GetLocalFileName();
    } catch (const EAbortAndReload&) {
        // Error stays empty for both kinds of abort, so neither leaves a line in the log.
        outcome.Reload = true;
    } catch (const vcl::SilentAbort&) {
    } catch (const std::exception& e) {
        outcome.Error = QString::fromUtf8(e.what());
    }
    FOutcomes.append(outcome);
}

void TQVNExecute::JoinBatch(const std::shared_ptr<IQVNItem>& Item)
{
    const auto database = Item->GetDatabase();
    const auto vssDatabase = database && database->IsOnline() ? database->GetVSSDatabase() : nullptr;
    if (!vssDatabase)
        return;
    // One batch per database object: a hundred items of the same database open a single batch.
    for (const TBatch& joined : FBatches)
        if (joined.Database == vssDatabase)
            return;
    // A SourceSafe without batches does every operation durably on its own.
    const auto batches = vssQuery<IVSSBatches>(vssDatabase, IID_IVSSBatches);
    // A null batch is recorded too, so a database without batches is not queried again for each
    // item.
    FBatches.append({vssDatabase, batches ? batches->OpenBatch() : nullptr});
}

void TQVNExecute::FlushOutcomes()
{
    QHash<QString, QString> unfinished;
    QString lost; // every outcome since the last flush
    for (const TBatch& joined : FBatches) {
        if (!joined.Batch)
            continue;
        try {
            for (const VSSBatchFailure& failure : joined.Batch->Flush())
                unfinished.insert(QString::fromStdString(failure.local), QString::fromStdString(failure.message));
        } catch (const std::exception& e) {
            // A flush that throws does not say which files were finished, so every done outcome
            // waiting, of whatever database, is turned into a failure with this message.
            lost = QString::fromUtf8(e.what());
        }
    }
    // The queue is emptied before the loop, so a flush started by an OnItemDone handler, or by the
    // guard after a handler threw, does not tell an outcome twice.
    for (TOutcome& outcome : std::exchange(FOutcomes, {})) {
        if (outcome.Done && (!lost.isEmpty() || unfinished.contains(outcome.Path))) {
            // Taken out of the map, so that only files without an outcome remain for the loop
            // below. With failures for a.pas and b.pas and a done outcome for a.pas alone, a.pas
            // is logged here and b.pas there.
            outcome.Error = lost.isEmpty() ? unfinished.take(outcome.Path) : lost;
            outcome.Done = outcome.Reload = false;
        }
        if (!outcome.Error.isEmpty()) {
            FLog->AddError(outcome.Item->GetName(), outcome.Error);
            FFailures = true;
        }
        if (outcome.Reload)
            FDone.Add(outcome.Item);
        OnItemDone(outcome.Index, outcome.Done);
    }
    // A file no outcome names (a step worked another one) keeps its own line.
    for (auto left = unfinished.cbegin(); left != unfinished.cend(); ++left) {
        FLog->AddError(left.key(), left.value());
        FFailures = true;
    }
}

void TQVNExecute::CheckCancel()
{
    // Without the window there is no Cancel button, and no messages are let through between items.
    if (!ProgressShown())
        return;
    vcl::Application::ProcessMessages();
    if (!FCancelRequested)
        return;
    PauseProgress();
    if (ShowMessageBox(QStringLiteral("Would you like to cancel this operation?"), MB_YESNO | MB_ICONQUESTION) == IDYES)
        throw EAbort();
    FCancelRequested = false;
    FProgress->StartAnimation();
}

void TQVNExecute::ExecuteSingle(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags)
{
    if ((FRequiresSave || SavesEachItemFirst()) && !Item->SaveInIDE())
        throw EQVNException(SaveOneMessage);
    TQVNFlagsRecord chosen;
    Flags.SaveTo(chosen);
    // Restores the options on return and on an exception alike.
    const auto restore = qScopeGuard([&] { Flags.RestoreFrom(chosen); });
    try {
        ExecuteItem(Item, Comment, Flags);
    } catch (const EAbortAndReload&) {
        // The item still has to be reloaded, but the caller must learn of the abort. After any
        // other exception the item is not added to FDone.
        FDone.Add(Item);
        throw;
    }
    FDone.Add(Item);
}
