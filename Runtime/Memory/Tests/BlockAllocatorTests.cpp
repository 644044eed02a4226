#include <gtest/gtest.h>
#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/FixedBlockAllocator.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Memory/RenderNodePageAllocator.h"
#include "Runtime/Logging/LogHooks.h"

class FixedBlockAllocatorTests : public LogCaptureTest
{
};

TEST_F(FixedBlockAllocatorTests, SizesAreRaisedAndRounded)
{
    FixedBlockAllocator a(kMemPoolAlloc, 3, 5000, 16);
    EXPECT_EQ(a.GetBlockSize(), 8u);
    EXPECT_EQ(a.GetPageSize(), 8192u);
    EXPECT_EQ(a.GetBlocksPerPage(), 1024u);
    EXPECT_EQ(a.GetPageCount(), 0u);

    // A block larger than the page still fits one per page.
    FixedBlockAllocator big(kMemPoolAlloc, 10000, 4096, 16);
    EXPECT_EQ(big.GetPageSize(), 12288u);
    EXPECT_EQ(big.GetBlocksPerPage(), 1u);
    EXPECT_NE(big.Allocate(), nullptr);
}

TEST_F(FixedBlockAllocatorTests, OversizedRequestIsRefused)
{
    FixedBlockAllocator a(kMemPoolAlloc, 56, 32768, 16);
    EXPECT_EQ(a.Allocate(57), nullptr);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].type, LogType_Error);
    EXPECT_EQ(writes[0].text, "requested larger amount than block size! requested: 57, blocksize: 56\n\n");
    EXPECT_EQ(a.GetPageCount(), 0u);
    EXPECT_NE(a.Allocate(56), nullptr);
}

TEST_F(FixedBlockAllocatorTests, BlocksComeInAddressOrderAndReturnLastInFirstOut)
{
    FixedBlockAllocator a(kMemPoolAlloc, 64, 4096, 64);
    const uint32_t perPage = a.GetBlocksPerPage();
    ASSERT_EQ(perPage, 64u);

    std::vector<uint8_t*> blocks;
    for (uint32_t i = 0; i < perPage; ++i)
        blocks.push_back(static_cast<uint8_t*>(a.Allocate()));
    EXPECT_EQ(a.GetPageCount(), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[0]) % 64, 0u); // the page alignment
    for (uint32_t i = 1; i < perPage; ++i)
        EXPECT_EQ(blocks[i], blocks[0] + 64 * i);

    // Every block is usable in full.
    for (uint8_t* b : blocks)
        std::memset(b, 0xCD, 64);

    a.Deallocate(blocks[5]);
    a.Deallocate(blocks[9]);
    a.Deallocate(nullptr);
    EXPECT_EQ(a.Allocate(), blocks[9]);
    EXPECT_EQ(a.Allocate(), blocks[5]);

    // The next page is taken only when the free list is empty.
    uint8_t* next = static_cast<uint8_t*>(a.Allocate());
    EXPECT_EQ(a.GetPageCount(), 2u);
    EXPECT_EQ(std::set<uint8_t*>(blocks.begin(), blocks.end()).count(next), 0u);
}

TEST_F(FixedBlockAllocatorTests, ANewPageChainsToTheBlocksAlreadyFree)
{
    FixedBlockAllocator a(kMemPoolAlloc, 2048, 4096, 16);
    void* first = a.Allocate();
    void* second = a.Allocate();
    a.Deallocate(first);
    a.AllocatePage(); // the new page's blocks go in front of the freed one
    std::set<void*> handedOut;
    for (int i = 0; i < 3; ++i)
        handedOut.insert(a.Allocate());
    EXPECT_EQ(handedOut.size(), 3u);
    EXPECT_EQ(handedOut.count(first), 1u);
    EXPECT_EQ(handedOut.count(second), 0u);
    EXPECT_EQ(a.GetPageCount(), 2u);
}

TEST_F(FixedBlockAllocatorTests, APoolThatMayNotGrowRunsDry)
{
    FixedBlockAllocator a(kMemPoolAlloc, 2048, 4096, 16);
    a.SetMayGrow(false);
    EXPECT_EQ(a.Allocate(), nullptr);
    EXPECT_EQ(a.GetPageCount(), 0u);
}

TEST_F(FixedBlockAllocatorTests, APageThatCannotBeAllocatedReportsOutOfMemory)
{
    // A custom label with no allocator behind it: every page request fails.
    FixedBlockAllocator a(MemLabelId(uint32_t(kMemFirstCustomLabel + 511)), 64, 4096, 16);
    EXPECT_EQ(a.Allocate(), nullptr);
    EXPECT_EQ(a.Allocate(), nullptr);
    EXPECT_EQ(a.GetPageCount(), 0u);
    size_t reports = 0;
    for (const CapturedWrite& w : writes)
        if (w.text == "out of memory!\n\n")
        {
            EXPECT_EQ(w.type, LogType_Error);
            ++reports;
        }
    EXPECT_EQ(reports, 2u) << "one report per failed page";
}

TEST_F(FixedBlockAllocatorTests, SharedPoolsAreMadeOnceAndRegistered)
{
    size_t before = GetRegisteredFixedBlockAllocatorCount();
    FixedBlockAllocator& pool = GetSharedFixedBlockPool<56>();
    EXPECT_EQ(&pool, &GetSharedFixedBlockPool<56>());
    EXPECT_EQ(pool.GetBlockSize(), 56u);
    EXPECT_EQ(pool.GetPageSize(), 32768u);
    ASSERT_GE(GetRegisteredFixedBlockAllocatorCount(), 1u);
    bool found = false;
    for (size_t i = 0; i < GetRegisteredFixedBlockAllocatorCount(); ++i)
        found |= GetRegisteredFixedBlockAllocator(i) == &pool;
    EXPECT_TRUE(found);
    EXPECT_LE(GetRegisteredFixedBlockAllocatorCount(), before + 1);
    EXPECT_EQ(GetRegisteredFixedBlockAllocator(100000), nullptr);
}

class PageAllocatorTests : public LogCaptureTest
{
};

TEST_F(PageAllocatorTests, PagesUpToTheLimitThenErrors)
{
    PageAllocator pages("Test", kMemTest);
    for (uint32_t i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(pages.AllocatePage(16), nullptr);
    EXPECT_EQ(pages.GetPageCount(), 8192u);
    EXPECT_TRUE(writes.empty());

    EXPECT_EQ(pages.AllocatePage(16), nullptr);
    EXPECT_EQ(pages.AllocatePage(16), nullptr);
    EXPECT_EQ(pages.GetPageCount(), 8192u);
    ASSERT_EQ(writes.size(), 2u);
    for (const CapturedWrite& w : writes)
        EXPECT_EQ(w.text, "Test Page Allocator out of memory. Maximum allowed memory: 256.0 MB\n\n");

    pages.ReleaseAll();
    EXPECT_EQ(pages.GetPageCount(), 0u);
    EXPECT_NE(pages.AllocatePage(16), nullptr);
}

namespace
{
// The capture fixture's lists are not for several threads: count instead.
std::atomic<int> gThreadedErrors{0};
void CountingWriter(LogType, const char*, va_list) { ++gThreadedErrors; }
bool SilentHook(int, const char*, va_list) { return false; }
} // namespace

TEST_F(PageAllocatorTests, ThreadsClaimDistinctPages)
{
    RemoveLogWriter(Writer);
    AddLogWriter(CountingWriter);
    ScopedSlotInstall<ConsoleOutputHook> silent(gConsoleOutputHook, SilentHook);
    gThreadedErrors = 0;
    PageAllocator pages("Threads", kMemTest);
    std::vector<void*> got[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2100; ++i) // 8400 requests in all: some must fail
                got[t].push_back(pages.AllocatePage(32));
        });
    for (std::thread& th : threads)
        th.join();
    std::set<void*> distinct;
    size_t nulls = 0;
    for (auto& v : got)
        for (void* p : v)
            p ? (void)distinct.insert(p) : (void)++nulls;
    EXPECT_EQ(distinct.size(), 8192u);
    EXPECT_EQ(nulls, 8400u - 8192u);
    EXPECT_EQ(pages.GetPageCount(), 8192u);
    EXPECT_EQ(gThreadedErrors.load(), int(nulls));
    RemoveLogWriter(CountingWriter);
    AddLogWriter(Writer);
}

TEST_F(PageAllocatorTests, CursorTakesPagesFromItsAllocator)
{
    PageAllocator pages("Cursor", kMemTest);
    PageAllocationCursor idle;
    EXPECT_EQ(idle.m_Page, nullptr);
    EXPECT_EQ(idle.m_Allocator, nullptr);

    PageAllocationCursor cursor(pages);
    EXPECT_NE(cursor.m_Page, nullptr);
    EXPECT_EQ(cursor.m_Used, 0u);
    EXPECT_EQ(cursor.m_Capacity, 32768u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cursor.m_Page) % 64, 0u);
    std::memset(cursor.m_Page, 1, 32768);

    void* first = cursor.m_Page;
    cursor.m_Used = 100;
    cursor.NewPage(65536);
    EXPECT_NE(cursor.m_Page, first);
    EXPECT_EQ(cursor.m_Used, 0u);
    EXPECT_EQ(cursor.m_Capacity, 65536u);
    EXPECT_EQ(pages.GetPageCount(), 2u);
}

TEST_F(PageAllocatorTests, RenderNodePiecesAreEightByteMultiplesAndOversizedOnesGetTheirOwnPage)
{
    PageAllocator pages("RenderNodes", kMemDefault);
    PageAllocationCursor cursor(pages);
    char* first = static_cast<char*>(RenderNodePageAllocator::Allocate(cursor, 1));
    EXPECT_EQ(first, cursor.m_Page);
    EXPECT_EQ(cursor.m_Used, 8u);
    EXPECT_EQ(RenderNodePageAllocator::Allocate(cursor, 20), first + 8);
    EXPECT_EQ(cursor.m_Used, 32u);

    void* big = RenderNodePageAllocator::Allocate(cursor, 40000);
    EXPECT_EQ(big, cursor.m_Page);
    EXPECT_EQ(cursor.m_Capacity, 40000u);
    EXPECT_EQ(cursor.m_Used, 40000u);
    EXPECT_EQ(pages.GetPageCount(), 2u);

    RenderNodePageAllocator::Allocate(cursor, 8); // the oversized page is full: a default page
    EXPECT_EQ(cursor.m_Capacity, uint32_t(PageAllocator::kDefaultPageSize));
    EXPECT_EQ(cursor.m_Used, 8u);
}
