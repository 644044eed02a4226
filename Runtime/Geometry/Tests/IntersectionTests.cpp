#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Geometry/Intersection.h"

namespace
{
Vector3f V(float x, float y, float z) { return Vector3f(x, y, z); }

// Unit cube frustum around the origin: six inward planes at distance 1.
void CubePlanes(Plane out[6])
{
    const Vector3f normals[6] = {V(1, 0, 0), V(-1, 0, 0), V(0, 1, 0), V(0, -1, 0), V(0, 0, 1), V(0, 0, -1)};
    for (int i = 0; i < 6; ++i)
        out[i] = Plane(normals[i], 1.0f);
}
} // namespace

TEST(IntersectionTest, BoxesTouchingExactly)
{
    const AABB a(V(0, 0, 0), V(1, 1, 1)), b(V(2, 0, 0), V(1, 1, 1)), c(V(1.5f, 0.5f, 0), V(1, 1, 1));
    EXPECT_FALSE(IntersectAABBAABB(a, b));
    EXPECT_TRUE(IntersectAABBAABBInclusive(a, b));
    EXPECT_TRUE(IntersectAABBAABB(a, c));
    MinMaxAABB out;
    EXPECT_TRUE(IntersectMinMaxBoxes(MinMaxAABB(V(0, 0, 0), V(2, 2, 2)), MinMaxAABB(V(1, -1, 2), V(3, 1, 4)), out));
    EXPECT_EQ(out.min, V(1, 0, 2));
    EXPECT_EQ(out.max, V(2, 1, 2));
    EXPECT_FALSE(OverlapMinMaxBoxes(MinMaxAABB(V(0, 0, 0), V(1, 1, 1)), MinMaxAABB(V(1.01f, 0, 0), V(2, 1, 1))));
}

TEST(IntersectionTest, RayTriangle)
{
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    float t = -1;
    EXPECT_TRUE(IntersectRayTriangle(Ray(V(0.25f, 0.25f, -2), V(0, 0, 1)), a, b, c, t));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_TRUE(IntersectRayTriangle(Ray(V(0.25f, 0.25f, 0), V(0, 0, 1)), a, b, c, t));
    EXPECT_EQ(t, 0.0f);
    EXPECT_FALSE(IntersectRayTriangle(Ray(V(0.25f, 0.25f, 1), V(0, 0, 1)), a, b, c)); // behind the origin
    EXPECT_FALSE(IntersectRayTriangle(Ray(V(0.8f, 0.8f, -1), V(0, 0, 1)), a, b, c));  // u + v > 1
    EXPECT_FALSE(IntersectRayTriangle(Ray(V(0, 0, -1), V(1, 0, 0)), a, b, c));        // parallel
    EXPECT_FLOAT_EQ(TriangleArea(a, b, c), 0.5f);
}

TEST(IntersectionTest, RayTriangleDistanceIsTheQuotientOfTheTwoProducts)
{
    // Through vertex b (u = 1, v = 0) from one unit below: t is e2.r / det with both products
    // equal, so exactly 1; and from three units below inside the triangle, exactly 3. A reciprocal
    // of det times the product rounds these determinants to 0.99999994.
    for (float height : {41.0f, 47.0f, 83.0f})
    {
        SCOPED_TRACE(height);
        const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, height, 0);
        float t = -1;
        ASSERT_TRUE(IntersectRayTriangle(Ray(V(1, 0, -1), V(0, 0, 1)), a, b, c, t));
        EXPECT_EQ(t, 1.0f);
        ASSERT_TRUE(IntersectRayTriangle(Ray(V(0.25f, 10, -3), V(0, 0, 1)), a, b, c, t));
        EXPECT_EQ(t, 3.0f);
    }
}

TEST(IntersectionTest, SphereAgainstBoxes)
{
    const AABB box(V(0, 0, 0), V(1, 1, 1));
    EXPECT_TRUE(IntersectSphereAABB(Vector4f(1.5f, 0, 0, 0.6f), box));
    EXPECT_FALSE(IntersectSphereAABB(Vector4f(1.5f, 1.5f, 0, 0.7f), box)); // corner distance 0.707
    EXPECT_FALSE(IntersectSphereAABB(Vector4f(2, 0, 0, 1), box));          // strict

    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = 0;
    m.Get(0, 0) = 2, m.Get(1, 1) = 2, m.Get(2, 2) = 2, m.Get(3, 3) = 1, m.Get(0, 3) = 10;
    // The placed box spans x 8..12; a world sphere at x 13 with radius 1.5 reaches it.
    EXPECT_TRUE(IntersectSphereTransformedAABB(box, m, kSphereTransformUniformScale, Vector4f(13, 0, 0, 1.5f)));
    EXPECT_FALSE(IntersectSphereTransformedAABB(box, m, kSphereTransformUniformScale, Vector4f(13, 0, 0, 0.9f)));
    EXPECT_TRUE(IntersectSphereTransformedAABB(box, m, kSphereTransformGeneral, Vector4f(13, 0, 0, 1.5f)));
    EXPECT_FALSE(IntersectSphereTransformedAABB(box, m, kSphereTransformGeneral, Vector4f(13, 3, 0, 1.2f)));
    // A sheared placement takes the face-normal path.
    m.Get(0, 1) = 1;
    EXPECT_TRUE(IntersectSphereTransformedAABB(box, m, kSphereTransformGeneral, Vector4f(10, 0, 0, 0.1f)));
    EXPECT_FALSE(IntersectSphereTransformedAABB(box, m, kSphereTransformGeneral, Vector4f(10, 0, 5, 1.0f)));
}

TEST(IntersectionTest, FrustumAndTransposedPlanesAgree)
{
    Plane planes[6];
    CubePlanes(planes);
    TransposedPlanes transposed[2];
    EXPECT_EQ(TransposePlanes(planes, 6, transposed), 8);
    EXPECT_EQ(transposed[1].x.z, planes[5].normal.x); // padding repeats the last plane
    EXPECT_EQ(transposed[1].d.w, planes[5].distance);
    const AABB boxes[] = {AABB(V(0, 0, 0), V(0.5f, 0.5f, 0.5f)), AABB(V(1.4f, 0, 0), V(0.5f, 0.5f, 0.5f)),
                          AABB(V(1.6f, 0, 0), V(0.5f, 0.5f, 0.5f)), AABB(V(0, -3, 0), V(1, 1, 1))};
    const bool expected[] = {true, true, false, false};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(IntersectAABBFrustum(boxes[i], planes, 6), expected[i]) << i;
        EXPECT_EQ(IntersectAABBFrustumFull(boxes[i], planes), expected[i]) << i;
        EXPECT_EQ(IntersectAABBTransposedPlanes(boxes[i], transposed, 8), expected[i]) << i;
        EXPECT_EQ(IntersectAABBPlaneMask(boxes[i], planes, 0x3F), expected[i]) << i;
    }
    EXPECT_TRUE(IntersectAABBPlaneMask(boxes[2], planes, 0));
    EXPECT_TRUE(IntersectAABBPlaneMask(boxes[2], planes, 0x3D)); // the plane it is behind is masked out
    EXPECT_TRUE(IntersectAABBFrustum(boxes[2], planes, 0));
    EXPECT_TRUE(IntersectSphereTransposedPlanes(Vector4f(1.5f, 0, 0, 0.6f), transposed, 8));
    EXPECT_FALSE(IntersectSphereTransposedPlanes(Vector4f(1.5f, 0, 0, 0.4f), transposed, 8));
}

TEST(IntersectionTest, RaysAndSegmentsAgainstPlanes)
{
    const Plane floor(V(0, 1, 0), 0);
    float t = 0;
    EXPECT_TRUE(IntersectRayPlane(Ray(V(0, 2, 0), V(0, -2, 0)), floor, t));
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_FALSE(IntersectRayPlane(Ray(V(0, 2, 0), V(1, 0, 0)), floor, t));
    EXPECT_FALSE(IntersectRayPlane(Ray(V(0, 2, 0), V(0, 1, 0)), floor, t)); // t negative
    EXPECT_FALSE(IntersectRayPlaneFrontFacing(Ray(V(0, -2, 0), V(0, 1, 0)), floor, t));

    int index = 7;
    EXPECT_EQ(RaycastNearestPlane(Ray(V(0, 0, 0), V(1, 0, 0)), nullptr, 0, index), -1.0f);
    EXPECT_EQ(index, -1);
    const Plane walls[3] = {Plane(V(-1, 0, 0), 5), Plane(V(-1, 0, 0), 3), Plane(V(1, 0, 0), 1)};
    EXPECT_FLOAT_EQ(RaycastNearestPlane(Ray(V(0, 0, 0), V(1, 0, 0)), walls, 3, index), 3.0f);
    EXPECT_EQ(index, 1);

    EXPECT_FLOAT_EQ(DistanceBehindNearestPlane(V(6, 0, 0), walls, 3), 1.0f);
    EXPECT_EQ(DistanceBehindNearestPlane(V(0, 0, 0), walls, 3), 0.0f);

    Vector3f p;
    EXPECT_TRUE(IntersectSegmentPlane(V(0, 1, 0), V(0, -3, 0), floor, p));
    EXPECT_EQ(p, V(0, 0, 0));
    EXPECT_FALSE(IntersectSegmentPlane(V(0, 1, 0), V(0, 0.5f, 0), floor, p));

    Vector2f q;
    EXPECT_TRUE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(1.000005f, -1), Vector2f(1.000005f, 1), q));
    EXPECT_GT(q.x, 1.0f);
    EXPECT_FALSE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(1.1f, -1), Vector2f(1.1f, 1), q));
    EXPECT_FALSE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1), q));
}

TEST(IntersectionTest, ShearedBoxAgainstSpheresDoesNotDependOnTheBoxScale)
{
    // Columns (1,0,0), (1,1,0), (0,0,1): the inverse's rows give the face normals (1,-1,0)/sqrt2,
    // (0,1,0) and (0,0,1), with half widths 1/sqrt2, 1 and 1. Each sphere sits half a unit
    // outside one face, or a hundred units away; everything scales with the box.
    const float r2 = std::sqrt(2.0f);
    const Vector3f n0 = V(1, -1, 0) / r2;
    struct Case
    {
        const char* name;
        Vector3f offset;
        float radius;
        bool hits;
    };
    const Case cases[] = {
        {"beyond the slanted face, reaching", n0 * (1 / r2 + 0.5f), 0.6f, true},
        {"beyond the slanted face, short", n0 * (1 / r2 + 0.5f), 0.4f, false},
        {"above the top face, reaching", V(1.5f, 1.5f, 0), 0.6f, true},
        {"above the top face, short", V(1.5f, 1.5f, 0), 0.4f, false},
        {"a hundred units off the front", V(0, 0, 101), 1.0f, false},
        {"a hundred units off the side", n0 * (1 / r2 + 100.0f), 1.0f, false},
    };
    const AABB box(V(0, 0, 0), V(1, 1, 1));
    for (float scale : {0.001f, 1.0f, 1000.0f, 1e6f})
    {
        Matrix4x4f m;
        for (int i = 0; i < 16; ++i)
            m[i] = 0;
        m.Get(0, 0) = scale, m.Get(0, 1) = scale, m.Get(1, 1) = scale, m.Get(2, 2) = scale, m.Get(3, 3) = 1;
        const Vector3f placed = V(10, -4, 2) * scale;
        m.Get(0, 3) = placed.x, m.Get(1, 3) = placed.y, m.Get(2, 3) = placed.z;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ": " << c.name);
            const Vector3f centre = placed + c.offset * scale;
            const Vector4f sphere(centre.x, centre.y, centre.z, c.radius * scale);
            EXPECT_EQ(IntersectSphereTransformedAABB(box, m, kSphereTransformGeneral, sphere), c.hits);
        }
    }
}

TEST(IntersectionTest, TouchingCasesOnEachSideOfTheirBoundaries)
{
    // A ray through vertex a: u = v = 0 still hits.
    float t = -1;
    EXPECT_TRUE(IntersectRayTriangle(Ray(V(0, 0, -1), V(0, 0, 1)), V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), t));
    EXPECT_EQ(t, 1.0f);
    // Min-max boxes that share a face overlap.
    EXPECT_TRUE(OverlapMinMaxBoxes(MinMaxAABB(V(0, 0, 0), V(1, 1, 1)), MinMaxAABB(V(1, 0, 0), V(2, 1, 1))));
    EXPECT_TRUE(OverlapMinMaxBoxes(MinMaxAABB(V(1, 0, 0), V(2, 1, 1)), MinMaxAABB(V(0, 0, 0), V(1, 1, 1))));
    // A box whose far corner lies on a plane is not behind it.
    const Plane floor(V(0, 1, 0), 0);
    EXPECT_TRUE(IntersectAABBFrustum(AABB(V(0, -1, 0), V(1, 1, 1)), &floor, 1));
    EXPECT_FALSE(IntersectAABBFrustum(AABB(V(0, -1.5f, 0), V(1, 1, 1)), &floor, 1));
    // A ray starting on the plane has t = 0, which is not positive.
    EXPECT_FALSE(IntersectRayPlane(Ray(V(3, 0, 0), V(0, -1, 0)), floor, t));
    // Of two planes at the same distance the first is reported.
    const Plane twins[2] = {Plane(V(-1, 0, 0), 2), Plane(V(-1, 0, 0), 2)};
    int index = -1;
    EXPECT_EQ(RaycastNearestPlane(Ray(V(0, 0, 0), V(1, 0, 0)), twins, 2, index), 2.0f);
    EXPECT_EQ(index, 0);
    // A segment that ends on the plane meets it at its end.
    Vector3f p;
    EXPECT_TRUE(IntersectSegmentPlane(V(0, 2, 0), V(0, 0, 0), floor, p));
    EXPECT_EQ(p, V(0, 0, 0));
    EXPECT_TRUE(IntersectSegmentPlane(V(1, 0, 0), V(1, 2, 0), floor, p));
    EXPECT_EQ(p, V(1, 0, 0));
    // An orthogonal placement whose face is exactly one radius from the centre does not intersect.
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = 0;
    m.Get(0, 0) = 2, m.Get(1, 1) = 2, m.Get(2, 2) = 2, m.Get(3, 3) = 1;
    const AABB unit(V(0, 0, 0), V(1, 1, 1));
    EXPECT_FALSE(IntersectSphereTransformedAABB(unit, m, kSphereTransformGeneral, Vector4f(3, 0, 0, 1)));
    EXPECT_TRUE(IntersectSphereTransformedAABB(unit, m, kSphereTransformGeneral, Vector4f(3, 0, 0, 1.001f)));
}
