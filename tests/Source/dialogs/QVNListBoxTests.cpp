/*
 * Drives TQVNListBox with Qt mouse and key events, direct calls and grabbed pictures, then checks
 * the item states, positions and notifications that follow. Every test gets its own shown box with
 * six items, so it may change the list freely, and clickChecks starts at zero. Clicks are aimed
 * through ItemRect and CheckBoxSize, so the event tests depend on the geometry tests holding too.
 * OnClickCheck feeds clickChecks, which tells a user's toggle from a state set by code.
 */
#include "QVNListBox.h"
#include "vcl/Exceptions.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

namespace {

// A shown list box of 20-pixel items over "alpha", "beta", "gamma", "delta",
// "epsilon", "zeta" (five items on screen), check boxes on.
class QVNListBoxTest : public testing::Test {
protected:
    // The application must exist before the fixture object is built, because box is a widget
    // member and Qt widgets need a QApplication. SetUp would be too late for that.
    static void SetUpTestSuite() { qvntest::app(); }

    void SetUp() override
    {
        // Fixes the rows at 20 pixels whatever the font. With no frame and no vertical scroll bar,
        // the 100-pixel height then holds exactly five rows, which the position tests count on.
        box.OnMeasureItem = [](QObject*, int, int& height) { height = 20; };
        box.SetItemHeight(20);
        box.setFrameStyle(QFrame::NoFrame);
        box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box.resize(200, 100);
        box.show();
        box.Items().AddStrings({"alpha", "beta", "gamma", "delta", "epsilon", "zeta"});
        box.SetCheckBoxes(true);
        box.OnClickCheck = [this](QObject*) { ++clickChecks; };
        box.setFocus();
    }

    // The check box sits at the item's left edge in an area two pixels wider than itself, so the
    // middle is half its width plus 1. A box 13 pixels wide is hit at left + 6 + 1 = left + 7.
    QPoint checkBoxOf(int index) const
    {
        const QRect item = box.ItemRect(index);
        return {item.left() + box.CheckBoxSize().width() / 2 + 1, item.center().y()};
    }
    // In a 200-pixel row the centre lies far to the right of the check box.
    QPoint textOf(int index) const { return box.ItemRect(index).center(); }
    void clickCheckBox(int index) { QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, checkBoxOf(index)); }

    TQVNListBox box;
    int clickChecks = 0;
};

TEST_F(QVNListBoxTest, ClicksAndSpaceCycleTheCheckState)
{
    // The state is 0 for unchecked, 1 for checked and 2 for grayed. With grayed allowed the cycle
    // runs 0, 2, 1, 0; without it 0, 1, 0, and an item already grayed still goes to 1.
    const struct {
        bool allowGrayed;
        int from, to;
    } cases[] = {
        {false, 0, 1}, // unchecked becomes checked
        {true, 0, 2},  // ... or grayed when grayed states are allowed
        {false, 1, 0}, {true, 1, 0},
        {false, 2, 1}, {true, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "grayed allowed " << c.allowGrayed << ", state " << c.from);
        box.AllowGrayed = c.allowGrayed;
        box.SetState(1, c.from);
        clickChecks = 0;
        clickCheckBox(1);
        EXPECT_EQ(box.State(1), c.to);
        // Space toggles the current item (the click made item 1 current).
        box.SetState(1, c.from);
        QTest::keyClick(&box, Qt::Key_Space);
        EXPECT_EQ(box.State(1), c.to);
        // One for the click and one for the key. The SetState between them must not raise
        // OnClickCheck, or the count would be 3.
        EXPECT_EQ(clickChecks, 2);
    }
}

TEST_F(QVNListBoxTest, AClickBesideTheCheckBoxOnlySelects)
{
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, textOf(2));
    EXPECT_EQ(box.State(2), 0);
    EXPECT_EQ(box.ItemIndex(), 2);
    EXPECT_EQ(clickChecks, 0);
}

TEST_F(QVNListBoxTest, DisabledItemsAndADisabledListAreNotToggled)
{
    box.SetState(2, 1);
    box.SetItemEnabled(2, false);
    clickCheckBox(2);
    // Made current by code, so that Space is sure to address the disabled item whatever the click
    // did.
    box.SetItemIndex(2);
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_EQ(box.State(2), 1);

    // Enabled again, so that only the list's own disabled state is left to stop the click.
    box.SetItemEnabled(2, true);
    box.setEnabled(false); // a disabled list takes no clicks
    clickCheckBox(2);
    EXPECT_EQ(box.State(2), 1);
    EXPECT_EQ(clickChecks, 0);
}

TEST_F(QVNListBoxTest, DrawsEachItemsCheckBoxAndGreysDisabledItems)
{
    box.Items().SetStrings(3, "alpha"); // drawn as item 0, but disabled
    box.SetState(1, 1);
    box.SetState(2, 2);
    box.SetItemEnabled(3, false);
    const QImage shot = box.viewport()->grab().toImage();
    const int areaWidth = box.CheckBoxSize().width() + 2;
    // Moves the right edge in until a strip of areaWidth is left: for a 200-pixel item and an area
    // of 15 the edge moves by -185.
    auto checkArea = [&](int i) { return shot.copy(box.ItemRect(i).adjusted(0, 0, areaWidth - box.ItemRect(i).width(), 0)); };
    auto textPart = [&](int i) { return shot.copy(box.ItemRect(i).adjusted(areaWidth, 0, 0, 0)); };
    EXPECT_NE(checkArea(0), checkArea(1));
    EXPECT_NE(checkArea(0), checkArea(2));
    EXPECT_NE(checkArea(1), checkArea(2));
    EXPECT_NE(checkArea(0), checkArea(3)); // inactive
    EXPECT_NE(textPart(0), textPart(3));   // grey text
    // Both items are unchecked and enabled, so equal pictures here show that the differences above
    // come from the state and not from the row's position.
    EXPECT_EQ(checkArea(0), checkArea(4));

    // A handler draws the item beside its check box.
    std::vector<QRect> rects;
    box.OnDrawItem = [&](QObject*, int, const QRect& rect, vcl::OwnerDrawState) { rects.push_back(rect); };
    box.viewport()->grab();
    // Five of the six rows fit, so the handler runs five times. This has to be an ASSERT because
    // rects[0] is read next.
    ASSERT_EQ(rects.size(), 5u);
    EXPECT_EQ(rects[0].left(), areaWidth);
}

TEST_F(QVNListBoxTest, CheckedCountsCheckedItemsOnly)
{
    box.SetState(0, 1);
    box.SetState(3, 1);
    // A grayed item counts as not checked, so the count below stays at 2.
    box.SetState(4, 2);
    EXPECT_EQ(box.ChkCount(), 2);
    EXPECT_TRUE(box.Checked(3));
    EXPECT_FALSE(box.Checked(4));
}

TEST_F(QVNListBoxTest, ItemAtPosAndItemRectAtTheEdges)
{
    box.SetTopIndex(1); // items 1 to 5 on screen, nothing below
    const int h = box.ItemHeight();
    // The flag matters only for an empty place inside the client area. Points outside it give -1
    // even with false.
    EXPECT_EQ(box.ItemAtPos(QPoint(5, 5), true), 1);
    EXPECT_EQ(box.ItemAtPos(QPoint(5, 5 * h - 1), true), 5);
    EXPECT_EQ(box.ItemAtPos(QPoint(-1, 5), false), -1);  // outside the client area
    EXPECT_EQ(box.ItemAtPos(QPoint(5, 100), false), -1); // below the client area
    EXPECT_EQ(box.ItemRect(5), QRect(0, 4 * h, box.viewport()->width(), h));
    EXPECT_EQ(box.ItemRect(6), box.ItemRect(5).translated(0, h)); // the count: one row below the last
    EXPECT_EQ(box.ItemRect(7), QRect());

    // Deleted from the end, so that each index still names the intended item.
    box.Items().Delete(5);
    box.Items().Delete(4);
    box.Items().Delete(3); // three items from the top, room for two more
    EXPECT_EQ(box.ItemAtPos(QPoint(5, 3 * h + 2), true), -1); // an empty place: no item
    EXPECT_EQ(box.ItemAtPos(QPoint(5, 3 * h + 2), false), 3); // ... or the count
    box.Clear();
    EXPECT_EQ(box.ItemRect(1), QRect());
    EXPECT_EQ(box.ItemRect(0).height(), h); // where the first item would be
}

TEST_F(QVNListBoxTest, TypingSelectsTheFirstItemThatBeginsWithTheText)
{
    // Becomes item 6, behind "delta" at 3. "DE" therefore stops at 3, and only "delp" gets as far
    // as 6.
    box.Items().Add("Delphi");
    struct Key {
        Qt::Key key;
        char text;
    };
    // The text grows even when nothing matches: "z" selects item 5, then "zq" finds nothing and
    // leaves it there. In the movement key case a kept "e" would make "eb", which fits no item, so
    // reaching item 1 proves that the text was cleared.
    const struct {
        const char* what;
        std::vector<Key> keys;
        int current;
        const char* search;
    } cases[] = {
        {"first match, ignoring case", {{Qt::Key_D, 'D'}, {Qt::Key_E, 'E'}}, 3, "DE"},
        {"a longer text finds a later item", {{Qt::Key_D, 'd'}, {Qt::Key_E, 'e'}, {Qt::Key_L, 'l'}, {Qt::Key_P, 'p'}}, 6, "delp"},
        {"no match leaves the current item", {{Qt::Key_Z, 'z'}, {Qt::Key_Q, 'q'}}, 5, "zq"},
        {"Backspace removes the last character", {{Qt::Key_G, 'g'}, {Qt::Key_X, 'x'}, {Qt::Key_Backspace, '\b'}}, 2, "g"},
        {"a movement key clears the text", {{Qt::Key_E, 'e'}, {Qt::Key_Down, 0}, {Qt::Key_B, 'b'}}, 1, "b"},
        {"Esc clears it", {{Qt::Key_B, 'b'}, {Qt::Key_Escape, 0x1B}, {Qt::Key_Z, 'z'}}, 5, "z"},
        {"Shift alone does not", {{Qt::Key_D, 'd'}, {Qt::Key_Shift, 0}, {Qt::Key_E, 'E'}}, 3, "dE"},
        {"Space is a check, not text, with check boxes", {{Qt::Key_A, 'a'}, {Qt::Key_Space, ' '}}, 0, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::keyClick(&box, Qt::Key_Escape); // a fresh search
        // With no current item, a result cannot be left over from the case before.
        box.SetItemIndex(-1);
        for (const Key& k : c.keys) {
            const Qt::KeyboardModifiers shift = k.text >= 'A' && k.text <= 'Z' ? Qt::ShiftModifier : Qt::NoModifier;
            // Key and text are given separately, so Down and Shift arrive with no text while
            // Backspace and Esc carry their control character.
            QKeyEvent press(QEvent::KeyPress, k.key, shift, k.text ? QString(QChar(k.text)) : QString());
            QApplication::sendEvent(&box, &press);
        }
        EXPECT_EQ(box.ItemIndex(), c.current);
        EXPECT_EQ(box.SearchText(), QString::fromLatin1(c.search));
    }
}

TEST_F(QVNListBoxTest, ALongerStringWidensTheHorizontalScrollRange)
{
    const QFontMetrics metrics = box.fontMetrics();
    const int checkWidth = box.CheckBoxSize().width();
    // The extent follows the widest string, so the shorter "ab" added next must not change it.
    EXPECT_EQ(box.HorizontalExtent(), metrics.horizontalAdvance("epsilon") + 64 + checkWidth);
    box.Items().Add("ab");
    EXPECT_EQ(box.HorizontalExtent(), metrics.horizontalAdvance("epsilon") + 64 + checkWidth);
    const QString longer(60, QChar('w'));
    box.Items().Add(longer);
    EXPECT_EQ(box.Items().LongestIndex(), box.Items().IndexOf(longer));
    EXPECT_EQ(box.HorizontalExtent(), metrics.horizontalAdvance(longer) + 64 + checkWidth);
    EXPECT_GT(box.horizontalScrollBar()->maximum(), 0);
    box.SetCheckBoxes(false);
    EXPECT_EQ(box.HorizontalExtent(), metrics.horizontalAdvance(longer) + 64);
}

TEST_F(QVNListBoxTest, SelectedRaisesTheListIndexErrorOnABadIndex)
{
    for (int bad : {-1, 6, 100}) {
        SCOPED_TRACE(bad);
        // Caught by hand because the message, with the index in it, is compared as well as the
        // type.
        try {
            (void)box.Selected(bad);
            ADD_FAILURE() << "no error";
        } catch (const vcl::EListError& e) {
            EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(bad) + ")");
        }
        EXPECT_THROW(box.SetSelected(bad, true), vcl::EListError);
    }
    box.SetSelected(5, true);
    EXPECT_TRUE(box.Selected(5));
}

TEST_F(QVNListBoxTest, TheCountIsSetOnceWhenUpdatingEnds)
{
    // The strings change at once, 6 + 1 - 1 + 1 = 7, while the box keeps its old count of 6 until
    // EndUpdate.
    box.Items().BeginUpdate();
    box.Items().Add("eta");
    box.Items().Delete(0);
    box.Items().Add("theta");
    EXPECT_EQ(box.Count(), 6);
    EXPECT_EQ(box.Items().Count(), 7);
    box.Items().EndUpdate();
    EXPECT_EQ(box.Count(), 7);
    box.Items().Delete(0);
    EXPECT_EQ(box.Count(), 6);
}

TEST_F(QVNListBoxTest, TopIndexAndCurrentItemSurviveARecreation)
{
    for (int i = 0; i < 20; ++i)
        box.Items().Add(QStringLiteral("file%1").arg(i));
    box.SetTopIndex(8);
    // Rows 8 to 12 are on screen, so making item 10 current does not scroll and the top index
    // stays at 8.
    box.SetItemIndex(10);
    box.SetMultiSelect(true); // recreates the window
    EXPECT_EQ(box.Count(), 26);
    EXPECT_EQ(box.TopIndex(), 8);
    EXPECT_EQ(box.ItemIndex(), 10);
}

TEST_F(QVNListBoxTest, ColumnsShareTheWidth)
{
    box.resize(200, 100);
    box.SetColumns(3);
    // Integer division throughout: 200 / 3 gives 66, 301 / 3 gives 100 and 302 / 4 gives 75.
    EXPECT_EQ(box.ColumnWidth(), (200 + 3 - 3) / 3);
    box.resize(301, 100);
    EXPECT_EQ(box.ColumnWidth(), (301 + 3 - 3) / 3);
    box.SetColumns(4);
    EXPECT_EQ(box.ColumnWidth(), (301 + 4 - 3) / 4);
}

TEST_F(QVNListBoxTest, AutomaticDragOfTheSelection)
{
    box.SetCheckBoxes(false);
    box.SetMultiSelect(true);
    box.DragMode = vcl::DragMode::dmAutomatic;
    int started = 0;
    box.OnStartDrag = [&](QObject*) { ++started; };
    auto dragFrom = [&](int index, Qt::KeyboardModifiers modifiers) {
        const QPoint from = textOf(index);
        QTest::mousePress(box.viewport(), Qt::LeftButton, modifiers, from);
        // One pixel beyond the start distance with the left button still held, which is what makes
        // the press a drag.
        QMouseEvent move(QEvent::MouseMove, from + QPoint(0, QApplication::startDragDistance() + 1),
                         box.viewport()->mapToGlobal(from), Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(box.viewport(), &move);
        QTest::mouseRelease(box.viewport(), Qt::LeftButton, modifiers, from);
    };
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, textOf(1));
    QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::ControlModifier, textOf(2));
    EXPECT_EQ(started, 0); // a click that does not move drags nothing
    dragFrom(2, Qt::NoModifier); // on the selection: dragged as it is
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(box.Selected(1) && box.Selected(2));
    dragFrom(2, Qt::ControlModifier); // Ctrl with it too
    EXPECT_EQ(started, 2);
    EXPECT_TRUE(box.Selected(1) && box.Selected(2));
    // The range runs from item 2, the last one pressed, to item 4: three items. The next Shift
    // press ends it at 3 and so drops item 4.
    dragFrom(4, Qt::ShiftModifier); // Shift extends, no drag
    EXPECT_EQ(box.SelCount(), 3);
    dragFrom(3, Qt::ShiftModifier); // ... on the selection too
    EXPECT_EQ(started, 2);
    EXPECT_EQ(box.SelCount(), 2);
    EXPECT_TRUE(box.Selected(2) && box.Selected(3));
    dragFrom(0, Qt::NoModifier); // elsewhere: selects, then drags
    EXPECT_EQ(started, 3);
    EXPECT_EQ(box.SelCount(), 1);
    EXPECT_TRUE(box.Selected(0));
}

} // namespace
