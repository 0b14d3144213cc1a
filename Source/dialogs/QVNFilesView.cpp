/*
 * Keeps two parallel vectors, FFiles and FCache, in which a row number finds the file's item and
 * its text. A change of project, path, filter or database ends in Reload, which fills FFiles and
 * leaves empty slots in FCache. OwnerData then fills a slot through FetchRow when the view asks
 * for that row. ColClick reads the remaining slots and permutes both vectors alike, so a row
 * number stays valid for both.
 */
#include "QVNFilesView.h"

#include "SourceSafeTypeLib_TLB.h"

TQVNFilesView::TQVNFilesView(QWidget* Owner)
    : vcl::CustomListView(Owner), FDatabaseLink(this, [this] {
          // The item belongs to the previous database, so it goes before Reload; the path stays
          // and is looked up in the new one.
          FProject.reset();
          Reload();
      })
{
    setProperty("vclClassName", QStringLiteral("TQVNFilesView"));
    SetRowSelect(true);
}

TQVNFilesView::~TQVNFilesView() = default;

void TQVNFilesView::SetVSSProjectPath(const QString& Value)
{
    if (Value == FProjectPath)
        return;
    FProjectPath = Value;
    FProject.reset();
    Reload();
}

void TQVNFilesView::SetIncludeDeleted(bool Value)
{
    if (Value == FIncludeDeleted)
        return;
    FIncludeDeleted = Value;
    Reload();
}

void TQVNFilesView::SetSortAscendImageIndex(int Value)
{
    FSort.AscendImageIndex = Value;
    FSort.ShowImage(*this);
}

void TQVNFilesView::SetSortDescendImageIndex(int Value)
{
    FSort.DescendImageIndex = Value;
    FSort.ShowImage(*this);
}

void TQVNFilesView::SetProject(const std::shared_ptr<IVSSItem>& Item)
{
    FProject = Item;
    // Without an item the path is empty too, so OpenProject finds nothing to open and the list
    // ends up empty.
    FProjectPath = Item ? QString::fromStdString(Item->Spec()) : QString();
    Reload();
}

std::shared_ptr<IVSSItem> TQVNFilesView::OpenProject()
{
    if (!FProject) {
        auto database = FDatabaseLink.ActiveDatabase();
        if (FProjectPath.isEmpty() || !database)
            return nullptr;
        try {
            FProject = database->VSSItem(FProjectPath.toStdString(), false);
        } catch (const VSSError&) {
            // Missing, or the database is offline: no files.
            return nullptr;
        }
    }
    if (FProject && FProject->Type() != VSSITEM_PROJECT) {
        // Dropped before the throw, so a file's item is not kept as the open project.
        FProject.reset();
        throw EVSSFilesView("VssProject must be a SourceSafe project");
    }
    return FProject;
}

void TQVNFilesView::Reload()
{
    setUpdatesEnabled(false);
    SetItemCount(0);
    FCache.clear();
    FFiles.clear();
    // The fresh listing comes in the project's own order, so the sort mark must go.
    FSort.Reset(*this);
    try {
        if (auto project = OpenProject()) {
            auto children = project->Items(FIncludeDeleted);
            const int count = children->Count();
            // SourceSafe collections count from 1.
            for (int i = 1; i <= count; ++i) {
                auto child = children->Item(i);
                if (child->Type() == VSSITEM_FILE)
                    FFiles.push_back(std::move(child));
            }
        }
    } catch (...) {
        // Without this the view would stay unpainted after a failed listing.
        setUpdatesEnabled(true);
        throw;
    }
    // Null slots mean not read yet; they must exist before the new count makes the view ask for
    // rows.
    FCache.resize(FFiles.size());
    SetItemCount(static_cast<int>(FFiles.size()));
    setUpdatesEnabled(true);
}

const TCachedFileItem& TQVNFilesView::FetchRow(int Row)
{
    std::unique_ptr<TCachedFileItem>& entry = FCache[static_cast<std::size_t>(Row)];
    if (!entry) {
        entry = std::make_unique<TCachedFileItem>();
        entry->VSSItem = FFiles[static_cast<std::size_t>(Row)];
        entry->Caption = QString::fromStdString(entry->VSSItem->Name());
        OnItemDataNeeded(entry->SubItems, entry->VSSItem, entry->ImageIndex);
    }
    return *entry;
}

void TQVNFilesView::OwnerData(int Row, vcl::ListRowData& Data)
{
    if (Row < 0 || Row >= static_cast<int>(FCache.size()))
        return;
    const TCachedFileItem& entry = FetchRow(Row);
    Data.Caption = entry.Caption;
    Data.SubItems = entry.SubItems;
    Data.ImageIndex = entry.ImageIndex;
}

std::shared_ptr<IVSSItem> TQVNFilesView::ItemOfRow(int Row) const
{
    return Row >= 0 && Row < static_cast<int>(FFiles.size()) ? FFiles[static_cast<std::size_t>(Row)] : nullptr;
}

std::shared_ptr<IVSSItem> TQVNFilesView::SelectedItem() const { return ItemOfRow(Selected()); }

void TQVNFilesView::SortByColumn(int Column) { ColClick(Column); }

// Sorts the rows themselves, so every row is read first.
void TQVNFilesView::ColClick(int Column)
{
    if (ItemCount() > 0 && Column >= 0 && Column < ColumnCount()) {
        // Click settles FSort.Column and FSort.Descending, which the sort below reads.
        FSort.Click(*this, Column);
        std::vector<int> order(FCache.size());
        for (std::size_t row = 0; row < order.size(); ++row) {
            order[row] = static_cast<int>(row);
            FetchRow(static_cast<int>(row));
        }
        QVNSortItems(
            order, [this](int Row) -> const TCachedListItem& { return *FCache[static_cast<std::size_t>(Row)]; },
            FSort.Column, FSort.Descending, OnCompareItems);
        std::vector<std::unique_ptr<TCachedFileItem>> sorted(FCache.size());
        for (std::size_t row = 0; row < order.size(); ++row) {
            // order[row] is the old row that moves here: with order {2, 0, 1} the old row 2 comes
            // first.
            sorted[row] = std::move(FCache[static_cast<std::size_t>(order[row])]);
            FFiles[row] = sorted[row]->VSSItem;
        }
        FCache = std::move(sorted);
        // The selection goes by row and would now mark other files.
        ClearSelection();
        UpdateItems(0, ItemCount() - 1);
    }
    vcl::CustomListView::ColClick(Column);
}
