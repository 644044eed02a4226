#pragma once
// Standard-container allocator that routes every block through the memory manager
// under a fixed label, for the ordered maps and sets of the object model. MaxCount caps
// the element count a container may ask for (a length error past it).
#include <cstddef>
#include <limits>
#include "Runtime/Memory/MemoryMacros.h"

template <class T, int32_t LabelId, size_t MaxCount = std::numeric_limits<size_t>::max()>
struct LabelledSTLAllocator
{
    typedef T value_type;
    LabelledSTLAllocator() = default;
    template <class U>
    LabelledSTLAllocator(const LabelledSTLAllocator<U, LabelId, MaxCount>&) {}

    size_t max_size() const
    {
        const size_t bySize = std::numeric_limits<size_t>::max() / sizeof(T);
        return MaxCount < bySize ? MaxCount : bySize;
    }

    T* allocate(size_t n)
    {
        return static_cast<T*>(MemAlloc(n * sizeof(T), MemLabelId(uint32_t(LabelId)), alignof(T) > VX_DEFAULT_ALIGN ? alignof(T) : VX_DEFAULT_ALIGN, __FILE__, __LINE__));
    }
    void deallocate(T* p, size_t) { MemFree(p, MemLabelId(uint32_t(LabelId))); }

    template <class U>
    struct rebind
    {
        typedef LabelledSTLAllocator<U, LabelId, MaxCount> other;
    };
    template <class U>
    bool operator==(const LabelledSTLAllocator<U, LabelId, MaxCount>&) const { return true; }
    template <class U>
    bool operator!=(const LabelledSTLAllocator<U, LabelId, MaxCount>&) const { return false; }
};
