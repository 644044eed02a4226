#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"

namespace
{
uint32_t MagicBefore(const void* p)
{
    uint32_t magic;
    memcpy(&magic, static_cast<const char*>(p) - 4, 4);
    return magic;
}
}

TEST(DebugAllocator, BlockEndsAtTheGuardPageWithItsHeaderBelow)
{
    DebugAllocator debug("ALLOC_DEBUG");
    const size_t page = debug.GetPageSize();
    char* p = static_cast<char*>(debug.Allocate(100, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The block ends at most alignment - 1 bytes before the guard page.
    const uintptr_t guard = (reinterpret_cast<uintptr_t>(p) + 100 + page - 1) & ~uintptr_t(page - 1);
    EXPECT_LT(guard - (reinterpret_cast<uintptr_t>(p) + 100), 16u);
    uint64_t size;
    memcpy(&size, p - 16, 8);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(MagicBefore(p), 0xD09F00Du);
    EXPECT_EQ(debug.GetAllocationSize(p), 100u);
    // T = (100 + 16 + 2 pages + 15) rounded down to pages = 2 pages.
    EXPECT_EQ(debug.GetReservedBytes(), 2 * page);
    EXPECT_EQ(debug.GetOverheadBytes(), 2 * page - 100);
    memset(p, 0x5A, 100);
    debug.Deallocate(p);
    EXPECT_EQ(debug.GetUsedBytes(), 0u);
    EXPECT_EQ(debug.GetReservedBytes(), 0u);
}

TEST(DebugAllocator, AddressesOnlyGrowAndFreedBlocksAreNotReused)
{
    DebugAllocator debug("ALLOC_DEBUG");
    uintptr_t last = 0;
    for (int i = 0; i < 16; ++i)
    {
        void* p = debug.Allocate(64, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_GT(reinterpret_cast<uintptr_t>(p), last);
        last = reinterpret_cast<uintptr_t>(p);
        debug.Deallocate(p);
    }
}

TEST(DebugAllocator, OwnershipComesFromItsRecordNotFromMemory)
{
    DebugAllocator debug("ALLOC_DEBUG");
    void* p = debug.Allocate(32, 16);
    EXPECT_TRUE(debug.OwnsPointer(p));
    // A forged header in foreign memory is not taken for one of ours.
    alignas(16) unsigned char forged[64] = {};
    const uint32_t magic = DebugAllocator::kMagic;
    memcpy(forged + 28, &magic, 4);
    EXPECT_FALSE(debug.OwnsPointer(forged + 32));
    debug.Deallocate(forged + 32); // ignored
    EXPECT_EQ(debug.GetAllocationCount(), 1u);
    EXPECT_FALSE(debug.OwnsPointer(static_cast<char*>(p) + 16));
    EXPECT_FALSE(debug.OwnsPointer(nullptr));
    debug.Deallocate(p);
    EXPECT_FALSE(debug.OwnsPointer(p));
}

TEST(DebugAllocator, ReallocateCopiesIntoANewMapping)
{
    DebugAllocator debug("ALLOC_DEBUG");
    char* p = static_cast<char*>(debug.Allocate(40, 16));
    for (int i = 0; i < 40; ++i)
        p[i] = char(i);
    char* q = static_cast<char*>(debug.Reallocate(p, 5000, 64));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(q[i], char(i));
    EXPECT_FALSE(debug.OwnsPointer(p));
    EXPECT_EQ(debug.GetAllocationCount(), 1u);
    debug.Deallocate(q);
}

TEST(DebugAllocator, LargeAlignmentStillUnmapsTheWholeMapping)
{
    // The header's 16-bit distance cannot hold this; the record can.
    DebugAllocator debug("ALLOC_DEBUG");
    void* p = debug.Allocate(100, 1 << 17);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (1 << 17), 0u);
    debug.Deallocate(p);
    EXPECT_EQ(debug.GetReservedBytes(), 0u);
}

TEST(DebugAllocator, MappingFailureIsReportedOnceAndAnswersNull)
{
    LogRecorder log;
    DebugAllocator debug("ALLOC_DEBUG");
    EXPECT_EQ(debug.Allocate(size_t(1) << 46, 16), nullptr);
    EXPECT_EQ(debug.Allocate(size_t(1) << 46, 16), nullptr);
    EXPECT_EQ(log.Count("vm.max_map_count"), 1);
    EXPECT_EQ(debug.GetAllocationCount(), 0u);
    void* p = debug.Allocate(16, 16); // smaller requests still work
    EXPECT_NE(p, nullptr);
    debug.Deallocate(p);
}

TEST(DebugAllocatorDeathTest, WritingPastTheBlockFaultsOnTheGuardPage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DebugAllocator debug("ALLOC_DEBUG");
            const size_t page = debug.GetPageSize();
            volatile char* p = static_cast<char*>(debug.Allocate(page, 16));
            p[page - 1] = 1;
            p[page] = 1;
        },
        "");
}

TEST(DebugAllocatorDeathTest, ReadingAFreedBlockFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DebugAllocator debug("ALLOC_DEBUG");
            volatile char* p = static_cast<char*>(debug.Allocate(64, 16));
            p[0] = 3;
            debug.Deallocate(const_cast<char*>(p));
            (void)p[0]; // faults: the mapping is gone
            std::exit(0);
        },
        "");
}

TEST(DebugAllocatorDeathTest, ReadOnlyGuardAllowsReadsButNotWrites)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DebugAllocator debug("ALLOC_DEBUG");
    debug.SetGuardMode(DebugAllocator::kGuardReadOnly);
    const size_t page = debug.GetPageSize();
    volatile char* p = static_cast<char*>(debug.Allocate(page, 16));
    EXPECT_EQ(p[page], 0); // the guard page can be read
    EXPECT_DEATH(p[page] = 1, "");
    debug.Deallocate(const_cast<char*>(p));
}
