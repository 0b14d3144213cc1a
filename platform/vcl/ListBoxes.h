#pragma once
// The owner-drawn virtual list box: a list box that holds an item count and
// no strings (its owner draws every item), with fixed item heights, single,
// multiple or extended selection with a caret apart from the selection,
// optional columns, a horizontal extent, scroll and wheel notifications and
// the start of a drag. Only the items on screen are ever drawn.
//
// Like a window, the list box can be recreated (changing MultiSelect,
// ExtendedSelect or between one and several columns does it): the count,
// selection, caret, top index and extent are lost then, and a derived class
// restores what it keeps in CreateWnd.
//
// The check-box glyphs of the system come from the style, so owners draw
// them as every other check box on screen looks.
#include "ComCtrls.h"
#include "Event.h"
#include "Messages.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <vector>

class QPainter;

namespace vcl {

// The state of an item being drawn (bits).
enum OwnerDrawStateBit : unsigned { odSelected = 0x1, odDisabled = 0x4, odFocused = 0x10 };
using OwnerDrawState = unsigned;

// The system's sheet of check-box pictures: four glyphs across, three down,
// each the style's check-box indicator size.
QSize checkBoxBitmapSize(const QWidget* widget);
// Draws the style's check box centred in rect: checked, mixed (three-state)
// or unchecked, inactive when !enabled.
void drawCheckBox(QPainter& painter, const QWidget* widget, const QRect& rect, Qt::CheckState state, bool enabled);

class VirtualListBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit VirtualListBox(QWidget* owner = nullptr);

    int Count() const { return m_count; }
    // Sets the item count; the selection and caret of items that remain stay.
    void SetCount(int count);

    // The height of every item: ItemHeight as OnMeasureItem leaves it.
    int ItemHeight() const { return m_measuredHeight; }
    void SetItemHeight(int height);

    // The rectangle of the item's place in the viewport (item 0 is at the
    // top when TopIndex is 0), whether or not an item is there; empty for a
    // negative index.
    QRect ItemRect(int index) const;
    // The item on screen whose rectangle holds the point, or -1.
    int ItemAt(const QPoint& pos) const;
    // How many items the viewport shows whole (at least 1).
    int VisibleCount() const;

    int TopIndex() const { return m_top; }
    void SetTopIndex(int index);
    // Scrolls so the item is on screen.
    void MakeVisible(int index);

    // Several items may be selected; ExtendedSelect makes a plain click
    // select one item and Shift and Ctrl extend the selection.
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool multi);
    bool ExtendedSelect() const { return m_extendedSelect; }
    void SetExtendedSelect(bool extended);

    // The caret (the focused item), -1 when none. In single selection the
    // caret is the selected item.
    int CaretIndex() const { return m_caret; }
    void SetCaretIndex(int index);
    bool Selected(int index) const; // false for an index out of range
    // In single selection, selecting an item deselects the others and moves
    // the caret to it.
    void SetSelected(int index, bool selected);
    // The number of selected items; -1 in single selection (as the system's list box).
    int SelCount() const;
    void ClearSelection();

    // Columns: 0 for one column scrolled vertically; N for items flowing in
    // columns of ColumnWidth, scrolled sideways a column at a time.
    int Columns() const { return m_columns; }
    void SetColumns(int columns);
    int ColumnWidth() const { return m_columnWidth; }
    void SetColumnWidth(int width);

    // The width the horizontal scroll bar scrolls over (one column only).
    int HorizontalExtent() const { return m_horizontalExtent; }
    void SetHorizontalExtent(int width);

    // Destroys and creates the window again (see the header comment).
    void RecreateWnd();

    // Draws every item on screen, from the top index, with the painter (as a
    // paint does).
    void PaintTo(QPainter& painter);
    // While an item is drawn: the painter to draw with.
    QPainter* Canvas() const { return m_canvas; }

    vcl::DragMode DragMode = DragMode::dmManual;
    Qt::CursorShape DragCursor = Qt::DragCopyCursor;
    // Starts dragging now, or once the mouse has moved the drag distance
    // with the button held.
    void BeginDrag(bool immediate);
    bool Dragging() const { return m_dragging; }
    // Ends a drag; OnEndDrag gets the control under the mouse when dropped.
    void EndDrag(bool drop);

    Event<void(QObject* Control, int Index, const QRect& Rect, OwnerDrawState State)> OnDrawItem;
    Event<void(QObject* Control, int Index, int& Height)> OnMeasureItem;
    // The user changed the selection or caret.
    Event<void(QObject* Sender)> OnClick;
    Event<void(QObject* Sender)> OnDblClick;
    // WM_VSCROLL / WM_HSCROLL (WParam: scroll code, position above it) and
    // WM_MOUSEWHEEL (WParam: key state, wheel delta above it; LParam: the
    // screen point), before the list scrolls.
    Event<void(QObject* Sender, Message& Msg)> OnScroll;
    Event<void(QObject* Sender, Message& Msg)> OnWheel;
    Event<void(QObject* Sender)> OnStartDrag;
    Event<void(QObject* Sender, QObject* Target, int X, int Y)> OnEndDrag;

protected:
    // The window's life: CreateWnd measures the item height; a derived class
    // keeps state in DestroyWnd and restores it after the base CreateWnd.
    virtual void CreateWnd();
    virtual void DestroyWnd() {}

    // Draws one item: OnDrawItem when assigned, else the background and the
    // focus rectangle.
    virtual void DrawItem(int index, const QRect& rect, OwnerDrawState state);
    virtual void MeasureItem(int index, int& height);
    // A left press at a point on an item (-1: none): selects as the
    // selection mode says and starts an automatic drag.
    virtual void MouseDownOnItem(int index, const QPoint& pos, Qt::KeyboardModifiers modifiers);
    // Selects for a click with those modifiers (the list box's own rule).
    void ClickSelect(int index, Qt::KeyboardModifiers modifiers);
    // Moves the caret by the keyboard (selection follows as the mode says);
    // false for a key that is no movement.
    bool MoveByKey(int key, Qt::KeyboardModifiers modifiers);
    // Moves the caret to an item as a key with those modifiers would.
    void MoveCaretTo(int index, Qt::KeyboardModifiers modifiers);
    // The focus rectangle of the item being drawn.
    void DrawFocusRect(const QRect& rect);
    // Redraws one item's rectangle, or a part of it.
    void InvalidateItem(int index);
    void InvalidateRect(const QRect& rect);
    void ChangedByUser();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void measure();
    int rowsPerColumn() const;
    int lastTopIndex() const;
    void updateScrollBars();
    void paintItems(QPainter& painter, const QRect& area);
    void sendScroll(Qt::Orientation orientation, int action);
    void selectRange(int from, int to);

    int m_count = 0;
    int m_itemHeight = 16;
    int m_measuredHeight = 16;
    int m_top = 0;
    int m_caret = -1;
    int m_anchor = -1;
    std::vector<bool> m_selected;
    bool m_multiSelect = false;
    bool m_extendedSelect = false;
    int m_columns = 0;
    int m_columnWidth = 0;
    int m_horizontalExtent = 0;
    bool m_syncingBars = false;
    QPainter* m_canvas = nullptr;
    bool m_dragPending = false;
    bool m_dragging = false;
    QPoint m_dragFrom;
};

} // namespace vcl
