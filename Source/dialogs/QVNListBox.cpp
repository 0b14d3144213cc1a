/*
 * Stores strings with their check states and enabled flags in TVListBoxStrings and draws them on
 * request in a virtual list box. Changes to the strings run through Changed, which outside an
 * update block calls StringsChanged to set the window's count and scroll range; flag changes
 * merely repaint the item. The strings object keeps the index of its longest text up to date, so
 * the scroll range needs a single measurement. Mouse and keyboard input toggles check boxes, moves
 * the caret to typed text or goes on to the base class.
 */
#include "QVNListBox.h"

#include "vcl/Application.h"
#include "vcl/Exceptions.h"
#include "vcl/Keys.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

// ---------------------------------------------------------------- TVListBoxStrings

TVListBoxStrings::TVListBoxStrings(TCustomQVNVListBox* ListBox) : FListBox(ListBox) {}

const TVListBoxStrings::TEntry& TVListBoxStrings::Entry(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw vcl::EListError::IndexError(Index);
    return FEntries[size_t(Index)];
}

TVListBoxStrings::TEntry& TVListBoxStrings::Entry(int Index)
{
    // Casting const away is legal here because this overload runs on a non-const object.
    return const_cast<TEntry&>(std::as_const(*this).Entry(Index));
}

QString TVListBoxStrings::Strings(int Index) const { return Entry(Index).Text; }

void TVListBoxStrings::SetStrings(int Index, const QString& S)
{
    // Noted before the text changes, since a shortened longest string forces a full scan. With
    // lengths 5, 9 and 7, cutting the second to 4 makes the third the longest.
    const bool wasLongest = Index == FLongestIndex;
    Entry(Index).Text = S;
    if (S.size() > FLongestLength) {
        FLongestLength = int(S.size());
        FLongestIndex = Index;
    } else if (wasLongest) {
        FindLongest();
    }
    Changed();
}

int TVListBoxStrings::Add(const QString& S)
{
    int index = Count();
    // upper_bound puts a new string behind those equal to it ignoring case: "B" added to a, b, c
    // gets index 2.
    if (FSorted)
        index = int(std::upper_bound(FEntries.begin(), FEntries.end(), S,
                                     [](const QString& s, const TEntry& e) {
                                         return s.compare(e.Text, Qt::CaseInsensitive) < 0;
                                     }) -
                    FEntries.begin());
    InsertEntry(index, S);
    return index;
}

void TVListBoxStrings::AddStrings(const QStringList& Strings)
{
    BeginUpdate();
    for (const QString& s : Strings)
        Add(s);
    EndUpdate();
}

void TVListBoxStrings::Insert(int Index, const QString& S)
{
    if (FSorted)
        throw vcl::EListError("Operation not allowed on sorted string list");
    if (Index < 0 || Index > Count())
        throw vcl::EListError::IndexError(Index);
    InsertEntry(Index, S);
}

void TVListBoxStrings::InsertEntry(int Index, const QString& S)
{
    FEntries.insert(FEntries.begin() + Index, TEntry{S});
    // The longest string moves up with the others at or behind the insertion point: at 2 it
    // becomes 3 after an insert at 0. This must precede the length check below, which may name the
    // new string instead.
    if (FLongestIndex >= Index)
        ++FLongestIndex;
    if (S.size() > FLongestLength) {
        FLongestLength = int(S.size());
        FLongestIndex = Index;
    }
    Changed();
}

void TVListBoxStrings::Delete(int Index)
{
    // Called for its bounds check alone, which throws before anything is erased.
    Entry(Index);
    FEntries.erase(FEntries.begin() + Index);
    // Losing the longest string needs a scan for its successor; losing one before it just shifts
    // the index.
    if (Index == FLongestIndex)
        FindLongest();
    else if (Index < FLongestIndex)
        --FLongestIndex;
    Changed();
}

void TVListBoxStrings::Clear()
{
    FEntries.clear();
    FLongestLength = 0;
    FLongestIndex = -1;
    Changed();
}

int TVListBoxStrings::IndexOf(const QString& S) const
{
    for (int i = 0; i < Count(); ++i)
        if (FEntries[size_t(i)].Text.compare(S, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TVListBoxStrings::SetSorted(bool Value)
{
    if (Value == FSorted)
        return;
    FSorted = Value;
    // Turning sorting off leaves the strings in their present order.
    if (!FSorted)
        return;
    std::stable_sort(FEntries.begin(), FEntries.end(), [](const TEntry& a, const TEntry& b) {
        return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
    });
    // Sorting moved the entries, so the stored index no longer fits.
    FindLongest();
    Changed();
}

int TVListBoxStrings::State(int Index) const { return Entry(Index).State; }

void TVListBoxStrings::SetState(int Index, int State)
{
    // Values outside 0 to 2 are pulled to the nearer end: 5 becomes 2, -3 becomes 0.
    Entry(Index).State = std::clamp(State, 0, 2);
    FListBox->InvalidateItem(Index);
}

bool TVListBoxStrings::Enabled(int Index) const { return Entry(Index).Enabled; }

void TVListBoxStrings::SetEnabled(int Index, bool Value)
{
    Entry(Index).Enabled = Value;
    FListBox->InvalidateItem(Index);
}

// The first of several equally long strings wins. Empty strings do not count, so a list of nothing
// else gives index -1.
void TVListBoxStrings::FindLongest()
{
    FLongestLength = 0;
    FLongestIndex = -1;
    for (int i = 0; i < Count(); ++i)
        if (FEntries[size_t(i)].Text.size() > FLongestLength) {
            FLongestLength = int(FEntries[size_t(i)].Text.size());
            FLongestIndex = i;
        }
}

void TVListBoxStrings::BeginUpdate() { ++FUpdateCount; }

void TVListBoxStrings::EndUpdate()
{
    // Update blocks may nest: the outermost EndUpdate reports the change. The test for a positive
    // count makes a surplus call harmless to the counter.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Changed();
}

void TVListBoxStrings::Changed()
{
    if (!Updating())
        FListBox->StringsChanged();
}

// ---------------------------------------------------------------- TCustomQVNVListBox

TCustomQVNVListBox::TCustomQVNVListBox(QWidget* Owner) : vcl::VirtualListBox(Owner), FItems(this)
{
    // The system's sheet holds four boxes across and three down.
    const QSize sheet = vcl::checkBoxBitmapSize(this);
    FCheckBoxSize = QSize(sheet.width() / 4, sheet.height() / 3);
}

void TCustomQVNVListBox::StringsChanged()
{
    SetCount(FItems.Count());
    UpdateHorizontalExtent();
    viewport()->update();
}

void TCustomQVNVListBox::UpdateHorizontalExtent()
{
    const int longest = FItems.LongestIndex();
    const int width = longest < 0 ? 0 : fontMetrics().horizontalAdvance(FItems.Strings(longest));
    // A 200 pixel text with 13 pixel boxes gives 200 + 64 + 13 = 277; an empty list without boxes
    // gives 64.
    SetHorizontalExtent(width + 64 + (FCheckBoxes ? FCheckBoxSize.width() : 0));
}

void TCustomQVNVListBox::SetCheckBoxes(bool Value)
{
    if (Value == FCheckBoxes)
        return;
    FCheckBoxes = Value;
    UpdateHorizontalExtent();
    viewport()->update();
}

int TCustomQVNVListBox::ChkCount() const
{
    // Grayed items have state 2 and are not counted.
    return int(std::count_if(FItems.FEntries.begin(), FItems.FEntries.end(),
                             [](const TVListBoxStrings::TEntry& e) { return e.State == 1; }));
}

bool TCustomQVNVListBox::Selected(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw vcl::EListError::IndexError(Index);
    return vcl::VirtualListBox::Selected(Index);
}

void TCustomQVNVListBox::SetSelected(int Index, bool Value)
{
    if (Index < 0 || Index >= Count())
        throw vcl::EListError::IndexError(Index);
    vcl::VirtualListBox::SetSelected(Index, Value);
}

int TCustomQVNVListBox::ItemAtPos(const QPoint& Pos, bool Existing) const
{
    if (!viewport()->rect().contains(Pos))
        return -1;
    const int item = ItemAt(Pos);
    if (item >= 0)
        return item;
    return Existing ? -1 : Count();
}

QRect TCustomQVNVListBox::ItemRect(int Index) const
{
    // Index 0 goes to the base class even for an empty list, so the branch for the count below
    // cannot ask for item -1.
    if (Index == 0 || Index < Count())
        return vcl::VirtualListBox::ItemRect(Index);
    if (Index == Count())
        return vcl::VirtualListBox::ItemRect(Index - 1).translated(0, ItemHeight());
    return {};
}

void TCustomQVNVListBox::SetColumns(int Columns)
{
    vcl::VirtualListBox::SetColumns(Columns);
    UpdateColumnWidth();
}

void TCustomQVNVListBox::UpdateColumnWidth()
{
    // Zero columns would divide by zero. A width of 100 with 2 columns gives (100 + 2 - 3) / 2 =
    // 49; the result is kept at 1 or more for very narrow boxes.
    if (Columns() > 0)
        SetColumnWidth(std::max(1, (width() + Columns() - 3) / Columns()));
}

void TCustomQVNVListBox::resizeEvent(QResizeEvent* Event)
{
    vcl::VirtualListBox::resizeEvent(Event);
    UpdateColumnWidth();
}

void TCustomQVNVListBox::DestroyWnd()
{
    // CreateWnd reads these two back, so scroll position and caret survive a recreated window.
    FSavedTopIndex = TopIndex();
    FSavedItemIndex = ItemIndex();
}

void TCustomQVNVListBox::CreateWnd()
{
    vcl::VirtualListBox::CreateWnd();
    // The count must be set before the top index and caret are restored, since both refer to items
    // the new window has to know.
    SetCount(FItems.Count());
    UpdateHorizontalExtent();
    UpdateColumnWidth();
    if (FSavedTopIndex >= 0)
        SetTopIndex(FSavedTopIndex);
    if (FSavedItemIndex >= 0)
        SetItemIndex(FSavedItemIndex);
    // Back to -1, so the saved position is used once.
    FSavedTopIndex = FSavedItemIndex = -1;
}

// ---------------------------------------------------------------- drawing

QRect TCustomQVNVListBox::CheckBoxArea(int Index) const
{
    const QRect item = vcl::VirtualListBox::ItemRect(Index);
    return QRect(item.left(), item.top(), FCheckBoxSize.width() + 2, item.height());
}

void TCustomQVNVListBox::DrawItem(int Index, const QRect& Rect, vcl::OwnerDrawState State)
{
    QPainter& canvas = *Canvas();
    const bool enabled = isEnabled() && FItems.Enabled(Index);
    QRect textRect = Rect;
    if (FCheckBoxes) {
        const QRect area = CheckBoxArea(Index);
        // QRect::right() is the last pixel inside the area, so the text starts one further: an
        // area 15 wide from 0 ends at 14 and the text begins at 15.
        textRect.setLeft(area.right() + 1);
        canvas.fillRect(area, palette().base());
        const QRect box = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, FCheckBoxSize, area);
        const int state = FItems.State(Index);
        canvas.save();
        // The clip cuts off the drawn box's own edge, and the dark rectangle below replaces it.
        // For a 13 pixel box at 0 the clip keeps pixels 2 to 10 and the frame falls on 1 and 11,
        // because drawRect with a one pixel pen reaches one pixel past the rectangle.
        canvas.setClipRect(box.adjusted(2, 2, -2, -2));
        vcl::drawCheckBox(canvas, this, box,
                          state == 1   ? Qt::Checked
                          : state == 2 ? Qt::PartiallyChecked
                                       : Qt::Unchecked,
                          enabled);
        canvas.restore();
        canvas.save();
        canvas.setPen(palette().color(QPalette::Dark));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(box.adjusted(1, 1, -2, -2));
        canvas.restore();
    }
    // Set before the event, so a handler that draws with the canvas pen gets the disabled colour
    // as well.
    if (!enabled)
        canvas.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    if (OnDrawItem) {
        vcl::guarded(this, [&] { OnDrawItem(this, Index, textRect, State); });
    } else {
        canvas.fillRect(textRect, canvas.brush());
        canvas.drawText(textRect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        FItems.Strings(Index));
    }
    if (State & vcl::odFocused)
        DrawFocusRect(textRect);
}

// ---------------------------------------------------------------- the user

void TCustomQVNVListBox::ToggleCheck(int Index)
{
    if (!FItems.Enabled(Index))
        return;
    // Written straight into the entry instead of through SetState, so that just the box is
    // repainted and not the whole item.
    int& state = FItems.Entry(Index).State;
    // With AllowGrayed the states run 0, 2, 1, 0; without it 0, 1, 0. A grayed item becomes
    // checked in either case.
    state = state == 0 ? (AllowGrayed ? 2 : 1) : state == 1 ? 0 : 1;
    InvalidateRect(CheckBoxArea(Index));
    vcl::guarded(this, [&] { OnClickCheck(this); });
}

void TCustomQVNVListBox::MouseDownOnItem(int Index, const QPoint& Pos, Qt::KeyboardModifiers Modifiers)
{
    // A click on a box toggles it and then goes on to select or drag like a click on the text.
    if (FCheckBoxes && Index >= 0 && CheckBoxArea(Index).contains(Pos))
        ToggleCheck(Index);
    const bool automatic = DragMode == vcl::DragMode::dmAutomatic;
    // A press on the selection drags it as it stands (Shift alone extends
    // the selection instead).
    if (automatic && MultiSelect() && Modifiers != Qt::ShiftModifier && Index >= 0 &&
        vcl::VirtualListBox::Selected(Index)) {
        // Leaving before ClickSelect keeps a multiple selection whole for the drag.
        BeginDrag(false);
        return;
    }
    if (Index >= 0) {
        ClickSelect(Index, Modifiers);
        ChangedByUser();
    }
    // With multiple selection, Shift and Ctrl clicks change the selection and start no drag.
    if (automatic && !(MultiSelect() && (Modifiers & (Qt::ShiftModifier | Qt::ControlModifier))))
        BeginDrag(false);
}

void TCustomQVNVListBox::Search()
{
    // Scans from the top, so the first match wins wherever the caret is; without a match the caret
    // stays.
    for (int i = 0; i < FItems.Count(); ++i)
        if (FItems.FEntries[size_t(i)].Text.startsWith(FSearchText, Qt::CaseInsensitive)) {
            MoveCaretTo(i, Qt::NoModifier);
            return;
        }
}

void TCustomQVNVListBox::keyPressEvent(QKeyEvent* Event)
{
    const int key = vcl::virtualKey(*Event);
    if (key == vcl::VK_BACK) {
        // Shortens the typed text without searching again; chop on an empty text does nothing.
        FSearchText.chop(1);
        return;
    }
    if (FCheckBoxes && key == vcl::VK_SPACE && Event->modifiers() == Qt::NoModifier) {
        if (ItemIndex() >= 0)
            ToggleCheck(ItemIndex());
        return;
    }
    // A modifier pressed on its own is part of typing, not a stop.
    const bool modifierAlone = key == vcl::VK_SHIFT || key == vcl::VK_CONTROL || key == vcl::VK_MENU;
    // Virtual key codes below 47 include Enter (13), Escape (27) and the arrows (37 to 40), which
    // end the typed search; letters start at 65.
    if (key < 47 && key != vcl::VK_SPACE && !modifierAlone)
        FSearchText.clear();
    const QString text = Event->text();
    if (key != vcl::VK_ESCAPE && text.size() == 1 && text[0].isPrint() &&
        !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        FSearchText += text;
        Search();
        // Other typed characters stop here; a space also goes on to the base class as a list key.
        if (key != vcl::VK_SPACE)
            return;
    }
    vcl::VirtualListBox::keyPressEvent(Event);
}

// ---------------------------------------------------------------- TQVNListBox

TQVNListBox::TQVNListBox(QWidget* Owner) : TCustomQVNVListBox(Owner)
{
    resize(121, 97);
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    SetExtendedSelect(true);
}
