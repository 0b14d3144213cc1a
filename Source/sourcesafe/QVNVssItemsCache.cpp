#include "QVNVssItemsCache.h"

TQVNVSSItemsCache::TQVNVSSItemsCache()
    : FTable(50)
{
}

std::shared_ptr<IVSSItem> TQVNVSSItemsCache::Serve(const QString& Spec)
{
    std::unique_ptr<TCacheEntry>* entry = FTable.Find(Spec);
    if (!entry || (*entry)->Uses >= MaxUses)
        return nullptr;
    ++(*entry)->Uses;
    return (*entry)->Item;
}

void TQVNVSSItemsCache::Store(const QString& Spec, std::shared_ptr<IVSSItem> Item)
{
    auto entry = std::make_unique<TCacheEntry>();
    entry->Item = std::move(Item);
    FTable.Add(Spec, std::move(entry));
}

void TQVNVSSItemsCache::Clear() { FTable.Clear(); }
