#pragma once
// The files of one SourceSafe project, for the explorer. Listing keeps only
// which children are files; a file's name and details are read when its row
// is first shown, since every question to SourceSafe is slow. Sorting is the
// one thing that reads every row. The list reloads whenever its database
// component opens, closes or takes over another database.
#include "QVNListView.h"
#include "QVNVSSDb.h"

#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

class IVSSItem;

class EVSSFilesView : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file's row: its name as caption, the details, its picture and its item.
struct TCachedFileItem : TCachedListItem {
    int ImageIndex = -1;
    std::shared_ptr<IVSSItem> VSSItem;
};

using TItemDataNeededEvent = void(QStringList& SubItems, const std::shared_ptr<IVSSItem>& VSSItem, int& ImageIndex);

class TQVNFilesView : public vcl::CustomListView {
    Q_OBJECT
public:
    explicit TQVNFilesView(QWidget* Owner = nullptr);
    ~TQVNFilesView() override;

    TVSSDatabase* GetVSSDatabase() const { return FDatabaseLink.Get(); }
    void SetVSSDatabase(TVSSDatabase* Value) { FDatabaseLink.Set(Value); }
    QString GetVSSProjectPath() const { return FProjectPath; }
    // Reloads; a file's path raises EVSSFilesView.
    void SetVSSProjectPath(const QString& Value);
    bool GetIncludeDeleted() const { return FIncludeDeleted; }
    void SetIncludeDeleted(bool Value);
    int GetSortAscendImageIndex() const { return FSort.AscendImageIndex; }
    void SetSortAscendImageIndex(int Value);
    int GetSortDescendImageIndex() const { return FSort.DescendImageIndex; }
    void SetSortDescendImageIndex(int Value);

    vcl::Event<TItemDataNeededEvent> OnItemDataNeeded;
    vcl::Event<TOnCompareItems> OnCompareItems;

    // Shows the files of a project item, taking its path.
    void SetProject(const std::shared_ptr<IVSSItem>& Item);
    // The selected row's file item (null when none is selected).
    std::shared_ptr<IVSSItem> SelectedItem() const;
    std::shared_ptr<IVSSItem> ItemOfRow(int Row) const;
    // As a click on the column's header.
    void SortByColumn(int Column);

    // Lists the project's files again (the rows are read again when shown).
    void Reload();

protected:
    void OwnerData(int Row, vcl::ListRowData& Data) override;
    void ColClick(int Column) override;

private:
    std::shared_ptr<IVSSItem> OpenProject();
    const TCachedFileItem& FetchRow(int Row);

    TVSSDatabaseLink FDatabaseLink;
    QString FProjectPath;
    bool FIncludeDeleted = false;
    std::shared_ptr<IVSSItem> FProject;
    std::vector<std::shared_ptr<IVSSItem>> FFiles;
    std::vector<std::unique_ptr<TCachedFileItem>> FCache;
    TQVNSortState FSort;
};
