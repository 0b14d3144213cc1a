#pragma once
// The check-box list of the item list dialogs: a virtual report list whose
// rows the owner produces on demand (OnItemDataNeeded, once per row until
// the row is invalidated or the count changes), each with a check box that
// can also be disabled, sortable by any column. Indexes are item indexes
// unless called rows; sorting changes only which row shows which item, so
// check states belong to items.
#include "vcl/Event.h"
#include "vcl/ListViews.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A row's text, kept from its first showing.
struct TCachedListItem {
    QString Caption;
    QStringList SubItems;
};

// Check states; each is also the row's picture in the state images.
enum TQVNCheckState : std::int16_t {
    csUnchecked = 0,
    csChecked = 1,
    csUncheckedDisabled = 2,
    csCheckedDisabled = 3,
};

using TItemDataNeeded = void(int PhysIndex, QString& Caption, std::int16_t& ImageIndex, QStringList& SubItems);
using TOnCompareItems = int(const QString& SubItem1, const QString& SubItem2, int SubItemIndex);
using TOnItemChecked = void(QObject* Sender, int DisplayIndex);

// The four check-box pictures, 15 by 15, in check-state order; one list for
// all instances, made on first use and freed with the application.
vcl::ImageList* QVNCheckBoxImages();

// Orders Items (item indexes in display order) by a column: column 0 by
// the captions, column K by sub-item K-1 (empty where a row has fewer),
// through Compare when assigned, else ignoring case; reversed when
// Descending. Entry gives an item's row text.
void QVNSortItems(std::vector<int>& Items, const std::function<const TCachedListItem&(int Item)>& Entry, int Column,
                  bool Descending, const vcl::Event<TOnCompareItems>& Compare);

// Sorting by header clicks: the same column again flips the direction,
// another column starts ascending and takes the sort picture from the old one.
class TQVNSortState {
public:
    int Column = -1; // -1: unsorted
    bool Descending = false;
    int AscendImageIndex = -1;
    int DescendImageIndex = -1;

    void Click(vcl::CustomListView& List, int NewColumn);
    // Unsorted, the picture gone.
    void Reset(vcl::CustomListView& List);
    // Puts the direction's picture on the sort column.
    void ShowImage(vcl::CustomListView& List) const;
};

class TQVNListView : public vcl::CustomListView {
    Q_OBJECT
public:
    explicit TQVNListView(QWidget* Owner = nullptr);
    ~TQVNListView() override;

    int GetSortAscendImageIndex() const { return FSort.AscendImageIndex; }
    void SetSortAscendImageIndex(int Value);
    int GetSortDescendImageIndex() const { return FSort.DescendImageIndex; }
    void SetSortDescendImageIndex(int Value);

    vcl::Event<TItemDataNeeded> OnItemDataNeeded;
    vcl::Event<TOnCompareItems> OnCompareItems;
    vcl::Event<TOnItemChecked> OnItemChecked;

    // Sets the number of items (new ones unchecked and enabled, their rows
    // unsorted at the end; fewer items leave the list unsorted); nothing
    // when N is unchanged.
    void SetCount(int N);
    int Count() const { return ItemCount(); }

    // State 1 (checked and enabled).
    bool IsChecked(int Index) const;
    // Only for an enabled item.
    void SetChecked(int Index, bool Value);
    bool IsEnabled(int Index) const;
    // Keeps the item's checked or unchecked state.
    void SetEnabled(int Index, bool Value);
    TQVNCheckState GetCheckState(int Index) const;
    // Items in states 1 and 3.
    int CheckedCount() const { return FCheckedCount; }

    // Drops the item's row text and repaints its row (the text is asked for again).
    void InvalidateRow(int Index);
    int ItemOfRow(int Row) const;
    int RowOfItem(int Index) const;
    // Fetches the rows from the first to the visible row count at once.
    void FetchVisible();

    // -1: unsorted.
    int SortColumn() const { return FSort.Column; }
    bool SortDescending() const { return FSort.Descending; }

protected:
    void OwnerData(int Row, vcl::ListRowData& Data) override;
    void ColClick(int Column) override;
    void KeyDown(int& Key, vcl::ShortCut Shift) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    struct TItemRecord {
        std::int16_t ImageIndex = -1;
        std::int16_t State = csUnchecked;
    };

    const TCachedListItem& FetchItem(int Index);
    void SetState(int Index, std::int16_t State);
    void ToggleRow(int Row);
    bool ClickTogglesAt(const QPoint& Pos) const;
    void ToggleAtClick(const QMouseEvent& Event);
    void SortRows();

    std::vector<std::unique_ptr<TCachedListItem>> FCache;
    std::vector<TItemRecord> FItems;
    // Index plus 1; 0: not mapped (the identity).
    std::vector<int> FDisplayToItem;
    std::vector<int> FItemToDisplay;
    int FCheckedCount = 0;
    TQVNSortState FSort;
    bool FSuppressChecked = false;
};
