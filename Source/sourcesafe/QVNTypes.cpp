#include "QVNTypes.h"

#include "uQVNUtils.h"

#include <initializer_list>
#include <stdexcept>

namespace {

// The automation value of an option byte; a byte outside the table adds nothing.
int valueOf(unsigned index, std::initializer_list<int> table)
{
    return index < table.size() ? table.begin()[index] : 0;
}

} // namespace

TQVNFlags::~TQVNFlags() = default;

int TQVNFlags::WordOf(unsigned options) const
{
    int word = 0;
    if (options & optReadOnly)
        word += valueOf(ReadOnly, {1, 2});
    if (options & optUnchangedFiles)
        word += valueOf(UnchangedFiles, {0x1000000, 0x2000000, 0x3000000});
    if (options & optCompareFiles)
        word += valueOf(CompareFiles, {512, 1024, 1536});
    if (options & optReplaceWriteable)
        word += valueOf(ReplaceWriteable, {64, 128, 192, 256});
    if (options & optDeleteLocal)
        word += valueOf(DeleteLocal, {0, 0x80000});
    if (options & optFileTime)
        word += valueOf(FileTime, {4, 8, 12});
    if (options & optExclusive)
        word += valueOf(Exclusive, {0x20000000, 0x10000000});
    if (options & optKeepCheckedOut)
        word += valueOf(KeepCheckedOut, {0x10000, 0x20000});
    if (options & optGetLocalCopy)
        word += valueOf(GetLocalCopy, {0x8000000, 0x4000000});
    return word;
}

int TQVNFlags::GetFlags() const
{
    return WordOf(optReadOnly | optUnchangedFiles | optCompareFiles | optReplaceWriteable | optDeleteLocal |
                  optFileTime | optExclusive | optKeepCheckedOut | optGetLocalCopy);
}

int TQVNCheckoutFlags::GetFlags() const
{
    return WordOf(optReadOnly | optCompareFiles | optReplaceWriteable | optFileTime | optExclusive |
                  optGetLocalCopy);
}

int TQVNCheckinFlags::GetFlags() const
{
    return WordOf(optReadOnly | optUnchangedFiles | optCompareFiles | optReplaceWriteable | optDeleteLocal |
                  optFileTime | optKeepCheckedOut);
}

int TQVNUndoCheckoutFlags::GetFlags() const
{
    return WordOf(optReadOnly | optCompareFiles | optDeleteLocal | optFileTime | optKeepCheckedOut);
}

int TQVNGetFlags::GetFlags() const
{
    return WordOf(optReadOnly | optCompareFiles | optReplaceWriteable | optFileTime);
}

int TQVNAddFlags::GetFlags() const { return WordOf(optReadOnly | optKeepCheckedOut); }

void TQVNFlags::SaveTo(TQVNFlagsRecord& record) const
{
    record = {uint8_t(ReadOnly), UnchangedFiles, CompareFiles, ReplaceWriteable, uint8_t(DeleteLocal),
              FileTime, uint8_t(Exclusive), uint8_t(KeepCheckedOut), uint8_t(CheckPinned), uint8_t(GetLocalCopy)};
}

void TQVNFlags::RestoreFrom(const TQVNFlagsRecord& record)
{
    ReadOnly = record[0] != 0;
    UnchangedFiles = record[1];
    CompareFiles = record[2];
    ReplaceWriteable = record[3];
    DeleteLocal = record[4] != 0;
    FileTime = record[5];
    Exclusive = record[6] != 0;
    KeepCheckedOut = record[7] != 0;
    CheckPinned = record[8] != 0;
    GetLocalCopy = record[9] != 0;
}

IQVNDatabase::~IQVNDatabase() = default;
IQVNItem::~IQVNItem() = default;
IQVNProject::~IQVNProject() = default;
IQVNIDENotifier::~IQVNIDENotifier() = default;
TQVNItemsManager::~TQVNItemsManager() = default;
TQVNDBManager::~TQVNDBManager() = default;
TQVNLockMenu::~TQVNLockMenu() = default;

int TQVNItemList::Add(const std::shared_ptr<IQVNItem>& Item)
{
    const int existing = IndexOf(Item);
    if (existing >= 0)
        return existing;
    FIndex.insert(Item.get(), int(FList.size()));
    FList.append(Item);
    return int(FList.size()) - 1;
}

void TQVNItemList::Clear()
{
    FList.clear();
    FIndex.clear();
}

int TQVNItemList::Count() const { return int(FList.size()); }

std::shared_ptr<IQVNItem> TQVNItemList::Items(int Index) const
{
    if (Index < 0 || Index >= FList.size())
        throw std::out_of_range(QStringLiteral("List index out of bounds (%1)").arg(Index).toStdString());
    return FList.at(Index);
}

int TQVNItemList::IndexOf(const std::shared_ptr<IQVNItem>& Item) const { return FIndex.value(Item.get(), -1); }

int TQVNItemList::IndexOfSpec(const std::shared_ptr<IQVNItem>& Item) const
{
    const QString spec = Item->GetSpec();
    for (int i = 0; i < FList.size(); ++i)
        if (QVNSameName(FList[i]->GetSpec(), spec))
            return i;
    return -1;
}
