#include "Host/Physics/Tests/KitTestSupport.h"

namespace host::physics::testing
{
namespace
{
using GeometryQueryTest = KitTest;
const float kHalfRoot2 = 0.70710678f;

struct RayCase
{
    const char* name;
    PxGeometryHolder geometry;
    Pose pose;
    Vec3 origin, dir;
    bool hits;
    float distance;
    Vec3 normal;
};

// Distances and normals worked by hand from the shapes' dimensions.
TEST_F(GeometryQueryTest, RaysAgainstSolids)
{
    const Quat upright = Quat::fromAxisAngle({0, 0, 1}, 1.5707963f); // X turned onto Y
    const Quat turned45 = Quat::fromAxisAngle({0, 1, 0}, 0.78539816f);
    const RayCase cases[] = {
        {"unit sphere from (0, 0, -5)", PxSphereGeometry(1), Pose(), {0, 0, -5}, {0, 0, 1}, true, 4, {0, 0, -1}},
        {"sphere out of reach", PxSphereGeometry(1), Pose(), {0, 0, -5}, {0, 0, 1}, false, 0, {}},
        {"sphere passed by", PxSphereGeometry(1), Pose(), {0, 1.5f, -5}, {0, 0, 1}, false, 0, {}},
        // Capsule of radius 0.5 and half height 1 stood along Y: its top cap is at y = 1.5.
        {"capsule posed along Y, from above", PxCapsuleGeometry(0.5f, 1), Pose(Vec3(), upright), {0, 5, 0}, {0, -1, 0}, true, 3.5f, {0, 1, 0}},
        {"capsule posed along Y, from the side", PxCapsuleGeometry(0.5f, 1), Pose(Vec3(), upright), {-3, 0.8f, 0}, {1, 0, 0}, true, 2.5f, {-1, 0, 0}},
        {"capsule posed along Y, above its side", PxCapsuleGeometry(0.5f, 1), Pose(Vec3(), upright), {-3, 1.6f, 0}, {1, 0, 0}, false, 0, {}},
        // A unit cube turned 45° about Y shows an edge to a ray along X, at x = -sqrt(2)/2.
        {"box turned 45°", PxBoxGeometry({0.5f, 0.5f, 0.5f}), Pose(Vec3(), turned45), {-3, 0, 0}, {1, 0, 0}, true, 3 - kHalfRoot2, {-kHalfRoot2, 0, kHalfRoot2}},
        {"box moved", PxBoxGeometry({1, 2, 3}), Pose(Vec3(10, 0, 0)), {10, 10, 0}, {0, -1, 0}, true, 8, {0, 1, 0}},
        {"inside a box", PxBoxGeometry({1, 1, 1}), Pose(), {0.5f, 0, 0}, {1, 0, 0}, true, 0, {-1, 0, 0}},
        {"inside a sphere", PxSphereGeometry(2), Pose(), {0, 0, 0}, {0, 1, 0}, true, 0, {0, -1, 0}},
    };
    for (const RayCase& c : cases)
    {
        PxRaycastHit hit;
        float reach = std::string(c.name) == "sphere out of reach" ? 3.9f : 100.0f;
        uint32_t n = PxGeometryQuery::raycast(c.origin, c.dir, c.geometry.any(), c.pose, reach, HitFlag_Default, 1, &hit);
        ASSERT_EQ(n, c.hits ? 1u : 0u) << c.name;
        if (!c.hits)
            continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.name;
        ExpectNear(hit.normal, c.normal);
        ExpectNear(hit.position, c.origin + c.dir * c.distance);
    }
}

class MeshQueryTest : public KitTest
{
protected:
    // A floor of two triangles at y = 0 over x, z in [0, 2], given as triangles 7 and 3 of a
    // description whose other triangles are degenerate and cleaned away.
    PxTriangleMesh* floor()
    {
        points = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {2, 0, 2}};
        indices.assign(8 * 3, 0);
        uint32_t a[3] = {0, 2, 1}, b[3] = {1, 2, 3}; // both face +Y
        std::copy(a, a + 3, &indices[3 * 3]);
        std::copy(b, b + 3, &indices[7 * 3]);
        PxTriangleMeshDesc desc;
        desc.points = {points.data(), sizeof(Vec3), uint32_t(points.size())};
        desc.triangles = {indices.data(), 12, 8};
        return cooking->createTriangleMesh(desc, physics->getPhysicsInsertionCallback());
    }
    std::vector<Vec3> points;
    std::vector<uint32_t> indices;
};

TEST_F(MeshQueryTest, AMeshHitNamesItsRemappedFaceAndBarycentrics)
{
    PxTriangleMesh* mesh = floor();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNbTriangles(), 2u);
    PxTriangleMeshGeometry g(mesh);
    Pose pose(Vec3(0, 1, 0)); // raised to y = 1
    PxRaycastHit hit;
    // (1.5, 1.5) lies in triangle b = (1, 2, 3): corners (2,0,0), (0,0,2), (2,0,2).
    ASSERT_EQ(PxGeometryQuery::raycast({1.5f, 5, 1.5f}, {0, -1, 0}, g, pose, 10, HitFlag_Default | HitFlag_UV, 1, &hit), 1u);
    EXPECT_NEAR(hit.distance, 4, 1e-5f);
    ExpectNear(hit.normal, {0, 1, 0});
    EXPECT_EQ(mesh->getTrianglesRemap()[hit.faceIndex], 7u);
    // p = A + u (B - A) + v (C - A) with A = (2,0,0), B = (0,0,2), C = (2,0,2): u = 0.25, v = 0.5.
    EXPECT_NEAR(hit.u, 0.25f, 1e-5f);
    EXPECT_NEAR(hit.v, 0.5f, 1e-5f);
    ASSERT_EQ(PxGeometryQuery::raycast({0.5f, 5, 0.5f}, {0, -1, 0}, g, pose, 10, HitFlag_Default, 1, &hit), 1u);
    EXPECT_EQ(mesh->getTrianglesRemap()[hit.faceIndex], 3u);
    // From below only when both sides are asked for, with the normal turned to the ray.
    EXPECT_EQ(PxGeometryQuery::raycast({0.5f, -5, 0.5f}, {0, 1, 0}, g, pose, 10, HitFlag_Default, 1, &hit), 0u);
    ASSERT_EQ(PxGeometryQuery::raycast({0.5f, -5, 0.5f}, {0, 1, 0}, g, pose, 10, HitFlag_Default | HitFlag_MeshBothSides, 1, &hit), 1u);
    EXPECT_NEAR(hit.distance, 6, 1e-5f);
    ExpectNear(hit.normal, {0, -1, 0});
    mesh->release();
}

TEST_F(MeshQueryTest, HeightFieldRaysFindTheirCellTriangle)
{
    // 3 × 3 samples, all 0 but the centre (row 1, column 1) at 10; heights scale by 0.1.
    std::vector<PxHeightFieldSample> samples(9);
    samples[4].height = 10;
    samples[0].materialIndex0 = kHeightFieldHoleMaterial; // cell (0, 0): first triangle a hole
    PxHeightFieldDesc desc;
    desc.nbRows = 3, desc.nbColumns = 3;
    desc.samples = {samples.data(), sizeof(PxHeightFieldSample), 9};
    PxHeightField* field = cooking->createHeightField(desc, physics->getPhysicsInsertionCallback());
    PxHeightFieldGeometry g(field, 0.1f, 2.0f, 2.0f);
    PxRaycastHit hit;
    ASSERT_EQ(PxGeometryQuery::raycast({2, 5, 2}, {0, -1, 0}, g, Pose(), 10, HitFlag_Default, 1, &hit), 1u);
    EXPECT_NEAR(hit.distance, 4, 1e-4f); // the raised centre, at y = 1
    // Cell (1, 1) splits along its (1, 2)-(2, 1) diagonal; (2.5, 2.5) is in its first triangle,
    // whose raised corner weighs 1 - 0.25 - 0.25; (3.5, 3.5) in its flat second one.
    ASSERT_EQ(PxGeometryQuery::raycast({2.5f, 5, 2.5f}, {0, -1, 0}, g, Pose(), 10, HitFlag_Default, 1, &hit), 1u);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_GT(hit.normal.y, 0);
    EXPECT_EQ(hit.faceIndex, 2 * (1 * 2 + 1) + 0u);
    ASSERT_EQ(PxGeometryQuery::raycast({3.5f, 5, 3.5f}, {0, -1, 0}, g, Pose(), 10, HitFlag_Default, 1, &hit), 1u);
    EXPECT_NEAR(hit.distance, 5, 1e-4f);
    EXPECT_EQ(hit.faceIndex, 2 * (1 * 2 + 1) + 1u);
    // The hole lets a ray through the first triangle of cell (0, 0).
    EXPECT_EQ(PxGeometryQuery::raycast({0.4f, 5, 0.4f}, {0, -1, 0}, g, Pose(), 10, HitFlag_Default, 1, &hit), 0u);
    field->release();
}

TEST_F(GeometryQueryTest, WorldBoundsWithInflation)
{
    Bounds3 b = PxGeometryQuery::getWorldBounds(PxCapsuleGeometry(0.5f, 1), Pose(Vec3(1, 2, 3), Quat::fromAxisAngle({0, 0, 1}, 1.5707963f)), 1.0f);
    ExpectNear(b.minimum, {0.5f, 0.5f, 2.5f});
    ExpectNear(b.maximum, {1.5f, 3.5f, 3.5f});
    Bounds3 inflated = PxGeometryQuery::getWorldBounds(PxBoxGeometry({1, 2, 3}), Pose(), 1.5f);
    ExpectNear(inflated.maximum, {1.5f, 3, 4.5f});
    Bounds3 turned = PxGeometryQuery::getWorldBounds(PxBoxGeometry({1, 1, 1}), Pose(Vec3(), Quat::fromAxisAngle({0, 1, 0}, 0.78539816f)), 1.0f);
    ExpectNear(turned.maximum, {2 * kHalfRoot2, 1, 2 * kHalfRoot2});
}

TEST_F(GeometryQueryTest, PenetrationOverlapAndPointDistance)
{
    PxSphereGeometry unit(1);
    Vec3 dir;
    float depth = 0;
    ASSERT_TRUE(PxGeometryQuery::computePenetration(dir, depth, unit, Pose(Vec3(1.5f, 0, 0)), unit, Pose()));
    EXPECT_NEAR(depth, 0.5f, 1e-5f);
    ExpectNear(dir, {1, 0, 0});
    EXPECT_FALSE(PxGeometryQuery::computePenetration(dir, depth, unit, Pose(Vec3(2.5f, 0, 0)), unit, Pose()));
    // A sphere whose centre is inside a box leaves through the nearest face.
    ASSERT_TRUE(PxGeometryQuery::computePenetration(dir, depth, PxSphereGeometry(0.5f), Pose(Vec3(0, 0.8f, 0)), PxBoxGeometry({2, 1, 2}), Pose()));
    ExpectNear(dir, {0, 1, 0});
    EXPECT_NEAR(depth, 0.7f, 1e-4f);
    // Two boxes overlapping by 0.25 along Z.
    ASSERT_TRUE(PxGeometryQuery::computePenetration(dir, depth, PxBoxGeometry({1, 1, 1}), Pose(Vec3(0.1f, 0, 1.75f)), PxBoxGeometry({1, 1, 1}), Pose()));
    ExpectNear(dir, {0, 0, 1});
    EXPECT_NEAR(depth, 0.25f, 1e-4f);

    EXPECT_TRUE(PxGeometryQuery::overlap(unit, Pose(Vec3(1.9f, 0, 0)), PxBoxGeometry({1, 1, 1}), Pose()));
    EXPECT_FALSE(PxGeometryQuery::overlap(unit, Pose(Vec3(1.8f, 1.8f, 0)), PxBoxGeometry({1, 1, 1}), Pose())); // corner gap: 0.8·√2 > 1
    EXPECT_TRUE(PxGeometryQuery::overlap(PxCapsuleGeometry(0.25f, 2), Pose(Vec3(0, 1.2f, 0)), PxBoxGeometry({1, 1, 1}), Pose()));

    Vec3 closest;
    EXPECT_NEAR(PxGeometryQuery::pointDistance({3, 0, 0}, PxBoxGeometry({1, 1, 1}), Pose(), &closest), 2, 1e-5f);
    ExpectNear(closest, {1, 0, 0});
    EXPECT_NEAR(PxGeometryQuery::pointDistance({3, 4, 0}, unit, Pose(), &closest), 4, 1e-5f);
    ExpectNear(closest, {0.6f, 0.8f, 0});
    EXPECT_EQ(PxGeometryQuery::pointDistance({0.2f, 0, 0}, unit, Pose(), &closest), 0);
    ExpectNear(closest, {0.2f, 0, 0});
    EXPECT_NEAR(PxGeometryQuery::pointDistance({0, 3, 0}, PxCapsuleGeometry(0.5f, 1), Pose(Vec3(), Quat::fromAxisAngle({0, 0, 1}, 1.5707963f))), 1.5f, 1e-5f);
}

TEST_F(GeometryQueryTest, SphereSweepsAndInitialOverlap)
{
    PxSphereGeometry ball(0.5f);
    PxSweepHit hit;
    // Towards a box face 3 away from the ball's surface.
    ASSERT_TRUE(PxGeometryQuery::sweep({1, 0, 0}, 10, ball, Pose(Vec3(-4.5f, 0, 0)), PxBoxGeometry({1, 1, 1}), Pose(), hit));
    EXPECT_NEAR(hit.distance, 3, 1e-3f);
    ExpectNear(hit.normal, {-1, 0, 0}, 1e-3f);
    ExpectNear(hit.position, {-1, 0, 0}, 1e-3f);
    EXPECT_FALSE(PxGeometryQuery::sweep({1, 0, 0}, 2.9f, ball, Pose(Vec3(-4.5f, 0, 0)), PxBoxGeometry({1, 1, 1}), Pose(), hit));
    EXPECT_FALSE(PxGeometryQuery::sweep({0, 1, 0}, 10, ball, Pose(Vec3(-4.5f, 0, 0)), PxBoxGeometry({1, 1, 1}), Pose(), hit));
    // Sphere against sphere: the centres meet at 1.5.
    ASSERT_TRUE(PxGeometryQuery::sweep({0, 0, 1}, 10, ball, Pose(Vec3(0, 0, -5)), PxSphereGeometry(1), Pose(), hit));
    EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);
    // Starting inside: distance 0, or minus the depth with MTD.
    ASSERT_TRUE(PxGeometryQuery::sweep({1, 0, 0}, 10, ball, Pose(Vec3(0, 1.2f, 0)), PxBoxGeometry({1, 1, 1}), Pose(), hit));
    EXPECT_EQ(hit.distance, 0);
    ASSERT_TRUE(PxGeometryQuery::sweep({1, 0, 0}, 10, ball, Pose(Vec3(0, 1.2f, 0)), PxBoxGeometry({1, 1, 1}), Pose(), hit, HitFlag_Default | HitFlag_MTD));
    EXPECT_NEAR(hit.distance, -0.3f, 1e-4f);
    ExpectNear(hit.normal, {0, 1, 0});
}

TEST_F(MeshQueryTest, SweepsAndOverlapsAgainstMeshTriangles)
{
    PxTriangleMesh* mesh = floor();
    PxTriangleMeshGeometry g(mesh);
    PxSweepHit hit;
    ASSERT_TRUE(PxGeometryQuery::sweep({0, -1, 0}, 10, PxSphereGeometry(0.5f), Pose(Vec3(1.5f, 3, 1.5f)), g, Pose(), hit));
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
    ExpectNear(hit.normal, {0, 1, 0}, 1e-3f);
    EXPECT_EQ(mesh->getTrianglesRemap()[hit.faceIndex], 7u);
    // Moving away from the back of the floor finds nothing; a start in contact is at 0.
    EXPECT_FALSE(PxGeometryQuery::sweep({0, 1, 0}, 10, PxSphereGeometry(0.5f), Pose(Vec3(1, -3, 1)), g, Pose(), hit));
    ASSERT_TRUE(PxGeometryQuery::sweep({1, 0, 0}, 10, PxSphereGeometry(0.5f), Pose(Vec3(1, 0.2f, 1)), g, Pose(), hit));
    EXPECT_EQ(hit.distance, 0);
    EXPECT_TRUE(PxGeometryQuery::overlap(PxBoxGeometry({0.5f, 0.5f, 0.5f}), Pose(Vec3(1, 0.4f, 1)), g, Pose()));
    EXPECT_FALSE(PxGeometryQuery::overlap(PxBoxGeometry({0.5f, 0.5f, 0.5f}), Pose(Vec3(1, 0.6f, 1)), g, Pose()));
    Vec3 closest;
    EXPECT_NEAR(PxGeometryQuery::pointDistance({1, 2, 1}, g, Pose(), &closest), 2, 1e-5f);
    ExpectNear(closest, {1, 0, 1});
    mesh->release();
}
} // namespace
} // namespace host::physics::testing
