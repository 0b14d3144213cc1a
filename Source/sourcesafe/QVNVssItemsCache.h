#pragma once
// A session's cache of project items by SourceSafe path. An entry is served a
// limited number of times and then fetched again, so a project changed by
// somebody else is seen again before long.
#include "QVNContnrs.h"

#include <QString>
#include <memory>

class IVSSItem;

struct TCacheEntry {
    std::shared_ptr<IVSSItem> Item;
    int Uses = 0;
};

class TQVNVSSItemsCache {
public:
    // Serves made of one entry before it is fetched again.
    static constexpr int MaxUses = 100;

    TQVNVSSItemsCache();

    // The project of Spec while its entry is not worn out (the serve counts);
    // otherwise null.
    std::shared_ptr<IVSSItem> Serve(const QString& Spec);
    // Puts a freshly fetched project in place of any older entry.
    void Store(const QString& Spec, std::shared_ptr<IVSSItem> Item);
    void Clear();

private:
    TQVNObjHashTable<std::unique_ptr<TCacheEntry>> FTable;
};
