#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/ParticleSystem/CollisionVoxelCache.h"

namespace
{
const Vector3f kUp(0, 1, 0);

struct Hit
{
    Vector3f first, second;
    int32_t a = 0, b = 0;
};

bool Find(const CollisionVoxelCache& cache, const Vector3f& p, const Vector3f& d, float s, Hit& hit)
{
    return cache.Lookup(p, d, hit.first, hit.second, hit.a, hit.b, s);
}
} // namespace

TEST(CollisionVoxelCacheTests, KeyIsCityHashOfTheCellXorTheDirectionCode)
{
    // Cell (1, 2, 3) at voxel size 0.5: x in [0.5, 1), y in [4, 6), z in [1.5, 2).
    EXPECT_EQ(CollisionVoxelCache::MakeKey(Vector3f(0.75f, 5.0f, 1.6f), Vector3f(1, 0, 0), 0.5f), 0xd8a24d66546cf3c5ULL);
    EXPECT_EQ(CollisionVoxelCache::MakeKey(Vector3f(0.75f, 5.0f, 1.6f), Vector3f(0, 0, -1), 0.5f), 0xd8a24d66546cf3c5ULL ^ 5);
    // Negative coordinates floor downwards: cell (-1, 0, -1).
    EXPECT_EQ(CollisionVoxelCache::MakeKey(Vector3f(-0.1f, 0.1f, -0.9f), Vector3f(1, 0, 0), 1.0f), 0x7f8e86911edfbaa0ULL);
}

TEST(CollisionVoxelCacheTests, DirectionCodesFollowTheDominantAxis)
{
    struct Case
    {
        Vector3f d;
        uint32_t code;
    };
    const Case cases[] = {
        {{1, 0.5f, 0.5f}, 0},
        {{-1, 0.5f, 0.5f}, 1},
        {{0.1f, 2, 1}, 2},
        {{0.1f, -2, 1}, 3},
        {{0.1f, 0.2f, 3}, 4},
        {{0.1f, 0.2f, -3}, 5},
        {{0, 0, 0}, 1}, // zero: the x test wins ties
        {{1, 1, 1}, 0},
        {{0, 1, 1}, 2},
        {{0, -1, -1}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollisionVoxelCache::DirectionCode(c.d), c.code) << c.d.x << " " << c.d.y << " " << c.d.z;
}

TEST(CollisionVoxelCacheTests, OneEntryPerCellAndDirection)
{
    CollisionVoxelCache cache;
    Hit hit;
    EXPECT_FALSE(Find(cache, Vector3f(0, 0, 0), kUp, 1.0f, hit));
    EXPECT_EQ(cache.bucket_count(), 0u);

    EXPECT_TRUE(cache.Store(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(0.2f, 1, 0), Vector3f(0, 1, 0), Vector3f(1, 2, 3), 7, 8, 1.0f));
    EXPECT_EQ(cache.bucket_count(), 64u);
    // Same cell, same dominant axis and sign.
    ASSERT_TRUE(Find(cache, Vector3f(0.9f, 3.9f, 0.9f), Vector3f(0, 5, 1), 1.0f, hit));
    EXPECT_EQ(hit.first.y, 1.0f);
    EXPECT_EQ(hit.second.z, 3.0f);
    EXPECT_EQ(hit.a, 7);
    EXPECT_EQ(hit.b, 8);
    // Reversed direction, or a neighbouring cell, is another entry.
    EXPECT_FALSE(Find(cache, Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0, -1, 0), 1.0f, hit));
    EXPECT_FALSE(Find(cache, Vector3f(1.0f, 0.5f, 0.5f), kUp, 1.0f, hit));
    EXPECT_FALSE(Find(cache, Vector3f(0.5f, 4.0f, 0.5f), kUp, 1.0f, hit));
    EXPECT_FALSE(Find(cache, Vector3f(0.5f, 0.5f, 1.0f), kUp, 1.0f, hit));
    EXPECT_FALSE(Find(cache, Vector3f(0.5f, -0.01f, 0.5f), kUp, 1.0f, hit));

    // A second store under the key replaces the value.
    cache.Store(Vector3f(0.5f, 2.0f, 0.5f), kUp, Vector3f(1, 0, 0), Vector3f(), -1, -2, 1.0f);
    EXPECT_EQ(cache.size(), 1u);
    ASSERT_TRUE(Find(cache, Vector3f(0.1f, 0.1f, 0.1f), kUp, 1.0f, hit));
    EXPECT_EQ(hit.first.x, 1.0f);
    EXPECT_EQ(hit.a, -1);
}

TEST(CollisionVoxelCacheTests, ManyCellsGrowTheTable)
{
    CollisionVoxelCache cache;
    for (int i = 0; i < 500; ++i)
        cache.Store(Vector3f(float(i), 0, 0), kUp, Vector3f(), Vector3f(), i, 0, 1.0f);
    EXPECT_EQ(cache.size(), 500u);
    EXPECT_GE(cache.bucket_count(), 1024u);
    Hit hit;
    for (int i = 0; i < 500; ++i)
    {
        ASSERT_TRUE(Find(cache, Vector3f(i + 0.5f, 1.0f, 0.2f), kUp, 1.0f, hit));
        EXPECT_EQ(hit.a, i);
    }
}

TEST(CollisionVoxelCacheTests, ExtremeCoordinatesStayDefined)
{
    CollisionVoxelCache cache;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f far(1e30f, -1e30f, inf);
    cache.Store(far, kUp, Vector3f(), Vector3f(), 1, 0, 1.0f);
    Hit hit;
    ASSERT_TRUE(Find(cache, Vector3f(3e30f, -inf, 1e38f), kUp, 1.0f, hit)); // same clamped cell
    EXPECT_EQ(hit.a, 1);
    // NaN lands in cell 0, as does anything over a zero voxel size that is 0 itself.
    EXPECT_EQ(CollisionVoxelCache::MakeKey(Vector3f(nan, 0, 0), kUp, 1.0f), CollisionVoxelCache::MakeKey(Vector3f(0.5f, 0, 0), kUp, 1.0f));
    EXPECT_EQ(CollisionVoxelCache::MakeKey(Vector3f(0, 0, 0), kUp, 0.0f), CollisionVoxelCache::MakeKey(Vector3f(0.5f, 0, 0), kUp, 1.0f));
}
