#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/ParticleSystem/ParticleCollisionCache.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
class CollisionEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
testing::Environment* const gCollisionEnvironment = testing::AddGlobalTestEnvironment(new CollisionEnvironment);

// A world-space system whose particles the test places; size 1 and radius scale 1 give a
// collision radius of 0.5.
struct CollidingSystem
{
    GameObject* go;
    ParticleSystem* ps;
    ParticleSystemUpdateData data{kMemTempAlloc};

    CollidingSystem()
    {
        const char* names[] = {"Transform", "ParticleSystem", nullptr};
        go = &CreateGameObject("colliding", names);
        ps = go->QueryComponent<ParticleSystem>();
        ps->GetState().moveWithTransform = 1;
        Collision().enabled = true;
        data.system = ps;
        data.state = &ps->GetState();
        data.runtime = &ps->GetRuntimeState();
    }
    ~CollidingSystem() { DestroyObjectHighLevel(go); }
    CollisionModule& Collision() { return ps->GetModules().collision; }
    ParticleBuffer& P() { return ps->GetParticles(); }
    size_t Add(const Vector3f& at, const Vector3f& velocity, float age = 10.0f)
    {
        ParticleBuffer& p = P();
        const size_t i = p.GetParticleCount();
        p.Reserve(i + 8);
        p.Resize(i + 1);
        for (int a = 0; a < 3; ++a)
        {
            p.position[a][i] = at[a];
            p.velocity[a][i] = velocity[a];
            p.animatedVelocity[a][i] = 0.0f;
        }
        p.size[0][i] = 1.0f;
        p.randomSeed[i] = 5u + uint32_t(i);
        p.agePercent[i] = age;
        p.invStartLifetime[i] = 0.5f;
        return i;
    }
    Vector3f Position(size_t i) { return Vector3f(P().position[0][i], P().position[1][i], P().position[2][i]); }
    Vector3f Velocity(size_t i) { return Vector3f(P().velocity[0][i], P().velocity[1][i], P().velocity[2][i]); }
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(actual[a], expected[a], 1e-5f) << what << " axis " << a;
}

const CollisionPlane kFloor{Vector3f(0, 1, 0), 0.0f, 41};
const float kStep[4] = {0.02f, 0.02f, 0.02f, 0.02f};
} // namespace

TEST(CollisionPlanes, ARadiusAwayCollidesAndParallelMotionNever)
{
    CollidingSystem s;
    s.Add(Vector3f(0, 0.5f, 0), Vector3f(0, -1, 0));    // distance equal to the radius
    s.Add(Vector3f(0, 0.5001f, 0), Vector3f(0, -1, 0)); // just beyond it
    s.Add(Vector3f(0, -3, 0), Vector3f(1, 0, 0));       // behind, but parallel
    s.Add(Vector3f(0, 0.2f, 0), Vector3f(0, 2, 0));     // within the radius and moving away
    dynamic_array<CollisionPlane> planes(kMemTempAlloc);
    planes.push_back(kFloor);
    planes.push_back(CollisionPlane{Vector3f(0, 1, 0), 1.0f, 42}); // y = -1 also catches the first
    dynamic_array<ParticleCollisionRecord> hits(kMemTempAlloc);
    s.Collision().FindPlaneCollisions(s.P(), planes, 0, 4, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].index, 0u);
    EXPECT_EQ(hits[0].colliderID, 41) << "the first plane in order";
    ExpectNear(hits[0].contact, Vector3f(0, 0.5f, 0), "touching already");
    EXPECT_EQ(hits[1].index, 3u);
    // t = -(0.2 - 0.5) / 2 = 0.15 along the velocity.
    ExpectNear(hits[1].contact, Vector3f(0, 0.5f, 0), "contact of the leaving particle");
}

// In the update's closing passes collision meets the sizes of the step before; the new sizes
// are written after it.
TEST(CollisionPlanes, TheClosingPassCollidesWithTheSizeOfTheStepBefore)
{
    CollidingSystem s;
    s.ps->GetModules().size.enabled = true;
    s.ps->GetModules().size.curve.Reset(kMinMaxCurveScalar, 2.0f);
    s.Add(Vector3f(0, 0.75f, 0), Vector3f(0, -1, 0));
    s.P().EnableCurrentSize();
    s.P().currentSize[0][0] = 1.0f; // radius 0.5: a quarter above the floor
    s.data.collisionPlanes.push_back(kFloor);
    ParticleSystem::UpdateModulesPost(s.data, 0, 1, 0.02f);
    EXPECT_EQ(s.Velocity(0).y, -1.0f) << "no contact at the old radius";
    EXPECT_EQ(s.P().currentSize[0][0], 2.0f);
    ParticleSystem::UpdateModulesPost(s.data, 0, 1, 0.02f);
    EXPECT_GT(s.Velocity(0).y, 0.0f) << "the new radius of 1 reaches the floor";
}

TEST(CollisionPlanes, BounceDampenAndEnergyLossShapeTheRebound)
{
    // From (0, -0.5, 0) moving (2, -1, 0) the contact centre along the velocity is (-2, 0.5, 0);
    // the mirror of the particle about the floor through it is (0, 1.5, 0) with velocity (2, 1, 0).
    struct Case
    {
        float bounce, dampen;
        Vector3f position, velocity;
    } cases[] = {
        {1, 0, Vector3f(0, 1.5f, 0), Vector3f(2, 1, 0)},     // a mirror
        {0, 0, Vector3f(0, 0.5f, 0), Vector3f(2, 0, 0)},     // slides along the surface
        {0, 1, Vector3f(-2, 0.5f, 0), Vector3f(0, 0, 0)},    // stops at the contact centre
        {2, 0, Vector3f(0, 2.5f, 0), Vector3f(2, 2, 0)},     // twice the normal part
        {1, 0.5f, Vector3f(-1, 1, 0), Vector3f(1, 0.5f, 0)}, // half the reflected motion
    };
    for (const Case& c : cases)
    {
        CollidingSystem s;
        s.Collision().m_Bounce.Reset(kMinMaxCurveScalar, c.bounce);
        s.Collision().m_Dampen.Reset(kMinMaxCurveScalar, c.dampen);
        s.Add(Vector3f(0, -0.5f, 0), Vector3f(2, -1, 0));
        s.data.collisionPlanes.push_back(kFloor);
        s.Collision().Update(s.data, s.P(), 0, 1, kStep);
        ExpectNear(s.Position(0), c.position, "position");
        ExpectNear(s.Velocity(0), c.velocity, "velocity");
    }
}

TEST(CollisionPlanes, LifetimeLossAndKillSpeedsDecideWhoDies)
{
    struct Case
    {
        float energyLoss, minKill, maxKill, age;
        float expectedAge;
    } cases[] = {
        {1, 0, 10000, 0, 100.0f},                 // a newborn reaches exactly 100 and lives on
        {0.5f, 0, 10000, 60, kParticleKilledAge}, // past 100: dead
        {0, 0, 10000, 10, 10.0f},                 // slowness never kills with no minimum
        {0, std::sqrt(5.0f), 10000, 10, 10.0f},   // a speed equal to the minimum
        {0, 0, std::sqrt(5.0f), 10, 10.0f},       // or to the maximum
        {0, 3, 10000, 10, kParticleKilledAge},    // slower than the minimum
        {0, 0, 2, 10, kParticleKilledAge},        // faster than the maximum
    };
    for (const Case& c : cases)
    {
        CollidingSystem s;
        s.Collision().m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, c.energyLoss);
        s.Collision().minKillSpeed = c.minKill;
        s.Collision().maxKillSpeed = c.maxKill;
        s.Add(Vector3f(0, 0.4f, 0), Vector3f(1, -2, 0), c.age); // speed sqrt(5)
        s.data.collisionPlanes.push_back(kFloor);
        s.Collision().Update(s.data, s.P(), 0, 1, kStep);
        EXPECT_EQ(s.P().agePercent[0], c.expectedAge) << "loss " << c.energyLoss << " kill " << c.minKill << ".." << c.maxKill;
    }
}

TEST(CollisionPlanes, OnlyLiveParticlesReportTheirCollisions)
{
    CollidingSystem s;
    s.Collision().collisionMessages = true;
    s.Add(Vector3f(0, 0.4f, 0), Vector3f(0, -1, 0));
    s.Add(Vector3f(3, 0.4f, 0), Vector3f(0, -1, 0), 101.0f); // already dead: moved, but silent
    s.data.collisionPlanes.push_back(kFloor);
    s.Collision().Update(s.data, s.P(), 0, 2, kStep);
    ASSERT_EQ(s.P().collisionEvents.size(), 1u);
    const ParticleCollisionEvent& e = s.P().collisionEvents[0];
    EXPECT_EQ(e.colliderInstanceID, 41);
    EXPECT_EQ(e.normal[1], 1.0f);
    EXPECT_EQ(e.velocity[1], -1.0f) << "the incoming velocity";
    EXPECT_NEAR(s.Position(1).y, 0.6f, 1e-5f);

    // A surface without a collider ID still bounces the particle but raises no event.
    CollidingSystem anonymous;
    anonymous.Collision().collisionMessages = true;
    anonymous.Add(Vector3f(0, 0.4f, 0), Vector3f(0, -1, 0));
    anonymous.data.collisionPlanes.push_back(CollisionPlane{Vector3f(0, 1, 0), 0.0f, 0});
    anonymous.Collision().Update(anonymous.data, anonymous.P(), 0, 1, kStep);
    EXPECT_NEAR(anonymous.Velocity(0).y, 1.0f, 1e-5f);
    EXPECT_TRUE(anonymous.P().collisionEvents.empty());
}

TEST(CollisionPlanes, TheSpeedModifierScalesTheReboundAndLocalEventsReportWorldValues)
{
    // Local simulation in an emitter at (10, 5, 0) scaled by 2; speed modifier 2 on (0, -1, 0).
    CollidingSystem s;
    s.ps->GetState().moveWithTransform = 0;
    s.ps->GetRuntimeState().localToWorld.MakeTranslationRotationScale(Vector3f(10, 5, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.0f),
                                                                      Vector3f(2, 2, 2));
    s.Collision().collisionMessages = true;
    s.Add(Vector3f(0, 0.4f, 0), Vector3f(0, -1, 0));
    s.P().EnableSpeedModifier();
    s.P().speedModifier[0] = 2.0f;
    s.data.collisionPlanes.push_back(kFloor);
    s.Collision().Update(s.data, s.P(), 0, 1, kStep);
    // v = (0, -2, 0); reflected (0, 2, 0), stored divided by the modifier.
    ExpectNear(s.Velocity(0), Vector3f(0, 1, 0), "velocity");
    ASSERT_EQ(s.P().collisionEvents.size(), 1u);
    const ParticleCollisionEvent& e = s.P().collisionEvents[0];
    // The contact (0, 0.5, 0) as a point, the normal and v by the 3x3 part, not renormalised.
    ExpectNear(Vector3f(e.intersection[0], e.intersection[1], e.intersection[2]), Vector3f(10, 6, 0), "intersection");
    ExpectNear(Vector3f(e.normal[0], e.normal[1], e.normal[2]), Vector3f(0, 2, 0), "normal");
    ExpectNear(Vector3f(e.velocity[0], e.velocity[1], e.velocity[2]), Vector3f(0, -4, 0), "event velocity");
}

TEST(CollisionPlanes, PlanesFollowTheirTransformsIntoLocalSimulation)
{
    // A floor transform at y = 2 seen by a system at y = 5 simulating locally: y = -3 there.
    CollidingSystem s;
    const char* names[] = {"Transform", nullptr};
    GameObject& floor = CreateGameObject("floor", names);
    floor.QueryComponent<Transform>()->SetPosition(Vector3f(0, 2, 0));
    s.ps->GetState().moveWithTransform = 0;
    s.ps->GetRuntimeState().worldToLocal.MakeTranslation(Vector3f(0, -5, 0));
    s.Collision().planes[3] = PPtr<Transform>(floor.QueryComponent<Transform>());
    dynamic_array<CollisionPlane> planes(kMemTempAlloc);
    s.Collision().PrepareUpdate(s.ps->GetState(), s.ps->GetRuntimeState(), planes);
    ASSERT_EQ(planes.size(), 1u);
    ExpectNear(planes[0].normal, Vector3f(0, 1, 0), "normal");
    EXPECT_NEAR(planes[0].distance, 3.0f, 1e-5f);
    EXPECT_EQ(planes[0].transformID, floor.QueryComponent<Transform>()->GetInstanceID());
    DestroyObjectHighLevel(&floor);
}

namespace
{
// A 3D world whose only surface is the floor y = 0, answered for every swept lane.
class FloorWorld : public IRaycast, public IPhysics
{
public:
    int32_t GetPhysicsSceneHandle(GameObject&) const override { return 7; }
    bool Raycast(int32_t, const Ray&, float, int32_t) override { return false; }
    void BatchParticleCollision(int32_t scene, const Vector4f&, const dynamic_array<ParticleSweepPacket>& packets, uint32_t particleCount,
                                const ParticleCollisionParams&, dynamic_array<ParticleCollisionHit>& hits, dynamic_array<ParticleCollisionForce>&) override
    {
        EXPECT_EQ(scene, 7);
        ++calls;
        for (const ParticleSweepPacket& packet : packets)
            for (int k = 0; k < 4; ++k)
            {
                if (uint32_t(packet.index[k]) >= particleCount)
                    continue;
                ++swept;
                lanes.emplace_back(packet.index[k], packet.startX[k]);
                const Vector3f start(packet.startX[k], packet.startY[k], packet.startZ[k]);
                const Vector3f end(packet.endX[k], packet.endY[k], packet.endZ[k]);
                const float r = packet.radius[k];
                if (end.y > r)
                    continue;
                const Vector3f direction = Normalize(end - start);
                const float t = (start.y - r) / -direction.y;
                hits.push_back(ParticleCollisionHit{packet.index[k], start, direction, Vector3f(0, 1, 0), start + direction * t, 9, 9});
            }
    }
    Vector3f GetGravity() const override { return Vector3f(0, -9.81f, 0); }
    int calls = 0, swept = 0;
    std::vector<std::pair<int32_t, float>> lanes; // each swept particle and where it started
};
} // namespace

TEST(CollisionWorld, WithoutThePhysicsModuleThe3DWorldIsNotAsked)
{
    FloorWorld world;
    ScopedSlotInstall<IRaycast> raycast(gIRaycast, &world);
    CollidingSystem s;
    s.Collision().type = 1;
    s.Add(Vector3f(0, 0.1f, 0), Vector3f(0, -1, 0));
    s.ps->GetRuntimeState().raycastCount = 4;
    s.Collision().Update(s.data, s.P(), 0, 1, kStep);
    EXPECT_EQ(world.calls, 0);
    ExpectNear(s.Velocity(0), Vector3f(0, -1, 0), "untouched");
}

// Past a block of four lanes each particle of the range is still swept once, from its own place.
TEST(CollisionWorld, EveryParticleOfTheRangeIsSweptOnceFromItsOwnPlace)
{
    FloorWorld world;
    ScopedSlotInstall<IRaycast> raycast(gIRaycast, &world);
    ScopedSlotInstall<IPhysics> physics(gIPhysics, &world);
    CollidingSystem s;
    s.Collision().type = 1;
    for (int i = 0; i < 11; ++i)
        s.Add(Vector3f(float(i), 0.45f, 0.5f), Vector3f(0, -10, 0));
    s.Collision().Update(s.data, s.P(), 1, 10, kStep); // nine: two whole blocks and one lane
    std::vector<std::pair<int32_t, float>> expected;
    for (int i = 1; i < 10; ++i)
        expected.emplace_back(i, float(i));
    std::sort(world.lanes.begin(), world.lanes.end());
    EXPECT_EQ(world.lanes, expected);
    for (size_t i = 1; i < 10; ++i)
        EXPECT_GT(s.Velocity(i).y, 0.0f) << "particle " << i;
    EXPECT_EQ(s.Velocity(0).y, -10.0f) << "before the range";
    EXPECT_EQ(s.Velocity(10).y, -10.0f) << "after it";
}

TEST(CollisionWorld, TheBudgetSweepsAWindowAndTheCacheAnswersTheRest)
{
    FloorWorld world;
    ScopedSlotInstall<IRaycast> raycast(gIRaycast, &world);
    ScopedSlotInstall<IPhysics> physics(gIPhysics, &world);
    CollidingSystem s;
    CollisionModule& c = s.Collision();
    c.type = 1;
    c.quality = 1;
    c.voxelSize = 1.0f;
    s.Collision().PrepareUpdate(s.ps->GetState(), s.ps->GetRuntimeState(), s.data.collisionPlanes);
    ASSERT_NE(c.cache, nullptr);
    // Six particles falling onto the floor in one voxel (x, z in [0, 1), y in [0, 4)), one far away.
    for (int i = 0; i < 6; ++i)
        s.Add(Vector3f(0.1f + 0.1f * float(i), 0.45f, 0.5f), Vector3f(0, -10, 0));
    s.Add(Vector3f(20.5f, 0.45f, 0.5f), Vector3f(0, -10, 0));
    ParticleSystemRuntimeState& r = s.ps->GetRuntimeState();
    r.raycastCount = 4;
    r.queryWindowStart = 0;
    c.Update(s.data, s.P(), 0, 7, kStep);
    EXPECT_EQ(world.swept, 4);
    EXPECT_EQ(r.queryWindowStart, 4u);
    EXPECT_EQ(r.raycastCount, 0);
    // The swept four and the two of their voxel bounce; the far one had no entry and falls on.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_GT(s.Velocity(i).y, 0.0f) << "particle " << i;
    EXPECT_EQ(s.Velocity(6).y, -10.0f);
    EXPECT_EQ(c.cache->size(), 1u);

    // Without budget every particle is answered from the cache, and a cached surface still has
    // to be reached within the step: from y = 3 a fall of 0.2 does not get there.
    r.raycastCount = 0;
    const size_t high = s.Add(Vector3f(0.9f, 3.0f, 0.5f), Vector3f(0, -10, 0));
    const size_t low = s.Add(Vector3f(0.8f, 0.45f, 0.5f), Vector3f(0, -10, 0));
    c.Update(s.data, s.P(), high, low + 1, kStep);
    EXPECT_EQ(world.swept, 4);
    EXPECT_EQ(s.Velocity(high).y, -10.0f);
    EXPECT_NEAR(s.Velocity(low).y, 10.0f, 1e-5f);
}
