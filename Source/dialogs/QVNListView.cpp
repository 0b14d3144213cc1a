/*
 * Shows items whose texts are fetched through an event on first use and whose check states live in
 * FItems. Items keep their index for good while sorting rearranges rows: FDisplayToItem and
 * FItemToDisplay translate between the two, and code that starts from a row must go through
 * ItemOfRow first. State changes pass through SetState, which keeps the checked count right and
 * repaints the row. QVNSortItems and TQVNSortState hold the sorting and the header mark, working
 * on an index vector and a list handed to them.
 */
#include "QVNListView.h"

#include "vcl/Application.h"
#include "vcl/ImageList.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

namespace {

constexpr int CheckBoxSize = 15;
// In row-select mode the state image lies inside the row's selection bounds.
constexpr int StateImageWidth = 15;

// Disabled items that are checked stay in the checked count, although IsChecked says false for
// them.
bool CountsAsChecked(std::int16_t State) { return State == csChecked || State == csCheckedDisabled; }

int CompareText(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive); }
} // namespace

// Q_INIT_RESOURCE cannot be used inside a namespace, hence a function at file level.
static void InitImages() { Q_INIT_RESOURCE(images); }

vcl::ImageList* QVNCheckBoxImages()
{
    // The application object owns the list. QPointer turns null when the list is deleted, so a
    // later call builds a new one instead of returning a dangling pointer.
    static QPointer<vcl::ImageList> images;
    if (!images) {
        InitImages(); // the pictures are compiled into this static library
        images = new vcl::ImageList(QCoreApplication::instance(), CheckBoxSize, CheckBoxSize);
        // The order matters: OwnerData passes an item's state as the picture index, and SetEnabled
        // moves by 2 between the enabled and the disabled pair.
        for (const char* name : {"UNCHECKED", "CHECKED", "UNCHDISABLED", "CHDISABLED"}) {
            const QPixmap picture(QStringLiteral(":/bitmaps/%1").arg(QLatin1String(name)));
            QPixmap sheet(CheckBoxSize, CheckBoxSize);
            sheet.fill(Qt::white);
            QPainter painter(&sheet);
            // Centres the picture: one 13 pixels wide starts at (15 - 13) / 2 = 1. The white
            // margin is the mask colour below, so it drops out.
            painter.drawPixmap((CheckBoxSize - picture.width()) / 2, (CheckBoxSize - picture.height()) / 2, picture);
            painter.end();
            images->AddMasked(sheet, 0xFFFFFF);
        }
    }
    return images;
}

void QVNSortItems(std::vector<int>& Items, const std::function<const TCachedListItem&(int Item)>& Entry, int Column,
                  bool Descending, const vcl::Event<TOnCompareItems>& Compare)
{
    const auto textOf = [&](int Item) -> QString {
        const TCachedListItem& entry = Entry(Item);
        // Column 1 is the first sub-item. value() gives an empty string where an item has fewer
        // sub-items.
        return Column == 0 ? entry.Caption : entry.SubItems.value(Column - 1);
    };
    // The texts are read once per item, not once per comparison, since Entry may have to fetch
    // them. Each swap below must move key and item together.
    std::vector<QString> keys;
    keys.reserve(Items.size());
    for (int item : Items)
        keys.push_back(textOf(item));
    const auto compare = [&](const QString& A, const QString& B) {
        // The caption column is compared as text without asking the event; for the others the
        // event gets the sub-item number, counted from 0.
        const int result = Column > 0 && Compare ? Compare(A, B, Column - 1) : CompareText(A, B);
        return Descending ? -result : result;
    };
    // Quicksort over the positions, the middle element as pivot; the bounds
    // hold even for a comparison that is not consistent.
    std::function<void(int, int)> sort = [&](int L, int R) {
        while (L < R) {
            int I = L;
            int J = R;
            // Copied, because the swaps may move the pivot's slot. Keys c, a, b take a as pivot
            // and become a, c, b; the next round sorts positions 1 and 2 to give a, b, c.
            const QString pivot = keys[static_cast<std::size_t>((L + R) / 2)];
            do {
                while (I < R && compare(keys[static_cast<std::size_t>(I)], pivot) < 0)
                    ++I;
                while (J > L && compare(keys[static_cast<std::size_t>(J)], pivot) > 0)
                    --J;
                // Equal positions count too: the swap then changes nothing, but both indexes move
                // past each other and the loop ends.
                if (I <= J) {
                    std::swap(keys[static_cast<std::size_t>(I)], keys[static_cast<std::size_t>(J)]);
                    std::swap(Items[static_cast<std::size_t>(I)], Items[static_cast<std::size_t>(J)]);
                    ++I;
                    --J;
                }
            } while (I <= J);
            // The left part is sorted by recursion, the right part by the next round of the loop.
            // Equal keys may change their order.
            if (L < J)
                sort(L, J);
            L = I;
        }
    };
    // An empty vector gives the range 0 to -1, which the loop skips.
    sort(0, static_cast<int>(Items.size()) - 1);
}

void TQVNSortState::Click(vcl::CustomListView& List, int NewColumn)
{
    if (NewColumn == Column) {
        Descending = !Descending;
    } else {
        // Reset takes the picture off the old column, so it must run before Column changes; it
        // also makes a new column start ascending.
        Reset(List);
        Column = NewColumn;
    }
    ShowImage(List);
}

void TQVNSortState::Reset(vcl::CustomListView& List)
{
    if (vcl::ListColumn* old = List.Column(Column))
        old->SetImageIndex(-1);
    Column = -1;
    Descending = false;
}

void TQVNSortState::ShowImage(vcl::CustomListView& List) const
{
    if (vcl::ListColumn* column = List.Column(Column))
        column->SetImageIndex(Descending ? DescendImageIndex : AscendImageIndex);
}

TQVNListView::TQVNListView(QWidget* Owner)
    : vcl::CustomListView(Owner)
{
    setProperty("vclClassName", QStringLiteral("TQVNListView"));
    SetStateImages(QVNCheckBoxImages());
}

TQVNListView::~TQVNListView() = default;

void TQVNListView::SetSortAscendImageIndex(int Value)
{
    FSort.AscendImageIndex = Value;
    FSort.ShowImage(*this);
}

void TQVNListView::SetSortDescendImageIndex(int Value)
{
    FSort.DescendImageIndex = Value;
    FSort.ShowImage(*this);
}

void TQVNListView::SetCount(int N)
{
    N = std::max(N, 0);
    const auto count = static_cast<std::size_t>(N);
    if (count == FItems.size())
        return;
    if (count < FItems.size()) {
        // Checked items about to go must leave the count while their records still exist.
        for (std::size_t i = count; i < FItems.size(); ++i)
            if (CountsAsChecked(FItems[i].State))
                --FCheckedCount;
        // The maps of the items that stay may point at removed ones: start unsorted again.
        std::fill(FDisplayToItem.begin(), FDisplayToItem.end(), 0);
        std::fill(FItemToDisplay.begin(), FItemToDisplay.end(), 0);
        FSort.Reset(*this);
    }
    // New slots have no cached text and a map value of 0, so they show in rows of their own index.
    // Three sorted items growing to five keep their order, with items 3 and 4 below them. The view
    // learns the new count last, when all vectors fit it.
    FCache.resize(count);
    FItems.resize(count);
    FDisplayToItem.resize(count, 0);
    FItemToDisplay.resize(count, 0);
    SetItemCount(N);
}

bool TQVNListView::IsChecked(int Index) const { return GetCheckState(Index) == csChecked; }

void TQVNListView::SetChecked(int Index, bool Value)
{
    // An index out of range counts as not enabled, so it is ignored like a disabled item.
    if (IsEnabled(Index))
        SetState(Index, Value ? csChecked : csUnchecked);
}

bool TQVNListView::IsEnabled(int Index) const
{
    return Index >= 0 && Index < Count() && GetCheckState(Index) < csUncheckedDisabled;
}

void TQVNListView::SetEnabled(int Index, bool Value)
{
    if (Index < 0 || Index >= Count() || IsEnabled(Index) == Value)
        return;
    const std::int16_t state = FItems[static_cast<std::size_t>(Index)].State;
    // The enabled test above keeps the step of 2 from being applied twice.
    SetState(Index, static_cast<std::int16_t>(Value ? state - 2 : state + 2));
}

TQVNCheckState TQVNListView::GetCheckState(int Index) const
{
    if (Index < 0 || Index >= Count())
        return csUnchecked;
    return static_cast<TQVNCheckState>(FItems[static_cast<std::size_t>(Index)].State);
}

void TQVNListView::SetState(int Index, std::int16_t State)
{
    std::int16_t& state = FItems[static_cast<std::size_t>(Index)].State;
    if (state == State)
        return;
    // Worked out before the old state is overwritten: checked to unchecked gives 0 - 1 = -1,
    // checked to checked disabled gives 1 - 1 = 0.
    FCheckedCount += static_cast<int>(CountsAsChecked(State)) - static_cast<int>(CountsAsChecked(state));
    state = State;
    const int row = RowOfItem(Index);
    UpdateItems(row, row);
}

void TQVNListView::InvalidateRow(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    // Takes an item index, not a row. The text is fetched again when next needed, while the check
    // state stays.
    FCache[static_cast<std::size_t>(Index)].reset();
    const int row = RowOfItem(Index);
    UpdateItems(row, row);
}

int TQVNListView::ItemOfRow(int Row) const
{
    if (Row < 0 || Row >= Count())
        return -1;
    // The maps store the position plus one, so that 0 can mean not mapped: a stored 3 is item 2, a
    // stored 0 leaves row and item equal.
    const int mapped = FDisplayToItem[static_cast<std::size_t>(Row)];
    return mapped ? mapped - 1 : Row;
}

int TQVNListView::RowOfItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        return -1;
    const int mapped = FItemToDisplay[static_cast<std::size_t>(Index)];
    return mapped ? mapped - 1 : Index;
}

const TCachedListItem& TQVNListView::FetchItem(int Index)
{
    std::unique_ptr<TCachedListItem>& entry = FCache[static_cast<std::size_t>(Index)];
    if (!entry) {
        entry = std::make_unique<TCachedListItem>();
        OnItemDataNeeded(Index, entry->Caption, FItems[static_cast<std::size_t>(Index)].ImageIndex, entry->SubItems);
    }
    return *entry;
}

void TQVNListView::FetchVisible()
{
    // Capped at the last item: ten visible rows over four items read rows 0 to 3, and an empty
    // list reads none.
    const int last = std::min(VisibleRowCount(), Count() - 1);
    for (int row = 0; row <= last; ++row)
        FetchItem(ItemOfRow(row));
}

void TQVNListView::OwnerData(int Row, vcl::ListRowData& Data)
{
    const int index = ItemOfRow(Row);
    if (index < 0 || index >= static_cast<int>(FCache.size()))
        return;
    // Must come before the picture index is read, since FetchItem hands that field of the record
    // to the event.
    const TCachedListItem& entry = FetchItem(index);
    const TItemRecord& item = FItems[static_cast<std::size_t>(index)];
    Data.Caption = entry.Caption;
    Data.SubItems = entry.SubItems;
    Data.ImageIndex = item.ImageIndex;
    Data.StateIndex = item.State;
    if (item.State >= csUncheckedDisabled)
        Data.TextColor = palette().color(QPalette::Disabled, QPalette::Text);
}

void TQVNListView::ToggleRow(int Row)
{
    const int index = ItemOfRow(Row);
    if (!IsEnabled(index))
        return;
    SetChecked(index, !IsChecked(index));
    // The event gets the row, not the item index. KeyDown holds it back while it toggles several
    // rows.
    if (!FSuppressChecked)
        OnItemChecked(this, Row);
}

bool TQVNListView::ClickTogglesAt(const QPoint& Pos) const
{
    const vcl::ListHitInfo hit = GetHitTestInfoAt(Pos);
    if (hit.Row < 0)
        return false;
    // With row select and bounds starting at 4, clicks left of 4 + 15 = 19 hit the box; otherwise
    // the box lies left of the bounds.
    return RowSelect() ? Pos.x() < hit.SelectBounds.left() + StateImageWidth : Pos.x() < hit.SelectBounds.left();
}

void TQVNListView::ToggleAtClick(const QMouseEvent& Event)
{
    const QPoint pos = Event.position().toPoint();
    if (Event.button() == Qt::LeftButton && ClickTogglesAt(pos))
        vcl::guarded(this, [&] { ToggleRow(GetHitTestInfoAt(pos).Row); });
}

void TQVNListView::mousePressEvent(QMouseEvent* Event)
{
    ToggleAtClick(*Event);
    vcl::CustomListView::mousePressEvent(Event);
}

void TQVNListView::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // The second click of a double click is a click on the box too.
    ToggleAtClick(*Event);
    vcl::CustomListView::mouseDoubleClickEvent(Event);
}

void TQVNListView::KeyDown(int& Key, vcl::ShortCut Shift)
{
    if (Key != vcl::VK_SPACE || Shift != vcl::scNone || SelCount() == 0) {
        vcl::CustomListView::KeyDown(Key, Shift);
        return;
    }
    const std::vector<int> rows = SelectedRows();
    // Toggles the whole selection before the first event, so a handler sees the final states.
    FSuppressChecked = true;
    for (int row : rows)
        ToggleRow(row);
    FSuppressChecked = false;
    for (int row : rows)
        OnItemChecked(this, row);
    // Zero marks the key as handled.
    Key = 0;
}

void TQVNListView::ColClick(int Column)
{
    if (Count() > 0 && Column >= 0 && Column < ColumnCount()) {
        FSort.Click(*this, Column);
        SortRows();
    }
    vcl::CustomListView::ColClick(Column);
}

// Sorts the index maps; the selected and the focused items keep their
// selection and focus in their new rows.
void TQVNListView::SortRows()
{
    // Remembered as items, because the rows are about to change their meaning.
    std::vector<int> selected;
    for (int row : SelectedRows())
        selected.push_back(ItemOfRow(row));
    const int focused = ItemOfRow(ItemFocused());

    std::vector<int> order(static_cast<std::size_t>(Count()));
    for (int row = 0; row < Count(); ++row)
        order[static_cast<std::size_t>(row)] = ItemOfRow(row);
    QVNSortItems(
        order, [this](int Item) -> const TCachedListItem& { return FetchItem(Item); }, FSort.Column, FSort.Descending,
        OnCompareItems);
    for (int row = 0; row < Count(); ++row) {
        const int item = order[static_cast<std::size_t>(row)];
        // The two maps must stay inverse to each other: order {2, 0, 1} gives FDisplayToItem {3,
        // 1, 2} and FItemToDisplay {2, 3, 1}.
        FDisplayToItem[static_cast<std::size_t>(row)] = item + 1;
        FItemToDisplay[static_cast<std::size_t>(item)] = row + 1;
    }

    // Restoring starts after both maps are complete, since RowOfItem reads the new rows from them.
    ClearSelection();
    if (focused >= 0)
        SetItemFocused(RowOfItem(focused));
    for (int item : selected)
        SetRowSelected(RowOfItem(item), true);
    UpdateItems(0, Count() - 1);
}
