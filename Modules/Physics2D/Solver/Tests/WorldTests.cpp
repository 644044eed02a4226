// Whole-world behaviour: resting, stacking, sleeping, continuous collision,
// material response, determinism and the body and mass rules.
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <vector>
#include "Modules/Physics2D/Solver/Tests/SolverTestBodies.h"

namespace
{
b2PolygonShape Box(float hx, float hy) { return TestBox(hx, hy); }

b2Body* AddGround(b2World& world, float hx = 50.0f, float hy = 1.0f, b2Vec2 position = b2Vec2(0.0f, -1.0f), float friction = 0.6f)
{
    b2BodyDef def;
    def.position = position;
    b2Body* ground = world.CreateBody(&def);
    b2PolygonShape shape = Box(hx, hy);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.friction = friction;
    ground->CreateFixture(&fd, true);
    return ground;
}

b2Body* AddBox(b2World& world, b2Vec2 position, float hx, float hy, float friction = 0.6f, float restitution = 0.0f, bool bullet = false)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = position;
    def.bullet = bullet;
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape shape = Box(hx, hy);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 1.0f;
    fd.friction = friction;
    fd.restitution = restitution;
    body->CreateFixture(&fd, true);
    return body;
}

b2Body* AddCircle(b2World& world, b2Vec2 position, float radius, float restitution, bool bullet = false)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = position;
    def.bullet = bullet;
    b2Body* body = world.CreateBody(&def);
    b2CircleShape shape;
    shape.m_radius = radius;
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 1.0f;
    fd.restitution = restitution;
    body->CreateFixture(&fd, true);
    return body;
}

void StepFor(b2World& world, int steps)
{
    for (int i = 0; i < steps; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
}
}

TEST(Physics2DWorld, BoxRestingOnGroundComesToRestAndSleeps)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    AddGround(world);
    b2Body* box = AddBox(world, b2Vec2(0.0f, 0.6f), 0.5f, 0.5f);

    int sleptAt = -1;
    for (int i = 0; i < 300 && sleptAt < 0; ++i)
    {
        world.Step(1.0f / 60.0f, 8, 3);
        if (!box->IsAwake())
            sleptAt = i;
    }
    ASSERT_GE(sleptAt, 0) << "box never fell asleep";
    // Resting on the ground's top face at y = 0, within the skins and slop.
    EXPECT_NEAR(box->GetPosition().y, 0.5f, 0.03f);
    EXPECT_NEAR(box->GetPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(box->GetAngle(), 0.0f, 1e-3f);
    EXPECT_EQ(box->GetLinearVelocity().x, 0.0f);
    EXPECT_EQ(box->GetLinearVelocity().y, 0.0f);
    // Sleeping needs at least the time to sleep below the tolerances.
    EXPECT_GE(sleptAt, 29);
}

TEST(Physics2DWorld, StackOfTenBoxesStaysStandingForTenSeconds)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    AddGround(world);
    std::vector<b2Body*> boxes;
    for (int i = 0; i < 10; ++i)
        boxes.push_back(AddBox(world, b2Vec2(0.0f, 0.5f + 1.02f * float(i)), 0.5f, 0.5f));

    StepFor(world, 600);
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        b2Body* box = boxes[size_t(i)];
        EXPECT_NEAR(box->GetPosition().x, 0.0f, 0.05f);
        EXPECT_NEAR(box->GetAngle(), 0.0f, 0.02f);
        // Neighbours rest their two 0.01 skins apart, less the allowed overlap.
        float below = i == 0 ? -0.5f : boxes[size_t(i - 1)]->GetPosition().y;
        EXPECT_NEAR(box->GetPosition().y - below, 1.015f, 0.01f);
    }
    EXPECT_FALSE(boxes[9]->IsAwake());
}

TEST(Physics2DWorld, FastBulletDoesNotTunnelThroughThinWallButPlainBodyDoes)
{
    for (bool bullet : {true, false})
    {
        SCOPED_TRACE(bullet ? "bullet" : "plain");
        b2World world(b2Vec2(0.0f, 0.0f));
        // A wall 0.1 thick at x = 10; the body moves 200/60 = 3.3 units per step.
        AddGround(world, 0.05f, 5.0f, b2Vec2(10.0f, 0.0f));
        b2Body* ball = AddCircle(world, b2Vec2(0.0f, 0.0f), 0.1f, 0.0f, bullet);
        ball->m_linearVelocity.Set(200.0f, 0.0f);
        StepFor(world, 30);
        if (bullet)
            EXPECT_LT(ball->GetPosition().x, 10.0f);
        else
            EXPECT_GT(ball->GetPosition().x, 10.0f);
    }
}

TEST(Physics2DWorld, AContactStopsTakingImpactsAfterNineInOneStep)
{
    // Each impact the continuous solve handles is reported once for its contact.
    struct ImpactCount : b2ContactListener
    {
        void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { ++impacts[contact]; }
        std::map<b2Contact*, int> impacts;
    };
    ImpactCount counter;
    b2World world(b2Vec2(0.0f, 0.0f));
    world.SetContactListener(&counter);
    // A fully elastic bullet between two walls with 0.19 of play on each side; one step
    // carries it 10 units, enough for some 25 bounces, alternating between the two contacts.
    AddGround(world, 0.5f, 2.0f, b2Vec2(-1.2f, 0.0f));
    AddGround(world, 0.5f, 2.0f, b2Vec2(1.2f, 0.0f));
    b2Body* ball = AddCircle(world, b2Vec2(0.0f, 0.0f), 0.5f, 1.0f, true);
    ball->m_linearVelocity.Set(600.0f, 0.0f);
    world.Step(1.0f / 60.0f, 8, 3);
    ASSERT_EQ(counter.impacts.size(), 2u);
    for (const auto& [contact, impacts] : counter.impacts)
        EXPECT_EQ(impacts, 9);
}

TEST(Physics2DWorld, RestitutionTable)
{
    // Dropped from 5 units onto the ground; rebound height grows with restitution.
    struct Case
    {
        float restitution;
        float minHeight, maxHeight;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.55f},
        {0.5f, 1.0f, 1.6f},
        {1.0f, 4.0f, 6.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.restitution);
        b2World world(b2Vec2(0.0f, -10.0f));
        AddGround(world);
        b2Body* ball = AddCircle(world, b2Vec2(0.0f, 5.5f), 0.5f, c.restitution);
        // Fall until the first bounce, then record the peak.
        bool bounced = false;
        float peak = -1.0f;
        for (int i = 0; i < 400; ++i)
        {
            world.Step(1.0f / 60.0f, 8, 3);
            if (!bounced && ball->GetLinearVelocity().y >= 0.0f && ball->GetPosition().y < 1.0f)
                bounced = true;
            if (bounced)
                peak = b2Max(peak, ball->GetPosition().y - 0.5f);
        }
        ASSERT_TRUE(bounced);
        EXPECT_GE(peak, c.minHeight);
        EXPECT_LE(peak, c.maxHeight);
    }
}

TEST(Physics2DWorld, FrictionTableOnSlope)
{
    // A box on a 0.5 rad slope (tan = 0.546): it holds with mixed friction above that and slides below.
    struct Case
    {
        float friction;
        bool slides;
    };
    const Case cases[] = {{0.0f, true}, {0.3f, true}, {0.8f, false}, {1.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.friction);
        b2World world(b2Vec2(0.0f, -10.0f));
        b2BodyDef gd;
        gd.angle = 0.5f;
        b2Body* ground = world.CreateBody(&gd);
        b2PolygonShape slope = Box(20.0f, 0.5f);
        b2FixtureDef fd;
        fd.shape = &slope;
        fd.friction = c.friction;
        ground->CreateFixture(&fd, true);

        b2Rot q(0.5f);
        b2Vec2 up = b2Mul(q, b2Vec2(0.0f, 1.0f));
        b2Body* box = AddBox(world, 1.0f * up, 0.5f, 0.5f, c.friction);
        box->SetTransform(1.0f * up, 0.5f);
        StepFor(world, 120);
        float travelled = b2Distance(box->GetPosition(), 1.0f * up);
        if (c.slides)
            EXPECT_GT(travelled, 1.0f);
        else
            EXPECT_LT(travelled, 0.1f);
    }
}

TEST(Physics2DWorld, SerialStepIsDeterministic)
{
    auto run = [](std::vector<float>& out) {
        b2World world(b2Vec2(0.0f, -10.0f));
        AddGround(world);
        for (int i = 0; i < 40; ++i)
            AddBox(world, b2Vec2(float(i % 5) * 1.1f + 0.05f * float(i), 1.0f + float(i / 5) * 1.2f), 0.5f, 0.4f);
        AddCircle(world, b2Vec2(-3.0f, 8.0f), 0.4f, 0.3f, true)->m_linearVelocity.Set(5.0f, -20.0f);
        StepFor(world, 240);
        for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        {
            out.push_back(b->GetPosition().x);
            out.push_back(b->GetPosition().y);
            out.push_back(b->GetAngle());
        }
    };
    std::vector<float> first, second;
    run(first);
    run(second);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(0, std::memcmp(first.data(), second.data(), first.size() * sizeof(float)));
}

TEST(Physics2DWorld, BodyCreatedAsleepIgnoresNewContactsUntilTheFirstSolve)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    AddGround(world);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(0.0f, 0.45f);
    def.awake = false;
    b2Body* body = world.CreateBody(&def);
    EXPECT_EQ(body->m_flags & (b2Body::e_startAsleepFlag | b2Body::e_awakeFlag), b2Body::e_startAsleepFlag);
    b2PolygonShape shape = Box(0.5f, 0.5f);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 1.0f;
    body->CreateFixture(&fd, true);

    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_FALSE(body->IsAwake());
    EXPECT_EQ(body->m_flags & b2Body::e_startAsleepFlag, 0);
    EXPECT_EQ(world.GetContactCount(), 1);
}

TEST(Physics2DWorld, ZeroTimeStepClearsForcesWithoutSolving)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* box = AddBox(world, b2Vec2(0.0f, 3.0f), 0.5f, 0.5f);
    box->m_force.Set(4.0f, 0.0f);
    world.Step(0.0f, 8, 3);
    EXPECT_EQ(box->GetPosition().y, 3.0f);
    EXPECT_EQ(box->m_force.x, 0.0f);
    EXPECT_EQ(world.m_inv_dt0, 0.0f);

    // The ratio of the next step still refers to the last real step.
    world.Step(0.25f, 8, 3);
    const float y = box->GetPosition().y;
    world.Step(0.0f, 8, 3);
    EXPECT_EQ(world.m_inv_dt0, 4.0f);
    EXPECT_EQ(box->GetPosition().y, y);
}

TEST(Physics2DWorld, KinematicPairsCollideButNeverFormAnIsland)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    def.type = b2_kinematicBody;
    b2Body* a = world.CreateBody(&def);
    def.position.Set(0.5f, 0.0f);
    b2Body* b = world.CreateBody(&def);
    EXPECT_TRUE(a->ShouldCollide(b));
    b2PolygonShape shape = Box(0.5f, 0.5f);
    b2FixtureDef fd;
    fd.shape = &shape;
    a->CreateFixture(&fd, true);
    b->CreateFixture(&fd, true);
    a->m_linearVelocity.Set(1.0f, 0.0f);
    StepFor(world, 2);
    ASSERT_EQ(world.GetContactCount(), 1);
    b2Contact* c = world.GetContactList();
    EXPECT_TRUE(c->IsTouching());
    EXPECT_EQ(c->m_flags & b2Contact::e_islandFlag, 0u);

    b2BodyDef sd;
    b2Body* s1 = world.CreateBody(&sd);
    b2Body* s2 = world.CreateBody(&sd);
    EXPECT_FALSE(s1->ShouldCollide(s2));
}

TEST(Physics2DWorld, IntegrationClampsTranslationPerStep)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* box = AddBox(world, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    box->m_linearVelocity.Set(150.0f, 0.0f);
    box->m_angularVelocity = -200.0f;
    world.Step(1.0f, 8, 3);
    EXPECT_FLOAT_EQ(box->GetPosition().x, 100.0f);
    EXPECT_FLOAT_EQ(box->GetLinearVelocity().x, 100.0f);
    // 9000 degrees per step at most, keeping the sign.
    EXPECT_FLOAT_EQ(box->GetAngularVelocity(), -157.07964f);
    EXPECT_FLOAT_EQ(box->GetAngle(), -157.07964f);
}

TEST(Physics2DWorld, DestroyBodyRemovesContactsAndFixesArrayIndices)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    AddGround(world);
    b2Body* a = AddBox(world, b2Vec2(0.0f, 0.5f), 0.5f, 0.5f);
    b2Body* b = AddBox(world, b2Vec2(3.0f, 0.5f), 0.5f, 0.5f);
    b2Body* c = AddBox(world, b2Vec2(6.0f, 0.5f), 0.5f, 0.5f);
    StepFor(world, 2);
    EXPECT_EQ(world.GetContactCount(), 3);
    EXPECT_EQ(a->m_arrayIndex, 0);
    world.DestroyBody(a);
    EXPECT_EQ(world.GetContactCount(), 2);
    EXPECT_EQ(world.GetBodyCount(), 3);
    ASSERT_EQ(world.GetNonStaticBodies().size(), 2u);
    EXPECT_EQ(c->m_arrayIndex, 0);
    EXPECT_EQ(world.GetNonStaticBodies()[0], c);
    EXPECT_EQ(b->m_arrayIndex, 1);
}

TEST(Physics2DWorld, TriggerContactsReflectThePositionsAfterTheStep)
{
    struct Listener : b2ContactListener
    {
        void BeginContact(b2Contact*) override { ++begins; }
        int begins = 0;
    };
    b2World world(b2Vec2(0.0f, 0.0f));
    Listener listener;
    world.SetContactListener(&listener);
    AddGround(world, 0.5f, 0.5f, b2Vec2(1.7f, 0.0f));
    // A sensor one unit from the box that moves a unit per step: no contact before the step.
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    TestBodyDef spec;
    spec.sensor = true;
    spec.velocity.Set(60.0f, 0.0f);
    AddShapeBody(world, circle, b2Vec2(0.0f, 0.0f), spec);
    world.Step(1.0f / 60.0f, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 1);
    EXPECT_TRUE(world.GetContactList()->IsTouching());
    EXPECT_EQ(listener.begins, 1);
}

TEST(Physics2DWorld, SetTypeToTheCurrentTypeChangesNothing)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* box = AddBox(world, b2Vec2(0.0f, 2.0f), 0.5f, 0.5f);
    box->m_mass = 5.0f;
    box->Sleep();
    box->SetType(b2_dynamicBody);
    EXPECT_EQ(box->m_mass, 5.0f);
    EXPECT_FALSE(box->IsAwake());
}

TEST(Physics2DWorld, SetTypeMovesBodyBetweenArraysAndStaticStaysAsleep)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* box = AddBox(world, b2Vec2(0.0f, 2.0f), 0.5f, 0.5f);
    box->m_linearVelocity.Set(1.0f, 2.0f);
    box->SetType(b2_staticBody);
    EXPECT_EQ(world.GetStaticBodies().size(), 1u);
    EXPECT_EQ(world.GetNonStaticBodies().size(), 0u);
    EXPECT_FALSE(box->IsAwake());
    EXPECT_EQ(box->GetLinearVelocity().y, 0.0f);
    EXPECT_EQ(box->m_invMass, 0.0f);
    box->SetType(b2_dynamicBody);
    EXPECT_EQ(world.GetNonStaticBodies().size(), 1u);
    EXPECT_TRUE(box->IsAwake());
    EXPECT_FLOAT_EQ(box->GetMass(), 1.0f);
}

TEST(Physics2DWorld, StructuralChangesAreRefusedWhileLocked)
{
    struct Listener : b2ContactListener
    {
        void BeginContact(b2Contact* c) override
        {
            b2BodyDef def;
            created = world->CreateBody(&def);
            b2Body* body = c->GetFixtureA()->GetBody();
            body->SetTransform(b2Vec2(100.0f, 100.0f), 0.0f);
            moved = body->GetPosition().x == 100.0f;
            ++calls;
        }
        b2World* world = nullptr;
        b2Body* created = reinterpret_cast<b2Body*>(1);
        bool moved = true;
        int calls = 0;
    };
    b2World world(b2Vec2(0.0f, -10.0f));
    Listener listener;
    listener.world = &world;
    world.SetContactListener(&listener);
    AddGround(world);
    AddBox(world, b2Vec2(0.0f, 0.5f), 0.5f, 0.5f);
    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.created, nullptr);
    EXPECT_FALSE(listener.moved);
    EXPECT_EQ(world.GetBodyCount(), 2);
}

namespace
{
struct FakeOwner : b2BodyOwner
{
    bool UseAutoMass() const override { return autoMass; }
    float GetMass() const override { return mass; }
    void SetAutoMass(float m) override { mass = m; }
    bool GetExplicitCenterOfMass(b2Vec2* c) const override
    {
        if (hasCenter)
            *c = center;
        return hasCenter;
    }
    bool GetExplicitInertia(float* i) const override
    {
        if (hasInertia)
            *i = inertia;
        return hasInertia;
    }
    void OnMassReset(b2Body*) override { ++resets; }
    bool autoMass = false;
    float mass = 1.0f;
    bool hasCenter = false;
    b2Vec2 center = b2Vec2(0.0f, 0.0f);
    bool hasInertia = false;
    float inertia = 0.0f;
    int resets = 0;
};

b2Body* OwnedBox(b2World& world, FakeOwner* owner, float density, bool sensor = false)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.userData = owner;
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape shape = Box(1.0f, 0.5f);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = density;
    fd.isSensor = sensor;
    body->CreateFixture(&fd, false);
    body->ResetMassData();
    return body;
}
}

TEST(Physics2DWorld, MassResetFollowsTheOwner)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    // A 2x1 box of density 2: mass 4, inertia about the centre 4 * (4 + 1) / 12.
    const float fixtureInertia = 4.0f * 5.0f / 12.0f;
    {
        FakeOwner owner;
        owner.mass = 2.0f;
        b2Body* body = OwnedBox(world, &owner, 2.0f);
        EXPECT_FLOAT_EQ(body->m_mass, 2.0f);
        EXPECT_NEAR(body->m_I, fixtureInertia / 2.0f, 1e-5f);
        EXPECT_EQ(owner.resets, 1);
    }
    {
        FakeOwner owner;
        owner.autoMass = true;
        OwnedBox(world, &owner, 0.00001f / 2.0f);
        EXPECT_FLOAT_EQ(owner.mass, 0.0001f);
        OwnedBox(world, &owner, 2000000.0f / 2.0f);
        EXPECT_FLOAT_EQ(owner.mass, 1000000.0f);
        b2Body* sensorOnly = OwnedBox(world, &owner, 3.0f, true);
        EXPECT_FLOAT_EQ(owner.mass, 1.0f);
        EXPECT_FLOAT_EQ(sensorOnly->m_I, 1.0f);
    }
    {
        FakeOwner owner;
        owner.mass = 3.0f;
        owner.hasInertia = true;
        owner.inertia = 7.0f;
        owner.hasCenter = true;
        owner.center.Set(0.25f, 0.0f);
        b2Body* body = OwnedBox(world, &owner, 1.0f);
        EXPECT_FLOAT_EQ(body->m_I, 7.0f);
        EXPECT_FLOAT_EQ(body->m_sweep.localCenter.x, 0.25f);
        body->SetFixedRotation(true);
        EXPECT_EQ(body->m_I, 0.0f);
        EXPECT_EQ(body->m_invI, 0.0f);
        EXPECT_FLOAT_EQ(body->m_mass, 3.0f);
    }
}

TEST(Physics2DWorld, MassResetKeepsTheSurfaceVelocityOfAMovingCentre)
{
    // Spinning at 2 rad/s: a second box at x = 2 moves the centre of mass to x = 1, and the
    // centre's velocity becomes omega x (1, 0) = (0, 2).
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = AddBox(world, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    body->m_angularVelocity = 2.0f;
    b2PolygonShape offset = TestBox(0.5f, 0.5f, b2Vec2(2.0f, 0.0f));
    b2FixtureDef fd;
    fd.shape = &offset;
    fd.density = 1.0f;
    body->CreateFixture(&fd, true);
    EXPECT_NEAR(body->GetWorldCenter().x, 1.0f, 1e-6f);
    EXPECT_NEAR(body->GetLinearVelocity().x, 0.0f, 1e-6f);
    EXPECT_NEAR(body->GetLinearVelocity().y, 2.0f, 1e-6f);
}

TEST(Physics2DWorld, RayCastReportsEveryFixtureWhenTheCallbackIgnoresThem)
{
    struct Callback : b2RayCastCallback
    {
        float ReportFixture(b2Fixture*, b2Vec2 point, b2Vec2, float fraction) override
        {
            fractions.push_back(fraction);
            xs.push_back(point.x);
            return -1.0f;
        }
        std::vector<float> fractions, xs;
    };
    b2World world(b2Vec2(0.0f, 0.0f));
    for (int i = 0; i < 3; ++i)
        AddGround(world, 0.5f, 0.5f, b2Vec2(2.0f + 3.0f * float(i), 0.0f));
    Callback cb;
    world.RayCast(&cb, b2Vec2(0.0f, 0.0f), b2Vec2(10.0f, 0.0f));
    ASSERT_EQ(cb.fractions.size(), 3u);
    std::vector<float> xs = cb.xs;
    std::sort(xs.begin(), xs.end());
    // Each box's left face, grown by its 0.01 skin (sharp polygon: the hull itself).
    EXPECT_NEAR(xs[0], 1.5f, 1e-5f);
    EXPECT_NEAR(xs[1], 4.5f, 1e-5f);
    EXPECT_NEAR(xs[2], 7.5f, 1e-5f);
}
