#include <gtest/gtest.h>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"

namespace
{
constexpr size_t kStackSize = 4096;

class TempStack : public testing::Test
{
protected:
    StackAllocator stack{kStackSize, kMemTempOverflow, "ALLOC_TEMP_TEST"};
    BaseAllocator* Fallback() { return GetMemoryManager().GetAllocator(kMemTempOverflow); }
};
}

TEST_F(TempStack, FreeingBelowTheTopMarksAndPopsLater)
{
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(200, 16);
    void* c = stack.Allocate(300, 16);
    EXPECT_EQ(stack.GetUsedBytes(), 600u);
    EXPECT_EQ(stack.GetOverheadBytes(), 48u);

    stack.Deallocate(b);
    EXPECT_EQ(stack.GetTop(), c);
    EXPECT_EQ(stack.GetUsedBytes(), 400u);
    stack.Deallocate(c);
    EXPECT_EQ(stack.GetTop(), a); // C popped, then the marked B
    EXPECT_EQ(stack.GetAllocationCount(), 1u);

    // The space above A is free again.
    void* d = stack.Allocate(50, 16);
    EXPECT_EQ(d, b);
    stack.Deallocate(d);
    stack.Deallocate(a);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetUsedBytes(), 0u);
    EXPECT_EQ(stack.GetPeakUsedBytes(), 600u);
}

TEST_F(TempStack, HeaderHoldsPreviousTopAndSize)
{
    char* a = static_cast<char*>(stack.Allocate(24, 16));
    char* b = static_cast<char*>(stack.Allocate(10, 16));
    void* prev;
    uint32_t word;
    memcpy(&prev, b - 16, 8);
    memcpy(&word, b - 8, 4);
    EXPECT_EQ(prev, a);
    EXPECT_EQ(word, 20u);          // 10 << 1, not freed
    EXPECT_EQ(b, a + 24 + 8 + 16); // end of A aligned to 16, then the header
    stack.Deallocate(b);
    stack.Deallocate(a);
}

TEST_F(TempStack, ExactFitStaysOneMoreByteFallsBack)
{
    // need = (size + 15 + 16) rounded down to 16 must not exceed the 16-aligned block.
    const size_t exact = kStackSize - 16;
    char* p = static_cast<char*>(stack.Allocate(exact, 16));
    EXPECT_TRUE(stack.InBlock(p));
    EXPECT_TRUE(stack.InBlock(p + exact - 1));
    stack.Deallocate(p);
    void* q = stack.Allocate(exact + 1, 16);
    EXPECT_FALSE(stack.InBlock(q));
    EXPECT_TRUE(Fallback()->OwnsPointer(q));
    EXPECT_TRUE(stack.DeallocateIfOwned(q)); // back to the fallback
    EXPECT_FALSE(Fallback()->OwnsPointer(q));
}

TEST_F(TempStack, SixtyFourAlignmentLeavesSixtyFourBytesOfHeaderRoom)
{
    char* a = static_cast<char*>(stack.Allocate(8, 16));
    char* b = static_cast<char*>(stack.Allocate(8, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    const uintptr_t freeStart = (reinterpret_cast<uintptr_t>(a + 8) + 63) & ~uintptr_t(63);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b), freeStart + 64);
    void* prev;
    memcpy(&prev, b - 16, 8);
    EXPECT_EQ(prev, a);
    EXPECT_EQ(stack.GetAllocationSize(b), 8u);
    stack.Deallocate(b);
    stack.Deallocate(a);
}

TEST_F(TempStack, TopGrowsInPlaceOlderBlockMoves)
{
    char* a = static_cast<char*>(stack.Allocate(32, 16));
    memset(a, 1, 32);
    char* b = static_cast<char*>(stack.Allocate(32, 16));
    memset(b, 2, 32);
    EXPECT_EQ(stack.Reallocate(b, 1000, 16), b);
    EXPECT_EQ(stack.GetAllocationSize(b), 1000u);
    EXPECT_EQ(stack.GetUsedBytes(), 1032u);

    char* moved = static_cast<char*>(stack.Reallocate(a, 64, 16));
    EXPECT_NE(moved, a);
    EXPECT_EQ(moved[31], 1);
    EXPECT_EQ(stack.GetTop(), moved);
    // Shrinking an older block stays in place.
    EXPECT_EQ(stack.Reallocate(b, 16, 16), b);
    // Growing the top past the block end moves it to the fallback.
    char* big = static_cast<char*>(stack.Reallocate(moved, 8192, 16));
    EXPECT_FALSE(stack.InBlock(big));
    EXPECT_EQ(big[0], 1);
    stack.Deallocate(big);
    stack.Deallocate(b);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(TempStack, EmptyStackLeavesOwnershipToTheFallback)
{
    void* p = stack.Allocate(16, 16);
    stack.Deallocate(p);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_FALSE(stack.OwnsPointer(p)); // inside the block, but the fallback does not know it
    void* q = stack.Allocate(16, 16);
    EXPECT_TRUE(stack.OwnsPointer(q));
    void* foreign = MemAlloc(32, kMemTempOverflow, 16, __FILE__, __LINE__);
    EXPECT_TRUE(stack.OwnsPointer(foreign));
    MemFree(foreign, kMemTempOverflow);
    stack.Deallocate(q);
}

TEST_F(TempStack, ReleaseAllEmptiesTheStack)
{
    stack.Allocate(10, 16);
    void* b = stack.Allocate(20, 16);
    stack.Allocate(30, 16);
    stack.Deallocate(b);
    stack.ReleaseAll();
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetUsedBytes(), 0u);
    EXPECT_EQ(stack.GetAllocationCount(), 0u);
    EXPECT_EQ(stack.GetOverheadBytes(), 0u);
}

TEST(ThreadTempAllocator, ForwardsToTheCallingThreadsStack)
{
    TLSAllocator<StackAllocator>* tls = GetMemoryManager().GetThreadTempAllocator();
    ASSERT_NE(tls, nullptr);
    EXPECT_TRUE(tls->IsActive()); // the test main thread has its stack

    std::thread([&] {
        EXPECT_FALSE(tls->IsActive());
        EXPECT_EQ(tls->Allocate(16, 16), nullptr);
        // Without a stack, TempAlloc is served under TempOverflow and freed there.
        void* p = MemAlloc(64, kMemTempAlloc, 16, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemTempOverflow)->OwnsPointer(p));
        MemFree(p, kMemTempAlloc);
        EXPECT_FALSE(GetMemoryManager().GetAllocator(kMemTempOverflow)->OwnsPointer(p));

        GetMemoryManager().ThreadInitialize(8192);
        EXPECT_TRUE(tls->IsActive());
        StackAllocator* mine = TLSAllocator<StackAllocator>::GetCurrentAllocator();
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->GetFallbackLabel(), kMemTempOverflow);
        void* q = MemAlloc(64, kMemTempAlloc, 16, __FILE__, __LINE__);
        EXPECT_TRUE(mine->InBlock(q));
        MemFree(q, kMemTempAlloc);
        GetMemoryManager().ThreadCleanup();
        EXPECT_FALSE(tls->IsActive());
    }).join();
}

TEST(ThreadTempAllocator, SecondInstanceReportsAndStillWorks)
{
    LogRecorder log;
    TLSAllocator<StackAllocator> second("ALLOC_TEMP_SECOND");
    EXPECT_EQ(log.Count("Only one instance of the TLS allocator is allowed because of TLS implementation"), 1);
    EXPECT_TRUE(second.IsActive()); // same slot: it sees the main thread's stack
}

TEST(ThreadTempAllocator, StacksPastTheTableServeButAreNotCounted)
{
    TLSAllocator<StackAllocator> tls("ALLOC_TEMP_TABLE");
    const int kThreads = TLSAllocator<StackAllocator>::kMaxThreads + 1;
    std::mutex mutex;
    std::condition_variable cv;
    int ready = 0;
    bool release = false;
    std::atomic<int> served{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back([&] {
            void* memory = MemAllocAligned(sizeof(StackAllocator), 64, kMemManager, kAllocateOptionsNone, __FILE__, __LINE__);
            StackAllocator* stack = new (memory) StackAllocator(1024, kMemTempOverflow, "ALLOC_TEMP_THREAD");
            tls.InitializeThread(stack);
            void* p = tls.Allocate(100, 16);
            served += stack->InBlock(p);
            std::unique_lock<std::mutex> lock(mutex);
            ++ready;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            lock.unlock();
            tls.Deallocate(p);
            tls.CleanupThread();
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return ready == kThreads; });
        EXPECT_EQ(served.load(), kThreads);
        EXPECT_EQ(tls.GetUsedBytes(), size_t(100) * TLSAllocator<StackAllocator>::kMaxThreads);
        EXPECT_EQ(tls.GetReservedBytes(), size_t(1024) * TLSAllocator<StackAllocator>::kMaxThreads);
        release = true;
        cv.notify_all();
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(tls.GetUsedBytes(), 0u);
}
