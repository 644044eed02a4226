#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Camera/CameraProjection.h"

namespace
{
void ExpectPlane(const Plane& p, float x, float y, float z, float d)
{
    EXPECT_NEAR(p.normal.x, x, 1e-6);
    EXPECT_NEAR(p.normal.y, y, 1e-6);
    EXPECT_NEAR(p.normal.z, z, 1e-6);
    EXPECT_NEAR(p.distance, d, 1e-4 + 1e-5 * std::fabs(d)); // float rounding grows with the distance
}

Matrix4x4f Perspective90()
{
    Matrix4x4f m;
    m.MakePerspective(90, 1, 1, 100);
    return m;
}

TEST(FrustumPlanes, PerspectivePlanesPointInwardsAndAreNormalised)
{
    Plane planes[kPlaneFrustumCount];
    FrustumPlanesFromMatrix(Perspective90(), planes);
    const float h = std::sqrt(0.5f);
    ExpectPlane(planes[kPlaneFrustumLeft], h, 0, -h, 0);
    ExpectPlane(planes[kPlaneFrustumRight], -h, 0, -h, 0);
    ExpectPlane(planes[kPlaneFrustumBottom], 0, h, -h, 0);
    ExpectPlane(planes[kPlaneFrustumTop], 0, -h, -h, 0);
    ExpectPlane(planes[kPlaneFrustumNear], 0, 0, -1, -1);
    ExpectPlane(planes[kPlaneFrustumFar], 0, 0, 1, 100);
}

TEST(FrustumPlanes, SafeFormSurvivesHugeAndVanishingFarTerms)
{
    // Rows 0-2 zero, row 3 (3e30, 4e30, 0, 5e30): squaring overflows a float.
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = 0;
    m.Get(3, 0) = 3e30f;
    m.Get(3, 1) = 4e30f;
    m.Get(3, 3) = 5e30f;
    Plane planes[kPlaneFrustumCount];
    EXPECT_NEAR(FrustumPlanesFromMatrixSafe(m, planes), 1.0f, 1e-6);
    ExpectPlane(planes[kPlaneFrustumFar], 0.6f, 0.8f, 0, 1);

    m.Get(3, 0) = 1e-20f;
    m.Get(3, 1) = 0;
    m.Get(3, 3) = 2;
    EXPECT_EQ(FrustumPlanesFromMatrixSafe(m, planes), 0.0f);
    ExpectPlane(planes[kPlaneFrustumFar], 0, 1, 0, 0);

    // An ordinary matrix gives the plain planes.
    Plane plain[kPlaneFrustumCount];
    FrustumPlanesFromMatrix(Perspective90(), plain);
    EXPECT_NEAR(FrustumPlanesFromMatrixSafe(Perspective90(), planes), 100, 1e-3);
    for (int i = 0; i < kPlaneFrustumCount; ++i)
        ExpectPlane(planes[i], plain[i].normal.x, plain[i].normal.y, plain[i].normal.z, plain[i].distance);
}

TEST(ScreenProjection, PerspectiveRoundTripAndTheCameraPlane)
{
    const Matrix4x4f camera = Matrix4x4f::identity; // at the origin, looking down -z
    const Matrix4x4f vp = Perspective90();
    Vector3f s;
    // (1, 0, -2): x / w = 0.5 -> 1.5 half-widths of 200; distance 2.
    ASSERT_TRUE(WorldToScreenPoint(Vector3f(1, 0, -2), camera, vp, Rectf{0, 0, 200, 100}, s));
    EXPECT_NEAR(s.x, 150, 1e-4);
    EXPECT_NEAR(s.y, 50, 1e-4);
    EXPECT_NEAR(s.z, 2, 1e-6);
    EXPECT_FALSE(WorldToScreenPoint(Vector3f(1, 0, 0), camera, vp, Rectf{0, 0, 200, 100}, s));
    EXPECT_EQ(s, Vector3f(0, 0, 0));

    Matrix4x4f ivp;
    ASSERT_TRUE(InvertMatrixGeneral(vp, ivp));
    Vector3f w;
    ASSERT_TRUE(ScreenToWorldPoint(Vector3f(150, 50, 2), camera, ivp, RectInt{0, 0, 200, 100}, w));
    EXPECT_NEAR(w.x, 1, 1e-4);
    EXPECT_NEAR(w.y, 0, 1e-4);
    EXPECT_NEAR(w.z, -2, 1e-4);

    Matrix4x4f zero;
    for (int i = 0; i < 16; ++i)
        zero[i] = 0;
    w = Vector3f(9, 9, 9);
    EXPECT_FALSE(ScreenToWorldPoint(Vector3f(150, 50, 2), camera, zero, RectInt{0, 0, 200, 100}, w));
    EXPECT_EQ(w, Vector3f(0, 0, 0));
}

TEST(ScreenProjection, OrthographicUnprojectsAlongTheViewDirection)
{
    // Camera at z = 5 looking down -z; box x -2..2, y -1..1.
    Matrix4x4f camera = Matrix4x4f::identity;
    camera[14] = 5;
    Matrix4x4f view = Matrix4x4f::identity;
    view[14] = -5;
    Matrix4x4f vp;
    vp.MakeOrthographic(-2, 2, -1, 1, 0.5f, 10);
    vp.MultiplyInPlace(view);
    Matrix4x4f ivp;
    ASSERT_TRUE(InvertMatrixGeneral(vp, ivp));
    Vector3f w;
    ASSERT_TRUE(ScreenToWorldPoint(Vector3f(100, 50, 3), camera, ivp, RectInt{0, 0, 200, 100}, w));
    EXPECT_NEAR(w.x, 0, 1e-5);
    EXPECT_NEAR(w.y, 0, 1e-5);
    EXPECT_NEAR(w.z, 2, 1e-4);
    // A quarter across: x = -1, at depth 1.
    ASSERT_TRUE(ScreenToWorldPoint(Vector3f(50, 50, 1), camera, ivp, RectInt{0, 0, 200, 100}, w));
    EXPECT_NEAR(w.x, -1, 1e-5);
    EXPECT_NEAR(w.z, 4, 1e-4);
}

TEST(Boxes, EncapsulateGrowsByEachBoxAndIgnoresANullTarget)
{
    const MinMaxAABB boxes[2] = {{Vector3f(-1, 2, 0), Vector3f(0, 3, 1)}, {Vector3f(0, -4, 0.5f), Vector3f(5, 0, 0.6f)}};
    MinMaxAABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EncapsulateBoxes(boxes, 2, &box);
    EXPECT_EQ(box.min, Vector3f(-1, -4, 0));
    EXPECT_EQ(box.max, Vector3f(5, 3, 1));
    EncapsulateBoxes(boxes, 2, nullptr);
}
} // namespace
