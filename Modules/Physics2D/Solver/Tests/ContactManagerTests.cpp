// The contact manager's pair rules, array choice, wake rule and the narrow
// phase's swap-removal, driven through AddPair and Collide directly.
#include <gtest/gtest.h>
#include <set>
#include <vector>
#include "Modules/Physics2D/Solver/Tests/SolverTestBodies.h"

namespace
{
b2PolygonShape Box(float hx, float hy, b2Vec2 centre = b2Vec2(0.0f, 0.0f)) { return TestBox(hx, hy, centre); }

// A unit box body: where it sits and how the pair rules see it.
struct UnitBoxBody
{
    b2BodyType type = b2_dynamicBody;
    b2Vec2 position = b2Vec2(0.0f, 0.0f);
    bool bullet = false;
    bool sensor = false;
    bool awake = true;
};

b2Body* AddBody(b2World& world, const UnitBoxBody& box)
{
    TestBodyDef def;
    def.type = box.type;
    def.bullet = box.bullet;
    def.sensor = box.sensor;
    def.awake = box.awake;
    b2PolygonShape shape = Box(0.5f, 0.5f);
    return AddShapeBody(world, shape, box.position, def);
}

b2FixtureProxy* ProxyOf(b2Body* body, int32_t child = 0) { return &body->GetFixtureList()->m_proxies[child]; }

int EdgeCount(const b2Body* body)
{
    int n = 0;
    for (b2ContactEdge* e = body->GetContactList(); e; e = e->next)
        ++n;
    return n;
}

int ListCount(const b2World& world)
{
    int n = 0;
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
        ++n;
    return n;
}

// Every contact sits at its own list index of the array that its flag names.
void ExpectArraysConsistent(b2ContactManager& cm)
{
    for (size_t i = 0; i < cm.m_contacts.size(); ++i)
    {
        EXPECT_EQ(cm.m_contacts[i]->m_listIndex, int32_t(i));
        EXPECT_EQ(cm.m_contacts[i]->m_flags & b2Contact::e_continuousFlag, 0u);
    }
    for (size_t i = 0; i < cm.m_continuousContacts.size(); ++i)
    {
        EXPECT_EQ(cm.m_continuousContacts[i]->m_listIndex, int32_t(i));
        EXPECT_NE(cm.m_continuousContacts[i]->m_flags & b2Contact::e_continuousFlag, 0u);
    }
}
}

TEST(Physics2DContactManager, FixturesOfOneBodyNeverPair)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape left = Box(0.5f, 0.5f, b2Vec2(-0.25f, 0.0f));
    b2PolygonShape right = Box(0.5f, 0.5f, b2Vec2(0.25f, 0.0f));
    b2FixtureDef fd;
    fd.shape = &left;
    b2Fixture* a = body->CreateFixture(&fd, true);
    fd.shape = &right;
    b2Fixture* b = body->CreateFixture(&fd, true);

    b2ContactManager& cm = world.GetContactManager();
    cm.FindNewContacts();
    EXPECT_EQ(world.GetContactCount(), 0);
    cm.AddPair(&a->m_proxies[0], &b->m_proxies[0]);
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_EQ(body->GetContactList(), nullptr);
}

TEST(Physics2DContactManager, RepeatedPairInEitherOrderMakesOneContact)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = AddBody(world, {});
    b2Body* b = AddBody(world, {b2_dynamicBody, b2Vec2(0.5f, 0.0f)});
    b2ContactManager& cm = world.GetContactManager();

    cm.AddPair(ProxyOf(a), ProxyOf(b));
    cm.AddPair(ProxyOf(b), ProxyOf(a));
    cm.AddPair(ProxyOf(a), ProxyOf(b));
    EXPECT_EQ(world.GetContactCount(), 1);
    EXPECT_EQ(ListCount(world), 1);
    EXPECT_EQ(EdgeCount(a), 1);
    EXPECT_EQ(EdgeCount(b), 1);
    EXPECT_EQ(a->GetContactList()->other, b);
    EXPECT_EQ(b->GetContactList()->other, a);
    // The broad-phase's own pass over the queued proxies finds the same pair again.
    cm.FindNewContacts();
    EXPECT_EQ(world.GetContactCount(), 1);
}

TEST(Physics2DContactManager, EachChildOfAChainPairsOnItsOwn)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    // Two edges meeting under the box: two children, two contacts with the one box.
    b2Vec2 points[3] = {b2Vec2(-2.0f, 0.0f), b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f)};
    b2ChainShape chain;
    chain.CreateChain(points, 3);
    b2FixtureDef fd;
    fd.shape = &chain;
    b2Fixture* chainFixture = ground->CreateFixture(&fd, true);
    ASSERT_EQ(chainFixture->m_proxyCount, 2);
    b2Body* box = AddBody(world, {b2_dynamicBody, b2Vec2(0.0f, 0.4f)});

    b2ContactManager& cm = world.GetContactManager();
    for (int round = 0; round < 2; ++round)
    {
        cm.AddPair(&chainFixture->m_proxies[0], ProxyOf(box));
        cm.AddPair(ProxyOf(box), &chainFixture->m_proxies[1]);
        cm.AddPair(&chainFixture->m_proxies[1], ProxyOf(box));
    }
    ASSERT_EQ(world.GetContactCount(), 2);
    std::set<int32_t> children;
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
        children.insert(c->GetFixtureA() == chainFixture ? c->GetChildIndexA() : c->GetChildIndexB());
    EXPECT_EQ(children, (std::set<int32_t>{0, 1}));
}

TEST(Physics2DContactManager, ContinuousArrayOnlyForNonSensorPairsWithABullet)
{
    struct Case
    {
        const char* name;
        UnitBoxBody a, b;
        bool continuous;
    };
    const b2Vec2 beside(0.5f, 0.0f);
    const Case cases[] = {
        {"plain pair", {}, {b2_dynamicBody, beside}, false},
        {"bullet and plain", {b2_dynamicBody, {}, true}, {b2_dynamicBody, beside}, true},
        {"plain and bullet", {}, {b2_dynamicBody, beside, true}, true},
        {"bullet and static", {b2_dynamicBody, {}, true}, {b2_staticBody, beside}, true},
        {"bullet and dynamic sensor", {b2_dynamicBody, {}, true}, {b2_dynamicBody, beside, false, true}, false},
        {"sensor on the bullet", {b2_dynamicBody, {}, true, true}, {b2_dynamicBody, beside}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* a = AddBody(world, c.a);
        b2Body* b = AddBody(world, c.b);
        b2ContactManager& cm = world.GetContactManager();
        cm.AddPair(ProxyOf(a), ProxyOf(b));
        ASSERT_EQ(world.GetContactCount(), 1);
        EXPECT_EQ(cm.m_continuousContacts.size(), c.continuous ? 1u : 0u);
        EXPECT_EQ(cm.m_contacts.size(), c.continuous ? 0u : 1u);
        ExpectArraysConsistent(cm);
    }
}

TEST(Physics2DContactManager, SensorsWakeBodiesOnlyFromStaticBodies)
{
    struct Case
    {
        const char* name;
        UnitBoxBody other;
        bool wakesSleeper;
    };
    const b2Vec2 beside(0.5f, 0.0f);
    const Case cases[] = {
        {"solid dynamic", {b2_dynamicBody, beside}, true},
        {"dynamic sensor", {b2_dynamicBody, beside, false, true}, false},
        {"kinematic sensor", {b2_kinematicBody, beside, false, true}, false},
        {"static sensor", {b2_staticBody, beside, false, true}, true},
        {"solid static", {b2_staticBody, beside}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* sleeper = AddBody(world, {});
        sleeper->Sleep();
        b2Body* other = AddBody(world, c.other);
        if (c.other.type != b2_staticBody)
            other->Sleep();
        world.GetContactManager().AddPair(ProxyOf(other), ProxyOf(sleeper));
        ASSERT_EQ(world.GetContactCount(), 1);
        EXPECT_EQ(sleeper->IsAwake(), c.wakesSleeper);
        if (c.other.type == b2_staticBody)
            EXPECT_FALSE(other->IsAwake());
        else
            EXPECT_EQ(other->IsAwake(), c.wakesSleeper);
    }

    // A body created asleep is left alone even by a solid neighbour.
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* startAsleep = AddBody(world, {b2_dynamicBody, {}, false, false, false});
    b2Body* other = AddBody(world, {b2_dynamicBody, b2Vec2(0.5f, 0.0f)});
    other->Sleep();
    world.GetContactManager().AddPair(ProxyOf(startAsleep), ProxyOf(other));
    ASSERT_EQ(world.GetContactCount(), 1);
    EXPECT_FALSE(startAsleep->IsAwake());
    EXPECT_TRUE(other->IsAwake());
}

namespace
{
struct RejectingFilter : b2ContactFilter
{
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override { return !rejected.count(a) && !rejected.count(b); }
    std::set<b2Fixture*> rejected;
};

struct EndCounter : b2ContactListener
{
    void EndContact(b2Contact*) override { ++ends; }
    int ends = 0;
};
}

TEST(Physics2DContactManager, CollideReexaminesTheContactsSwappedIntoDestroyedSlots)
{
    for (bool continuous : {false, true})
    {
        SCOPED_TRACE(continuous ? "continuous array" : "regular array");
        b2World world(b2Vec2(0.0f, 0.0f));
        RejectingFilter filter;
        EndCounter listener;
        world.SetContactFilter(&filter);
        world.SetContactListener(&listener);
        // Six separate touching pairs, far enough apart not to meet each other.
        for (int i = 0; i < 6; ++i)
        {
            b2Vec2 at(10.0f * float(i), 0.0f);
            AddBody(world, {b2_staticBody, at});
            AddBody(world, {b2_dynamicBody, at + b2Vec2(0.0f, 0.9f), continuous});
        }
        b2ContactManager& cm = world.GetContactManager();
        cm.FindNewContacts();
        dynamic_array<b2Contact*>& array = continuous ? cm.m_continuousContacts : cm.m_contacts;
        ASSERT_EQ(array.size(), 6u);
        ASSERT_EQ(world.GetContactCount(), 6);
        cm.Collide(array);
        for (b2Contact* c : array)
            ASSERT_TRUE(c->IsTouching());

        // The first three are filtered out: each destruction moves the last contact
        // into the slot, which must be examined in turn.
        std::set<b2Contact*> survivors(array.begin() + 3, array.end());
        for (size_t i = 0; i < 3; ++i)
            filter.rejected.insert(array[i]->GetFixtureA());
        for (b2Contact* c : array)
            c->m_flags |= b2Contact::e_filterFlag;
        cm.Collide(array);

        EXPECT_EQ(listener.ends, 3);
        ASSERT_EQ(array.size(), 3u);
        EXPECT_EQ(std::set<b2Contact*>(array.begin(), array.end()), survivors);
        for (b2Contact* c : array)
            EXPECT_EQ(c->m_flags & b2Contact::e_filterFlag, 0u);
        EXPECT_EQ(world.GetContactCount(), 3);
        EXPECT_EQ(ListCount(world), 3);
        ExpectArraysConsistent(cm);
        int edges = 0;
        for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
            edges += EdgeCount(b);
        EXPECT_EQ(edges, 6);
    }
}

TEST(Physics2DContactManager, CollideSkipsPairsWithNoActiveBodyAndDropsSeparatedOnes)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    EndCounter listener;
    world.SetContactListener(&listener);
    b2Body* sleeperA = AddBody(world, {});
    b2Body* sleeperB = AddBody(world, {b2_dynamicBody, b2Vec2(0.5f, 0.0f)});
    std::vector<b2Body*> movers;
    for (int i = 0; i < 3; ++i)
    {
        b2Vec2 at(20.0f + 10.0f * float(i), 0.0f);
        movers.push_back(AddBody(world, {b2_dynamicBody, at}));
        AddBody(world, {b2_staticBody, at + b2Vec2(0.5f, 0.0f)});
    }
    b2ContactManager& cm = world.GetContactManager();
    cm.FindNewContacts();
    ASSERT_EQ(world.GetContactCount(), 4);
    sleeperA->Sleep();
    sleeperB->Sleep();

    // Moved away without the broad-phase refreshing the pairs: the fat boxes no longer meet.
    for (b2Body* mover : movers)
        mover->SetTransform(mover->GetPosition() + b2Vec2(0.0f, 50.0f), 0.0f);
    cm.Collide(cm.m_contacts);
    ASSERT_EQ(world.GetContactCount(), 1);
    b2Contact* kept = cm.m_contacts[0];
    EXPECT_EQ(kept->m_listIndex, 0);
    EXPECT_FALSE(kept->IsTouching()) << "a pair of sleeping bodies is not updated";
    EXPECT_EQ(EdgeCount(sleeperA), 1);
    for (b2Body* mover : movers)
        EXPECT_EQ(EdgeCount(mover), 0);
    EXPECT_EQ(listener.ends, 0) << "contacts that never touched end silently";
}

TEST(Physics2DContactManager, FixtureAndActivityChangesTakeTheirContactsWithThem)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = AddBody(world, {});
    b2Body* b = AddBody(world, {b2_dynamicBody, b2Vec2(0.5f, 0.0f)});
    b2PolygonShape second = Box(0.5f, 0.5f, b2Vec2(0.0f, 0.2f));
    b2FixtureDef fd;
    fd.shape = &second;
    b2Fixture* extra = b->CreateFixture(&fd, false);
    EXPECT_NE(world.m_flags & b2World::e_newFixture, 0);
    b2ContactManager& cm = world.GetContactManager();
    cm.FindNewContacts();
    ASSERT_EQ(world.GetContactCount(), 2);

    // Refiltering marks only the fixture's own contacts and queues its proxy again.
    extra->Refilter();
    int flagged = 0;
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
        if (c->m_flags & b2Contact::e_filterFlag)
        {
            ++flagged;
            EXPECT_TRUE(c->GetFixtureA() == extra || c->GetFixtureB() == extra);
        }
    EXPECT_EQ(flagged, 1);
    EXPECT_EQ(cm.m_broadPhase.GetMoveCount(), 1);
    cm.FindNewContacts();
    EXPECT_EQ(world.GetContactCount(), 2);

    // Destroying the fixture destroys its contact and leaves the other.
    b->DestroyFixture(extra, false);
    ASSERT_EQ(world.GetContactCount(), 1);
    EXPECT_EQ(EdgeCount(a), 1);
    EXPECT_EQ(EdgeCount(b), 1);

    // A deactivated body has neither proxies nor contacts until it is activated again.
    const int32_t proxies = cm.m_broadPhase.GetProxyCount();
    a->SetActive(false);
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_EQ(a->GetFixtureList()->m_proxyCount, 0);
    EXPECT_EQ(cm.m_broadPhase.GetProxyCount(), proxies - 1);
    EXPECT_EQ(EdgeCount(b), 0);
    a->SetActive(true);
    EXPECT_EQ(a->GetFixtureList()->m_proxyCount, 1);
    cm.FindNewContacts();
    EXPECT_EQ(world.GetContactCount(), 1);
}
