/*
 * Runs the user's commands on the current file or the project's files. The caller first sets the
 * project or current item, then calls a command. The command opens a TCommandFrame, checks its
 * context, gets a builder and an executor from the factories, and either runs the built list at
 * once or hands it to a dialog. Most commands are just a TFileCommand row given to RunFileCommand;
 * synchronizing, history and keywords have their own flow. The frame clears the context at the
 * end, so it must be set anew for each command.
 */
#include "uQVNFilesCommands.h"

#include "IDEHelpers.h"
#include "QVNDelayedDispatcherImpl.h"
#include "QVNExecute.h"
#include "QVNFileListBuilder.h"
#include "QVNGlobals.h"
#include "uEditHookComp.h"
#include "uFrmAdvancedCheckout.h"
#include "uFrmAdvancedGet.h"
#include "uFrmAdvancedUndo.h"
#include "uFrmItemListViewAdd.h"
#include "uFrmItemListViewCheckIn.h"
#include "uFrmItemListViewComment.h"
#include "uFrmItemListViewSync.h"
#include "uFrmItemListViewSyncClose.h"
#include "uFrmItemListViewSyncOpen.h"
#include "uFrmSyncOptions.h"
#include "uFrmTip.h"
#include "uQVNCommands.h"
#include "uQVNExecuteFactory.h"
#include "uQVNFileListBuilderFactory.h"
#include "uQVNFormFactory.h"
#include "uQVNKeywordInserter.h"
#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include "vcl/Prompts.h"

#include <QCheckBox>
#include <QFileInfo>

namespace {

// One counter for the whole program, so a command is held off even when another TQVNFilesCommands
// object started the running one.
int RunningCommands = 0;

// Marks a files command as running for its lifetime.
class TRunningMark {
public:
    TRunningMark() { ++RunningCommands; }
    ~TRunningMark() { --RunningCommands; }
    // A copy would count down once more than was counted up, so copying is ruled out.
    TRunningMark(const TRunningMark&) = delete;
    TRunningMark& operator=(const TRunningMark&) = delete;
};

// A database that is offline ends the command without a word, as every
// command that needs SourceSafe does while offline.
void StopWhenOffline(const std::shared_ptr<IQVNDatabase>& Database)
{
    // No database at all is not treated as offline; the command goes on.
    if (Database && !Database->IsOnline())
        throw EAbort();
}

} // namespace

// Describes one command as data, so that RunFileCommand can hold the steps they share.
struct TQVNFilesCommands::TFileCommand {
    // A pointer to a virtual member still dispatches on the object, so a derived factory put into
    // the global pointer is honoured.
    std::unique_ptr<TQVNFileListBuilder> (TQVNFileListBuilderFactory::*Builder)();
    std::unique_ptr<TQVNExecute> (TQVNExecuteFactory::*Execute)();
    TDialogKind Dialog;
    // Null when the dialog gets no advanced options; it then keeps what it was created with.
    TFrmAdvancedClass Advanced;
    // Serves as the dialog title and also as the command name in the messages about missing
    // context.
    const char* Title;
    // A command on the current file (else on the project's files).
    bool CurrentFile;
};

TQVNFilesCommands::TQVNFilesCommands() = default;
TQVNFilesCommands::~TQVNFilesCommands() = default;

void TQVNFilesCommands::SetProject(std::shared_ptr<IQVNProject> Project) { FProject = std::move(Project); }

void TQVNFilesCommands::SetCurrentItem(std::shared_ptr<IQVNItem> Item)
{
    // Setting an item also switches the selection to that item. A caller that wants another mode
    // has to call SetSelectMode afterwards. The frame does not reset the mode.
    FCurrentItem = std::move(Item);
    FSelectMode = smCurrentItem;
}

void TQVNFilesCommands::SetSelectMode(uint8_t Mode) { FSelectMode = Mode; }

// The commands test this first and return when it is true. A modal dialog keeps handling events,
// so a second command could otherwise start and replace the context the first still uses.
bool TQVNFilesCommands::Running() { return RunningCommands > 0; }

// One command's frame: the editor's file remembered and the hooks
// suspended at the start; at the end (also on an exception) the refresh
// posted when asked for, the context cleared and the editor's file brought
// back to the front.
class TQVNFilesCommands::TCommandFrame {
public:
    TCommandFrame(TQVNFilesCommands& Commands, bool PostsRefresh)
        : FCommands(Commands)
        , FPostsRefresh(PostsRefresh)
    {
        // Read before the command does anything, since reloading files or showing others may
        // change which one is in front.
        FCommands.FSavedEditorFile = TIDEHelper::GetCurrentFileName();
        if (FPostsRefresh && EditHookManager)
            EditHookManager->SuspendAll();
    }
    ~TCommandFrame()
    {
        // The wait cursor goes first, so it is not left showing during the refresh and the return
        // to the editor's file.
        FWait.reset();
        if (FPostsRefresh && DelayedDispatcher)
            DelayedDispatcher->PostRefresh();
        // The items and the project are let go here, so the object keeps none of them alive
        // between commands.
        FCommands.FProject.reset();
        FCommands.FCurrentItem.reset();
        FCommands.FPreselect.Clear();
        // The field is emptied before the file is shown, so nothing is left over for the next
        // command if that fails.
        const QString saved = std::exchange(FCommands.FSavedEditorFile, QString());
        if (saved.isEmpty())
            return;
        // An exception leaving a destructor would end the program, so it has to stop here.
        try {
            TIDEHelper::ShowFile(saved, false);
        } catch (...) {
            // The editor's file could not come back to the front; the command's own outcome counts.
        }
    }
    TCommandFrame(const TCommandFrame&) = delete;
    TCommandFrame& operator=(const TCommandFrame&) = delete;

private:
    TQVNFilesCommands& FCommands;
    bool FPostsRefresh;
    // Members are destroyed after the destructor's body, so the command still counts as running
    // while the editor's file is brought back.
    TRunningMark FRunning;
    std::shared_ptr<TCursorRecall> FWait = ShowWaitCursor();
};

void TQVNFilesCommands::RequireProject(const QString& Command) const
{
    if (!FProject)
        throw EQVNException(QStringLiteral("%1 needs an open project.").arg(Command));
    // Offline is tested before control, so an offline project ends quietly and not with the
    // message that it is uncontrolled.
    StopWhenOffline(FProject->GetDatabase());
    if (!FProject->IsControlled())
        throw EQVNException(QStringLiteral("Project %1 is not under SourceSafe control.").arg(FProject->GetName()));
}

void TQVNFilesCommands::RequireCurrentItem(const QString& Command) const
{
    if (!FCurrentItem)
        throw EQVNException(QStringLiteral("%1 needs a current file.").arg(Command));
    StopWhenOffline(FCurrentItem->GetDatabase());
}

// Uses FCurrentItem without a test, so RequireCurrentItem has to come first.
void TQVNFilesCommands::RequireMapped() const
{
    if (FCurrentItem->GetSpec().isEmpty())
        throw EQVNException(QStringLiteral("%1 is not in a folder that is bound to a SourceSafe project.")
                                .arg(FCurrentItem->GetLocalFileName()));
}

void TQVNFilesCommands::BuildList(TQVNFileListBuilder& Builder, TQVNExecute* Execute, TQVNItemList& List)
{
    // The builder gets its context and executor before Build, which is what uses them. Execute may
    // be null, as it is for history, where nothing will be run.
    Builder.SetContext(FProject, FCurrentItem);
    Builder.SetExecute(Execute);
    Builder.Build(List);
}

// True only when the dialog was closed with OK. An empty list gives false without showing
// anything, unless the dialog wants to be shown empty. The list and executor are passed to the
// dialog; this method does not run the executor itself.
bool TQVNFilesCommands::ShowItemList(TFrmItemListView& Dialog, TQVNFileListBuilder& Builder, TQVNExecute& Execute)
{
    TQVNItemList list;
    BuildList(Builder, &Execute, list);
    if (list.Count() == 0 && !Dialog.ShowWhenEmpty())
        return false;
    // The dialog must hold the items before any of them can be checked. The list is local but
    // outlives ShowModal, which returns before it goes.
    Dialog.Initialize(list, Execute);
    if (FSelectMode == smCurrentItem && FCurrentItem) {
        // A builder may list the file through its own item of the same SourceSafe path.
        const int index = list.IndexOfSpec(FCurrentItem);
        FPreselect.Clear();
        // With an index of 2 the list's own third item is checked; with -1 the path is not in the
        // list and the current item itself is passed.
        FPreselect.Add(index >= 0 ? list.Items(index) : FCurrentItem);
        Dialog.CheckItems(FPreselect);
    } else if (FSelectMode == smAll) {
        Dialog.CheckAll(true);
    }
    return Dialog.ShowModal() == vcl::mrOk;
}

std::unique_ptr<TFrmItemListView> TQVNFilesCommands::CreateDialog(TDialogKind Kind) const
{
    switch (Kind) {
    case TDialogKind::Comment: return std::unique_ptr<TFrmItemListView>(QVNFormFactory->CreateCommentItemList(FProject));
    case TDialogKind::CheckIn: return std::unique_ptr<TFrmItemListView>(QVNFormFactory->CreateCheckInItemList(FProject));
    case TDialogKind::Add: return std::unique_ptr<TFrmItemListView>(QVNFormFactory->CreateAddItemList(FProject));
    // Leaves the switch for the plain list below, so every path returns a dialog. Each one is
    // wrapped at once and belongs to the caller.
    case TDialogKind::ItemList: break;
    }
    return std::unique_ptr<TFrmItemListView>(QVNFormFactory->CreateItemListView(FProject));
}

void TQVNFilesCommands::RunFileCommand(const TFileCommand& Command, bool ShowDialog)
{
    if (Running())
        return;
    // Opened before the checks, so a command that fails one of them still clears its context.
    const TCommandFrame frame(*this, true);
    const QString title = QString::fromLatin1(Command.Title);
    if (Command.CurrentFile) {
        RequireCurrentItem(title);
        // A file to be added may lack a SourceSafe path so far, so only the other commands insist
        // on one.
        if (Command.Dialog != TDialogKind::Add)
            RequireMapped();
    } else {
        RequireProject(title);
    }
    // Declared after the frame and so destroyed before it. Freeing the executor reloads the
    // touched files, which must be over before the frame posts the refresh and brings the editor's
    // file to the front.
    const auto builder = (QVNFileListBuilderFactory->*Command.Builder)();
    const auto execute = (QVNExecuteFactory->*Command.Execute)();
    if (!ShowDialog) {
        TQVNItemList list;
        BuildList(*builder, execute.get(), list);
        // Without a dialog the whole list is run as built, with no comment and no choice by the
        // user.
        execute->Run(list, QString());
        return;
    }
    // Declared last and therefore destroyed first, while the executor it was given still exists.
    const auto dialog = CreateDialog(Command.Dialog);
    if (Command.Advanced)
        dialog->SetAdvancedFrameClass(Command.Advanced);
    dialog->SetTitle(title);
    ShowItemList(*dialog, *builder, *execute);
}

namespace {

using TBuilders = TQVNFileListBuilderFactory;
using TExecutes = TQVNExecuteFactory;

// Plain character constants, because the command row holds a const char*. They are read as
// Latin-1, so other characters would come out wrong.
const char* const GetTitle = "Get Latest Version";
const char* const CheckOutTitle = "Check Out";
const char* const CheckInTitle = "Check In";
const char* const UndoTitle = "Undo Check Out";
const char* const AddTitle = "Add Files to SourceSafe";
const char* const RemoveTitle = "Remove Files from SourceSafe";

} // namespace

// The final false in the row makes this a project command: RequireProject is checked and no
// current item is needed.
void TQVNFilesCommands::GetAllFiles(bool ShowDialog)
{
    RunFileCommand({&TBuilders::CreateAllFiles, &TExecutes::CreateGet, TDialogKind::ItemList,
                    AdvancedFrameClass<TFrmAdvancedGet>(), GetTitle, false},
                   ShowDialog);
}

// The final true asks for a current file with a SourceSafe path; an open project is not required.
void TQVNFilesCommands::GetCurrentFile(bool ShowDialog)
{
    RunFileCommand({&TBuilders::CreateSingleFile, &TExecutes::CreateGet, TDialogKind::ItemList,
                    AdvancedFrameClass<TFrmAdvancedGet>(), GetTitle, true},
                   ShowDialog);
}

// Differs from GetAllFiles only in the builder, so the narrowing to outdated files happens while
// the list is built.
void TQVNFilesCommands::GetOutdatedFiles(bool ShowDialog)
{
    RunFileCommand({&TBuilders::CreateOutdatedFiles, &TExecutes::CreateGet, TDialogKind::ItemList,
                    AdvancedFrameClass<TFrmAdvancedGet>(), GetTitle, false},
                   ShowDialog);
}

void TQVNFilesCommands::CheckOutCurrentFile(bool ShowDialog)
{
    RunFileCommand({&TBuilders::CreateSingleFile, &TExecutes::CreateCheckOut, TDialogKind::Comment,
                    AdvancedFrameClass<TFrmAdvancedCheckout>(), CheckOutTitle, true},
                   ShowDialog);
}

void TQVNFilesCommands::CheckOutAllFiles(bool ShowDialog)
{
    RunFileCommand({&TBuilders::CreateAllFiles, &TExecutes::CreateCheckOut, TDialogKind::Comment,
                    AdvancedFrameClass<TFrmAdvancedCheckout>(), CheckOutTitle, false},
                   ShowDialog);
}

// Check-in passes no advanced frame class; its dialog kind is the one made for checking in.
void TQVNFilesCommands::CheckInCurrentFile(bool ShowDialog)
{
    RunFileCommand(
        {&TBuilders::CreateSingleFile, &TExecutes::CreateCheckIn, TDialogKind::CheckIn, nullptr, CheckInTitle, true},
        ShowDialog);
}

void TQVNFilesCommands::CheckInAllFiles(bool ShowDialog)
{
    RunFileCommand(
        {&TBuilders::CreateAllFiles, &TExecutes::CreateCheckIn, TDialogKind::CheckIn, nullptr, CheckInTitle, false},
        ShowDialog);
}

// The same executor and dialog as the other check-ins, with the builder deciding which files are
// offered.
void TQVNFilesCommands::CheckInChangedFiles(bool ShowDialog)
{
    RunFileCommand({&TBuilders::CreateChangedFiles, &TExecutes::CreateCheckIn, TDialogKind::CheckIn, nullptr,
                    CheckInTitle, false},
                   ShowDialog);
}

void TQVNFilesCommands::UndoCheckOutCurrentFile(bool ShowDialog)
{
    RunFileCommand({&TBuilders::CreateSingleFile, &TExecutes::CreateUndoCheckOut, TDialogKind::ItemList,
                    AdvancedFrameClass<TFrmAdvancedUndo>(), UndoTitle, true},
                   ShowDialog);
}

void TQVNFilesCommands::UndoCheckOutAllFiles(bool ShowDialog)
{
    RunFileCommand({&TBuilders::CreateAllFiles, &TExecutes::CreateUndoCheckOut, TDialogKind::ItemList,
                    AdvancedFrameClass<TFrmAdvancedUndo>(), UndoTitle, false},
                   ShowDialog);
}

// The Add kind does two things: it picks the dialog and it lifts the demand for a SourceSafe path
// in RunFileCommand.
void TQVNFilesCommands::AddCurrentFile(bool ShowDialog)
{
    RunFileCommand(
        {&TBuilders::CreateSingleFile, &TExecutes::CreateAddFile, TDialogKind::Add, nullptr, AddTitle, true},
        ShowDialog);
}

void TQVNFilesCommands::AddProjectFiles(bool ShowDialog)
{
    RunFileCommand(
        {&TBuilders::CreateProjectFiles, &TExecutes::CreateAddFile, TDialogKind::Add, nullptr, AddTitle, false},
        ShowDialog);
}

void TQVNFilesCommands::RemoveCurrentFile(bool ShowDialog)
{
    RunFileCommand({&TBuilders::CreateSingleFile, &TExecutes::CreateRemoveFile, TDialogKind::ItemList, nullptr,
                    RemoveTitle, true},
                   ShowDialog);
}

void TQVNFilesCommands::RemoveAllFiles(bool ShowDialog)
{
    RunFileCommand({&TBuilders::CreateAllFiles, &TExecutes::CreateRemoveFile, TDialogKind::ItemList, nullptr,
                    RemoveTitle, false},
                   ShowDialog);
}

// Reads FProject without a test, so it may be called only after RequireProject has passed.
QString TQVNFilesCommands::SyncTitle() const { return QStringLiteral("Synchronize %1").arg(FProject->GetName()); }

// Does not use RunFileCommand, because the builder needs the user's options before it can list
// anything and the list dialog is a special one.
void TQVNFilesCommands::Synchronize()
{
    if (Running())
        return;
    const TCommandFrame frame(*this, true);
    RequireProject(QStringLiteral("Synchronize"));
    auto builder = QVNFileListBuilderFactory->CreateSynchronize();
    {
        // The inner block frees the options form before the list is built. Cancelling it ends the
        // command quietly, with no executor created yet.
        const std::unique_ptr<TFrmSyncOptions> options(QVNFormFactory->CreateSyncOptions());
        if (options->ShowModal() != vcl::mrOk)
            throw EAbort();
        builder->SetOptions(options->chkOnlyInSS->isChecked(), options->chkOnlyInLocal->isChecked(),
                            options->chkDifferentFiles->isChecked(), options->chkDeletedInLocal->isChecked());
    }
    const auto execute = QVNExecuteFactory->CreateSynchronize();
    const std::unique_ptr<TFrmItemListView> dialog(QVNFormFactory->CreateSyncItemList(FProject));
    dialog->SetTitle(SyncTitle());
    // Replaces whatever mode the caller set: all listed files start out checked.
    FSelectMode = smAll;
    ShowItemList(*dialog, *builder, *execute);
}

bool TQVNFilesCommands::SynchronizeOnOpen()
{
    if (Running())
        return false;
    // Neither suspends the edit hooks nor posts a refresh, unlike Synchronize.
    const TCommandFrame frame(*this, false);
    RequireProject(QStringLiteral("Synchronize"));
    const auto builder = QVNFileListBuilderFactory->CreateSyncOpen();
    // Opening only brings files in, so the ordinary Get executor and its advanced options serve
    // here.
    const auto execute = QVNExecuteFactory->CreateGet();
    const std::unique_ptr<TFrmItemListView> dialog(QVNFormFactory->CreateSyncOpenItemList(FProject));
    dialog->SetAdvancedFrameClass(AdvancedFrameClass<TFrmAdvancedGet>());
    dialog->SetTitle(SyncTitle());
    FSelectMode = smAll;
    return ShowItemList(*dialog, *builder, *execute);
}

// False covers a command already running, nothing to list and a dialog not closed with OK; the
// caller cannot tell these apart. A missing or uncontrolled project raises an exception.
bool TQVNFilesCommands::SynchronizeOnClose()
{
    if (Running())
        return false;
    const TCommandFrame frame(*this, false);
    RequireProject(QStringLiteral("Synchronize"));
    const auto builder = QVNFileListBuilderFactory->CreateSyncClose();
    const auto execute = QVNExecuteFactory->CreateSyncClose();
    const std::unique_ptr<TFrmItemListView> dialog(QVNFormFactory->CreateSyncCloseItemList(FProject));
    dialog->SetTitle(SyncTitle());
    FSelectMode = smAll;
    return ShowItemList(*dialog, *builder, *execute);
}

void TQVNFilesCommands::ShowHistory(TQVNFileListBuilder& Builder, bool AddCurrent)
{
    TQVNItemList list;
    BuildList(Builder, nullptr, list);
    // The current item is added through the builder and not directly to the list. This happens
    // before the count, so it alone can keep the list from being empty.
    if (AddCurrent && FCurrentItem)
        Builder.AddItem(list, FCurrentItem);
    if (list.Count() == 0) {
        ShowMessageBox(QStringLiteral("Nothing was found for this command!"), MB_ICONWARNING);
        return;
    }
    ShowNotAvailableYet(QStringLiteral("Show History"));
}

void TQVNFilesCommands::ShowProjectHistory(bool Recursive)
{
    if (Running())
        return;
    const TCommandFrame frame(*this, false);
    RequireProject(QStringLiteral("Show History"));
    // The temporary builder lives until the whole statement ends, so the reference stays valid
    // throughout the call.
    ShowHistory(*QVNFileListBuilderFactory->CreateVSSProject(Recursive), true);
}

void TQVNFilesCommands::ShowFileHistory()
{
    if (Running())
        return;
    const TCommandFrame frame(*this, false);
    RequireCurrentItem(QStringLiteral("Show History"));
    ShowHistory(*QVNFileListBuilderFactory->CreateVSSSingleFile(), false);
}

void TQVNFilesCommands::InsertKeyword(const QString& Keyword)
{
    if (Running())
        return;
    const TCommandFrame frame(*this, false);
    // Tested directly and not by RequireCurrentItem, which would stop the command while the
    // database is offline.
    if (!FCurrentItem)
        throw EQVNException(QStringLiteral("Inserting a keyword needs a current file."));
    // The tip comes before the insertion, and only for an item that Exists reports as present.
    if (FCurrentItem->Exists())
        OfferKeywordTip();
    TQVNKeywordInserter(FCurrentItem->GetLocalFileName()).Insert(Keyword);
}

void TQVNFilesCommands::OfferKeywordTip()
{
    const QString suffix = QFileInfo(FCurrentItem->GetLocalFileName()).suffix();
    // For Unit1.pas this gives ".pas" and the tip name "KeywordExpansion-.pas", so the tip is
    // remembered per file type. Only the part after the last dot counts: a.tar.gz gives ".gz".
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    const QString tipName = QStringLiteral("KeywordExpansion-") + extension;
    if (!QVNRegFactory->CreateRegTips()->GetShowTip(tipName))
        return;
    const auto database = FCurrentItem->GetDatabase();
    const QString iniPath = database ? database->GetIniPath() : QString();
    const auto vss = QVNRegFactory->CreateRegVSS();
    // The extension is passed in upper case. If the masks already contain it, expansion is on and
    // there is nothing to advise.
    if (vss->KeywordMasksContain(iniPath, extension.toUpper()))
        return;
    FAdminPath = vss->GetAdminExe(iniPath);
    const std::unique_ptr<TFrmTip> tip(QVNFormFactory->CreateTip());
    TFrmTip::TTipAction runAdministrator;
    // Left empty when no administrator program is known. The paths are captured by value, so the
    // action does not depend on this object or its later changes.
    if (!FAdminPath.isEmpty())
        runAdministrator = [admin = FAdminPath, iniPath](QObject*) { TQVNCommands::RunAdministrator(admin, iniPath); };
    tip->ShowTip(QStringLiteral("Keyword expansion does not seem to be enabled for this file type. Please make sure "
                                "you add *%1 to the 'Expand Keywords' option in SourceSafe Administrator.")
                     .arg(extension),
                 QStringLiteral("Information: Keyword Expansion"), runAdministrator, nullptr,
                 QStringLiteral("Administrator..."));
    // OK switches the tip off for this extension alone; closed in another way, it is offered again
    // next time.
    if (tip->ShowModal() == vcl::mrOk)
        QVNRegFactory->CreateRegTips()->SetShowTip(tipName, false);
}
