#pragma once
// Forms' companions: data modules (hidden owners of non-visual components),
// frames, timers and the few canvas measurements code asks for.
#include "Event.h"

#include <QFrame>
#include <QObject>
#include <QTimer>
#include <QWidget>

class QColor;
class QFont;

namespace vcl {

// A data module: owns components, is never shown and is not one of the
// screen's forms.
class DataModule : public QWidget {
    Q_OBJECT
public:
    explicit DataModule(QObject* owner = nullptr);
    static bool isDataModule(const QWidget* widget);
};

// A frame: a panel of controls placed into a form.
class Frame : public QFrame {
    Q_OBJECT
public:
    explicit Frame(QWidget* owner = nullptr);
};

class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* owner = nullptr);
    int Interval() const { return m_timer.interval(); }
    void SetInterval(int ms) { m_timer.setInterval(ms); }
    bool Enabled() const { return m_timer.isActive(); }
    void SetEnabled(bool enabled);
    Event<void(QObject* Sender)> OnTimer;

private:
    QTimer m_timer;
};

// A form whose form file gives no size takes the size its layout asks for
// (as showing it would); a form given a size keeps it. For forms whose size
// is fixed before they are first shown.
void takeDesignedSize(QWidget* form);

// Canvas measurements in a font, in pixels.
int textWidth(const QFont& font, const QString& text);
int textHeight(const QFont& font, const QString& text);

// The system's metrics by name: the status bar's font of the non-client
// metrics (an 8-point font where there are none), and the system colours a
// colour value may name (clInfoText, clInfoBk: the tooltip's text and
// background) besides plain Windows colour values.
QFont systemStatusFont();
constexpr unsigned clInfoText = 0x80000017, clInfoBk = 0x80000018;
QColor colorToRGB(unsigned color);

} // namespace vcl
