#include "QVNExecute.h"

#include "vcl/Application.h"
#include "vcl/ModalRunner.h"
#include "QVNEntry.h"
#include "uFrmExecuteLog.h"
#include "uFrmExecuteProgress.h"
#include "uQVNFormFactory.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include <QScopeGuard>

namespace {

// More selected items than this show the progress window.
constexpr int ProgressThreshold = 20;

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
        try {
            FDone.Items(i)->ReloadInIDE();
        } catch (...) {
            HandleAddInException(nullptr);
        }
    }
}

TQVNFlags& TQVNExecute::Flags()
{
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

void TQVNExecute::PauseProgress()
{
    if (ProgressShown())
        FProgress->StopAnimation();
}

void TQVNExecute::ResumeProgress()
{
    if (ProgressShown())
        FProgress->StartAnimation();
}

void TQVNExecute::Execute(const TQVNItemList& List, const QString& Comment, TQVNFlags& Flags)
{
    TQVNFlagsRecord chosen;
    Flags.SaveTo(chosen);
    FCancelRequested = false;
    FProgress.reset(QVNFormFactory->CreateExecuteProgress());
    FLog.reset(QVNFormFactory->CreateExecuteLog());
    FProgress->OnCancel = [this](QObject*) { FCancelRequested = true; };
    // However the run ends; a run ended by an exception shows no log.
    const auto always = qScopeGuard([&] {
        EndProgress();
        FProgress.reset();
        FLog.reset();
        Flags.RestoreFrom(chosen);
    });
    std::shared_ptr<TCursorRecall> hourglass;
    BeforeExecute();
    FSelected.clear();
    for (int index = 0; index < List.Count(); ++index) {
        bool accept = true;
        OnFilterItem(index, accept);
        if (accept)
            FSelected.append(index);
    }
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
    bool failures = false;
    for (int index : FSelected) {
        const auto item = List.Items(index);
        FProgress->SetCurrentFile(item->GetName());
        FProgress->StepProgress(1);
        Flags.RestoreFrom(chosen);
        QString comment = Comment;
        OnGetComment(index, comment);
        if (!ExecuteListed(index, item, comment, Flags))
            failures = true;
        FProgress->repaint();
        CheckCancel();
    }
    EndProgress();
    hourglass.reset();
    if (failures)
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
    for (int index : FSelected) {
        const auto item = List.Items(index);
        FProgress->SetCurrentFile(item->GetName());
        try {
            if (!item->SaveInIDE())
                saved = false;
        } catch (...) {
            HandleAddInException(nullptr);
        }
        FProgress->StepProgress(1);
    }
    FProgress->ResetProgress();
    if (!saved)
        throw EQVNException(SaveAllMessage);
}

bool TQVNExecute::SavesEachItemFirst() const { return !FRequiresSave && FReloadAfter; }

bool TQVNExecute::ExecuteListed(int Index, const std::shared_ptr<IQVNItem>& Item, const QString& Comment,
                                TQVNFlags& Flags)
{
    bool done = false;
    bool failed = false;
    try {
        if (SavesEachItemFirst() && !Item->SaveInIDE())
            throw EQVNException(KeptUnsavedMessage);
        ExecuteItem(Item, Comment, Flags);
        done = true;
        FDone.Add(Item);
    } catch (const EAbortAndReload&) {
        FDone.Add(Item);
    } catch (const vcl::SilentAbort&) {
    } catch (const std::exception& e) {
        FLog->AddError(Item->GetName(), QString::fromUtf8(e.what()));
        failed = true;
    }
    OnItemDone(Index, done);
    return !failed;
}

void TQVNExecute::CheckCancel()
{
    if (!ProgressShown())
        return;
    vcl::Application::ProcessMessages();
    if (!FCancelRequested)
        return;
    FProgress->StopAnimation();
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
    const auto restore = qScopeGuard([&] { Flags.RestoreFrom(chosen); });
    try {
        ExecuteItem(Item, Comment, Flags);
    } catch (const EAbortAndReload&) {
        FDone.Add(Item);
        throw;
    }
    FDone.Add(Item);
}
