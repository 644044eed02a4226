#include <gtest/gtest.h>
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/PointerSet.h"

namespace
{
// The system heap that refuses once told to.
struct RefusingHeap
{
    static inline bool refuse = false;
    static void* Malloc(size_t size) { return refuse ? nullptr : malloc(size); }
    static void Free(void* p, size_t) { free(p); }
};

uintptr_t Key(int i) { return uintptr_t(0x7f0000000000ull) + uintptr_t(i) * 48; }
}

TEST(PointerSet, GrowsThroughManyMembersAndForgetsErasedOnes)
{
    PointerSet<LowLevelAllocator> set;
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(set.Insert(Key(i)));
    EXPECT_EQ(set.Size(), 5000u);
    for (int i = 0; i < 5000; i += 2)
        EXPECT_TRUE(set.Erase(Key(i)));
    EXPECT_FALSE(set.Erase(Key(0)));
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ(set.Contains(Key(i)), i % 2 == 1) << i;
    EXPECT_FALSE(set.Contains(Key(5000)));
    // Reusing erased places keeps every member findable.
    for (int i = 0; i < 5000; i += 2)
        ASSERT_TRUE(set.Insert(Key(i)));
    for (int i = 0; i < 5000; ++i)
        EXPECT_TRUE(set.Contains(Key(i))) << i;
    for (int i = 0; i < 5000; ++i)
        set.Erase(Key(i));
    EXPECT_EQ(set.StorageBytes(), 0u);
}

TEST(PointerSet, RefusedGrowthLeavesTheSetAsItWas)
{
    PointerSet<RefusingHeap> set;
    RefusingHeap::refuse = true;
    EXPECT_FALSE(set.Insert(Key(1)));
    EXPECT_FALSE(set.Contains(Key(1)));
    RefusingHeap::refuse = false;
    // 48 members fill the first storage to three quarters; the next one needs more.
    const int inserted = 48;
    for (int i = 0; i < inserted; ++i)
        ASSERT_TRUE(set.Insert(Key(i)));
    const size_t storage = set.StorageBytes();
    RefusingHeap::refuse = true;
    EXPECT_FALSE(set.Insert(Key(1000)));
    RefusingHeap::refuse = false;
    EXPECT_EQ(set.Size(), size_t(inserted));
    EXPECT_EQ(set.StorageBytes(), storage);
    for (int i = 0; i < inserted; ++i)
        EXPECT_TRUE(set.Contains(Key(i))) << i;
    EXPECT_FALSE(set.Contains(Key(1000)));
}
