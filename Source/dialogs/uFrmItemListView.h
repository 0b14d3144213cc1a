#pragma once
// The item list dialog with its file list: one row per file with a check
// box, the picture of its check-out state, its name and its status. A row's
// text is read the first time the row is shown. Checking a file checks its
// associated files with it; each dialog class keeps its own column widths.
#include "uFrmItemList.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <cstdint>

class QLabel;
class TQVNListView;
class IQVNItem;

namespace Ui {
class TFrmItemListView;
}

class TFrmItemListView : public TFrmItemList {
    Q_OBJECT
public:
    // The file list's columns: caption and width.
    using TColumns = QList<QPair<QString, int>>;

    explicit TFrmItemListView(std::shared_ptr<IQVNProject> Project, QWidget* Owner = nullptr);
    ~TFrmItemListView() override;

    void FillList() override;
    bool IsItemChecked(int Index) override;
    void SetItemChecked(int Index, bool Value) override;
    bool AllChecked() override;
    bool AnyChecked() override;
    void ExecuteOK() override;
    void ExecuteApply() override;

    // Checks the rows of the given items and their associated files, then
    // scrolls the first checked row to the top.
    virtual void CheckItems(const TQVNItemList& Items);
    virtual void GetMainComment(QString& Comment);
    // True with the file's own comment when it has one.
    virtual bool GetItemComment(int Index, QString& Comment);
    virtual void GetItemCaption(const std::shared_ptr<IQVNItem>& Item, QString& Caption);
    virtual void GetItemStatus(const std::shared_ptr<IQVNItem>& Item, QString& Status);
    // After an item was appended to the list.
    virtual void ItemAdded();
    virtual void FillSubItems(const std::shared_ptr<IQVNItem>& Item, int Index, QStringList& SubItems);

    void LoadPlacement() override;
    void SavePlacement() override;

    QLabel* Label1 = nullptr;
    TQVNListView* lvFileList = nullptr;
    vcl::Button* btnDiff = nullptr;
    vcl::Button* btnOther = nullptr;
    vcl::Action* acShowDiff = nullptr;

protected:
    // For the levels that show other columns.
    TFrmItemListView(std::shared_ptr<IQVNProject> Project, const TColumns& Columns, QWidget* Owner);

    // Refuses (with a message) a comment that SourceSafe could not keep as
    // typed: one holding a control character other than CR, LF and tab.
    // Checks the main comment and the own comments of the checked files.
    virtual bool CommentsAccepted();
    // Takes in what is being edited (a comment being typed) before a run.
    virtual void FinishEditing();
    // Not while a run goes on; what is edited taken in and the comments accepted.
    bool ReadyToRun();
    // Runs the executor over the list with the dialog's comments and options;
    // OnItemDone is set for Apply only. Input that reached the dialog during
    // the run (a second press of Apply) is dropped.
    void Run(bool Apply);
    // The row caption's text of an item as GetItemCaption gives it, never raising.
    QString CaptionOf(int Index);
    // Sets the check box of the rows of Index's associated files to Value.
    void CheckAssociated(int Index, bool Value);
    // Appends an item to the list (a new, checked row) or checks its row when
    // the list holds one with its path.
    void AddOrCheckItem(const std::shared_ptr<IQVNItem>& Item);
    virtual void btnOtherClick();
    // When the dialog shows: the focus goes to OK when a row is checked, to
    // the list when it has rows, else to Cancel; the visible rows are read.
    virtual void FormShow();

    void showEvent(QShowEvent* Event) override;

private:
    void lvFileListItemDataNeeded(int Index, QString& Caption, std::int16_t& ImageIndex, QStringList& SubItems);
    void lvFileListItemChecked(int Row);
    void ItemDone(int Index, bool Done);
    void acShowDiffExecute();

    std::unique_ptr<Ui::TFrmItemListView> ui;
    bool FRunning = false;
};
