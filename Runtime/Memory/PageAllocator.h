#pragma once
// Large pages for data that is filled linearly and released all at once (a
// frame's or a pass's worth), and the cursor that fills them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class PageAllocator
{
public:
    enum : uint32_t
    {
        kMaxPages = 8192,
        kDefaultPageSize = 32768,
    };

    PageAllocator(const char* name, MemLabelId label);
    ~PageAllocator() { ReleaseAll(); }
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    // Thread-safe. Null with an error once all page slots are used.
    void* AllocatePage(size_t size);
    // Frees every page; not to be called while another thread allocates.
    void ReleaseAll();

    uint32_t GetPageCount() const { return m_PageCount.load(std::memory_order_relaxed); }
    const char* GetName() const { return m_Name; }

private:
    MemLabelId m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages];
    std::atomic<uint32_t> m_PageCount;
};

struct PageAllocationCursor
{
    void* m_Page = nullptr;
    uint32_t m_Used = 0;
    uint32_t m_Capacity = 0;
    PageAllocator* m_Allocator = nullptr;

    PageAllocationCursor() = default;
    explicit PageAllocationCursor(PageAllocator& allocator) { Begin(allocator); }

    // Binds the allocator and takes a first page of the default size.
    void Begin(PageAllocator& allocator);
    // Earlier pages stay with the allocator until its ReleaseAll.
    void NewPage(uint32_t size);
};
