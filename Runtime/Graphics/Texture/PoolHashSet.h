#pragma once
// Open-addressing hash sets of one layout, used by the resource pools to find cached resources by
// description: stored hash, key and value per bucket, quadratic-style probing by growing steps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/XXHash.h"

inline constexpr uint32_t kPoolHashSeed = 0x8f37154b;

// Shared by every set that has not allocated yet: one empty bucket of the largest size.
extern const uint8_t kPoolHashSetEmptyBuckets[64];

template <typename Key, typename Value, size_t BucketSize>
class PoolHashSet
{
public:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr uint32_t kDeleted = 0xFFFFFFFEu;

    struct Entry
    {
        uint32_t hash; // key hash with the low two bits cleared, or kEmpty / kDeleted
        Key key;
        Value value;
    };
    union Bucket
    {
        Entry entry;
        uint8_t raw[BucketSize];
    };
    static_assert(sizeof(Bucket) == BucketSize && (BucketSize & (BucketSize - 1)) == 0 && BucketSize <= 64,
                  "buckets are a power-of-two size of at most 64 bytes");

    explicit PoolHashSet(MemLabelId label = kMemHashMap) : m_Label(label) {}
    ~PoolHashSet() { Release(); }
    PoolHashSet(const PoolHashSet&) = delete;
    PoolHashSet& operator=(const PoolHashSet&) = delete;

    Bucket* begin() const { return m_Buckets; }
    Bucket* end() const { return m_Buckets + BucketCount(); }
    uint32_t size() const { return m_Used; }
    uint32_t BucketCount() const { return m_Mask / BucketSize + 1; }
    uint32_t InsertionsLeft() const { return m_InsertionsLeft; }
    bool IsShared() const { return static_cast<const void*>(m_Buckets) == kPoolHashSetEmptyBuckets; }
    static bool IsLive(const Bucket& b) { return b.entry.hash < kDeleted; }

    static uint32_t HashKey(const Key& key) { return ComputeXXHash32(&key, sizeof(Key), kPoolHashSeed) & ~3u; }

    Bucket* find(const Key& key) const
    {
        const uint32_t hash = HashKey(key);
        uint32_t offset = hash & m_Mask;
        for (uint32_t step = BucketSize;; step += BucketSize)
        {
            Bucket* b = At(offset);
            if (b->entry.hash == hash && std::memcmp(&b->entry.key, &key, sizeof(Key)) == 0)
                return b;
            if (b->entry.hash == kEmpty)
                return end();
            offset = (offset + step) & m_Mask;
        }
    }

    // No replacement: an existing key keeps its value and the answer's flag is false.
    std::pair<Bucket*, bool> insert(const Key& key, const Value& value)
    {
        if (m_InsertionsLeft == 0)
            Grow();
        const uint32_t hash = HashKey(key);
        uint32_t offset = hash & m_Mask;
        Bucket* deleted = nullptr;
        for (uint32_t step = BucketSize;; step += BucketSize)
        {
            Bucket* b = At(offset);
            if (b->entry.hash == hash && std::memcmp(&b->entry.key, &key, sizeof(Key)) == 0)
                return {b, false};
            if (b->entry.hash == kDeleted && !deleted)
                deleted = b;
            if (b->entry.hash == kEmpty)
            {
                Bucket* target = deleted ? deleted : b;
                if (!deleted)
                    --m_InsertionsLeft;
                target->entry.hash = hash;
                std::memcpy(&target->entry.key, &key, sizeof(Key));
                target->entry.value = value;
                ++m_Used;
                return {target, true};
            }
            offset = (offset + step) & m_Mask;
        }
    }

    void erase(Bucket* b)
    {
        b->entry.hash = kDeleted;
        --m_Used;
    }

    bool erase(const Key& key)
    {
        Bucket* b = find(key);
        if (b == end())
            return false;
        erase(b);
        return true;
    }

    void Resize(uint32_t newMask)
    {
        const uint32_t count = newMask / BucketSize + 1;
        Bucket* fresh = static_cast<Bucket*>(VX_MALLOC_ALIGNED(m_Label, size_t(count) * BucketSize, 8));
        for (uint32_t i = 0; i < count; ++i)
            fresh[i].entry.hash = kEmpty;
        if (!IsShared())
        {
            for (Bucket* b = begin(); b != end(); ++b)
            {
                if (!IsLive(*b))
                    continue;
                uint32_t offset = b->entry.hash & newMask;
                for (uint32_t step = BucketSize;; step += BucketSize)
                {
                    Bucket* target = reinterpret_cast<Bucket*>(reinterpret_cast<uint8_t*>(fresh) + offset);
                    if (target->entry.hash == kEmpty)
                    {
                        std::memcpy(target, b, BucketSize);
                        break;
                    }
                    offset = (offset + step) & newMask;
                }
            }
            VX_FREE(m_Label, m_Buckets);
        }
        m_Buckets = fresh;
        m_Mask = newMask;
        m_InsertionsLeft = count * 2 / 3 - m_Used;
    }

    void Release()
    {
        if (!IsShared())
            VX_FREE(m_Label, m_Buckets);
        m_Buckets = SharedEmpty();
        m_Mask = 0;
        m_Used = 0;
        m_InsertionsLeft = 0;
    }

private:
    static Bucket* SharedEmpty() { return reinterpret_cast<Bucket*>(const_cast<uint8_t*>(kPoolHashSetEmptyBuckets)); }
    Bucket* At(uint32_t offset) const { return reinterpret_cast<Bucket*>(reinterpret_cast<uint8_t*>(m_Buckets) + offset); }

    void Grow()
    {
        const uint32_t count = BucketCount();
        if (IsShared())
            Resize((64 - 1) * BucketSize);
        else if (m_Used * 2 < count * 2 / 3)
            Resize(m_Mask); // rebuild in place to drop deleted entries
        else
            Resize((count * 2 - 1) * BucketSize);
    }

    Bucket* m_Buckets = SharedEmpty();
    uint32_t m_Mask = 0;
    uint32_t m_Used = 0;
    uint32_t m_InsertionsLeft = 0;
    MemLabelId m_Label;
};

// Instance ID of a game object to the number of renderers on it; created at start-up.
typedef PoolHashSet<int32_t, int32_t, 16> RendererCountMap;
RendererCountMap* GetRendererCountMap();
void CreateRendererCountMap();
void DestroyRendererCountMap();
