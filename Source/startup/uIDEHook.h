#pragma once
// The thread-wide message hook that notices activated editor windows and the
// IDE's Open Project dialog.
#include <QPointer>
#include <QString>

class QWidget;

namespace vcl {
struct Message;
}

class TIDEHook {
public:
    TIDEHook();
    virtual ~TIDEHook();
    TIDEHook(const TIDEHook&) = delete;
    TIDEHook& operator=(const TIDEHook&) = delete;

    // Reads the editor integration option again.
    void ReloadSettings();

private:
    static QString ReadOpenProjectCaption();
    void HookProc(QWidget* Window, vcl::Message& Message);

    bool FUseEditorIntegration = true;
    QPointer<QWidget> FDialogCandidate;
    QString FOpenProjectCaption;
    int FHook = 0;
};
