#pragma once
// Allocation for the engine's containers: a block the container cannot work
// without either arrives or the process ends, never a write through null.
#include <cstddef>
#include <type_traits>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Slot.h"

// The memory manager has already written its out-of-memory report; this only
// names the request and stops the process.
[[noreturn]] void ContainerAllocationFailed(size_t size, MemLabelId label);

// Sees every container block; tests install one to check sizes, alignments and labels.
struct ContainerMemoryObserver
{
    virtual ~ContainerMemoryObserver() = default;
    virtual void OnAllocate(void* ptr, size_t size, size_t alignment, MemLabelId label) = 0;
    virtual void OnFree(void* ptr, MemLabelId label) = 0;
};
extern Slot<ContainerMemoryObserver> gContainerMemoryObserver;

inline void* ContainerAlloc(size_t size, size_t alignment, MemLabelId label, const char* file, int line)
{
    void* p = MemAllocAligned(size, alignment, label, kAllocateOptionsNone, file, line);
    if (p == nullptr)
        ContainerAllocationFailed(size, label);
    if (ContainerMemoryObserver* observer = gContainerMemoryObserver.Get())
        observer->OnAllocate(p, size, alignment, label);
    return p;
}

inline void* ContainerRealloc(void* ptr, size_t size, size_t alignment, MemLabelId label, const char* file, int line)
{
    void* p = MemRealloc(ptr, size, alignment, label, kAllocateOptionsNone, file, line);
    if (p == nullptr)
        ContainerAllocationFailed(size, label);
    if (ContainerMemoryObserver* observer = gContainerMemoryObserver.Get())
    {
        if (ptr != nullptr)
            observer->OnFree(ptr, label);
        observer->OnAllocate(p, size, alignment, label);
    }
    return p;
}

inline void ContainerFree(void* ptr, MemLabelId label)
{
    ContainerMemoryObserver* observer = gContainerMemoryObserver.Get();
    if (observer != nullptr && ptr != nullptr)
        observer->OnFree(ptr, label);
    MemFree(ptr, label);
}

// count * elementSize + extra, or a request that cannot be met when it overflows.
inline size_t ContainerByteSize(size_t count, size_t elementSize, size_t extra, MemLabelId label)
{
    size_t bytes;
    if (__builtin_mul_overflow(count, elementSize, &bytes) || __builtin_add_overflow(bytes, extra, &bytes))
        ContainerAllocationFailed(~size_t(0), label);
    return bytes;
}

namespace core
{
// Types whose objects may be moved to another address by a byte copy (no
// pointers into themselves). Containers then grow with MemRealloc.
template <typename T>
struct is_bitwise_relocatable : std::is_trivially_copyable<T>
{
};
}
