#include <cmath>
#include <limits>
#include <vector>
#include "Modules/Physics2D/Manager/PhysicsQuery2D.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/CircleCollider2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Public/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"

namespace
{
class Physics2DQueryTest : public Physics2DWorldTest
{
protected:
    void TearDown() override
    {
        for (size_t i = made.size(); i-- > 0;)
            DestroyObjectHighLevel(made[i]);
        Physics2DWorldTest::TearDown();
    }
    // A static unit box collider at the point.
    BoxCollider2D& Box(const Vector3f& at, bool trigger = false)
    {
        const char* names[] = {"Transform", "BoxCollider2D", nullptr};
        GameObject& go = CreateGameObject("Box", names);
        static_cast<Transform*>(go.QueryTransform())->SetPosition(at);
        made.push_back(&go);
        BoxCollider2D& box = *go.QueryComponent<BoxCollider2D>();
        if (trigger)
            box.SetIsTrigger(true);
        manager->SyncTransforms(); // the queries do not, unless the settings ask
        return box;
    }
    std::vector<int32_t> Colliders(const dynamic_array<RaycastHit2D>& hits)
    {
        std::vector<int32_t> ids;
        for (const RaycastHit2D& h : hits)
            ids.push_back(h.collider);
        return ids;
    }
    std::vector<GameObject*> made;
    dynamic_array<RaycastHit2D> hits{kMemTempAlloc};
};

TEST_F(Physics2DQueryTest, RaysReportEachColliderOnceNearestFirst)
{
    BoxCollider2D& far = Box(Vector3f(6.0f, 0.0f, 0.0f));
    BoxCollider2D& near = Box(Vector3f(3.0f, 0.0f, 0.0f));
    ContactFilter2D all;
    ASSERT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(2.0f, 0.0f), 10.0f, all, nullptr, false, hits, 8), 2);
    EXPECT_EQ(Colliders(hits), (std::vector<int32_t>{near.GetInstanceID(), far.GetInstanceID()}));
    // Rays meet a polygon's own face, not its skin.
    EXPECT_NEAR(hits[0].distance, 2.5f, 1e-4f);
    EXPECT_NEAR(hits[0].fraction, 0.25f, 1e-5f);
    EXPECT_EQ(hits[0].normal, Vector2f(-1.0f, 0.0f));
    EXPECT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, all, nullptr, false, hits, 1), 1);
    EXPECT_EQ(hits[0].collider, near.GetInstanceID());
    EXPECT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, all, nullptr, false, hits, 0), 0);

    // Infinite rays report the distance along the ray as the fraction.
    ASSERT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), std::numeric_limits<float>::infinity(), all, nullptr, false, hits, 8), 2);
    EXPECT_NEAR(hits[0].fraction, hits[0].distance, 1e-2f);
}

TEST_F(Physics2DQueryTest, ARayThroughTwoFixturesOfOneColliderKeepsTheNearerHit)
{
    // Two squares of one polygon collider: two fixtures, one collider.
    const char* names[] = {"Transform", "PolygonCollider2D", nullptr};
    GameObject& go = CreateGameObject("Twin", names);
    made.push_back(&go);
    PolygonCollider2D& twin = *go.QueryComponent<PolygonCollider2D>();
    const Vector2f left[] = {{2, -1}, {4, -1}, {4, 1}, {2, 1}};
    const Vector2f right[] = {{6, -1}, {8, -1}, {8, 1}, {6, 1}};
    twin.SetPathCount(2);
    twin.SetPath(0, left, 4);
    twin.SetPath(1, right, 4);
    manager->SyncTransforms();
    ASSERT_EQ(twin.GetFixtures().size(), 2u);
    ContactFilter2D all;
    // Whichever fixture the world reports last, each way the nearer face wins.
    for (const float from : {0.0f, 10.0f})
    {
        const float towards = from == 0.0f ? 1.0f : -1.0f;
        ASSERT_EQ(Raycast(&DefaultScene(), Vector2f(from, 0.0f), Vector2f(towards, 0.0f), 10.0f, all, nullptr, false, hits, 8), 1) << from;
        EXPECT_NEAR(hits[0].distance, 2.0f, 1e-4f) << from;
    }
}

TEST_F(Physics2DQueryTest, ARayStartingInsideReportsThatColliderAtFractionZero)
{
    BoxCollider2D& box = Box(Vector3f(0.0f, 0.0f, 0.0f));
    ContactFilter2D all;
    ASSERT_GE(Raycast(&DefaultScene(), Vector2f(0.1f, 0.0f), Vector2f(0.0f, 1.0f), 5.0f, all, nullptr, false, hits, 8), 1);
    EXPECT_EQ(hits[0].collider, box.GetInstanceID());
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].distance, 0.0f);
    EXPECT_EQ(hits[0].normal, Vector2f(0.0f, -1.0f)) << "opposite to the ray";
}

TEST_F(Physics2DQueryTest, FiltersDecideWhichCollidersCount)
{
    BoxCollider2D& sensor = Box(Vector3f(3.0f, 0.0f, 0.0f), true);
    BoxCollider2D& solid = Box(Vector3f(6.0f, 0.0f, 5.0f));
    ContactFilter2D filter;
    EXPECT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, filter, nullptr, false, hits, 8), 1) << "no triggers asked";
    filter.useTriggers = true;
    EXPECT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, filter, nullptr, false, hits, 8), 2);
    settings->m_QueriesHitTriggers = false;
    EXPECT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, filter, nullptr, false, hits, 8), 1) << "both switches needed";
    settings->m_QueriesHitTriggers = true;
    // Depth: the solid one stands at z = 5.
    filter.useDepth = true;
    filter.minDepth = 4.0f;
    filter.maxDepth = -std::numeric_limits<float>::infinity(); // put in order
    ASSERT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, filter, nullptr, false, hits, 8), 1);
    EXPECT_EQ(hits[0].collider, sensor.GetInstanceID());
    filter.useOutsideDepth = true;
    ASSERT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, filter, nullptr, false, hits, 8), 1);
    EXPECT_EQ(hits[0].collider, solid.GetInstanceID());
    // The bounds belong to the range.
    filter.useOutsideDepth = false;
    filter.minDepth = 5.0f;
    filter.maxDepth = 5.0f;
    ASSERT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, filter, nullptr, false, hits, 8), 1);
    EXPECT_EQ(hits[0].collider, solid.GetInstanceID());
    // Ignoring a collider, and a layer mask without its layer.
    ContactFilter2D plain;
    plain.useTriggers = true;
    EXPECT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, plain, &sensor, false, hits, 8), 1);
    plain.useLayerMask = true;
    plain.layerMask = ~1;
    EXPECT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, plain, nullptr, false, hits, 8), 0);
}

TEST_F(Physics2DQueryTest, NormalAnglesAreWrappedAndOrdered)
{
    ContactFilter2D filter;
    filter.minNormalAngle = 350.0f;
    filter.maxNormalAngle = 10.0f;
    filter.Normalize();
    EXPECT_EQ(filter.minNormalAngle, 10.0f);
    EXPECT_EQ(filter.maxNormalAngle, 350.0f);
    filter.minNormalAngle = -5.0f;
    filter.maxNormalAngle = std::numeric_limits<float>::quiet_NaN();
    filter.Normalize();
    EXPECT_EQ(filter.minNormalAngle, 0.0f);
    EXPECT_EQ(filter.maxNormalAngle, 359.9999f);

    Box(Vector3f(3.0f, 0.0f, 0.0f));
    ContactFilter2D facing;
    facing.useNormalAngle = true;
    facing.minNormalAngle = 170.0f; // the hit normal points back along -x: 180 degrees
    facing.maxNormalAngle = 190.0f;
    EXPECT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, facing, nullptr, false, hits, 8), 1);
    facing.useOutsideNormalAngle = true;
    EXPECT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, facing, nullptr, false, hits, 8), 0);
}

TEST_F(Physics2DQueryTest, PointsAndThreeDimensionalRaysFindCollidersAtTheirDepths)
{
    BoxCollider2D& back = Box(Vector3f(0.0f, 0.0f, 4.0f));
    BoxCollider2D& front = Box(Vector3f(0.2f, 0.0f, 1.0f));
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    ContactFilter2D all;
    ASSERT_EQ(OverlapPoint(&DefaultScene(), Vector2f(0.1f, 0.1f), all, nullptr, found), 2);
    EXPECT_EQ(found[0], &front) << "by depth, nearest Z first";
    EXPECT_EQ(found[1], &back);

    ASSERT_EQ(GetRayIntersection(&DefaultScene(), Vector3f(0.1f, 0.1f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f), 100.0f, -1, hits), 2);
    EXPECT_EQ(Colliders(hits), (std::vector<int32_t>{front.GetInstanceID(), back.GetInstanceID()}));
    EXPECT_FLOAT_EQ(hits[0].distance, 11.0f);
    EXPECT_FLOAT_EQ(hits[0].fraction, 0.11f);
    ASSERT_EQ(GetRayIntersection(&DefaultScene(), Vector3f(0.1f, 0.1f, 10.0f), Vector3f(0.0f, 0.0f, -1.0f), 100.0f, -1, hits), 2);
    EXPECT_EQ(hits[0].collider, back.GetInstanceID()) << "coming from larger Z";
    ASSERT_EQ(GetRayIntersection(&DefaultScene(), Vector3f(0.1f, 0.1f, -10.0f), Vector3f(0.0f, 0.0f, 2.0f), std::numeric_limits<float>::infinity(), -1, hits), 2);
    EXPECT_FLOAT_EQ(hits[0].fraction, 11.0f) << "an endless ray's fraction is its distance";
    EXPECT_EQ(GetRayIntersection(&DefaultScene(), Vector3f(-5.0f, 0.0f, 1.0f), Vector3f(1.0f, 0.0f, 0.0f), 100.0f, -1, hits), 0)
        << "a ray in the plane meets no depth";
}

TEST_F(Physics2DQueryTest, AnEmptyOrMissingSceneAnswersNothing)
{
    ContactFilter2D all;
    EXPECT_EQ(Raycast(&DefaultScene(), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, all, nullptr, false, hits, 8), 0);
    EXPECT_EQ(Raycast(nullptr, Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, all, nullptr, false, hits, 8), 0);
    const RaycastHit2D none = RaycastSingle(999, Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, all);
    EXPECT_EQ(none.collider, 0);
    EXPECT_EQ(none.fraction, 0.0f);
}
} // namespace

namespace
{
using Physics2DServicesTest = Physics2DSceneTest;

TEST_F(Physics2DServicesTest, OtherModulesPickAndPushBodies)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& body = Make("Body", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 2.0f));
    GameObject& part = Make("Part", {"BoxCollider2D"}, Vector3f(0.0f, 0.0f, 2.0f), &TransformOf(body));
    manager->SyncTransforms();
    RaycastHit2D hit;
    ASSERT_TRUE(manager->GetFirstRayIntersection(manager->GetDefaultPhysicsScene(), Vector3f(0.1f, 0.1f, -5.0f), Vector3f(0.0f, 0.0f, 1.0f), 50.0f, -1, hit));
    EXPECT_EQ(hit.collider, Get<BoxCollider2D>(part).GetInstanceID());
    EXPECT_EQ(manager->GetRayHitGameObject(hit), &body) << "the rigidbody's game object";
    EXPECT_FALSE(manager->GetFirstRayIntersection(77, Vector3f(0.1f, 0.1f, -5.0f), Vector3f(0.0f, 0.0f, 1.0f), 50.0f, -1, hit));

    // A force off the centre turns the body as well.
    Rigidbody2D& rb = Get<Rigidbody2D>(body);
    rb.SetAsleep(true);
    const ForceAtPoint2D push{Vector3f(0.0f, 10.0f, 0.0f), Vector3f(1.0f, 0.0f, 9.0f), &rb};
    manager->ApplyForcesAtPoints(&push, 1);
    EXPECT_FALSE(rb.IsSleeping());
    EXPECT_EQ(rb.GetBody()->m_force.y, 10.0f);
    EXPECT_EQ(rb.GetBody()->m_torque, 10.0f);
    EXPECT_FALSE(manager->IsRigidbodyKinematic(rb));
    manager->SetAutoSyncTransforms(true);
    EXPECT_TRUE(settings->GetAutoSyncTransforms());
}
} // namespace

namespace
{
using ParticleQueryTest = Physics2DSceneTest;

// One block whose first slot falls from (0, 2) to (0, 0); the other slots are empty.
ParticleBlock2D FallingParticle(float radius)
{
    ParticleBlock2D block{};
    for (int s = 0; s < 4; ++s)
        block.index[s] = 100; // beyond the particle count: skipped
    block.index[0] = 0;
    block.startX[0] = 0.0f;
    block.startY[0] = 2.0f;
    block.depth[0] = 3.0f;
    block.endX[0] = 0.0f;
    block.endY[0] = 0.0f;
    block.radius[0] = radius;
    return block;
}

TEST_F(ParticleQueryTest, AFallingParticleHitsTheTopOfABoxAndPushesItsBody)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    manager->SyncTransforms();
    const ParticleBlock2D block = FallingParticle(0.1f);
    ParticleCollisionSettings2D options;
    options.maxCandidates = 8;
    options.colliderForce = 2.0f;
    options.forceBySpeed = true;
    dynamic_array<ParticleCollision2D> hits(kMemTempAlloc);
    dynamic_array<ForceAtPoint2D> forces(kMemTempAlloc);
    FindParticleCollisions(&DefaultScene(), 0.02f, &block, 1, options, hits, forces);
    ASSERT_EQ(hits.size(), 1u);
    const ParticleCollision2D& hit = hits[0];
    EXPECT_EQ(hit.particleIndex, 0);
    EXPECT_EQ(hit.start.y, 2.0f);
    EXPECT_EQ(hit.start.z, 3.0f);
    EXPECT_EQ(hit.displacement.y, -1.0f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f) << "from the collider toward the particle";
    // The sweep stops with the two radii (0.1 and the 0.01 skin) overlapping by three 0.005
    // slops: 0.095 above the face, separation -0.015; the correction lifts it by
    // (0.015 - 0.005) x 0.2 = 0.002. The sweep itself is good to a quarter slop.
    EXPECT_NEAR(hit.impact.y, 0.5f + 0.095f + 0.002f, 0.00125f);
    EXPECT_EQ(hit.impact.z, 3.0f);
    EXPECT_EQ(hit.colliderID, Get<BoxCollider2D>(box).GetInstanceID());
    EXPECT_EQ(hit.rigidbodyID, Get<Rigidbody2D>(box).GetInstanceID());
    // Speed 2 / 0.02 = 100 along the fall, times the collider force.
    ASSERT_EQ(forces.size(), 1u);
    EXPECT_NEAR(forces[0].force.y, -200.0f, 1e-3f);
    EXPECT_EQ(forces[0].rigidbody, &Get<Rigidbody2D>(box));
}

TEST_F(ParticleQueryTest, SensorsDynamicBodiesAndEmptySlotsAreLeftOut)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    manager->SyncTransforms();
    ParticleCollisionSettings2D options;
    options.maxCandidates = 8;
    options.collideWithDynamicBodies = false;
    dynamic_array<ParticleCollision2D> hits(kMemTempAlloc);
    dynamic_array<ForceAtPoint2D> forces(kMemTempAlloc);
    const ParticleBlock2D block = FallingParticle(0.1f);
    FindParticleCollisions(&DefaultScene(), 0.02f, &block, 1, options, hits, forces);
    EXPECT_TRUE(hits.empty()) << "dynamic bodies asked away";
    options.collideWithDynamicBodies = true;
    Get<BoxCollider2D>(box).SetIsTrigger(true);
    FindParticleCollisions(&DefaultScene(), 0.02f, &block, 1, options, hits, forces);
    EXPECT_TRUE(hits.empty()) << "sensors are never hit";
    Get<BoxCollider2D>(box).SetIsTrigger(false);
    const ParticleBlock2D tiny = FallingParticle(0.00005f);
    FindParticleCollisions(&DefaultScene(), 0.02f, &tiny, 1, options, hits, forces);
    EXPECT_TRUE(hits.empty()) << "a radius of 0.0001 or less";
    options.maxCandidates = 0;
    FindParticleCollisions(&DefaultScene(), 0.02f, &block, 1, options, hits, forces);
    EXPECT_TRUE(hits.empty());
    EXPECT_TRUE(forces.empty()) << "no collider force asked";
}
} // namespace

namespace
{
TEST_F(ParticleQueryTest, ParticlesInsideOrCrossingASolidColliderAreMarked)
{
    BoxCollider2D& solid = Get<BoxCollider2D>(Make("Solid", {"BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f)));
    BoxCollider2D& trigger = Get<BoxCollider2D>(Make("Trigger", {"BoxCollider2D"}, Vector3f(5.0f, 0.0f, 0.0f)));
    trigger.SetIsTrigger(true);
    manager->SyncTransforms();
    ParticleTestBlock2D block{};
    const float points[4][4] = {{0.1f, 0.1f, 0.2f, 0.2f},   // inside
                                {-2.0f, 0.0f, 2.0f, 0.0f},  // crosses
                                {5.0f, 0.0f, 5.1f, 0.0f},   // only in the trigger
                                {-2.0f, 3.0f, 2.0f, 3.0f}}; // passes above
    for (int s = 0; s < 4; ++s)
    {
        block.ax[s] = points[s][0];
        block.ay[s] = points[s][1];
        block.bx[s] = points[s][2];
        block.by[s] = points[s][3];
    }
    Collider2D* list[] = {&trigger, &solid};
    TestParticlesInColliders(&block, 4, list, 2);
    EXPECT_EQ(block.result[0], 1);
    EXPECT_EQ(block.result[1], 1);
    EXPECT_EQ(block.result[2], 0);
    EXPECT_EQ(block.result[3], 0);
}
} // namespace
