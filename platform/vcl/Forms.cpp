#include "Forms.h"

#include "Application.h"
#include "ImageList.h"

#include <QApplication>
#include <QFontMetrics>
#include <QToolTip>

namespace vcl {

DataModule::DataModule(QObject* owner) : QWidget(nullptr)
{
    setProperty("vclDataModule", true);
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { delete this; });
}

bool DataModule::isDataModule(const QWidget* widget) { return widget && widget->property("vclDataModule").toBool(); }

Frame::Frame(QWidget* owner) : QFrame(owner) {}

Timer::Timer(QObject* owner) : QObject(owner)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { guarded(this, [this] { OnTimer(this); }); });
}

void Timer::SetEnabled(bool enabled)
{
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}

int textWidth(const QFont& font, const QString& text) { return QFontMetrics(font).horizontalAdvance(text); }

int textHeight(const QFont& font, const QString& text) { return QFontMetrics(font).boundingRect(text).height(); }

void takeDesignedSize(QWidget* form)
{
    // Until a window is resized it stands at Qt's default size, not a designed one.
    if (!form->testAttribute(Qt::WA_Resized))
        form->adjustSize();
}

QFont systemStatusFont()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QFont font;
        font.setPointSize(8);
        return font;
    }
    return QApplication::font("QStatusBar");
}

QColor colorToRGB(unsigned color)
{
    switch (color) {
    case clInfoText:
        return QToolTip::palette().color(QPalette::ToolTipText);
    case clInfoBk:
        return QToolTip::palette().color(QPalette::ToolTipBase);
    default:
        return colorFromWindows(color);
    }
}

} // namespace vcl
