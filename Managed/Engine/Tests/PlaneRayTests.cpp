#include <cmath>
#include <gtest/gtest.h>
#include "Managed/Engine/Plane.h"
#include "Managed/Engine/Ray.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using namespace VexalEngine;

namespace
{
TEST(ManagedRay, DirectionIsNormalisedOrZeroAndPointsLieAlongIt)
{
    Ray r = Ray::Make(Vector3{1, 2, 3}, Vector3{0, 0, 4});
    EXPECT_TRUE(r.get_direction().Equals(Vector3{0, 0, 1}));
    EXPECT_TRUE(r.GetPoint(2.5f).Equals(Vector3{1, 2, 5.5f}));
    EXPECT_TRUE(r.GetPoint(-1.0f).Equals(Vector3{1, 2, 2}));

    // Exactly 1e-5 long still counts as no direction.
    EXPECT_TRUE(Ray::Make(Vector3{}, Vector3{1e-5f, 0, 0}).get_direction().Equals(Vector3{0, 0, 0}));
    EXPECT_TRUE(Ray::Make(Vector3{}, Vector3{2e-5f, 0, 0}).get_direction().Equals(Vector3{1, 0, 0}));

    r.set_origin(Vector3{-1, 0, 0});
    EXPECT_TRUE(r.get_origin().Equals(Vector3{-1, 0, 0}));
    EXPECT_EQ(Utf8(r.ToString()), "Origin: " + Utf8(Vector3{-1, 0, 0}.ToString()) + ", Dir: " + Utf8(Vector3{0, 0, 1}.ToString()));
}

TEST(ManagedPlane, TheNormalIsUnitAndTheDistanceTermPutsThePointOnThePlane)
{
    Plane p = Plane::Make(Vector3{0, 3, 0}, Vector3{5, 2, -7});
    EXPECT_TRUE(p.get_normal().Equals(Vector3{0, 1, 0}));
    EXPECT_EQ(p.get_distance(), -2.0f);
    EXPECT_EQ(Utf8(p.ToString()), "(normal:(0.0, 1.0, 0.0), distance:-2.0)");
    EXPECT_EQ(Utf8(vexrt::Box(p)->ToString()), Utf8(p.ToString()));
}

TEST(ManagedPlane, RaycastReportsTheSignedDistanceAndOnlyHitsAhead)
{
    Plane floor = Plane::Make(Vector3{0, 1, 0}, Vector3{0, 0, 0});
    struct Case
    {
        Vector3 origin, direction;
        bool hit;
        float enter;
        const char* what;
    } cases[] = {
        {{0, 10, 0}, {0, -1, 0}, true, 10.0f, "straight down onto it"},
        {{0, 10, 0}, {0, 1, 0}, false, -10.0f, "pointing away: behind the origin"},
        {{0, -4, 0}, {0, 1, 0}, true, 4.0f, "from underneath"},
        {{0, 1, 0}, {1, 0, 0}, false, 0.0f, "parallel"},
        {{0, 0, 0}, {0, -1, 0}, false, 0.0f, "starting on it (not strictly ahead)"},
    };
    for (const Case& c : cases)
    {
        float enter = 123.0f;
        EXPECT_EQ(floor.Raycast(Ray::Make(c.origin, c.direction), enter), c.hit) << c.what;
        EXPECT_EQ(enter, c.enter) << c.what;
    }

    // A slanted ray: (3, 4) toward the floor at 45 degrees meets it 4·√2 along.
    float enter = 0;
    EXPECT_TRUE(floor.Raycast(Ray::Make(Vector3{3, 4, 0}, Vector3{1, -1, 0}), enter));
    EXPECT_NEAR(enter, 4.0f * std::sqrt(2.0f), 1e-5f);

    // A plane from a zero normal is parallel to everything.
    Plane none = Plane::Make(Vector3{0, 0, 0}, Vector3{1, 1, 1});
    EXPECT_EQ(none.get_distance(), -0.0f);
    enter = 5;
    EXPECT_FALSE(none.Raycast(Ray::Make(Vector3{0, 0, 0}, Vector3{0, 1, 0}), enter));
    EXPECT_EQ(enter, 0.0f);
}
} // namespace
