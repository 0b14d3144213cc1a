#pragma once
// The item list dialog with comments: a main comment for every file, and
// per file the choice of its own comment instead, edited in one memo under
// the list and shown in a comment column.
#include "uFrmItemListView.h"

#include <vector>

class QPlainTextEdit;

namespace vcl {
class RadioButton;
}

namespace Ui {
class TFrmItemListViewComment;
}

class TFrmItemListViewComment : public TFrmItemListView {
    Q_OBJECT
public:
    explicit TFrmItemListViewComment(std::shared_ptr<IQVNProject> Project, QWidget* Owner = nullptr);
    ~TFrmItemListViewComment() override;
    static TColumns CommentColumns();

    void Initialize(TQVNItemList& List, TQVNExecute& Execute) override;
    void GetMainComment(QString& Comment) override;
    bool GetItemComment(int Index, QString& Comment) override;
    void ItemAdded() override;
    // The comment a file starts with: True with it when the file has its own.
    virtual bool GetInitialComment(int Index, QString& Comment);

    QLabel* lblComment = nullptr;
    QPlainTextEdit* mmComment = nullptr;
    vcl::RadioButton* rbMainComment = nullptr;
    vcl::RadioButton* rbCustomComment = nullptr;
    vcl::Action* acMainComment = nullptr;
    vcl::Action* acCustomComment = nullptr;

protected:
    TFrmItemListViewComment(std::shared_ptr<IQVNProject> Project, const TColumns& Columns, QWidget* Owner);

    void FinishEditing() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Sizes the per-file comments to the list, giving new entries their initial comment.
    void AddInitialComments();
    void lvFileListSelectItem(int Row, bool Selected);
    void acMainCommentExecute();
    void acCustomCommentExecute();
    void mmCommentExit();
    std::vector<int> SelectedItems() const;

    std::unique_ptr<Ui::TFrmItemListViewComment> ui;
    QString FMainComment;
    QStringList FComments;
    // 1: the file has its own comment.
    std::vector<std::uint8_t> FCustom;
};
