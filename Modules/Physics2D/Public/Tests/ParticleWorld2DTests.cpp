// Particle systems against the real 2D world: collisions bounce off colliders, triggers see
// particles inside them.
#include <cmath>
#include "Modules/Physics2D/Manager/PhysicsQuery2D.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Public/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/Transform/Transform.h"

namespace
{
class ParticleWorld2DTest : public Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        Physics2DSceneTest::SetUp();
        GameObject& go = Make("Particles", {"ParticleSystem"}, Vector3f(0, 0, 0));
        ps = go.QueryComponent<ParticleSystem>();
        ps->StopSystem(false);
        ps->GetState().moveWithTransform = 1;
        data.system = ps;
        data.state = &ps->GetState();
        data.runtime = &ps->GetRuntimeState();
    }
    size_t Add(const Vector3f& at, const Vector3f& velocity, float size)
    {
        ParticleBuffer& p = ps->GetParticles();
        const size_t i = p.GetParticleCount();
        p.Reserve(i + 8);
        p.Resize(i + 1);
        for (int a = 0; a < 3; ++a)
        {
            p.position[a][i] = at[a];
            p.velocity[a][i] = velocity[a];
            p.animatedVelocity[a][i] = 0.0f;
        }
        p.size[0][i] = size;
        p.randomSeed[i] = 11u + uint32_t(i);
        p.agePercent[i] = 20.0f;
        p.invStartLifetime[i] = 1.0f;
        return i;
    }
    Vector3f Position(size_t i) const
    {
        const ParticleBuffer& p = ps->GetParticles();
        return Vector3f(p.position[0][i], p.position[1][i], p.position[2][i]);
    }
    Vector3f Velocity(size_t i) const
    {
        const ParticleBuffer& p = ps->GetParticles();
        return Vector3f(p.velocity[0][i], p.velocity[1][i], p.velocity[2][i]);
    }

    ParticleSystem* ps = nullptr;
    ParticleSystemUpdateData data{kMemTempAlloc};
};

const float kStep[4] = {0.02f, 0.02f, 0.02f, 0.02f};
} // namespace

TEST_F(ParticleWorld2DTest, ParticlesFallingOnABoxLeaveMirroredAboutTheirContact)
{
    GameObject& box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 0, 0));
    settings->SetGravity(Vector2f(0, 0));
    manager->SyncTransforms();
    CollisionModule& c = ps->GetModules().collision;
    c.enabled = true;
    c.type = 1;          // the world
    c.collisionMode = 1; // in 2D
    c.colliderForce = 3.0f;
    c.multiplyColliderForceByCollisionAngle = false;
    // Two particles over the top face (y = 0.5), one beside the box; each moved 0.1 down this step.
    const Vector3f starts[3] = {Vector3f(-0.2f, 0.56f, 0), Vector3f(0.3f, 0.58f, 0), Vector3f(3, 0.56f, 0)};
    for (const Vector3f& at : starts)
        Add(at, Vector3f(0, -5, 0), 0.2f);

    // The sweeps the module asks for, answered by the world directly: start one step back.
    ParticleBlock2D block{};
    for (int k = 0; k < 4; ++k)
    {
        const Vector3f& at = starts[std::min(k, 2)];
        block.index[k] = k < 3 ? k : 3;
        block.startX[k] = at.x, block.startY[k] = at.y + 0.1f, block.depth[k] = 0;
        block.endX[k] = at.x, block.endY[k] = at.y;
        block.radius[k] = 0.1f;
    }
    ParticleCollisionSettings2D options;
    options.maxCandidates = 256;
    dynamic_array<ParticleCollision2D> expected(kMemTempAlloc);
    dynamic_array<ForceAtPoint2D> ignored(kMemTempAlloc);
    FindParticleCollisions(&DefaultScene(), 0.02f, &block, 3, options, expected, ignored);
    ASSERT_EQ(expected.size(), 2u);

    ps->GetRuntimeState().raycastCount = 4;
    c.Update(data, ps->GetParticles(), 0, 3, kStep);
    for (const ParticleCollision2D& hit : expected)
    {
        // Bounce 1, dampen 0: the position mirrored about the surface through the contact centre.
        const size_t i = size_t(hit.particleIndex);
        const Vector3f h = hit.impact, n = hit.normal, p = starts[i];
        const Vector3f w = p - h;
        const Vector3f mirrored = h + w - n * (2.0f * Dot(w, n));
        EXPECT_NEAR(Position(i).x, mirrored.x, 1e-5f) << i;
        EXPECT_NEAR(Position(i).y, mirrored.y, 1e-5f) << i;
        EXPECT_NEAR(Velocity(i).y, 5.0f, 1e-4f) << i;
    }
    EXPECT_EQ(Velocity(2).y, -5.0f) << "beside the box";
    // The body hit was pushed once per hit, and the pushes go out after the frame.
    EXPECT_EQ(ps->GetRuntimeState().colliderForces2D.size(), 2u);
    dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
    systems.push_back(ps);
    ParticleSystem::ApplyPendingParticleForces(systems);
    EXPECT_TRUE(ps->GetRuntimeState().colliderForces2D.empty());
    (void)box;
}

TEST_F(ParticleWorld2DTest, TriggerActionsFollowTheirTable)
{
    GameObject& box = Make("Box", {"BoxCollider2D"}, Vector3f(0, 0, 0));
    manager->SyncTransforms();
    struct Case
    {
        int32_t inside, outside, enter, exit;
        size_t lists[4]; // inside, outside, enter, exit after one update
        float ages[2];   // of the particle inside and the one outside
    } cases[] = {
        {kTriggerKill, kTriggerIgnore, kTriggerIgnore, kTriggerIgnore, {0, 0, 0, 0}, {100.0f, 20.0f}}, // the defaults
        {kTriggerCallback, kTriggerIgnore, kTriggerIgnore, kTriggerIgnore, {1, 0, 0, 0}, {20.0f, 20.0f}},
        {kTriggerIgnore, kTriggerCallback, kTriggerIgnore, kTriggerIgnore, {0, 1, 0, 0}, {20.0f, 20.0f}},
        {kTriggerIgnore, kTriggerKill, kTriggerIgnore, kTriggerIgnore, {0, 0, 0, 0}, {20.0f, 100.0f}},
        {kTriggerIgnore, kTriggerIgnore, kTriggerCallback, kTriggerIgnore, {0, 0, 1, 0}, {20.0f, 20.0f}},
        {kTriggerIgnore, kTriggerIgnore, kTriggerKill, kTriggerIgnore, {0, 0, 0, 0}, {100.0f, 20.0f}},
        {kTriggerIgnore, kTriggerIgnore, kTriggerIgnore, kTriggerIgnore, {0, 0, 0, 0}, {20.0f, 20.0f}},
    };
    for (const Case& c : cases)
    {
        ParticleBuffer& p = ps->GetParticles();
        p.Resize(0);
        p.ClearTriggerLists();
        Add(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.2f);
        Add(Vector3f(5, 0, 0), Vector3f(0, 0, 0), 0.2f);
        TriggerModule& t = ps->GetModules().trigger;
        t.collisionShapes[2] = PPtr<Vexal::Component>(box.QueryComponent<BoxCollider2D>());
        t.inside = c.inside, t.outside = c.outside, t.enter = c.enter, t.exit = c.exit;
        t.Update(data, p, 0, 2, 0.02f);
        for (int list = 0; list < 4; ++list)
            EXPECT_EQ(p.triggerLists[list].size(), c.lists[list]) << "list " << list << " of case " << c.inside << c.outside << c.enter << c.exit;
        EXPECT_EQ(p.agePercent[0], c.ages[0]);
        EXPECT_EQ(p.agePercent[1], c.ages[1]);
    }
}

TEST_F(ParticleWorld2DTest, EnteringAndLeavingAreReportedOnce)
{
    GameObject& box = Make("Box", {"BoxCollider2D"}, Vector3f(0, 0, 0));
    manager->SyncTransforms();
    TriggerModule& t = ps->GetModules().trigger;
    t.collisionShapes[0] = PPtr<Vexal::Component>(box.QueryComponent<BoxCollider2D>());
    t.inside = kTriggerIgnore;
    t.enter = t.exit = kTriggerCallback;
    ParticleBuffer& p = ps->GetParticles();
    Add(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.2f);
    Add(Vector3f(5, 0, 0), Vector3f(0, 0, 0), 0.2f);
    t.Update(data, p, 0, 2, 0.02f);
    t.Update(data, p, 0, 2, 0.02f); // still inside: no second enter within the frame
    EXPECT_EQ(p.triggerLists[kTriggerListEnter].size(), 1u);
    EXPECT_TRUE(p.triggerLists[kTriggerListExit].empty());
    p.position[0][0] = 3.0f;
    t.Update(data, p, 0, 2, 0.02f);
    ASSERT_EQ(p.triggerLists[kTriggerListExit].size(), 1u);
    EXPECT_EQ(p.triggerLists[kTriggerListExit][0], 0u);

    // Back inside, then the collider goes away: the one inside leaves, once.
    p.ClearTriggerLists();
    p.position[0][0] = 0.0f;
    t.Update(data, p, 0, 2, 0.02f);
    t.collisionShapes[0] = PPtr<Vexal::Component>();
    t.Update(data, p, 0, 2, 0.02f);
    t.Update(data, p, 0, 2, 0.02f);
    EXPECT_EQ(p.triggerLists[kTriggerListExit].size(), 1u);
}

TEST_F(ParticleWorld2DTest, AnEmitterOnABodyMovesAtTheBodysVelocityInThePlane)
{
    settings->SetGravity(Vector2f(0, 0));
    GameObject& body = Make("Body", {"Rigidbody2D"}, Vector3f(1, 2, 0));
    Transform& t = TransformOf(*ps->GetGameObjectPtr());
    t.SetParent(&TransformOf(body));
    t.SetLocalPosition(Vector3f(0, 0, 0));
    manager->SyncTransforms();
    Rigidbody2D& rigidbody = Get<Rigidbody2D>(body);
    rigidbody.SetVelocity(Vector2f(3, 4));
    ps->GetModules().emission.enabled = false;
    const ParticleSystemRuntimeState& r = ps->GetRuntimeState();
    ps->Emit(1);
    const auto step = [&] {
        ps->UpdateTransformState();
        ps->UpdateImmediate(0, 0.5f);
    };

    step();
    EXPECT_TRUE(r.rigidbodyValid);
    EXPECT_EQ(r.rigidbodyPosition, Vector3f(1, 2, 0));
    EXPECT_EQ(r.emitterVelocity, Vector3f(3, 4, 0)) << "a still emitter on a moving body";
    t.SetLocalPosition(Vector3f(0, 1, 0));
    step();
    EXPECT_EQ(r.emitterVelocity, Vector3f(3, 6, 0)) << "plus its own motion on the body";

    rigidbody.SetBodyType(kRigidbodyKinematic);
    t.SetLocalPosition(Vector3f(0, 0, 0));
    step();
    EXPECT_FALSE(r.rigidbodyValid);
    EXPECT_EQ(r.emitterVelocity, Vector3f(0, -2, 0)) << "a kinematic body gives no sample";
    t.SetParent(nullptr); // the fixture destroys the system's object itself
}
