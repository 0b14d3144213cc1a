#pragma once
// Takes over the application's hint event so the add-in's windows and the
// editor status panel can supply their own hints, shown in the add-in's hint
// window.
#include "vcl/Application.h"

class TQVNHintWindow : public vcl::HintWindow {
    Q_OBJECT
public:
    explicit TQVNHintWindow(QObject* Owner = nullptr);
    QRect CalcHintRect(int MaxWidth, const QString& Text) override;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

// The add-in's dialogs show their hints in this one.
class TQVNHelpHintWindow : public TQVNHintWindow {
    Q_OBJECT
public:
    using TQVNHintWindow::TQVNHintWindow;
};

class TQVNHintManager {
public:
    TQVNHintManager();
    virtual ~TQVNHintManager();
    TQVNHintManager(const TQVNHintManager&) = delete;
    TQVNHintManager& operator=(const TQVNHintManager&) = delete;

private:
    void ShowHint(QString& HintStr, bool& CanShow, vcl::HintInfo& HintInfo);

    vcl::Event<void(QString&, bool&, vcl::HintInfo&)>::Handler FOldShowHint;
};
