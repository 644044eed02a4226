#include "Runtime/Memory/RenderNodePageAllocator.h"
#include <algorithm>

void* RenderNodePageAllocator::Allocate(PageAllocationCursor& cursor, size_t size)
{
    size = (size + 7) & ~size_t(7);
    if (size_t(cursor.m_Used) + size > cursor.m_Capacity)
    {
        if (size > UINT32_MAX)
            return nullptr;
        cursor.NewPage(std::max<uint32_t>(uint32_t(size), PageAllocator::kDefaultPageSize));
        if (cursor.m_Page == nullptr)
            return nullptr;
    }
    void* p = static_cast<char*>(cursor.m_Page) + cursor.m_Used;
    cursor.m_Used += uint32_t(size);
    return p;
}
