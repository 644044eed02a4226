#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Tests/ContainerTestSupport.h"

namespace
{
TEST(DynamicArray, PushBackDoublesFromOne)
{
    ContainerMemoryRecorder memory;
    dynamic_array<int> a(kMemUtility);
    EXPECT_EQ(a.capacity(), 0u);
    const size_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
    {
        a.push_back(int(i * 10));
        EXPECT_EQ(a.capacity(), expected[i]) << "after push " << i + 1;
    }
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i], int(i * 10));
    EXPECT_EQ(memory.live.size(), 1u);
    EXPECT_EQ(memory.live.begin()->second.size, 16 * sizeof(int));
    EXPECT_EQ(memory.live.begin()->second.label, kMemUtility);
}

TEST(DynamicArray, ReserveTakesRequestOrDouble)
{
    struct Case
    {
        size_t request;
        bool exact;
        size_t capacity;
    };
    const Case cases[] = {{10, false, 16}, {20, false, 20}, {10, true, 10}, {16, false, 16}, {5, false, 8}};
    for (const Case& c : cases)
    {
        dynamic_array<int> a;
        a.reserve(8);
        ASSERT_EQ(a.capacity(), 8u);
        a.push_back(7);
        a.reserve(c.request, c.exact);
        EXPECT_EQ(a.capacity(), c.capacity) << c.request << (c.exact ? " exact" : "");
        EXPECT_EQ(a[0], 7);
    }
}

TEST(DynamicArray, ExternalStorageIsCopiedOnGrowthAndNeverFreed)
{
    ContainerMemoryRecorder memory;
    int external[3] = {1, 2, 3};
    {
        dynamic_array<int> a;
        a.assign_external(external, external + 3);
        EXPECT_FALSE(a.owns_data());
        EXPECT_EQ(a.capacity(), 3u);
        EXPECT_EQ(a.data(), external);
        a.push_back(4);
        EXPECT_TRUE(a.owns_data());
        EXPECT_EQ(a.capacity(), 6u);
        EXPECT_NE(a.data(), external);
        EXPECT_EQ((std::vector<int>(a.begin(), a.end())), (std::vector<int>{1, 2, 3, 4}));
    }
    {
        dynamic_array<int> b;
        b.assign_external(external, external + 3);
        b.erase(b.begin());
        EXPECT_EQ((std::vector<int>(b.begin(), b.end())), (std::vector<int>{2, 3}));
    }
    {
        dynamic_array<int> c;
        c.assign_external(external, external + 3);
    }
    EXPECT_EQ(external[0], 1);
    EXPECT_EQ(external[1], 2);
    EXPECT_EQ(external[2], 3);
    // Two owned copies, no free of the external buffer.
    EXPECT_EQ(memory.allocations.size(), 2u);
    EXPECT_TRUE(memory.live.empty());
}

TEST(DynamicArray, SwapExchangesLabels)
{
    ContainerMemoryRecorder memory;
    {
        dynamic_array<int> a(kMemUtility);
        dynamic_array<int> b(kMemManager);
        a.push_back(1);
        b.push_back(2);
        b.push_back(3);
        a.swap(b);
        EXPECT_EQ(a.get_memory_label(), kMemManager);
        EXPECT_EQ(b.get_memory_label(), kMemUtility);
        EXPECT_EQ(a.size(), 2u);
        EXPECT_EQ(b[0], 1);
        // Growth after the swap reallocates under the swapped-in label.
        b.push_back(4);
        a.push_back(5);
    }
    // The recorder checks each free against its allocation's label.
    EXPECT_TRUE(memory.live.empty());
    EXPECT_EQ(memory.frees.size(), memory.allocations.size());
}

TEST(DynamicArray, InsertEraseAndAssign)
{
    dynamic_array<int> a{1, 2, 3};
    const int more[] = {7, 8};
    a.insert(a.begin() + 1, more, more + 2);
    EXPECT_EQ((std::vector<int>(a.begin(), a.end())), (std::vector<int>{1, 7, 8, 2, 3}));
    a.insert(a.end(), 9);
    a.erase(a.begin(), a.begin() + 2);
    EXPECT_EQ((std::vector<int>(a.begin(), a.end())), (std::vector<int>{8, 2, 3, 9}));
    a.erase_swap_back(a.begin());
    EXPECT_EQ((std::vector<int>(a.begin(), a.end())), (std::vector<int>{9, 2, 3}));

    // Sources inside the array itself.
    a.insert(a.begin(), a.begin(), a.end());
    EXPECT_EQ((std::vector<int>(a.begin(), a.end())), (std::vector<int>{9, 2, 3, 9, 2, 3}));
    a.assign(a.begin() + 3, a.end());
    EXPECT_EQ((std::vector<int>(a.begin(), a.end())), (std::vector<int>{9, 2, 3}));
    while (a.size() < a.capacity())
        a.push_back(0);
    a.push_back(a[0]); // full: growth must not lose the value
    EXPECT_EQ(a.back(), 9);

    dynamic_array<int> exact(kMemUtility);
    exact.assign(more, more + 2);
    EXPECT_EQ(exact.capacity(), 2u);
    dynamic_array<int> copy(exact);
    EXPECT_EQ(copy.capacity(), 2u);
    EXPECT_EQ(copy.get_memory_label(), kMemUtility);
}

TEST(DynamicArray, ResizeVariants)
{
    dynamic_array<float> a;
    a.resize_uninitialized(3);
    a[0] = a[1] = a[2] = 5.0f;
    a.resize_uninitialized(1);
    a.resize_initialized(4);
    EXPECT_EQ(a.capacity(), 4u);
    EXPECT_EQ((std::vector<float>(a.begin(), a.end())), (std::vector<float>{5.0f, 0.0f, 0.0f, 0.0f}));
    a.resize_filled(6, 2.5f);
    EXPECT_EQ(a[5], 2.5f);
    EXPECT_EQ(a[3], 0.0f);
    a.clear_dealloc();
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(a.data(), nullptr);
}

TEST(DynamicArray, StringElementsAreDestroyedAndSurviveGrowth)
{
    ContainerMemoryRecorder memory;
    {
        dynamic_array<core::string> names(kMemUtility);
        for (int i = 0; i < 40; ++i)
            names.emplace_back((std::string(i % 2 ? 20 : 3, char('a' + i % 26))).c_str());
        EXPECT_EQ(names[2], "ccc");
        EXPECT_EQ(names[3], std::string(20, 'd').c_str());
        names.erase(names.begin() + 1, names.begin() + 3);
        EXPECT_EQ(names[1], std::string(20, 'd').c_str());
        names.insert(names.begin(), core::string("first with a heap buffer"));
        dynamic_array<core::string> copy(names);
        EXPECT_EQ(copy.size(), 39u);
        EXPECT_EQ(copy[0], "first with a heap buffer");
        names.resize_initialized(2);
        EXPECT_EQ(names.size(), 2u);
        EXPECT_EQ(names[1], "aaa");
    }
    EXPECT_TRUE(memory.live.empty());
}

TEST(DynamicArray, ElementsWithSelfPointersAreMovedNotCopiedByBytes)
{
    // std::string keeps short text in a buffer it points into.
    dynamic_array<std::string> a;
    for (int i = 0; i < 33; ++i)
        a.push_back(std::to_string(i));
    a.insert(a.begin(), std::string("x"));
    a.erase(a.begin() + 5);
    std::string joined;
    for (const std::string& s : a)
        joined += s + ",";
    EXPECT_EQ(joined.substr(0, 20), "x,0,1,2,3,5,6,7,8,9,");
    EXPECT_EQ(a.back(), "32");

    std::string external[2] = {"e1", "e2"};
    dynamic_array<std::string> view;
    view.assign_external(external, external + 2);
    view.push_back("e3");
    EXPECT_EQ(view[0], "e1");
    EXPECT_EQ(external[0], "e1");
}

TEST(SortedIntVector, InsertKeepsOrderAndRefusesDuplicates)
{
    SortedIntVector v;
    EXPECT_EQ(v.Insert(5), std::make_pair(size_t(0), true));
    EXPECT_EQ(v.Insert(1), std::make_pair(size_t(0), true));
    EXPECT_EQ(v.Insert(9), std::make_pair(size_t(2), true));
    EXPECT_EQ(v.Insert(7), std::make_pair(size_t(2), true));
    EXPECT_EQ(v.capacity(), 4u);
    EXPECT_EQ(v.Insert(7), std::make_pair(size_t(2), false));
    EXPECT_EQ(v.size(), 4u);
    EXPECT_EQ((std::vector<int>(v.begin(), v.end())), (std::vector<int>{1, 5, 7, 9}));
    v.Insert(0);
    EXPECT_EQ(v.capacity(), 8u);
    EXPECT_TRUE(v.Contains(9));
    EXPECT_FALSE(v.Contains(8));
}

TEST(DynamicArrayDeathTest, OutOfMemoryEndsTheProcess)
{
    SKIP_WHERE_ALLOCATOR_CANNOT_FAIL();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dynamic_array<int> a;
    EXPECT_DEATH(a.reserve(size_t(1) << 58), "out of memory");
    EXPECT_DEATH(a.reserve(~size_t(0) / 2), "out of memory");
}
}
