#include <cmath>
#include "Runtime/Dynamics/PhysXRaycast.h"
#include "Runtime/Dynamics/Tests/PhysicsWorldTestSupport.h"

namespace px = host::physics;

namespace
{
// One particle travelling from `start` to `end`; the three spare places repeat it with the
// index of the particle count.
ParticleSweepPacket Single(int32_t index, const Vector3f& start, const Vector3f& end, float radius, int32_t spareIndex)
{
    ParticleSweepPacket p;
    for (int i = 0; i < 4; ++i)
    {
        p.index[i] = i == 0 ? index : spareIndex;
        p.startX[i] = start.x, p.startY[i] = start.y, p.startZ[i] = start.z;
        p.endX[i] = end.x, p.endY[i] = end.y, p.endZ[i] = end.z;
        p.radius[i] = radius;
    }
    return p;
}

class ParticleCollisionTest : public PhysicsWorldTest
{
protected:
    void Collide(const dynamic_array<ParticleSweepPacket>& packets, uint32_t count, float stepTime = 1.0f)
    {
        hits.clear();
        forces.clear();
        raycast.BatchParticleCollision(manager->GetDefaultPhysicsSceneHandle(), Vector4f(stepTime, 0.0f, 0.0f, 0.0f), packets, count, params, hits, forces);
    }
    dynamic_array<ParticleSweepPacket> One(const Vector3f& start, const Vector3f& end, float radius = 0.1f)
    {
        dynamic_array<ParticleSweepPacket> packets(kMemTempAlloc);
        packets.push_back(Single(0, start, end, radius, 1));
        return packets;
    }

    PhysXRaycast raycast;
    ParticleCollisionParams params{-1, 16, 0.0f, true, false, false, false};
    dynamic_array<ParticleCollisionHit> hits{kMemTempAlloc};
    dynamic_array<ParticleCollisionForce> forces{kMemTempAlloc};
};

TEST_F(ParticleCollisionTest, AParticleMeetsTheFaceShortOfItsRadiusAndSpareSlotsAreNotSwept)
{
    Rigidbody& body = MakeBody();
    Collider& box = *body.GetGameObject().QueryComponent<BoxCollider>();
    Collide(One(Vector3f(-2.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), 1);
    ASSERT_EQ(hits.size(), 1u) << "the three spare places carry index 1 of 1 particle";
    const ParticleCollisionHit& hit = hits[0];
    EXPECT_EQ(hit.particleIndex, 0);
    EXPECT_EQ(hit.start, Vector3f(-2.0f, 0.0f, 0.0f));
    EXPECT_EQ(hit.direction, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f);
    // The sphere swept is 0.151 of the radius smaller, and the distance corrected by as much:
    // the particle stops one radius before the face.
    EXPECT_NEAR(hit.point.x, -0.6f, 1e-4f);
    EXPECT_EQ(hit.collider, box.GetInstanceID());
    EXPECT_EQ(hit.bodyOwner, body.GetInstanceID());

    // Nothing near: the packet is rejected whole.
    Collide(One(Vector3f(10.0f, 10.0f, 0.0f), Vector3f(12.0f, 10.0f, 0.0f)), 1);
    EXPECT_TRUE(hits.empty());
    // No packets, or no room for shapes: nothing at all.
    Collide(dynamic_array<ParticleSweepPacket>(kMemTempAlloc), 0);
    EXPECT_TRUE(hits.empty());
    params.maxShapes = 0;
    Collide(One(Vector3f(-2.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), 1);
    EXPECT_TRUE(hits.empty());
}

TEST_F(ParticleCollisionTest, AParticleStartingInsideIsPushedOutAlongTheReversedNormal)
{
    Make("Box", {"BoxCollider"});
    manager->SyncTransforms();
    // Centre 0.3 inside the face at x = 0.5; swept sphere 0.849 of radius 1 reaches past it.
    Collide(One(Vector3f(0.2f, 0.0f, 0.0f), Vector3f(0.2f, 0.0f, 0.0f), 1.0f), 1);
    ASSERT_EQ(hits.size(), 1u);
    const ParticleCollisionHit& hit = hits[0];
    EXPECT_EQ(hit.direction, Vector3f(0.0f, 0.0f, 0.0f)) << "no travel, no direction";
    // The kit's depth to push the sphere out along +x is 0.3 + 0.849; d = -depth - 0.151.
    const float d = -(0.3f + 0.849f) - 0.151f;
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f) << "reversed from the push-out direction";
    EXPECT_NEAR(hit.point.x, 0.2f - d, 1e-4f);
}

// A swept sphere that starts exactly touching a face meets it at distance 0: no collision this
// step, even with a nearer hit on another shape found first.
TEST_F(ParticleCollisionTest, ATouchAtDistanceZeroGivesNoCollision)
{
    Make("Box", {"BoxCollider"});
    Make("Wall", {"BoxCollider"}, Vector3f(-2.0f, 0.0f, 0.0f));
    manager->SyncTransforms();
    const float radius = 0.5f;
    const float swept = radius - 0.151f * radius;
    // Touching the box's face at x = 0.5 from outside, travelling away from it towards the wall
    // (its face at x = -1.5).
    const Vector3f start(0.5f + swept, 0.0f, 0.0f);
    Collide(One(start, Vector3f(-1.0f, 0.0f, 0.0f), radius), 1);
    EXPECT_TRUE(hits.empty());
}

// Through two boxes in one step the nearer face wins, whichever way the particle goes (so
// whichever box the gathered list holds first).
TEST_F(ParticleCollisionTest, TheNearestOfSeveralHitsWins)
{
    Collider& left = *Make("Left", {"BoxCollider"}).QueryComponent<BoxCollider>();
    Collider& right = *Make("Right", {"BoxCollider"}, Vector3f(3.0f, 0.0f, 0.0f)).QueryComponent<BoxCollider>();
    manager->SyncTransforms();
    struct Case
    {
        float from, to;
        const Collider* nearer;
        float pointX;
    };
    for (const Case& c : {Case{-2.0f, 5.0f, &left, -0.6f}, Case{5.0f, -2.0f, &right, 3.6f}})
    {
        Collide(One(Vector3f(c.from, 0.0f, 0.0f), Vector3f(c.to, 0.0f, 0.0f)), 1);
        ASSERT_EQ(hits.size(), 1u) << c.from;
        EXPECT_EQ(hits[0].collider, c.nearer->GetInstanceID()) << c.from;
        EXPECT_NEAR(hits[0].point.x, c.pointX, 1e-4f) << c.from;
    }
}

TEST_F(ParticleCollisionTest, ForcesScaleByAngleSpeedAndSizeAndSkipKinematicBodies)
{
    Rigidbody& body = MakeBody();
    params.colliderForce = 10.0f;
    struct Case
    {
        bool angle, speed, size;
        float expected;
    };
    // Travel 2 in a step of 1 s: speed 2; head-on, so the angle factor is 1; radius 0.1.
    const float volume = 0.1f * 0.1f * 0.1f * 4.1887903f;
    for (const Case& c : {Case{false, false, false, 10.0f}, Case{false, true, false, 20.0f}, Case{true, false, false, 10.0f},
                          Case{false, false, true, 10.0f * volume}, Case{true, true, true, 20.0f * volume}})
    {
        params.multiplyByAngle = c.angle;
        params.multiplyBySpeed = c.speed;
        params.multiplyBySize = c.size;
        Collide(One(Vector3f(-2.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), 1);
        ASSERT_EQ(forces.size(), 1u);
        EXPECT_NEAR(forces[0].force.x, c.expected, 1e-5f * c.expected) << c.angle << c.speed << c.size;
        EXPECT_EQ(forces[0].force.y, 0.0f);
        EXPECT_NEAR(forces[0].point.x, -0.6f, 1e-4f);
        EXPECT_EQ(forces[0].body, &body);
    }
    // A step time that is not positive and finite gives hits but no forces.
    for (float step : {0.0f, -1.0f, std::nanf("")})
    {
        Collide(One(Vector3f(-2.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), 1, step);
        EXPECT_EQ(hits.size(), 1u);
        EXPECT_TRUE(forces.empty()) << step;
    }
    body.SetIsKinematic(true);
    Collide(One(Vector3f(-2.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), 1);
    EXPECT_EQ(hits.size(), 1u);
    EXPECT_TRUE(forces.empty()) << "a kinematic body is not pushed";
}

TEST_F(ParticleCollisionTest, AppliedForcesPushTheBodyAtThePoint)
{
    Rigidbody& body = MakeBody();
    body.SetUseGravity(false);
    dynamic_array<ParticleCollisionForce> push(kMemTempAlloc);
    push.push_back(ParticleCollisionForce{Vector3f(0.0f, 0.0f, 3.0f), Vector3f(1.0f, 0.0f, 0.0f), &body});
    push.push_back(ParticleCollisionForce{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), &body});
    raycast.ApplyCollisionForces(push);
    manager->Simulate(manager->GetDefaultPhysicsSceneHandle(), 0.5f);
    // Mass 1: 3 N for half a second is 1.5 m/s; the lever of 1 m along x turns it about -y.
    EXPECT_NEAR(body.GetVelocity().z, 1.5f, 1e-4f);
    EXPECT_LT(body.GetAngularVelocity().y, 0.0f);
}

TEST_F(ParticleCollisionTest, HeightFieldsTakeTheLastPlacesOfAFullGather)
{
    for (float x : {0.0f, 2.0f, 4.0f})
        Make("Box", {"BoxCollider"}, Vector3f(x, 0.0f, 0.0f));
    manager->SyncTransforms();
    px::PxHeightFieldSample samples[4];
    px::PxHeightFieldDesc desc;
    desc.nbRows = desc.nbColumns = 2;
    desc.samples = {samples, sizeof(px::PxHeightFieldSample), 4};
    px::PxHeightField* field = GetPhysicsCooking()->createHeightField(desc, GetPhysicsSDK()->getPhysicsInsertionCallback());
    ASSERT_NE(field, nullptr);
    px::PxRigidStatic* ground = GetPhysicsSDK()->createRigidStatic(px::Pose(px::Vec3(0.0f, -1.0f, 0.0f)));
    px::PxShape* fieldShape = ground->createExclusiveShape(px::PxHeightFieldGeometry(field, 1.0f, 4.0f, 4.0f), *DefaultScene().GetMaterial());
    DefaultScene().GetKitScene()->addActor(*ground);
    field->release();

    px::PxOverlapHit records[2];
    const AABB everything(Vector3f(2.0f, 0.0f, 2.0f), Vector3f(10.0f, 10.0f, 10.0f));
    EXPECT_EQ(GatherShapesInBox(*DefaultScene().GetKitScene(), everything, 2, records, -1, true, 0), 2u);
    EXPECT_EQ(records[1].shape, fieldShape) << "the height field takes the last place";
    EXPECT_NE(records[0].shape, fieldShape);
    EXPECT_EQ(records[0].shape->getGeometryType(), px::GeometryType::Box);

    px::PxOverlapHit roomy[8];
    EXPECT_EQ(GatherShapesInBox(*DefaultScene().GetKitScene(), everything, 8, roomy, -1, true, 0), 4u);
    EXPECT_EQ(roomy[3].shape, fieldShape);
    ground->release();
}

TEST_F(ParticleCollisionTest, OverlapsTestOnlyTheGivenLiveCollidersAndKeepResultsOfPacketsFarAway)
{
    GameObject& a = Make("A", {"BoxCollider"});
    GameObject& b = Make("B", {"BoxCollider"}, Vector3f(5.0f, 0.0f, 0.0f));
    manager->SyncTransforms();
    Collider* colliders[] = {a.QueryComponent<BoxCollider>(), b.QueryComponent<BoxCollider>()};
    dynamic_array<ParticleOverlapPacket> packets(kMemTempAlloc);
    ParticleOverlapPacket p;
    static_cast<ParticleSweepPacket&>(p) = Single(0, Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f), 0.6f, 1);
    // Place 1 travels onto B, place 2 stays clear of both, place 3 does not travel but touches A.
    p.startX[1] = 3.0f, p.endX[1] = 5.0f, p.radius[1] = 0.1f;
    p.startY[2] = 3.0f, p.endY[2] = 3.0f, p.radius[2] = 0.1f;
    p.startX[3] = p.endX[3] = 0.0f, p.startY[3] = p.endY[3] = 0.55f, p.radius[3] = 0.1f;
    for (int i = 0; i < 4; ++i)
        p.result[i] = 7;
    packets.push_back(p);
    raycast.BatchParticleOverlap(packets, colliders, 2);
    EXPECT_EQ(packets[0].result[0], 1) << "a still particle reaching into A along (0, 1, 0)";
    EXPECT_EQ(packets[0].result[1], 1);
    EXPECT_EQ(packets[0].result[2], 0);
    EXPECT_EQ(packets[0].result[3], 1);

    // Colliders of inactive objects are not tested; a packet near nothing keeps its results.
    for (int i = 0; i < 4; ++i)
        packets[0].result[i] = 7;
    b.SetActive(false);
    raycast.BatchParticleOverlap(packets, colliders + 1, 1);
    EXPECT_EQ(packets[0].result[1], 7);
}
} // namespace
