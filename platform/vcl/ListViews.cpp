/*
 * Shows a report-style list whose row contents are fetched from the owner on demand, by putting a
 * thin model and a painting delegate under Qt's tree view. The model answers for counts, header
 * data and display text, while the delegate and the caption search read rows through RowData.
 * RowData calls OwnerData and remembers the last row asked, so that memory has to be dropped when
 * the count or a row's contents change. Selection and focus live in Qt's selection model and
 * column widths in the header, with no second copy here. Key presses and header clicks pass
 * through virtual hooks, whose default is to raise the matching event.
 */
#include "ListViews.h"

#include "Application.h"
#include "ImageList.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

namespace vcl {

namespace {

// Pixels left free on both sides of a cell's text, inside what the pictures leave over.
constexpr int TextMargin = 2;

// The rows of a selection, ascending, each once.
std::vector<int> rowsOf(const QItemSelection& selection)
{
    // Ranges may overlap or cover the same row in different columns, so rows are gathered first
    // and then sorted and thinned: ranges 4..5 and 2..4 give 2, 3, 4, 5.
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selection)
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace

// The rows as Qt's views see them: every question about a row's looks goes
// to the list's RowData, asked only for what is painted.
class CustomListView::Model : public QAbstractItemModel {
public:
    // The list builds the model as its first member, before its count and columns exist, so this
    // constructor may store the pointer but must not read from the list.
    explicit Model(CustomListView* list) : QAbstractItemModel(list), m_list(list) {}

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        // Rows are flat: an index with a parent, or outside the current count and columns, is
        // answered with an invalid index.
        if (parent.isValid() || row < 0 || column < 0 || row >= m_list->m_count || column >= m_list->ColumnCount())
            return {};
        return createIndex(row, column);
    }
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_list->m_count; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_list->ColumnCount(); }
    bool hasChildren(const QModelIndex& parent = {}) const override { return !parent.isValid(); }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // ItemNeverHasChildren tells the tree view that it need not look for children under a row.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The other roles stay empty because the delegate takes colours and pictures straight from
        // RowData.
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        const ListRowData row = m_list->RowData(index.row());
        // Column 3 reads SubItems[2]; value() gives an empty string when the owner supplied fewer
        // sub-items.
        return index.column() == 0 ? row.Caption : row.SubItems.value(index.column() - 1);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_list->ColumnCount())
            return {};
        const ListColumn* column = m_list->Column(section);
        if (role == Qt::DisplayRole)
            return column->Caption();
        if (role == Qt::DecorationRole && m_list->m_smallImages && column->ImageIndex() >= 0)
            return m_list->m_smallImages->Icon(column->ImageIndex());
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }

    // The count changes by inserting or removing rows at the end, so the
    // selection of the rows that stay is kept.
    void setCount(int count)
    {
        // The count must change between the begin and end calls, because views read rowCount
        // during both. Going from 10 to 7 removes rows 7..9, going back inserts 7..9, and an equal
        // count signals nothing.
        const int old = m_list->m_count;
        if (count > old) {
            beginInsertRows({}, old, count - 1);
            m_list->m_count = count;
            endInsertRows();
        } else if (count < old) {
            beginRemoveRows({}, count, old - 1);
            m_list->m_count = count;
            endRemoveRows();
        }
    }
    void rowsChanged(int first, int last)
    {
        // Without columns the last column would be -1 and no valid range could be named. The rows
        // are not checked here; UpdateItems has already clamped them.
        if (m_list->ColumnCount() > 0)
            emit dataChanged(createIndex(first, 0), createIndex(last, m_list->ColumnCount() - 1));
    }
    void headerChanged(int column) { emit headerDataChanged(Qt::Horizontal, column, column); }

    using QAbstractItemModel::beginInsertColumns;
    using QAbstractItemModel::endInsertColumns;

private:
    CustomListView* m_list;
};

// Paints a cell from the row's data; a row's size never asks for its data.
class CustomListView::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(CustomListView* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The width is left at 0 since columns keep their given widths; the height depends on the
        // font and image lists alone.
        return {0, m_list->RowHeight()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        const bool unfocused = !m_list->hasFocus();
        // Selection always covers whole rows in the selection model; what is highlighted is
        // decided here, by taking the state away from cells that should look unselected.
        if ((m_list->m_hideSelection && unfocused) || (!m_list->m_rowSelect && index.column() > 0))
            opt.state &= ~QStyle::State_Selected;
        if (!m_list->m_rowSelect && index.column() > 0)
            opt.state &= ~QStyle::State_HasFocus;
        // Each cell of a row comes through here, and RowData's memory of the last row keeps that
        // to one question to the owner when the cells are painted in succession.
        const ListRowData row = m_list->RowData(index.row());
        // Two rectangles part ways here: opt.rect is where the highlight goes, while rect shrinks
        // from the left as pictures are placed.
        QRect rect = opt.rect;
        QStyle* style = m_list->style();
        const ImageList* states = index.column() == 0 ? m_list->m_stateImages : nullptr;
        const ImageList* images = index.column() == 0 ? m_list->m_smallImages : nullptr;
        if (states && !m_list->m_rowSelect)
            opt.rect.setLeft(rect.left() + states->Width()); // the highlight starts after the state image
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, m_list);
        const auto drawPicture = [&](const ImageList* list, int imageIndex, int left) {
            const QPixmap picture = list->GetBitmap(imageIndex);
            // A null picture draws nothing, yet the callers below still move rect on, so captions
            // stay aligned between rows with and without a picture.
            if (!picture.isNull())
                painter->drawPixmap(left, rect.top() + (rect.height() - list->Height()) / 2, picture);
        };
        if (states) {
            drawPicture(states, row.StateIndex, rect.left());
            rect.setLeft(rect.left() + states->Width());
        }
        // With a cell starting at 0 and both image lists 16 wide, the state image is drawn at 0,
        // the small image at 17, and the text starts at 33 + 2 = 35.
        if (images) {
            drawPicture(images, row.ImageIndex, rect.left() + 1);
            rect.setLeft(rect.left() + images->Width() + 1);
        }
        const QString text = index.column() == 0 ? row.Caption : row.SubItems.value(index.column() - 1);
        // Read from the adjusted state, so a cell whose highlight was taken away also gets its
        // normal text colour.
        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = m_list->isEnabled() ? (unfocused ? QPalette::Inactive : QPalette::Active)
                                                              : QPalette::Disabled;
        QColor colour = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        // The owner's colour gives way on a highlighted cell, where the palette's highlighted-text
        // colour is used.
        if (!selected && row.TextColor.isValid())
            colour = row.TextColor;
        const QRect textRect = rect.adjusted(TextMargin, 0, -TextMargin, 0);
        painter->save();
        painter->setPen(colour);
        painter->setFont(opt.font);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
        // The frame is drawn once per row, from column 0, and spans the full row in row-select
        // mode.
        if (opt.state & QStyle::State_HasFocus && index.column() == 0) {
            QStyleOptionFocusRect focus;
            // Copies just the base part shared by style options, such as state and palette; the
            // rectangle is then replaced.
            focus.QStyleOption::operator=(opt);
            focus.rect = m_list->m_rowSelect ? m_list->RowRect(index.row()) : opt.rect;
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_list);
        }
    }

private:
    CustomListView* m_list;
};

// ---------------------------------------------------------------- ListColumn

void ListColumn::SetCaption(const QString& caption)
{
    // Store before notifying: the header asks the model for the caption again in response.
    m_caption = caption;
    m_list->columnChanged(m_index);
}

// The header section holds the width, so a column the user has dragged reports its new size.
int ListColumn::Width() const { return m_list->header()->sectionSize(m_index); }

void ListColumn::SetWidth(int width) { m_list->header()->resizeSection(m_index, width); }

void ListColumn::SetImageIndex(int index)
{
    m_imageIndex = index;
    m_list->columnChanged(m_index);
}

// ---------------------------------------------------------------- CustomListView

CustomListView::CustomListView(QWidget* owner) : QTreeView(owner), m_model(new Model(this))
{
    // Installing the model also creates the selection model that the selection and focus methods
    // below rely on.
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    // Lets the view take one row's height for all of them, which holds because sizeHint gives the
    // same height for each.
    setUniformRowHeights(true);
    // Makes the vertical scroll bar count in rows; TopRow and SetTopRow use its value directly as
    // a row number.
    setVerticalScrollMode(ScrollPerItem);
    setIndentation(0);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setAllColumnsShowFocus(false);
    setTextElideMode(Qt::ElideRight);
    header()->setStretchLastSection(false);
    // RowRect joins the first and last columns, which covers the row only while the columns keep
    // their order.
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        guarded(this, [&] { ColClick(column); });
    });
}

CustomListView::~CustomListView() = default;

void CustomListView::SetItemCount(int count)
{
    // A negative count is treated as an empty list.
    count = std::max(count, 0);
    if (count == m_count)
        return;
    // Otherwise a remembered row 9 would survive going from 10 rows to 5 and back to 10, and show
    // its old data.
    forgetAskedRow();
    m_model->setCount(count);
}

void CustomListView::UpdateItems(int first, int last)
{
    // With 10 rows, a request for -3..20 becomes 0..9; a range that ends up empty is ignored.
    first = std::max(first, 0);
    last = std::min(last, m_count - 1);
    if (first > last)
        return;
    if (m_askedRow >= first && m_askedRow <= last)
        forgetAskedRow();
    m_model->rowsChanged(first, last);
}

ListRowData CustomListView::RowData(int row) const
{
    // Rows outside the list get default data, and the owner is not asked.
    if (row < 0 || row >= m_count)
        return {};
    if (row != m_askedRow) {
        // The owner fills a local object, so a nested request for another row cannot mix into this
        // one. After a failure, whatever was filled so far is remembered, and the row is not asked
        // again until it is forgotten or another row is read.
        ListRowData data;
        // Rows are asked for while painting: a failure goes to the application, never to Qt.
        auto* self = const_cast<CustomListView*>(this);
        guarded(self, [&] { self->OwnerData(row, data); });
        m_asked = std::move(data);
        m_askedRow = row;
    }
    return m_asked;
}

void CustomListView::OwnerData(int row, ListRowData& data) { OnData(this, row, data); }

ListColumn* CustomListView::Column(int index) const
{
    // An index outside the columns gives a null pointer, which callers must check.
    return index >= 0 && index < ColumnCount() ? m_columns[static_cast<std::size_t>(index)].get() : nullptr;
}

ListColumn* CustomListView::AddColumn(const QString& caption, int width)
{
    const int index = ColumnCount();
    // ColumnCount reads the vector's size, so the column has to be added between the begin and end
    // calls.
    m_model->beginInsertColumns({}, index, index);
    m_columns.emplace_back(new ListColumn(this, index));
    // Set directly, because SetCaption would announce a header change for a column the views do
    // not know yet.
    m_columns.back()->m_caption = caption;
    m_model->endInsertColumns();
    // The header has a section to size only after the insertion has ended.
    header()->resizeSection(index, width);
    // The vector holds pointers, so this address stays valid when later columns make it grow.
    return m_columns.back().get();
}

void CustomListView::columnChanged(int index) { m_model->headerChanged(index); }

void CustomListView::SetSmallImages(ImageList* images)
{
    // The bare pointer is kept, so the image list must outlive its use here. New images can change
    // the row height, hence the new layout.
    m_smallImages = images;
    layoutRows();
}

void CustomListView::SetStateImages(ImageList* images)
{
    m_stateImages = images;
    layoutRows();
}

void CustomListView::layoutRows()
{
    // Used when the row height may have changed: the view measures again, and the header is
    // repainted because its pictures come from the small images.
    forgetAskedRow();
    doItemsLayout();
    viewport()->update();
    header()->viewport()->update();
}

void CustomListView::SetRowSelect(bool rowSelect)
{
    m_rowSelect = rowSelect;
    setAllColumnsShowFocus(rowSelect);
    viewport()->update();
}

void CustomListView::SetMultiSelect(bool multi)
{
    m_multiSelect = multi;
    setSelectionMode(multi ? ExtendedSelection : SingleSelection);
}

void CustomListView::SetHideSelection(bool hide)
{
    m_hideSelection = hide;
    viewport()->update();
}

int CustomListView::RowHeight() const
{
    // The tallest of font, small images and state images, plus 2 pixels: a 15-pixel font with
    // 16-pixel images gives 18.
    int height = fontMetrics().height();
    if (m_smallImages)
        height = std::max(height, m_smallImages->Height());
    if (m_stateImages)
        height = std::max(height, m_stateImages->Height());
    return height + 2;
}

int CustomListView::Selected() const
{
    // Builds the full sorted row list on each call, as SelCount does, so the cost grows with the
    // selection.
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

bool CustomListView::IsRowSelected(int row) const
{
    return row >= 0 && row < m_count && selectionModel()->isRowSelected(row, {});
}

void CustomListView::SetRowSelected(int row, bool selected)
{
    // Leaving early when the state already matches also keeps the clearing below from deselecting
    // and reselecting the same row.
    if (row < 0 || row >= m_count || IsRowSelected(row) == selected)
        return;
    // The selection model adds to what is selected whatever the view's mode, so single selection
    // has to be enforced by hand.
    if (selected && !m_multiSelect)
        selectionModel()->clearSelection();
    setSelected(row, row, selected);
}

void CustomListView::setSelected(int first, int last, bool selected)
{
    if (ColumnCount() == 0)
        return;
    // The range spans all columns, because Qt counts a row as selected only when its whole width
    // is.
    const QItemSelection range(m_model->index(first, 0), m_model->index(last, ColumnCount() - 1));
    selectionModel()->select(range, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int CustomListView::SelCount() const { return static_cast<int>(SelectedRows().size()); }

std::vector<int> CustomListView::SelectedRows() const { return rowsOf(selectionModel()->selection()); }

void CustomListView::ClearSelection() { selectionModel()->clearSelection(); }

int CustomListView::ItemFocused() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CustomListView::SetItemFocused(int row)
{
    if (row < 0 || row >= m_count || ColumnCount() == 0)
        return;
    // NoUpdate moves the focus and leaves the selection as it is.
    selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
}

// A 100-pixel viewport with 18-pixel rows gives 5; one too low for a single row still gives 1.
int CustomListView::VisibleRowCount() const { return std::max(1, viewport()->height() / RowHeight()); }

int CustomListView::TopRow() const
{
    if (m_count == 0)
        return -1;
    // The bound keeps the answer on an existing row should the bar's value lie beyond the last
    // one.
    return std::min(verticalScrollBar()->value(), m_count - 1);
}

void CustomListView::SetTopRow(int row)
{
    // The scroll bar limits the value to its own range, so a row near the end may be shown without
    // becoming the top one.
    if (row >= 0 && row < m_count)
        verticalScrollBar()->setValue(row);
}

void CustomListView::MakeVisible(int row, bool partialOK)
{
    if (row < 0 || row >= m_count || ColumnCount() == 0)
        return;
    if (partialOK && viewport()->rect().intersects(RowRect(row)))
        return;
    scrollTo(m_model->index(row, 0), EnsureVisible);
}

QRect CustomListView::RowRect(int row) const
{
    if (row < 0 || row >= m_count || ColumnCount() == 0)
        return {};
    const QRect first = visualRect(m_model->index(row, 0));
    const QRect last = visualRect(m_model->index(row, ColumnCount() - 1));
    return first.united(last);
}

ListHitInfo CustomListView::GetHitTestInfoAt(const QPoint& pos) const
{
    ListHitInfo info;
    const QModelIndex index = indexAt(pos);
    // Points below the last row or right of the last column have no index and return the default
    // result, with Row at -1.
    if (!index.isValid())
        return info;
    info.Row = index.row();
    info.Bounds = RowRect(info.Row);
    const QRect caption = visualRect(m_model->index(info.Row, 0));
    const int stateWidth = m_stateImages ? m_stateImages->Width() : 0;
    if (m_stateImages)
        info.StateRect = QRect(caption.left(), caption.top(), stateWidth, caption.height());
    // With a caption cell from 0 and state images 16 wide, the selectable part starts at 16; in
    // row-select mode it includes the state image.
    info.SelectBounds = m_rowSelect ? info.Bounds : caption.adjusted(stateWidth, 0, 0, 0);
    // Without state images the rectangle is empty and contains no point, so this stays false.
    info.OnStateIcon = info.StateRect.contains(pos);
    return info;
}

int CustomListView::FindCaption(int startRow, const QString& text, bool wrap) const
{
    // Needed before the clamp, whose upper bound would be -1 in an empty list.
    if (m_count == 0)
        return -1;
    const QString wanted = text.toUpper();
    const int start = std::clamp(startRow, 0, m_count - 1);
    int row = start;
    // The start row is tested first. With 5 rows, a start at 3 and wrap set, the order is 3, 4, 0,
    // 1, 2. Each row visited may mean a question to the owner, so a miss walks the list.
    do {
        if (RowData(row).Caption.toUpper().startsWith(wanted))
            return row;
        if (++row >= m_count) {
            if (!wrap)
                return -1;
            row = 0;
        }
    } while (row != start);
    return -1;
}

int CustomListView::OwnerDataFind(const QString& text, int startRow, bool wrap)
{
    return FindCaption(startRow, text, wrap);
}

void CustomListView::ColClick(int column) { OnColumnClick(this, column); }

void CustomListView::KeyDown(int& key, ShortCut shift) { OnKeyDown(this, key, shift); }

void CustomListView::keyPressEvent(QKeyEvent* event)
{
    // A key for which virtualKey gives 0 skips KeyDown and goes straight to the tree view.
    int key = virtualKey(*event);
    if (key != 0) {
        guarded(this, [&] { KeyDown(key, shiftBits(event->modifiers())); });
        // Only a zero is acted on: any other change to the key is ignored, since the original
        // event is passed on.
        if (key == 0) {
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

// Typing extends the searched text while keys follow each other quickly; a
// new search starts after the current row, an extended one at it.
void CustomListView::keyboardSearch(const QString& search)
{
    if (search.isEmpty() || m_count == 0 || ColumnCount() == 0)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastSearchKey > QApplication::keyboardInputInterval())
        m_searchText.clear();
    m_lastSearchKey = now;
    m_searchText += search;
    const int current = std::max(ItemFocused(), 0);
    // With row 4 current, typing "b" searches from row 5, so repeating a letter after a pause
    // moves on. If that lands on row 7, adding "a" searches "ba" from row 7, which stays current
    // if it still fits. The remainder takes the last row back to 0.
    const int start = m_searchText.size() > 1 || ItemFocused() < 0 ? current : (current + 1) % m_count;
    const int row = OwnerDataFind(m_searchText, start, true);
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row, 0);
    // Rows widens the selection to all columns, matching what IsRowSelected checks.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index, EnsureVisible);
}

void CustomListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // The changed ranges are compared with the selection as it stands now, so a row is reported
    // only if it really has that state, even when an earlier handler changed the selection.
    const auto tell = [this](const QItemSelection& ranges, bool state) {
        for (int row : rowsOf(ranges))
            if (IsRowSelected(row) == state)
                OnSelectItem(this, row, state);
    };
    // Deselected rows are told first, so moving a single selection reports the old row before the
    // new one.
    tell(deselected, false);
    tell(selected, true);
}

void CustomListView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    // Focus changes the colour group and, with HideSelection, whether the highlight shows, so the
    // whole viewport is repainted.
    viewport()->update();
}

void CustomListView::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void CustomListView::changeEvent(QEvent* event)
{
    QTreeView::changeEvent(event);
    // Both can change the font metrics that RowHeight is computed from.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        layoutRows();
}

} // namespace vcl
