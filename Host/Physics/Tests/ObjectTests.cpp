#include "Host/Physics/Tests/KitTestSupport.h"

namespace host::physics::testing
{
namespace
{
using ObjectTest = KitTest;

TEST_F(ObjectTest, TheMaterialListStartsWithTheDefaultMaterial)
{
    PxMaterial* list[4] = {};
    ASSERT_EQ(physics->getNbMaterials(), 2u); // the default and the fixture's
    ASSERT_EQ(physics->getMaterials(list, 4), 2u);
    EXPECT_EQ(list[1], material);
    PxMaterial* first = list[0];
    first->setDynamicFriction(0.6f);
    first->setStaticFriction(0.7f);
    first->setRestitution(1.0f);
    first->setFrictionCombineMode(CombineMode::Maximum);
    first->setRestitutionCombineMode(CombineMode::Minimum);
    EXPECT_EQ(first->getDynamicFriction(), 0.6f);
    EXPECT_EQ(first->getStaticFriction(), 0.7f);
    EXPECT_EQ(first->getRestitution(), 1.0f);
    EXPECT_EQ(first->getFrictionCombineMode(), CombineMode::Maximum);
    EXPECT_EQ(first->getRestitutionCombineMode(), CombineMode::Minimum);
    errors.clear();
    first->release();
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidOperation, "PxMaterial::release"));
    EXPECT_EQ(physics->getNbMaterials(), 2u);
}

TEST_F(ObjectTest, AMaterialLivesWhileAShapeUsesIt)
{
    PxMaterial* ice = physics->createMaterial(0.05f, 0.02f, 0.1f);
    PxRigidStatic* ground = addStatic(PxBoxGeometry({5, 1, 5}), Pose());
    PxShape* shape = nullptr;
    ground->getShapes(&shape, 1);
    shape->setMaterials(&ice, 1);
    ice->release();
    EXPECT_EQ(physics->getNbMaterials(), 3u);
    PxMaterial* used = nullptr;
    ASSERT_EQ(shape->getMaterials(&used, 1), 1u);
    EXPECT_EQ(used, ice);
    shape->setMaterials(&material, 1);
    EXPECT_EQ(physics->getNbMaterials(), 2u);
}

TEST_F(ObjectTest, BodyPropertiesRoundTrip)
{
    PxRigidDynamic* body = addDynamic(PxSphereGeometry(0.5f), Pose(Vec3(1, 2, 3)));
    int data = 7;
    body->userData = &data;
    body->setCMassLocalPose(Pose(Vec3(0, 0.5f, 0)));
    body->setMass(4);
    body->setMassSpaceInertiaTensor({0, 2, 3});
    body->setLinearDamping(0.3f);
    body->setAngularDamping(0.2f);
    body->setMaxAngularVelocity(14);
    body->setMaxDepenetrationVelocity(5);
    body->setSleepThreshold(0.01f);
    body->setSolverIterationCounts(8, 3);
    body->setActorFlag(ActorFlag_DisableGravity, true);
    body->setRigidBodyFlag(RigidBodyFlag_EnableSpeculativeCCD, true);
    EXPECT_EQ(body->userData, &data);
    EXPECT_EQ(body->getCMassLocalPose().p, Vec3(0, 0.5f, 0));
    EXPECT_EQ(body->getMass(), 4);
    EXPECT_EQ(body->getInvMass(), 0.25f);
    EXPECT_EQ(body->getMassSpaceInvInertiaTensor(), Vec3(0, 0.5f, 1.0f / 3)); // 0 is infinite inertia
    EXPECT_EQ(body->getLinearDamping(), 0.3f);
    EXPECT_EQ(body->getAngularDamping(), 0.2f);
    EXPECT_EQ(body->getMaxAngularVelocity(), 14);
    EXPECT_EQ(body->getMaxDepenetrationVelocity(), 5);
    EXPECT_EQ(body->getSleepThreshold(), 0.01f);
    uint32_t p, v;
    body->getSolverIterationCounts(p, v);
    EXPECT_EQ(p, 8u);
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(body->getActorFlags() & ActorFlag_DisableGravity, ActorFlag_DisableGravity);
    EXPECT_EQ(body->getRigidBodyFlags(), RigidBodyFlag_EnableSpeculativeCCD);
    EXPECT_EQ(body->getScene(), scene);
}

TEST_F(ObjectTest, ForceModesAndAutoWake)
{
    PxRigidDynamic* body = addDynamic(PxSphereGeometry(0.5f), Pose());
    body->setMass(2);
    struct Case
    {
        ForceMode mode;
        Vec3 velocity, pendingForce, pendingAcceleration;
    };
    const Vec3 f(2, 0, 0);
    const Case cases[] = {
        {ForceMode::Force, {}, f, {}},
        {ForceMode::Impulse, {1, 0, 0}, {}, {}}, // f / mass
        {ForceMode::VelocityChange, {2, 0, 0}, {}, {}},
        {ForceMode::Acceleration, {}, {}, f},
    };
    for (const Case& c : cases)
    {
        body->putToSleep();
        ASSERT_TRUE(body->isSleeping());
        body->addForce(f, c.mode, false);
        EXPECT_TRUE(body->isSleeping()) << int(c.mode);
        body->putToSleep();
        body->addForce(f, c.mode);
        EXPECT_FALSE(body->isSleeping()) << int(c.mode);
        EXPECT_EQ(body->getLinearVelocity(), c.velocity) << int(c.mode);
        EXPECT_EQ(body->m_PendingForce, c.pendingForce) << int(c.mode);
        EXPECT_EQ(body->m_PendingAcceleration, c.pendingAcceleration) << int(c.mode);
    }
    // A torque impulse turns through the inverse inertia.
    body->putToSleep();
    body->setMassSpaceInertiaTensor({2, 4, 8});
    body->addTorque({0, 8, 0}, ForceMode::Impulse);
    ExpectNear(body->getAngularVelocity(), {0, 2, 0});
    body->setRigidBodyFlag(RigidBodyFlag_Kinematic, true);
    errors.clear();
    body->addForce(f);
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidOperation, "PxRigidBody::addForce"));
}

// Setting a velocity wakes a sleeping body unless asked not to or the velocity is zero.
TEST_F(ObjectTest, VelocitiesWakeTheBodyUnlessZeroOrAskedNotTo)
{
    PxRigidDynamic* body = addDynamic(PxSphereGeometry(0.5f), Pose());
    struct Case
    {
        bool angular, autowake;
        Vec3 velocity;
        bool wakes;
    };
    for (const Case c : {Case{false, true, {1, 0, 0}, true}, Case{false, false, {1, 0, 0}, false}, Case{false, true, {}, false},
                         Case{true, true, {0, 1, 0}, true}, Case{true, false, {0, 1, 0}, false}, Case{true, true, {}, false}})
    {
        body->putToSleep();
        if (c.angular)
            body->setAngularVelocity(c.velocity, c.autowake);
        else
            body->setLinearVelocity(c.velocity, c.autowake);
        EXPECT_EQ(!body->isSleeping(), c.wakes) << c.angular << c.autowake;
    }
}

TEST_F(ObjectTest, KinematicTargetsNeedAKinematicBodyInAScene)
{
    PxRigidDynamic* body = addDynamic(PxBoxGeometry({1, 1, 1}), Pose());
    Pose target(Vec3(0, 1, 0));
    errors.clear();
    body->setKinematicTarget(target);
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidOperation, "PxRigidDynamic::setKinematicTarget"));
    body->setRigidBodyFlag(RigidBodyFlag_Kinematic, true);
    body->putToSleep();
    body->setKinematicTarget(target);
    Pose read;
    ASSERT_TRUE(body->getKinematicTarget(read));
    EXPECT_EQ(read.p, target.p);
    EXPECT_FALSE(body->isSleeping());
}

TEST_F(ObjectTest, ShapeStateAndDetach)
{
    PxRigidDynamic* body = addDynamic(PxCapsuleGeometry(0.5f, 1), Pose());
    PxShape* shape = nullptr;
    body->getShapes(&shape, 1);
    EXPECT_EQ(shape->getActor(), body);
    EXPECT_EQ(shape->getFlags(), ShapeFlag_SimulationShape | ShapeFlag_SceneQueryShape | ShapeFlag_Visualization);
    shape->setSimulationFilterData({1, 2, 3, 4});
    shape->setQueryFilterData({5, 6, 0, 8});
    EXPECT_EQ(shape->getSimulationFilterData(), (PxFilterData{1, 2, 3, 4}));
    EXPECT_EQ(shape->getQueryFilterData(), (PxFilterData{5, 6, 0, 8}));
    shape->setContactOffset(0.01f);
    shape->setRestOffset(0.005f);
    EXPECT_EQ(shape->getContactOffset(), 0.01f);
    EXPECT_EQ(shape->getRestOffset(), 0.005f);
    errors.clear();
    shape->setRestOffset(0.02f);
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidParameter, "PxShape::setRestOffset"));
    errors.clear();
    shape->setContactOffset(0.005f); // not above the rest offset
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidParameter, "PxShape::setContactOffset"));
    EXPECT_EQ(shape->getContactOffset(), 0.01f);
    // Trigger and simulation exclude each other; the trigger form clears simulation first.
    errors.clear();
    shape->setFlag(ShapeFlag_TriggerShape, true);
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidParameter, "PxShape::setFlags"));
    shape->setFlags(ShapeFlag_TriggerShape | ShapeFlag_SceneQueryShape | ShapeFlag_Visualization);
    EXPECT_EQ(shape->getFlags() & ShapeFlag_SimulationShape, 0);
    PxCapsuleGeometry capsule;
    ASSERT_TRUE(shape->getCapsuleGeometry(capsule));
    EXPECT_EQ(capsule.halfHeight, 1);
    PxBoxGeometry box;
    EXPECT_FALSE(shape->getBoxGeometry(box));
    errors.clear();
    shape->setGeometry(PxBoxGeometry({1, 1, 1}));
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidParameter, "PxShape::setGeometry"));
    int before = allocator.live;
    body->detachShape(*shape);
    EXPECT_EQ(body->getNbShapes(), 0u);
    EXPECT_LT(allocator.live, before);
}

struct MassCase
{
    const char* name;
    std::vector<std::pair<PxGeometryHolder, Pose>> shapes;
    float mass;
    Vec3 centre, inertia;
};

// Inertias worked by hand: a box of full sides a, b, c has m (b² + c²) / 12 about X; a
// sphere 2/5 m r²; parts add about the common centre with m d².
TEST_F(ObjectTest, SetMassAndUpdateInertiaOverTheSimulationShapes)
{
    const float third = 1.0f / 3.0f;
    const MassCase cases[] = {
        {"2x2x2 box of mass 8", {{PxBoxGeometry({1, 1, 1}), Pose()}}, 8, {}, {16 * third, 16 * third, 16 * third}},
        {"unit sphere of mass 5", {{PxSphereGeometry(1), Pose()}}, 5, {}, {2, 2, 2}},
        {"two equal boxes side by side", {{PxBoxGeometry({1, 1, 1}), Pose(Vec3(-1, 0, 0))}, {PxBoxGeometry({1, 1, 1}), Pose(Vec3(1, 0, 0))}}, 8,
         // each box: 4 × 8 / 12 = 8/3 about every axis; off-axis parts add 4 × 1² about Y and Z
         {},
         {16 * third, 16 * third + 8, 16 * third + 8}},
        {"one box offset", {{PxBoxGeometry({1, 1, 1}), Pose(Vec3(0, 3, 0))}}, 8, {0, 3, 0}, {16 * third, 16 * third, 16 * third}},
    };
    for (const MassCase& c : cases)
    {
        PxRigidDynamic* body = physics->createRigidDynamic(Pose());
        actors.push_back(body);
        for (const auto& [g, pose] : c.shapes)
            body->createExclusiveShape(g.any(), *material)->setLocalPose(pose);
        ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, c.mass)) << c.name;
        EXPECT_FLOAT_EQ(body->getMass(), c.mass) << c.name;
        ExpectNear(body->getCMassLocalPose().p, c.centre);
        // The principal axes may come in any order for equal moments; compare sorted.
        Vec3 got = body->getMassSpaceInertiaTensor();
        std::vector<float> a{got.x, got.y, got.z}, b{c.inertia.x, c.inertia.y, c.inertia.z};
        std::sort(a.begin(), a.end()), std::sort(b.begin(), b.end());
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-3f) << c.name;
    }
}

TEST_F(ObjectTest, MassSkipsTriggerShapesAndKeepsAGivenCentre)
{
    PxRigidDynamic* body = physics->createRigidDynamic(Pose());
    actors.push_back(body);
    body->createExclusiveShape(PxBoxGeometry({1, 1, 1}), *material);
    body->createExclusiveShape(PxSphereGeometry(10), *material, ShapeFlag_TriggerShape | ShapeFlag_SceneQueryShape)->setLocalPose(Pose(Vec3(50, 0, 0)));
    Vec3 centre(0, 1, 0);
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 8, &centre));
    EXPECT_EQ(body->getCMassLocalPose().p, centre);
    // The box about a point 1 away along Y: 16/3 + 8 about X and Z, 16/3 about Y.
    Vec3 i = body->getMassSpaceInertiaTensor();
    std::vector<float> a{i.x, i.y, i.z};
    std::sort(a.begin(), a.end());
    EXPECT_NEAR(a[0], 16.0f / 3, 1e-3f);
    EXPECT_NEAR(a[1], 16.0f / 3 + 8, 1e-3f);
    EXPECT_NEAR(a[2], 16.0f / 3 + 8, 1e-3f);

    PxRigidDynamic* triggersOnly = physics->createRigidDynamic(Pose());
    actors.push_back(triggersOnly);
    triggersOnly->createExclusiveShape(PxSphereGeometry(1), *material, ShapeFlag_TriggerShape);
    errors.clear();
    EXPECT_FALSE(PxRigidBodyExt::setMassAndUpdateInertia(*triggersOnly, 3));
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidOperation, "PxRigidBodyExt::setMassAndUpdateInertia"));
    EXPECT_EQ(triggersOnly->getMass(), 1);
}

TEST_F(ObjectTest, ScenesListTheirActorsByKind)
{
    PxRigidStatic* ground = addStatic(PxBoxGeometry({5, 1, 5}), Pose());
    PxRigidDynamic* body = addDynamic(PxSphereGeometry(1), Pose(Vec3(0, 3, 0)));
    EXPECT_EQ(scene->getNbActors(ActorTypeFlag_RigidStatic), 1u);
    EXPECT_EQ(scene->getNbActors(ActorTypeFlag_RigidStatic | ActorTypeFlag_RigidDynamic), 2u);
    PxActor* list[2] = {};
    ASSERT_EQ(scene->getActors(ActorTypeFlag_RigidDynamic, list, 2), 1u);
    EXPECT_EQ(list[0], body);
    scene->removeActor(*ground);
    EXPECT_EQ(ground->getScene(), nullptr);
    EXPECT_EQ(scene->getNbActors(ActorTypeFlag_RigidStatic), 0u);
    errors.clear();
    scene->addActor(*body);
    EXPECT_TRUE(reportedOnce(ErrorCode::InvalidOperation, "PxScene::addActor"));
}
} // namespace
} // namespace host::physics::testing
