#pragma once
// Process-wide objects created on first use (or by their start-up node) and
// destroyed by their clean-up node; creation is safe against racing threads.
#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

struct LazyStatic
{
    enum
    {
        kNameCapacity = 32
    };
    // Builds the object in the memory and returns it.
    typedef void* Constructor(void* memory, MemLabelId label);

    std::atomic<void*> m_Object{nullptr};
    MemLabelId m_Label;
    size_t m_Alignment = VX_DEFAULT_ALIGN;
    char m_AreaName[kNameCapacity] = {};
    char m_ObjectName[kNameCapacity] = {};
    ReadWriteSpinLock m_Lock;

    // Exactly one caller constructs; every caller gets the published object.
    static void* Create(LazyStatic& record, size_t size, Constructor* constructor);
    // Names longer than 31 characters are cut; null counts as empty.
    static void SetNames(LazyStatic& record, const char* areaName, const char* objectName);
};

// A typed lazy static with its start-up and clean-up node, registered from its
// static constructor and unlinked again at process exit.
template <typename T>
class LazyStaticObject
{
public:
    LazyStaticObject(MemLabelId label, const char* areaName, const char* objectName, int32_t order = 0, size_t alignment = VX_DEFAULT_ALIGN)
    {
        m_Record.m_Label = label;
        m_Record.m_Alignment = alignment;
        LazyStatic::SetNames(m_Record, areaName, objectName);
        RegisterRuntimeInitCleanup(m_Node, Initialize, Cleanup, order, this);
    }
    ~LazyStaticObject() { UnregisterRuntimeInitCleanup(m_Node); }
    LazyStaticObject(const LazyStaticObject&) = delete;
    LazyStaticObject& operator=(const LazyStaticObject&) = delete;

    T* Get()
    {
        if (void* object = m_Record.m_Object.load(std::memory_order_acquire))
            return static_cast<T*>(object);
        return static_cast<T*>(LazyStatic::Create(m_Record, sizeof(T), Construct));
    }
    T* operator->() { return Get(); }
    T& operator*() { return *Get(); }
    // The object when it exists, else null; never creates it.
    T* GetIfCreated() const { return static_cast<T*>(m_Record.m_Object.load(std::memory_order_acquire)); }
    const LazyStatic& GetRecord() const { return m_Record; }

private:
    static void* Construct(void* memory, MemLabelId label)
    {
        if constexpr (std::is_constructible_v<T, MemLabelId>)
            return new (memory) T(label);
        else
            return new (memory) T();
    }
    static void Initialize(void* self) { static_cast<LazyStaticObject*>(self)->Get(); }
    static void Cleanup(void* self)
    {
        LazyStaticObject& lazy = *static_cast<LazyStaticObject*>(self);
        T* object = static_cast<T*>(lazy.m_Record.m_Object.exchange(nullptr, std::memory_order_acq_rel));
        if (!object)
            return;
        object->~T();
        VX_FREE(lazy.m_Record.m_Label, object);
    }

    LazyStatic m_Record;
    RuntimeInitCleanupNode m_Node;
};
