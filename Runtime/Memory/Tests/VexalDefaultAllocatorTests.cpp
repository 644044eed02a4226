#include <gtest/gtest.h>
#include <sys/mman.h>
#include <atomic>
#include <cstring>
#include <latch>
#include <optional>
#include <thread>
#include <vector>
#include "Runtime/Memory/Tests/MemoryTestSupport.h"
#include "Runtime/Memory/VexalDefaultAllocatorImpl.h"

template class VexalDefaultAllocator<FakeHeap>;
using TestHeapAllocator = VexalDefaultAllocator<FakeHeap>;

namespace
{
constexpr size_t kNodeBytes = 1032 + 1032 + 264 + 68;

class DefaultHeapAllocator : public testing::Test
{
protected:
    FakeHeapPool pool{1 << 20};
    TestHeapAllocator allocator{"ALLOC_TEST"};
    // A block start 64-aligned plus an offset, well inside the pool.
    char* At(size_t offset) { return pool.memory + 65536 + offset; }
};
}

TEST_F(DefaultHeapAllocator, AlignmentSixteenOnAligned16BlockHasPaddingEight)
{
    char* block = At(0);
    FakeHeap::redirect = block;
    void* p = allocator.Allocate(100, 16);
    ASSERT_EQ(p, block + 16);
    // 4 x 0xAB, pad word 8*2+1 = 17, header (100 << 1) | 1 = 201.
    const unsigned char expected[16] = {0xAB, 0xAB, 0xAB, 0xAB, 0x11, 0, 0, 0, 0xC9, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(block, expected, 16), 0);
    EXPECT_EQ(allocator.GetAllocationSize(p), 100u);
    allocator.Deallocate(p);
}

TEST_F(DefaultHeapAllocator, AlignmentSixtyFourOnBlockEndingIn0x10HasPaddingForty)
{
    char* block = At(0x10);
    FakeHeap::redirect = block;
    void* p = allocator.Allocate(32, 64);
    ASSERT_EQ(p, block + 48);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    for (int i = 0; i < 36; ++i)
        ASSERT_EQ(static_cast<unsigned char>(block[i]), 0xAB) << i;
    const unsigned char tail[12] = {81, 0, 0, 0, 65, 0, 0, 0, 0, 0, 0, 0}; // pad word 40*2+1, header (32 << 1) | 1
    EXPECT_EQ(memcmp(block + 36, tail, 12), 0);
    allocator.Deallocate(p);
}

TEST_F(DefaultHeapAllocator, OwnershipIsExactForBlockStartsOnly)
{
    char* p = static_cast<char*>(allocator.Allocate(64, 16));
    char* q = static_cast<char*>(allocator.Allocate(64, 16));
    EXPECT_TRUE(allocator.OwnsPointer(p));
    EXPECT_TRUE(allocator.OwnsPointer(q));
    EXPECT_FALSE(allocator.OwnsPointer(p + 16));
    // Inside the granule where the block starts, but not its start.
    EXPECT_FALSE(allocator.OwnsPointer(p + 8));
    EXPECT_FALSE(allocator.OwnsPointer(p + 1));
    EXPECT_FALSE(allocator.DeallocateIfOwned(p + 8));
    EXPECT_TRUE(allocator.OwnsPointer(p));
    EXPECT_FALSE(allocator.OwnsPointer(pool.memory + 200000));
    allocator.Deallocate(p);
    EXPECT_FALSE(allocator.OwnsPointer(p));
    EXPECT_TRUE(allocator.OwnsPointer(q));
    EXPECT_FALSE(allocator.DeallocateIfOwned(p));
    EXPECT_TRUE(allocator.DeallocateIfOwned(q));
}

TEST_F(DefaultHeapAllocator, StatisticsCountSizesHeadersAndNodes)
{
    void* p = allocator.Allocate(100, 16);
    EXPECT_EQ(allocator.GetUsedBytes(), 100u);
    EXPECT_EQ(allocator.GetReservedBytes(), 123u);
    EXPECT_EQ(allocator.GetOverheadBytes(), 23u + kNodeBytes);
    EXPECT_EQ(allocator.GetAllocationCount(), 1u);
    void* q = allocator.Allocate(50, 16); // same leaf: no new nodes
    EXPECT_EQ(allocator.GetOverheadBytes(), 46u + kNodeBytes);
    allocator.Deallocate(p);
    allocator.Deallocate(q);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetOverheadBytes(), kNodeBytes); // the cached blocks keep their leaf
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 150u);
    allocator.CleanupThread();
    EXPECT_EQ(allocator.GetOverheadBytes(), 0u);
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 150u);
}

TEST_F(DefaultHeapAllocator, FreeingLastBlockOfRangeFreesEveryNode)
{
    EXPECT_EQ(FakeHeap::liveBlocks, 0);
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i)
        blocks.push_back(allocator.Allocate(size_t(200 + i * 300), 16)); // spans several leaves
    for (void* p : blocks)
        allocator.Deallocate(p);
    allocator.CleanupThread();          // the small ones waited in the thread's cache
    EXPECT_EQ(FakeHeap::liveBlocks, 0); // blocks and all four levels of nodes are back
    EXPECT_EQ(allocator.GetOverheadBytes(), 0u);
}

// Emptied nodes wait for a batch before the readers' barrier frees them: what waits stays under
// one batch while a range lives on, and an emptied range gives everything back.
TEST_F(DefaultHeapAllocator, EmptiedNodesWaitInABoundedBatch)
{
    void* anchor = allocator.Allocate(4000, 16);
    std::vector<void*> blocks;
    for (int i = 0; i < 150; ++i)
        blocks.push_back(allocator.Allocate(5000, 16)); // 750 KB: about 90 leaves of 8 KB, three level-2 nodes
    for (void* p : blocks)
        allocator.Deallocate(p);
    allocator.CleanupThread();
    // The anchor, its four nodes, at most four spare nodes and less than one batch.
    EXPECT_LE(FakeHeap::liveBlocks, 1 + 4 + 4 + TestHeapAllocator::kRetiredBatch);
    allocator.Deallocate(anchor);
    allocator.CleanupThread();
    EXPECT_EQ(FakeHeap::liveBlocks, 0);
    EXPECT_EQ(allocator.GetOverheadBytes(), 0u);
}

TEST_F(DefaultHeapAllocator, ReallocateMovesDataWhenPaddingChanges)
{
    FakeHeap::redirect = At(0);
    char* p = static_cast<char*>(allocator.Allocate(40, 64)); // padding 56
    for (int i = 0; i < 40; ++i)
        p[i] = char(i + 1);
    FakeHeap::redirect = At(4096 + 0x30); // new system block: padding 8
    char* q = static_cast<char*>(allocator.Reallocate(p, 80, 64));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    EXPECT_EQ(q, At(4096 + 0x30) + 16);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(q[i], char(i + 1)) << i;
    EXPECT_FALSE(allocator.OwnsPointer(p));
    EXPECT_TRUE(allocator.OwnsPointer(q));
    EXPECT_EQ(allocator.GetAllocationSize(q), 80u);
    EXPECT_EQ(allocator.GetUsedBytes(), 80u);
    allocator.Deallocate(q);
}

TEST_F(DefaultHeapAllocator, ReallocateToSmallerAlignmentKeepsTheData)
{
    FakeHeap::redirect = At(0x10);
    char* p = static_cast<char*>(allocator.Allocate(64, 64)); // padding 40, data at offset 48
    for (int i = 0; i < 64; ++i)
        p[i] = char(100 + i);
    FakeHeap::redirect = At(8192);
    char* q = static_cast<char*>(allocator.Reallocate(p, 64, 16));
    ASSERT_EQ(q, At(8192) + 16);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(q[i], char(100 + i)) << i;
    allocator.Deallocate(q);
}

TEST_F(DefaultHeapAllocator, FailedReallocateLeavesOldBlockValid)
{
    char* p = static_cast<char*>(allocator.Allocate(32, 16));
    memset(p, 7, 32);
    FakeHeap::failRealloc = true;
    EXPECT_EQ(allocator.Reallocate(p, 4096, 16), nullptr);
    EXPECT_TRUE(allocator.OwnsPointer(p));
    EXPECT_EQ(allocator.GetAllocationSize(p), 32u);
    EXPECT_EQ(allocator.GetUsedBytes(), 32u);
    EXPECT_EQ(p[31], 7);
    FakeHeap::failRealloc = false;
    allocator.Deallocate(p);
}

TEST_F(DefaultHeapAllocator, NodeAllocationFailureRefusesTheBlock)
{
    LogRecorder log;
    FakeHeap::redirect = At(0); // the block itself is granted, every node request fails
    FakeHeap::failMalloc = true;
    EXPECT_EQ(allocator.Allocate(16, 16), nullptr);
    FakeHeap::failMalloc = false;
    EXPECT_EQ(FakeHeap::liveBlocks, 0); // the block went back
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetOverheadBytes(), 0u);
    EXPECT_FALSE(allocator.OwnsPointer(At(0) + 16));
    EXPECT_EQ(log.Count("16GB"), 0);
}

// ---- the thread cache in front of the page table ----

TEST_F(DefaultHeapAllocator, FreedSmallBlockWaitsInTheThreadCacheForTheNextRequestOfItsClass)
{
    char* p = static_cast<char*>(allocator.Allocate(100, 16));
    const int live = FakeHeap::liveBlocks;
    allocator.Deallocate(p);
    EXPECT_EQ(FakeHeap::liveBlocks, live); // kept back, not yet the system's
    EXPECT_FALSE(allocator.OwnsPointer(p));
    EXPECT_FALSE(allocator.DeallocateIfOwned(p)); // a second free is refused
    EXPECT_EQ(allocator.Reallocate(p, 200, 16), nullptr);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);

    // Any size of its 16-byte class takes it, with a header of its own.
    char* q = static_cast<char*>(allocator.Allocate(112, 16));
    ASSERT_EQ(q, p);
    EXPECT_EQ(FakeHeap::liveBlocks, live);
    EXPECT_TRUE(allocator.OwnsPointer(q));
    EXPECT_EQ(allocator.GetAllocationSize(q), 112u);
    // 4 x 0xAB, pad word 17, header (112 << 1) | 1 = 225.
    const unsigned char expected[16] = {0xAB, 0xAB, 0xAB, 0xAB, 0x11, 0, 0, 0, 0xE1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(q - 16, expected, 16), 0);
    EXPECT_EQ(allocator.GetAllocationCount(), 1u);
    EXPECT_EQ(allocator.GetReservedBytes(), 112u + 23u);
    memset(q, 0x5C, 112);

    // A larger class is not served from a smaller block.
    allocator.Deallocate(q);
    char* r = static_cast<char*>(allocator.Allocate(113, 16));
    EXPECT_NE(r, p);
    EXPECT_EQ(FakeHeap::liveBlocks, live + 1);
    allocator.Deallocate(r);
}

TEST_F(DefaultHeapAllocator, LargeOrOtherwisePaddedBlocksGoStraightBack)
{
    FakeHeap::redirect = At(0x400);
    void* anchor = allocator.Allocate(32, 16); // keeps the leaf of the blocks below in place
    struct Case
    {
        size_t size, alignment, offset;
    };
    for (const Case c : {Case{513, 16, 0}, Case{64, 64, 0x10}, Case{64, 32, 0}})
    {
        FakeHeap::redirect = At(c.offset);
        void* p = allocator.Allocate(c.size, c.alignment);
        ASSERT_NE(p, nullptr) << c.size;
        const int live = FakeHeap::liveBlocks;
        allocator.Deallocate(p);
        EXPECT_EQ(FakeHeap::liveBlocks, live - 1) << c.size << " " << c.alignment;
        EXPECT_FALSE(allocator.OwnsPointer(p));
    }
    allocator.Deallocate(anchor);
}

TEST_F(DefaultHeapAllocator, PeakCountsWhatTheThreadCacheHandsOut)
{
    void* x = allocator.Allocate(100, 16);
    allocator.Deallocate(x);               // cached
    void* y = allocator.Allocate(200, 16); // from the system: used 200
    x = allocator.Allocate(100, 16);       // from the cache: used 300
    EXPECT_EQ(allocator.GetUsedBytes(), 300u);
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 300u);
    allocator.Deallocate(x);
    allocator.Deallocate(y);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 300u);
    allocator.CleanupThread();
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 300u);
    EXPECT_EQ(FakeHeap::liveBlocks, 0);
}

TEST_F(DefaultHeapAllocator, StatisticsReadOnAnotherThreadCountTheCachesPendingBlocks)
{
    std::latch ready(1), finish(1);
    std::thread worker([&] {
        void* a = allocator.Allocate(48, 16);
        void* b = allocator.Allocate(200, 16);
        allocator.Deallocate(a);
        allocator.Deallocate(b);
        a = allocator.Allocate(40, 16); // from this thread's cache
        ready.count_down();
        finish.wait();
        allocator.Deallocate(a);
    });
    ready.wait();
    EXPECT_EQ(allocator.GetAllocationCount(), 1u);
    EXPECT_EQ(allocator.GetUsedBytes(), 40u);
    EXPECT_EQ(allocator.GetReservedBytes(), 63u);
    EXPECT_EQ(allocator.GetOverheadBytes(), 23u + kNodeBytes);
    EXPECT_EQ(allocator.GetPeakUsedBytes(), 248u);
    finish.count_down();
    worker.join();
    // The thread's end gave its cache back.
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetOverheadBytes(), 0u);
    EXPECT_EQ(FakeHeap::liveBlocks, 0);
}

TEST(DefaultHeapAllocatorCaches, DestroyedHeapTakesBackTheBlocksOtherThreadsCache)
{
    FakeHeapPool pool(1 << 20);
    std::optional<TestHeapAllocator> heap(std::in_place, "ALLOC_TEST");
    std::latch cached(1), destroyed(1);
    std::thread worker([&] {
        void* p = heap->Allocate(64, 16);
        heap->Deallocate(p);
        cached.count_down();
        destroyed.wait();
    });
    cached.wait();
    EXPECT_GT(FakeHeap::liveBlocks, 0);
    heap.reset();
    EXPECT_EQ(FakeHeap::liveBlocks, 0);
    destroyed.count_down();
    worker.join();
}

// Blocks from ranges beyond the table's slots: still allocated, owned, moved and freed.
TEST(DefaultHeapAllocatorRanges, BlocksOutsideTheRecordedRangesAreKeptAnotherWay)
{
    constexpr int kRanges = TestHeapAllocator::kNumRanges;
    FakeHeapPool nodes(1 << 20);
    std::vector<char*> maps;
    for (int i = 0; i <= kRanges + 1; ++i)
    {
        void* want = reinterpret_cast<void*>(uintptr_t(0x300000000000ull) + uintptr_t(i) * (uintptr_t(1) << 32) + 0x10000);
        void* m = mmap(want, 65536, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (m == MAP_FAILED || m != want)
        {
            for (char* mapped : maps)
                munmap(mapped, 65536);
            GTEST_SKIP() << "address range not available";
        }
        maps.push_back(static_cast<char*>(m));
    }
    LogRecorder log;
    {
        TestHeapAllocator allocator("ALLOC_TEST");
        std::vector<void*> blocks;
        for (int i = 0; i < kRanges; ++i)
        {
            FakeHeap::redirect = maps[i];
            blocks.push_back(allocator.Allocate(64, 16));
            ASSERT_NE(blocks.back(), nullptr) << i;
        }
        EXPECT_EQ(log.Count("16GB"), 0);

        FakeHeap::redirect = maps[kRanges];
        char* outside = static_cast<char*>(allocator.Allocate(64, 16));
        ASSERT_EQ(outside, maps[kRanges] + 16);
        EXPECT_EQ(log.Count("Using memoryadresses from more that 16GB of memory"), 1);
        EXPECT_TRUE(allocator.OwnsPointer(outside));
        EXPECT_FALSE(allocator.OwnsPointer(outside + 16));
        EXPECT_EQ(allocator.GetAllocationSize(outside), 64u);
        EXPECT_EQ(allocator.GetAllocationCount(), uint32_t(kRanges + 1));
        for (int i = 0; i < kRanges; ++i)
            EXPECT_TRUE(allocator.OwnsPointer(blocks[i])) << i;

        // A block of the table moved into a further range; the report is not repeated.
        memset(blocks[1], 0x5A, 64);
        FakeHeap::redirect = maps[kRanges + 1];
        char* moved = static_cast<char*>(allocator.Reallocate(blocks[1], 128, 16));
        ASSERT_EQ(moved, maps[kRanges + 1] + 16);
        EXPECT_EQ(moved[63], 0x5A);
        EXPECT_TRUE(allocator.OwnsPointer(moved));
        EXPECT_FALSE(allocator.OwnsPointer(blocks[1]));
        EXPECT_EQ(log.Count("16GB"), 1);

        // A range that later gets a slot does not hide the blocks recorded outside it.
        allocator.Deallocate(blocks[0]);
        allocator.CleanupThread(); // the slot empties once the cached block is really freed
        FakeHeap::redirect = maps[kRanges] + 4096;
        void* late = allocator.Allocate(64, 16);
        ASSERT_NE(late, nullptr);
        EXPECT_TRUE(allocator.OwnsPointer(late));
        EXPECT_TRUE(allocator.OwnsPointer(outside));

        EXPECT_TRUE(allocator.DeallocateIfOwned(outside));
        EXPECT_FALSE(allocator.OwnsPointer(outside));
        EXPECT_FALSE(allocator.DeallocateIfOwned(outside));
        allocator.Deallocate(moved);
        allocator.Deallocate(late);
        for (int i = 2; i < kRanges; ++i)
            allocator.Deallocate(blocks[i]);
        allocator.CleanupThread();
        EXPECT_EQ(allocator.GetAllocationCount(), 0u);
        EXPECT_EQ(allocator.GetUsedBytes(), 0u);
        EXPECT_LE(allocator.GetOverheadBytes(), kNodeBytes); // at most the spare nodes reallocation keeps
    }
    EXPECT_EQ(FakeHeap::liveBlocks, 0);
    for (char* m : maps)
        munmap(m, 65536);
}

#if defined(__SANITIZE_ADDRESS__)
// The leak checker knows a block by the stack that took it from the system heap, so there a
// freed small block goes back at once (the sanitizer poisons it) instead of waiting in the
// thread's cache for another owner (a heap over another source still caches: see above).
TEST(DefaultHeapAllocatorSystem, UnderTheSanitizerFreedSmallBlocksGoStraightBackToTheSystemHeap)
{
    VexalDefaultAllocator<LowLevelAllocator> system("ALLOC_TEST");
    char* p = static_cast<char*>(system.Allocate(16, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(__asan_address_is_poisoned(p));
    system.Deallocate(p);
    EXPECT_TRUE(__asan_address_is_poisoned(p));
}
#endif

TEST(DefaultHeapAllocatorSystem, ManyBlocksAcrossThreadsStayOwnedAndFreeable)
{
    VexalDefaultAllocator<LowLevelAllocator> allocator("ALLOC_TEST");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            std::vector<char*> mine;
            for (int i = 0; i < 2000; ++i)
            {
                char* p = static_cast<char*>(allocator.Allocate(size_t(16 + (i * 37) % 4000), 16 << (i % 3)));
                if (!p)
                {
                    failures++;
                    continue;
                }
                p[0] = char(t);
                mine.push_back(p);
                if (i % 3 == 0)
                {
                    char* r = static_cast<char*>(allocator.Reallocate(mine.back(), 9000, 16));
                    if (!r || r[0] != char(t))
                        failures++;
                    mine.back() = r;
                }
            }
            for (char* p : mine)
                if (!allocator.DeallocateIfOwned(p))
                    failures++;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_LE(allocator.GetOverheadBytes(), kNodeBytes); // at most the spare nodes reallocation keeps
}
