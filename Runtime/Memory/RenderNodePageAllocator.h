#pragma once
// Per-frame memory of render-node building: 8-byte aligned pieces cut from the
// context's pages, released with the render-node queue.
#include <cstddef>
#include "Runtime/Memory/PageAllocator.h"

struct RenderNodePageAllocator
{
    // Null only when a new page cannot be had.
    static void* Allocate(PageAllocationCursor& cursor, size_t size);
};
