#include "ListBoxes.h"

#include "Application.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace vcl {

QSize checkBoxBitmapSize(const QWidget* widget)
{
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return {4 * style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget),
            3 * style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget)};
}

void drawCheckBox(QPainter& painter, const QWidget* widget, const QRect& rect, Qt::CheckState state, bool enabled)
{
    const QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionButton option;
    if (widget)
        option.initFrom(widget);
    const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget),
                     style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget));
    option.rect = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, rect);
    option.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange | QStyle::State_Enabled |
                      QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.state |= state == Qt::Checked            ? QStyle::State_On
                    : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                    : QStyle::State_Off;
    if (enabled)
        option.state |= QStyle::State_Enabled;
    option.palette.setCurrentColorGroup(enabled ? QPalette::Active : QPalette::Disabled);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
}

VirtualListBox::VirtualListBox(QWidget* owner) : QAbstractScrollArea(owner)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    m_itemHeight = std::max(16, fontMetrics().height() + 2);
    m_columnWidth = 100;
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { sendScroll(Qt::Vertical, action); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { sendScroll(Qt::Horizontal, action); });
    connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this,
            [this] { sendScroll(Qt::Vertical, -1); });
    connect(horizontalScrollBar(), &QAbstractSlider::sliderReleased, this,
            [this] { sendScroll(Qt::Horizontal, -1); });
    CreateWnd();
}

// ---------------------------------------------------------------- geometry

int VirtualListBox::rowsPerColumn() const
{
    if (m_columns == 0)
        return std::max(1, m_count);
    return std::max(1, viewport()->height() / m_measuredHeight);
}

QRect VirtualListBox::ItemRect(int index) const
{
    if (index < 0)
        return {};
    const int h = m_measuredHeight;
    if (m_columns == 0) {
        const int width = std::max(viewport()->width(), m_horizontalExtent);
        return QRect(-horizontalScrollBar()->value(), (index - m_top) * h, width, h);
    }
    const int rows = rowsPerColumn();
    const int column = index / rows - m_top / rows;
    return QRect(column * m_columnWidth, (index % rows) * h, m_columnWidth, h);
}

int VirtualListBox::ItemAt(const QPoint& pos) const
{
    if (!viewport()->rect().contains(pos))
        return -1;
    int index;
    if (m_columns == 0) {
        index = m_top + pos.y() / m_measuredHeight;
    } else {
        const int rows = rowsPerColumn();
        const int row = pos.y() / m_measuredHeight;
        if (row >= rows)
            return -1;
        index = m_top + (pos.x() / m_columnWidth) * rows + row;
    }
    return index < m_count && ItemRect(index).contains(pos) ? index : -1;
}

int VirtualListBox::VisibleCount() const
{
    if (m_columns == 0)
        return std::max(1, viewport()->height() / m_measuredHeight);
    return rowsPerColumn() * std::max(1, viewport()->width() / m_columnWidth);
}

int VirtualListBox::lastTopIndex() const
{
    if (m_columns == 0)
        return std::max(0, m_count - VisibleCount());
    const int rows = rowsPerColumn();
    const int columns = (m_count + rows - 1) / rows;
    return std::max(0, columns - std::max(1, viewport()->width() / m_columnWidth)) * rows;
}

void VirtualListBox::updateScrollBars()
{
    m_syncingBars = true;
    m_top = std::clamp(m_top, 0, lastTopIndex());
    if (m_columns == 0) {
        verticalScrollBar()->setRange(0, lastTopIndex());
        verticalScrollBar()->setPageStep(VisibleCount());
        verticalScrollBar()->setSingleStep(1);
        verticalScrollBar()->setValue(m_top);
        const int width = viewport()->width();
        horizontalScrollBar()->setRange(0, std::max(0, m_horizontalExtent - width));
        horizontalScrollBar()->setPageStep(std::max(1, width));
        horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    } else {
        const int rows = rowsPerColumn();
        m_top = m_top / rows * rows;
        verticalScrollBar()->setRange(0, 0);
        horizontalScrollBar()->setRange(0, lastTopIndex() / rows);
        horizontalScrollBar()->setPageStep(std::max(1, viewport()->width() / m_columnWidth));
        horizontalScrollBar()->setSingleStep(1);
        horizontalScrollBar()->setValue(m_top / rows);
    }
    m_syncingBars = false;
    viewport()->update();
}

void VirtualListBox::scrollContentsBy(int, int)
{
    if (m_syncingBars)
        return;
    if (m_columns == 0)
        m_top = verticalScrollBar()->value();
    else
        m_top = horizontalScrollBar()->value() * rowsPerColumn();
    viewport()->update();
}

void VirtualListBox::sendScroll(Qt::Orientation orientation, int action)
{
    QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    int code;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    case -1: code = SB_THUMBPOSITION; break; // the thumb let go
    default: return;
    }
    Message msg;
    msg.Msg = orientation == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
    const bool thumb = code == SB_THUMBTRACK || code == SB_THUMBPOSITION;
    msg.WParam = code | (thumb ? std::intptr_t(bar->sliderPosition()) << 16 : 0);
    guarded(this, [&] { OnScroll(this, msg); });
}

// ---------------------------------------------------------------- state

void VirtualListBox::SetCount(int count)
{
    m_count = std::max(0, count);
    m_selected.resize(static_cast<size_t>(m_count), false);
    if (m_caret >= m_count)
        m_caret = m_count - 1;
    if (m_anchor >= m_count)
        m_anchor = -1;
    updateScrollBars();
}

void VirtualListBox::SetItemHeight(int height)
{
    m_itemHeight = std::max(1, height);
    measure();
}

void VirtualListBox::SetTopIndex(int index)
{
    m_top = std::max(0, index);
    updateScrollBars();
}

void VirtualListBox::MakeVisible(int index)
{
    if (index < 0 || index >= m_count)
        return;
    const int rows = m_columns == 0 ? 1 : rowsPerColumn();
    const int shown = VisibleCount();
    if (index < m_top)
        SetTopIndex(index / rows * rows);
    else if (index >= m_top + shown)
        SetTopIndex((index / rows + 1) * rows - shown);
}

void VirtualListBox::SetMultiSelect(bool multi)
{
    if (multi == m_multiSelect)
        return;
    m_multiSelect = multi;
    RecreateWnd();
}

void VirtualListBox::SetExtendedSelect(bool extended)
{
    if (extended == m_extendedSelect)
        return;
    m_extendedSelect = extended;
    RecreateWnd();
}

void VirtualListBox::SetCaretIndex(int index)
{
    m_caret = index >= 0 && index < m_count ? index : -1;
    if (!m_multiSelect) {
        std::fill(m_selected.begin(), m_selected.end(), false);
        if (m_caret >= 0)
            m_selected[static_cast<size_t>(m_caret)] = true;
    }
    MakeVisible(m_caret);
    viewport()->update();
}

bool VirtualListBox::Selected(int index) const
{
    return index >= 0 && index < m_count && m_selected[static_cast<size_t>(index)];
}

void VirtualListBox::SetSelected(int index, bool selected)
{
    if (index < 0 || index >= m_count)
        return;
    if (!m_multiSelect) {
        SetCaretIndex(selected ? index : (m_caret == index ? -1 : m_caret));
        return;
    }
    m_selected[static_cast<size_t>(index)] = selected;
    InvalidateItem(index);
}

int VirtualListBox::SelCount() const
{
    if (!m_multiSelect)
        return -1;
    return static_cast<int>(std::count(m_selected.begin(), m_selected.end(), true));
}

void VirtualListBox::ClearSelection()
{
    std::fill(m_selected.begin(), m_selected.end(), false);
    viewport()->update();
}

void VirtualListBox::selectRange(int from, int to)
{
    for (int i = std::min(from, to); i <= std::max(from, to); ++i)
        m_selected[static_cast<size_t>(i)] = true;
}

void VirtualListBox::SetColumns(int columns)
{
    columns = std::max(0, columns);
    if (columns == m_columns)
        return;
    const bool styleChanges = (m_columns == 0) != (columns == 0);
    m_columns = columns;
    if (styleChanges)
        RecreateWnd();
    else
        updateScrollBars();
}

void VirtualListBox::SetColumnWidth(int width)
{
    m_columnWidth = std::max(1, width);
    updateScrollBars();
}

void VirtualListBox::SetHorizontalExtent(int width)
{
    m_horizontalExtent = std::max(0, width);
    updateScrollBars();
}

void VirtualListBox::RecreateWnd()
{
    DestroyWnd();
    m_count = 0;
    m_selected.clear();
    m_caret = m_anchor = -1;
    m_top = 0;
    m_horizontalExtent = 0;
    horizontalScrollBar()->setValue(0);
    CreateWnd();
}

void VirtualListBox::CreateWnd() { measure(); }

void VirtualListBox::measure()
{
    int height = m_itemHeight;
    MeasureItem(0, height);
    m_measuredHeight = std::max(1, height);
    updateScrollBars();
}

void VirtualListBox::MeasureItem(int index, int& height)
{
    guarded(this, [&] { OnMeasureItem(this, index, height); });
}

// ---------------------------------------------------------------- drawing

void VirtualListBox::InvalidateItem(int index) { InvalidateRect(ItemRect(index)); }

void VirtualListBox::InvalidateRect(const QRect& rect) { viewport()->update(rect); }

void VirtualListBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    paintItems(painter, event->rect());
}

void VirtualListBox::PaintTo(QPainter& painter) { paintItems(painter, viewport()->rect()); }

void VirtualListBox::paintItems(QPainter& painter, const QRect& area)
{
    const bool focused = hasFocus();
    for (int i = m_top; i < m_count; ++i) {
        const QRect rect = ItemRect(i);
        if (rect.top() >= viewport()->height() || rect.left() >= viewport()->width())
            break;
        if (!rect.intersects(area))
            continue;
        OwnerDrawState state = 0;
        if (Selected(i))
            state |= odSelected;
        if (focused && i == m_caret)
            state |= odFocused;
        if (!isEnabled())
            state |= odDisabled;
        painter.save();
        painter.setClipRect(rect);
        painter.setFont(font());
        painter.setBrush(palette().brush(state & odSelected ? QPalette::Highlight : QPalette::Base));
        painter.setPen(palette().color(state & odSelected ? QPalette::HighlightedText : QPalette::Text));
        m_canvas = &painter;
        DrawItem(i, rect, state);
        m_canvas = nullptr;
        painter.restore();
    }
}

void VirtualListBox::DrawItem(int index, const QRect& rect, OwnerDrawState state)
{
    if (OnDrawItem)
        guarded(this, [&] { OnDrawItem(this, index, rect, state); });
    else
        m_canvas->fillRect(rect, m_canvas->brush());
    if (state & odFocused)
        DrawFocusRect(rect);
}

void VirtualListBox::DrawFocusRect(const QRect& rect)
{
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect;
    option.backgroundColor = m_canvas->brush().color();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, m_canvas, this);
}

void VirtualListBox::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// ---------------------------------------------------------------- the user

void VirtualListBox::ChangedByUser()
{
    guarded(this, [&] { OnClick(this); });
}

void VirtualListBox::ClickSelect(int index, Qt::KeyboardModifiers modifiers)
{
    if (index < 0 || index >= m_count)
        return;
    if (!m_multiSelect) {
        SetCaretIndex(index);
        return;
    }
    auto slot = m_selected[static_cast<size_t>(index)];
    if (!m_extendedSelect || (modifiers & Qt::ControlModifier)) {
        slot = !slot;
        m_anchor = index;
    } else if ((modifiers & Qt::ShiftModifier) && m_anchor >= 0) {
        std::fill(m_selected.begin(), m_selected.end(), false);
        selectRange(m_anchor, index);
    } else {
        std::fill(m_selected.begin(), m_selected.end(), false);
        slot = true;
        m_anchor = index;
    }
    m_caret = index;
    MakeVisible(index);
    viewport()->update();
}

void VirtualListBox::MouseDownOnItem(int index, const QPoint&, Qt::KeyboardModifiers modifiers)
{
    if (index >= 0) {
        ClickSelect(index, modifiers);
        ChangedByUser();
    }
    if (DragMode == DragMode::dmAutomatic)
        BeginDrag(false);
}

void VirtualListBox::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    m_dragFrom = event->position().toPoint();
    MouseDownOnItem(ItemAt(m_dragFrom), m_dragFrom, event->modifiers());
}

void VirtualListBox::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragPending && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_dragFrom).manhattanLength() >= QApplication::startDragDistance())
        BeginDrag(true);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void VirtualListBox::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragPending = false;
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    if (m_dragging)
        EndDrag(true);
}

void VirtualListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        guarded(this, [&] { OnDblClick(this); });
}

void VirtualListBox::BeginDrag(bool immediate)
{
    if (!immediate) {
        m_dragPending = true;
        return;
    }
    m_dragPending = false;
    m_dragging = true;
    viewport()->setCursor(DragCursor);
    guarded(this, [&] { OnStartDrag(this); });
}

void VirtualListBox::EndDrag(bool drop)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    viewport()->unsetCursor();
    const QPoint global = QCursor::pos();
    QWidget* target = drop ? QApplication::widgetAt(global) : nullptr;
    const QPoint at = target ? target->mapFromGlobal(global) : QPoint();
    guarded(this, [&] { OnEndDrag(this, target, at.x(), at.y()); });
}

bool VirtualListBox::MoveByKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (m_count == 0)
        return false;
    const int rows = m_columns == 0 ? 1 : rowsPerColumn();
    const int from = std::max(m_caret, 0);
    int to;
    switch (key) {
    case Qt::Key_Up: to = from - 1; break;
    case Qt::Key_Down: to = from + 1; break;
    case Qt::Key_Left: if (m_columns == 0) return false; to = from - rows; break;
    case Qt::Key_Right: if (m_columns == 0) return false; to = from + rows; break;
    case Qt::Key_PageUp: to = from - std::max(1, VisibleCount() - 1); break;
    case Qt::Key_PageDown: to = from + std::max(1, VisibleCount() - 1); break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = m_count - 1; break;
    default: return false;
    }
    MoveCaretTo(std::clamp(to, 0, m_count - 1), modifiers);
    return true;
}

void VirtualListBox::MoveCaretTo(int index, Qt::KeyboardModifiers modifiers)
{
    if (index < 0 || index >= m_count)
        return;
    if (!m_multiSelect) {
        SetCaretIndex(index);
    } else {
        if (m_extendedSelect && !(modifiers & Qt::ControlModifier)) {
            if (!(modifiers & Qt::ShiftModifier) || m_anchor < 0)
                m_anchor = index;
            std::fill(m_selected.begin(), m_selected.end(), false);
            selectRange(m_anchor, index);
        }
        m_caret = index;
        MakeVisible(index);
        viewport()->update();
    }
    ChangedByUser();
}

void VirtualListBox::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (MoveByKey(event->key(), modifiers))
        return;
    // Space toggles the caret's selection where clicks do.
    if (event->key() == Qt::Key_Space && m_multiSelect && m_caret >= 0 &&
        (!m_extendedSelect || (modifiers & Qt::ControlModifier))) {
        ClickSelect(m_caret, Qt::ControlModifier);
        ChangedByUser();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void VirtualListBox::wheelEvent(QWheelEvent* event)
{
    Message msg;
    msg.Msg = WM_MOUSEWHEEL;
    constexpr std::intptr_t MK_SHIFT = 0x4, MK_CONTROL = 0x8;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    msg.WParam = (modifiers & Qt::ShiftModifier ? MK_SHIFT : 0) | (modifiers & Qt::ControlModifier ? MK_CONTROL : 0) |
                 std::intptr_t(event->angleDelta().y()) << 16;
    const QPoint global = event->globalPosition().toPoint();
    msg.LParam = (std::intptr_t(global.y()) << 16) | (global.x() & 0xFFFF);
    msg.Event = event;
    guarded(this, [&] { OnWheel(this, msg); });
    QAbstractScrollArea::wheelEvent(event);
}

} // namespace vcl
