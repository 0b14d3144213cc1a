#pragma once
// The add-in's small containers: a bounded string hash table and slot lists
// whose free slots are reused. Their exact behaviour is observable (which
// entries a full table drops, which slot an addition gets), so they are kept
// to that behaviour rather than replaced by the standard containers.
//
// Ownership follows the value type: a table or list of std::unique_ptr owns
// (and frees on removal, replacement, flushing and clearing), one of plain
// pointers or numbers does not. "None" is the value type's default value.
#include "uQVNUtils.h"

#include <QString>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// h = h * 23 + byte over the UTF-8 bytes of the folded key (QVNFoldCase), in
// unsigned 32-bit arithmetic.
uint32_t QVNHashKey(const QString& FoldedKey);

template <class V>
class TQVNObjHashTable {
public:
    explicit TQVNObjHashTable(int BucketCount)
        : FBuckets(std::max(BucketCount, 1))
    {
    }

    // Entries allowed before a new key flushes its bucket.
    int MaxCount = INT_MAX;

    int Count() const { return FCount; }
    int BucketCount() const { return static_cast<int>(FBuckets.size()); }
    // The bucket a key falls in.
    int BucketOf(const QString& Key) const { return static_cast<int>(QVNHashKey(QVNFoldCase(Key)) % FBuckets.size()); }

    // An existing key gets the new value. A new key that makes Count exceed
    // MaxCount first empties its own bucket (when that holds anything).
    void Add(const QString& Key, V Object)
    {
        const QString key = QVNFoldCase(Key);
        auto& bucket = FBuckets[QVNHashKey(key) % FBuckets.size()];
        if (!bucket) {
            bucket = std::make_unique<Bucket>();
            bucket->reserve(std::max<size_t>(FBuckets.size() / 4, 1));
        }
        auto at = lowerBound(*bucket, key);
        if (at != bucket->end() && at->first == key) {
            at->second = std::move(Object);
            return;
        }
        ++FCount;
        if (FCount > MaxCount && !bucket->empty()) {
            FCount -= static_cast<int>(bucket->size());
            bucket->clear();
            at = bucket->end();
        }
        bucket->emplace(at, key, std::move(Object));
    }

    // The stored value, or null when the key is missing.
    V* Find(const QString& Key) { return const_cast<V*>(std::as_const(*this).Find(Key)); }
    const V* Find(const QString& Key) const
    {
        const QString key = QVNFoldCase(Key);
        const auto& bucket = FBuckets[QVNHashKey(key) % FBuckets.size()];
        if (!bucket)
            return nullptr;
        const auto at = lowerBound(*bucket, key);
        return at != bucket->end() && at->first == key ? &at->second : nullptr;
    }

    bool Contains(const QString& Key) const { return Find(Key) != nullptr; }

    // Takes the entry out and hands its value to the caller; none when missing.
    V Remove(const QString& Key)
    {
        const QString key = QVNFoldCase(Key);
        auto& bucket = FBuckets[QVNHashKey(key) % FBuckets.size()];
        if (!bucket)
            return V{};
        const auto at = lowerBound(*bucket, key);
        if (at == bucket->end() || at->first != key)
            return V{};
        V value = std::move(at->second);
        bucket->erase(at);
        --FCount;
        return value;
    }

    void Clear()
    {
        for (auto& bucket : FBuckets)
            bucket.reset();
        FCount = 0;
    }

private:
    // One bucket: its entries sorted by folded key.
    using Bucket = std::vector<std::pair<QString, V>>;

    template <class B>
    static auto lowerBound(B& bucket, const QString& key)
    {
        return std::lower_bound(bucket.begin(), bucket.end(), key,
                                [](const auto& entry, const QString& k) { return entry.first < k; });
    }

    std::vector<std::unique_ptr<Bucket>> FBuckets;
    int FCount = 0;
};

// Slots holding references (P: a plain pointer, or a std::shared_ptr for
// interfaces); a slot that was extracted reads as none and is reused by the
// next Add, the lowest free slot first.
template <class P>
class TQVNSlotList {
public:
    // The slot the reference went into. A none reference is refused: it would
    // make its slot read as free.
    int Add(P Object)
    {
        if (!Object)
            throw EAssertionFailed(QStringLiteral("A slot list can not hold none"));
        if (FFreeCount == 0) {
            FSlots.push_back(std::move(Object));
            return static_cast<int>(FSlots.size() - 1);
        }
        int index = FBelowLowestFree + 1;
        while (FSlots[index])
            ++index;
        FSlots[index] = std::move(Object);
        --FFreeCount;
        FBelowLowestFree = index;
        return index;
    }

    // Hands the slot's reference to the caller and frees the slot.
    P Extract(int Index)
    {
        checkIndex(Index);
        if (!FSlots[Index])
            return P{};
        P object = std::move(FSlots[Index]);
        FSlots[Index] = P{};
        if (FFreeCount == 0 || Index - 1 < FBelowLowestFree)
            FBelowLowestFree = Index - 1;
        ++FFreeCount;
        return object;
    }

    // Extracts every slot, from the last to the first.
    void ExtractAll()
    {
        for (int i = Count() - 1; i >= 0; --i)
            Extract(i);
    }

    // None for a free slot.
    P Items(int Index) const
    {
        checkIndex(Index);
        return FSlots[Index];
    }

    // Every slot, free ones included.
    int Count() const { return static_cast<int>(FSlots.size()); }
    int FreeCount() const { return FFreeCount; }

    void SetCapacity(int N) { FSlots.reserve(static_cast<size_t>(std::max(N, 0))); }

private:
    void checkIndex(int Index) const
    {
        if (Index < 0 || Index >= Count())
            throw EAssertionFailed(QStringLiteral("Slot index out of bounds (%1)").arg(Index));
    }

    std::vector<P> FSlots;
    int FFreeCount = 0;
    int FBelowLowestFree = -1;
};

template <class T>
using TQVNObjectList = TQVNSlotList<T*>;

template <class I>
using TQVNInterfaceList = TQVNSlotList<std::shared_ptr<I>>;
