#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Graphics/Texture/PoolHashSet.h"
#include "Runtime/Utilities/XXHash.h"

namespace
{
struct BufferKey
{
    uint64_t size;
    uint32_t usage, stride;
};
typedef PoolHashSet<BufferKey, void*, 32> BufferSet;

struct TextureKey
{
    uint32_t words[11];
};
typedef PoolHashSet<TextureKey, void*, 64> TextureSet;
} // namespace

TEST(PoolHashSetTest, EmptySetFindsNothingAndGrowsOnFirstInsert)
{
    BufferSet set;
    EXPECT_TRUE(set.IsShared());
    EXPECT_EQ(set.find(BufferKey{1, 2, 3}), set.end());
    int value = 0;
    EXPECT_TRUE(set.insert(BufferKey{1, 2, 3}, &value).second);
    EXPECT_EQ(set.BucketCount(), 64u);
    EXPECT_EQ(set.InsertionsLeft(), 64u * 2 / 3 - 1);
    BufferSet::Bucket* found = set.find(BufferKey{1, 2, 3});
    ASSERT_NE(found, set.end());
    EXPECT_EQ(found->entry.value, &value);
    // xxHash32 of the key's 16 bytes with the pools' seed, low two bits cleared.
    const BufferKey key{1, 2, 3};
    EXPECT_EQ(found->entry.hash, ComputeXXHash32(&key, 16, 0x8f37154bu) & ~3u);
    EXPECT_FALSE(set.insert(BufferKey{1, 2, 3}, nullptr).second); // no replacement
    EXPECT_EQ(set.find(BufferKey{1, 2, 3})->entry.value, &value);
}

TEST(PoolHashSetTest, KeysProbingPastDeletedBucketsStayReachable)
{
    TextureSet set;
    // Many keys force collisions and probe chains in 64 buckets.
    for (uint32_t i = 0; i < 40; ++i)
    {
        TextureKey k{};
        k.words[0] = i;
        set.insert(k, reinterpret_cast<void*>(uintptr_t(i + 1)));
    }
    for (uint32_t i = 0; i < 40; i += 2)
    {
        TextureKey k{};
        k.words[0] = i;
        EXPECT_TRUE(set.erase(k));
    }
    for (uint32_t i = 100; i < 110; ++i)
    {
        TextureKey k{};
        k.words[10] = i;
        set.insert(k, reinterpret_cast<void*>(uintptr_t(i)));
    }
    for (uint32_t i = 0; i < 40; ++i)
    {
        TextureKey k{};
        k.words[0] = i;
        EXPECT_EQ(set.find(k) != set.end(), i % 2 == 1) << i;
    }
    for (uint32_t i = 100; i < 110; ++i)
    {
        TextureKey k{};
        k.words[10] = i;
        ASSERT_NE(set.find(k), set.end());
        EXPECT_EQ(set.find(k)->entry.value, reinterpret_cast<void*>(uintptr_t(i)));
    }
    EXPECT_EQ(set.size(), 30u);

    // A re-inserted key takes back its deleted bucket without spending an insertion.
    TextureKey again{};
    again.words[0] = 7;
    TextureSet::Bucket* before = set.find(again);
    ASSERT_NE(before, set.end());
    EXPECT_TRUE(set.erase(again));
    const uint32_t left = set.InsertionsLeft();
    const std::pair<TextureSet::Bucket*, bool> inserted = set.insert(again, nullptr);
    EXPECT_TRUE(inserted.second);
    EXPECT_EQ(inserted.first, before);
    EXPECT_EQ(set.InsertionsLeft(), left);
}

TEST(PoolHashSetTest, GrowthDoublesOrRebuildsInPlace)
{
    BufferSet set;
    for (uint64_t i = 0; i < 42; ++i)
        set.insert(BufferKey{i, 0, 0}, nullptr);
    EXPECT_EQ(set.BucketCount(), 64u);
    EXPECT_EQ(set.InsertionsLeft(), 0u);
    set.insert(BufferKey{1000, 0, 0}, nullptr);
    EXPECT_EQ(set.BucketCount(), 128u);
    for (uint64_t i = 0; i < 42; ++i)
        EXPECT_NE(set.find(BufferKey{i, 0, 0}), set.end());

    // Mostly deleted: the next growth rebuilds at the same size.
    BufferSet churn;
    for (uint64_t i = 0; i < 42; ++i)
        churn.insert(BufferKey{i, 1, 1}, nullptr);
    for (uint64_t i = 0; i < 40; ++i)
        churn.erase(BufferKey{i, 1, 1});
    churn.insert(BufferKey{500, 1, 1}, nullptr);
    EXPECT_EQ(churn.BucketCount(), 64u);
    EXPECT_EQ(churn.InsertionsLeft(), 64u * 2 / 3 - 3);
    churn.Release();
    EXPECT_TRUE(churn.IsShared());
    EXPECT_EQ(churn.find(BufferKey{41, 1, 1}), churn.end());

    // The rebuild needs twice the used count strictly below two thirds of 64 (42).
    for (uint32_t used : {20u, 21u})
    {
        SCOPED_TRACE(used);
        BufferSet edge;
        for (uint64_t i = 0; i < 42; ++i)
            edge.insert(BufferKey{i, 2, 2}, nullptr);
        for (uint64_t i = 0; i < 42 - used; ++i)
            edge.erase(BufferKey{i, 2, 2});
        edge.insert(BufferKey{900, 2, 2}, nullptr);
        EXPECT_EQ(edge.BucketCount(), 2 * used < 42 ? 64u : 128u);
        EXPECT_EQ(edge.size(), used + 1);
    }
}

TEST(PoolHashSetTest, RendererCountMapLifecycle)
{
    DestroyRendererCountMap();
    EXPECT_EQ(GetRendererCountMap(), nullptr);
    CreateRendererCountMap();
    ASSERT_NE(GetRendererCountMap(), nullptr);
    EXPECT_TRUE(GetRendererCountMap()->IsShared());
    GetRendererCountMap()->insert(1234, 2);
    EXPECT_EQ(GetRendererCountMap()->find(1234)->entry.value, 2);
    DestroyRendererCountMap();
    EXPECT_EQ(GetRendererCountMap(), nullptr);
}
