#include "uQVNHintWindow.h"

#include "QVNEntry.h"
#include "uEditHookComp.h"
#include "uQVNForm.h"
#include "vcl/Component.h"
#include "vcl/Forms.h"

#include <QPainter>

namespace {

constexpr int TextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

// Runs one of the hint's deciders; a failure is shown and decides nothing.
template <class F>
bool Decide(QWidget* Control, F&& Decider)
{
    try {
        return Decider();
    } catch (...) {
        HandleAddInException(Control);
        return false;
    }
}

} // namespace

TQVNHintWindow::TQVNHintWindow(QObject* Owner) : vcl::HintWindow(Owner) {}

QRect TQVNHintWindow::CalcHintRect(int MaxWidth, const QString& Text)
{
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, MaxWidth, 0), TextFlags, Text);
    return {0, 0, text.width() + 10, text.height() + 2};
}

void TQVNHintWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), vcl::colorToRGB(vcl::clInfoBk));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(vcl::colorToRGB(vcl::clInfoText));
    painter.drawText(rect().adjusted(4, 1, 0, 0), TextFlags, caption());
}

TQVNHintManager::TQVNHintManager()
{
    vcl::registerClass<TQVNHintWindow>(QStringLiteral("TQVNHintWindow"));
    vcl::registerClass<TQVNHelpHintWindow>(QStringLiteral("TQVNHelpHintWindow"));
    auto& application = vcl::Application::instance();
    FOldShowHint = application.OnShowHint.handler();
    application.OnShowHint = [this](QString& HintStr, bool& CanShow, vcl::HintInfo& HintInfo) {
        ShowHint(HintStr, CanShow, HintInfo);
    };
}

TQVNHintManager::~TQVNHintManager() { vcl::Application::instance().OnShowHint = FOldShowHint; }

void TQVNHintManager::ShowHint(QString& HintStr, bool& CanShow, vcl::HintInfo& HintInfo)
{
    QWidget* control = HintInfo.HintControl;
    bool handled = false;
    if (control) {
        if (auto* form = qobject_cast<TQVNForm*>(control->window()))
            handled = Decide(control, [&] { return form->ShowControlHint(HintStr, CanShow, HintInfo); });
        else if (QObject* owner = control->parent(); owner && vcl::isClass(owner, QStringLiteral("TEDITWINDOW")))
            if (auto* hook = qobject_cast<TEditHookComp*>(vcl::findComponent(owner, QStringLiteral("EditorHookComp"))))
                handled = Decide(control, [&] { return hook->StatusHint(HintStr, HintInfo); });
    }
    if (!handled && FOldShowHint)
        Decide(control, [&] {
            FOldShowHint(HintStr, CanShow, HintInfo);
            return true;
        });
}
