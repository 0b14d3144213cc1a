/*
 * Drives a virtual list box through simulated paints, clicks, keys and wheel turns, and checks
 * what it draws, selects, reports and scrolls to. The tests share one fixed geometry, 20-pixel
 * items in a 100-pixel-high viewport, so expected rectangles and top indexes can be worked out by
 * hand. Handlers on the box record what was drawn or notified, and the assertions compare those
 * records with the box's own answers. Some setters empty the box, which is why several tests give
 * the item count a second time. The last test needs no list box: it compares check box glyphs
 * drawn by the widget style.
 */
#include "vcl/ListBoxes.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>
#include <set>
#include <vector>

using namespace vcl;

namespace {

constexpr int RowHeight = 20;

// A list box of 20-pixel items, 200 by 100 pixels of viewport (five items).
struct Box {
    VirtualListBox box;
    // Item indexes in the order they were drawn. They pile up over several paints until a test
    // clears them.
    std::vector<int> drawn;

    explicit Box(int count = 100)
    {
        // The handler answers 20 whatever height it is handed, so the 13 set on the next line must
        // never show in the geometry.
        box.OnMeasureItem = [](QObject*, int, int& height) { height = RowHeight; };
        box.SetItemHeight(13); // the measure decides
        // Without scroll bars or a frame the viewport is the full 200 by 100 pixels, and 100 / 20
        // gives exactly five items.
        box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box.setFrameStyle(QFrame::NoFrame);
        box.resize(200, 100);
        box.show(); // lays the viewport out
        box.SetCount(count);
        // Attached last, so paints during the setup above leave the record empty.
        box.OnDrawItem = [this](QObject*, int index, const QRect&, OwnerDrawState) { drawn.push_back(index); };
    }
    // The centre depends on the current top index, so ask for it just before clicking, not before
    // a scroll.
    QPoint at(int index) const { return box.ItemRect(index).center(); }
    // Asks item by item instead of using SelCount, which gives -1 in single selection mode.
    std::set<int> selection() const
    {
        std::set<int> out;
        for (int i = 0; i < box.Count(); ++i)
            if (box.Selected(i))
                out.insert(i);
        return out;
    }
};

} // namespace

class ListBoxes : public testing::Test {
protected:
    void SetUp() override { qvntest::app(); }
};

TEST_F(ListBoxes, PaintsOnlyTheItemsOnScreen)
{
    Box b(10000);
    b.box.SetTopIndex(5000);
    // grab() paints before it returns, so the record can be compared on the next line without
    // running the event loop.
    b.box.viewport()->grab();
    EXPECT_EQ(b.drawn, (std::vector<int>{5000, 5001, 5002, 5003, 5004}));

    // Printing goes the same way: the items from the top index.
    b.drawn.clear();
    // The page has the viewport's size, so the same five items must fit.
    QImage page(200, 100, QImage::Format_ARGB32);
    QPainter painter(&page);
    b.box.PaintTo(painter);
    EXPECT_EQ(b.drawn, (std::vector<int>{5000, 5001, 5002, 5003, 5004}));
}

TEST_F(ListBoxes, TopIndexStopsWhereTheLastItemsFillTheScreen)
{
    // With 12 items and five on screen the highest top index is 12 - 5 = 7, and the request for
    // 100 stops there.
    Box b(12);
    b.box.SetTopIndex(100);
    EXPECT_EQ(b.box.TopIndex(), 7);
    // An item above the screen becomes the top one. An item below it scrolls just far enough to be
    // last: for 9 that is 9 - 5 + 1 = 5.
    b.box.MakeVisible(2);
    EXPECT_EQ(b.box.TopIndex(), 2);
    b.box.MakeVisible(9);
    EXPECT_EQ(b.box.TopIndex(), 5); // 9 is the last one shown
}

TEST_F(ListBoxes, ItemGeometryInOneColumnAndInColumns)
{
    Box b(12);
    b.box.SetTopIndex(3);
    EXPECT_EQ(b.box.ItemRect(3), QRect(0, 0, 200, RowHeight));
    EXPECT_EQ(b.box.ItemRect(5), QRect(0, 40, 200, RowHeight));
    EXPECT_EQ(b.box.ItemRect(-1), QRect());
    // 45 / 20 is row 2 on screen, and top index 3 makes that item 5.
    EXPECT_EQ(b.box.ItemAt(QPoint(10, 45)), 5);
    EXPECT_EQ(b.box.ItemAt(QPoint(10, 150)), -1); // outside the viewport
    b.box.SetHorizontalExtent(500);
    EXPECT_EQ(b.box.ItemRect(3).width(), 500);

    // Columns: five items a column, 80 pixels wide; the top index is a column's first.
    b.box.SetColumns(2);
    b.box.SetColumnWidth(80);
    b.box.SetCount(12);
    // Item 7 is in column 7 / 5 = 1 and row 7 % 5 = 2, hence x = 80 and y = 40. This holds only
    // with top index 0, so the earlier 3 is gone by now.
    EXPECT_EQ(b.box.ItemRect(7), QRect(80, 40, 80, RowHeight));
    EXPECT_EQ(b.box.ItemAt(QPoint(90, 45)), 7);
    // x = 170 falls in column 170 / 80 = 2, which starts at item 10. Its third row would be item
    // 12, which a count of 12 doesn't have.
    EXPECT_EQ(b.box.ItemAt(QPoint(170, 5)), 10);
    EXPECT_EQ(b.box.ItemAt(QPoint(170, 25)), 11);
    EXPECT_EQ(b.box.ItemAt(QPoint(170, 45)), -1); // past the last item, 11
    b.box.SetTopIndex(7);
    EXPECT_EQ(b.box.TopIndex(), 5);
    EXPECT_EQ(b.box.ItemRect(5), QRect(0, 0, 80, RowHeight));
}

TEST_F(ListBoxes, ClicksSelectAsTheSelectionModeSays)
{
    enum Mode { Single, Multi, Extended };
    struct Click {
        int item;
        Qt::KeyboardModifiers modifiers;
    };
    // The caret follows the last click even when that click deselects: in the multi case 1, 3, 1
    // leaves only 3 selected but the caret on 1.
    const struct {
        const char* what;
        Mode mode;
        std::vector<Click> clicks;
        std::set<int> selected;
        int caret;
    } cases[] = {
        {"single: the last click wins", Single, {{1, {}}, {3, Qt::ControlModifier}}, {3}, 3},
        {"multi: each click toggles", Multi, {{1, {}}, {3, {}}, {1, {}}}, {3}, 1},
        {"extended: a plain click selects one", Extended, {{1, {}}, {3, {}}}, {3}, 3},
        {"extended: Ctrl adds", Extended, {{1, {}}, {3, Qt::ControlModifier}}, {1, 3}, 3},
        {"extended: Shift takes the range from the anchor", Extended, {{1, {}}, {4, Qt::ShiftModifier}}, {1, 2, 3, 4}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Box b(10);
        b.box.SetMultiSelect(c.mode != Single);
        b.box.SetExtendedSelect(c.mode == Extended);
        // Turning multi-select on empties the box, as the window recreation test below shows, so
        // the items are given again before any click.
        b.box.SetCount(10);
        int clicked = 0;
        b.box.OnClick = [&](QObject*) { ++clicked; };
        for (const Click& click : c.clicks)
            QTest::mouseClick(b.box.viewport(), Qt::LeftButton, click.modifiers, b.at(click.item));
        EXPECT_EQ(b.selection(), c.selected);
        EXPECT_EQ(b.box.CaretIndex(), c.caret);
        EXPECT_EQ(clicked, int(c.clicks.size()));
        EXPECT_EQ(b.box.SelCount(), c.mode == Single ? -1 : int(c.selected.size()));
    }
}

TEST_F(ListBoxes, KeysMoveTheCaretAndScroll)
{
    Box b(50);
    b.box.SetMultiSelect(true);
    b.box.SetExtendedSelect(true);
    b.box.SetCount(50);
    QTest::keyClick(&b.box, Qt::Key_End);
    EXPECT_EQ(b.box.CaretIndex(), 49);
    // The last of 50 items sits at the bottom, so the top is 50 - 5 = 45. End also leaves the
    // anchor on 49, from which the two Shift+Up presses extend.
    EXPECT_EQ(b.box.TopIndex(), 45);
    QTest::keyClick(&b.box, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&b.box, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(b.selection(), (std::set<int>{47, 48, 49}));
    QTest::keyClick(&b.box, Qt::Key_Home);
    EXPECT_EQ(b.selection(), (std::set<int>{0}));
    EXPECT_EQ(b.box.TopIndex(), 0);
}

TEST_F(ListBoxes, ScrollAndWheelAreNotifiedBeforeTheListMoves)
{
    Box b(50);
    std::vector<std::pair<unsigned, std::intptr_t>> seen;
    int topWhenTold = -1;
    b.box.OnScroll = [&](QObject*, Message& m) {
        seen.emplace_back(m.Msg, m.WParam);
        topWhenTold = b.box.TopIndex();
    };
    b.box.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    b.box.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(WM_VSCROLL, std::intptr_t(SB_LINEDOWN)));
    EXPECT_EQ(seen[1], std::make_pair(WM_VSCROLL, std::intptr_t(SB_PAGEDOWN)));
    // The line step had moved the top from 0 to 1. When the page step is announced the top is
    // still 1, and only afterwards does it become 1 + 5 = 6.
    EXPECT_EQ(topWhenTold, 1);
    EXPECT_EQ(b.box.TopIndex(), 6);

    std::intptr_t wheel = 0;
    b.box.OnWheel = [&](QObject*, Message& m) {
        EXPECT_EQ(m.Msg, WM_MOUSEWHEEL);
        wheel = m.WParam;
    };
    const QPoint pos(10, 10);
    QWheelEvent event(pos, b.box.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(b.box.viewport(), &event);
    // The wheel turn is in the high word and has to keep its sign when shifted down. The key flags
    // are in the low word.
    EXPECT_EQ(wheel >> 16, -120);
    EXPECT_EQ(wheel & 0xFFFF, 0x8); // MK_CONTROL
}

TEST_F(ListBoxes, AnAutomaticDragStartsOnceTheMouseMovesTheDragDistance)
{
    Box b(10);
    b.box.DragMode = DragMode::dmAutomatic;
    int started = 0, ended = 0;
    b.box.OnStartDrag = [&](QObject*) { ++started; };
    b.box.OnEndDrag = [&](QObject*, QObject*, int, int) { ++ended; };
    const QPoint from = b.at(2);
    QTest::mousePress(b.box.viewport(), Qt::LeftButton, {}, from);
    EXPECT_FALSE(b.box.Dragging());
    // A move event names no button of its own; the held left button is passed separately. One
    // pixel beyond the start distance is enough to begin the drag.
    QMouseEvent move(QEvent::MouseMove, from + QPoint(0, QApplication::startDragDistance() + 1),
                     b.box.viewport()->mapToGlobal(from), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b.box.viewport(), &move);
    EXPECT_TRUE(b.box.Dragging());
    EXPECT_EQ(started, 1);
    QTest::mouseRelease(b.box.viewport(), Qt::LeftButton, {}, from);
    EXPECT_FALSE(b.box.Dragging());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(b.box.CaretIndex(), 2); // the press selected as usual
}

TEST_F(ListBoxes, RecreatingTheWindowLosesWhatTheWindowHeld)
{
    Box b(30);
    b.box.SetTopIndex(10);
    b.box.SetCaretIndex(12);
    b.box.SetHorizontalExtent(400);
    b.box.SetMultiSelect(true);
    EXPECT_EQ(b.box.Count(), 0);
    EXPECT_EQ(b.box.TopIndex(), 0);
    EXPECT_EQ(b.box.CaretIndex(), -1);
    EXPECT_EQ(b.box.HorizontalExtent(), 0);
    // The measure handler belongs to the box object and outlives the window, so the height is 20
    // again and not the 13 once set.
    EXPECT_EQ(b.box.ItemHeight(), RowHeight); // measured again
}

TEST_F(ListBoxes, CheckBoxGlyphsComeFromTheStyleInEachState)
{
    QWidget widget;
    const int w = widget.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &widget);
    const int h = widget.style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &widget);
    EXPECT_EQ(checkBoxBitmapSize(&widget), QSize(4 * w, 3 * h));

    // The white ground and equal image sizes mean that two pictures can differ only by the glyph
    // drawn in them.
    auto glyph = [&](Qt::CheckState state, bool enabled) {
        QImage image(w + 4, h + 4, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        drawCheckBox(painter, &widget, image.rect(), state, enabled);
        return image;
    };
    const QImage pictures[] = {glyph(Qt::Unchecked, true), glyph(Qt::Checked, true),
                               glyph(Qt::PartiallyChecked, true), glyph(Qt::Checked, false)};
    for (size_t i = 0; i < std::size(pictures); ++i)
        for (size_t j = i + 1; j < std::size(pictures); ++j)
            EXPECT_NE(pictures[i], pictures[j]) << i << " and " << j << " look the same";
}
