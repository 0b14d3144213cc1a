#include "ComCtrls.h"

#include "Application.h"
#include "Component.h"
#include "ImageList.h"
#include "Menus.h"

#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace vcl {

namespace {

QWidget* asWidget(QObject* owner)
{
    return owner && owner->isWidgetType() ? static_cast<QWidget*>(owner) : nullptr;
}

void drawBevel(QPainter& p, const QRect& r, PanelBevel bevel, const QPalette& palette)
{
    if (bevel == PanelBevel::pbNone)
        return;
    const QColor light = palette.light().color();
    const QColor dark = palette.dark().color();
    const QColor topLeft = bevel == PanelBevel::pbRaised ? light : dark;
    const QColor bottomRight = bevel == PanelBevel::pbRaised ? dark : light;
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

// ---------------------------------------------------------------- StatusBar

void StatusPanel::SetText(const QString& text)
{
    m_text = text;
    m_bar->update();
}

int StatusPanel::Index() const { return m_bar->IndexOf(this); }

void StatusPanel::SetIndex(int index) { m_bar->MovePanel(Index(), index); }

StatusBar::StatusBar(QWidget* owner) : QWidget(owner)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

StatusBar::~StatusBar() = default;

StatusPanel* StatusBar::Panel(int index) const
{
    return index >= 0 && index < PanelCount() ? m_panels[static_cast<size_t>(index)].get() : nullptr;
}

StatusPanel* StatusBar::AddPanel() { return InsertPanel(PanelCount()); }

StatusPanel* StatusBar::InsertPanel(int index)
{
    index = std::clamp(index, 0, PanelCount());
    auto* panel = new StatusPanel(this);
    m_panels.insert(m_panels.begin() + index, std::unique_ptr<StatusPanel>(panel));
    update();
    return panel;
}

void StatusBar::DeletePanel(int index)
{
    if (index < 0 || index >= PanelCount())
        return;
    m_panels.erase(m_panels.begin() + index);
    update();
}

int StatusBar::IndexOf(const StatusPanel* panel) const
{
    for (int i = 0; i < PanelCount(); ++i)
        if (m_panels[static_cast<size_t>(i)].get() == panel)
            return i;
    return -1;
}

void StatusBar::MovePanel(int from, int to)
{
    if (from < 0 || from >= PanelCount())
        return;
    to = std::clamp(to, 0, PanelCount() - 1);
    auto panel = std::move(m_panels[static_cast<size_t>(from)]);
    m_panels.erase(m_panels.begin() + from);
    m_panels.insert(m_panels.begin() + to, std::move(panel));
    update();
}

QRect StatusBar::PanelRect(int index) const
{
    int left = 0;
    for (int i = 0; i < index && i < PanelCount(); ++i)
        left += m_panels[static_cast<size_t>(i)]->Width;
    const StatusPanel* panel = Panel(index);
    if (!panel)
        return {};
    // The last panel stretches to the bar's end.
    const int width = index == PanelCount() - 1 ? std::max(panel->Width, this->width() - left) : panel->Width;
    return QRect(left, 0, width, height());
}

void StatusBar::SetSimplePanel(bool simple)
{
    m_simplePanel = simple;
    update();
}

void StatusBar::SetSimpleText(const QString& text)
{
    m_simpleText = text;
    update();
}

bool StatusBar::ShowHint() const { return property("showHint").toBool(); }

void StatusBar::SetShowHint(bool show) { setProperty("showHint", show); }

QSize StatusBar::sizeHint() const { return QSize(200, fontMetrics().height() + 6); }

void StatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (m_simplePanel) {
        p.setPen(palette().windowText().color());
        p.drawText(rect().adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, m_simpleText);
        return;
    }
    for (int i = 0; i < PanelCount(); ++i) {
        StatusPanel* panel = Panel(i);
        const QRect outer = PanelRect(i);
        const QRect inner = outer.adjusted(1, 1, -2, -1);
        drawBevel(p, inner, panel->Bevel, palette());
        if (panel->Style == PanelStyle::psOwnerDraw) {
            if (OnDrawPanel) {
                p.save();
                p.setPen(palette().windowText().color());
                p.setClipRect(inner);
                m_canvas = &p;
                guarded(this, [&] { OnDrawPanel(this, panel, inner); });
                m_canvas = nullptr;
                p.restore();
            }
            continue;
        }
        p.setPen(palette().windowText().color());
        p.drawText(inner.adjusted(3, 0, -3, 0), Qt::AlignVCenter | panel->Alignment, panel->Text());
    }
}

void StatusBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    guarded(this, [&] { OnMouseDown(this, event->button(), shiftBits(event->modifiers()), pos.x(), pos.y()); });
    QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------- ToolBar

ToolBar::ToolBar(QObject* owner) : QToolBar(asWidget(owner))
{
    if (owner && !owner->isWidgetType())
        connect(owner, &QObject::destroyed, this, [this] { delete this; });
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void ToolBar::SetParent(QWidget* parent)
{
    if (auto* window = qobject_cast<QMainWindow*>(parent)) {
        window->addToolBar(Qt::TopToolBarArea, this);
        return;
    }
    setParent(parent);
}

void ToolBar::ApplyConstraints()
{
    setMinimumSize(Constraints.MinWidth, Constraints.MinHeight);
    setMaximumSize(Constraints.MaxWidth > 0 ? Constraints.MaxWidth : QWIDGETSIZE_MAX,
                   Constraints.MaxHeight > 0 ? Constraints.MaxHeight : QWIDGETSIZE_MAX);
}

void ToolBar::SetPopupMenu(vcl::PopupMenu* menu)
{
    m_popup = menu;
    setContextMenuPolicy(menu ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
    disconnect(this, &QWidget::customContextMenuRequested, nullptr, nullptr);
    if (menu)
        connect(this, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& pos) { m_popup->popup(mapToGlobal(pos)); });
}

void ToolBar::SetShowCaptions(bool show)
{
    setToolButtonStyle(show ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

QList<QToolButton*> ToolBar::Buttons() const
{
    QList<QToolButton*> buttons;
    for (QAction* action : actions())
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action)))
            buttons.append(button);
    return buttons;
}

void ToolBar::InsertControl(QWidget* control, int index)
{
    const QList<QAction*> existing = actions();
    QAction* before = index >= 0 ? existing.value(index) : nullptr;
    if (before)
        insertWidget(before, control);
    else
        addWidget(control);
}

ToolButton::ToolButton(QObject* owner) : QToolButton(asWidget(owner))
{
    setAutoRaise(true);
}

} // namespace vcl
