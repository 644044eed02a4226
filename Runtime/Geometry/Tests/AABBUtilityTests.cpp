#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Math/Random.h"

namespace
{
Vector3f V(float x, float y, float z) { return Vector3f(x, y, z); }

Matrix4x4f RotationZ90Translated(const Vector3f& t)
{
    Matrix4x4f m;
    m.MakeIdentity();
    m.Get(0, 0) = 0.0f;
    m.Get(0, 1) = -1.0f;
    m.Get(1, 0) = 1.0f;
    m.Get(1, 1) = 0.0f;
    m.Get(0, 3) = t.x;
    m.Get(1, 3) = t.y;
    m.Get(2, 3) = t.z;
    return m;
}
} // namespace

TEST(AABBUtility, SquaredDistanceToABox)
{
    const AABB box(V(1, 2, 3), V(1, 1, 1));
    const struct
    {
        Vector3f point;
        float expected;
    } cases[] = {
        {V(1, 2, 3), 0.0f},  // centre
        {V(2, 2, 3), 0.0f},  // on a face
        {V(5, 2, 3), 9.0f},  // 3 beyond the +x face
        {V(1, -2, 3), 9.0f}, // 3 beyond the -y face
        {V(3, 4, 3), 2.0f},  // 1 beyond an edge on two axes
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalculateSqrDistancePointAABB(c.point, box), c.expected) << c.point.x << " " << c.point.y;
}

TEST(AABBUtility, CornersRunXThenYThenZ)
{
    Vector3f corners[8];
    GetAABBCorners(AABB(V(0, 0, 0), V(1, 2, 3)), corners);
    const Vector3f expected[8] = {V(-1, -2, -3), V(1, -2, -3), V(-1, 2, -3), V(1, 2, -3), V(-1, -2, 3), V(1, -2, 3), V(-1, 2, 3), V(1, 2, 3)};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], expected[i]) << i;
}

TEST(AABBUtility, TransformByAQuarterTurnSwapsExtents)
{
    const Matrix4x4f m = RotationZ90Translated(V(10, 0, 0));
    AABB fast, slow;
    TransformAABB(AABB(V(1, 0, 0), V(1, 2, 3)), m, fast);
    TransformAABBSlow(AABB(V(1, 0, 0), V(1, 2, 3)), m, slow);
    for (const AABB& out : {fast, slow})
    {
        EXPECT_EQ(out.center, V(10, 1, 0));
        EXPECT_EQ(out.extent, V(2, 1, 3));
    }
}

TEST(AABBUtility, TransformMatchesTheEightCornerFormOnRandomMatrices)
{
    Rand rand(7);
    for (int n = 0; n < 200; ++n)
    {
        Matrix4x4f m;
        for (int i = 0; i < 16; ++i)
            m[i] = rand.GetFloat() * 4.0f - 2.0f;
        m.Get(3, 0) = m.Get(3, 1) = m.Get(3, 2) = 0.0f;
        m.Get(3, 3) = 1.0f;
        const AABB box(V(rand.GetFloat() * 10 - 5, rand.GetFloat() * 10 - 5, rand.GetFloat() * 10 - 5), V(rand.GetFloat() * 3, rand.GetFloat() * 3, rand.GetFloat() * 3));
        AABB fast, slow;
        TransformAABB(box, m, fast);
        TransformAABBSlow(box, m, slow);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(fast.center[i], slow.center[i], 1e-4f);
            EXPECT_NEAR(fast.extent[i], slow.extent[i], 1e-4f);
        }
    }
}

TEST(AABBUtility, TransformCornersOfAMinMaxBox)
{
    MinMaxAABB out(V(-100, -100, -100), V(100, 100, 100)); // replaced, not grown
    TransformAABBCorners(MinMaxAABB(V(0, 0, 0), V(1, 2, 3)), RotationZ90Translated(V(0, 0, 1)), out);
    EXPECT_EQ(out.min, V(-2, 0, 1));
    EXPECT_EQ(out.max, V(0, 1, 4));
}

TEST(AABBUtility, ContainmentCountsTheBoundaryAsInside)
{
    const AABB outer(V(0, 0, 0), V(2, 2, 2));
    EXPECT_TRUE(IsAABBContained(outer, outer));
    EXPECT_TRUE(IsAABBContained(AABB(V(1, 1, 1), V(1, 1, 1)), outer));
    EXPECT_FALSE(IsAABBContained(AABB(V(1, 1, 1.5f), V(1, 1, 1)), outer));
    EXPECT_FALSE(IsAABBContained(outer, AABB(V(1, 1, 1), V(1, 1, 1))));
}

TEST(AABBUtility, ValidityAndTheEmptyBox)
{
    EXPECT_TRUE(IsValidAABB(kZeroAABB));
    EXPECT_EQ(kZeroAABB.extent, V(0, 0, 0));
    EXPECT_FALSE(IsValidAABB(AABB(V(0, std::nanf(""), 0), V(1, 1, 1))));
    EXPECT_FALSE(IsValidAABB(AABB(V(0, 0, 0), V(1, 1, std::numeric_limits<float>::infinity()))));
    MinMaxAABB box = EmptyMinMaxAABB();
    EXPECT_EQ(box.min.x, std::numeric_limits<float>::infinity());
    EncapsulatePoint(box, V(1, -2, 3));
    EXPECT_EQ(box.min, V(1, -2, 3));
    EXPECT_EQ(box.max, V(1, -2, 3));
}
