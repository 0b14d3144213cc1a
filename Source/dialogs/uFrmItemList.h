#pragma once
// The base of the dialogs that confirm a file operation: the user ticks the
// files to process, may open the advanced options, and presses OK (run and
// close) or Apply (run and stay open). The dialog runs the executor itself.
//
// The protocol a command follows: create the dialog through the form
// factory, optionally SetAdvancedFrameClass and SetTitle, Initialize with the
// list and the executor, pre-check rows (CheckItems or CheckAll), show it
// modally, free it, then free the list. Indexes are positions in the item
// list, not rows on screen.
#include "uFrmAdvanced.h"
#include "uQVNForm.h"

#include <memory>

class IQVNProject;
class QGroupBox;
class QHBoxLayout;
class QVBoxLayout;
class TQVNAssoc;
class TQVNExecute;
class TQVNFlags;
class TQVNItemList;

namespace vcl {
class Action;
class ActionList;
class Button;
} // namespace vcl

namespace Ui {
class TFrmItemList;
}

class TFrmItemList : public TQVNForm {
    Q_OBJECT
public:
    explicit TFrmItemList(std::shared_ptr<IQVNProject> Project, QWidget* Owner = nullptr);
    ~TFrmItemList() override;

    virtual bool ShowWhenEmpty();
    virtual void FillList() = 0;
    virtual bool IsItemChecked(int Index) = 0;
    virtual void SetItemChecked(int Index, bool Value) = 0;
    virtual bool AllChecked() = 0;
    virtual void CheckAll(bool Value);
    virtual bool AnyChecked() = 0;
    virtual void ExecuteOK() = 0;
    virtual void ExecuteApply() = 0;
    // Keeps the list (the caller's) and the executor, takes its options, fills the list.
    virtual void Initialize(TQVNItemList& List, TQVNExecute& Execute);

    void SetAdvancedFrameClass(TFrmAdvancedClass FrameClass) { FAdvancedClass = FrameClass; }
    void SetTitle(const QString& Title) { setWindowTitle(Title); }
    // Opens the advanced options (once; they stay open).
    void ShowAdvanced();
    TFrmAdvanced* AdvancedFrame() const { return FAdvanced; }

    // The stored height never includes the advanced options.
    void SavePlacement() override;

    QWidget* pnlClient = nullptr;
    vcl::Button* btnSelectAll = nullptr;
    vcl::Button* btnAdvanced = nullptr;
    QGroupBox* pnlAdvanced = nullptr;
    QWidget* pnlBottom = nullptr;
    vcl::Button* btnOK = nullptr;
    vcl::Button* btnCancel = nullptr;
    vcl::Button* btnApply = nullptr;
    vcl::ActionList* acMain = nullptr;
    vcl::Action* acOK = nullptr;
    vcl::Action* acApply = nullptr;
    vcl::Action* acAdvanced = nullptr;
    vcl::Action* acSelClrAll = nullptr;

protected:
    // Where the levels put their controls: the area left of the buttons, the
    // column of buttons at the right (above its stretch), the bottom row left
    // of OK.
    QVBoxLayout* ListArea() const;
    QVBoxLayout* ButtonColumn() const;
    QHBoxLayout* BottomRow() const;
    void AddToButtonColumn(QWidget* Button);
    // A new action of the dialog's list.
    vcl::Action* NewAction(const QString& Name, const QString& Caption);

    // Esc, the close box and Cancel all press the Cancel button (whose
    // result turns OK once Apply has run).
    void reject() override;
    void showEvent(QShowEvent* Event) override;

    TFrmAdvancedClass FAdvancedClass = nullptr;
    TFrmAdvanced* FAdvanced = nullptr;
    TQVNExecute* FExecute = nullptr;
    TQVNItemList* FList = nullptr;
    TQVNFlags* FFlags = nullptr;
    std::shared_ptr<IQVNProject> FProject;
    std::unique_ptr<TQVNAssoc> FAssoc;

private:
    void acSelClrAllUpdate();
    void acSelClrAllExecute();
    void acAdvancedUpdate();

    std::unique_ptr<Ui::TFrmItemList> ui;
};
