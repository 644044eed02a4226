#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

PageAllocator::PageAllocator(const char* name, MemLabelId label) : m_Label(label), m_Name(name), m_PageCount(0)
{
}

void* PageAllocator::AllocatePage(size_t size)
{
    uint32_t index = m_PageCount.fetch_add(1, std::memory_order_relaxed);
    if (index < kMaxPages)
    {
        void* page = MemAllocAligned(size, 64, m_Label, kAllocateOptionsNone, __FILE__, __LINE__);
        m_Pages[index] = page;
        return page;
    }
    core::string limit = FormatBytes(int64_t(kMaxPages) * kDefaultPageSize);
    core::string message = Format("%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name, limit.c_str());
    ErrorString(message.c_str());
    m_PageCount.fetch_sub(1, std::memory_order_relaxed);
    return nullptr;
}

void PageAllocator::ReleaseAll()
{
    uint32_t count = m_PageCount.load(std::memory_order_relaxed);
    if (count > kMaxPages)
        count = kMaxPages;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (m_Pages[i] != nullptr)
            MemFree(m_Pages[i], m_Label);
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0, std::memory_order_relaxed);
}

void PageAllocationCursor::Begin(PageAllocator& allocator)
{
    m_Allocator = &allocator;
    NewPage(PageAllocator::kDefaultPageSize);
}

void PageAllocationCursor::NewPage(uint32_t size)
{
    m_Page = m_Allocator ? m_Allocator->AllocatePage(size) : nullptr;
    m_Used = 0;
    // A failed page must not look like room to fill.
    m_Capacity = m_Page ? size : 0;
}
