// The bounded hash table (hash, buckets, flushing on overflow, ownership) and
// the slot lists (which slot an addition gets, references held and released).
#include "QVNContnrs.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Counts live instances, so freeing can be observed.
struct Tracked {
    // The counter is held by reference, so it must outlive the table that owns the objects. That
    // is why the test declares it outside the table's block.
    explicit Tracked(int& live) : FLive(live) { ++FLive; }
    ~Tracked() { --FLive; }
    int& FLive;
};

// Keys of the table that fall in the same bucket as First, First included.
QStringList sameBucket(const TQVNObjHashTable<int>& table, const QString& first, int wanted)
{
    // First is taken without a check and the rest are generated as K0, K1 and so on, so First
    // should not itself be such a name, or it could appear twice. The table is only asked for
    // buckets; nothing is added to it.
    QStringList keys{first};
    for (int i = 0; keys.size() < wanted; ++i) {
        const QString key = QStringLiteral("K%1").arg(i);
        if (table.BucketOf(key) == table.BucketOf(first))
            keys.append(key);
    }
    return keys;
}

} // namespace

// Bytes have to count as unsigned: the first UTF-8 byte of the accented letter is 0xC3, or 195,
// but would be -61 as a signed char and give another hash.
TEST(QVNObjHashTable, HashIsTimesTwentyThreePlusEachByteOfTheUpperCasedKey)
{
    EXPECT_EQ(QVNHashKey(""), 0u);
    EXPECT_EQ(QVNHashKey("A"), 65u);
    EXPECT_EQ(QVNHashKey("AB"), 65u * 23 + 66);
    // Wraps in 32 bits: "ZZZZZZZZ" overflows.
    uint32_t h = 0;
    // Unsigned arithmetic wraps by definition, so this loop gives the expected value without a
    // wider type.
    for (int i = 0; i < 8; ++i)
        h = h * 23u + 'Z';
    EXPECT_EQ(QVNHashKey("ZZZZZZZZ"), h);
    // UTF-8 bytes beyond ASCII.
    EXPECT_EQ(QVNHashKey(QStringLiteral("\u00c9")), 0xC3u * 23 + 0x89);

    TQVNObjHashTable<int> table(100);
    // 65 * 23 + 66 is 1561, so with 100 buckets the key falls in bucket 61.
    EXPECT_EQ(table.BucketOf("ab"), static_cast<int>((65u * 23 + 66) % 100));
    EXPECT_EQ(table.BucketOf("ab"), table.BucketOf("AB"));
}

TEST(QVNObjHashTable, KeysIgnoreCaseAndAddReplaces)
{
    TQVNObjHashTable<int> table(100);
    table.Add("$/Project/Unit1.pas", 1);
    table.Add("$/project/UNIT2.PAS", 2);
    // ASSERT stops the test here if the key is missing, before the next line dereferences the
    // pointer.
    ASSERT_NE(table.Find("$/PROJECT/unit1.PAS"), nullptr);
    EXPECT_EQ(*table.Find("$/PROJECT/unit1.PAS"), 1);
    EXPECT_TRUE(table.Contains("$/Project/Unit2.pas"));
    EXPECT_EQ(table.Find("$/Project/Unit3.pas"), nullptr);

    table.Add("$/PROJECT/UNIT1.PAS", 5);
    EXPECT_EQ(*table.Find("$/Project/Unit1.pas"), 5);
    EXPECT_EQ(table.Count(), 2);

    // Remove hands back the value. For a missing key it gives 0, which a stored 0 would give too,
    // so Contains is what tells whether a key is there.
    EXPECT_EQ(table.Remove("$/project/unit1.pas"), 5);
    EXPECT_EQ(table.Remove("$/project/unit1.pas"), 0); // none the second time
    EXPECT_FALSE(table.Contains("$/Project/Unit1.pas"));
    EXPECT_EQ(table.Count(), 1);

    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_FALSE(table.Contains("$/Project/Unit2.pas"));
}

// Only ASCII letters fold, as in SourceSafe: other letters are distinct keys.
TEST(QVNObjHashTable, OnlyAsciiLettersFold)
{
    TQVNObjHashTable<int> table(1); // one bucket: only the key comparison tells keys apart
    // Full Unicode upper-casing turns "ß" into "SS", which would make this key equal to the next
    // one.
    table.Add("$/Proj/Maße.pas", 1);
    table.Add("$/Proj/Masse.pas", 2);
    table.Add("$/Proj/ärger.pas", 3);
    table.Add("$/Proj/Ärger.pas", 4);
    table.Add("$/Proj/abc.pas", 5);
    table.Add("$/PROJ/ABC.PAS", 6);
    // Six additions give five entries, because only "abc" and "ABC" fold to the same key and the
    // later value replaces the earlier.
    EXPECT_EQ(table.Count(), 5);
    const QList<QPair<QString, int>> found = {
        {"$/proj/MAßE.PAS", 1}, {"$/proj/MASSE.PAS", 2}, {"$/proj/äRGER.PAS", 3},
        {"$/proj/ÄRGER.pas", 4}, {"$/proj/Abc.pas", 6},
    };
    for (const auto& [key, value] : found) {
        ASSERT_NE(table.Find(key), nullptr) << key.toStdString();
        EXPECT_EQ(*table.Find(key), value) << key.toStdString();
    }
    // The whole key must match; a stored key that is merely its beginning is not enough.
    EXPECT_EQ(table.Find("$/Proj/ÄRGER.pas.x"), nullptr);
}

TEST(QVNObjHashTable, ANewKeyOverTheLimitFlushesItsOwnBucketOnly)
{
    TQVNObjHashTable<int> table(10);
    table.MaxCount = 2;
    const QStringList keys = sameBucket(table, "A", 3);
    // The first two additions bring the count to the limit of 2. The third empties the shared
    // bucket and is then added, which leaves 1.
    for (int i = 0; i < keys.size(); ++i)
        table.Add(keys[i], i + 1);
    // Three keys in one bucket with room for two: only the last one stays.
    EXPECT_EQ(table.Count(), 1);
    EXPECT_FALSE(table.Contains(keys[0]));
    EXPECT_FALSE(table.Contains(keys[1]));
    EXPECT_EQ(*table.Find(keys[2]), 3);

    // Over the limit, a new key whose bucket is empty is added all the same;
    // one in a bucket that holds entries empties that bucket first.
    QStringList others;
    // Looks for two keys whose buckets differ from each other and from that of the surviving key,
    // so each of the three entries sits alone in its bucket.
    for (int i = 0; others.size() < 2; ++i) {
        const QString key = QStringLiteral("B%1").arg(i);
        const auto taken = [&](const QString& k) { return table.BucketOf(k) == table.BucketOf(key); };
        if (!taken(keys[2]) && std::none_of(others.cbegin(), others.cend(), taken))
            others.append(key);
    }
    table.Add(others[0], 4);
    // The count is already at the limit of 2, but this key's bucket is empty, so nothing is
    // dropped and the count rises to 3. The limit is therefore not a strict maximum.
    table.Add(others[1], 5);
    EXPECT_EQ(table.Count(), 3);
    // Element 0 is others[0] itself; element 1 is a new key in its bucket. Adding it drops one
    // entry and adds one, so the count stays at 3.
    const QString fourth = sameBucket(table, others[0], 2)[1];
    table.Add(fourth, 6);
    EXPECT_EQ(table.Count(), 3);
    EXPECT_FALSE(table.Contains(others[0]));
    EXPECT_TRUE(table.Contains(fourth));
    EXPECT_TRUE(table.Contains(others[1]));
    EXPECT_TRUE(table.Contains(keys[2]));

    // Replacing a key never counts as new and never flushes.
    TQVNObjHashTable<int> full(10);
    // The table is full after one entry, so taking "a" for a new key would flush; it folds to "A"
    // and only replaces the value.
    full.MaxCount = 1;
    full.Add("A", 1);
    full.Add("a", 2);
    EXPECT_EQ(full.Count(), 1);
    EXPECT_EQ(*full.Find("A"), 2);
}

TEST(QVNObjHashTable, OwnedValuesAreFreedOnReplaceFlushRemoveAndClear)
{
    int live = 0;
    {
        TQVNObjHashTable<std::unique_ptr<Tracked>> table(4);
        table.MaxCount = 2;
        table.Add("one", std::make_unique<Tracked>(live));
        table.Add("ONE", std::make_unique<Tracked>(live));
        EXPECT_EQ(live, 1) << "the replaced value is freed";

        QString second, third;
        // Collects two more keys from the bucket of "one", so that the second of them overflows
        // the limit of 2 in that bucket.
        for (int i = 0; third.isEmpty(); ++i) {
            const QString key = QStringLiteral("K%1").arg(i);
            if (table.BucketOf(key) != table.BucketOf("one"))
                continue;
            (second.isEmpty() ? second : third) = key;
        }
        table.Add(second, std::make_unique<Tracked>(live));
        table.Add(third, std::make_unique<Tracked>(live));
        EXPECT_EQ(live, 1) << "the flushed bucket's values are freed";

        // Remove passes ownership to the caller. The table is empty at once, but the object lives
        // until taken is reset.
        std::unique_ptr<Tracked> taken = table.Remove(third);
        EXPECT_NE(taken, nullptr);
        EXPECT_EQ(table.Count(), 0);
        taken.reset();
        EXPECT_EQ(live, 0);

        table.Add("a", std::make_unique<Tracked>(live));
        table.Add("b", std::make_unique<Tracked>(live));
        table.Clear();
        EXPECT_EQ(live, 0);
        // Left in the table on purpose, so that the end of the block tests the table's destructor.
        table.Add("c", std::make_unique<Tracked>(live));
    }
    EXPECT_EQ(live, 0) << "the table frees what it still holds";
}

TEST(QVNSlotList, AdditionsFillTheLowestFreeSlotFirst)
{
    int objects[8] = {};
    TQVNObjectList<int> list;
    list.SetCapacity(200);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list.Add(&objects[i]), i);

    // Extract leaves a hole instead of closing the gap, so the indexes of the other objects stay
    // valid.
    EXPECT_EQ(list.Extract(3), &objects[3]);
    EXPECT_EQ(list.Extract(1), &objects[1]);
    EXPECT_EQ(list.Items(1), nullptr) << "a free slot reads as none";
    EXPECT_EQ(list.Count(), 5) << "free slots still count";
    EXPECT_EQ(list.Extract(1), nullptr) << "extracting a free slot again changes nothing";
    EXPECT_EQ(list.FreeCount(), 2);

    EXPECT_EQ(list.Add(&objects[5]), 1);
    EXPECT_EQ(list.Add(&objects[6]), 3);
    EXPECT_EQ(list.Add(&objects[7]), 5) << "no free slot left: appended";

    // Freed in rising order, reused from the lowest one.
    list.Extract(2);
    list.Extract(4);
    list.Extract(0);
    // The slots were freed in the order 2, 4, 0 and are filled as 0, 2, 4. Taking the last freed
    // first would give 0, 4, 2, so this tells the two rules apart.
    EXPECT_EQ(list.Add(&objects[0]), 0);
    EXPECT_EQ(list.Add(&objects[2]), 2);
    EXPECT_EQ(list.Add(&objects[4]), 4);
    // Slots 0 to 5 are all taken again, so this one is appended.
    EXPECT_EQ(list.Add(&objects[1]), 6);
    EXPECT_EQ(list.Items(3), &objects[6]);
}

TEST(QVNSlotList, RefusesNoneAndIndexesOutOfRange)
{
    TQVNObjectList<int> list;
    // A null pointer is how a free slot reads, so it cannot be stored as an object.
    EXPECT_THROW(list.Add(nullptr), EAssertionFailed);
    int object = 0;
    list.Add(&object);
    // With one object only index 0 is valid; the index equal to Count is already refused.
    EXPECT_THROW(list.Items(1), EAssertionFailed);
    EXPECT_THROW(list.Extract(-1), EAssertionFailed);
    EXPECT_EQ(list.Count(), 1);
}

TEST(QVNInterfaceList, HoldsReferencesUntilExtractedAndExtractAllGoesBackwards)
{
    struct Item {
        Item(int id, std::vector<int>& freed) : FId(id), FFreed(freed) {}
        ~Item() { FFreed.push_back(FId); }
        int FId;
        std::vector<int>& FFreed;
    };
    // Declared before the list, and so destroyed after it: the item still held at the end writes
    // its id here when the list frees it.
    std::vector<int> freed;
    TQVNInterfaceList<Item> list;
    for (int i = 0; i < 4; ++i)
        list.Add(std::make_shared<Item>(i, freed));
    EXPECT_TRUE(freed.empty()) << "the list holds a reference to each";

    // Extract hands the list's reference to the caller, so the item is freed only when that one is
    // reset.
    std::shared_ptr<Item> one = list.Extract(1);
    EXPECT_TRUE(freed.empty());
    EXPECT_EQ(one->FId, 1);
    one.reset();
    EXPECT_EQ(freed, std::vector<int>{1});
    EXPECT_EQ(list.Add(std::make_shared<Item>(9, freed)), 1);
    EXPECT_EQ(list.Items(1)->FId, 9);

    list.ExtractAll();
    // After the earlier 1, slots 3, 2, 1 and 0 are released in that order. Slot 1 holds item 9 by
    // then, hence 3, 2, 9, 0.
    EXPECT_EQ(freed, (std::vector<int>{1, 3, 2, 9, 0}));
    // ExtractAll keeps the four slots as free ones, so the next addition starts again at 0.
    EXPECT_EQ(list.FreeCount(), 4);
    EXPECT_EQ(list.Add(std::make_shared<Item>(5, freed)), 0);
}
