#pragma once
// The base of the progress windows. They are modeless: the work runs in the
// caller's code on the same thread, so while one is in progress it disables
// the thread's other top-level windows, which keeps commands from starting
// again meanwhile.
#include "uQVNForm.h"

#include "vcl/Event.h"

#include <QPointer>
#include <forward_list>

class QProgressBar;
class QPushButton;

class TFrmQVNProgress : public TQVNForm {
    Q_OBJECT
public:
    explicit TFrmQVNProgress(QWidget* Owner = nullptr);
    ~TFrmQVNProgress() override;

    // Remembers the active window and disables every other visible, enabled
    // top-level window. The caller shows the window itself (not modally).
    virtual void BeginProgress();
    // Enables the windows again and reactivates the remembered one.
    virtual void EndProgress();
    virtual void StartAnimation() {}
    virtual void StopAnimation() {}
    void StepProgress(int N);

    // Called by Cancel (and Esc, and closing the window); the callers set a
    // flag their loops poll, the window stays until the progress ends.
    vcl::Event<void(QObject* Sender)> OnCancel;
    void btnCancelClick();

    QPushButton* btnCancel = nullptr;
    QProgressBar* pbProgress = nullptr;

protected:
    // Descendants hand over the controls their layout made.
    void AttachControls(QPushButton* Cancel, QProgressBar* Progress);
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void EnableDisabledWindows();

    std::forward_list<QPointer<QWidget>> FDisabledWindows; // newest first
    QPointer<QWidget> FActiveWindow;
};
