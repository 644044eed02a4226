#pragma once
// The engine's flat hash maps and sets: one bucket array with a stored hash per
// bucket that doubles as the empty and deleted marker, triangular probing,
// growth at two-thirds load, and no memory at all while empty.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/ContainerMemory.h"
#include "Runtime/Utilities/HashFunctions.h"

namespace core
{
enum : uint32_t
{
    kHashBucketEmpty = 0xFFFFFFFFu,
    kHashBucketDeleted = 0xFFFFFFFEu,
};

// The table every empty container points at: one empty bucket, never freed.
extern const uint32_t kHashTableEmptyTable[16];

template <typename Value>
struct hash_bucket
{
    uint32_t storedHash;
    union
    {
        Value value;
    };
    hash_bucket() {}
    ~hash_bucket() {}
};

struct hash_table_key_of_pair
{
    template <typename P>
    const typename P::first_type& operator()(const P& p) const { return p.first; }
};

struct hash_table_key_of_self
{
    template <typename T>
    const T& operator()(const T& v) const { return v; }
};

template <typename Key, typename Value, typename KeyOf, typename Hash, typename Equal>
class hash_table
{
public:
    typedef hash_bucket<Value> bucket;
    typedef Key key_type;
    typedef Value value_type;
    typedef size_t size_type;

    template <bool Const>
    class iterator_base
    {
    public:
        typedef std::conditional_t<Const, const bucket, bucket> bucket_type;
        typedef std::conditional_t<Const, const Value, Value> ref_type;
        typedef std::forward_iterator_tag iterator_category;
        typedef Value value_type;
        typedef ptrdiff_t difference_type;
        typedef ref_type* pointer;
        typedef ref_type& reference;

        iterator_base() = default;
        iterator_base(bucket_type* at, bucket_type* end) : m_At(at), m_End(end) {}
        template <bool C = Const, typename = std::enable_if_t<C>>
        iterator_base(const iterator_base<false>& other) : m_At(other.m_At), m_End(other.m_End) {}

        ref_type& operator*() const { return m_At->value; }
        ref_type* operator->() const { return &m_At->value; }
        iterator_base& operator++()
        {
            ++m_At;
            SkipDead();
            return *this;
        }
        iterator_base operator++(int)
        {
            iterator_base old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator_base& a, const iterator_base& b) { return a.m_At == b.m_At; }
        friend bool operator!=(const iterator_base& a, const iterator_base& b) { return a.m_At != b.m_At; }
        bucket_type* get_bucket() const { return m_At; }

    private:
        friend class hash_table;
        template <bool>
        friend class iterator_base;
        void SkipDead()
        {
            while (m_At != m_End && m_At->storedHash >= kHashBucketDeleted)
                ++m_At;
        }
        bucket_type* m_At = nullptr;
        bucket_type* m_End = nullptr;
    };
    typedef iterator_base<false> iterator;
    typedef iterator_base<true> const_iterator;

    explicit hash_table(MemLabelId label = kMemHashMap) { InitEmpty(label); }
    hash_table(const hash_table& other) { CopyFrom(other, other.m_Label); }
    hash_table(const hash_table& other, MemLabelId label) { CopyFrom(other, label); }
    hash_table(hash_table&& other) noexcept
    {
        InitEmpty(other.m_Label);
        swap(other);
    }
    ~hash_table() { Destroy(); }

    hash_table& operator=(const hash_table& other)
    {
        if (&other != this)
        {
            MemLabelId label = m_Label;
            Destroy();
            CopyFrom(other, label);
        }
        return *this;
    }
    hash_table& operator=(hash_table&& other) noexcept
    {
        if (&other != this)
        {
            if (other.m_Label == m_Label)
            {
                Destroy();
                InitEmpty(other.m_Label);
                swap(other);
            }
            else
                *this = static_cast<const hash_table&>(other);
        }
        return *this;
    }

    // ---- size ----
    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    size_t bucket_count() const { return IsSharedEmpty() ? 0 : size_t(m_Mask) + 1; }
    // Buckets that may still be taken before the next rebuild.
    size_t free_buckets() const { return m_FreeBuckets; }
    MemLabelId get_memory_label() const { return m_Label; }

    // ---- iteration ----
    iterator begin()
    {
        iterator it(m_Buckets, EndBucket());
        it.SkipDead();
        return it;
    }
    iterator end() { return iterator(EndBucket(), EndBucket()); }
    const_iterator begin() const
    {
        const_iterator it(m_Buckets, EndBucket());
        it.SkipDead();
        return it;
    }
    const_iterator end() const { return const_iterator(EndBucket(), EndBucket()); }

    // ---- lookup ----
    template <typename K>
    iterator find(const K& key)
    {
        bucket* b = Lookup(key, m_Hash(key));
        return b ? iterator(b, EndBucket()) : end();
    }
    template <typename K>
    const_iterator find(const K& key) const
    {
        bucket* b = const_cast<hash_table*>(this)->Lookup(key, m_Hash(key));
        return b ? const_iterator(b, EndBucket()) : end();
    }
    template <typename K>
    bool contains(const K& key) const { return const_cast<hash_table*>(this)->Lookup(key, m_Hash(key)) != nullptr; }
    template <typename K>
    size_t count(const K& key) const { return contains(key) ? 1 : 0; }
    // Starts loading the buckets of the first probes for `key` (triangular probing visits
    // i, i + 1, i + 3 first). Inlined on purpose: the compiler takes a call that only
    // prefetches for one without effect and drops it.
    template <typename K>
    [[gnu::always_inline]] void prefetch(const K& key) const
    {
        const uint32_t first = FirstBucket(m_Hash(key) & ~3u, m_Mask);
        __builtin_prefetch(m_Buckets + first);
        __builtin_prefetch(m_Buckets + ((first + 3) & m_Mask));
    }

    // ---- changes ----
    std::pair<iterator, bool> insert(const Value& value)
    {
        const Key& key = KeyOf()(value);
        return Emplace(key, [&](void* p) { new (p) Value(value); });
    }
    std::pair<iterator, bool> insert(Value&& value)
    {
        const Key& key = KeyOf()(value);
        return Emplace(key, [&](void* p) { new (p) Value(std::move(value)); });
    }
    // Marks the bucket deleted; the free-bucket count stays.
    void erase(iterator it)
    {
        bucket* b = it.m_At;
        b->value.~Value();
        b->storedHash = kHashBucketDeleted;
        --m_Count;
    }
    void erase(const_iterator it) { erase(iterator(const_cast<bucket*>(it.m_At), const_cast<bucket*>(it.m_End))); }
    template <typename K>
    size_t erase(const K& key)
    {
        bucket* b = Lookup(key, m_Hash(key));
        if (b == nullptr)
            return 0;
        erase(iterator(b, EndBucket()));
        return 1;
    }
    // Removes every entry and keeps the buckets.
    void clear()
    {
        if (IsSharedEmpty())
            return;
        for (bucket *b = m_Buckets, *e = EndBucket(); b != e; ++b)
        {
            if (b->storedHash < kHashBucketDeleted)
                b->value.~Value();
            b->storedHash = kHashBucketEmpty;
        }
        m_Count = 0;
        m_FreeBuckets = FreeCapacity(size_t(m_Mask) + 1);
    }
    // Grows the table to at least bucketCount buckets (a power of two) in one allocation, so a
    // table of known size is never rebuilt on the way there; never shrinks.
    void rehash(size_t bucketCount)
    {
        size_t n = 64;
        while (n < bucketCount)
            n *= 2;
        if (n > bucket_count())
            Rebuild(n);
    }
    // Frees the buckets and returns to the shared empty table.
    void clear_dealloc()
    {
        MemLabelId label = m_Label;
        Destroy();
        InitEmpty(label);
    }
    void swap(hash_table& other) noexcept
    {
        std::swap(m_Buckets, other.m_Buckets);
        std::swap(m_Mask, other.m_Mask);
        std::swap(m_Count, other.m_Count);
        std::swap(m_FreeBuckets, other.m_FreeBuckets);
        std::swap(m_Label, other.m_Label);
    }

protected:
    template <typename Construct>
    std::pair<iterator, bool> Emplace(const Key& key, Construct construct)
    {
        uint32_t hash = m_Hash(key);
        if (m_FreeBuckets == 0)
        {
            size_t n = size_t(m_Mask) + 1;
            if (IsSharedEmpty())
                n = 64;
            else if (!(size_t(m_Count) * 2 < FreeCapacity(n)))
                n *= 2;
            Rebuild(n);
        }

        const uint32_t stored = hash & ~3u;
        const uint32_t mask = m_Mask;
        uint32_t i = FirstBucket(stored, mask);
        bucket* deleted = nullptr;
        for (uint32_t step = 1;; ++step)
        {
            bucket* b = m_Buckets + i;
            if (b->storedHash == stored && m_Equal(KeyOf()(b->value), key))
                return {iterator(b, EndBucket()), false};
            if (b->storedHash == kHashBucketEmpty)
            {
                if (deleted != nullptr)
                    b = deleted;
                else
                    --m_FreeBuckets;
                construct(static_cast<void*>(&b->value));
                b->storedHash = stored;
                ++m_Count;
                return {iterator(b, EndBucket()), true};
            }
            if (b->storedHash == kHashBucketDeleted && deleted == nullptr)
                deleted = b;
            i = (i + step) & mask;
        }
    }

    template <typename K>
    bucket* Lookup(const K& key, uint32_t hash)
    {
        const uint32_t stored = hash & ~3u;
        const uint32_t mask = m_Mask;
        uint32_t i = FirstBucket(stored, mask);
        for (uint32_t step = 1;; ++step)
        {
            bucket* b = m_Buckets + i;
            if (b->storedHash == stored && m_Equal(KeyOf()(b->value), key))
                return b;
            if (b->storedHash == kHashBucketEmpty)
                return nullptr;
            i = (i + step) & mask;
        }
    }

private:
    static size_t FreeCapacity(size_t n) { return n * 2 / 3; }
    static uint32_t FirstBucket(uint32_t storedHash, uint32_t mask) { return (storedHash >> 2) & mask; }
    bool IsSharedEmpty() const { return static_cast<const void*>(m_Buckets) == static_cast<const void*>(kHashTableEmptyTable); }
    // The shared table has one empty bucket, so this holds for it too.
    bucket* EndBucket() const { return m_Buckets + size_t(m_Mask) + 1; }

    void InitEmpty(MemLabelId label)
    {
        m_Buckets = reinterpret_cast<bucket*>(const_cast<uint32_t*>(kHashTableEmptyTable));
        m_Mask = 0;
        m_Count = 0;
        m_FreeBuckets = 0;
        m_Label = label;
    }

    bucket* AllocateBuckets(size_t n)
    {
        if (n > (size_t(1) << 31))
            ContainerAllocationFailed(~size_t(0), m_Label);
        size_t bytes = ContainerByteSize(n, sizeof(bucket), 0, m_Label);
        bucket* buckets = static_cast<bucket*>(ContainerAlloc(bytes, alignof(bucket), m_Label, __FILE__, __LINE__));
        // All bytes 0xFF: every stored hash reads as empty.
        std::memset(static_cast<void*>(buckets), 0xFF, bytes);
        return buckets;
    }

    void Rebuild(size_t n)
    {
        bucket* old = m_Buckets;
        bool oldShared = IsSharedEmpty();
        // The shared empty table holds nothing to move (and is smaller than a bucket of a large value).
        bucket* oldEnd = oldShared ? old : EndBucket();
        bucket* buckets = AllocateBuckets(n);
        const uint32_t mask = uint32_t(n - 1);
        for (bucket* b = old; b != oldEnd; ++b)
        {
            if (b->storedHash >= kHashBucketDeleted)
                continue;
            uint32_t i = FirstBucket(b->storedHash, mask);
            for (uint32_t step = 1; buckets[i].storedHash != kHashBucketEmpty; ++step)
                i = (i + step) & mask;
            bucket* to = buckets + i;
            to->storedHash = b->storedHash;
            if constexpr (is_bitwise_relocatable<Value>::value || std::is_trivially_copyable_v<Value>)
                std::memcpy(static_cast<void*>(&to->value), static_cast<const void*>(&b->value), sizeof(Value));
            else
            {
                new (&to->value) Value(std::move(b->value));
                b->value.~Value();
            }
        }
        if (!oldShared)
            ContainerFree(old, m_Label);
        m_Buckets = buckets;
        m_Mask = mask;
        m_FreeBuckets = uint32_t(FreeCapacity(n) - m_Count);
    }

    void CopyFrom(const hash_table& other, MemLabelId label)
    {
        InitEmpty(label);
        if (other.IsSharedEmpty())
            return;
        size_t n = size_t(other.m_Mask) + 1;
        m_Buckets = AllocateBuckets(n);
        m_Mask = other.m_Mask;
        for (size_t i = 0; i < n; ++i)
        {
            const bucket& from = other.m_Buckets[i];
            if (from.storedHash < kHashBucketDeleted)
                new (&m_Buckets[i].value) Value(from.value);
            m_Buckets[i].storedHash = from.storedHash;
        }
        m_Count = other.m_Count;
        m_FreeBuckets = other.m_FreeBuckets;
    }

    void Destroy()
    {
        if (IsSharedEmpty())
            return;
        if constexpr (!std::is_trivially_destructible_v<Value>)
        {
            for (bucket *b = m_Buckets, *e = EndBucket(); b != e; ++b)
            {
                if (b->storedHash < kHashBucketDeleted)
                    b->value.~Value();
            }
        }
        ContainerFree(m_Buckets, m_Label);
    }

    bucket* m_Buckets;
    uint32_t m_Mask; // bucket count - 1
    uint32_t m_Count;
    uint32_t m_FreeBuckets;
    MemLabelId m_Label;
    [[no_unique_address]] Hash m_Hash;
    [[no_unique_address]] Equal m_Equal;
};

template <typename Key>
struct hash_equal
{
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const { return a == b; }
};

template <typename Key, typename T, typename Hash = core::hash<Key>, typename Equal = hash_equal<Key>>
class hash_map : public hash_table<Key, std::pair<const Key, T>, hash_table_key_of_pair, Hash, Equal>
{
    typedef hash_table<Key, std::pair<const Key, T>, hash_table_key_of_pair, Hash, Equal> base;

public:
    typedef T mapped_type;
    using typename base::iterator;
    using typename base::const_iterator;
    using base::base;
    using base::insert;

    std::pair<iterator, bool> insert(const Key& key, const T& value)
    {
        return base::Emplace(key, [&](void* p) { new (p) std::pair<const Key, T>(key, value); });
    }
    template <typename... Args>
    std::pair<iterator, bool> emplace(const Key& key, Args&&... args)
    {
        return base::Emplace(key, [&](void* p) { new (p) std::pair<const Key, T>(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(std::forward<Args>(args)...)); });
    }
    // The value of key, value-initialised when absent.
    T& operator[](const Key& key) { return emplace(key).first->second; }
};

template <typename Key, typename Hash = core::hash<Key>, typename Equal = hash_equal<Key>>
class hash_set : public hash_table<Key, Key, hash_table_key_of_self, Hash, Equal>
{
    typedef hash_table<Key, Key, hash_table_key_of_self, Hash, Equal> base;

public:
    using base::base;
};

template <typename K, typename V>
struct is_bitwise_relocatable<std::pair<const K, V>>
    : std::bool_constant<(is_bitwise_relocatable<K>::value || std::is_trivially_copyable_v<K>)&&(is_bitwise_relocatable<V>::value || std::is_trivially_copyable_v<V>)>
{
};
}

// Maps an instance ID to an index.
typedef core::hash_map<int, int> InstanceIDToIndexMap;
