// Flag records (automation flag words, save and restore) and the item list.
#include "QVNTypes.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct WordCase {
    const char* what;
    std::function<std::unique_ptr<TQVNFlags>()> make;
    std::function<void(TQVNFlags&)> set;
    int word;
};

template <class T>
std::unique_ptr<TQVNFlags> make() { return std::make_unique<T>(); }

void fresh(TQVNFlags&) {}

} // namespace

TEST(QVNFlags, FlagWordsByClassAndOption)
{
    const WordCase cases[] = {
        // Fresh records: the defaults of the options each class uses.
        {"fresh get", make<TQVNGetFlags>, fresh, 2 + 1536 + 64 + 4},
        {"fresh add", make<TQVNAddFlags>, fresh, 2 + 0x10000},
        {"fresh checkout", make<TQVNCheckoutFlags>, fresh, 2 + 1536 + 64 + 4 + 0x10000000 + 0x8000000},
        {"fresh checkin", make<TQVNCheckinFlags>, fresh, 2 + 0x3000000 + 1536 + 64 + 0 + 4 + 0x10000},
        {"fresh undo", make<TQVNUndoCheckoutFlags>, fresh, 2 + 1536 + 0 + 4 + 0x10000},
        {"fresh base", make<TQVNFlags>, fresh,
         2 + 0x3000000 + 1536 + 64 + 0 + 4 + 0x10000000 + 0x10000 + 0x8000000},
        // Single options.
        {"checkout fetching the local copy", make<TQVNCheckoutFlags>, [](TQVNFlags& f) { f.GetLocalCopy = true; },
         2 + 1536 + 64 + 4 + 0x10000000 + 0x4000000},
        {"shared checkout", make<TQVNCheckoutFlags>, [](TQVNFlags& f) { f.Exclusive = false; },
         2 + 1536 + 64 + 4 + 0x20000000 + 0x8000000},
        {"get writeable, by time, replace, modification time", make<TQVNGetFlags>,
         [](TQVNFlags& f) {
             f.ReadOnly = false;
             f.CompareFiles = 1;
             f.ReplaceWriteable = 1;
             f.FileTime = 1;
         },
         1 + 1024 + 128 + 8},
        {"get by contents, merge, check-in time", make<TQVNGetFlags>,
         [](TQVNFlags& f) {
             f.CompareFiles = 0;
             f.ReplaceWriteable = 3;
             f.FileTime = 2;
         },
         2 + 512 + 256 + 12},
        {"get skipping writeable files", make<TQVNGetFlags>, [](TQVNFlags& f) { f.ReplaceWriteable = 2; },
         2 + 1536 + 192 + 4},
        {"checkin asking, keeping, deleting", make<TQVNCheckinFlags>,
         [](TQVNFlags& f) {
             f.UnchangedFiles = 0;
             f.KeepCheckedOut = true;
             f.DeleteLocal = true;
         },
         2 + 0x1000000 + 1536 + 64 + 0x80000 + 4 + 0x20000},
        {"checkin of unchanged files", make<TQVNCheckinFlags>, [](TQVNFlags& f) { f.UnchangedFiles = 1; },
         2 + 0x2000000 + 1536 + 64 + 4 + 0x10000},
        {"get ignores options it does not use", make<TQVNGetFlags>,
         [](TQVNFlags& f) {
             f.Exclusive = false;
             f.KeepCheckedOut = true;
             f.GetLocalCopy = true;
             f.DeleteLocal = true;
             f.UnchangedFiles = 0;
         },
         2 + 1536 + 64 + 4},
        {"add keeping checked out", make<TQVNAddFlags>, [](TQVNFlags& f) { f.KeepCheckedOut = true; }, 2 + 0x20000},
        {"option byte outside its table adds nothing", make<TQVNGetFlags>, [](TQVNFlags& f) { f.CompareFiles = 9; },
         2 + 64 + 4},
    };
    for (const WordCase& c : cases) {
        auto flags = c.make();
        c.set(*flags);
        EXPECT_EQ(flags->GetFlags(), c.word) << c.what;
    }
}

TEST(QVNFlags, CheckPinnedNeverChangesAWord)
{
    const std::function<std::unique_ptr<TQVNFlags>()> classes[] = {
        make<TQVNFlags>, make<TQVNCheckoutFlags>, make<TQVNCheckinFlags>,
        make<TQVNUndoCheckoutFlags>, make<TQVNGetFlags>, make<TQVNAddFlags>};
    for (const auto& makeFlags : classes) {
        auto flags = makeFlags();
        const int before = flags->GetFlags();
        flags->CheckPinned = true;
        EXPECT_EQ(flags->GetFlags(), before);
    }
}

TEST(QVNFlags, CheckoutWordCarriesExactlyOneExclusiveBit)
{
    TQVNCheckoutFlags flags;
    for (bool exclusive : {true, false}) {
        flags.Exclusive = exclusive;
        const int bits = flags.GetFlags() & (0x10000000 | 0x20000000);
        EXPECT_EQ(bits, exclusive ? 0x10000000 : 0x20000000);
    }
}

TEST(QVNFlags, SaveToAndRestoreFromRoundTripEveryOption)
{
    TQVNCheckinFlags flags;
    flags.ReadOnly = false;
    flags.UnchangedFiles = 1;
    flags.CompareFiles = 0;
    flags.ReplaceWriteable = 3;
    flags.DeleteLocal = true;
    flags.FileTime = 2;
    flags.Exclusive = false;
    flags.KeepCheckedOut = true;
    flags.CheckPinned = true;
    flags.GetLocalCopy = true;
    TQVNFlagsRecord saved{};
    flags.SaveTo(saved);
    EXPECT_EQ(saved, (TQVNFlagsRecord{0, 1, 0, 3, 1, 2, 0, 1, 1, 1}));

    // A per-file answer during an operation does not outlive it.
    const int word = flags.GetFlags();
    flags.ReplaceWriteable = 1;
    flags.ReadOnly = true;
    flags.CheckPinned = false;
    flags.RestoreFrom(saved);
    EXPECT_EQ(flags.GetFlags(), word);
    TQVNFlagsRecord again{};
    flags.SaveTo(again);
    EXPECT_EQ(again, saved);

    TQVNGetFlags fresh;
    fresh.SaveTo(saved);
    EXPECT_EQ(saved, (TQVNFlagsRecord{1, 2, 2, 0, 0, 0, 1, 0, 0, 0}));
}

namespace {

class SpecItem : public IQVNItem {
public:
    explicit SpecItem(QString spec) : m_spec(std::move(spec)) {}
    QString GetSpec() override { return m_spec; }
    QString GetLocalFileName() override { return {}; }
    QString GetName() override { return {}; }
    std::shared_ptr<IVSSItem> GetVSSItem() override { return nullptr; }
    std::shared_ptr<IQVNDatabase> GetDatabase() override { return nullptr; }
    TQVNCheckOutState GetCheckOutState() override { return cosNoItem; }
    bool Exists() override { return false; }
    bool WasChanged() override { return false; }
    void Refresh() override {}
    void Get(const QString&, const TQVNFlags&) override {}
    void CheckOut(const QString&, const QString&, const TQVNFlags&) override {}
    void CheckIn(const QString&, const QString&, const TQVNFlags&) override {}
    void UndoCheckOut(const QString&, const TQVNFlags&) override {}
    void Add(std::shared_ptr<IVSSItem>, const QString&, const TQVNFlags&) override {}
    bool IsDifferent(const QString&) override { return false; }
    void Remove(bool) override {}
    bool IsDeleted() override { return false; }
    void Recover() override {}
    bool SaveInIDE() override { return false; }
    void ReloadInIDE() override {}
    void ViewSourceSafeCopy() override {}
    void ViewLocalFile() override {}
    void ShowDifferences() override {}
    void ShowDifferencesWith(std::shared_ptr<IQVNItem>) override {}

private:
    QString m_spec;
};

} // namespace

TEST(QVNItemList, AddKeepsOrderAndRefusesTheSameItemTwice)
{
    TQVNItemList list;
    auto a = std::make_shared<SpecItem>("$/P/a.pas");
    auto b = std::make_shared<SpecItem>("$/P/b.pas");
    auto sameSpecAsA = std::make_shared<SpecItem>("$/p/A.PAS");
    EXPECT_EQ(list.Add(a), 0);
    EXPECT_EQ(list.Add(b), 1);
    EXPECT_EQ(list.Add(a), 0) << "an item already listed keeps its index";
    EXPECT_EQ(list.Add(sameSpecAsA), 2) << "another object with the same spec is another item";
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(1), b);
    EXPECT_EQ(list.IndexOf(sameSpecAsA), 2);
    EXPECT_EQ(list.IndexOfSpec(sameSpecAsA), 0) << "first entry with that spec, ignoring case";
    EXPECT_EQ(list.IndexOfSpec(std::make_shared<SpecItem>("$/P/c.pas")), -1);
    EXPECT_EQ(list.IndexOf(std::make_shared<SpecItem>("$/P/b.pas")), -1);
    EXPECT_THROW(list.Items(3), std::out_of_range);
    EXPECT_THROW(list.Items(-1), std::out_of_range);

    std::weak_ptr<IQVNItem> held = b;
    b.reset();
    EXPECT_FALSE(held.expired()) << "the list holds a reference";
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(held.expired());
}

TEST(QVNTypes, InterfaceIdentifiers)
{
    EXPECT_EQ(IID_IQVNDatabase, QUuid::fromString(QStringLiteral("{2F0EF9EB-3493-4DBA-884E-97BFB81E5AEE}")));
    EXPECT_EQ(IID_IQVNItem, QUuid::fromString(QStringLiteral("{DDE5E751-A32C-11D4-AA4E-00105A72BD33}")));
    EXPECT_EQ(IID_IQVNProject, QUuid::fromString(QStringLiteral("{E39F11DA-D4B8-4366-86D9-41E335B920B4}")));
    EXPECT_EQ(IID_IQVNIDENotifier, QUuid::fromString(QStringLiteral("{47C16AFB-D0BE-4832-BDDB-353261841DC7}")));
    EXPECT_EQ(int(cosNotCheckedOut), 0);
    EXPECT_EQ(int(cosCheckedOutByOther), 1);
    EXPECT_EQ(int(cosCheckedOutByMe), 2);
    EXPECT_EQ(int(cosNoItem), 3);
}
