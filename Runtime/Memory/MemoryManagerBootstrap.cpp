// Temporary malloc-backed entry points until the routed memory manager lands.
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include "Runtime/Memory/MemoryMacros.h"

void* MemAllocAligned(size_t size, size_t alignment, MemLabelId, AllocateOptions, const char*, int)
{
    if (size == 0)
        size = 1;
    if (alignment < 16)
        alignment = 16;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0)
        return nullptr;
    return p;
}

void* MemAlloc(size_t size, MemLabelId label, size_t alignment, const char* file, int line)
{
    return MemAllocAligned(size, alignment, label, kAllocateOptionsNone, file, line);
}

void* MemRealloc(void* ptr, size_t size, size_t alignment, MemLabelId label, AllocateOptions options, const char* file, int line)
{
    if (!ptr)
        return MemAllocAligned(size, alignment, label, options, file, line);
    if (size == 0)
    {
        free(ptr);
        return nullptr;
    }
    void* p = MemAllocAligned(size, alignment, label, options, file, line);
    if (!p)
        return nullptr;
    size_t old = malloc_usable_size(ptr);
    memcpy(p, ptr, old < size ? old : size);
    free(ptr);
    return p;
}

void MemFree(void* ptr, MemLabelId) { free(ptr); }
void MemFreeNoexcept(void* ptr, MemLabelId) noexcept { free(ptr); }
