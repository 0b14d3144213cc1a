#pragma once
// Shown while an operation runs over a file list: the file at hand, the
// progress and an animation of files being copied.
#include "uFrmQVNProgress.h"

#include <QBasicTimer>
#include <QWidget>
#include <memory>

class QLabel;

namespace Ui {
class TFrmExecuteProgress;
}

// The copy-files animation: a sheet flying from one folder to another.
class TAnimate : public QWidget {
    Q_OBJECT
public:
    static constexpr int FrameInterval = 60; // ms

    explicit TAnimate(QWidget* Owner = nullptr);

    int StopFrame = 34;
    bool Active() const { return FTimer.isActive(); }
    void SetActive(bool Active);
    int CurrentFrame() const { return FFrame; }

    QSize sizeHint() const override { return {272, 60}; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;

private:
    QBasicTimer FTimer;
    int FFrame = 0;
};

class TFrmExecuteProgress : public TFrmQVNProgress {
    Q_OBJECT
public:
    explicit TFrmExecuteProgress(QWidget* Owner = nullptr);
    ~TFrmExecuteProgress() override;

    void SetTitle(const QString& Text);
    void SetMax(int N);
    void ResetProgress();
    // Shows the file, its path shortened in the middle to fit the label.
    void SetCurrentFile(const QString& FileName);
    void StartAnimation() override;
    void StopAnimation() override;
    void BeginProgress() override;
    void EndProgress() override;

    // The path with folders after its first one replaced by "..." until it
    // fits Width; a name too wide even alone is cut in its middle.
    static QString ShortenPath(const QString& FileName, const QFontMetrics& Metrics, int Width);

    TAnimate* aniCopying = nullptr;
    QLabel* lblCurrentFile = nullptr;

private:
    void FormCreate();

    std::unique_ptr<Ui::TFrmExecuteProgress> ui;
};
