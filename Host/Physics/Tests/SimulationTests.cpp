// The scene's step against values worked from the documented integrator (semi-implicit Euler)
// and from the mechanics of the set-up: free fall, resting, stacking, bouncing, sliding,
// pushing, continuous detection, reports, regions, tasks and worker-independent results.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <thread>
#include "Host/Physics/DefaultDispatcher.h"
#include "Host/Physics/Tests/KitTestSupport.h"
#include "Tests/Fixtures/WaitUntil.h"

namespace host::physics::testing
{
namespace
{
constexpr float kStep = 1.0f / 60.0f;
constexpr float kG = 9.81f;

struct Recorder : PxSimulationEventCallback
{
    struct Contact
    {
        PxShape* shapes[2];
        uint32_t events;
        uint16_t flags, headerFlags;
        std::vector<PxContactPairPoint> points;
    };
    struct Trigger
    {
        PxShape *trigger, *other;
        uint32_t status;
        uint8_t flags;
        int step;
    };
    std::vector<Contact> contacts;
    std::vector<Trigger> triggers;
    int step = 0;
    void onConstraintBreak(PxConstraintInfo*, uint32_t) override {}
    void onWake(PxActor**, uint32_t) override {}
    void onSleep(PxActor**, uint32_t) override {}
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Contact c{{pairs[i].shapes[0], pairs[i].shapes[1]}, pairs[i].events, pairs[i].flags, header.flags, {}};
            c.points.resize(pairs[i].contactCount);
            c.points.resize(pairs[i].extractContacts(c.points.data(), uint32_t(c.points.size())));
            contacts.push_back(c);
        }
    }
    void onTrigger(PxTriggerPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            triggers.push_back({pairs[i].triggerShape, pairs[i].otherShape, pairs[i].status, pairs[i].flags, step});
    }
    void onAdvance(const PxRigidBody* const*, const Pose*, uint32_t) override {}
};

// Default flags, plus word 0 of either shape as extra pair flags: a test's way to ask a pair
// for reports or continuous detection.
uint16_t WordFilter(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1, PxFilterData d1, uint32_t& flags, const void* block, uint32_t size)
{
    PxDefaultSimulationFilterShader(a0, d0, a1, d1, flags, block, size);
    flags |= d0.word0 | d1.word0;
    return FilterFlag_Default;
}

class SimulationTest : public KitTest
{
protected:
    void remake(uint32_t flags = SceneFlag_EnableCCD | SceneFlag_PersistentContactManifold, PxCpuDispatcher* dispatcher = nullptr, BroadPhaseType broadPhase = BroadPhaseType::SweepAndPrune, FrictionType friction = FrictionType::Patch)
    {
        for (PxActor* a : actors)
            a->release();
        actors.clear();
        scene->release();
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = {0, -kG, 0};
        desc.flags = flags;
        desc.cpuDispatcher = dispatcher;
        desc.filterShader = WordFilter;
        desc.simulationEventCallback = &recorder;
        desc.broadPhaseType = broadPhase;
        desc.frictionType = friction;
        scene = physics->createScene(desc);
    }
    void SetUp() override
    {
        KitTest::SetUp();
        remake();
    }
    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            ASSERT_TRUE(scene->simulate(kStep));
            ASSERT_TRUE(scene->fetchResults(true));
            ++recorder.step;
        }
    }
    PxRigidStatic* ground(float top = 0)
    {
        return addStatic(PxBoxGeometry({20, 0.5f, 20}), Pose(Vec3(0, top - 0.5f, 0)));
    }
    PxRigidDynamic* box(const Vec3& at, float half = 0.5f, float mass = 1)
    {
        PxRigidDynamic* b = addDynamic(PxBoxGeometry({half, half, half}), Pose(at));
        PxRigidBodyExt::setMassAndUpdateInertia(*b, mass);
        return b;
    }
    PxShape* shapeOf(PxRigidActor* a)
    {
        PxShape* s = nullptr;
        a->getShapes(&s, 1);
        return s;
    }
    Recorder recorder;
};

TEST_F(SimulationTest, FallingBodyFollowsTheIntegrator)
{
    PxRigidDynamic* ball = addDynamic(PxSphereGeometry(0.5f), Pose(Vec3(0, 100, 0)));
    step(60);
    // x_n = x_0 − g·h²·n(n+1)/2, v_n = −g·h·n.
    EXPECT_NEAR(ball->getGlobalPose().p.y, 100 - kG * kStep * kStep * 60 * 61 / 2, 1e-3f);
    EXPECT_NEAR(ball->getLinearVelocity().y, -kG * kStep * 60, 1e-4f);
    EXPECT_EQ(ball->getGlobalPose().p.x, 0.0f);
}

TEST_F(SimulationTest, BoxSettlesOnTheGroundAndSleeps)
{
    ground(0);
    PxRigidDynamic* b = box({0, 0.6f, 0});
    step(240);
    float contactOffset = shapeOf(b)->getContactOffset();
    EXPECT_NEAR(b->getGlobalPose().p.y, 0.5f, contactOffset);
    EXPECT_NEAR(b->getGlobalPose().p.x, 0.0f, 1e-3f);
    EXPECT_TRUE(b->isSleeping());
    EXPECT_EQ(b->getLinearVelocity(), Vec3());
}

TEST_F(SimulationTest, StackOfTenStandsForTenSeconds)
{
    ground(0);
    std::vector<PxRigidDynamic*> stack;
    for (int i = 0; i < 10; ++i)
        stack.push_back(box({0, 0.5f + float(i) * 1.0f, 0}));
    step(600);
    for (int i = 0; i < 10; ++i)
    {
        Vec3 p = stack[size_t(i)]->getGlobalPose().p;
        EXPECT_NEAR(p.x, 0, 0.01f) << "box " << i;
        EXPECT_NEAR(p.z, 0, 0.01f) << "box " << i;
        EXPECT_NEAR(p.y, 0.5f + float(i), 0.05f) << "box " << i;
        EXPECT_TRUE(stack[size_t(i)]->isSleeping()) << "box " << i;
    }
}

TEST_F(SimulationTest, EveryConvexShapeRestsOnEveryKindOfGround)
{
    // Grounds whose top is y = 0: a box, two triangles of a mesh, a flat height field.
    std::vector<Vec3> quad = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
    std::vector<uint32_t> triangles = {0, 2, 1, 0, 3, 2};
    PxTriangleMeshDesc meshDesc;
    meshDesc.points = {quad.data(), sizeof(Vec3), 4};
    meshDesc.triangles = {triangles.data(), 12, 2};
    PxTriangleMesh* mesh = cooking->createTriangleMesh(meshDesc, physics->getPhysicsInsertionCallback());
    std::vector<PxHeightFieldSample> samples(9);
    PxHeightFieldDesc fieldDesc;
    fieldDesc.nbRows = 3, fieldDesc.nbColumns = 3;
    fieldDesc.samples = {samples.data(), sizeof(PxHeightFieldSample), 9};
    PxHeightField* field = cooking->createHeightField(fieldDesc, physics->getPhysicsInsertionCallback());
    std::vector<Vec3> cube;
    for (int i = 0; i < 8; ++i)
        cube.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    PxConvexMeshDesc hullDesc;
    hullDesc.points = {cube.data(), sizeof(Vec3), 8};
    hullDesc.flags = ConvexFlag_ComputeConvex;
    PxConvexMesh* hull = cooking->createConvexMesh(hullDesc, physics->getPhysicsInsertionCallback());
    ASSERT_TRUE(mesh && field && hull);

    struct Ground
    {
        const char* name;
        PxGeometryHolder geometry;
        Pose pose;
    } grounds[] = {
        {"box", PxBoxGeometry({10, 0.5f, 10}), Pose(Vec3(0, -0.5f, 0))},
        {"mesh", PxTriangleMeshGeometry(mesh), Pose()},
        {"height field", PxHeightFieldGeometry(field, 1, 10, 10), Pose(Vec3(-10, 0, -10))},
    };
    struct Body
    {
        const char* name;
        PxGeometryHolder geometry;
        float restHeight;
    } bodies[] = {
        {"sphere", PxSphereGeometry(0.5f), 0.5f},
        {"box", PxBoxGeometry({0.5f, 0.5f, 0.5f}), 0.5f},
        {"capsule", PxCapsuleGeometry(0.3f, 0.5f), 0.3f},
        {"hull", PxConvexMeshGeometry(hull), 0.5f},
    };
    for (const Ground& g : grounds)
        for (const Body& b : bodies)
        {
            SCOPED_TRACE(std::string(b.name) + " on " + g.name);
            remake();
            addStatic(g.geometry.any(), g.pose);
            PxRigidDynamic* body = addDynamic(b.geometry.any(), Pose(Vec3(0.3f, b.restHeight + 0.3f, 0.2f)));
            PxRigidBodyExt::setMassAndUpdateInertia(*body, 1);
            step(180);
            Pose at = body->getGlobalPose();
            EXPECT_NEAR(at.p.y, b.restHeight, shapeOf(body)->getContactOffset());
            EXPECT_NEAR(at.p.x, 0.3f, 0.02f);
            EXPECT_NEAR(at.p.z, 0.2f, 0.02f);
            EXPECT_NEAR(std::fabs(at.q.w), 1.0f, 1e-3f) << "stays upright";
            EXPECT_TRUE(body->isSleeping());
        }
    remake();
    for (PxActor* a : actors)
        a->release();
    actors.clear();
    mesh->release();
    field->release();
    hull->release();
}

TEST_F(SimulationTest, ContinuousDetectionStopsAFastSphereAtAThinWall)
{
    struct Case
    {
        uint32_t pairFlags;
        bool speculative;
        bool stopped;
    } cases[] = {{PairFlag_DetectCCDContact, false, true}, {0, true, true}, {0, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pairFlags ? "swept" : c.speculative ? "speculative"
                                                           : "neither");
        remake();
        PxRigidStatic* wall = addStatic(PxBoxGeometry({0.025f, 2, 2}), Pose(Vec3(0, 0, 0)));
        PxRigidDynamic* ball = addDynamic(PxSphereGeometry(0.1f), Pose(Vec3(-3, 0, 0)));
        ball->setActorFlag(ActorFlag_DisableGravity, true);
        ball->setRigidBodyFlag(RigidBodyFlag_EnableSpeculativeCCD, c.speculative);
        ball->setLinearVelocity({300, 0, 0});
        PxFilterData data;
        data.word0 = c.pairFlags;
        shapeOf(ball)->setSimulationFilterData(data);
        (void)wall;
        step(4);
        float x = ball->getGlobalPose().p.x;
        if (c.stopped)
        {
            EXPECT_LT(x, -0.1f);
            EXPECT_GT(x, -0.2f);
            EXPECT_LE(ball->getLinearVelocity().x, 0.0f);
        }
        else
        {
            EXPECT_GT(x, 10.0f);
        }
    }
}

TEST_F(SimulationTest, RestitutionOneReturnsToItsDropHeight)
{
    PxMaterial* bouncy = physics->createMaterial(0, 0, 1);
    PxRigidStatic* floor = physics->createRigidStatic(Pose(Vec3(0, -0.5f, 0)));
    floor->createExclusiveShape(PxBoxGeometry({5, 0.5f, 5}), *bouncy);
    scene->addActor(*floor);
    actors.push_back(floor);
    PxRigidDynamic* ball = physics->createRigidDynamic(Pose(Vec3(0, 1.5f, 0)));
    ball->createExclusiveShape(PxSphereGeometry(0.5f), *bouncy);
    scene->addActor(*ball);
    actors.push_back(ball);
    bool bounced = false;
    float apex = 0;
    for (int i = 0; i < 200; ++i)
    {
        step();
        float vy = ball->getLinearVelocity().y;
        if (vy > 0)
            bounced = true;
        if (bounced)
            apex = std::fmax(apex, ball->getGlobalPose().p.y);
        if (bounced && vy < 0 && ball->getGlobalPose().p.y < apex - 0.1f)
            break;
    }
    ASSERT_TRUE(bounced);
    // Back to 1 m above the floor (the centre 0.5 m higher), within 1%.
    EXPECT_NEAR(apex - 0.5f, 1.0f, 0.01f);
    bouncy->release();
}

TEST_F(SimulationTest, RestitutionCombinesByTheLargerMode)
{
    // Dropped 1 m, a ball returns to e² of that height.
    struct Case
    {
        float ball, floor;
        CombineMode ballMode, floorMode;
        float e;
    } cases[] = {
        {1, 0.5f, CombineMode::Average, CombineMode::Average, 0.75f},
        {1, 0.5f, CombineMode::Minimum, CombineMode::Average, 0.5f},
        {1, 0.5f, CombineMode::Multiply, CombineMode::Minimum, 0.5f},
        {0.8f, 0.5f, CombineMode::Average, CombineMode::Maximum, 0.8f},
    };
    for (const Case& c : cases)
    {
        remake();
        PxMaterial* ballMaterial = physics->createMaterial(0, 0, c.ball);
        PxMaterial* floorMaterial = physics->createMaterial(0, 0, c.floor);
        ballMaterial->setRestitutionCombineMode(c.ballMode);
        floorMaterial->setRestitutionCombineMode(c.floorMode);
        PxRigidStatic* floor = physics->createRigidStatic(Pose(Vec3(0, -0.5f, 0)));
        floor->createExclusiveShape(PxBoxGeometry({5, 0.5f, 5}), *floorMaterial);
        scene->addActor(*floor);
        actors.push_back(floor);
        PxRigidDynamic* ball = physics->createRigidDynamic(Pose(Vec3(0, 1.5f, 0)));
        ball->createExclusiveShape(PxSphereGeometry(0.5f), *ballMaterial);
        scene->addActor(*ball);
        actors.push_back(ball);
        float apex = 0;
        bool bounced = false;
        for (int i = 0; i < 150; ++i)
        {
            step();
            bounced = bounced || ball->getLinearVelocity().y > 0;
            if (bounced)
                apex = std::fmax(apex, ball->getGlobalPose().p.y);
            if (bounced && ball->getLinearVelocity().y < 0)
                break;
        }
        EXPECT_NEAR(apex - 0.5f, c.e * c.e, 0.02f) << c.e;
        ballMaterial->release();
        floorMaterial->release();
    }
}

TEST_F(SimulationTest, DampingAndTheAngularLimitShapeVelocities)
{
    PxRigidDynamic* body = addDynamic(PxSphereGeometry(0.5f), Pose(Vec3(0, 50, 0)));
    body->setActorFlag(ActorFlag_DisableGravity, true);
    body->setLinearDamping(2.0f);
    body->setAngularDamping(0.0f);
    body->setMaxAngularVelocity(7.0f);
    body->setLinearVelocity({10, 0, 0});
    body->setAngularVelocity({0, 0, 100});
    step(30);
    // v_n = v_0 · (1 − h·c)ⁿ; the spin is held to the limit.
    EXPECT_NEAR(body->getLinearVelocity().x, 10 * std::pow(1 - kStep * 2.0f, 30.0f), 1e-4f);
    EXPECT_NEAR(body->getAngularVelocity().z, 7.0f, 1e-4f);
}

TEST_F(SimulationTest, AResetWakeCounterRunsDownBeforeSleep)
{
    ground(0);
    PxRigidDynamic* b = box({0, 0.5f, 0});
    step(10);
    ASSERT_FALSE(b->isSleeping());
    b->wakeUp(); // the counter starts again at 0.4 s: 24 steps of stillness
    step(22);
    EXPECT_FALSE(b->isSleeping());
    step(4);
    EXPECT_TRUE(b->isSleeping());
}

TEST_F(SimulationTest, ReportsComeInTheCreationOrderOfTheShapes)
{
    PxRigidStatic* g = ground(0);
    PxFilterData data;
    data.word0 = PairFlag_NotifyTouchFound;
    std::vector<PxRigidDynamic*> boxes;
    for (float x : {4.0f, -4.0f, 0.0f})
    {
        boxes.push_back(box({x, 0.51f, 0}));
        shapeOf(boxes.back())->setSimulationFilterData(data);
    }
    step();
    ASSERT_EQ(recorder.contacts.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(recorder.contacts[i].shapes[0], shapeOf(g));
        EXPECT_EQ(recorder.contacts[i].shapes[1], shapeOf(boxes[i]));
    }
}

TEST_F(SimulationTest, BoxOnASlopeHoldsOrSlidesByItsFriction)
{
    const float angle = 30.0f * 3.14159265f / 180.0f;
    struct Case
    {
        float mu;
        bool slides;
    } cases[] = {{0.6f, false}, {0.5f, true}};
    for (const Case& c : cases)
    {
        remake();
        PxMaterial* m = physics->createMaterial(c.mu, c.mu, 0);
        Quat tilt = Quat::fromAxisAngle({0, 0, 1}, angle);
        PxRigidStatic* slope = physics->createRigidStatic(Pose(Vec3(), tilt));
        slope->createExclusiveShape(PxBoxGeometry({20, 0.5f, 5}), *m);
        scene->addActor(*slope);
        actors.push_back(slope);
        PxRigidDynamic* b = physics->createRigidDynamic(Pose(tilt.rotate({0, 1.0f, 0}), tilt));
        b->createExclusiveShape(PxBoxGeometry({0.5f, 0.5f, 0.5f}), *m);
        PxRigidBodyExt::setMassAndUpdateInertia(*b, 1);
        scene->addActor(*b);
        actors.push_back(b);
        step(30);
        Vec3 down = tilt.rotate({-1, 0, 0});
        float v0 = b->getLinearVelocity().dot(down);
        step(60);
        float v1 = b->getLinearVelocity().dot(down);
        if (c.slides)
        {
            float expected = kG * (std::sin(angle) - c.mu * std::cos(angle));
            EXPECT_NEAR((v1 - v0) / (60 * kStep), expected, 0.02f * expected);
        }
        else
        {
            EXPECT_NEAR(v1, 0.0f, 0.01f);
        }
        m->release();
    }
}

TEST_F(SimulationTest, KinematicPaddlePushesABox)
{
    ground(0);
    PxRigidDynamic* b = box({0, 0.5f, 0});
    PxRigidDynamic* paddle = addDynamic(PxBoxGeometry({0.25f, 0.5f, 1}), Pose(Vec3(-1.5f, 0.55f, 0)));
    paddle->setRigidBodyFlag(RigidBodyFlag_Kinematic, true);
    for (int i = 1; i <= 120; ++i)
    {
        paddle->setKinematicTarget(Pose(Vec3(-1.5f + float(i) * kStep, 0.55f, 0)));
        step();
    }
    float paddleX = paddle->getGlobalPose().p.x, boxX = b->getGlobalPose().p.x;
    EXPECT_NEAR(paddleX, 0.5f, 1e-4f);
    EXPECT_GT(boxX, 1.0f);                    // pushed on ahead of the paddle
    EXPECT_GT(boxX - paddleX, 0.75f - 0.05f); // without sinking into it
}

TEST_F(SimulationTest, ContactReportsCarryEventsPointsAndRemovals)
{
    PxRigidStatic* g = ground(0);
    PxRigidDynamic* b = box({0, 0.51f, 0});
    PxFilterData data;
    data.word0 = PairFlag_NotifyTouchFound | PairFlag_NotifyTouchPersists | PairFlag_NotifyTouchLost | PairFlag_NotifyContactPoints;
    shapeOf(b)->setSimulationFilterData(data);
    step(60);
    ASSERT_FALSE(recorder.contacts.empty());
    EXPECT_EQ(recorder.contacts[0].events, uint32_t(PairFlag_NotifyTouchFound));
    EXPECT_EQ(recorder.contacts[1].events, uint32_t(PairFlag_NotifyTouchPersists));
    const Recorder::Contact& resting = recorder.contacts.back();
    EXPECT_EQ(resting.shapes[0], shapeOf(g)); // made first
    EXPECT_TRUE(resting.flags & ContactPairFlag_HasImpulses);
    ASSERT_EQ(resting.points.size(), 4u);
    Vec3 impulse;
    for (const PxContactPairPoint& p : resting.points)
    {
        ExpectNear(p.normal, {0, -1, 0}); // the ground leaves the box downwards
        EXPECT_NEAR(p.position.y, 0.0f, 0.02f);
        impulse += p.impulse;
    }
    // At rest the contacts carry the box's weight over the step.
    EXPECT_NEAR(-impulse.y, 1.0f * kG * kStep, 0.05f * kG * kStep);

    recorder.contacts.clear();
    PxShape* gone = shapeOf(b);
    actors.erase(std::find(actors.begin(), actors.end(), b));
    b->release();
    step();
    ASSERT_EQ(recorder.contacts.size(), 1u);
    EXPECT_EQ(recorder.contacts[0].events, uint32_t(PairFlag_NotifyTouchLost));
    EXPECT_EQ(recorder.contacts[0].shapes[1], gone);
    EXPECT_EQ(recorder.contacts[0].flags & ContactPairFlag_RemovedShape1, ContactPairFlag_RemovedShape1);
    EXPECT_EQ(recorder.contacts[0].headerFlags, ContactPairHeaderFlag_RemovedActor1);
}

TEST_F(SimulationTest, PlainPairsReportNothing)
{
    ground(0);
    box({0, 0.51f, 0});
    step(30);
    EXPECT_TRUE(recorder.contacts.empty());
}

TEST_F(SimulationTest, TriggerReportsFoundAndLost)
{
    struct Expected
    {
        uint32_t status;
        int step;
    };
    // A sphere dropped through a trigger box: found when it first overlaps, lost when it leaves.
    PxRigidStatic* zone = addStatic(PxBoxGeometry({1, 0.5f, 1}), Pose(Vec3(0, 0, 0)), ShapeFlag_TriggerShape);
    PxRigidDynamic* ball = addDynamic(PxSphereGeometry(0.1f), Pose(Vec3(0, 1.0f, 0)));
    int found = -1, lost = -1;
    for (int i = 0; i < 120 && lost < 0; ++i)
    {
        size_t before = recorder.triggers.size();
        step();
        for (size_t k = before; k < recorder.triggers.size(); ++k)
        {
            const Recorder::Trigger& t = recorder.triggers[k];
            EXPECT_EQ(t.trigger, shapeOf(zone));
            EXPECT_EQ(t.other, shapeOf(ball));
            (t.status == PairFlag_NotifyTouchFound ? found : lost) = t.step;
        }
        float y = ball->getGlobalPose().p.y;
        if (found < 0)
        {
            EXPECT_GT(y, 0.5f + 0.1f - 1e-4f) << "overlapping without a report";
        }
    }
    ASSERT_EQ(recorder.triggers.size(), 2u);
    EXPECT_GE(found, 0);
    EXPECT_GT(lost, found);
    EXPECT_LT(ball->getGlobalPose().p.y, -0.5f - 0.1f + 0.5f);
}

TEST_F(SimulationTest, TriggerTableOfSweepsRemovalsAndTriggerPairs)
{
    struct Case
    {
        const char* name;
        uint32_t sceneFlags;
        uint32_t ballWord;
        bool ballIsTrigger;
        bool removeAfterEntering;
        std::vector<uint32_t> statuses;
        uint8_t lastFlags;
    } cases[] = {
        {"through a thin trigger within one step, swept", SceneFlag_EnableCCD, PairFlag_DetectCCDContact, false, false, {PairFlag_NotifyTouchFound, PairFlag_NotifyTouchLost}, 0},
        {"through a thin trigger within one step, not swept", SceneFlag_EnableCCD, 0, false, false, {}, 0},
        {"removed while inside", 0, 0, false, true, {PairFlag_NotifyTouchFound, PairFlag_NotifyTouchLost}, TriggerPairFlag_RemovedShapeOther},
        {"trigger against trigger, reported", SceneFlag_TriggerTriggerReports, 0, true, true, {PairFlag_NotifyTouchFound, PairFlag_NotifyTouchLost}, TriggerPairFlag_RemovedShapeOther},
        {"trigger against trigger, not asked for", 0, 0, true, true, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        remake(c.sceneFlags);
        recorder.triggers.clear();
        addStatic(PxBoxGeometry({0.025f, 2, 2}), Pose(Vec3(0, 0, 0)), ShapeFlag_TriggerShape);
        bool fast = !c.removeAfterEntering;
        PxRigidDynamic* ball = physics->createRigidDynamic(Pose(Vec3(fast ? -3.0f : 0.0f, 0, 0)));
        ball->createExclusiveShape(PxSphereGeometry(0.1f), *material, uint8_t(c.ballIsTrigger ? ShapeFlag_TriggerShape : ShapeFlag_SimulationShape));
        ball->setActorFlag(ActorFlag_DisableGravity, true);
        PxFilterData data;
        data.word0 = c.ballWord;
        shapeOf(ball)->setSimulationFilterData(data);
        scene->addActor(*ball);
        if (fast)
            ball->setLinearVelocity({300, 0, 0});
        step(2);
        if (c.removeAfterEntering)
        {
            scene->removeActor(*ball);
            step();
        }
        ball->release();
        std::vector<uint32_t> statuses;
        for (const auto& t : recorder.triggers)
            statuses.push_back(t.status);
        EXPECT_EQ(statuses, c.statuses);
        if (fast && statuses.size() == 2)
        {
            EXPECT_EQ(recorder.triggers[0].step, recorder.triggers[1].step) << "found and lost in the same step";
        }
        if (!recorder.triggers.empty())
        {
            EXPECT_EQ(recorder.triggers.back().flags, c.lastFlags);
        }
    }
}

TEST_F(SimulationTest, ResultsDoNotDependOnTheNumberOfWorkers)
{
    auto run = [&](PxCpuDispatcher* dispatcher) {
        remake(SceneFlag_EnableCCD, dispatcher);
        ground(0);
        std::vector<PxRigidDynamic*> bodies;
        for (int i = 0; i < 40; ++i)
        {
            Vec3 at(float(i % 5) * 0.7f - 1.4f, 0.6f + float(i / 5) * 1.1f, float(i % 3) * 0.3f);
            PxRigidDynamic* b = i % 4 == 3 ? addDynamic(PxSphereGeometry(0.4f), Pose(at)) : box(at, 0.4f);
            b->setAngularVelocity({0.1f * float(i % 7), 0, 0.2f});
            bodies.push_back(b);
        }
        step(120);
        std::vector<Pose> poses;
        for (PxRigidDynamic* b : bodies)
            poses.push_back(b->getGlobalPose());
        return poses;
    };
    std::vector<Pose> inline_ = run(nullptr);
    for (uint32_t workers : {1u, 2u, 7u})
    {
        PxDefaultCpuDispatcher* dispatcher = PxDefaultCpuDispatcherCreate(workers);
        std::vector<Pose> poses = run(dispatcher);
        EXPECT_GT(dispatcher->getSubmittedCount(), 5u);
        remake(); // the scene goes before its dispatcher
        dispatcher->release();
        ASSERT_EQ(poses.size(), inline_.size());
        EXPECT_EQ(std::memcmp(poses.data(), inline_.data(), poses.size() * sizeof(Pose)), 0) << workers << " workers";
    }
}

struct CountingTask : PxLightCpuTask
{
    std::atomic<int> runs{0}, releases{0};
    void run() override { ++runs; }
    const char* getName() const override { return "count"; }
    void release() override
    {
        ++releases;
        PxLightCpuTask::release();
    }
    void prepare(PxScene& s)
    {
        mTm = s.getTaskManager();
        mCont = nullptr;
        mRefCount = 1;
    }
};

TEST_F(SimulationTest, CompletionTaskRunsOnceWhenTheStepEnds)
{
    PxDefaultCpuDispatcher* dispatcher = PxDefaultCpuDispatcherCreate(2);
    remake(0, dispatcher);
    ground(0);
    box({0, 2, 0});
    CountingTask done;
    done.prepare(*scene);
    ASSERT_TRUE(scene->simulate(kStep, &done));
    EXPECT_FALSE(scene->simulate(kStep)) << "a second step before the fetch";
    done.removeReference(); // the caller's own reference
    ASSERT_TRUE(scene->fetchResults(true));
    ASSERT_TRUE(WaitUntil([&] { return done.releases.load() != 0; }));
    EXPECT_EQ(done.runs.load(), 1);
    EXPECT_EQ(done.releases.load(), 1);
    EXPECT_FALSE(scene->fetchResults(true)) << "nothing left to fetch";
    errors.clear();
    remake();
    dispatcher->release();
}

TEST_F(SimulationTest, RegionsCutTheWorldAndBoundWhatCollides)
{
    PxBroadPhaseRegion regions[4];
    ASSERT_EQ(PxBroadPhaseExt::createRegionsFromWorldBounds(regions, Bounds3({-10, -5, -10}, {10, 5, 10}), 2, 1), 4u);
    ExpectNear(regions[0].bounds.minimum, {-10, -5, -10});
    ExpectNear(regions[0].bounds.maximum, {0, 5, 0});
    ExpectNear(regions[3].bounds.minimum, {0, -5, 0});
    ExpectNear(regions[3].bounds.maximum, {10, 5, 10});

    EXPECT_EQ(scene->addBroadPhaseRegion(regions[0]), UINT32_MAX) << "sweep and prune has no regions";
    errors.clear();
    remake(0, nullptr, BroadPhaseType::MultiBoxPruning);
    for (const PxBroadPhaseRegion& r : regions)
        scene->addBroadPhaseRegion(r);
    EXPECT_EQ(scene->getNbBroadPhaseRegions(), 4u);
    addStatic(PxBoxGeometry({40, 0.5f, 40}), Pose(Vec3(0, -0.5f, 0)));
    PxRigidDynamic* inside = box({2, 0.6f, 2});
    PxRigidDynamic* outside = box({30, 0.6f, 2});
    step(60);
    EXPECT_NEAR(inside->getGlobalPose().p.y, 0.5f, 0.02f);
    EXPECT_LT(outside->getGlobalPose().p.y, -3.0f) << "outside every region it meets nothing";
    errors.clear();
}

TEST_F(SimulationTest, RemovingATouchingActorWakesItsNeighbour)
{
    ground(0);
    PxRigidDynamic* lower = box({0, 0.5f, 0});
    PxRigidDynamic* upper = box({0, 1.5f, 0});
    step(180);
    ASSERT_TRUE(upper->isSleeping());
    actors.erase(std::find(actors.begin(), actors.end(), lower));
    scene->removeActor(*lower, true);
    lower->release();
    EXPECT_FALSE(upper->isSleeping());
    step(30);
    EXPECT_LT(upper->getGlobalPose().p.y, 1.2f) << "it fell";
}

TEST_F(SimulationTest, ControllerManagerIsMadeEmptyAndReleased)
{
    PxControllerManager* manager = PxCreateControllerManager(*scene, false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getNbControllers(), 0u);
    EXPECT_EQ(&manager->getScene(), scene);
    manager->release();
}
} // namespace
} // namespace host::physics::testing
