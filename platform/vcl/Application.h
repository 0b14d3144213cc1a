#pragma once
// The application object of the component library: the exception handler
// every dispatched event falls back on, the hint event with its hint record,
// and the screen's forms.
#include "Event.h"
#include "Exceptions.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <exception>
#include <stdexcept>

namespace vcl {

// What OnShowHint may change before a hint shows.
struct HintInfo {
    QWidget* HintControl = nullptr;
    QString HintWindowClass = QStringLiteral("THintWindow"); // a registered class (see HintWindow)
    QPoint HintPos;             // top-left of the hint window, screen coordinates
    int HintMaxWidth = 300;
    QColor HintColor;
    QRect CursorRect;           // the hint goes when the mouse leaves it (control coordinates)
    QPoint CursorPos;           // control coordinates
    int ReshowTimeout = 0;      // ms; 0: no reshow
    int HideTimeout = 2500;     // ms
    QString HintStr;
};

// The window a hint shows in. Descendants draw it their own way; register
// them with vcl::registerClass<T>(name) and name them in HintWindowClass.
class HintWindow : public QWidget {
    Q_OBJECT
public:
    explicit HintWindow(QObject* owner = nullptr);
    // The window's size for the text at most maxWidth wide (origin 0,0).
    virtual QRect CalcHintRect(int maxWidth, const QString& text);
    // Shows the text in the rectangle (screen coordinates).
    virtual void ActivateHint(const QRect& rect, const QString& text);
    QString caption() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

class Application : public QObject {
    Q_OBJECT
public:
    static Application& instance();

    QString Title = QStringLiteral("Delphi");

    // Shows an exception the way the IDE does (a message box with its text);
    // the silent abort shows nothing. OnException, when assigned, decides instead.
    Event<void(QObject* Sender, const std::exception& E)> OnException;
    // Handles the exception being caught (call from a catch block).
    void HandleException(QObject* sender);
    void ShowException(const std::exception& e);

    Event<void(QString& HintStr, bool& CanShow, HintInfo& Info)> OnShowHint;
    // Shows the hint of a control at a point of it, as hovering does.
    void ShowHintFor(QWidget* control, const QPoint& pos);
    void CancelHint();
    HintWindow* ActiveHintWindow() const { return m_hintWindow; }

    QWidget* MainForm() const { return m_mainForm; }
    void SetMainForm(QWidget* form) { m_mainForm = form; }

    // The screen: the open forms (top-level windows, dialogs included, not
    // menus or hints), the active form and the focused control.
    static QWidgetList Forms();
    // Handles the window messages waiting now (input, paints, posted events),
    // so a long loop on the main thread stays responsive; returns when none is left.
    static void ProcessMessages();
    static QWidget* ActiveForm();
    static QWidget* FocusedControl();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Application();

    QWidget* m_mainForm = nullptr;
    HintWindow* m_hintWindow = nullptr;
    QWidget* m_hintControl = nullptr;
    QRect m_hintCursorRect;
    int m_hideTimer = 0;
};

// Runs f; an exception is handed to the application's handler, never to Qt.
template <class F>
void guarded(QObject* sender, F&& f)
{
    try {
        f();
    } catch (...) {
        Application::instance().HandleException(sender);
    }
}

} // namespace vcl
