#pragma once
// The commands that work on files: each picks a file list builder and an
// executor, builds the list with the executor's filter and lets the item list
// dialog confirm and run it. The caller sets the contexts before each command;
// every command clears them when it ends.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class IQVNItem;
class IQVNProject;
class TFrmItemListView;
class TQVNExecute;
class TQVNFileListBuilder;

class TQVNFilesCommands {
public:
    // Which rows a dialog starts with ticked.
    enum : std::uint8_t { smDialogDefault = 0, smCurrentItem = 1, smAll = 2 };

    virtual ~TQVNFilesCommands();

    void SetProject(std::shared_ptr<IQVNProject> Project);
    // Also makes the dialog start with only this item ticked.
    void SetCurrentItem(std::shared_ptr<IQVNItem> Item);
    void SetSelectMode(std::uint8_t Mode);

    // A bound project was opened: what SourceSafe has that the local copies
    // lack, fetched for the rows the user leaves ticked. Nothing is shown when
    // everything is current. True when the user pressed OK.
    virtual bool SynchronizeOnOpen();
    // A bound project is closing: new files added, the user's check-outs
    // checked in, copies of files deleted in SourceSafe deleted.
    virtual bool SynchronizeOnClose();

private:
    // What one synchronize command works with, made once its context is checked.
    struct TSyncParts {
        std::unique_ptr<TQVNFileListBuilder> Builder;
        std::unique_ptr<TQVNExecute> Execute;
        std::unique_ptr<TFrmItemListView> Form;
    };
    // The frame of the synchronize commands: all rows ticked, the caption
    // "Synchronize <project>", no dialog for an empty list.
    bool RunSynchronize(const std::function<TSyncParts()>& CreateParts);
    // Builds the list for the dialog and shows it unless the list is empty
    // and the dialog declines empty lists; true when it closed with OK.
    bool ShowListDialog(TQVNFileListBuilder& Builder, TQVNExecute& Execute, TFrmItemListView& Form);
    // The end of every command: the contexts cleared, the editor's file in front again.
    void EndCommand();

    std::shared_ptr<IQVNProject> FProject;
    std::shared_ptr<IQVNItem> FCurrentItem;
    QString FSavedEditorFile;
    std::uint8_t FSelectMode = smCurrentItem;
};
