#pragma once
// The system heap as the default heap allocator sees it.
#include <cstddef>
#include <cstdlib>

struct LowLevelAllocator
{
    static void* Malloc(size_t size) { return malloc(size); }
    static void* Realloc(void* p, size_t newSize, size_t oldSize) { return realloc(p, newSize); }
    static void Free(void* p, size_t size) { free(p); }
};
