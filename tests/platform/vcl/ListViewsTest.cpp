// The owner-data report list: rows asked for only when painted, columns and
// their header pictures, selection, hit tests, scrolling and the key hook.
#include "vcl/ImageList.h"
#include "vcl/ListViews.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <map>

using namespace vcl;

namespace {

QPixmap filled(QColor colour, int size)
{
    QPixmap picture(size, size);
    picture.fill(colour);
    return picture;
}

// Needs an exact match, so blended edge pixels of text don't count. QRect's right() and bottom()
// are the last pixels inside, hence the inclusive loops.
bool hasColour(const QImage& image, const QRect& rect, QColor colour)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// Gives each test a shown list of two columns whose rows come from OnData alone. Row texts,
// picture indexes and colours are computed from the row number, so a test can predict any row
// without storing data.
class ListViews : public testing::Test {
protected:
    void SetUp() override
    {
        qvntest::app();
        list = std::make_unique<CustomListView>();
        list->AddColumn(QStringLiteral("Name"), 100);
        list->AddColumn(QStringLiteral("Status"), 80);
        // State pictures alternate: even rows get index 0, magenta, and odd rows index 1, cyan.
        // Each row has small picture 0, blue, and only row 2 has a text colour of its own.
        list->OnData = [this](QObject* Sender, int Row, ListRowData& Data) {
            EXPECT_EQ(Sender, list.get());
            ++asked[Row];
            Data.Caption = QStringLiteral("row%1").arg(Row) + suffix;
            Data.SubItems << QStringLiteral("status%1").arg(Row);
            Data.ImageIndex = 0;
            Data.StateIndex = Row % 2;
            if (Row == 2)
                Data.TextColor = Qt::red;
        };
        // Pictures are numbered in the order they are added, and the tests rely on it: blue is 0
        // and green 1, magenta is 0 and cyan 1.
        small.Add(filled(Qt::blue, 16));
        small.Add(filled(Qt::green, 16));
        states.Add(filled(Qt::magenta, 15));
        states.Add(filled(Qt::cyan, 15));
        list->SetSmallImages(&small);
        list->SetStateImages(&states);
        list->resize(240, 180);
        list->show();
    }

    QImage paint() { return list->viewport()->grab().toImage(); }
    // 60 pixels in is past the 15-pixel state picture and the 16-pixel small one, 31 in all, and
    // still inside the 100-pixel Name column.
    QPoint captionPoint(int row) const { return {list->RowRect(row).left() + 60, list->RowRect(row).center().y()}; }

    std::unique_ptr<CustomListView> list;
    ImageList small;
    ImageList states{nullptr, 15, 15};
    // How often OnData was asked for each row. The map is sorted, so begin() and rbegin() give the
    // lowest and highest row asked for.
    std::map<int, int> asked;
    // Appended to each caption. Changing it between calls tells a fresh answer from a remembered
    // one.
    QString suffix;
};

TEST_F(ListViews, OnlyPaintedRowsAreAskedForAndEveryRowIsAsHighAsTheOthers)
{
    list->SetItemCount(100000);
    paint();
    const int screen = list->VisibleRowCount();
    ASSERT_FALSE(asked.empty());
    // The bound lets one row more than the visible count be asked for, since rows count from 0.
    EXPECT_LE(asked.rbegin()->first, screen) << "rows below the screen are not asked for";
    // The taller of the font and the 16-pixel picture decides, plus 2: a 14-pixel font would give
    // 16 + 2 = 18.
    EXPECT_EQ(list->RowHeight(), std::max(list->fontMetrics().height(), 16) + 2);
    EXPECT_EQ(list->RowRect(0).height(), list->RowHeight());
    EXPECT_EQ(list->RowRect(3).top() - list->RowRect(2).top(), list->RowHeight());

    asked.clear();
    list->SetTopRow(50000);
    paint();
    EXPECT_EQ(list->TopRow(), 50000);
    EXPECT_GE(asked.begin()->first, 50000);
    EXPECT_LE(asked.rbegin()->first, 50000 + screen);

    asked.clear();
    list->UpdateItems(50001, 50001);
    paint();
    EXPECT_EQ(asked.count(50001), 1u) << "an updated row is asked for again";
    // Row 7 is far off screen, so RowData has to ask for it on demand. That answer is kept and
    // survives the new suffix until UpdateItems covers row 7.
    EXPECT_EQ(list->RowData(7).Caption, QStringLiteral("row7"));
    suffix = QStringLiteral("*");
    EXPECT_EQ(list->RowData(7).Caption, QStringLiteral("row7")) << "the row asked last is not asked again";
    list->UpdateItems(7, 7);
    EXPECT_EQ(list->RowData(7).Caption, QStringLiteral("row7*"));
    // Coming from row 50000, row 10 lies above the screen and therefore becomes the top row.
    list->MakeVisible(10);
    EXPECT_EQ(list->TopRow(), 10);
    list->MakeVisible(list->TopRow() + 1);
    EXPECT_EQ(list->TopRow(), 10) << "a row on screen needs no scrolling";
}

TEST_F(ListViews, ColumnsHeaderPicturesAndClicks)
{
    list->SetItemCount(3);
    EXPECT_EQ(list->ColumnCount(), 2);
    EXPECT_EQ(list->Column(1)->Width(), 80);
    list->Column(1)->SetWidth(95);
    EXPECT_EQ(list->header()->sectionSize(1), 95);
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_TRUE(list->model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());
    // Picture 1 of the small list is green, and (8, 8) is the middle of the 16-pixel icon.
    list->Column(1)->SetImageIndex(1);
    const QIcon icon = list->model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::green)) << "the small image as picture";

    std::vector<int> clicked;
    list->OnColumnClick = [&](QObject*, int Column) { clicked.push_back(Column); };
    QHeaderView* header = list->header();
    // The section's position is taken from the header because column 1 was widened above. 20
    // pixels in keeps the click off the section border, where a press would start a resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 20, header->height() / 2));
    EXPECT_EQ(clicked, std::vector<int>{1});
}

TEST_F(ListViews, RowsDrawTheirPicturesTextColourAndKeptSelection)
{
    list->SetItemCount(4);
    list->SetRowSelect(true);
    QImage image = paint();
    const ListHitInfo hit = list->GetHitTestInfoAt(captionPoint(1));
    EXPECT_EQ(hit.Row, 1);
    EXPECT_EQ(hit.StateRect.width(), 15);
    EXPECT_EQ(hit.StateRect.left(), list->RowRect(1).left());
    EXPECT_EQ(image.pixelColor(hit.StateRect.center()), QColor(Qt::cyan)) << "row 1's state image";
    // The state picture's centre is 7 pixels in; 15 more gives 22, which is 7 pixels into the
    // small picture that starts at 15.
    EXPECT_EQ(image.pixelColor(hit.StateRect.center() + QPoint(15, 0)), QColor(Qt::blue)) << "then its small image";
    EXPECT_TRUE(hasColour(image, list->RowRect(2), Qt::red)) << "row 2's own text colour";
    EXPECT_FALSE(hasColour(image, list->RowRect(1), Qt::red));

    EXPECT_EQ(hit.SelectBounds, hit.Bounds) << "row select highlights the whole row";
    list->SetRowSelect(false);
    const ListHitInfo captionOnly = list->GetHitTestInfoAt(captionPoint(1));
    // QRect::right() is the last pixel inside the state picture, so the highlight begins one
    // further on.
    EXPECT_EQ(captionOnly.SelectBounds.left(), hit.StateRect.right() + 1) << "else from after the state image";
    EXPECT_TRUE(list->GetHitTestInfoAt(hit.StateRect.center()).OnStateIcon);
    EXPECT_FALSE(captionOnly.OnStateIcon);
    EXPECT_EQ(list->GetHitTestInfoAt(QPoint(5, list->RowRect(3).bottom() + 5)).Row, -1);

    // Not focused: a hidden selection shows nothing, a kept one shows.
    list->SetRowSelect(true);
    list->SetRowSelected(0, true);
    const QColor highlight = list->palette().color(QPalette::Inactive, QPalette::Highlight);
    // 150 pixels in lies in the Status column, from 100 to 180, so it is highlighted only when the
    // selection covers the whole row.
    const QPoint statusCell(list->RowRect(0).left() + 150, list->RowRect(0).center().y());
    ASSERT_FALSE(list->hasFocus());
    EXPECT_NE(paint().pixelColor(statusCell), highlight);
    list->SetHideSelection(false);
    EXPECT_EQ(paint().pixelColor(statusCell), highlight);
}

TEST_F(ListViews, SelectionEventsCountChangesAndTheKeyHook)
{
    list->SetItemCount(10);
    list->SetMultiSelect(true);
    std::vector<std::pair<int, bool>> events;
    list->OnSelectItem = [&](QObject*, int Row, bool Selected) { events.emplace_back(Row, Selected); };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, captionPoint(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, captionPoint(5));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, captionPoint(7));
    EXPECT_EQ(list->SelectedRows(), (std::vector<int>{2, 5, 7}));
    // Selected gives the first selected row, while the focus stays on the row clicked last.
    EXPECT_EQ(list->Selected(), 2);
    EXPECT_EQ(list->ItemFocused(), 7);
    EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{2, true}, {5, true}, {7, true}}));

    list->SetItemCount(6);
    EXPECT_EQ(list->SelectedRows(), (std::vector<int>{2, 5})) << "rows that stay keep their selection";
    // Row 7 was dropped when the count fell to 6. Growing past it again doesn't bring its
    // selection back.
    list->SetItemCount(12);
    EXPECT_EQ(list->SelCount(), 2);

    std::vector<int> keys;
    // Key is passed by reference, and setting it to 0 consumes the key. Key and modifiers are
    // recorded together in one number.
    list->OnKeyDown = [&](QObject*, int& Key, ShortCut Shift) {
        keys.push_back(Key | Shift);
        if (Key == VK_SPACE)
            Key = 0;
    };
    events.clear();
    // Moving the focus leaves the selection at 2 and 5, and Down then starts from row 5 and
    // reaches 6.
    list->SetItemFocused(5);
    QTest::keyClick(list.get(), Qt::Key_Space, Qt::ControlModifier); // would toggle row 5's selection
    EXPECT_EQ(list->SelCount(), 2) << "a consumed key does nothing more";
    QTest::keyClick(list.get(), Qt::Key_Down);
    // A simulated Ctrl+Space begins with a press of Ctrl itself, which the hook sees as a key of
    // its own.
    EXPECT_EQ(keys, (std::vector<int>{VK_CONTROL | scCtrl, VK_SPACE | scCtrl, VK_DOWN}));
    EXPECT_EQ(list->SelectedRows(), std::vector<int>{6}) << "other keys reach the list";
    // The consumed space adds no event. Down replaces the selection, so the old rows are reported
    // as deselected before row 6 is selected.
    EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{2, false}, {5, false}, {6, true}}));
}

TEST_F(ListViews, TypingSearchesCaptionsFromTheCurrentRowAndWraps)
{
    list->SetItemCount(30);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, captionPoint(3));
    // Capitals match the lower-case captions. Row 2 matches too but lies above the current row 3,
    // so the search arrives at row 20 first.
    QTest::keyClicks(list.get(), QStringLiteral("ROW2"));
    EXPECT_EQ(list->Selected(), 20) << "the first caption starting with the text after the current row";
    // Waits out the input interval; keys typed sooner would lengthen the old search text to
    // "ROW2row1".
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(list.get(), QStringLiteral("row1"));
    // No caption from row 20 to 29 starts with "row1", so only wrapping can find row 1.
    EXPECT_EQ(list->Selected(), 1) << "wrapping to the top";
    EXPECT_EQ(list->FindCaption(25, QStringLiteral("row2"), false), 25) << "the start row is included";
    EXPECT_EQ(list->FindCaption(26, QStringLiteral("row1"), false), -1) << "no wrap: the search ends at the last row";
}

} // namespace
