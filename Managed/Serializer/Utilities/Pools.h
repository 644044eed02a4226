// Process-wide pools the serializer reuses between runs: PooledBuffer<T> lends scratch arrays
// of at least a requested size, Cache<T> hands out holders of reusable working objects. Each
// instantiation has its own pool; pooled objects are kept as they were left, not cleared.
#pragma once
#include <atomic>
#include <mutex>
#include "Managed/Serializer/Utilities/SerializerImage.h"

namespace Parvex::Serialization
{
[[noreturn]] void RaiseBufferFreed();
[[noreturn]] void RaiseNegativeCapacity();

namespace detail
{
// A managed object array kept alive by a strong handle: the collector cannot see C++ statics.
struct RootedSlots
{
    uint32_t handle = 0;
    vexrt::ArrayOf<vexrt::Object*>* Get() const { return static_cast<vexrt::ArrayOf<vexrt::Object*>*>(vexrt::HandleTarget(handle)); }
    void Set(vexrt::ArrayOf<vexrt::Object*>* slots)
    {
        uint32_t old = handle;
        handle = vexrt::NewHandle(slots, vexrt::HandleType::Strong);
        if (old)
            vexrt::FreeHandle(old);
    }
};
} // namespace detail

VX_GENERIC_DEFINITION(PooledBufferDefinition, "Parvex.Serialization", "PooledBuffer`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

template <class T>
class PooledBuffer : public vexrt::Object
{
public:
#define VX_MEMBERS_PooledBuffer(F, S, M, X) \
    F(int32_t, m_Count, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<T>*, m_Array, vexrt::FieldAttr::Private) \
    F(bool, m_IsFree, vexrt::FieldAttr::Private) \
    M("Dispose", &PooledBuffer::Dispose, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual) \
    X(vexrt::Implements<vexrt::IDisposable>) \
    X(vexrt::GenericInstanceOf<&PooledBufferDefinition, T>)
    VX_CLASS(PooledBuffer, vexrt::Object, "Parvex.Serialization", "PooledBuffer`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

    // Exactly `count` elements, owned by the caller and not yet in the pool.
    static PooledBuffer* Create(int32_t count)
    {
        auto* buffer = vexrt::New<PooledBuffer>();
        buffer->m_Count = count;
        buffer->m_Array = vexrt::ArrayOf<T>::New(count);
        return buffer;
    }

    int32_t Count() const
    {
        if (IsFree())
            RaiseBufferFreed();
        return m_Count;
    }
    vexrt::ArrayOf<T>* Array() const
    {
        if (IsFree())
            RaiseBufferFreed();
        return m_Array;
    }
    bool IsFree() const { return std::atomic_ref<const bool>(m_IsFree).load(std::memory_order_acquire); }

    // At least max(256, minimumCapacity) elements; the first pooled buffer that fits, else a new
    // one rounded up to a power of two so that slightly larger later requests can reuse it.
    static PooledBuffer* Claim(int32_t minimumCapacity)
    {
        if (minimumCapacity < 0)
            RaiseNegativeCapacity();
        int32_t capacity = minimumCapacity > 256 ? minimumCapacity : 256;
        {
            Pool& pool = GetPool();
            std::lock_guard<std::mutex> lock(pool.lock);
            auto* slots = pool.freeList.Get();
            for (int32_t i = 0; i < pool.used; ++i)
            {
                auto* buffer = static_cast<PooledBuffer*>(slots->Elements()[i]);
                if (buffer && buffer->m_Count >= capacity)
                {
                    buffer->SetFree(false);
                    slots->Elements()[i] = nullptr;
                    return buffer;
                }
            }
        }
        return Create(NextPowerOfTwo(capacity));
    }

    static void Free(PooledBuffer* buffer)
    {
        if (!buffer)
            vexrt::RaiseArgumentNull("buffer");
        if (buffer->IsFree())
            return;
        Pool& pool = GetPool();
        std::lock_guard<std::mutex> lock(pool.lock);
        if (buffer->IsFree())
            return;
        buffer->SetFree(true);
        auto* slots = pool.freeList.Get();
        for (int32_t i = 0; i < pool.used; ++i)
            if (!slots->Elements()[i])
            {
                slots->Elements()[i] = buffer;
                return;
            }
        if (pool.used == int32_t(slots->Length()))
        {
            auto* grown = vexrt::ArrayOf<vexrt::Object*>::New(pool.used * 2);
            std::copy(slots->begin(), slots->end(), grown->Elements());
            pool.freeList.Set(grown);
            slots = grown;
        }
        slots->Elements()[pool.used++] = buffer;
    }

    void Dispose() { Free(this); }
    void Release() { Free(this); }

    static int32_t NextPowerOfTwo(int32_t n)
    {
        int32_t v = n - 1;
        v |= v >> 1;
        v |= v >> 2;
        v |= v >> 4;
        v |= v >> 8;
        v |= v >> 16;
        return v + 1;
    }

    // The pool's slots in order, null for holes (tests read the layout).
    static int32_t PooledSlotCount() { return GetPool().used; }
    static PooledBuffer* PooledSlot(int32_t index) { return static_cast<PooledBuffer*>(GetPool().freeList.Get()->Elements()[index]); }

private:
    void SetFree(bool value) { std::atomic_ref<bool>(m_IsFree).store(value, std::memory_order_release); }

    struct Pool
    {
        std::mutex lock;
        detail::RootedSlots freeList;
        int32_t used = 0;
    };
    static Pool& GetPool()
    {
        static Pool* pool = [] {
            auto* p = new Pool(); // never destroyed: buffers live for the process
            p->freeList.Set(vexrt::ArrayOf<vexrt::Object*>::New(4));
            return p;
        }();
        return *pool;
    }
};

// Told by Cache<T> when the value it carries is handed out and given back.
struct ICachedValueListenerTable
{
    void (*OnReturnedToCache)(vexrt::Object* self);
    void (*OnTakenFromCache)(vexrt::Object* self);
};
#define VX_MEMBERS_ICachedValueListener(F, S, M, X) \
    M("OnReturnedToCache", &ICachedValueListener::OnReturnedToCache, \
      vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract) \
    M("OnTakenFromCache", &ICachedValueListener::OnTakenFromCache, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract)
struct ICachedValueListener
{
    using VTable = ICachedValueListenerTable;
    VX_INTERFACE(ICachedValueListener, "Parvex.Serialization", "ICachedValueListener", kSerializerImage)
    static void OnReturnedToCache(vexrt::Object* self) { TableOf(self)->OnReturnedToCache(self); }
    static void OnTakenFromCache(vexrt::Object* self) { TableOf(self)->OnTakenFromCache(self); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { static_cast<T*>(o)->OnReturnedToCache(); },
                                         [](vexrt::Object* o) { static_cast<T*>(o)->OnTakenFromCache(); }};
};

VX_GENERIC_DEFINITION(CacheDefinition, "Parvex.Serialization", "Cache`1", kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

// Claim a holder, use its Value, give it back with Dispose/Release. Free holders are kept in a
// small array that doubles only while its length is below GrowthLimit; beyond it they are dropped.
template <class T>
class Cache : public vexrt::Object
{
public:
#define VX_MEMBERS_Cache(F, S, M, X) \
    F(bool, m_IsPooled, vexrt::FieldAttr::Private) \
    F(T*, m_Value, vexrt::FieldAttr::Private) \
    M("Dispose", &Cache::Dispose, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual) \
    X(vexrt::Implements<vexrt::IDisposable>) \
    X(vexrt::GenericInstanceOf<&CacheDefinition, T>)
    VX_CLASS(Cache, vexrt::Object, "Parvex.Serialization", "Cache`1", kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

    bool IsPooled() const { return std::atomic_ref<const bool>(m_IsPooled).load(std::memory_order_acquire); }
    T* Value() const { return m_Value; }
    static T* ValueOf(const Cache* holder) { return holder ? holder->m_Value : nullptr; }

    static int32_t GrowthLimit() { return GetPool().growthLimit.load(); }
    static void SetGrowthLimit(int32_t value) { GetPool().growthLimit.store(value > 1 ? value : 1); }

    static Cache* Claim()
    {
        Pool& pool = GetPool();
        Cache* holder = nullptr;
        pool.Lock();
        auto* slots = pool.slots.Get();
        for (vexrt::Object*& slot : *slots)
            if (slot)
            {
                holder = static_cast<Cache*>(slot);
                slot = nullptr;
                holder->SetPooled(false);
                break;
            }
        pool.Unlock();
        if (!holder)
        {
            vexrt::Exception* failure = nullptr;
            auto* value = static_cast<T*>(vexrt::NewObjectWithConstructor(vexrt::ClassOf<T>(), &failure));
            if (failure)
                vexrt::Raise(failure);
            holder = vexrt::New<Cache>();
            holder->m_Value = value;
        }
        if (pool.notifyValues)
            ICachedValueListener::OnTakenFromCache(holder->m_Value);
        return holder;
    }

    static void Release(Cache* holder)
    {
        if (!holder)
            vexrt::RaiseArgumentNull("holder");
        if (holder->IsPooled())
            return;
        Pool& pool = GetPool();
        if (pool.notifyValues)
            ICachedValueListener::OnReturnedToCache(holder->m_Value);
        pool.Lock();
        if (!holder->IsPooled())
        {
            holder->SetPooled(true);
            auto* slots = pool.slots.Get();
            bool stored = false;
            for (vexrt::Object*& slot : *slots)
                if (!slot)
                {
                    slot = holder;
                    stored = true;
                    break;
                }
            int32_t n = int32_t(slots->Length());
            if (!stored && n < pool.growthLimit.load())
            {
                auto* grown = vexrt::ArrayOf<vexrt::Object*>::New(2 * n);
                std::copy(slots->begin(), slots->end(), grown->Elements());
                grown->Elements()[n] = holder;
                pool.slots.Set(grown);
            }
            // Otherwise the holder is dropped, still marked pooled, for the collector.
        }
        pool.Unlock();
    }

    void Dispose() { Release(this); }
    void Release() { Release(this); }

    // The pool as the first claim found it: four free slots and the default limit. For tests,
    // whose cases run twice in one process.
    static void ResetForTests()
    {
        Pool& pool = GetPool();
        pool.Lock();
        pool.slots.Set(vexrt::ArrayOf<vexrt::Object*>::New(kFirstSlots));
        pool.growthLimit.store(kDefaultGrowthLimit);
        pool.Unlock();
    }

    static int32_t SlotCount() { return int32_t(GetPool().slots.Get()->Length()); }
    static int32_t PooledCount()
    {
        int32_t count = 0;
        for (vexrt::Object* slot : *GetPool().slots.Get())
            count += slot != nullptr;
        return count;
    }

private:
    void SetPooled(bool value) { std::atomic_ref<bool>(m_IsPooled).store(value, std::memory_order_release); }

    static constexpr int32_t kFirstSlots = 4;
    static constexpr int32_t kDefaultGrowthLimit = 5;
    struct Pool
    {
        bool notifyValues = false;
        detail::RootedSlots slots;
        std::atomic<int32_t> lockWord{0};
        std::atomic<int32_t> growthLimit{kDefaultGrowthLimit};
        // Held only for a scan of a handful of slots, so a plain spin.
        void Lock()
        {
            int32_t expected = 0;
            while (!lockWord.compare_exchange_weak(expected, 1, std::memory_order_acquire))
                expected = 0;
        }
        void Unlock() { lockWord.store(0, std::memory_order_release); }
    };
    static Pool& GetPool()
    {
        static Pool* pool = [] {
            auto* p = new Pool(); // never destroyed: holders live for the process
            p->notifyValues = vexrt::IsSubclassOf(vexrt::ClassOf<T>(), vexrt::ClassOf<ICachedValueListener>());
            p->slots.Set(vexrt::ArrayOf<vexrt::Object*>::New(kFirstSlots));
            std::atomic_thread_fence(std::memory_order_seq_cst);
            return p;
        }();
        return *pool;
    }
};

} // namespace Parvex::Serialization
