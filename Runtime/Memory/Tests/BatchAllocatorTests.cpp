#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Memory/BatchAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
struct Pair
{
    float a, b, c, d;
};
struct Root
{
    uint64_t* first;
    Pair* second;
    char rest[200];
};
static_assert(sizeof(Root) == 216);
}

TEST(BatchAllocator, RootAndArraysShareOneBlockInPlanOrder)
{
    Root* root = nullptr;
    BatchAllocator plan;
    plan.AllocateField(reinterpret_cast<uintptr_t>(&root), -1, sizeof(Root), 1, 8);
    plan.AllocateField(offsetof(Root, first), 0, 8, 3, 8);
    plan.AllocateField(offsetof(Root, second), 0, 16, 2, 4);
    EXPECT_EQ(plan.GetEntryCount(), 3u);
    EXPECT_EQ(plan.GetAlignment(), 8u);
    EXPECT_EQ(plan.GetTotalSize(), 216u + 24u + 32u);
    plan.Commit(kMemDefault);
    ASSERT_NE(root, nullptr);
    char* base = reinterpret_cast<char*>(root);
    EXPECT_EQ(reinterpret_cast<char*>(root->first), base + 216);
    EXPECT_EQ(reinterpret_cast<char*>(root->second), base + 240);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(root) % 8, 0u);
    std::memset(root->second, 0xAB, 2 * sizeof(Pair)); // the whole plan is usable
    VX_FREE(kMemDefault, root);
}

TEST(BatchAllocator, FieldsAreAlignedAndTheBlockTakesTheLargestAlignment)
{
    char* bytes = nullptr;
    double* wide = nullptr;
    BatchAllocator plan;
    EXPECT_EQ(plan.GetAlignment(), 4u);
    plan.AllocateField(bytes, 3, 1);
    plan.AllocateField(wide, 2, 32);
    EXPECT_EQ(plan.GetAlignment(), 32u);
    EXPECT_EQ(plan.GetTotalSize(), 32u + 16u);
    plan.Commit(kMemDefault);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<char*>(wide), bytes + 32);
    VX_FREE(kMemDefault, bytes);
}

TEST(BatchAllocatorDeathTest, A65thFieldStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            char* p[65];
            BatchAllocator plan;
            for (char*& slot : p)
                plan.AllocateField(slot, 1, 1);
        },
        ""); // the message goes to the log, not to the death test's stream
}
