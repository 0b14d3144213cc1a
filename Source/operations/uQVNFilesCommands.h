#pragma once
// The commands that work on files: each builds the list of files through a
// file list builder, confirms it in an item list dialog (or runs at once
// without one) and lets the executor do the work.
//
// The caller sets the context before each command (SetProject, then
// SetCurrentItem or SetSelectMode); every command clears it again. A command
// started while one of the files commands runs returns at once, so a key
// pressed during a run never starts a second command inside the first.
#include "QVNTypes.h"

#include <QString>
#include <cstdint>
#include <memory>

class TFrmItemListView;
class TQVNExecute;
class TQVNFileListBuilder;

class TQVNFilesCommands {
public:
    // Which rows the dialog starts with ticked.
    enum : uint8_t { smDefault = 0, smCurrentItem = 1, smAll = 2 };

    TQVNFilesCommands();
    virtual ~TQVNFilesCommands();
    TQVNFilesCommands(const TQVNFilesCommands&) = delete;
    TQVNFilesCommands& operator=(const TQVNFilesCommands&) = delete;

    void SetProject(std::shared_ptr<IQVNProject> Project);
    // Also sets the select mode to smCurrentItem.
    void SetCurrentItem(std::shared_ptr<IQVNItem> Item);
    void SetSelectMode(uint8_t Mode);

    // ShowDialog true: the item list dialog confirms the files; false: the
    // executor runs at once over the whole list with an empty comment.
    virtual void GetAllFiles(bool ShowDialog);
    virtual void GetCurrentFile(bool ShowDialog);
    virtual void GetOutdatedFiles(bool ShowDialog);
    virtual void CheckOutCurrentFile(bool ShowDialog);
    virtual void CheckOutAllFiles(bool ShowDialog);
    virtual void CheckInCurrentFile(bool ShowDialog);
    virtual void CheckInAllFiles(bool ShowDialog);
    virtual void CheckInChangedFiles(bool ShowDialog);
    virtual void UndoCheckOutCurrentFile(bool ShowDialog);
    virtual void UndoCheckOutAllFiles(bool ShowDialog);
    virtual void AddCurrentFile(bool ShowDialog);
    virtual void AddProjectFiles(bool ShowDialog);
    virtual void RemoveCurrentFile(bool ShowDialog);
    virtual void RemoveAllFiles(bool ShowDialog);

    // The synchronize options first, then the synchronize dialog.
    virtual void Synchronize();
    // True when the user confirmed with OK. Both need the project.
    virtual bool SynchronizeOnOpen();
    virtual bool SynchronizeOnClose();

    virtual void ShowProjectHistory(bool Recursive);
    virtual void ShowFileHistory();

    // Inserts "$Keyword: $" into the current file's editor, after the tip
    // that keyword expansion seems off for its file type (once per type).
    virtual void InsertKeyword(const QString& Keyword);

    // True while one of the files commands runs.
    static bool Running();

private:
    enum class TDialogKind { ItemList, Comment, CheckIn, Add };
    struct TFileCommand;
    class TCommandFrame;

    void RunFileCommand(const TFileCommand& Command, bool ShowDialog);
    std::unique_ptr<TFrmItemListView> CreateDialog(TDialogKind Kind) const;
    void BuildList(TQVNFileListBuilder& Builder, TQVNExecute* Execute, TQVNItemList& List);
    // The dialog's rows ticked as the select mode says, then shown modally;
    // true on OK. Nothing is shown for an empty list the dialog declines.
    bool ShowItemList(TFrmItemListView& Dialog, TQVNFileListBuilder& Builder, TQVNExecute& Execute);
    QString SyncTitle() const;
    void ShowHistory(TQVNFileListBuilder& Builder, bool AddCurrent);
    void OfferKeywordTip();
    // What a command needs before it starts; an offline database ends it quietly.
    void RequireProject(const QString& Command) const;
    void RequireCurrentItem(const QString& Command) const;
    void RequireMapped() const;

    std::shared_ptr<IQVNProject> FProject;
    std::shared_ptr<IQVNItem> FCurrentItem;
    QString FSavedEditorFile;
    uint8_t FSelectMode = smCurrentItem;
    TQVNItemList FPreselect;
    QString FAdminPath;
};
