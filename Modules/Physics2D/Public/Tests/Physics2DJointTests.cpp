#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/HingeJoint2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Public/Tests/Physics2DTestSupport.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

// Whether the breaking joint was still on its game object when "OnJointBreak2D" arrived.
namespace
{
// Also whether immediate destruction was barred while it arrived.
std::vector<bool>* gJointPresentAtBreak = nullptr;
std::vector<bool>* gDestructionBarredAtBreak = nullptr;
void HearJointBreak(void* receiver, int32_t, MessageData& data)
{
    GameObject& go = static_cast<Vexal::Component*>(receiver)->GetGameObject();
    if (gJointPresentAtBreak != nullptr)
        gJointPresentAtBreak->push_back(data.objectValue != nullptr && go.QueryComponent<HingeJoint2D>() == data.objectValue);
    if (gDestructionBarredAtBreak != nullptr)
        gDestructionBarredAtBreak->push_back((GetExecutionRestrictions() & kDisableImmediateDestruction) != 0);
}
} // namespace

class JointBreakProbe2D : public Behaviour
{
    VX_DECLARE_OBJECT(JointBreakProbe2D, Behaviour)
public:
    JointBreakProbe2D(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    static void Register() { GetMessageHandlerTable().RegisterHandler(GetTypeStatic(), kJointBreak2D, &HearJointBreak, Joint2D::GetTypeStatic()); }
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(JointBreakProbe2D, "JointBreakProbe2D", 900853, kTypeFlagsNone, info.initCallback = &JointBreakProbe2D::Register);

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kDegrees = 0.017453292f;

class HingeJoint2DTest : public Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        Physics2DSceneTest::SetUp();
        gJointPresentAtBreak = &presentAtBreak;
        gDestructionBarredAtBreak = &barredAtBreak;
    }
    void TearDown() override
    {
        gJointPresentAtBreak = nullptr;
        gDestructionBarredAtBreak = nullptr;
        Physics2DSceneTest::TearDown();
    }
    // A unit box (mass 1) hinged to the ground at its own centre plus `anchor`.
    GameObject& Hinged(const Vector3f& position, const Vector2f& anchor, float breakForce = kInfinity, float breakTorque = kInfinity)
    {
        GameObject& go = Make("Hinged", {"Rigidbody2D", "BoxCollider2D", "JointBreakProbe2D"}, position);
        manager->SyncTransforms();
        AddComponent(go, HingeJoint2D::GetTypeStatic());
        HingeJoint2D& hinge = Get<HingeJoint2D>(go);
        hinge.SetBreakForce(breakForce);
        hinge.SetBreakTorque(breakTorque);
        hinge.SetAnchor(anchor); // rebuilds the solver joint with the limits above
        return go;
    }
    void Discard(GameObject& go)
    {
        made.erase(std::find(made.begin(), made.end(), &go));
        DestroyObjectHighLevel(&go);
    }
    static b2RevoluteJoint& Solver(GameObject& go) { return *static_cast<b2RevoluteJoint*>(Get<HingeJoint2D>(go).GetSolverJoint()); }
    std::vector<bool> presentAtBreak, barredAtBreak;
};

TEST_F(HingeJoint2DTest, APendulumOnTheGroundKeepsItsLengthAndItsConnectedAnchorIsTheWorldPivot)
{
    GameObject& go = Hinged(Vector3f(3.0f, 1.0f, 0.0f), Vector2f(-2.0f, 0.0f));
    HingeJoint2D& hinge = Get<HingeJoint2D>(go);
    ASSERT_NE(hinge.GetSolverJoint(), nullptr);
    EXPECT_EQ(hinge.GetSolverJoint()->GetBodyB(), DefaultScene().groundBody);
    EXPECT_FLOAT_EQ(hinge.GetConnectedAnchor().x, 1.0f);
    EXPECT_FLOAT_EQ(hinge.GetConnectedAnchor().y, 1.0f);
    Rigidbody2D& rb = Get<Rigidbody2D>(go);
    float lowest = 1.0f;
    for (int i = 0; i < 150; ++i)
    {
        Step(1);
        const Vector2f p = rb.GetPosition();
        const float length = std::hypot(p.x - 1.0f, p.y - 1.0f);
        ASSERT_NEAR(length, 2.0f, 0.005f) << "step " << i;
        lowest = std::min(lowest, p.y);
    }
    EXPECT_LT(lowest, -0.9f) << "the box swings down through the bottom of its arc";
}

TEST_F(HingeJoint2DTest, ALaterScaleOfTheBodyRebuildsItsJointAtTheNextSync)
{
    GameObject& go = Hinged(Vector3f(0.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    ASSERT_EQ(Solver(go).GetLocalAnchorA().x, 1.0f);
    TransformOf(go).SetLocalScale(Vector3f(2.0f, 3.0f, 1.0f)); // a scale alone: no move, no turn
    manager->SyncTransforms();
    EXPECT_EQ(Solver(go).GetLocalAnchorA().x, 2.0f);
    EXPECT_EQ(Solver(go).GetLocalAnchorA().y, 3.0f);
}

TEST_F(HingeJoint2DTest, ScaleMovesTheOwnAnchorAndAFixedConnectedAnchorIsKept)
{
    GameObject& go = Make("Scaled", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    TransformOf(go).SetLocalScale(Vector3f(2.0f, 3.0f, 1.0f));
    AddComponent(go, HingeJoint2D::GetTypeStatic());
    HingeJoint2D& hinge = Get<HingeJoint2D>(go);
    hinge.SetAutoConfigureConnectedAnchor(false);
    hinge.SetConnectedAnchor(Vector2f(5.0f, 6.0f));
    hinge.SetAnchor(Vector2f(1.0f, 1.0f));
    EXPECT_EQ(Solver(go).GetLocalAnchorA().x, 2.0f);
    EXPECT_EQ(Solver(go).GetLocalAnchorA().y, 3.0f);
    EXPECT_EQ(Solver(go).GetLocalAnchorB().x, 5.0f);
    EXPECT_EQ(Solver(go).GetLocalAnchorB().y, 6.0f);
    EXPECT_EQ(hinge.GetConnectedAnchor().x, 5.0f);
}

TEST_F(HingeJoint2DTest, AJointToItsOwnRigidbodyGetsNoSolverJoint)
{
    GameObject& go = Make("Self", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    AddComponent(go, HingeJoint2D::GetTypeStatic());
    ScopedLogCapture log;
    HingeJoint2D& hinge = Get<HingeJoint2D>(go);
    hinge.SetConnectedBody(Get<Rigidbody2D>(go).GetInstanceID());
    EXPECT_EQ(hinge.GetSolverJoint(), nullptr);
    EXPECT_EQ(log.Count("Cannot create the 2D joint on 'Self' because it connects to itself."), 1);
}

// A joint never reaches into another physics scene: connecting to a body there is refused and
// leaves the joint as it was, and a connection made in one scene is not built once the connected
// body has moved to another.
TEST_F(HingeJoint2DTest, AJointToABodyInAnotherPhysicsSceneIsRefused)
{
    GameObject& a = Make("A", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& b = Make("B", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(4.0f, 2.0f, 0.0f));
    GameObject& c = Make("C", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(-4.0f, 2.0f, 0.0f));
    RuntimeScene& level = LocalPhysicsScene();
    PutInScene(b, level);
    PhysicsScene2D& local = *manager->FindPhysicsScene(level.physicsScene2D);
    ASSERT_EQ(Get<Rigidbody2D>(b).GetBody()->GetWorld(), local.world);
    ASSERT_EQ(Get<Rigidbody2D>(a).GetBody()->GetWorld(), DefaultScene().world);
    manager->SyncTransforms();
    AddComponent(a, HingeJoint2D::GetTypeStatic());
    HingeJoint2D& hinge = Get<HingeJoint2D>(a);
    ASSERT_NE(hinge.GetSolverJoint(), nullptr);
    EXPECT_EQ(hinge.GetSolverJoint()->GetBodyB(), DefaultScene().groundBody);

    {
        ScopedLogCapture log;
        hinge.SetConnectedBody(Get<Rigidbody2D>(b).GetInstanceID());
        EXPECT_EQ(log.Count("Cannot set the connected rigidbody for the 'HingeJoint2D' type because it connects to a rigidbody in a different physics scene."), 1);
        EXPECT_EQ(hinge.GetConnectedBody().GetInstanceID(), 0);
        ASSERT_NE(hinge.GetSolverJoint(), nullptr);
        EXPECT_EQ(hinge.GetSolverJoint()->GetBodyB(), DefaultScene().groundBody);
    }

    hinge.SetConnectedBody(Get<Rigidbody2D>(c).GetInstanceID());
    ASSERT_NE(hinge.GetSolverJoint(), nullptr);
    EXPECT_EQ(hinge.GetSolverJoint()->GetBodyB(), Get<Rigidbody2D>(c).GetBody());
    ScopedLogCapture log;
    PutInScene(c, level);
    a.Deactivate(DeactivateNormal);
    a.Activate();
    EXPECT_EQ(log.Count("Cannot create the 2D joint on 'A' because it connects to a Rigidbody2D in a different physics scene. This is not supported."), 1);
    EXPECT_EQ(hinge.GetSolverJoint(), nullptr);
    EXPECT_EQ(local.world->GetJointCount(), 0);
    EXPECT_EQ(DefaultScene().world->GetJointCount(), 0);
}

TEST_F(HingeJoint2DTest, ASecondBodyIsHingedAtTheSharedWorldPoint)
{
    GameObject& a = Make("A", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& b = Make("B", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(4.0f, 2.0f, 0.0f));
    manager->SyncTransforms();
    AddComponent(a, HingeJoint2D::GetTypeStatic());
    HingeJoint2D& hinge = Get<HingeJoint2D>(a);
    hinge.SetAnchor(Vector2f(1.0f, 0.5f));
    hinge.SetConnectedBody(Get<Rigidbody2D>(b).GetInstanceID());
    ASSERT_NE(hinge.GetSolverJoint(), nullptr);
    EXPECT_EQ(hinge.GetSolverJoint()->GetBodyA(), Get<Rigidbody2D>(a).GetBody());
    EXPECT_EQ(hinge.GetSolverJoint()->GetBodyB(), Get<Rigidbody2D>(b).GetBody());
    // World (1, 0.5) in B's frame.
    EXPECT_FLOAT_EQ(hinge.GetConnectedAnchor().x, -3.0f);
    EXPECT_FLOAT_EQ(hinge.GetConnectedAnchor().y, -1.5f);
}

TEST_F(HingeJoint2DTest, OnlyFiniteLimitsPutAJointOnTheBreakList)
{
    GameObject& go = Hinged(Vector3f(0.0f, 0.0f, 0.0f), Vector2f(0.0f, 1.0f));
    HingeJoint2D& hinge = Get<HingeJoint2D>(go);
    EXPECT_FALSE(hinge.IsBreakable());
    hinge.SetBreakTorque(50.0f);
    hinge.InitAfterLoad(0);
    EXPECT_TRUE(hinge.IsBreakable());
    EXPECT_EQ(DefaultScene().breakableJoints.GetNext()->GetOwner(), &hinge);
    hinge.SetBreakTorque(kInfinity);
    hinge.InitAfterLoad(0);
    EXPECT_FALSE(hinge.IsBreakable());
}

TEST_F(HingeJoint2DTest, AHangingWeightBreaksItsJointByForceAndHearsTheMessageFirst)
{
    struct Case
    {
        float breakForce;
        float step;
        bool broken;
    };
    // The pivot carries the weight, 9.81 N for the unit mass.
    const Case cases[] = {{5.0f, 0.02f, true}, {20.0f, 0.02f, false}, {5.0f, 0.00005f, false}, {-1.0f, 0.02f, true}};
    for (const Case& c : cases)
    {
        presentAtBreak.clear();
        barredAtBreak.clear();
        GameObject& go = Hinged(Vector3f(0.0f, 0.0f, 0.0f), Vector2f(0.0f, 1.0f), c.breakForce);
        Get<HingeJoint2D>(go).CheckConsistency(); // a negative limit becomes 0
        Get<HingeJoint2D>(go).InitAfterLoad(0);
        Step(2, c.step);
        EXPECT_EQ(go.QueryComponent<HingeJoint2D>() == nullptr, c.broken) << c.breakForce << " " << c.step;
        EXPECT_EQ(presentAtBreak, std::vector<bool>(c.broken ? 1 : 0, true)) << c.breakForce;
        EXPECT_EQ(barredAtBreak, std::vector<bool>(c.broken ? 1 : 0, true)) << "no immediate destruction while it is heard";
        Discard(go);
    }
}

TEST_F(HingeJoint2DTest, AZeroBreakForceHoldsWhileNothingPullsAndBreaksAtTheFirstPull)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& go = Hinged(Vector3f(0.0f, 0.0f, 0.0f), Vector2f(0.0f, 1.0f), 0.0f);
    Step(2);
    ASSERT_NE(go.QueryComponent<HingeJoint2D>(), nullptr) << "no reaction, no break";
    settings->SetGravity(Vector2f(0.0f, -9.81f));
    Step(1);
    EXPECT_EQ(go.QueryComponent<HingeJoint2D>(), nullptr);
}

TEST_F(HingeJoint2DTest, TheJointsCollisionSwitchDecidesWhetherItsBodiesTouchAndCreatingItWakesThem)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    for (const bool enableCollision : {false, true})
    {
        GameObject& other = Make("Other", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.5f, 0.0f, 0.0f));
        GameObject& go = Hinged(Vector3f(0.0f, 0.0f, 0.0f), Vector2f(0.0f, 0.0f));
        HingeJoint2D& hinge = Get<HingeJoint2D>(go);
        hinge.SetEnableCollision(enableCollision);
        Get<Rigidbody2D>(go).SetAsleep(true);
        Get<Rigidbody2D>(other).SetAsleep(true);
        hinge.SetConnectedBody(Get<Rigidbody2D>(other).GetInstanceID());
        EXPECT_FALSE(Get<Rigidbody2D>(go).IsSleeping()) << "a new joint wakes its bodies";
        EXPECT_FALSE(Get<Rigidbody2D>(other).IsSleeping());
        Step(1);
        const b2ContactEdge* edge = Get<Rigidbody2D>(go).GetBody()->GetContactList();
        EXPECT_EQ(edge != nullptr, enableCollision) << "the overlapping boxes touch only when the joint lets them";
        Discard(go);
        Discard(other);
    }
}

TEST_F(HingeJoint2DTest, OnlyAPositiveReactionTorqueBreaksTheJoint)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    for (const float spin : {10.0f, -10.0f})
    {
        // First measure the torque the locked hinge answers this spin with.
        float torque = 0.0f;
        for (const float breakTorque : {kInfinity, 20.0f})
        {
            GameObject& go = Hinged(Vector3f(0.0f, 0.0f, 0.0f), Vector2f(0.0f, 0.0f), kInfinity, breakTorque);
            HingeJoint2D& hinge = Get<HingeJoint2D>(go);
            hinge.SetLimits(JointAngleLimits2D{0.0f, 0.0f});
            Get<Rigidbody2D>(go).GetBody()->m_angularVelocity = spin;
            Step(1);
            if (breakTorque == kInfinity)
            {
                torque = hinge.GetReactionTorque(0.02f);
                ASSERT_GT(std::fabs(torque), 40.0f) << "the limit stops the spin within a step";
            }
            else
                EXPECT_EQ(go.QueryComponent<HingeJoint2D>() == nullptr, torque > 0.0f) << spin;
            Discard(go);
        }
    }
}

TEST_F(HingeJoint2DTest, LimitsAreOrderedAndAMotorReachesItsSpeed)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& go = Hinged(Vector3f(0.0f, 0.0f, 0.0f), Vector2f(0.0f, 0.0f));
    HingeJoint2D& hinge = Get<HingeJoint2D>(go);
    hinge.SetLimits(JointAngleLimits2D{45.0f, -30.0f});
    EXPECT_TRUE(Solver(go).IsLimitEnabled());
    EXPECT_FLOAT_EQ(Solver(go).GetLowerLimit(), -30.0f * kDegrees);
    EXPECT_FLOAT_EQ(Solver(go).GetUpperLimit(), 45.0f * kDegrees);
    hinge.SetAnchor(Vector2f(0.0f, 0.0f)); // a rebuild keeps the order
    EXPECT_FLOAT_EQ(Solver(go).GetLowerLimit(), -30.0f * kDegrees);

    GameObject& wheel = Hinged(Vector3f(5.0f, 0.0f, 0.0f), Vector2f(0.0f, 0.0f));
    Get<HingeJoint2D>(wheel).SetMotor(JointMotor2D{90.0f, 1000.0f});
    EXPECT_TRUE(Get<HingeJoint2D>(wheel).GetUseMotor());
    Step(20);
    // Body A turns against the ground at the motor's speed (joint speed is B minus A).
    EXPECT_NEAR(std::fabs(Get<Rigidbody2D>(wheel).GetAngularVelocityDegrees()), 90.0f, 0.01f);

    JointMotor2D wild{5e7f, -3.0f};
    Get<HingeJoint2D>(wheel).SetMotor(wild);
    EXPECT_EQ(Get<HingeJoint2D>(wheel).GetMotor().m_MotorSpeed, 1000000.0f);
    EXPECT_EQ(Get<HingeJoint2D>(wheel).GetMotor().m_MaximumMotorForce, 0.0f);
}

TEST_F(HingeJoint2DTest, TheReferenceAngleSurvivesReEnablingButNotANewConnectedBody)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& go = Make("Turned", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    TransformOf(go).SetRotation(Quaternionf(0.0f, 0.0f, std::sin(15.0f * kDegrees), std::cos(15.0f * kDegrees)));
    manager->SyncTransforms();
    AddComponent(go, HingeJoint2D::GetTypeStatic());
    HingeJoint2D& hinge = Get<HingeJoint2D>(go);
    ASSERT_NE(hinge.GetSolverJoint(), nullptr);
    EXPECT_NEAR(Solver(go).GetReferenceAngle(), -30.0f * kDegrees, 1e-5f) << "ground angle minus the body's";

    Get<Rigidbody2D>(go).GetBody()->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    hinge.SetEnabled(false);
    EXPECT_EQ(hinge.GetSolverJoint(), nullptr);
    hinge.SetEnabled(true);
    EXPECT_NEAR(Solver(go).GetReferenceAngle(), -30.0f * kDegrees, 1e-5f) << "kept across a rebuild";

    hinge.SetConnectedBody(0);
    EXPECT_NEAR(Solver(go).GetReferenceAngle(), 0.0f, 1e-6f) << "taken afresh from the current angles";
}

TEST_F(HingeJoint2DTest, DestroyingTheRigidbodyTakesTheSolverJointWithIt)
{
    GameObject& a = Make("A", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& b = Make("B", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(2.0f, 0.0f, 0.0f));
    AddComponent(a, HingeJoint2D::GetTypeStatic());
    HingeJoint2D& hinge = Get<HingeJoint2D>(a);
    hinge.SetConnectedBody(Get<Rigidbody2D>(b).GetInstanceID());
    ASSERT_NE(hinge.GetSolverJoint(), nullptr);
    b.SetActive(false);
    EXPECT_EQ(hinge.GetSolverJoint(), nullptr);
    EXPECT_TRUE(hinge.HasSavedReferenceAngle()) << "a deactivated body is not gone for good";
    Step(2); // no dangling joint in the world
}

TEST_F(HingeJoint2DTest, TheStoredFormFollowsTheFieldTable)
{
    GameObject& go = Hinged(Vector3f(0.0f, 0.0f, 0.0f), Vector2f(0.25f, -0.5f), 7.0f, 8.0f);
    HingeJoint2D& hinge = Get<HingeJoint2D>(go);
    hinge.SetEnableCollision(true);
    hinge.SetAutoConfigureConnectedAnchor(false);
    hinge.SetConnectedAnchor(Vector2f(1.5f, 2.5f));
    hinge.SetMotor(JointMotor2D{30.0f, 40.0f});

    StoredBytes expected;
    expected.UInt8(1).Pad();                           // m_Enabled
    expected.UInt8(1).Pad();                           // m_EnableCollision
    expected.Int32(0).Int64(0);                        // m_ConnectedRigidBody: none
    expected.Float(7.0f).Float(8.0f);                  // break force, torque
    expected.UInt8(0).Pad();                           // m_AutoConfigureConnectedAnchor
    expected.Float(0.25f).Float(-0.5f);                // m_Anchor
    expected.Float(1.5f).Float(2.5f);                  // m_ConnectedAnchor
    expected.UInt8(1).Pad().Float(30.0f).Float(40.0f); // motor
    expected.UInt8(0).Pad().Float(0.0f).Float(359.0f); // limits
    EXPECT_EQ(WriteObject(hinge, kTransferSkipObjectLinks), expected.bytes);

    StoredBytes other;
    other.UInt8(1).Pad().UInt8(0).Pad().Int32(0).Int64(0).Float(-3.0f).Float(kInfinity);
    other.UInt8(1).Pad().Float(NAN).Float(1.0f).Float(2.0f).Float(3.0f);
    other.UInt8(0).Pad().Float(-2e7f).Float(5e7f).UInt8(1).Pad().Float(10.0f).Float(-20.0f);
    HingeJoint2D& read = Get<HingeJoint2D>(Hinged(Vector3f(0.0f, 5.0f, 0.0f), Vector2f(0.0f, 0.0f)));
    ReadObject(read, other.bytes, kTransferSkipObjectLinks);
    read.CheckConsistency();
    EXPECT_EQ(read.GetBreakForce(), 0.0f);
    EXPECT_EQ(read.GetBreakTorque(), kInfinity);
    EXPECT_EQ(read.GetAnchor().x, 0.0f) << "a non-finite anchor becomes (0, 0)";
    EXPECT_EQ(read.GetAnchor().y, 0.0f);
    EXPECT_EQ(read.GetConnectedAnchor().x, 2.0f);
    EXPECT_EQ(read.GetMotor().m_MotorSpeed, -1000000.0f);
    EXPECT_EQ(read.GetMotor().m_MaximumMotorForce, 1000000.0f);
    EXPECT_TRUE(read.GetUseLimits());
    EXPECT_EQ(read.GetLimits().m_UpperAngle, -20.0f);
}
// A joint stored before the collision switch was renamed.
struct OldHingeForm
{
    uint8_t enabled = 1;
    bool collideConnected = true;
    static const char* GetTypeString() { return "HingeJoint2D"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(collideConnected, "m_CollideConnected");
        transfer.Align();
    }
};

TEST_F(HingeJoint2DTest, TheOldCollisionNameReadsIntoTheNewField)
{
    HingeJoint2D* read = CreateObjectFromCode<HingeJoint2D>();
    OldHingeForm old;
    TypeTree tree;
    BuildTypeTree(old, tree);
    ReadObjectConverting(*read, tree, WriteDirectBytes(old));
    EXPECT_TRUE(read->GetEnableCollision());
    EXPECT_EQ(read->GetBreakForce(), kInfinity) << "absent fields keep their values";
    DestroyObjectHighLevel(read);
}
} // namespace
