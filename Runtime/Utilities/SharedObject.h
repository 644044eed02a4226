#pragma once
// Reference-counted base of objects shared between owners (and threads): a
// memory label and a count that starts at 1; the release that reaches 0
// destroys the object and frees it under its label.
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/MemoryMacros.h"

// Destroys through the virtual destructor and frees under the object's label.
template <typename T>
struct SharedObjectDeleteReleaseOp
{
    static void Release(T* object)
    {
        const MemLabelId label = object->GetMemoryLabel();
        object->~T();
        VX_FREE(label, object);
    }
};

template <typename T, bool ThreadSafe, typename ReleaseOp = SharedObjectDeleteReleaseOp<T>>
class SharedObject
{
public:
    explicit SharedObject(MemLabelId label) : m_Label(label), m_RefCount(1) {}
    virtual ~SharedObject() = default;
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        // Acquire-release so the last holder sees every other holder's writes.
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            ReleaseOp::Release(static_cast<T*>(this));
    }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
};

template <typename T, typename ReleaseOp = SharedObjectDeleteReleaseOp<T>>
class ThreadSharedObject : public SharedObject<T, true, ReleaseOp>
{
public:
    explicit ThreadSharedObject(MemLabelId label) : SharedObject<T, true, ReleaseOp>(label) {}
};
