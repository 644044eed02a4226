#pragma once
// GfxDoubleCache: a hash map that many threads read while writers, one at a time, add
// entries. With LocklessGet readers take no lock: a table that has to grow is not grown in
// place, a larger copy is published and the old one is freed two end-of-frame passes later,
// so a reader still probing it stays safe. With ReadWriteLockedGet readers take the read side
// of a lock, so a replaced table goes at once. A removal publishes a copy without the entry
// the same way, so readers never see a table change under them.
#include <atomic>
#include <cstring>
#include <type_traits>
#include "Runtime/Utilities/XXHash.h"
#include <sparsehash/dense_hash_map>
#include "Runtime/Memory/LabelledSTLAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/DeviceFrameCallbacks.h"
#include "Runtime/Threads/Mutex.h"

// The labelled allocator with the member types the hash table reads.
template <class T, int32_t LabelId>
struct LabelledHashAllocator : LabelledSTLAllocator<T, LabelId>
{
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;

    LabelledHashAllocator() = default;
    template <class U>
    LabelledHashAllocator(const LabelledHashAllocator<U, LabelId>&) {}
    size_type max_size() const { return size_type(-1) / sizeof(T); }
    template <class U>
    struct rebind
    {
        typedef LabelledHashAllocator<U, LabelId> other;
    };
};

// Frees one retired table (made under the device label) at the end of the frame after next.
template <typename Table>
class DelayedDeletor : public EndOfFrameCallback
{
public:
    explicit DelayedDeletor(Table* table) : m_Table(table) {}
    void Invoke() override
    {
        VX_DELETE(m_Table, kMemGfxDevice);
        m_Table = nullptr;
    }

private:
    Table* m_Table;
};

enum class GfxDoubleCacheConcurrencyPolicy
{
    LocklessGet,
    ReadWriteLockedGet,
};

// Every byte of the key, padding included, so keys are zero-filled before their fields are set.
template <typename Key>
struct GfxGenericHash
{
    size_t operator()(const Key& key) const { return ComputeXXHash32(&key, sizeof(Key), 0x8F37154Bu); }
};
template <typename Key>
struct MemCmpEqualTo
{
    bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) == 0; }
};
// Empty key all 0xFE, deleted key all 0xFF: neither is a description anyone makes.
template <typename Key>
struct GfxDoubleCacheDefaultEmptyDeletedGenerator
{
    static Key Empty() { return Filled(0xFE); }
    static Key Deleted() { return Filled(0xFF); }
    static Key Filled(unsigned char byte)
    {
        static_assert(std::is_trivially_copyable_v<Key>);
        Key key;
        std::memset(static_cast<void*>(&key), byte, sizeof(Key));
        return key;
    }
};

// Key: trivially copyable; `emptyKey` and `deletedKey` must never be real keys. Values are
// pointers; a null value is an entry whose writer is still creating it.
template <typename Key, typename Value, typename Hash, typename Equal,
          GfxDoubleCacheConcurrencyPolicy Policy = GfxDoubleCacheConcurrencyPolicy::LocklessGet>
class GfxDoubleCache
{
public:
    using Table = google::dense_hash_map<Key, Value*, Hash, Equal, LabelledHashAllocator<std::pair<const Key, Value*>, kMemGfxDeviceId>>;

    static constexpr bool kLockless = Policy == GfxDoubleCacheConcurrencyPolicy::LocklessGet;

    GfxDoubleCache()
        : GfxDoubleCache(GfxDoubleCacheDefaultEmptyDeletedGenerator<Key>::Empty(), GfxDoubleCacheDefaultEmptyDeletedGenerator<Key>::Deleted())
    {
    }
    GfxDoubleCache(const Key& emptyKey, const Key& deletedKey) : m_EmptyKey(emptyKey), m_DeletedKey(deletedKey)
    {
        m_Current.store(NewTable(0), std::memory_order_release);
    }
    ~GfxDoubleCache()
    {
        Table* table = m_Current.load(std::memory_order_acquire);
        VX_DELETE(table, kMemGfxDevice);
    }
    GfxDoubleCache(const GfxDoubleCache&) = delete;
    GfxDoubleCache& operator=(const GfxDoubleCache&) = delete;

    // The value of a finished entry, or null; lock-free under LocklessGet.
    Value* Find(const Key& key) const
    {
        if constexpr (!kLockless)
        {
            ReadWriteLock::AutoReadLock read(m_Lock);
            return FindInCurrent(key);
        }
        else
            return FindInCurrent(key);
    }

    // Finds the key or makes its value with create(key) under the writers' lock.
    template <typename Create>
    Value* FindOrCreate(const Key& key, Create create)
    {
        if (Value* found = Find(key))
            return found;
        if constexpr (!kLockless)
        {
            ReadWriteLock::AutoWriteLock write(m_Lock);
            return InsertLocked(key, create);
        }
        else
        {
            Mutex::AutoLock lock(m_Lock);
            return InsertLocked(key, create);
        }
    }

    // Forgets the key's entry and returns its value (the caller's), or null when there was none.
    Value* Erase(const Key& key)
    {
        const auto erase = [&]() -> Value* {
            Table* table = m_Current.load(std::memory_order_acquire);
            typename Table::const_iterator it = table->find(key);
            if (it == table->end())
                return nullptr;
            Value* value = it->second;
            Table* copy = NewTable(table->size());
            for (const auto& entry : *table)
                if (!Equal()(entry.first, key))
                    copy->insert(entry);
            m_Current.store(copy, std::memory_order_release);
            if constexpr (kLockless)
                RetireTable(table);
            else
                VX_DELETE(table, kMemGfxDevice);
            return value;
        };
        if constexpr (!kLockless)
        {
            ReadWriteLock::AutoWriteLock write(m_Lock);
            return erase();
        }
        else
        {
            Mutex::AutoLock lock(m_Lock);
            return erase();
        }
    }

    // Forgets every entry (the values are the caller's).
    void Clear()
    {
        if constexpr (!kLockless)
        {
            ReadWriteLock::AutoWriteLock write(m_Lock);
            VX_DELETE(m_Current.exchange(NewTable(0), std::memory_order_acq_rel), kMemGfxDevice);
        }
        else
        {
            Mutex::AutoLock lock(m_Lock);
            RetireTable(m_Current.exchange(NewTable(0), std::memory_order_acq_rel));
        }
    }

    // Calls fn(key, value) for every entry with a value, under the writers' lock.
    template <typename Fn>
    void ForEach(Fn fn)
    {
        const auto visit = [&] {
            for (const auto& entry : *m_Current.load(std::memory_order_acquire))
                if (entry.second != nullptr)
                    fn(entry.first, entry.second);
        };
        if constexpr (!kLockless)
        {
            ReadWriteLock::AutoWriteLock write(m_Lock);
            visit();
        }
        else
        {
            Mutex::AutoLock lock(m_Lock);
            visit();
        }
    }

    size_t Size() const { return m_Current.load(std::memory_order_acquire)->size(); }
    size_t BucketCount() const { return m_Current.load(std::memory_order_acquire)->bucket_count(); }
    const Table* CurrentTable() const { return m_Current.load(std::memory_order_acquire); }

private:
    Value* FindInCurrent(const Key& key) const
    {
        const Table* table = m_Current.load(std::memory_order_acquire);
        typename Table::const_iterator it = table->find(key);
        return it != table->end() ? __atomic_load_n(&it->second, __ATOMIC_ACQUIRE) : nullptr;
    }

    template <typename Create>
    Value* InsertLocked(const Key& key, Create& create)
    {
        Table* table = m_Current.load(std::memory_order_acquire);
        typename Table::iterator it = table->find(key);
        // Under the lock nothing is half made: a null value was refused once and stays refused.
        if (it != table->end())
            return it->second;
        if (HasRoomForOneMore(*table))
            it = table->insert(std::make_pair(key, static_cast<Value*>(nullptr))).first;
        if (it == table->end())
        {
            // Grow by copying: readers may still be probing the table being replaced. The new
            // entry goes in before the copy is published, so no reader ever sees it change.
            Table* grown = NewTable(table->size() + 1);
            for (const auto& entry : *table)
                grown->insert(entry);
            Value* value = create(key);
            (*grown)[key] = value;
            m_Current.store(grown, std::memory_order_release);
            if constexpr (kLockless)
                RetireTable(table);
            else
                VX_DELETE(table, kMemGfxDevice); // no reader holds it under the write side
            return value;
        }
        Value* value = create(key);
        __atomic_store_n(&it->second, value, __ATOMIC_RELEASE);
        return value;
    }

    using Deletor = DelayedDeletor<Table>;
    // Into the end-of-frame queue that is not run next: readers finish with it first.
    static void RetireTable(Table* table) { RegisterEndOfFrameCallback(VX_NEW(Deletor, kMemThread, table), true); }

    // Removals copy the table, so no deleted marker is ever left: only the load limit decides.
    static bool HasRoomForOneMore(const Table& table) { return float(table.size() + 1) <= float(table.bucket_count()) * table.max_load_factor(); }

    // 0 gives the table's 32 starting buckets; otherwise the bucket count that holds `items`.
    Table* NewTable(size_t items) const
    {
        Table* table = VX_NEW(Table, kMemGfxDevice, items);
        table->set_empty_key(m_EmptyKey);
        table->set_deleted_key(m_DeletedKey);
        return table;
    }

    std::atomic<Table*> m_Current{nullptr};
    mutable std::conditional_t<kLockless, Mutex, ReadWriteLock> m_Lock;
    Key m_EmptyKey;
    Key m_DeletedKey;
};
