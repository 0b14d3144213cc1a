#include "Application.h"

#include "Component.h"
#include "Forms.h"
#include "Prompts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTimerEvent>
#include <QToolTip>

namespace vcl {

HintWindow::HintWindow(QObject* owner)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    if (owner)
        connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setPalette(QToolTip::palette());
}

QRect HintWindow::CalcHintRect(int maxWidth, const QString& text)
{
    QRect r = fontMetrics().boundingRect(QRect(0, 0, maxWidth, 0), Qt::TextWordWrap, text);
    return QRect(0, 0, r.width() + 6, r.height() + 2);
}

void HintWindow::ActivateHint(const QRect& rect, const QString& text)
{
    m_text = text;
    setGeometry(rect);
    show();
    update();
}

void HintWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().toolTipBase());
    p.setPen(palette().toolTipText().color());
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawText(rect().adjusted(3, 1, -3, -1), Qt::TextWordWrap, m_text);
}

Application::Application()
{
    registerClass<HintWindow>(QStringLiteral("THintWindow"));
    if (qApp)
        qApp->installEventFilter(this);
}

Application& Application::instance()
{
    static Application* app = new Application;
    return *app;
}

void Application::HandleException(QObject* sender)
{
    try {
        throw;
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        if (OnException)
            OnException(sender, e);
        else
            ShowException(e);
    } catch (...) {
        const std::runtime_error unknown("Unknown exception");
        if (OnException)
            OnException(sender, unknown);
        else
            ShowException(unknown);
    }
}

void Application::ShowException(const std::exception& e)
{
    // As the VCL shows it: a period is added unless the text ends in a character up to '.'.
    QString text = QString::fromUtf8(e.what());
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    try {
        prompts().messageBox(text, Title, MB_OK | MB_ICONSTOP);
    } catch (const std::exception&) {
        // A scripted prompts seam that did not expect it records the failure.
    }
}

void Application::ShowHintFor(QWidget* control, const QPoint& pos)
{
    CancelHint();
    HintInfo info;
    info.HintControl = control;
    info.CursorPos = pos;
    info.CursorRect = control->rect();
    info.HintPos = control->mapToGlobal(pos) + QPoint(0, 20);
    info.HintColor = QToolTip::palette().toolTipBase().color();
    QString hint = control->toolTip();
    bool canShow = true;
    guarded(control, [&] { OnShowHint(hint, canShow, info); });
    if (!canShow || hint.isEmpty())
        return;
    auto* window = qobject_cast<HintWindow*>(createComponent(info.HintWindowClass, nullptr));
    if (!window)
        window = new HintWindow;
    QRect r = window->CalcHintRect(info.HintMaxWidth, hint);
    r.moveTopLeft(info.HintPos);
    window->ActivateHint(r, hint);
    m_hintWindow = window;
    m_hintControl = control;
    m_hintCursorRect = info.CursorRect;
    if (info.HideTimeout > 0)
        m_hideTimer = startTimer(info.HideTimeout);
}

void Application::CancelHint()
{
    if (m_hideTimer) {
        killTimer(m_hideTimer);
        m_hideTimer = 0;
    }
    if (m_hintWindow) {
        m_hintWindow->close();
        m_hintWindow = nullptr;
    }
    m_hintControl = nullptr;
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Timer && watched == this) {
        if (static_cast<QTimerEvent*>(event)->timerId() == m_hideTimer)
            CancelHint();
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::ToolTip:
        if (widget->property("showHint").toBool() || !widget->toolTip().isEmpty()) {
            ShowHintFor(widget, static_cast<QHelpEvent*>(event)->pos());
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (m_hintWindow && widget == m_hintControl) {
            const QPoint pos = widget->mapFromGlobal(QCursor::pos());
            if (!m_hintCursorRect.contains(pos))
                CancelHint();
        }
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
        if (m_hintWindow && widget == m_hintControl)
            CancelHint();
        break;
    default:
        break;
    }
    return false;
}

void Application::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

QWidgetList Application::Forms()
{
    QWidgetList forms;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if ((type == Qt::Window || type == Qt::Dialog) && !DataModule::isDataModule(w))
            forms.append(w);
    }
    return forms;
}

QWidget* Application::ActiveForm() { return QApplication::activeWindow(); }

QWidget* Application::FocusedControl() { return QApplication::focusWidget(); }

} // namespace vcl
