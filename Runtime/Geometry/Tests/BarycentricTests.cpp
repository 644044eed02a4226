#include <gtest/gtest.h>
#include "Runtime/Geometry/Barycentric.h"

TEST(BarycentricTest, WeightsOfCornersCentroidAndAPointInEachProjectionPlane)
{
    // One triangle facing each axis, so each dropped axis is exercised, and one tilted.
    const Vector3f triangles[][3] = {
        {Vector3f(0, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 2)},  // normal along x
        {Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(2, 0, 0)},  // along y
        {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)},  // along z
        {Vector3f(1, 0, 0), Vector3f(0, 3, 1), Vector3f(-2, 1, 4)}, // tilted
    };
    for (const auto& t : triangles)
    {
        Vector3f w = TriangleBarycentric(t, t[0]);
        EXPECT_NEAR(w.x, 1.0f, 1e-6f);
        EXPECT_NEAR(w.y, 0.0f, 1e-6f);
        EXPECT_NEAR(w.z, 0.0f, 1e-6f);
        w = TriangleBarycentric(t, t[2]);
        EXPECT_NEAR(w.z, 1.0f, 1e-6f);
        const Vector3f centroid = (t[0] + t[1] + t[2]) / 3.0f;
        w = TriangleBarycentric(t, centroid);
        EXPECT_NEAR(w.x, 1.0f / 3.0f, 1e-6f);
        EXPECT_NEAR(w.y, 1.0f / 3.0f, 1e-6f);
        EXPECT_NEAR(w.z, 1.0f / 3.0f, 1e-6f);
        // A point a quarter of the way from p0 to p1 and half from p0 to p2.
        const Vector3f p = t[0] + (t[1] - t[0]) * 0.25f + (t[2] - t[0]) * 0.5f;
        w = TriangleBarycentric(t, p);
        EXPECT_NEAR(w.x, 0.25f, 1e-5f);
        EXPECT_NEAR(w.y, 0.25f, 1e-5f);
        EXPECT_NEAR(w.z, 0.5f, 1e-5f);
    }
}
