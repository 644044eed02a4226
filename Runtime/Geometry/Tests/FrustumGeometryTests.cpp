#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Geometry/FrustumGeometry.h"

namespace
{
Vector3f V(float x, float y, float z) { return Vector3f(x, y, z); }

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

Matrix4x4f Rows(const float (&r)[4][4])
{
    Matrix4x4f m;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            m.Get(row, c) = r[row][c];
    return m;
}

// 90-degree field of view, aspect 1, near 1, far 3, looking down -z.
const float kProjection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -2, -3}, {0, 0, -1, 0}};
// Its inverse, worked by hand: z_view = -w_clip, w_view = (2 w_clip - z_clip) / 3.
const float kInverseProjection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, -1}, {0, 0, -1.0f / 3.0f, 2.0f / 3.0f}};
} // namespace

TEST(FrustumGeometry, CornersOfTheIdentityAndOfADegenerateMatrix)
{
    Matrix4x4f identity;
    identity.MakeIdentity();
    Vector3f corners[8];
    GetFrustumCorners(identity, corners);
    const Vector3f cube[8] = {V(-1, -1, -1), V(1, -1, -1), V(1, 1, -1), V(-1, 1, -1), V(-1, -1, 1), V(1, -1, 1), V(1, 1, 1), V(-1, 1, 1)};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], cube[i]) << i;

    Matrix4x4f flat = identity;
    for (float w : {0.0f, 1e-7f, -1e-7f})
    {
        flat.Get(3, 3) = w; // |w| up to 1e-7 counts as none
        GetFrustumCorners(flat, corners);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(corners[i], V(0, 0, 0)) << w << " " << i;
    }
}

TEST(FrustumGeometry, CornersOfAPerspectiveFrustum)
{
    Vector3f corners[8];
    GetFrustumCorners(Rows(kInverseProjection), corners);
    const Vector3f expected[8] = {V(-1, -1, -1), V(1, -1, -1), V(1, 1, -1), V(-1, 1, -1), V(-3, -3, -3), V(3, -3, -3), V(3, 3, -3), V(-3, 3, -3)};
    for (int i = 0; i < 8; ++i)
        ExpectNear(corners[i], expected[i]);

    Vector3f slice[8];
    GetFrustumSlice(corners, 0.0f, 1.0f, slice);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(slice[i], corners[i]) << i;
    GetFrustumSlice(corners, 0.5f, 0.75f, slice);
    ExpectNear(slice[0], V(-2, -2, -2));
    ExpectNear(slice[6], V(2.5f, 2.5f, -2.5f));
}

TEST(FrustumGeometry, ClippedProjectedBounds)
{
    const Matrix4x4f projection = Rows(kProjection);
    MinMaxAABB box;

    // A square at z = -2 projects to x, y in [-0.5, 0.5] at depth 0.5.
    const Vector3f square[4] = {V(-1, -1, -2), V(1, -1, -2), V(1, 1, -2), V(-1, 1, -2)};
    const uint8_t four[1] = {4};
    CalculateClippedProjectedBounds(square, four, 1, projection, box);
    ExpectNear(box.min, V(-0.5f, -0.5f, 0.5f));
    ExpectNear(box.max, V(0.5f, 0.5f, 0.5f));

    // A quad through the near plane keeps its part behind it: (0, +-1, -1) lands on the near plane.
    const Vector3f through[4] = {V(0, -1, -0.5f), V(0, 1, -0.5f), V(0, 1, -2), V(0, -1, -2)};
    CalculateClippedProjectedBounds(through, four, 1, projection, box);
    ExpectNear(box.min, V(0, -1, -1));
    ExpectNear(box.max, V(0, 1, 0.5f));

    // Wider than the view: clamped to the clip cube.
    const Vector3f wide[4] = {V(-10, -1, -2), V(10, -1, -2), V(10, 1, -2), V(-10, 1, -2)};
    CalculateClippedProjectedBounds(wide, four, 1, projection, box);
    EXPECT_EQ(box.min.x, -1.0f);
    EXPECT_EQ(box.max.x, 1.0f);

    // Two faces of a cube behind the camera: nothing remains.
    const Vector3f behind[8] = {V(-1, -1, 2), V(1, -1, 2), V(1, 1, 2), V(-1, 1, 2), V(-1, -1, 4), V(1, -1, 4), V(1, 1, 4), V(-1, 1, 4)};
    const uint8_t counts[2] = {4, 4};
    CalculateClippedProjectedBounds(behind, counts, 2, projection, box);
    EXPECT_EQ(box.min.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(box.max.z, -std::numeric_limits<float>::infinity());
}

TEST(FrustumGeometry, ClipPolygonToPlaneKeepsTheInsideAndCollectsCaps)
{
    const Vector3f square[4] = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)};
    const Plane keepRight(V(1, 0, 0), -0.5f);
    Vector3f out[8], caps[8];
    int n = 0, capCount = 0;
    ASSERT_TRUE(ClipPolygonToPlane(4, square, keepRight, n, out, capCount, caps));
    const Vector3f expected[4] = {V(0.5f, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0.5f, 1, 0)};
    ASSERT_EQ(n, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
    ASSERT_EQ(capCount, 2);
    EXPECT_EQ(caps[0], V(0.5f, 0, 0));
    EXPECT_EQ(caps[1], V(0.5f, 1, 0));

    capCount = 0;
    EXPECT_FALSE(ClipPolygonToPlane(4, square, Plane(V(1, 0, 0), -2.0f), n, out, capCount, caps));
    EXPECT_FALSE(ClipPolygonToPlane(2, square, keepRight, n, out, capCount, caps));
    EXPECT_EQ(n, 0);
}

TEST(FrustumGeometry, ClipFrustumAndExtrudeToBox)
{
    const Vector3f cube[8] = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0), V(0, 0, 1), V(1, 0, 1), V(1, 1, 1), V(0, 1, 1)};
    const Vector3f down(0, 0, 1);

    // Inside a large box: every face corner, each followed by its exit against the direction.
    dynamic_array<Vector3f> points;
    ClipFrustumAndExtrudeToBox(cube, down, MinMaxAABB(V(-10, -10, -10), V(10, 10, 10)), points);
    ASSERT_EQ(points.size(), 48u);
    for (size_t i = 0; i < points.size(); i += 2)
    {
        EXPECT_EQ(points[i + 1].x, points[i].x);
        EXPECT_EQ(points[i + 1].y, points[i].y);
        EXPECT_EQ(points[i + 1].z, -10.0f);
    }

    // Cut at x = 0.5: no point beyond, some on the cut.
    points.clear();
    ClipFrustumAndExtrudeToBox(cube, down, MinMaxAABB(V(-10, -10, -10), V(0.5f, 10, 10)), points);
    ASSERT_FALSE(points.empty());
    bool onCut = false;
    for (const Vector3f& p : points)
    {
        EXPECT_LE(p.x, 0.5f);
        onCut = onCut || p.x == 0.5f;
    }
    EXPECT_TRUE(onCut);

    // A box apart from the slice leaves the output as it was.
    points.clear();
    points.push_back(V(7, 7, 7));
    ClipFrustumAndExtrudeToBox(cube, down, MinMaxAABB(V(5, 5, 5), V(6, 6, 6)), points);
    ASSERT_EQ(points.size(), 1u);
}

TEST(FrustumGeometry, BoundingSpheres)
{
    Vector3f center;
    float radius;

    // A long slice: the far diagonal's sphere holds the near corners.
    Vector3f slice[8] = {};
    slice[0] = V(-0.1f, -0.1f, 0);
    slice[3] = V(-0.1f, 0.1f, 0);
    slice[5] = V(10, -10, 10);
    slice[7] = V(-10, 10, 10);
    CalculateFrustumSliceBoundingSphere(slice, center, radius);
    ExpectNear(center, V(0, 0, 10));
    EXPECT_NEAR(radius, std::sqrt(200.0f), 1e-4f);

    // A cube: neither diagonal sphere holds the other pair, so the circumsphere.
    const Vector3f cube[8] = {V(-1, -1, -1), V(1, -1, -1), V(1, 1, -1), V(-1, 1, -1), V(-1, -1, 1), V(1, -1, 1), V(1, 1, 1), V(-1, 1, 1)};
    CalculateFrustumSliceBoundingSphere(cube, center, radius);
    ExpectNear(center, V(0, 0, 0));
    EXPECT_NEAR(radius, std::sqrt(3.0f), 1e-5f);

    const Vector3f tetra[4] = {V(3, 0, 0), V(1, 2, 0), V(1, 0, 2), V(-1, 0, 0)};
    CalculateCircumsphere(tetra, center, radius);
    for (const Vector3f& p : tetra)
        EXPECT_NEAR(Magnitude(p - center), radius, 1e-4f);
    ExpectNear(center, V(1, 0, 0));

    const Vector3f flat[4] = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)};
    CalculateCircumsphere(flat, center, radius);
    EXPECT_FALSE(std::isfinite(center.x) && std::isfinite(radius));
}

TEST(FrustumGeometry, SpotLightPyramidAndCapsuleEnds)
{
    Matrix4x4f light;
    light.MakeIdentity();
    light.Get(0, 3) = 1;
    light.Get(1, 3) = 2;
    light.Get(2, 3) = 3;
    Vector3f p[5];
    GetSpotLightPyramidPoints(light, 4.0f, 2.0f, p);
    const Vector3f expected[5] = {V(1, 2, 3), V(-1, 0, 7), V(3, 0, 7), V(3, 4, 7), V(-1, 4, 7)};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(p[i], expected[i]) << i;

    // R^2 against r^2 + distance^2 of each end, strictly.
    const struct
    {
        float R;
        bool encloses;
    } cases[] = {{3.0f, true}, {std::sqrt(5.0f), false}, {2.0f, false}};
    for (const auto& c : cases)
        EXPECT_EQ(SphereEnclosesCapsuleEnds(V(0, 2, 0), V(0, -1, 0), 1.0f, V(0, 0, 0), c.R), c.encloses) << c.R;
}
