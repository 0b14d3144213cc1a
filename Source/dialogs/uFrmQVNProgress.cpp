#include "uFrmQVNProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

TFrmQVNProgress::TFrmQVNProgress(QWidget* Owner)
    : TQVNForm(Owner)
{
}

TFrmQVNProgress::~TFrmQVNProgress() { EnableDisabledWindows(); }

void TFrmQVNProgress::AttachControls(QPushButton* Cancel, QProgressBar* Progress)
{
    btnCancel = Cancel;
    pbProgress = Progress;
    connect(btnCancel, &QPushButton::clicked, this, [this] { vcl::guarded(this, [this] { btnCancelClick(); }); });
}

void TFrmQVNProgress::btnCancelClick() { OnCancel(this); }

void TFrmQVNProgress::BeginProgress()
{
    FActiveWindow = QApplication::activeWindow();
    EnableDisabledWindows();
    try {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // A window holding this one would disable it with itself.
            if (window == this || window->isAncestorOf(this) || !window->isVisible() || !window->isEnabled())
                continue;
            FDisabledWindows.push_front(window);
            window->setEnabled(false);
        }
    } catch (...) {
        EnableDisabledWindows();
        throw;
    }
}

void TFrmQVNProgress::EndProgress()
{
    EnableDisabledWindows();
    if (QWidget* active = FActiveWindow) {
        FActiveWindow = nullptr;
        active->activateWindow();
    }
}

void TFrmQVNProgress::EnableDisabledWindows()
{
    while (!FDisabledWindows.empty()) {
        // A window destroyed meanwhile has left a null pointer behind.
        if (QWidget* window = FDisabledWindows.front())
            window->setEnabled(true);
        FDisabledWindows.pop_front();
    }
}

void TFrmQVNProgress::StepProgress(int N)
{
    const int position = std::max(pbProgress->value(), pbProgress->minimum());
    pbProgress->setValue(std::min(position + N, pbProgress->maximum()));
}

void TFrmQVNProgress::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        btnCancel->click();
        return;
    }
    TQVNForm::keyPressEvent(Event);
}

void TFrmQVNProgress::closeEvent(QCloseEvent* Event)
{
    // The work owns the window's life: closing it asks to cancel.
    Event->ignore();
    btnCancel->click();
}
