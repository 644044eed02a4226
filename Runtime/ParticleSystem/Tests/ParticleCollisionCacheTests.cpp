#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/ParticleSystem/ParticleCollisionCache.h"

namespace
{
const Vector3f kUp(0, 1, 0);

using Hit = ParticleCollisionCache::Entry;

bool Find(const ParticleCollisionCache& cache, const Vector3f& p, const Vector3f& d, float s, Hit& hit)
{
    const Hit* found = cache.Find(p, d, s);
    if (found != nullptr)
        hit = *found;
    return found != nullptr;
}
} // namespace

TEST(ParticleCollisionCacheTests, KeyIsCityHashOfTheCellXorTheDirectionCode)
{
    // Cell (1, 2, 3) at voxel size 0.5: x in [0.5, 1), y in [4, 6), z in [1.5, 2).
    EXPECT_EQ(ParticleCollisionCache::MakeKey(Vector3f(0.75f, 5.0f, 1.6f), Vector3f(1, 0, 0), 0.5f), 0xd8a24d66546cf3c5ULL);
    EXPECT_EQ(ParticleCollisionCache::MakeKey(Vector3f(0.75f, 5.0f, 1.6f), Vector3f(0, 0, -1), 0.5f), 0xd8a24d66546cf3c5ULL ^ 5);
    // Negative coordinates floor downwards: cell (-1, 0, -1).
    EXPECT_EQ(ParticleCollisionCache::MakeKey(Vector3f(-0.1f, 0.1f, -0.9f), Vector3f(1, 0, 0), 1.0f), 0x7f8e86911edfbaa0ULL);
}

TEST(ParticleCollisionCacheTests, DirectionCodesFollowTheDominantAxis)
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
        EXPECT_EQ(ParticleCollisionCache::DirectionCode(c.d), c.code) << c.d.x << " " << c.d.y << " " << c.d.z;
}

TEST(ParticleCollisionCacheTests, OneEntryPerCellAndDirection)
{
    ParticleCollisionCache cache;
    Hit hit{};
    EXPECT_FALSE(Find(cache, Vector3f(0, 0, 0), kUp, 1.0f, hit));
    EXPECT_EQ(cache.bucket_count(), 0u);

    cache.Store(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(0.2f, 1, 0), Hit{Vector3f(0, 1, 0), Vector3f(1, 2, 3), 7, 8}, 1.0f);
    EXPECT_EQ(cache.bucket_count(), 64u);
    // Same cell, same dominant axis and sign.
    ASSERT_TRUE(Find(cache, Vector3f(0.9f, 3.9f, 0.9f), Vector3f(0, 5, 1), 1.0f, hit));
    EXPECT_EQ(hit.normal.y, 1.0f);
    EXPECT_EQ(hit.contact.z, 3.0f);
    EXPECT_EQ(hit.colliderID, 7);
    EXPECT_EQ(hit.bodyID, 8);
    // Reversed direction, or a neighbouring cell, is another entry.
    EXPECT_FALSE(Find(cache, Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0, -1, 0), 1.0f, hit));
    EXPECT_FALSE(Find(cache, Vector3f(1.0f, 0.5f, 0.5f), kUp, 1.0f, hit));
    EXPECT_FALSE(Find(cache, Vector3f(0.5f, 4.0f, 0.5f), kUp, 1.0f, hit));
    EXPECT_FALSE(Find(cache, Vector3f(0.5f, 0.5f, 1.0f), kUp, 1.0f, hit));
    EXPECT_FALSE(Find(cache, Vector3f(0.5f, -0.01f, 0.5f), kUp, 1.0f, hit));

    // A second store under the key replaces the value.
    cache.Store(Vector3f(0.5f, 2.0f, 0.5f), kUp, Hit{Vector3f(1, 0, 0), Vector3f(), -1, -2}, 1.0f);
    EXPECT_EQ(cache.size(), 1u);
    ASSERT_TRUE(Find(cache, Vector3f(0.1f, 0.1f, 0.1f), kUp, 1.0f, hit));
    EXPECT_EQ(hit.normal.x, 1.0f);
    EXPECT_EQ(hit.colliderID, -1);
}

TEST(ParticleCollisionCacheTests, ManyCellsGrowTheTable)
{
    ParticleCollisionCache cache;
    for (int i = 0; i < 500; ++i)
        cache.Store(Vector3f(float(i), 0, 0), kUp, Hit{Vector3f(), Vector3f(), i, 0}, 1.0f);
    EXPECT_EQ(cache.size(), 500u);
    EXPECT_GE(cache.bucket_count(), 1024u);
    Hit hit{};
    for (int i = 0; i < 500; ++i)
    {
        ASSERT_TRUE(Find(cache, Vector3f(i + 0.5f, 1.0f, 0.2f), kUp, 1.0f, hit));
        EXPECT_EQ(hit.colliderID, i);
    }
}

TEST(ParticleCollisionCacheTests, ExtremeCoordinatesStayDefined)
{
    ParticleCollisionCache cache;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f far(1e30f, -1e30f, inf);
    cache.Store(far, kUp, Hit{Vector3f(), Vector3f(), 1, 0}, 1.0f);
    Hit hit{};
    ASSERT_TRUE(Find(cache, Vector3f(3e30f, -inf, 1e38f), kUp, 1.0f, hit)); // same clamped cell
    EXPECT_EQ(hit.colliderID, 1);
    // NaN lands in cell 0, as does anything over a zero voxel size that is 0 itself.
    EXPECT_EQ(ParticleCollisionCache::MakeKey(Vector3f(nan, 0, 0), kUp, 1.0f), ParticleCollisionCache::MakeKey(Vector3f(0.5f, 0, 0), kUp, 1.0f));
    EXPECT_EQ(ParticleCollisionCache::MakeKey(Vector3f(0, 0, 0), kUp, 0.0f), ParticleCollisionCache::MakeKey(Vector3f(0.5f, 0, 0), kUp, 1.0f));
}
