// Contact records: the pair classes chosen for each shape pair, the update's
// flags and listener calls, destruction, and the solver rules seen from a step.
#include <gtest/gtest.h>
#include <cstring>
#include "Modules/Physics2D/Solver/Tests/SolverTestBodies.h"

namespace
{
b2PolygonShape Box(float hx, float hy, float radius = b2_polygonRadius) { return TestBox(hx, hy, b2Vec2(0.0f, 0.0f), radius); }

b2Body* AddBody(b2World& world, const b2Shape& shape, b2Vec2 position, b2BodyType type = b2_dynamicBody, bool sensor = false)
{
    TestBodyDef spec;
    spec.type = type;
    spec.sensor = sensor;
    return AddShapeBody(world, shape, position, spec);
}

b2Contact* Pair(b2World& world, b2Body* first, b2Body* second)
{
    world.GetContactManager().AddPair(&first->GetFixtureList()->m_proxies[0], &second->GetFixtureList()->m_proxies[0]);
    return world.GetContactList();
}

struct CountingListener : b2ContactListener
{
    void BeginContact(b2Contact*) override { ++begins; }
    void EndContact(b2Contact*) override { ++ends; }
    void PreSolve(b2Contact*, const b2Manifold*) override { ++preSolves; }
    int begins = 0, ends = 0, preSolves = 0;
};

bool SameManifold(const b2Manifold& a, const b2Manifold& b)
{
    if (a.pointCount != b.pointCount)
        return false;
    if (a.pointCount == 0)
        return true;
    if (a.type != b.type || !(a.localNormal == b.localNormal) || !(a.localPoint == b.localPoint))
        return false;
    for (int32_t i = 0; i < a.pointCount; ++i)
        if (!(a.points[i].localPoint == b.points[i].localPoint) || a.points[i].id.key != b.points[i].id.key)
            return false;
    return true;
}
}

TEST(Physics2DContact, PairClassPutsTheFirstShapeTypeOfItsClassAsFixtureA)
{
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2PolygonShape box = Box(0.5f, 0.5f);
    b2CapsuleShape capsule;
    capsule.m_p1.Set(0.0f, -0.5f);
    capsule.m_p2.Set(0.0f, 0.5f);
    capsule.m_radius = 0.25f;
    b2Vec2 points[3] = {b2Vec2(-2.0f, 0.0f), b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f)};
    b2ChainShape chain;
    chain.CreateChain(points, 3);

    struct Case
    {
        const char* name;
        const b2Shape* first;
        const b2Shape* second;
        b2Shape::Type typeA; // e_typeCount: no contact
    };
    const Case cases[] = {
        {"circle then polygon", &circle, &box, b2Shape::e_polygon},
        {"polygon then circle", &box, &circle, b2Shape::e_polygon},
        {"capsule then polygon", &capsule, &box, b2Shape::e_polygon},
        {"polygon then capsule", &box, &capsule, b2Shape::e_polygon},
        {"circle then capsule", &circle, &capsule, b2Shape::e_capsule},
        {"polygon then chain", &box, &chain, b2Shape::e_chain},
        {"capsule then chain", &capsule, &chain, b2Shape::e_chain},
        {"chain then chain", &chain, &chain, b2Shape::e_typeCount},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* a = AddBody(world, *c.first, b2Vec2(0.0f, 0.0f));
        b2Body* b = AddBody(world, *c.second, b2Vec2(0.2f, 0.1f));
        b2Contact* contact = Pair(world, a, b);
        if (c.typeA == b2Shape::e_typeCount)
        {
            EXPECT_EQ(contact, nullptr);
            continue;
        }
        ASSERT_NE(contact, nullptr);
        EXPECT_EQ(contact->GetFixtureA()->GetType(), c.typeA);
        EXPECT_NE(contact->GetFixtureA(), contact->GetFixtureB());
        contact->Update(nullptr); // evaluates with the shapes in the class's order
        EXPECT_TRUE(contact->IsTouching());
    }
}

TEST(Physics2DContact, PolygonPairsSwitchToTheRoundedRoutineAboveTheContactOffset)
{
    // Stacked off-centre: the two routines place the clipped point differently.
    const float radii[][2] = {{b2_polygonRadius, b2_polygonRadius}, {0.05f, b2_polygonRadius}, {b2_polygonRadius, 0.05f}};
    for (const auto& r : radii)
    {
        SCOPED_TRACE(testing::Message() << r[0] << " " << r[1]);
        b2World world(b2Vec2(0.0f, 0.0f));
        b2PolygonShape shapeA = Box(0.5f, 0.5f, r[0]);
        b2PolygonShape shapeB = Box(0.5f, 0.5f, r[1]);
        b2Body* a = AddBody(world, shapeA, b2Vec2(0.0f, 0.0f));
        b2Body* b = AddBody(world, shapeB, b2Vec2(0.3f, 1.0f));
        b2Contact* contact = Pair(world, a, b);
        ASSERT_NE(contact, nullptr);
        contact->Update(nullptr);

        b2Manifold plain, rounded;
        b2CollidePolygons(&plain, &shapeA, a->GetTransform(), &shapeB, b->GetTransform());
        b2CollideRoundedPolygons(&rounded, &shapeA, a->GetTransform(), &shapeB, b->GetTransform());
        ASSERT_FALSE(SameManifold(plain, rounded));
        EXPECT_TRUE(SameManifold(*contact->GetManifold(), r[0] > b2_polygonRadius || r[1] > b2_polygonRadius ? rounded : plain));
    }
}

TEST(Physics2DContact, ChainAndPolygonUseTheEdgeRoutineOnlyWhenBothAreSharp)
{
    b2Vec2 points[2] = {b2Vec2(-2.0f, 0.0f), b2Vec2(2.0f, 0.0f)};
    for (float chainRadius : {0.0f, 0.1f})
    {
        SCOPED_TRACE(chainRadius);
        b2World world(b2Vec2(0.0f, 0.0f));
        b2ChainShape chain;
        chain.CreateChain(points, 2);
        chain.m_radius = chainRadius;
        b2PolygonShape box = Box(0.5f, 0.5f);
        b2Body* ground = AddBody(world, chain, b2Vec2(0.0f, 0.0f), b2_staticBody);
        b2Body* body = AddBody(world, box, b2Vec2(0.3f, 0.5f));
        b2Contact* contact = Pair(world, body, ground);
        ASSERT_NE(contact, nullptr);
        contact->Update(nullptr);

        b2EdgeShape edge;
        chain.GetChildEdge(&edge, 0);
        b2Manifold viaEdge, viaSegment;
        b2CollideEdgeAndPolygon(&viaEdge, &edge, ground->GetTransform(), &box, body->GetTransform());
        b2PolygonShape segment;
        segment.SetAsSegment(points[0], points[1]);
        segment.m_radius = chainRadius;
        b2CollideRoundedPolygons(&viaSegment, &segment, ground->GetTransform(), &box, body->GetTransform());
        ASSERT_GT(viaSegment.pointCount, 0);
        ASSERT_FALSE(SameManifold(viaEdge, viaSegment));
        EXPECT_TRUE(SameManifold(*contact->GetManifold(), chainRadius > 0.0f ? viaSegment : viaEdge));
    }
}

TEST(Physics2DContact, SensorTouchesWithoutPointsPreSolveOrWaking)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2PolygonShape box = Box(0.5f, 0.5f);
    b2Body* sensor = AddBody(world, box, b2Vec2(0.0f, 0.0f), b2_dynamicBody, true);
    b2Body* body = AddBody(world, box, b2Vec2(0.5f, 0.0f));
    b2Contact* contact = Pair(world, sensor, body);
    ASSERT_NE(contact, nullptr);
    sensor->Sleep();
    body->Sleep();

    CountingListener listener;
    contact->Update(&listener);
    EXPECT_TRUE(contact->IsTouching());
    EXPECT_EQ(contact->GetManifold()->pointCount, 0);
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.preSolves, 0);
    EXPECT_FALSE(sensor->IsAwake());
    EXPECT_FALSE(body->IsAwake());

    body->SetTransform(b2Vec2(3.0f, 0.0f), 0.0f);
    body->Sleep();
    contact->Update(&listener);
    EXPECT_FALSE(contact->IsTouching());
    EXPECT_EQ(listener.ends, 1);
    EXPECT_FALSE(body->IsAwake());

    // A solid pair that starts touching wakes both and is offered to PreSolve.
    b2Body* other = AddBody(world, box, b2Vec2(3.5f, 0.0f));
    other->Sleep();
    b2Contact* solid = Pair(world, body, other);
    body->Sleep();
    other->Sleep();
    solid->Update(&listener);
    EXPECT_TRUE(solid->IsTouching());
    EXPECT_EQ(listener.preSolves, 1);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_TRUE(other->IsAwake());
}

TEST(Physics2DContact, ImpulsesFollowMatchingFeatureIds)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2PolygonShape box = Box(0.5f, 0.5f);
    b2Body* ground = AddBody(world, Box(2.0f, 0.5f), b2Vec2(0.0f, -0.5f), b2_staticBody);
    b2Body* body = AddBody(world, box, b2Vec2(0.0f, 0.49f));
    b2Contact* contact = Pair(world, body, ground);
    ASSERT_NE(contact, nullptr);
    contact->Update(nullptr);
    b2Manifold* m = contact->GetManifold();
    ASSERT_EQ(m->pointCount, 2);
    m->points[0].normalImpulse = 3.0f, m->points[0].tangentImpulse = 0.5f;
    m->points[1].normalImpulse = 4.0f, m->points[1].tangentImpulse = -0.5f;
    const uint32_t ids[2] = {m->points[0].id.key, m->points[1].id.key};

    // Nudged: the same features, so each point keeps its own impulses.
    body->SetTransform(b2Vec2(0.01f, 0.49f), 0.0f);
    contact->Update(nullptr);
    ASSERT_EQ(m->pointCount, 2);
    for (int i = 0; i < 2; ++i)
    {
        const float expectedNormal = m->points[i].id.key == ids[0] ? 3.0f : 4.0f;
        ASSERT_TRUE(m->points[i].id.key == ids[0] || m->points[i].id.key == ids[1]);
        EXPECT_EQ(m->points[i].normalImpulse, expectedNormal);
        EXPECT_EQ(m->points[i].tangentImpulse, expectedNormal == 3.0f ? 0.5f : -0.5f);
    }

    // Turned upside down: the other two vertices touch, match no old feature and start from zero.
    body->SetTransform(b2Vec2(0.0f, 0.49f), 3.1415927f);
    contact->Update(nullptr);
    ASSERT_GE(m->pointCount, 1);
    for (int i = 0; i < m->pointCount; ++i)
    {
        ASSERT_NE(m->points[i].id.key, ids[0]);
        ASSERT_NE(m->points[i].id.key, ids[1]);
        EXPECT_EQ(m->points[i].normalImpulse, 0.0f);
        EXPECT_EQ(m->points[i].tangentImpulse, 0.0f);
    }
}

TEST(Physics2DContact, HeldDisabledContactStaysDisabledAcrossUpdates)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2PolygonShape box = Box(0.5f, 0.5f);
    b2Contact* contact = Pair(world, AddBody(world, box, b2Vec2(0.0f, 0.0f)), AddBody(world, box, b2Vec2(0.5f, 0.0f)));
    ASSERT_NE(contact, nullptr);
    contact->SetEnabled(false);
    contact->Update(nullptr);
    EXPECT_TRUE(contact->IsEnabled()) << "a listener's disabling lasts one step";

    contact->SetEnabled(false);
    contact->m_flags |= b2Contact::e_heldDisabledFlag;
    contact->Update(nullptr);
    contact->Update(nullptr);
    EXPECT_FALSE(contact->IsEnabled());
}

TEST(Physics2DContact, DestroyingWakesBothBodiesOnlyWhenTheManifoldHasPoints)
{
    b2PolygonShape box = Box(0.5f, 0.5f);
    for (bool touching : {true, false})
    {
        SCOPED_TRACE(touching ? "touching" : "apart");
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* a = AddBody(world, box, b2Vec2(0.0f, 0.0f));
        b2Body* b = AddBody(world, box, b2Vec2(0.5f, 0.0f));
        b2Contact* contact = Pair(world, a, b);
        if (!touching)
            b->SetTransform(b2Vec2(3.0f, 0.0f), 0.0f);
        contact->Update(nullptr);
        ASSERT_EQ(contact->GetManifold()->pointCount > 0, touching);
        a->Sleep();
        b->Sleep();
        world.GetContactManager().Destroy(contact);
        EXPECT_EQ(world.GetContactCount(), 0);
        EXPECT_EQ(a->IsAwake(), touching);
        EXPECT_EQ(b->IsAwake(), touching);
    }
}

TEST(Physics2DContact, RestitutionOnlyAboveTheVelocityThreshold)
{
    // A perfectly elastic ball resting on the ground and moving down: below the
    // threshold of 1 it stops, above it the approach speed comes back.
    for (float speed : {0.5f, 3.0f})
    {
        SCOPED_TRACE(speed);
        b2World world(b2Vec2(0.0f, 0.0f));
        AddGroundSlab(world);
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        TestBodyDef spec;
        spec.restitution = 1.0f;
        spec.velocity.Set(0.0f, -speed);
        b2Body* ball = AddShapeBody(world, circle, b2Vec2(0.0f, 0.5f), spec);
        world.Step(1.0f / 60.0f, 8, 3);
        const float expected = speed > b2GetSolverTuning().velocityThreshold ? speed : 0.0f;
        EXPECT_NEAR(ball->GetLinearVelocity().y, expected, 1e-3f);
    }
}

TEST(Physics2DContact, NearlyRedundantSecondPointIsNeitherSolvedNorStored)
{
    // Resting boxes: for one 0.006 wide the two bottom points give k11^2 >= 1000 det(K),
    // so only the first point carries the weight; a 1-wide box shares it between both.
    for (float halfWidth : {0.003f, 0.5f})
    {
        SCOPED_TRACE(halfWidth);
        b2World world(b2Vec2(0.0f, -10.0f));
        AddGroundSlab(world);
        b2PolygonShape box = Box(halfWidth, 0.5f);
        AddBody(world, box, b2Vec2(0.0f, 0.51f));
        world.Step(1.0f / 60.0f, 8, 3);
        ASSERT_EQ(world.GetContactCount(), 1);
        const b2Manifold* m = world.GetContactList()->GetManifold();
        ASSERT_EQ(m->pointCount, 2);
        EXPECT_GT(m->points[0].normalImpulse, 0.0f);
        if (halfWidth < 0.01f)
            EXPECT_EQ(m->points[1].normalImpulse, 0.0f);
        else
            EXPECT_GT(m->points[1].normalImpulse, 0.0f);
    }
}

TEST(Physics2DContact, IslandSleepsOnlyOnceItsPositionsConverged)
{
    // Slow for long enough either way; the deep overlap cannot be resolved in three iterations.
    for (float overlap : {0.0f, 0.3f})
    {
        SCOPED_TRACE(overlap);
        b2World world(b2Vec2(0.0f, 0.0f));
        AddGroundSlab(world);
        b2PolygonShape box = Box(0.5f, 0.5f);
        b2Body* body = AddBody(world, box, b2Vec2(0.0f, 0.51f - overlap));
        world.Step(1.0f / 60.0f, 8, 3); // the new contact wakes the box and resets its sleep time
        body->m_sleepTime = 10.0f;
        world.Step(1.0f / 60.0f, 8, 3);
        ASSERT_EQ(world.GetContactCount(), 1);
        EXPECT_EQ(body->IsAwake(), overlap > 0.0f);
    }
}
