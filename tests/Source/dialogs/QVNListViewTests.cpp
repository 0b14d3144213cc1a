/*
 * Tests a list view that keeps no row data of its own but asks OnItemDataNeeded for it, with the
 * fixture counting each request in asked. Tests paint by grabbing the list, click at points taken
 * from the row rectangles and the hit test, and compare requests, check states and notifications.
 * Once the list is sorted, rows and items are numbered differently: check states belong to items,
 * while mouse points, RowData and OnItemChecked go by row. The list starts empty and hidden, so a
 * test first calls show, or sets a count itself.
 */
#include "QVNListView.h"

#include "vcl/ImageList.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <map>
#include <set>

namespace {

// A shown list of Count items "Name%04d" whose sub-items are a status and a
// number; every OnItemDataNeeded call is counted per item.
class ListViewTest : public testing::Test {
protected:
    // The list is made here and held by pointer because the application has to exist before any
    // widget.
    void SetUp() override
    {
        qvntest::app();
        list = std::make_unique<TQVNListView>();
        list->AddColumn(QStringLiteral("Name"), 120);
        list->AddColumn(QStringLiteral("Status"), 80);
        list->AddColumn(QStringLiteral("Size"), 60);
        list->SetRowSelect(true);
        list->SetMultiSelect(true);
        list->OnItemDataNeeded = [this](int Index, QString& Caption, std::int16_t& ImageIndex, QStringList& SubItems) {
            ++asked[Index];
            // A test may name the first few items through captions; the items after them get
            // generated names, such as "Name0004" for item 4.
            Caption = static_cast<std::size_t>(Index) < captions.size()
                          ? captions[static_cast<std::size_t>(Index)]
                          : QStringLiteral("Name%1").arg(Index, 4, 10, QLatin1Char('0'));
            ImageIndex = static_cast<std::int16_t>(Index % 4);
            // The two words differ in their first letter's case. An exact comparison would put
            // "Modified" before "current", so the sorted order shows that case is ignored.
            SubItems << (Index % 2 ? QStringLiteral("Modified") : QStringLiteral("current"))
                     << QString::number(Index % 7);
        };
        list->OnItemChecked = [this](QObject*, int Row) { checkedRows.push_back(Row); };
        list->resize(320, 200);
    }

    // Paints at once, so that the rows on screen have been asked for and cached when the test goes
    // on.
    void show(int count)
    {
        list->SetCount(count);
        list->show();
        paint();
    }
    // Paints the list as the screen would.
    void paint() { list->grab(); }

    // The set is sorted, so begin and rbegin give the lowest and highest item asked for. Neither
    // may be read while asked is empty.
    std::set<int> askedItems() const
    {
        std::set<int> items;
        for (const auto& [item, times] : asked)
            items.insert(item);
        return items;
    }

    // Hit-testing the middle of the row still yields that row's StateRect, so the tests need not
    // know where the list puts the state image.
    QPoint stateImagePoint(int row) const
    {
        const vcl::ListHitInfo hit = list->GetHitTestInfoAt(list->RowRect(row).center());
        return hit.StateRect.center();
    }
    // 60 pixels in is past the 15-pixel state image and still inside the 120-pixel Name column.
    QPoint captionPoint(int row) const
    {
        const QRect r = list->RowRect(row);
        return {r.left() + 60, r.center().y()};
    }
    // The header takes its mouse events on its viewport, and sectionViewportPosition allows for
    // sideways scrolling.
    void clickHeader(int column)
    {
        QHeaderView* header = list->header();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    std::vector<QString> captionsInRows() const
    {
        std::vector<QString> rows;
        for (int row = 0; row < list->Count(); ++row)
            rows.push_back(list->RowData(row).Caption);
        return rows;
    }

    std::unique_ptr<TQVNListView> list;
    std::map<int, int> asked;
    std::vector<int> checkedRows;
    std::vector<QString> captions;
};

TEST_F(ListViewTest, RowsAreAskedForOnlyWhenPaintedAndOnce)
{
    show(10000);
    const int screen = list->VisibleRowCount();
    ASSERT_GT(screen, 3);
    ASSERT_FALSE(asked.empty());
    // Full rows are numbered 0 to screen - 1, so index screen itself can only be the partly shown
    // row below them.
    EXPECT_LE(*askedItems().rbegin(), screen) << "only the rows on screen (and a partly shown one)";
    for (const auto& [item, times] : asked)
        EXPECT_EQ(times, 1) << "row " << item << " is cached after its first showing";

    // The count goes up and back down at the far end, where no row is on screen, so the cached
    // rows must survive it.
    asked.clear();
    list->SetCount(10001);
    list->SetCount(10000);
    paint();
    EXPECT_TRUE(asked.empty()) << "rows on screen stay cached through a count change elsewhere";

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, captionPoint(0));
    QTest::keyClick(list.get(), Qt::Key_End);
    paint();
    EXPECT_EQ(list->ItemFocused(), 9999);
    EXPECT_LE(static_cast<int>(asked.size()), screen + 1) << "End reads at most one screenful more";
    // With 10 full rows, for example, the top row becomes 9990 and no item below 9988 may be asked
    // for.
    EXPECT_GE(*askedItems().begin(), 9999 - screen - 1);
    EXPECT_EQ(list->TopRow(), 10000 - screen);

    asked.clear();
    list->InvalidateRow(9999);
    paint();
    EXPECT_EQ(asked, (std::map<int, int>{{9999, 1}})) << "an invalidated row is asked for again, alone";
}

TEST_F(ListViewTest, FetchVisibleReadsTheFirstScreenAtOnce)
{
    list->SetCount(500);
    // The list is not shown here, so every request comes from this call and not from painting. It
    // covers the full rows plus one, items 0 to VisibleRowCount.
    list->FetchVisible();
    EXPECT_EQ(static_cast<int>(asked.size()), list->VisibleRowCount() + 1);
    EXPECT_EQ(*askedItems().rbegin(), list->VisibleRowCount());
}

TEST_F(ListViewTest, CheckStatesAndTheCheckedCount)
{
    enum Op { Check, Uncheck, Disable, Enable };
    struct Row {
        std::vector<Op> ops;
        TQVNCheckState state;
        // Row 1's own share of CheckedCount; the neighbour's check is added when comparing.
        int checked;
        bool isChecked;
        bool isEnabled;
    } rows[] = {
        {{}, csUnchecked, 0, false, true},
        {{Check}, csChecked, 1, true, true},
        {{Check, Check}, csChecked, 1, true, true},
        {{Check, Uncheck}, csUnchecked, 0, false, true},
        {{Disable}, csUncheckedDisabled, 0, false, false},
        {{Check, Disable}, csCheckedDisabled, 1, false, false}, // counted, though IsChecked is state 1 only
        {{Check, Disable, Uncheck}, csCheckedDisabled, 1, false, false}, // a disabled row keeps its state
        {{Disable, Check}, csUncheckedDisabled, 0, false, false},
        {{Check, Disable, Enable}, csChecked, 1, true, true},
        {{Disable, Enable}, csUnchecked, 0, false, true},
        {{Check, Disable, Disable}, csCheckedDisabled, 1, false, false},
        {{Check, Disable, Enable, Uncheck}, csUnchecked, 0, false, true},
    };
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        // Dropping to no items throws away the states of the case before, so all three rows start
        // unchecked and enabled.
        list->SetCount(0);
        list->SetCount(3);
        list->SetChecked(2, true); // a neighbour that stays checked
        for (Op op : row.ops) {
            switch (op) {
            case Check: list->SetChecked(1, true); break;
            case Uncheck: list->SetChecked(1, false); break;
            case Disable: list->SetEnabled(1, false); break;
            case Enable: list->SetEnabled(1, true); break;
            }
        }
        EXPECT_EQ(list->GetCheckState(1), row.state) << "case " << r;
        // The extra 1 is row 2, which also shows that nothing done to row 1 reaches its neighbour.
        EXPECT_EQ(list->CheckedCount(), row.checked + 1) << "case " << r;
        EXPECT_EQ(list->IsChecked(1), row.isChecked) << "case " << r;
        EXPECT_EQ(list->IsEnabled(1), row.isEnabled) << "case " << r;
    }
    // Only row 0 is left, and no case ever checked it.
    list->SetCount(1);
    EXPECT_EQ(list->CheckedCount(), 0) << "removed items take their checks with them";
}

TEST_F(ListViewTest, RowsShowTheirStateAndDisabledRowsAreGrey)
{
    show(4);
    list->SetChecked(1, true);
    list->SetEnabled(2, false);
    list->SetChecked(3, true);
    list->SetEnabled(3, false);
    // The calls above put each row into the state with its own number: 0 unchecked, 1 checked, 2
    // unchecked and disabled, 3 checked and disabled.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(list->RowData(row).StateIndex, row) << row;
    EXPECT_FALSE(list->RowData(1).TextColor.isValid()) << "enabled rows use the window-text colour";
    EXPECT_EQ(list->RowData(2).TextColor, list->palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(list->RowData(3).TextColor, list->palette().color(QPalette::Disabled, QPalette::Text));

    vcl::ImageList* images = QVNCheckBoxImages();
    // An ASSERT, because the loops below read images 0 to 3.
    ASSERT_EQ(images->Count(), 4);
    EXPECT_EQ(images->Width(), 15);
    EXPECT_EQ(images->Height(), 15);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < i; ++j)
            EXPECT_NE(images->GetBitmap(i).toImage(), images->GetBitmap(j).toImage()) << i << " " << j;
    EXPECT_EQ(images->GetBitmap(0).toImage().pixelColor(0, 0).alpha(), 0) << "white around the box is transparent";
}

TEST_F(ListViewTest, AClickOnTheStateImageTogglesEnabledRowsOnly)
{
    for (bool rowSelect : {true, false}) {
        SCOPED_TRACE(rowSelect ? "row select" : "caption select");
        list->SetRowSelect(rowSelect);
        // Clears the checks and the disabled row left by the first pass, since both passes use the
        // same list.
        list->SetCount(0);
        checkedRows.clear();
        show(5);
        list->SetEnabled(3, false);

        // A copy of the counts, not just of the items, so that even a repeated request for a
        // cached row would show.
        const std::map<int, int> askedBefore = asked;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, stateImagePoint(1));
        paint();
        EXPECT_TRUE(list->IsChecked(1));
        EXPECT_EQ(checkedRows, std::vector<int>{1});
        EXPECT_EQ(asked, askedBefore) << "ticking a row asks for no row's data";
        // The delay keeps this click from being joined with the one before it into a double click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, stateImagePoint(1), 500);
        EXPECT_FALSE(list->IsChecked(1)) << "a second click clears it";

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, captionPoint(2));
        EXPECT_FALSE(list->IsChecked(2)) << "a click on the caption only selects";
        EXPECT_EQ(list->Selected(), 2);

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, stateImagePoint(3), 500);
        EXPECT_EQ(list->GetCheckState(3), csUncheckedDisabled) << "a disabled row is not toggled";
        // Both entries come from the two clicks on row 1; the caption click and the disabled row
        // added none.
        EXPECT_EQ(checkedRows, (std::vector<int>{1, 1}));
    }
}

TEST_F(ListViewTest, SpaceTogglesEverySelectedRowThenTellsEach)
{
    show(6);
    // Checked and then disabled, so this row adds 1 to CheckedCount before and after Space.
    list->SetChecked(4, true);
    list->SetEnabled(4, false);
    list->setFocus();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, captionPoint(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, captionPoint(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, captionPoint(4));
    ASSERT_EQ(list->SelCount(), 3);
    std::vector<int> countsSeen;
    list->OnItemChecked = [&](QObject*, int Row) {
        checkedRows.push_back(Row);
        countsSeen.push_back(list->CheckedCount());
    };

    QTest::keyClick(list.get(), Qt::Key_Space);
    EXPECT_TRUE(list->IsChecked(1));
    EXPECT_TRUE(list->IsChecked(2));
    EXPECT_EQ(list->GetCheckState(4), csCheckedDisabled) << "Space leaves a disabled row";
    // The disabled row is reported too, although its state did not change.
    EXPECT_EQ(checkedRows, (std::vector<int>{1, 2, 4}));
    // Row 4 plus rows 1 and 2 make 3. If each row were reported right after its own toggle, the
    // first call would see only 2.
    EXPECT_EQ(countsSeen, (std::vector<int>{3, 3, 3})) << "every row is toggled before any is told";
    EXPECT_EQ(list->SelCount(), 3) << "Space does not change the selection";

    checkedRows.clear();
    QTest::keyClick(list.get(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_TRUE(list->IsChecked(1)) << "Space with a modifier is the list's own key";
    EXPECT_TRUE(checkedRows.empty());
}

TEST_F(ListViewTest, SortingByAnyColumnKeepsTheChecksWithTheirItems)
{
    captions = {QStringLiteral("delta"), QStringLiteral("Alpha"), QStringLiteral("charlie"), QStringLiteral("Bravo")};
    list->SetSortAscendImageIndex(25);
    list->SetSortDescendImageIndex(24);
    show(4);
    list->SetChecked(0, true); // delta
    list->SetEnabled(3, false); // Bravo

    clickHeader(0);
    EXPECT_EQ(captionsInRows(), (std::vector<QString>{"Alpha", "Bravo", "charlie", "delta"}));
    EXPECT_EQ(list->Column(0)->ImageIndex(), 25);
    clickHeader(0);
    EXPECT_EQ(captionsInRows(), (std::vector<QString>{"delta", "charlie", "Bravo", "Alpha"}));
    EXPECT_EQ(list->Column(0)->ImageIndex(), 24) << "twice: descending, with its picture";
    EXPECT_TRUE(list->SortDescending());

    // Descending order puts items 0, 2, 3, 1 in rows 0 to 3, so row 3 holds item 1 and row 1 holds
    // item 2.
    EXPECT_EQ(list->ItemOfRow(0), 0);
    EXPECT_EQ(list->RowOfItem(1), 3);
    EXPECT_EQ(list->RowData(0).StateIndex, csChecked) << "delta's check moved with it";
    EXPECT_EQ(list->RowData(2).StateIndex, csUncheckedDisabled) << "Bravo stays disabled";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, stateImagePoint(1));
    EXPECT_TRUE(list->IsChecked(2)) << "the click toggles the item shown in the row (charlie)";
    EXPECT_EQ(checkedRows, std::vector<int>{1}) << "OnItemChecked gets the row";

    clickHeader(1); // Modified for odd items, "current" for even ones, ignoring case
    EXPECT_EQ(list->Column(0)->ImageIndex(), -1) << "another column resets the first one's picture";
    EXPECT_EQ(list->Column(1)->ImageIndex(), 25);
    // A newly clicked column starts ascending, even though the previous one was left descending.
    EXPECT_FALSE(list->SortDescending());
    EXPECT_EQ(list->RowData(0).SubItems.value(0), QStringLiteral("current"));
    EXPECT_EQ(list->RowData(3).SubItems.value(0), QStringLiteral("Modified"));
    // Items 0 and 2, checked under the earlier order, are still checked after sorting by another
    // column.
    EXPECT_EQ(list->CheckedCount(), 2);

    list->SetCount(5);
    EXPECT_EQ(list->RowData(4).Caption, QStringLiteral("Name0004")) << "a new item's row comes last, unsorted";
    EXPECT_EQ(list->ItemOfRow(4), 4);
    // Item 3 goes, and the rest return to item order, not the sorted one.
    list->SetCount(3);
    EXPECT_EQ(list->SortColumn(), -1) << "fewer items: unsorted again";
    EXPECT_EQ(list->Column(1)->ImageIndex(), -1);
    EXPECT_EQ(captionsInRows(), (std::vector<QString>{"delta", "Alpha", "charlie"}));
}

TEST_F(ListViewTest, SubItemColumnsSortThroughOnCompareItems)
{
    show(7);
    std::vector<int> subItemIndexes;
    list->OnCompareItems = [&](const QString& A, const QString& B, int SubItemIndex) {
        subItemIndexes.push_back(SubItemIndex);
        // The sign gives the order. Compared as numbers, so the result does not hang on how the
        // digits sort as text.
        return A.toInt() - B.toInt();
    };
    clickHeader(2);
    ASSERT_FALSE(subItemIndexes.empty());
    // The caption is column 0 and has no sub-item index, so column 2 arrives as sub-item 1.
    EXPECT_EQ(std::set<int>(subItemIndexes.begin(), subItemIndexes.end()), std::set<int>{1});
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(list->RowData(row).SubItems.value(1), QString::number(row));
    list->SetCount(0);
    subItemIndexes.clear();
    clickHeader(0);
    EXPECT_EQ(list->SortColumn(), -1) << "an empty list does not sort";
    EXPECT_EQ(list->Column(0)->ImageIndex(), -1);
}

TEST_F(ListViewTest, TypingFindsTheFirstRowStartingWithTheTextWrapping)
{
    captions = {QStringLiteral("main.pas"), QStringLiteral("Unit1.pas"), QStringLiteral("Unit2.pas"),
                QStringLiteral("about.pas"), QStringLiteral("unit3.dfm")};
    show(5);
    list->setFocus();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, captionPoint(3));
    // Up to "uNIT" the text also fits "unit3.dfm" in row 4. Only the final 2 rules that out and
    // sends the search past the last row, round to row 2.
    QTest::keyClicks(list.get(), QStringLiteral("uNIT2"));
    EXPECT_EQ(list->Selected(), 2) << "wraps to the top, ignoring case";
    EXPECT_EQ(list->SelCount(), 1);

    // Waits out the keyboard input interval. Without this, "ab" would be added to "uNIT2" and
    // match nothing.
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(list.get(), QStringLiteral("ab"));
    EXPECT_EQ(list->Selected(), 3);
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(list.get(), QStringLiteral("zz"));
    EXPECT_EQ(list->Selected(), 3) << "no match leaves the selection";

    EXPECT_EQ(list->FindCaption(4, QStringLiteral("main"), false), -1) << "without wrap the search ends at the last row";
    EXPECT_EQ(list->FindCaption(4, QStringLiteral("main"), true), 0);
    // Row 2 matches by itself, so the search must not move on to "unit3.dfm" in row 4.
    EXPECT_EQ(list->FindCaption(2, QStringLiteral("unit"), true), 2) << "the start row is included";
}

} // namespace
