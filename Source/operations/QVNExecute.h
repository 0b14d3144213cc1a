#pragma once
// The base of every executor: one source-control operation (Get, Check In,
// Add, ...) over a list of items. It owns what is the same for all of them:
// the options the user edits before the run, the selection of the items,
// saving what the IDE holds unsaved first, the progress window with Cancel,
// the execute log of the files that failed, and reloading in the IDE every
// file an operation touched. A subclass supplies the per-item step, its
// title, its filter mask for the file list builders and a few switches.
//
// Per-item outcomes of ExecuteItem: returning means done; the silent abort
// (EAbort) skips the item without a message; EAbortAndReload skips it but
// reloads it; any other exception becomes one line of the log and the run
// goes on.
//
// A run shares the syncs of its items' operations through a batch of their
// database where SourceSafe offers one (IVSSBatches). An outcome is told
// (OnItemDone, the log, the reload) only once the batch is flushed: every
// 256 items, before a question (PauseProgress, Cancel) and at the end of
// the run. A file the flush could not finish is a line of the log then.
#include "QVNTypes.h"

#include "vcl/Event.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

class IVSSBatch;
class IVSSDatabase;
class TFrmExecuteLog;
class TFrmExecuteProgress;

class TQVNExecute {
public:
    TQVNExecute();
    // Reloads in the IDE, last first, every item the runs handled (when the
    // operation changes local files).
    virtual ~TQVNExecute();
    TQVNExecute(const TQVNExecute&) = delete;
    TQVNExecute& operator=(const TQVNExecute&) = delete;

    // Runs the operation over List with the main comment and Flags (normally
    // Flags()). Whatever one item's step changes in Flags lasts for that
    // item only. Cancel answered Yes ends the run with the silent abort.
    void Execute(const TQVNItemList& List, const QString& Comment, TQVNFlags& Flags);
    void Run(const TQVNItemList& List, const QString& Comment);
    // One item: no progress window and no log; its failures reach the caller.
    void ExecuteSingle(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags);
    void RunSingle(const std::shared_ptr<IQVNItem>& Item, const QString& Comment);

    // Around every question a step asks, so the animation does not run behind
    // it; in an executor whose steps another one runs, that one's progress.
    void PauseProgress();
    void ResumeProgress();

    // The options the user edits for the next run, filled from the stored options.
    TQVNFlags& Flags();

    // The executor's own filter, asked by the file list builders.
    virtual bool AcceptItem(const std::shared_ptr<IQVNItem>& Item);
    // The builder conditions the items must meet for this operation.
    virtual std::uint8_t FilterMask() = 0;
    // The per-item step.
    virtual void ExecuteItem(const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags) = 0;

    // Set by the caller before Execute; Index is the item's index in the list.
    vcl::Event<void(int Index, bool Done)> OnItemDone;
    vcl::Event<void(int Index, bool& Accept)> OnFilterItem;
    vcl::Event<void(int Index, QString& Comment)> OnGetComment;

protected:
    // At the start of every run (also of the runs of an executor running
    // this one's steps).
    virtual void BeforeExecute();
    // This executor's runs carry the steps of Steps (a synchronize runs Get,
    // Check In, ... steps): each run starts them afresh, and their questions
    // pause this one's progress.
    void RunsStepsOf(TQVNExecute& Steps);
    virtual std::unique_ptr<TQVNFlags> CreateFlags();
    // The progress window's caption.
    virtual void GetTitle(QString& Title) = 0;
    virtual bool AlwaysShowProgress();

    // Modified editor buffers of the items are saved before the run, and the
    // run does not start unless all of them were.
    bool FRequiresSave = false;
    // The operation writes local files: every handled item is reloaded in the
    // IDE when the executor is freed. An item whose unsaved editor text cannot
    // be saved first is left as it is.
    bool FReloadAfter = false;
    // The indexes of the items chosen for the current run, in list order.
    QList<int> FSelected;
    // Every item handled (done, or stopped with a reload request) over all runs.
    TQVNItemList FDone;

private:
    bool ProgressShown() const;
    void EndProgress();
    // Items whose step may replace the local file are saved one by one first.
    bool SavesEachItemFirst() const;
    // Saves every selected item; raises when one could not be saved.
    void SaveAll(const TQVNItemList& List);
    // Runs the step of one item; its outcome waits for the next flush.
    void ExecuteListed(int Index, const std::shared_ptr<IQVNItem>& Item, const QString& Comment, TQVNFlags& Flags);
    // Between items: lets the Cancel button through and asks about it.
    void CheckCancel();
    // The item's database takes part in the run's batches.
    void JoinBatch(const std::shared_ptr<IQVNItem>& Item);
    // Makes the batches durable, then tells the outcomes waiting; what the
    // flush could not finish becomes a failure.
    void FlushOutcomes();

    // What one item's step came to, told at the next flush.
    struct TOutcome {
        int Index = 0;
        std::shared_ptr<IQVNItem> Item;
        QString Path;   // the local file its step worked
        bool Done = false;
        bool Reload = false;
        QString Error;  // the log line's message; empty when none
    };
    struct TBatch {
        std::shared_ptr<IVSSDatabase> Database;
        std::shared_ptr<IVSSBatch> Batch;
    };

    std::unique_ptr<TQVNFlags> FFlags;
    std::unique_ptr<TFrmExecuteProgress> FProgress;
    std::unique_ptr<TFrmExecuteLog> FLog;
    bool FCancelRequested = false;
    QList<TOutcome> FOutcomes;
    QList<TBatch> FBatches;
    bool FFailures = false; // the run's log has lines
    QList<TQVNExecute*> FStepExecutors;
    TQVNExecute* FStepsRunner = nullptr; // the executor running this one's steps
};
