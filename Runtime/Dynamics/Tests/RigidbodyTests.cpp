#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Dynamics/Tests/PhysicsWorldTestSupport.h"

namespace px = host::physics;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class RigidbodyTest : public PhysicsWorldTest
{
};

uint32_t Bit(const EngineMessage& m) { return 1u << m.messageIndex; }

TEST_F(RigidbodyTest, ABoxOnABodyHangsOnItsActorWithTheBodysSwitchesAndMass)
{
    Rigidbody& body = MakeBody(Vector3f(1.0f, 2.0f, 3.0f));
    BoxCollider& box = *body.GetGameObject().QueryComponent<BoxCollider>();
    px::PxRigidDynamic* actor = body.GetActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_TRUE(body.IsInScene());
    EXPECT_EQ(actor->getScene(), DefaultScene().GetKitScene());
    EXPECT_EQ(actor->userData, &body);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetShape()->getActor(), actor);
    EXPECT_EQ(box.GetAttachedRigidbody(), &body);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word2, uint32_t(kShapeFilterDynamicActor));
    EXPECT_EQ(FromKit(actor->getGlobalPose().p), Vector3f(1.0f, 2.0f, 3.0f));
    // A unit cube of mass 1: inertia m(b² + c²)/12 about each axis.
    EXPECT_FLOAT_EQ(actor->getMass(), 1.0f);
    EXPECT_NEAR(actor->getMassSpaceInertiaTensor().x, 1.0f / 6.0f, 1e-5f);

    body.SetMass(4.0f);
    EXPECT_FLOAT_EQ(actor->getMass(), 4.0f);
    EXPECT_NEAR(actor->getMassSpaceInertiaTensor().y, 4.0f / 6.0f, 1e-5f) << "an implicit tensor follows the mass";
}

TEST_F(RigidbodyTest, MassIsClampedAndNonFiniteSettingsAreRefused)
{
    Rigidbody& body = MakeBody();
    const struct
    {
        float requested, stored;
    } cases[] = {{0.0f, 1e-7f}, {-3.0f, 1e-7f}, {2e9f, 1e9f}, {2.5f, 2.5f}, {kNaN, 2.5f}, {kInf, 2.5f}, {-kInf, 2.5f}};
    for (const auto& c : cases)
    {
        body.SetMass(c.requested);
        EXPECT_EQ(body.GetMass(), c.stored) << c.requested;
        EXPECT_EQ(body.GetActor()->getMass(), c.stored) << "the kit gets the stored value";
    }
    body.SetDrag(0.5f);
    body.SetDrag(kNaN);
    body.SetAngularDrag(kInf);
    EXPECT_EQ(body.GetDrag(), 0.5f);
    EXPECT_EQ(body.GetActor()->getLinearDamping(), 0.5f);
    EXPECT_EQ(body.GetAngularDrag(), 0.05f);

    body.SetVelocity(Vector3f(1.0f, 2.0f, 3.0f));
    body.SetVelocity(Vector3f(kNaN, 0.0f, 0.0f));
    body.SetAngularVelocity(Vector3f(0.0f, kInf, 0.0f));
    EXPECT_EQ(body.GetVelocity(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(body.GetAngularVelocity(), Vector3f(0.0f, 0.0f, 0.0f));
    body.SetPosition(Vector3f(0.0f, kNaN, 0.0f));
    body.MovePosition(Vector3f(kInf, 0.0f, 0.0f));
    body.AddForce(Vector3f(kNaN, 0.0f, 0.0f), 1);
    EXPECT_EQ(FromKit(body.GetActor()->getGlobalPose().p), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(body.GetVelocity(), Vector3f(1.0f, 2.0f, 3.0f));

    body.CheckConsistency();
    body.m_Mass = 0.0f;
    body.CheckConsistency();
    EXPECT_EQ(body.m_Mass, 1e-7f);
}

TEST_F(RigidbodyTest, SolverCountsAreClampedAndKeepTheOtherCount)
{
    Rigidbody& body = MakeBody();
    uint32_t position = 0, velocity = 0;
    body.SetSolverVelocityIterations(7);
    body.SetSolverIterations(0);
    body.GetActor()->getSolverIterationCounts(position, velocity);
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(velocity, 7u);
    body.SetSolverIterations(300);
    body.SetSolverVelocityIterations(-4);
    body.GetActor()->getSolverIterationCounts(position, velocity);
    EXPECT_EQ(position, 255u);
    EXPECT_EQ(velocity, 1u);
}

TEST_F(RigidbodyTest, ForceModesPickTheKitModeAndTheMassScale)
{
    Rigidbody& body = MakeBody();
    body.SetUseGravity(false);
    body.SetMass(4.0f);
    px::PxRigidDynamic& actor = *body.GetActor();
    const Vector3f f(1.0f, 2.0f, -2.0f);
    struct Case
    {
        int32_t mode;
        Vector3f velocity, pendingForce;
    } cases[] = {
        {0, {0, 0, 0}, f},
        {1, f / 4.0f, {0, 0, 0}},
        {2, f, {0, 0, 0}},
        {3, {0, 0, 0}, f},
        {4, {0, 0, 0}, f},
        {5, {0, 0, 0}, f * 4.0f},
        {9, {0, 0, 0}, f},
    };
    for (const Case& c : cases)
    {
        actor.setLinearVelocity(px::Vec3(0.0f, 0.0f, 0.0f));
        actor.clearForce();
        body.AddForce(f, c.mode);
        EXPECT_EQ(body.GetVelocity(), c.velocity) << "mode " << c.mode;
        EXPECT_EQ(FromKit(actor.m_PendingForce), c.pendingForce) << "mode " << c.mode;
    }

    actor.putToSleep();
    body.AddForce(Vector3f(0.0f, 0.0f, 0.0f), 1);
    EXPECT_TRUE(actor.isSleeping()) << "a zero force wakes nothing";

    // A quarter turn about y: the relative x torque acts about world -z.
    actor.wakeUp();
    body.SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), float(M_PI) * 0.5f));
    body.AddRelativeTorque(Vector3f(1.0f, 0.0f, 0.0f), 2);
    const Vector3f w = body.GetAngularVelocity();
    EXPECT_NEAR(w.x, 0.0f, 1e-5f);
    EXPECT_NEAR(w.z, -1.0f, 1e-5f) << "a velocity change, unscaled";

    body.SetIsKinematic(true);
    body.GetActor()->clearForce();
    body.AddForce(f, 0);
    EXPECT_EQ(FromKit(body.GetActor()->m_PendingForce), Vector3f(0.0f, 0.0f, 0.0f)) << "kinematic bodies take no force";
}

TEST_F(RigidbodyTest, FreezingYAndRotationAboutXZeroesTheirVelocitiesAndInertia)
{
    Rigidbody& body = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    body.SetInertiaTensor(Vector3f(2.0f, 3.0f, 4.0f));
    px::PxRigidDynamic& actor = *body.GetActor();
    actor.setGlobalPose(px::Pose(px::Vec3(1.0f, 7.0f, 0.0f), px::Quat()));
    actor.setLinearVelocity(px::Vec3(1.0f, 2.0f, 3.0f));
    actor.setAngularVelocity(px::Vec3(4.0f, 5.0f, 6.0f));

    body.SetConstraints(kFreezePositionY | kFreezeRotationX);
    EXPECT_EQ(FromKit(actor.getMassSpaceInertiaTensor()), Vector3f(0.0f, 3.0f, 4.0f));
    EXPECT_EQ(FromKit(actor.getLinearVelocity()), Vector3f(1.0f, 0.0f, 3.0f));
    EXPECT_EQ(FromKit(actor.getAngularVelocity()), Vector3f(0.0f, 5.0f, 6.0f));
    EXPECT_EQ(FromKit(actor.getGlobalPose().p), Vector3f(1.0f, 5.0f, 0.0f)) << "y goes back to the transform's, x stays the actor's";

    body.SetVelocity(Vector3f(1.0f, 1.0f, 1.0f));
    body.SetAngularVelocity(Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(body.GetVelocity(), Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(body.GetAngularVelocity(), Vector3f(0.0f, 1.0f, 1.0f));

    actor.putToSleep();
    body.SetConstraints(kFreezePositionY | kFreezeRotationX);
    EXPECT_TRUE(actor.isSleeping()) << "the same constraints change nothing";
    body.SetConstraints(kFreezePositionY);
    EXPECT_FALSE(actor.isSleeping()) << "clearing a bit wakes the body";
    EXPECT_EQ(actor.getMassSpaceInertiaTensor().x, 0.0f) << "cleared constraints do not restore the inertia";
}

TEST_F(RigidbodyTest, ExplicitTensorsAreCheckedAndStopTheRecomputation)
{
    Rigidbody& body = MakeBody();
    px::PxRigidDynamic& actor = *body.GetActor();
    const px::Vec3 before = actor.getMassSpaceInertiaTensor();
    LogRecorder log;
    body.SetInertiaTensor(Vector3f(1.0f, 0.0f, 1.0f));
    body.SetInertiaTensor(Vector3f(1.0f, kNaN, 1.0f));
    EXPECT_EQ(log.Count(LogType_Error, "Inertia tensor must be larger then zero in all coordinates."), 2);
    EXPECT_EQ(actor.getMassSpaceInertiaTensor(), before);
    body.SetMass(10.0f);
    EXPECT_EQ(actor.getMassSpaceInertiaTensor(), before) << "the tensor is no longer implicit";
    EXPECT_EQ(actor.getMass(), 10.0f);
}

TEST_F(RigidbodyTest, AllTriggerShapesGiveUnitInertiaAtTheOrigin)
{
    GameObject& go = Make("Body", {"Rigidbody", "BoxCollider"});
    BoxCollider& box = *go.QueryComponent<BoxCollider>();
    box.SetCenter(Vector3f(3.0f, 0.0f, 0.0f));
    Rigidbody& body = *go.QueryComponent<Rigidbody>();
    EXPECT_NEAR(body.GetActor()->getCMassLocalPose().p.x, 3.0f, 1e-5f) << "the solid box moves the centre of mass";
    box.SetIsTrigger(true);
    EXPECT_EQ(FromKit(body.GetActor()->getMassSpaceInertiaTensor()), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(FromKit(body.GetActor()->getCMassLocalPose().p), Vector3f(0.0f, 0.0f, 0.0f));
}

TEST_F(RigidbodyTest, KinematicBodiesOnlyGetSpeculativeDetection)
{
    Rigidbody& body = MakeBody();
    px::PxRigidDynamic& actor = *body.GetActor();
    body.SetCollisionDetectionMode(1);
    EXPECT_EQ(actor.getRigidBodyFlags() & (px::RigidBodyFlag_EnableCCD | px::RigidBodyFlag_EnableSpeculativeCCD), px::RigidBodyFlag_EnableCCD);
    EXPECT_EQ(body.GetGameObject().QueryComponent<BoxCollider>()->GetShape()->getSimulationFilterData().word2 & 12u, 4u);

    LogRecorder log;
    body.SetIsKinematic(true);
    EXPECT_EQ(log.Count(LogType_Warning, "Kinematic body only supports Speculative Continuous collision detection"), 1);
    EXPECT_EQ(actor.getRigidBodyFlags() & (px::RigidBodyFlag_EnableCCD | px::RigidBodyFlag_EnableSpeculativeCCD), px::RigidBodyFlag_EnableSpeculativeCCD);
    EXPECT_EQ(body.GetCollisionDetectionMode(), 1) << "the stored mode stays";
    body.SetIsKinematic(false);
    EXPECT_EQ(actor.getRigidBodyFlags() & (px::RigidBodyFlag_EnableCCD | px::RigidBodyFlag_EnableSpeculativeCCD), px::RigidBodyFlag_EnableSpeculativeCCD)
        << "switching back leaves the flags";

    body.SetIsKinematic(true);
    body.SetCollisionDetectionMode(0);
    body.SetCollisionDetectionMode(2);
    EXPECT_EQ(body.GetCollisionDetectionMode(), 3);
}

TEST_F(RigidbodyTest, RotationsMustBeUnitLength)
{
    Rigidbody& body = MakeBody();
    LogRecorder log;
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 1.0f);
    const Quaternionf other = AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), 1.0f);
    body.MoveRotation(turn * 1.005f);
    EXPECT_EQ(log.Count(LogType_Error, "Rotation quaternions must be unit length."), 0) << "length 1.005 passes the engine's check";
    body.MoveRotation(turn);
    body.MoveRotation(other * 1.02f);
    body.SetRotation(Quaternionf(kNaN, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(log.Count(LogType_Error, "Rotation quaternions must be unit length."), 2);
    EXPECT_TRUE(CompareApproximately(FromKit(body.GetActor()->getGlobalPose().q), turn, 1e-5f)) << "refused rotations change nothing";
}

TEST_F(RigidbodyTest, ReportBitsFollowTheCollisionHandlersOfTheBodysObject)
{
    Rigidbody& body = MakeBody();
    px::PxShape* shape = body.GetGameObject().QueryComponent<BoxCollider>()->GetShape();
    body.GetGameObject().SetLayer(3);
    const struct
    {
        uint32_t mask, word0;
    } cases[] = {
        {Bit(kCollisionStay), 3u | 0x21C00u},
        {Bit(kCollisionExit), 3u | 0x21400u},
        {Bit(kCollisionEnter) | Bit(kCollisionStay), 3u | 0x21C00u},
        {Bit(kStayContact), 3u},
        {0u, 3u},
    };
    for (const auto& c : cases)
    {
        body.SupportedMessagesChanged(c.mask);
        EXPECT_EQ(shape->getSimulationFilterData().word0, c.word0) << std::hex << c.mask;
    }
}

TEST_F(RigidbodyTest, DeepBodiesShareTheLastDepthListAndFindTheirParentBody)
{
    GameObject& root = Make("Root", {"Rigidbody"});
    Transform* parent = &TransformOf(root);
    for (int i = 0; i < 69; ++i)
    {
        GameObject& link = Make("Link", {});
        TransformOf(link).SetParent(parent);
        parent = &TransformOf(link);
    }
    GameObject& deep = Make("Deep", {});
    TransformOf(deep).SetParent(parent);
    ASSERT_EQ(TransformOf(deep).GetHierarchyDepth(), 70);
    Rigidbody& body = *static_cast<Rigidbody*>(AddComponent(deep, Rigidbody::GetTypeStatic()));
    EXPECT_EQ(body.GetParentBody(), root.QueryComponent<Rigidbody>());
    bool inLast = false;
    DefaultScene().GetDepthList(kPhysicsDepthListCount - 1).ForEach([&](Rigidbody& b) { inLast = inLast || &b == &body; });
    EXPECT_TRUE(inLast);
    EXPECT_TRUE(root.QueryComponent<Rigidbody>()->GetSceneNode().IsLinked());
}

TEST_F(RigidbodyTest, DestroyingOnlyTheBodyLeavesItsCollidersStatic)
{
    GameObject& parent = Make("Parent", {"Rigidbody"});
    GameObject& child = Make("Child", {"BoxCollider"}, Vector3f(0.0f, 2.0f, 0.0f));
    TransformOf(child).SetParent(&TransformOf(parent));
    BoxCollider& box = *child.QueryComponent<BoxCollider>();
    box.Recreate();
    Rigidbody* body = parent.QueryComponent<Rigidbody>();
    ASSERT_EQ(box.GetAttachedRigidbody(), body);
    EXPECT_EQ(FromKit(box.GetShape()->getLocalPose().p), Vector3f(0.0f, 2.0f, 0.0f)) << "placed in the body's space";

    DestroyObjectHighLevel(body);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetAttachedRigidbody(), nullptr);
    EXPECT_EQ(box.GetShape()->getActor()->getType(), px::ActorType::RigidStatic);
    EXPECT_EQ(FromKit(box.GetShape()->getActor()->getGlobalPose().p), Vector3f(0.0f, 2.0f, 0.0f));

    // Adding a body above sends the colliders below onto it.
    Rigidbody& again = *static_cast<Rigidbody*>(AddComponent(parent, Rigidbody::GetTypeStatic()));
    EXPECT_EQ(box.GetAttachedRigidbody(), &again);
}

TEST_F(RigidbodyTest, TeleportsSuspendInterpolationAndMovesDoNot)
{
    Rigidbody& body = MakeBody();
    body.SetInterpolation(1);
    RigidbodyInterpolation* record = body.GetInterpolationRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->disabled, 1) << "new records wait for a step";
    record->disabled = 0;
    body.MoveRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.5f));
    EXPECT_EQ(record->disabled, 0);
    body.SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.7f));
    EXPECT_EQ(record->disabled, 1);
    body.SetInterpolation(0);
    EXPECT_EQ(body.GetInterpolationRecord(), nullptr);
    EXPECT_TRUE(DefaultScene().GetInterpolationList().Empty());
}

TEST_F(RigidbodyTest, KinematicMovesSetTargetsAndKeepTheOtherHalfOfThePose)
{
    Rigidbody& body = MakeBody(Vector3f(1.0f, 0.0f, 0.0f));
    body.SetIsKinematic(true);
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), 0.25f);
    body.MoveRotation(turn);
    body.MovePosition(Vector3f(4.0f, 0.0f, 0.0f));
    px::Pose target;
    ASSERT_TRUE(body.GetActor()->getKinematicTarget(target));
    EXPECT_EQ(FromKit(target.p), Vector3f(4.0f, 0.0f, 0.0f));
    EXPECT_TRUE(CompareApproximately(FromKit(target.q), turn, 1e-6f));
    EXPECT_EQ(FromKit(body.GetActor()->getGlobalPose().p), Vector3f(1.0f, 0.0f, 0.0f)) << "the pose moves in the step";
    EXPECT_FALSE(body.GetFollowTransform());
}

// Version 1 stored a bool where version 2 stores the constraint bits.
struct OldBody
{
    static const char* GetTypeString() { return "Rigidbody"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(drag, "m_Drag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
        transfer.Transfer(useGravity, "m_UseGravity");
        transfer.Transfer(isKinematic, "m_IsKinematic");
        transfer.Transfer(interpolate, "m_Interpolate");
        transfer.Align();
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        transfer.Align();
        transfer.Transfer(collisionDetection, "m_CollisionDetection");
    }
    PPtr<Object> gameObject;
    float mass = 2.0f, drag = 0.0f, angularDrag = 0.0f;
    bool useGravity = true, isKinematic = false;
    uint8_t interpolate = 0;
    bool freezeRotation = true;
    int32_t collisionDetection = 2;
};

TEST_F(RigidbodyTest, StoredFormIsThreeFloatsThreeBytesAndTwoIntegersAndVersionOneFreezesRotation)
{
    Rigidbody* body = CreateObjectFromCode<Rigidbody>();
    body->m_Mass = 2.0f;
    body->m_Interpolate = 1;
    body->m_Constraints = kFreezePositionX | kFreezeRotationZ;
    body->m_CollisionDetection = 3;
    StoredBytes expected;
    expected.Int32(0).Int64(0); // m_GameObject: none
    expected.Float(2.0f).Float(0.0f).Float(0.05f).UInt8(1).UInt8(0).UInt8(1).Pad();
    expected.Int32(66).Int32(3);
    EXPECT_EQ(WriteObject(*body), expected.bytes);

    OldBody form;
    TypeTree tree;
    BuildTypeTree(form, tree);
    StoredBytes old;
    old.Int32(0).Int64(0).Float(3.0f).Float(0.0f).Float(0.0f).UInt8(1).UInt8(0).UInt8(0).Pad().UInt8(1).Pad().Int32(2);
    dynamic_array<uint8_t> bytes(old.bytes.data(), old.bytes.data() + old.bytes.size(), kMemTempAlloc);
    ReadObjectConverting(*body, tree, bytes);
    EXPECT_EQ(body->m_Constraints, 112);
    EXPECT_EQ(body->m_Mass, 3.0f);
    EXPECT_EQ(body->m_CollisionDetection, 2);
    DeleteObjectInternal(body);
}
} // namespace
