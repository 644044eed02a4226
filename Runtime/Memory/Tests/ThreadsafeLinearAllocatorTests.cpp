#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

namespace
{
constexpr uint32_t kBlock = 4096;
const char kOldWarning[] = "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
const char kRemainingWarning[] = "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";
const char kInvalidPointer[] = "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!";

uint32_t Magic(uint64_t word) { return uint32_t((word >> 32) & 0xFFFFFFF); }
}

TEST(ThreadsafeLinearAllocator, HeaderCarriesBlockDistanceMagicAndFrame)
{
    ThreadsafeLinearAllocator tla(kBlock, 4, true, "ALLOC_TEST_JOB");
    tla.EndFrame(false); // frame 1
    void* p = tla.Allocate(100, 16);
    const uint64_t word = ThreadsafeLinearAllocator::HeaderWord(p);
    EXPECT_EQ(word & 0xFF, 0u);             // block 0
    EXPECT_EQ(word & (1u << 8), 0u);        // not overflow
    EXPECT_EQ((word >> 9) & 0x7FFFFF, 16u); // (chunk + 31) rounded down to 16, chunk 16-aligned
    EXPECT_EQ(Magic(word), 0xD06F00Du);
    EXPECT_EQ(word >> 60, 1u);
    EXPECT_EQ(tla.GetAllocationSize(p), 100u);
    EXPECT_TRUE(tla.OwnsPointer(p));
    tla.Deallocate(p);
    EXPECT_EQ(Magic(ThreadsafeLinearAllocator::HeaderWord(p)), 0xDCDCDCDu);
}

TEST(ThreadsafeLinearAllocator, RequestOfBlockSizeMinusSixteenOverflows)
{
    ThreadsafeLinearAllocator tla(kBlock, 4, true, "ALLOC_TEST_JOB");
    void* p = tla.Allocate(kBlock - 16, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(ThreadsafeLinearAllocator::HeaderWord(p) & ThreadsafeLinearAllocator::kOverflowBit, 0u);
    EXPECT_EQ(tla.GetOverflowCount(), 1);
    EXPECT_TRUE(tla.OwnsPointer(p)); // through the overflow allocator
    const uint64_t distance = (ThreadsafeLinearAllocator::HeaderWord(p) >> 9) & 0x7FFFFF;
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemTempOverflow)->OwnsPointer(static_cast<char*>(p) - distance));
    tla.Deallocate(p);
    EXPECT_EQ(tla.GetOverflowCount(), 0);
    EXPECT_FALSE(tla.OwnsPointer(p));
}

// While overflow allocations live, a pointer that is not ours is answered without
// touching the memory in front of it: here that memory is an inaccessible page.
TEST(ThreadsafeLinearAllocator, ForeignPointerDuringOverflowIsRefusedWithoutReadingBeforeIt)
{
    ThreadsafeLinearAllocator tla(kBlock, 4, false, "ALLOC_TEST_JOB");
    void* spill = tla.Allocate(kBlock, 16);
    ASSERT_NE(spill, nullptr);
    ASSERT_EQ(tla.GetOverflowCount(), 1);

    const size_t page = size_t(getpagesize());
    char* pages = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages, page, PROT_NONE), 0);
    EXPECT_FALSE(tla.OwnsPointer(pages + page));
    munmap(pages, 2 * page);

    EXPECT_TRUE(tla.OwnsPointer(spill));
    tla.Deallocate(spill);
}

TEST(ThreadsafeLinearAllocator, EmptiedBlockBecomesCurrentOnlyWhenAllWereExhausted)
{
    ThreadsafeLinearAllocator tla(kBlock, 2, false, "ALLOC_TEST_JOB");
    // 1000 + 16 + 15 = 1031 bytes each: three fit in a block.
    std::vector<void*> first;
    for (int i = 0; i < 3; ++i)
        first.push_back(tla.Allocate(1000, 16));
    void* second = tla.Allocate(1000, 16); // block 1
    EXPECT_EQ(tla.GetCurrentBlockIndex(), 1);
    EXPECT_EQ(ThreadsafeLinearAllocator::HeaderWord(second) & 0xFF, 1u);
    for (void* p : first)
        tla.Deallocate(p);
    EXPECT_EQ(tla.GetBlockLiveCount(0), 0u);
    EXPECT_EQ(tla.GetCurrentBlockIndex(), 1); // block 1 is still current

    // Fill block 1; the next request recycles block 0.
    void* more[2] = {tla.Allocate(1000, 16), tla.Allocate(1000, 16)};
    std::vector<void*> zero;
    for (int i = 0; i < 3; ++i)
        zero.push_back(tla.Allocate(1000, 16));
    for (void* p : zero)
        EXPECT_EQ(ThreadsafeLinearAllocator::HeaderWord(p) & 0xFF, 0u);
    EXPECT_EQ(zero[0], first[0]); // recycled from its start

    // Both blocks full: the next request overflows and no block is current.
    void* spill = tla.Allocate(1000, 16);
    EXPECT_EQ(tla.GetCurrentBlockIndex(), -1);
    EXPECT_NE(ThreadsafeLinearAllocator::HeaderWord(spill) & ThreadsafeLinearAllocator::kOverflowBit, 0u);
    tla.Deallocate(spill);

    // With every block exhausted, the block that empties becomes current at once.
    tla.Deallocate(zero[0]);
    tla.Deallocate(zero[1]);
    EXPECT_EQ(tla.GetCurrentBlockIndex(), -1);
    tla.Deallocate(zero[2]);
    EXPECT_EQ(tla.GetCurrentBlockIndex(), 0);
    EXPECT_EQ(tla.Allocate(1000, 16), first[0]);
    tla.Deallocate(first[0]);
    tla.Deallocate(second);
    tla.Deallocate(more[0]);
    tla.Deallocate(more[1]);
}

TEST(ThreadsafeLinearAllocator, FourFrameAgeCheckWarnsOnceForOldAllocations)
{
    LogRecorder log;
    ThreadsafeLinearAllocator tla(kBlock, 4, true, "ALLOC_TEST_JOB");
    void* freedInTime = tla.Allocate(16, 16);
    void* leaked = tla.Allocate(16, 16);
    for (int i = 0; i < 3; ++i)
        tla.EndFrame(false);
    tla.Deallocate(freedInTime);
    EXPECT_EQ(log.Count(kOldWarning), 0);
    tla.EndFrame(false); // wraps to the allocation frame
    EXPECT_EQ(log.Count(kOldWarning), 1);
    EXPECT_EQ(log.Count("TLA_DEBUG_STACK_LEAK"), 1);
    for (int i = 0; i < 4; ++i)
        tla.EndFrame(false);
    EXPECT_EQ(log.Count(kOldWarning), 1);
    for (const RecordedLog& r : log.Logs())
        EXPECT_EQ(r.mode, 0x40200);

    tla.EndFrame(true);
    EXPECT_EQ(log.Count(kRemainingWarning), 1);
    tla.Deallocate(leaked);
}

// A warned allocation freed late must not cancel a later leak made in the same frame slot.
TEST(ThreadsafeLinearAllocator, LateFreeOfAWarnedAllocationHidesNoLaterLeak)
{
    LogRecorder log;
    ThreadsafeLinearAllocator tla(kBlock, 4, true, "ALLOC_TEST_JOB");
    void* late = tla.Allocate(16, 16); // slot 0
    for (int i = 0; i < 4; ++i)
        tla.EndFrame(false);
    ASSERT_EQ(log.Count(kOldWarning), 1);
    tla.Deallocate(late); // back in slot 0, after its sweep
    void* leaked = tla.Allocate(16, 16);
    for (int i = 0; i < 4; ++i)
        tla.EndFrame(false);
    EXPECT_EQ(log.Count(kOldWarning), 2);
    tla.Deallocate(leaked);

    // Nothing left over: a slot that only ever saw frees in time stays quiet.
    void* inTime = tla.Allocate(16, 16);
    tla.Deallocate(inTime);
    for (int i = 0; i < 8; ++i)
        tla.EndFrame(false);
    EXPECT_EQ(log.Count(kOldWarning), 2);
}

TEST(ThreadsafeLinearAllocator, WarningsOffStaysQuiet)
{
    LogRecorder log;
    ThreadsafeLinearAllocator tla(kBlock, 4, false, "ALLOC_TEST_BACKGROUND");
    void* p = tla.Allocate(16, 16);
    for (int i = 0; i < 8; ++i)
        tla.EndFrame(false);
    EXPECT_EQ(log.Count(kOldWarning), 0);
    tla.Deallocate(p);
}

TEST(ThreadsafeLinearAllocator, DoubleAndForeignFreesAreReported)
{
    LogRecorder log;
    ThreadsafeLinearAllocator tla(kBlock, 4, false, "ALLOC_TEST_JOB");
    void* p = tla.Allocate(64, 16);
    tla.Deallocate(p);
    tla.Deallocate(p);
    EXPECT_EQ(log.Count(kInvalidPointer), 1);
    alignas(16) unsigned char junk[64] = {};
    tla.Deallocate(junk + 32);
    EXPECT_EQ(log.Count(kInvalidPointer), 2);
    EXPECT_EQ(tla.GetBlockLiveCount(0), 0u);
}

TEST(ThreadsafeLinearAllocator, ReallocateSmallerKeepsPointerLargerCopies)
{
    ThreadsafeLinearAllocator tla(kBlock, 4, false, "ALLOC_TEST_JOB");
    char* p = static_cast<char*>(tla.Allocate(200, 16));
    memset(p, 5, 200);
    EXPECT_EQ(tla.Reallocate(p, 100, 16), p);
    char* q = static_cast<char*>(tla.Reallocate(p, 400, 16));
    EXPECT_NE(q, p);
    EXPECT_EQ(q[199], 5);
    EXPECT_EQ(Magic(ThreadsafeLinearAllocator::HeaderWord(p)), 0xDCDCDCDu);
    tla.Deallocate(q);
}

TEST(ThreadsafeLinearAllocator, ThreadsAllocateAndFreeAcrossEachOther)
{
    ThreadsafeLinearAllocator tla(kBlock, 8, false, "ALLOC_TEST_JOB");
    constexpr int kThreads = 4, kPerThread = 5000;
    std::vector<std::atomic<void*>> slots(kThreads * 64);
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
            {
                char* p = static_cast<char*>(tla.Allocate(size_t(16 + (i % 7) * 40), 16));
                if (!p)
                {
                    bad++;
                    continue;
                }
                p[0] = char(t);
                // Hand it to another thread's slot and free whatever was there.
                void* old = slots[(t * 64 + i * 7) % slots.size()].exchange(p);
                if (old)
                    tla.Deallocate(old);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (std::atomic<void*>& s : slots)
        if (void* p = s.load())
            tla.Deallocate(p);
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(tla.GetOverflowCount(), 0);
    for (int i = 0; i < tla.GetBlocksCreated(); ++i)
        EXPECT_EQ(tla.GetBlockLiveCount(i), 0u) << i;
}
