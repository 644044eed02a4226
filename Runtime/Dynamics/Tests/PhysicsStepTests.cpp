#include <cmath>
#include <functional>
#include <string>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/BaseClasses/Behaviour.h"

namespace px = host::physics;

namespace
{
std::vector<std::string>* gHeard = nullptr;
std::vector<Collision>* gCollisions = nullptr;
std::function<void(Vexal::Component&, int32_t, MessageData&)> gAction;

void Hear(void* receiver, int32_t messageIndex, MessageData& data)
{
    Vexal::Component& component = *static_cast<Vexal::Component*>(receiver);
    if (gHeard != nullptr)
        gHeard->push_back(std::string(component.GetGameObject().GetName()) + ":" + GetEngineMessageByIndex(messageIndex).name);
    if (gCollisions != nullptr && data.type == &MessageParameterTypes::Collision)
        gCollisions->push_back(*static_cast<const Collision*>(data.pointerValue));
    if (gAction)
        gAction(component, messageIndex, data);
}
} // namespace

// A behaviour that hears the 3D physics messages its game object receives.
class PhysicsProbe : public Behaviour
{
    VX_DECLARE_OBJECT(PhysicsProbe, Behaviour)
public:
    PhysicsProbe(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    // As a script declaring these handlers would.
    uint32_t GetSupportedMessages() override
    {
        uint32_t mask = 0;
        for (const EngineMessage* m : {&kCollisionEnter, &kCollisionStay, &kCollisionExit, &kStayContact, &kDidVelocityChange})
            mask |= SupportedMessageBit(*m);
        return mask;
    }
    static void Register()
    {
        MessageHandlerTable& table = GetMessageHandlerTable();
        for (const EngineMessage* m : {&kCollisionEnter, &kCollisionStay, &kCollisionExit})
            table.RegisterHandler(GetTypeStatic(), *m, &Hear, &MessageParameterTypes::Collision);
        for (const EngineMessage* m : {&kEnterContact, &kStayContact, &kExitContact})
            table.RegisterHandler(GetTypeStatic(), *m, &Hear, Collider::GetTypeStatic());
        table.RegisterHandler(GetTypeStatic(), kJointBreak, &Hear, &MessageParameterTypes::Float);
        table.RegisterHandler(GetTypeStatic(), kDidVelocityChange, &Hear, &MessageParameterTypes::Vector3f);
    }
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(PhysicsProbe, "PhysicsProbe", 900861, kTypeFlagsNone, info.initCallback = &PhysicsProbe::Register);

namespace
{
class PhysicsStepTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        gHeard = &heard;
        time = CreateObjectFromCode<TimeManager>();
        GetManagerContext().managers[kTimeManagerSlot] = time;
    }
    void TearDown() override
    {
        gHeard = nullptr;
        gCollisions = nullptr;
        gAction = nullptr;
        PhysicsWorldTest::TearDown();
        GetManagerContext().managers[kTimeManagerSlot] = nullptr;
        DeleteObjectInternal(time);
    }
    // A static 10 × 1 × 10 box whose top is at y = 0.5.
    GameObject& Ground()
    {
        GameObject& go = Make("Ground", {"BoxCollider", "PhysicsProbe"});
        go.QueryComponent<BoxCollider>()->SetSize(Vector3f(10.0f, 1.0f, 10.0f));
        return go;
    }
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
            manager->Simulate(manager->GetDefaultPhysicsSceneHandle(), 0.02f);
    }
    int Heard(const std::string& entry) const { return int(std::count(heard.begin(), heard.end(), entry)); }

    TimeManager* time = nullptr;
    std::vector<std::string> heard;
};

TEST_F(PhysicsStepTest, AFallingBoxComesToRestOnTheGroundWithinTheContactOffset)
{
    Ground();
    GameObject& box = Make("Box", {"Rigidbody", "BoxCollider", "PhysicsProbe"}, Vector3f(0.0f, 3.0f, 0.0f));
    Step(150);
    const Vector3f p = TransformOf(box).GetPosition();
    const float rest = 0.5f + 0.5f; // ground top + half extent
    EXPECT_NEAR(p.y, rest, manager->GetDefaultContactOffset() + 1e-3f);
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_EQ(Heard("Box:OnCollisionEnter"), 1);
    EXPECT_EQ(Heard("Ground:OnCollisionEnter"), 1);
    EXPECT_GT(Heard("Box:OnCollisionStay"), 10);
    EXPECT_GT(Heard("Box:OnDidVelocityChange"), 10) << "each written-back step tells the velocity";

    // Lifted away, the pair ends.
    heard.clear();
    box.QueryComponent<Rigidbody>()->SetPosition(Vector3f(0.0f, 20.0f, 0.0f));
    Step(1);
    EXPECT_EQ(Heard("Box:OnCollisionExit"), 1);
    EXPECT_EQ(Heard("Ground:OnCollisionExit"), 1);
}

TEST_F(PhysicsStepTest, SimulateRefusesBadHandlesStepsAndNestedCallsAndChangesNothing)
{
    Ground();
    PhysicsScene& scene = DefaultScene();
    scene.m_StepLength = 0.0f;
    LogRecorder log;
    manager->Simulate(9999, 0.02f);
    manager->Simulate(manager->GetDefaultPhysicsSceneHandle(), 0.0f);
    manager->Simulate(manager->GetDefaultPhysicsSceneHandle(), -0.02f);
    EXPECT_EQ(log.Count(LogType_Warning, "Physics.Simulate(...) was called with an invalid scene handle therefore the simulation was not run."), 1);
    EXPECT_EQ(log.Count(LogType_Warning, "Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run."), 2);
    EXPECT_EQ(scene.m_StepLength, 0.0f);

    // From a collision handler: the nested step is refused, and so is immediate destruction.
    GameObject& box = Make("Box", {"Rigidbody", "BoxCollider", "PhysicsProbe"}, Vector3f(0.0f, 1.0f, 0.0f));
    int nested = 0;
    gAction = [&](Vexal::Component& probe, int32_t message, MessageData&) {
        if (message != kCollisionEnter.messageIndex || probe.GetGameObjectPtr() != &box)
            return;
        ++nested;
        manager->Simulate(manager->GetDefaultPhysicsSceneHandle(), 0.02f);
        DestroyObjectHighLevel(box.QueryComponent<BoxCollider>());
    };
    Step(1);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(log.Count(LogType_Warning, "Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side effects"), 1);
    EXPECT_EQ(log.Count(LogType_Error, "Destroying components immediately is not permitted during physics trigger/contact"), 1);
    EXPECT_NE(box.QueryComponent<BoxCollider>(), nullptr);
    EXPECT_FALSE(scene.m_IsSimulating);
}

TEST_F(PhysicsStepTest, EmptyScenesAreNotSteppedButATriggerAloneIs)
{
    const PhysicsSceneHandle handle = manager->CreatePhysicsScene();
    PhysicsScene& scene = *GetPhysicsScene(handle);
    manager->Simulate(handle, 0.02f);
    EXPECT_EQ(scene.m_StepLength, 0.0f);

    GameObject& trigger = Make("Trigger", {"BoxCollider"});
    trigger.QueryComponent<BoxCollider>()->SetIsTrigger(true);
    DefaultScene().m_StepLength = 0.0f;
    manager->Simulate(manager->GetDefaultPhysicsSceneHandle(), 0.03f);
    EXPECT_EQ(DefaultScene().m_StepLength, 0.03f);
    manager->DestroyPhysicsScene(handle);
}

TEST_F(PhysicsStepTest, WriteBackSkipsSleepingRootsButNotChildrenOfAwakeParents)
{
    manager->m_Gravity = Vector3f(0.0f, 0.0f, 0.0f);
    DefaultScene().GetKitScene()->setGravity(px::Vec3(0.0f, 0.0f, 0.0f));
    Rigidbody& root = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody& parent = MakeBody(Vector3f(50.0f, 0.0f, 0.0f));
    GameObject& childObject = Make("Child", {"Rigidbody"}, Vector3f(100.0f, 0.0f, 0.0f));
    TransformOf(childObject).SetParent(&TransformOf(parent));
    Rigidbody& child = *childObject.QueryComponent<Rigidbody>();
    child.FindParentBody(nullptr);
    ASSERT_EQ(child.GetParentBody(), &parent);
    manager->SyncTransforms();

    struct Case
    {
        Rigidbody* body;
        Vector3f kitPosition;
        bool sleeping;
        Vector3f expected;
    } cases[] = {
        {&root, {0.0f, 4.0f, 0.0f}, true, {0.0f, 0.0f, 0.0f}},
        {&child, {100.0f, 4.0f, 0.0f}, true, {100.0f, 4.0f, 0.0f}},
    };
    parent.SetVelocity(Vector3f(1.0f, 0.0f, 0.0f));
    for (const Case& c : cases)
    {
        c.body->GetActor()->setGlobalPose(px::Pose(ToKit(c.kitPosition), px::Quat()), false);
        c.body->GetActor()->putToSleep();
    }
    Step(1);
    for (const Case& c : cases)
        EXPECT_EQ(TransformOf(*c.body).GetPosition(), c.expected) << c.body->GetGameObject().GetName();
    EXPECT_NEAR(TransformOf(parent).GetPosition().x, 50.02f, 1e-4f);

    // A kinematic body that follows its transform takes a target and leaves the transform alone.
    root.SetIsKinematic(true);
    TransformOf(root).SetPosition(Vector3f(0.0f, 0.0f, 7.0f));
    Step(1);
    EXPECT_EQ(TransformOf(root).GetPosition(), Vector3f(0.0f, 0.0f, 7.0f));
    EXPECT_EQ(FromKit(root.GetActor()->getGlobalPose().p), Vector3f(0.0f, 0.0f, 7.0f));
}

TEST_F(PhysicsStepTest, InterpolationBlendsFromThePreviousPoseAndExtrapolationStopsAfterOneStep)
{
    manager->m_Gravity = Vector3f(0.0f, 0.0f, 0.0f);
    DefaultScene().GetKitScene()->setGravity(px::Vec3(0.0f, 0.0f, 0.0f));
    Rigidbody& blended = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody& extrapolated = MakeBody(Vector3f(0.0f, 10.0f, 0.0f));
    blended.SetInterpolation(1);
    extrapolated.SetInterpolation(2);
    for (Rigidbody* body : {&blended, &extrapolated})
    {
        body->SetVelocity(Vector3f(1.0f, 0.0f, 0.0f));
        body->SetAngularDrag(0.0f);
    }
    blended.SetDrag(0.0f);
    Step(1); // from x = 0 to x = 0.02
    PhysicsScene& scene = DefaultScene();
    const float kitX = FromKit(blended.GetActor()->getGlobalPose().p).x;
    ASSERT_NEAR(kitX, 0.02f, 1e-5f);

    struct Case
    {
        double sinceStep;
        float blendedX, extrapolatedX;
    } cases[] = {
        {0.0, 0.0f, kitX},           // factor 0: the previous pose
        {0.01, 0.01f, kitX + 0.01f}, // half a step
        {0.02, kitX, kitX + 0.02f},  // one full step
        {0.2, kitX, kitX + 0.02f},   // held, and extrapolation no further than a step
    };
    for (const Case& c : cases)
    {
        scene.m_StepTime = time->GetCurTime() - c.sinceStep;
        manager->InterpolateBodies();
        EXPECT_NEAR(TransformOf(blended).GetPosition().x, c.blendedX, 1e-5f) << c.sinceStep;
        EXPECT_NEAR(TransformOf(extrapolated).GetPosition().x, c.extrapolatedX, 1e-5f) << c.sinceStep;
    }

    // Moved by a script after the step: no blend until the next step.
    TransformOf(blended).SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    scene.m_StepTime = time->GetCurTime() - 0.01;
    manager->InterpolateBodies();
    EXPECT_EQ(TransformOf(blended).GetPosition().x, 3.0f);
}

TEST_F(PhysicsStepTest, ExtrapolatedRotationTurnsByTheAngularVelocity)
{
    Rigidbody& body = MakeBody();
    body.SetInterpolation(2);
    RigidbodyInterpolation& record = *body.GetInterpolationRecord();
    record.disabled = 0;
    body.GetActor()->setAngularVelocity(px::Vec3(0.0f, 2.0f, 0.0f));
    InterpolateBody(record, 1.0f, 0.25f);
    // Half a radian about y in a quarter second.
    const Quaternionf expected = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.5f);
    EXPECT_TRUE(CompareApproximately(TransformOf(body).GetRotation(), expected, 1e-5f));
    record.disabled = 1;
    TransformOf(body).SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    InterpolateBody(record, 1.0f, 0.25f);
    EXPECT_EQ(TransformOf(body).GetRotation(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)) << "disabled records are left alone";
}

TEST_F(PhysicsStepTest, AutoSimulationOffLeavesTheFixedUpdateIdleButScriptedStepsRun)
{
    GameObject& box = Make("Box", {"Rigidbody", "BoxCollider"}, Vector3f(0.0f, 3.0f, 0.0f));
    manager->m_AutoSimulation = false;
    DefaultScene().m_StepLength = 0.0f;
    manager->FixedUpdate();
    EXPECT_EQ(TransformOf(box).GetPosition().y, 3.0f);
    EXPECT_EQ(DefaultScene().m_StepLength, 0.0f);
    Step(1);
    EXPECT_LT(TransformOf(box).GetPosition().y, 3.0f);
}

// ---- reports ----

TEST_F(PhysicsStepTest, APairThatStartsAndEndsInOneStepEntersBothSidesThenExitsBoth)
{
    GameObject& a = Make("A", {"BoxCollider", "PhysicsProbe"});
    GameObject& b = Make("B", {"BoxCollider", "PhysicsProbe"}, Vector3f(5.0f, 0.0f, 0.0f));
    std::vector<Collision> collisions;
    gCollisions = &collisions;
    Collision record;
    record.events = px::PairFlag_NotifyTouchFound | px::PairFlag_NotifyTouchLost;
    record.colliderA = a.QueryComponent<BoxCollider>();
    record.colliderB = b.QueryComponent<BoxCollider>();
    DefaultScene().GetCollisions().push_back(record);
    DefaultScene().ProcessReports();
    EXPECT_EQ(heard, (std::vector<std::string>{"A:OnCollisionEnter", "B:OnCollisionEnter", "A:OnCollisionExit", "B:OnCollisionExit"}));
    ASSERT_EQ(collisions.size(), 4u);
    EXPECT_EQ(collisions[0].flipped, 0);
    EXPECT_EQ(collisions[1].flipped, 1);
    EXPECT_TRUE(DefaultScene().GetCollisions().empty());
}

TEST_F(PhysicsStepTest, ABodyHittingAStaticColliderIsSideAWithItsOwnVelocity)
{
    Ground();
    GameObject& parent = Make("Parent", {"Rigidbody", "PhysicsProbe"}, Vector3f(0.0f, 1.2f, 0.0f));
    GameObject& child = Make("Child", {"BoxCollider"}, Vector3f(0.0f, 1.2f, 0.0f));
    TransformOf(child).SetParent(&TransformOf(parent));
    child.QueryComponent<BoxCollider>()->Recreate();
    parent.QueryComponent<Rigidbody>()->SetVelocity(Vector3f(2.0f, 0.0f, 0.0f));
    std::vector<Collision> collisions;
    gCollisions = &collisions;
    for (int i = 0; i < 30 && Heard("Parent:OnCollisionEnter") == 0; ++i)
        Step(1);
    ASSERT_EQ(Heard("Parent:OnCollisionEnter"), 1) << "the body's object hears for the collider on its child";
    EXPECT_EQ(Heard("Ground:OnCollisionEnter"), 1);
    const Collision& first = collisions.front();
    Rigidbody* body = parent.QueryComponent<Rigidbody>();
    const bool bodyIsA = first.bodyA == body;
    EXPECT_EQ(bodyIsA ? first.bodyB : first.bodyA, nullptr);
    EXPECT_EQ(bodyIsA ? first.colliderA : first.colliderB, child.QueryComponent<BoxCollider>());
    // A static actor counts as still: the record holds the body's velocity as the step left it.
    const Vector3f velocity = body->GetVelocity() * (bodyIsA ? 1.0f : -1.0f);
    EXPECT_NEAR(first.relativeVelocity.x, velocity.x, 1e-6f);
    EXPECT_NEAR(first.relativeVelocity.y, velocity.y, 1e-6f);
    EXPECT_GT(std::fabs(first.relativeVelocity.x), 0.5f) << "still sliding";
    EXPECT_FALSE(first.contacts.empty());
}

class PhysicsTriggerTest : public PhysicsStepTest
{
protected:
    // A static trigger at the origin and a body resting across it with gravity off.
    void SetUpPair(bool triggerHearsStay)
    {
        manager->m_Gravity = Vector3f(0.0f, 0.0f, 0.0f);
        DefaultScene().GetKitScene()->setGravity(px::Vec3(0.0f, 0.0f, 0.0f));
        trigger = &Make("Trigger", triggerHearsStay ? std::initializer_list<const char*>{"BoxCollider", "PhysicsProbe"} : std::initializer_list<const char*>{"BoxCollider"});
        trigger->QueryComponent<BoxCollider>()->SetIsTrigger(true);
        body = &MakeBody(Vector3f(0.5f, 0.0f, 0.0f));
        AddComponent(body->GetGameObject(), PhysicsProbe::GetTypeStatic());
    }
    GameObject* trigger = nullptr;
    Rigidbody* body = nullptr;
};

TEST_F(PhysicsTriggerTest, OverlapsEnterStayEveryStepAndExit)
{
    SetUpPair(true);
    Step(3);
    EXPECT_EQ(Heard("Trigger:OnTriggerEnter"), 1);
    EXPECT_EQ(Heard("Body:OnTriggerEnter"), 1);
    EXPECT_EQ(Heard("Trigger:OnTriggerStay"), 3) << "the step that finds the pair sends its stay too";
    EXPECT_EQ(DefaultScene().GetTriggerStayPairs().pairs.size(), 1u);
    heard.clear();
    body->SetPosition(Vector3f(20.0f, 0.0f, 0.0f));
    Step(1);
    EXPECT_EQ(Heard("Trigger:OnTriggerExit"), 1);
    EXPECT_EQ(Heard("Trigger:OnTriggerStay"), 0);
    EXPECT_TRUE(DefaultScene().GetTriggerStayPairs().pairs.empty());
}

TEST_F(PhysicsTriggerTest, APairNobodyStaysForWaitsInThePlainSetUntilASideStartsListening)
{
    SetUpPair(false);
    // The body's probe hears stays, so a plain pair needs a side without a stay handler.
    DestroyObjectHighLevel(body->GetGameObject().QueryComponent<PhysicsProbe>());
    Step(2);
    EXPECT_EQ(DefaultScene().GetTriggerPairs().pairs.size(), 1u);
    EXPECT_TRUE(DefaultScene().GetTriggerStayPairs().pairs.empty());
    AddComponent(*trigger, PhysicsProbe::GetTypeStatic());
    heard.clear();
    Step(1);
    EXPECT_EQ(Heard("Trigger:OnTriggerStay"), 1);
    EXPECT_EQ(DefaultScene().GetTriggerPairs().pairs.size(), 1u) << "the plain entry stays";
}

TEST_F(PhysicsTriggerTest, ADeactivatedBodyLeavesWithoutExitAndARecreatedShapeExitsThenEnters)
{
    SetUpPair(true);
    Step(1);
    heard.clear();
    BoxCollider& box = *body->GetGameObject().QueryComponent<BoxCollider>();
    box.Recreate();
    Step(1);
    EXPECT_EQ(heard.size() >= 2, true);
    const auto exit = std::find(heard.begin(), heard.end(), "Trigger:OnTriggerExit");
    const auto enter = std::find(heard.begin(), heard.end(), "Trigger:OnTriggerEnter");
    EXPECT_NE(exit, heard.end());
    EXPECT_NE(enter, heard.end());
    EXPECT_LT(exit, enter);

    heard.clear();
    body->GetGameObject().SetActive(false);
    Step(1);
    EXPECT_EQ(Heard("Trigger:OnTriggerExit"), 0);
    EXPECT_EQ(Heard("Trigger:OnTriggerStay"), 0);
    EXPECT_TRUE(DefaultScene().GetTriggerStayPairs().pairs.empty());
}

struct FakeJoint : PhysicsJointOwner
{
    Object* owner = nullptr;
    Object* GetOwnerComponent() override { return owner; }
    void GetJointForce(Vector3f& linear, Vector3f& angular) override
    {
        linear = Vector3f(3.0f, 4.0f, 0.0f);
        angular = Vector3f(1.0f, 0.0f, 0.0f);
    }
};

TEST_F(PhysicsStepTest, ABrokenConstraintSendsItsForceAndDestroysItsOwner)
{
    GameObject& go = Make("Jointed", {"BoxCollider", "PhysicsProbe"});
    FakeJoint joint;
    joint.owner = go.QueryComponent<BoxCollider>();
    const int32_t id = joint.owner->GetInstanceID();
    px::PxConstraintInfo info;
    info.externalReference = &joint;
    FakeJoint orphan; // owns nothing
    px::PxConstraintInfo none;
    none.externalReference = &orphan;
    px::PxConstraintInfo infos[] = {info, none};
    DefaultScene().GetKitScene()->getSimulationEventCallback()->onConstraintBreak(infos, 2);
    ASSERT_EQ(DefaultScene().GetBrokenJoints().size(), 1u);
    std::vector<float> forces;
    gAction = [&](Vexal::Component&, int32_t message, MessageData& data) {
        if (message == kJointBreak.messageIndex)
            forces.push_back(data.floatValue);
    };
    DefaultScene().ProcessReports();
    EXPECT_EQ(Heard("Jointed:OnJointBreak"), 1);
    EXPECT_EQ(forces, std::vector<float>{5.0f}) << "the length of the linear force";
    EXPECT_EQ(Object::IDToPointer(id), nullptr) << "the owner goes after its message";
    EXPECT_TRUE(DefaultScene().GetBrokenJoints().empty());
}
} // namespace
