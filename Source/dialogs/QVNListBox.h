#pragma once
// A list box whose window holds no strings at all: the strings, each with a
// check state and an enabled flag, live in the control's own list; the
// window knows only how many there are and asks for the items it draws.
// Optional check boxes (unchecked, checked, grayed), incremental search by
// typing, and a horizontal scroll range that follows the longest string.
#include "vcl/ListBoxes.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TCustomQVNVListBox;

using TVssScrollEvent = std::function<void(QObject* Sender, vcl::Message& Msg)>;
using TVssWhellEvent = std::function<void(QObject* Sender, vcl::Message& Msg)>;

// The strings of the list box. Each has a check state (0 unchecked,
// 1 checked, 2 grayed) and an enabled flag; a new string is unchecked and
// enabled. The list knows its longest string (by length). Every change of
// the strings sets the list box's item count, except between BeginUpdate and
// EndUpdate, which sets it once. Bad indexes raise vcl::EListError.
class TVListBoxStrings {
public:
    explicit TVListBoxStrings(TCustomQVNVListBox* ListBox);

    int Count() const { return int(FEntries.size()); }
    QString Strings(int Index) const;
    void SetStrings(int Index, const QString& S);
    // Appends (or, when sorted, inserts in order); gives the string's index.
    int Add(const QString& S);
    void AddStrings(const QStringList& Strings);
    // Refused on a sorted list.
    void Insert(int Index, const QString& S);
    void Delete(int Index);
    void Clear();
    // The first string equal to S ignoring case, or -1.
    int IndexOf(const QString& S) const;

    // Kept in order ignoring case; turning it on sorts the strings.
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);

    int State(int Index) const;
    void SetState(int Index, int State);
    bool Enabled(int Index) const;
    void SetEnabled(int Index, bool Value);

    // Length and index of the longest string (-1 when there are none).
    int LongestLength() const { return FLongestLength; }
    int LongestIndex() const { return FLongestIndex; }

    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

private:
    friend class TCustomQVNVListBox;
    struct TEntry {
        QString Text;
        int State = 0;
        bool Enabled = true;
    };

    const TEntry& Entry(int Index) const;
    TEntry& Entry(int Index);
    void InsertEntry(int Index, const QString& S);
    void FindLongest();
    void Changed();

    TCustomQVNVListBox* FListBox;
    std::vector<TEntry> FEntries;
    bool FSorted = false;
    int FLongestLength = 0;
    int FLongestIndex = -1;
    int FUpdateCount = 0;
};

class TCustomQVNVListBox : public vcl::VirtualListBox {
    Q_OBJECT
public:
    explicit TCustomQVNVListBox(QWidget* Owner = nullptr);

    TVListBoxStrings& Items() { return FItems; }
    const TVListBoxStrings& Items() const { return FItems; }

    bool CheckBoxes() const { return FCheckBoxes; }
    void SetCheckBoxes(bool Value);
    // A click on an unchecked box makes it grayed before checked.
    bool AllowGrayed = false;
    // The number of checked items.
    int ChkCount() const;

    bool Sorted() const { return FItems.Sorted(); }
    void SetSorted(bool Value) { FItems.SetSorted(Value); }

    void Clear() { FItems.Clear(); }
    // The caret with multiple selection, else the selected item.
    int ItemIndex() const { return CaretIndex(); }
    void SetItemIndex(int Index) { SetCaretIndex(Index); }
    // Raise vcl::EListError for an index the list does not have.
    bool Selected(int Index) const;
    void SetSelected(int Index, bool Value);
    // -1 outside the client area; else the item under the point, or when
    // none, -1 if Existing, otherwise the item count.
    int ItemAtPos(const QPoint& Pos, bool Existing) const;
    // For the index equal to the count: the last item's rectangle one row
    // further down; beyond it, an empty rectangle.
    QRect ItemRect(int Index) const;

    bool Checked(int Index) const { return FItems.State(Index) == 1; }
    int State(int Index) const { return FItems.State(Index); }
    void SetState(int Index, int State) { FItems.SetState(Index, State); }
    bool ItemEnabled(int Index) const { return FItems.Enabled(Index); }
    void SetItemEnabled(int Index, bool Value) { FItems.SetEnabled(Index, Value); }

    // Changing from one column to several recreates the window.
    void SetColumns(int Columns);
    // Width and height of the check boxes.
    QSize CheckBoxSize() const { return FCheckBoxSize; }
    // The typed text the incremental search looks for.
    QString SearchText() const { return FSearchText; }

    vcl::Event<void(QObject* Sender)> OnClickCheck;

protected:
    void CreateWnd() override;
    void DestroyWnd() override;
    void DrawItem(int Index, const QRect& Rect, vcl::OwnerDrawState State) override;
    void MouseDownOnItem(int Index, const QPoint& Pos, Qt::KeyboardModifiers Modifiers) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    friend class TVListBoxStrings;
    void StringsChanged();
    void UpdateHorizontalExtent();
    void UpdateColumnWidth();
    QRect CheckBoxArea(int Index) const;
    void ToggleCheck(int Index);
    void Search();

    TVListBoxStrings FItems;
    bool FCheckBoxes = false;
    QSize FCheckBoxSize;
    QString FSearchText;
    int FSavedTopIndex = -1;
    int FSavedItemIndex = -1;
};

// The list box as forms use it: 121 by 97 pixels, a tab stop, a single
// border and extended selection.
class TQVNListBox : public TCustomQVNVListBox {
    Q_OBJECT
public:
    explicit TQVNListBox(QWidget* Owner = nullptr);
};
