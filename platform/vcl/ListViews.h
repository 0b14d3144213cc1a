#pragma once
// The list view in report style over Qt's model/view, holding no items of its
// own (owner data): it knows a row count and asks its owner for a row's
// caption, sub-items, pictures and text colour only when that row is
// painted (or searched). Every row has the same height, so no row is ever
// measured; columns keep the widths they are given.
//
// Column 0 shows, from the left, the state image (from StateImages; its
// place is kept whenever the list has state images), the small image and
// the caption; column K > 0 shows sub-item K-1. Column headers show a
// picture of SmallImages (the sort arrow) before their caption.
#include "Event.h"
#include "Keys.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTreeView>
#include <memory>
#include <vector>

namespace vcl {

class ImageList;
class CustomListView;

// One row as the owner hands it over for painting.
struct ListRowData {
    QString Caption;
    QStringList SubItems;
    int ImageIndex = -1;     // in SmallImages; -1: none
    int StateIndex = -1;     // in StateImages; -1: none
    QColor TextColor;        // invalid: the window-text colour
};

class ListColumn {
public:
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    int Width() const;
    void SetWidth(int width);
    // The header's picture in the list's SmallImages; -1: none.
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    int Index() const { return m_index; }

private:
    friend class CustomListView;
    ListColumn(CustomListView* list, int index) : m_list(list), m_index(index) {}
    CustomListView* m_list;
    int m_index;
    QString m_caption;
    int m_imageIndex = -1;
};

// Where a point lies in the list (GetHitTestInfoAt).
struct ListHitInfo {
    int Row = -1;            // -1: below the last row or outside the rows
    QRect Bounds;            // the whole row, all columns
    QRect SelectBounds;      // what selecting highlights: the row from its left edge in row-select
                             // mode, else the small image and caption
    QRect StateRect;         // the state image's place (empty without state images)
    bool OnStateIcon = false;
};

class CustomListView : public QTreeView {
    Q_OBJECT
public:
    explicit CustomListView(QWidget* owner = nullptr);
    ~CustomListView() override;

    // ---- rows (owner data)
    int ItemCount() const { return m_count; }
    // Rows that stay keep their selection; no row's data is asked for.
    void SetItemCount(int count);
    // Forgets what was asked of rows first..last and repaints them (their data is asked again when shown).
    void UpdateItems(int first, int last);
    // The data of a row, as painting gets it (asks the owner unless the row was the last one asked).
    ListRowData RowData(int row) const;

    // ---- columns
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    ListColumn* Column(int index) const;
    ListColumn* AddColumn(const QString& caption, int width);

    // ---- looks
    ImageList* SmallImages() const { return m_smallImages; }
    void SetSmallImages(ImageList* images);
    ImageList* StateImages() const { return m_stateImages; }
    void SetStateImages(ImageList* images);
    // Selecting highlights the whole row (else only the caption).
    bool RowSelect() const { return m_rowSelect; }
    void SetRowSelect(bool rowSelect);
    // Several rows may be selected (Shift and Ctrl extend the selection).
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool multi);
    // True: the selection is not shown while the list has no focus.
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool hide);
    // The height of every row.
    int RowHeight() const;

    // ---- selection and focus (rows)
    int Selected() const; // the first selected row, -1 when none
    bool IsRowSelected(int row) const;
    void SetRowSelected(int row, bool selected);
    int SelCount() const;
    std::vector<int> SelectedRows() const; // ascending
    void ClearSelection();
    int ItemFocused() const; // the current row, -1 when none
    void SetItemFocused(int row);

    // ---- scrolling and geometry
    // How many rows the viewport shows whole (at least 1).
    int VisibleRowCount() const;
    // The first row shown (-1 when the list is empty).
    int TopRow() const;
    void SetTopRow(int row);
    // Scrolls so the row is on screen (wholly, unless partialOK and part of it is).
    void MakeVisible(int row, bool partialOK = false);
    ListHitInfo GetHitTestInfoAt(const QPoint& viewportPos) const;
    // The row's rectangle in the viewport (its bounds); empty for a row outside the list.
    QRect RowRect(int row) const;

    // ---- searching
    // Searches captions from startRow (included) for one beginning with text, ignoring case; at the end
    // goes on from the first row when wrap is set, and stops on coming back to startRow. -1: none.
    int FindCaption(int startRow, const QString& text, bool wrap) const;

    // ---- events
    Event<void(QObject* Sender, int Row, ListRowData& Data)> OnData;
    Event<void(QObject* Sender, int Column)> OnColumnClick;
    // A row became selected or stopped being selected.
    Event<void(QObject* Sender, int Row, bool Selected)> OnSelectItem;
    // A key pressed in the list, before the list handles it; setting Key to 0 consumes it.
    Event<void(QObject* Sender, int& Key, ShortCut Shift)> OnKeyDown;

protected:
    // Fills a row's data for painting: OnData here.
    virtual void OwnerData(int row, ListRowData& data);
    // Finds the row for the incremental search: FindCaption here.
    virtual int OwnerDataFind(const QString& text, int startRow, bool wrap);
    // A column header was clicked: OnColumnClick here.
    virtual void ColClick(int column);
    // A key before the list handles it (Key 0: handled): OnKeyDown here.
    virtual void KeyDown(int& key, ShortCut shift);

    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Model;
    class Delegate;
    friend class ListColumn;

    void forgetAskedRow() const { m_askedRow = -1; }
    void layoutRows();
    void columnChanged(int index);
    void setSelected(int first, int last, bool selected);

    Model* m_model;
    std::vector<std::unique_ptr<ListColumn>> m_columns;
    int m_count = 0;
    ImageList* m_smallImages = nullptr;
    ImageList* m_stateImages = nullptr;
    bool m_rowSelect = false;
    bool m_multiSelect = false;
    bool m_hideSelection = true;
    QString m_searchText;
    qint64 m_lastSearchKey = 0;
    mutable int m_askedRow = -1;
    mutable ListRowData m_asked;
};

} // namespace vcl
