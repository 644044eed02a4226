#pragma once
// Standard-container allocator that routes every block through the memory manager
// under a fixed label, for the ordered maps and sets of the object model.
#include <cstddef>
#include "Runtime/Memory/MemoryMacros.h"

template <class T, int32_t LabelId>
struct LabelledSTLAllocator
{
    typedef T value_type;
    LabelledSTLAllocator() = default;
    template <class U>
    LabelledSTLAllocator(const LabelledSTLAllocator<U, LabelId>&) {}

    T* allocate(size_t n)
    {
        return static_cast<T*>(MemAlloc(n * sizeof(T), MemLabelId(uint32_t(LabelId)), alignof(T) > VX_DEFAULT_ALIGN ? alignof(T) : VX_DEFAULT_ALIGN, __FILE__, __LINE__));
    }
    void deallocate(T* p, size_t) { MemFree(p, MemLabelId(uint32_t(LabelId))); }

    template <class U>
    struct rebind
    {
        typedef LabelledSTLAllocator<U, LabelId> other;
    };
    template <class U>
    bool operator==(const LabelledSTLAllocator<U, LabelId>&) const { return true; }
    template <class U>
    bool operator!=(const LabelledSTLAllocator<U, LabelId>&) const { return false; }
};
