#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "Modules/Physics2D/Manager/PhysicsContacts2D.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/CircleCollider2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Public/Tests/Physics2DTestSupport.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Input/Tests/ScopedTestTimeManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
TEST_F(Physics2DSceneTest, ABoxDroppedOnTheGroundRestsOnItAndItsTransformFollows)
{
    Ground();
    GameObject& box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(1.0f, 3.0f, 2.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(box);
    ASSERT_NE(rb.GetBody(), nullptr);
    ASSERT_TRUE(Get<BoxCollider2D>(box).HasFixtures());
    Step(200);
    // Two 0.01 skins, less the 0.005 slop the solver leaves in.
    EXPECT_NEAR(rb.GetPosition().y, 0.5f + 0.5f + 0.015f, 0.005f);
    EXPECT_NEAR(rb.GetPosition().x, 1.0f, 0.001f);
    const Vector3f shown = TransformOf(box).GetPosition();
    // The pose of the step in which the body fell asleep is not written back again.
    EXPECT_NEAR(shown.x, rb.GetPosition().x, 1e-3f);
    EXPECT_NEAR(shown.y, rb.GetPosition().y, 1e-3f);
    EXPECT_EQ(shown.z, 2.0f) << "the depth is the transform's own";
    EXPECT_TRUE(rb.IsSleeping()) << "a resting box goes to sleep";
}

TEST_F(Physics2DSceneTest, FrozenPositionAxesHoldWhileTheOtherAxisMoves)
{
    struct Case
    {
        int32_t constraints;
        bool xHeld, yHeld;
    };
    const Case cases[] = {{kFreezePositionX, true, false}, {kFreezePositionY, false, true}, {kFreezePositionX | kFreezePositionY, true, true}};
    for (const Case& c : cases)
    {
        GameObject& go = Make("Frozen", {"Rigidbody2D"}, Vector3f(1.0f, 2.0f, 0.0f));
        Rigidbody2D& rb = Get<Rigidbody2D>(go);
        rb.SetConstraints(c.constraints);
        rb.SetVelocity(Vector2f(3.0f, 0.0f));
        Step(30);
        EXPECT_EQ(std::fabs(rb.GetPosition().x - 1.0f) <= 0.005f, c.xHeld) << c.constraints;
        EXPECT_EQ(std::fabs(rb.GetPosition().y - 2.0f) <= 0.005f, c.yHeld) << c.constraints;
    }
}

TEST_F(Physics2DSceneTest, ABodyFrozenOnXStillLandsOnTheGround)
{
    // The freeze joint joins the body to the ground body, which holds the ground's collider.
    Ground();
    GameObject& go = Make("Frozen", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 2.0f, 0.0f));
    Get<Rigidbody2D>(go).SetConstraints(kFreezePositionX);
    Step(100);
    EXPECT_NEAR(Get<Rigidbody2D>(go).GetPosition().y, 1.015f, 0.005f);
}

TEST_F(Physics2DSceneTest, TheFixedUpdateSimulatesOnlyWhenTheSettingsAsk)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& go = Make("Mover", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(go);
    rb.SetVelocity(Vector2f(1.0f, 0.0f));
    settings->m_AutoSimulation = false;
    manager->FixedUpdate();
    EXPECT_EQ(rb.GetPosition().x, 0.0f);
    settings->m_AutoSimulation = true;
    manager->FixedUpdate();
    EXPECT_GT(rb.GetPosition().x, 0.0f);
}

TEST_F(Physics2DSceneTest, SimulateRefusesNegativeStepsAndIgnoresEmptyScenes)
{
    ScopedLogCapture log;
    EXPECT_TRUE(manager->Simulate(DefaultScene(), -1.0f)) << "an empty scene has nothing to refuse";
    EXPECT_EQ(log.lines.size(), 0u);
    Make("Falling", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(manager->Simulate(DefaultScene(), -1.0f));
    EXPECT_EQ(log.Count("2D Physics Simulate(...) was called with a negative time."), 1);
    manager->DestroyPhysicsScene(12345); // names no scene: nothing happens
    EXPECT_NE(manager->FindPhysicsScene(manager->GetDefaultPhysicsScene()), nullptr);
}

// After a level's objects are unloaded, a scene with nothing left in it gets a fresh world under
// the same record and handle, so what the old world grew is given back; a scene that still
// holds a body keeps its world. A stepped world remembers its step, a new one does not.
TEST_F(Physics2DSceneTest, ALevelUnloadRemakesOnlyTheWorldsOfEmptyScenes)
{
    settings->SetGravity(Vector2f(0.0f, -4.0f));
    PhysicsScene2D& empty = DefaultScene();
    manager->StepWorld(empty, 8, 3, 0.02f);
    ASSERT_FLOAT_EQ(empty.world->m_inv_dt0, 50.0f);

    RuntimeScene& level = LocalPhysicsScene();
    PhysicsScene2D& busy = *manager->FindPhysicsScene(level.physicsScene2D);
    GameObject& go = Make("Body", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    PutInScene(go, level);
    b2Body* body = Get<Rigidbody2D>(go).GetBody();
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->GetWorld(), busy.world);
    manager->StepWorld(busy, 8, 3, 0.02f);
    b2World* busyWorld = busy.world;

    GlobalCallbacks::Get().afterLevelObjectsUnloaded.Invoke();
    EXPECT_EQ(manager->FindPhysicsScene(manager->GetDefaultPhysicsScene()), &empty);
    ASSERT_NE(empty.world, nullptr);
    EXPECT_EQ(empty.world->m_inv_dt0, 0.0f) << "a new world";
    EXPECT_EQ(empty.world->GetBodyCount(), 1) << "only its ground body";
    EXPECT_NE(empty.groundBody, nullptr);
    EXPECT_NE(empty.contacts, nullptr);
    EXPECT_EQ(empty.world->m_gravity.y, -4.0f) << "the settings' gravity";
    EXPECT_EQ(busy.world, busyWorld);
    EXPECT_FLOAT_EQ(busy.world->m_inv_dt0, 50.0f) << "a scene holding a body keeps its world";
    EXPECT_EQ(Get<Rigidbody2D>(go).GetBody(), body);
}

TEST_F(Physics2DSceneTest, TransformEditsReachTheBodyAtTheNextStep)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& go = Make("Moved", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(go);
    TransformOf(go).SetPosition(Vector3f(4.0f, -2.0f, 0.0f));
    TransformOf(go).SetRotation(Quaternionf(0.0f, 0.0f, std::sin(0.25f * 3.14159265f), std::cos(0.25f * 3.14159265f)));
    Step(1);
    EXPECT_FLOAT_EQ(rb.GetBody()->GetPosition().x, 4.0f);
    EXPECT_FLOAT_EQ(rb.GetBody()->GetPosition().y, -2.0f);
    EXPECT_NEAR(rb.GetRotation(), 90.0f, 1e-3f);
}

// A turning body turns its transform about Z; a tilt out of the plane stays as it was, and a
// rotation given with w < 0 comes back as the same turn with w >= 0.
TEST_F(Physics2DSceneTest, TheWriteBackTurnsTheTransformAboutZAndKeepsItsTilt)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    auto aboutZ = [](float angle) { return Quaternionf(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle)); };
    struct Case
    {
        const char* name;
        float tilt; // about X, radians
        float sign;
    };
    const Case cases[] = {{"flat", 0.0f, 1.0f}, {"flat, w < 0", 0.0f, -1.0f}, {"tilted", 0.4f, 1.0f}, {"tilted, w < 0", 0.4f, -1.0f}};
    for (const Case& c : cases)
    {
        GameObject& go = Make("Spinner", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
        const Quaternionf tilt(std::sin(0.5f * c.tilt), 0.0f, 0.0f, std::cos(0.5f * c.tilt));
        const Quaternionf start = aboutZ(0.3f) * tilt;
        TransformOf(go).SetRotation(Quaternionf(c.sign * start.x, c.sign * start.y, c.sign * start.z, c.sign * start.w));
        Rigidbody2D& rb = Get<Rigidbody2D>(go);
        rb.GetBody()->m_angularVelocity = 1.5f;
        Step(5);
        const float angle = rb.GetBody()->GetAngle();
        EXPECT_GT(angle, 0.4f) << c.name << ": the body turned";
        const Quaternionf expected = aboutZ(angle) * tilt;
        const Quaternionf shown = TransformOf(go).GetRotation();
        EXPECT_NEAR(shown.x, expected.x, 1e-5f) << c.name;
        EXPECT_NEAR(shown.y, expected.y, 1e-5f) << c.name;
        EXPECT_NEAR(shown.z, expected.z, 1e-5f) << c.name;
        EXPECT_NEAR(shown.w, expected.w, 1e-5f) << c.name;
        DestroyObjectHighLevel(&go);
        made.pop_back();
    }
}

// Serial (false) or the job step on two workers (true).
class NestedWriteBackTest : public Physics2DSceneTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        Physics2DSceneTest::SetUp();
        if (!GetParam())
            return;
        InitializeJobSystem(2);
        settings->m_JobOptions.useMultithreading = true;
        settings->PushSolverTuning();
    }
    void TearDown() override
    {
        if (GetParam())
        {
            settings->m_JobOptions = PhysicsJobOptions2D();
            settings->PushSolverTuning();
            StopJobQueues();
            CleanupJobSystem();
        }
        Physics2DSceneTest::TearDown();
    }
};

// In either step a parent is written back before its children.
TEST_P(NestedWriteBackTest, NestedRigidbodiesAreWrittenBackParentFirst)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    // A root tilted about x keeps its tilt while the body turns it about z.
    GameObject& tilted = Make("Tilted", {"Rigidbody2D"}, Vector3f(5.0f, 0.0f, 2.0f));
    const Quaternionf tilt(std::sin(0.25f), 0.0f, 0.0f, std::cos(0.25f));
    TransformOf(tilted).SetRotation(tilt);
    Get<Rigidbody2D>(tilted).SetAngularDrag(0.0f);
    Get<Rigidbody2D>(tilted).GetBody()->m_angularVelocity = 3.14159265f / 2.0f;
    GameObject& parent = Make("Parent", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& child = Make("Child", {"Rigidbody2D"}, Vector3f(1.0f, 0.0f, 0.0f), &TransformOf(parent));
    Get<Rigidbody2D>(parent).SetVelocity(Vector2f(1.0f, 0.0f));
    Get<Rigidbody2D>(child).SetVelocity(Vector2f(0.0f, 1.0f));
    EXPECT_EQ(Get<Rigidbody2D>(child).GetParentRigidbody(), &Get<Rigidbody2D>(parent));
    Step(50);
    // Had the child been written first, the parent's move would have dragged it along.
    EXPECT_NEAR(TransformOf(parent).GetPosition().x, 1.0f, 1e-4f);
    EXPECT_NEAR(TransformOf(child).GetPosition().x, 1.0f, 1e-4f);
    EXPECT_NEAR(TransformOf(child).GetPosition().y, 1.0f, 1e-4f);
    // The body turned a quarter turn about z in one second: Rz(pi/2) applied to the tilt.
    const Quaternionf expected = Quaternionf(0.0f, 0.0f, std::sin(3.14159265f / 4.0f), std::cos(3.14159265f / 4.0f)) * tilt;
    const Quaternionf shown = TransformOf(tilted).GetRotation();
    EXPECT_NEAR(std::fabs(Dot(shown, expected)), 1.0f, 1e-4f);
    EXPECT_NEAR(TransformOf(tilted).GetPosition().z, 2.0f, 1e-6f);
}

// The write-back's own marks are gone once Simulate returns; another system still sees the move.
TEST_P(NestedWriteBackTest, TheWriteBackIsSeenByOtherSystemsButNotByItsOwn)
{
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    int32_t watcher = changes.RegisterSystem("Write-back watcher", kTransformChangePosition);
    GameObject& box = Make("Box", {"Rigidbody2D"}, Vector3f(0.0f, 3.0f, 0.0f));
    GameObject& child = Make("Child", {}, Vector3f(0.0f, 4.0f, 0.0f), &TransformOf(box));
    for (GameObject* go : {&box, &child})
    {
        const TransformAccess access = TransformOf(*go).GetTransformAccess();
        changes.SetSystemInterested(*access.hierarchy, access.index, watcher, true);
    }
    Step(1);
    dynamic_array<TransformAccess> seen(kMemTempAlloc);
    changes.GetAndClearChangedTransforms(watcher, seen);
    Step(1);
    changes.GetAndClearChangedTransforms(watcher, seen);
    ASSERT_EQ(seen.size(), 2u);
    uint64_t physics = 0; // the manager's five systems, by their names
    for (int32_t system = 0; system < kMaxTransformChangeSystems; ++system)
        if ((changes.GetRegisteredSystems() >> system & 1) != 0 &&
            (changes.GetSystemName(system).rfind("Rigidbody2D ", 0) == 0 || changes.GetSystemName(system) == "Collider2D"))
            physics |= uint64_t(1) << system;
    ASSERT_EQ(__builtin_popcountll(physics), 5);
    const TransformAccess access = TransformOf(box).GetTransformAccess();
    EXPECT_EQ(access.hierarchy->combinedSystemChanged & physics, 0u);
    for (uint32_t i = 0; i < access.hierarchy->deepChildCount[0]; ++i)
        EXPECT_EQ(access.hierarchy->systemChanged[i] & physics, 0u) << i;
    changes.UnregisterSystem(watcher);
}
// Once every body sleeps the write-back passes the roots over and wakes none, and still
// follows a static child below a root; a move asked of a sleeping root is still finished by
// the next write-back.
TEST_P(NestedWriteBackTest, ASleepingWorldsWriteBackVisitsNoRootUnlessAMoveWaits)
{
    Ground();
    std::vector<Rigidbody2D*> boxes;
    for (int i = 0; i < 3; ++i)
        boxes.push_back(&Get<Rigidbody2D>(Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(3.0f * float(i), 1.0f + 0.5f, 0.0f))));
    GameObject& parent = Make("Parent", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(-5.0f, 1.5f, 0.0f));
    Rigidbody2D& child = Get<Rigidbody2D>(Make("Child", {"Rigidbody2D"}, Vector3f(-5.0f, 3.0f, 0.0f), &TransformOf(parent)));
    child.SetBodyType(kRigidbodyStatic);
    Step(1);
    EXPECT_EQ(DefaultScene().writeBackVisits, 5u) << "every rigidbody while awake";
    Step(120);
    for (Rigidbody2D* rb : boxes)
        ASSERT_TRUE(rb->IsSleeping());
    ASSERT_TRUE(Get<Rigidbody2D>(parent).IsSleeping());
    const Vector3f rested = TransformOf(boxes[0]->GetGameObject()).GetPosition();
    Step(1);
    EXPECT_TRUE(DefaultScene().world->SteppedAsleep());
    EXPECT_EQ(DefaultScene().writeBackVisits, 1u) << "the nested child only";
    for (Rigidbody2D* rb : boxes)
        EXPECT_TRUE(rb->IsSleeping());
    EXPECT_EQ(TransformOf(boxes[0]->GetGameObject()).GetPosition(), rested);

    // A move to where the box is gives no velocity, so the box sleeps on with the move waiting.
    boxes[1]->SetDrag(0.5f);
    boxes[1]->MovePosition(boxes[1]->GetPosition());
    ASSERT_TRUE(boxes[1]->IsSleeping());
    ASSERT_EQ(boxes[1]->GetBody()->m_linearDamping, 0.0f);
    Step(1);
    EXPECT_EQ(DefaultScene().writeBackVisits, 5u);
    EXPECT_EQ(boxes[1]->GetBody()->m_linearDamping, 0.5f) << "the move finished";
    Step(1);
    EXPECT_EQ(DefaultScene().writeBackVisits, 1u);
}

INSTANTIATE_TEST_SUITE_P(SerialAndJobs, NestedWriteBackTest, ::testing::Bool());

class PoseInterpolationTest : public Physics2DSceneTest
{
protected:
    void CheckInterpolatedAndExtrapolatedPoses();
};

void PoseInterpolationTest::CheckInterpolatedAndExtrapolatedPoses()
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& a = Make("Interpolated", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& b = Make("Extrapolated", {"Rigidbody2D"}, Vector3f(0.0f, 5.0f, 0.0f));
    Rigidbody2D& ra = Get<Rigidbody2D>(a);
    Rigidbody2D& rb = Get<Rigidbody2D>(b);
    ra.SetInterpolation(kInterpolate);
    rb.SetInterpolation(kExtrapolate);
    ra.SetVelocity(Vector2f(10.0f, 0.0f));
    rb.SetVelocity(Vector2f(10.0f, 0.0f));
    rb.GetBody()->m_angularVelocity = 3.14159265f / 2.0f; // 90 degrees per second
    ra.SetAngularDrag(0.0f);
    rb.SetAngularDrag(0.0f);
    Step(2); // the first step lists them for interpolation; the second gives both poses
    const float lastX = ra.GetBody()->GetPosition().x;
    ASSERT_NEAR(lastX, 0.4f, 1e-4f);
    PhysicsScene2D& scene = DefaultScene();
    // Without a time manager the frame clock reads 0: put the step's time 3/4 of a step back.
    scene.lastSimulationTime = -0.015;
    manager->InterpolatePoses();
    // 3/4 of the way from the previous pose (0.2) to the last (0.4).
    EXPECT_NEAR(TransformOf(a).GetPosition().x, 0.35f, 1e-4f);
    // 0.015 s past the last pose at 10 per second, turned 1.35 degrees further.
    EXPECT_NEAR(TransformOf(b).GetPosition().x, 0.4f + 0.15f, 1e-4f);
    const float shownAngle = ZAngleOfRotation(TransformOf(b).GetRotation()) * 57.29578f;
    EXPECT_NEAR(shownAngle, rb.GetBody()->GetAngle() * 57.29578f + 1.35f, 1e-3f);

    // More than a step since: the last pose; a time before the step: the previous.
    scene.lastSimulationTime = -1.0;
    manager->InterpolatePoses();
    EXPECT_NEAR(TransformOf(a).GetPosition().x, 0.4f, 1e-4f);
    scene.lastSimulationTime = 1.0;
    manager->InterpolatePoses();
    EXPECT_NEAR(TransformOf(a).GetPosition().x, 0.2f, 1e-4f);
}

TEST_F(PoseInterpolationTest, PosesAreInterpolatedAndExtrapolatedBetweenSteps) { CheckInterpolatedAndExtrapolatedPoses(); }

TEST_F(PoseInterpolationTest, ThePoseJobsGiveTheSamePosesOnWorkers)
{
    InitializeJobSystem(2);
    CheckInterpolatedAndExtrapolatedPoses();
    StopJobQueues();
    CleanupJobSystem();
}

TEST_F(PoseInterpolationTest, AStepOfZeroLeavesTheShownPosesAlone)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& go = Make("Interpolated", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(go);
    rb.SetInterpolation(kInterpolate);
    rb.SetVelocity(Vector2f(10.0f, 0.0f));
    Step(2);
    Step(1, 0.0f);
    const Vector3f written = TransformOf(go).GetPosition();
    // No time has passed since either: a fraction would be 0 / 0.
    DefaultScene().lastSimulationTime = 0.0;
    manager->InterpolatePoses();
    EXPECT_EQ(TransformOf(go).GetPosition(), written) << "no fraction of a zero step";
}

// Counts the collision and trigger messages each game object hears, in order; a test may
// also keep each game object's last collision record, the slot count of each collision heard,
// whether immediate destruction was barred while it was heard, and report again from inside.
std::vector<std::string>* gHeard = nullptr;
std::map<std::string, std::unique_ptr<ContactRecord2D>>* gCollisions = nullptr;
std::vector<int32_t>* gHeardSlots = nullptr;
std::vector<bool>* gDestructionBarred = nullptr;
PhysicsContacts2D* gReportAgain = nullptr;
void Hear(void* receiver, int32_t messageIndex, MessageData& data)
{
    const std::string name = static_cast<Vexal::Component*>(receiver)->GetGameObject().GetName();
    if (gHeard != nullptr)
        gHeard->push_back(name + ":" + GetEngineMessageByIndex(messageIndex).name);
    if (gHeardSlots != nullptr && data.type == &MessageParameterTypes::Collision2D)
        gHeardSlots->push_back(reinterpret_cast<const ContactRecord2D*>(data.objectValue)->slotCount);
    if (gDestructionBarred != nullptr)
        gDestructionBarred->push_back((GetExecutionRestrictions() & kDisableImmediateDestruction) != 0);
    if (gReportAgain != nullptr)
        gReportAgain->ReportContacts(nullptr, true);
    if (gCollisions != nullptr && data.type == &MessageParameterTypes::Collision2D)
    {
        std::unique_ptr<ContactRecord2D>& kept = (*gCollisions)[name];
        kept = std::make_unique<ContactRecord2D>();
        kept->CopyFrom(*reinterpret_cast<const ContactRecord2D*>(data.objectValue));
    }
}
} // namespace

// A behaviour that hears the 2D messages its game object receives.
class MessageProbe2D : public Behaviour
{
    VX_DECLARE_OBJECT(MessageProbe2D, Behaviour)
public:
    MessageProbe2D(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    static void Register()
    {
        MessageHandlerTable& table = GetMessageHandlerTable();
        for (const EngineMessage* m : {&kCollisionEnter2D, &kCollisionStay2D, &kCollisionExit2D})
            table.RegisterHandler(GetTypeStatic(), *m, &Hear, &MessageParameterTypes::Collision2D);
        for (const EngineMessage* m : {&kTriggerEnter2D, &kTriggerStay2D, &kTriggerExit2D})
            table.RegisterHandler(GetTypeStatic(), *m, &Hear, Collider2D::GetTypeStatic());
    }
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(MessageProbe2D, "MessageProbe2D", 900851, kTypeFlagsNone, info.initCallback = &MessageProbe2D::Register);

namespace
{
class Physics2DMessageTest : public Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        Physics2DSceneTest::SetUp();
        gHeard = &heard;
    }
    void TearDown() override
    {
        gHeard = nullptr;
        Physics2DSceneTest::TearDown();
    }
    // A box lands on the ground, rests until it sleeps and is lifted away.
    void CheckEnterStaySleepAndExit();
    // Two boxes rest on the ground, one heard throughout and one only once a listener is added.
    void CheckAPairHeardLate();
    // A box touches the ground and leaves it again between two reports.
    void CheckEnteredAndLeftBeforeTheReport();
    // Runs a check with the report's job form on two workers.
    template <typename Check>
    void InJobForm(Check check)
    {
        settings->m_JobOptions.useMultithreading = true;
        InitializeJobSystem(2);
        check();
        StopJobQueues();
        CleanupJobSystem();
    }
    std::vector<std::string> heard;
};

void Physics2DMessageTest::CheckEnterStaySleepAndExit()
{
    GameObject& ground = Ground();
    AddComponent(ground, MessageProbe2D::GetTypeStatic());
    GameObject& box = Make("Box", {"Rigidbody2D", "BoxCollider2D", "MessageProbe2D"}, Vector3f(0.0f, 1.0f, 0.0f));
    // The collider with the lower instance ID hears first; the box's own rigidbody adds nothing.
    const bool groundFirst = Get<BoxCollider2D>(ground).GetInstanceID() < Get<BoxCollider2D>(box).GetInstanceID();
    auto pair = [&](const char* message) {
        const std::string g = std::string("Ground:") + message, b = std::string("Box:") + message;
        return groundFirst ? std::vector<std::string>{g, b} : std::vector<std::string>{b, g};
    };
    Step(1);
    EXPECT_EQ(heard, pair("OnCollisionEnter2D"));
    heard.clear();
    Step(1);
    EXPECT_EQ(heard, pair("OnCollisionStay2D"));
    Step(200);
    ASSERT_TRUE(Get<Rigidbody2D>(box).IsSleeping());
    heard.clear();
    Step(3);
    EXPECT_TRUE(heard.empty()) << "a sleeping pair gets no stay";
    Get<Rigidbody2D>(box).SetPosition(Vector2f(0.0f, 10.0f));
    Step(1);
    EXPECT_EQ(heard, pair("OnCollisionExit2D"));
    EXPECT_EQ(DefaultScene().contacts->GetRecordCount(), 0u);
}

TEST_F(Physics2DMessageTest, ACollisionEntersStaysWhileAwakeAndExits) { CheckEnterStaySleepAndExit(); }

TEST_F(Physics2DMessageTest, DisablingAColliderSendsItsExitsOnlyWhenTheSettingsAsk)
{
    for (const bool callbacksOnDisable : {false, true})
    {
        settings->m_CallbacksOnDisable = callbacksOnDisable;
        GameObject& box = Make("Box", {"Rigidbody2D", "BoxCollider2D", "MessageProbe2D"}, Vector3f(0.0f, 1.0f, 0.0f));
        GameObject& ground = Ground();
        Step(1);
        ASSERT_EQ(heard, std::vector<std::string>{"Box:OnCollisionEnter2D"});
        heard.clear();
        Get<BoxCollider2D>(ground).SetEnabled(false);
        EXPECT_EQ(heard, callbacksOnDisable ? std::vector<std::string>{"Box:OnCollisionExit2D"} : std::vector<std::string>{}) << callbacksOnDisable;
        Step(1);
        EXPECT_EQ(DefaultScene().contacts->GetRecordCount(), 0u);
        heard.clear();
        for (GameObject* go : {&ground, &box})
        {
            DestroyObjectHighLevel(go);
            made.pop_back();
        }
    }
}

TEST_F(Physics2DMessageTest, TheFilterDecidesWhichPairsTouch)
{
    struct Case
    {
        const char* what;
        void (*set)(Physics2DSettings&, PhysicsScene2D&, GameObject& ground, GameObject& box);
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"a dynamic box", [](Physics2DSettings&, PhysicsScene2D&, GameObject&, GameObject&) {}, {"Box:OnCollisionEnter2D"}},
        {"layers that ignore each other",
         [](Physics2DSettings& settings, PhysicsScene2D&, GameObject&, GameObject& box) {
             box.SetLayer(8);
             settings.SetLayerCollisionMask(8, ~1u);
             settings.SetLayerCollisionMask(0, ~(1u << 8));
         },
         {}},
        {"an ignored pair",
         [](Physics2DSettings&, PhysicsScene2D& scene, GameObject& ground, GameObject& box) {
             IgnoreCollision(scene, Get<BoxCollider2D>(ground), Get<BoxCollider2D>(box));
         },
         {}},
        {"two bodies that are not dynamic", [](Physics2DSettings&, PhysicsScene2D&, GameObject&, GameObject& box) { Get<Rigidbody2D>(box).SetBodyType(kRigidbodyKinematic); }, {}},
        {"a kinematic trigger over a static ground",
         [](Physics2DSettings&, PhysicsScene2D&, GameObject&, GameObject& box) {
             Get<Rigidbody2D>(box).SetBodyType(kRigidbodyKinematic);
             Get<BoxCollider2D>(box).SetIsTrigger(true);
         },
         {"Box:OnTriggerEnter2D"}},
    };
    for (const Case& c : cases)
    {
        GameObject& ground = Ground();
        GameObject& box = Make("Box", {"Rigidbody2D", "BoxCollider2D", "MessageProbe2D"}, Vector3f(0.0f, 0.9f, 0.0f));
        c.set(*settings, DefaultScene(), ground, box);
        Step(1);
        EXPECT_EQ(heard, c.heard) << c.what;
        heard.clear();
        for (GameObject* go : {&box, &ground})
        {
            DestroyObjectHighLevel(go);
            made.pop_back();
        }
        settings->ResetToDefaults();
        DefaultScene().ignoredPairs.clear();
    }
}

TEST_F(Physics2DMessageTest, ACollisionEnteredAndLeftBeforeTheReportExitsWithoutPoints) { CheckEnteredAndLeftBeforeTheReport(); }

TEST_F(Physics2DMessageTest, TheJobFormOfTheReportExitsACollisionEnteredAndLeftWithoutPoints)
{
    InJobForm([this] { CheckEnteredAndLeftBeforeTheReport(); });
}

void Physics2DMessageTest::CheckEnteredAndLeftBeforeTheReport()
{
    std::vector<int32_t> slots;
    gHeardSlots = &slots;
    Ground();
    GameObject& box = Make("Box", {"Rigidbody2D", "BoxCollider2D", "MessageProbe2D"}, Vector3f(0.0f, 0.9f, 0.0f));
    PhysicsScene2D& scene = DefaultScene();
    // Two world steps with no report between: the pair begins, then ends.
    manager->SyncTransforms();
    manager->StepWorld(scene, 8, 3, 0.02f);
    Get<Rigidbody2D>(box).SetPosition(Vector2f(0.0f, 10.0f));
    manager->StepWorld(scene, 8, 3, 0.02f);
    scene.contacts->ReportContacts(nullptr, true);
    gHeardSlots = nullptr;
    EXPECT_EQ(heard, (std::vector<std::string>{"Box:OnCollisionEnter2D", "Box:OnCollisionExit2D"}));
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_GT(slots[0], 0) << "the enter shows its points";
    EXPECT_EQ(slots[1], 0);
    EXPECT_EQ(scene.contacts->GetRecordCount(), 0u);
}

TEST_F(Physics2DMessageTest, TriggersAreSentBeforeCollisionsWithDestructionBarredAndNoReportFromInside)
{
    std::vector<bool> barred;
    gDestructionBarred = &barred;
    Ground();
    GameObject& sensor = Make("Sensor", {"BoxCollider2D", "MessageProbe2D"}, Vector3f(5.0f, 1.0f, 0.0f));
    Get<BoxCollider2D>(sensor).SetIsTrigger(true);
    // The box enters the sensor and the ground in one step; the ground hears nothing.
    GameObject& box = Make("Box", {"Rigidbody2D", "BoxCollider2D", "MessageProbe2D"}, Vector3f(5.0f, 0.9f, 0.0f));
    gReportAgain = DefaultScene().contacts;
    Step(1);
    gReportAgain = nullptr;
    gDestructionBarred = nullptr;
    // The trigger pair's lower instance ID hears first.
    const bool sensorFirst = Get<BoxCollider2D>(sensor).GetInstanceID() < Get<BoxCollider2D>(box).GetInstanceID();
    std::vector<std::string> expected{"Sensor:OnTriggerEnter2D", "Box:OnTriggerEnter2D"};
    if (!sensorFirst)
        std::swap(expected[0], expected[1]);
    expected.push_back("Box:OnCollisionEnter2D");
    EXPECT_EQ(heard, expected) << "a report from inside the sending sends nothing";
    EXPECT_EQ(barred, std::vector<bool>(expected.size(), true));
}

TEST_F(Physics2DMessageTest, TheJobFormOfTheReportSendsTheSameMessages)
{
    InJobForm([this] { CheckEnterStaySleepAndExit(); });
}

// A pair nobody hears keeps no points or impulses; heard from a later step on, it reports what
// a pair heard all along reports.
void Physics2DMessageTest::CheckAPairHeardLate()
{
    GameObject& ground = Make("Ground", {"BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Get<BoxCollider2D>(ground).SetSize(Vector2f(100.0f, 1.0f));
    const Quaternionf tilt(0.0f, 0.0f, std::sin(0.1f), std::cos(0.1f));
    GameObject& early = Make("Early", {"Rigidbody2D", "BoxCollider2D", "MessageProbe2D"}, Vector3f(-30.0f, 1.5f, 0.0f));
    GameObject& late = Make("Late", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(30.0f, 1.5f, 0.0f));
    TransformOf(early).SetRotation(tilt);
    TransformOf(late).SetRotation(tilt);
    Step(25);
    AddComponent(late, MessageProbe2D::GetTypeStatic());
    std::map<std::string, std::unique_ptr<ContactRecord2D>> collisions;
    gCollisions = &collisions;
    heard.clear();
    Step(1);
    gCollisions = nullptr;

    EXPECT_EQ(heard, (std::vector<std::string>{"Early:OnCollisionStay2D", "Late:OnCollisionStay2D"}));
    ASSERT_TRUE(collisions["Early"] && collisions["Late"]);
    const ContactRecord2D& a = *collisions["Early"];
    const ContactRecord2D& b = *collisions["Late"];
    ASSERT_EQ(a.slotCount, 1);
    ASSERT_EQ(b.slotCount, 1);
    const ContactSlot2D& sa = a.slots[0];
    const ContactSlot2D& sb = b.slots[0];
    ASSERT_GT(sa.pointCount, 0);
    ASSERT_EQ(sb.pointCount, sa.pointCount);
    EXPECT_NEAR(sb.normal.x, sa.normal.x, 1e-4f);
    EXPECT_NEAR(sb.normal.y, sa.normal.y, 1e-4f);
    for (int32_t i = 0; i < sa.pointCount; ++i)
    {
        EXPECT_NEAR(sb.points[i].x - sa.points[i].x, 60.0f, 1e-3f);
        EXPECT_NEAR(sb.points[i].y, sa.points[i].y, 1e-4f);
        EXPECT_NEAR(sb.separations[i], sa.separations[i], 1e-4f);
        EXPECT_NEAR(sb.relativeVelocities[i].x, sa.relativeVelocities[i].x, 1e-3f);
        EXPECT_NEAR(sb.relativeVelocities[i].y, sa.relativeVelocities[i].y, 1e-3f);
        EXPECT_NEAR(sb.tangentImpulses[i], sa.tangentImpulses[i], 1e-3f);
        // One step's impulses, not several steps' added up.
        EXPECT_GT(sa.normalImpulses[i], 0.0f);
        EXPECT_NEAR(sb.normalImpulses[i], sa.normalImpulses[i], 1e-3f * sa.normalImpulses[i] + 1e-5f);
    }
}

TEST_F(Physics2DMessageTest, APairHeardLateReportsWhatAPairHeardThroughoutReports) { CheckAPairHeardLate(); }

// The report jobs skip pairs known to be unheard; a listener added later must still be heard.
TEST_F(Physics2DMessageTest, TheJobFormOfTheReportHearsAPairHeardLate)
{
    InJobForm([this] { CheckAPairHeardLate(); });
}

TEST_F(Physics2DMessageTest, ABodyTypeChangeOrAShapeRebuildKeepsTheContactWithoutExitOrEnter)
{
    struct Case
    {
        const char* what;
        void (*change)(GameObject&);
    };
    const Case cases[] = {
        {"body type", [](GameObject& box) {
             Get<Rigidbody2D>(box).SetBodyType(kRigidbodyKinematic);
             Get<Rigidbody2D>(box).SetUseFullKinematicContacts(true);
         }},
        {"shape rebuild", [](GameObject& box) { Get<BoxCollider2D>(box).SetSize(Vector2f(1.0f, 1.2f)); }},
    };
    for (const Case& c : cases)
    {
        GameObject& ground = Ground();
        GameObject& box = Make("Box", {"Rigidbody2D", "BoxCollider2D", "MessageProbe2D"}, Vector3f(0.0f, 1.0f, 0.0f));
        Step(2);
        heard.clear();
        c.change(box);
        Step(1);
        EXPECT_EQ(heard, std::vector<std::string>{"Box:OnCollisionStay2D"}) << c.what;
        heard.clear();
        for (GameObject* go : {&box, &ground})
        {
            DestroyObjectHighLevel(go);
            made.pop_back();
        }
    }
}

TEST_F(Physics2DMessageTest, ATriggerEnteredAndLeftInOneStepReportsBoth)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& zone = Make("Zone", {"BoxCollider2D", "MessageProbe2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Get<BoxCollider2D>(zone).SetIsTrigger(true);
    GameObject& ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D", "MessageProbe2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Get<Rigidbody2D>(ball).SetVelocity(Vector2f(1000.0f, 0.0f)); // gone within the step
    Step(1);
    const bool zoneFirst = Get<BoxCollider2D>(zone).GetInstanceID() < Get<CircleCollider2D>(ball).GetInstanceID();
    const std::string first = zoneFirst ? "Zone:" : "Ball:", second = zoneFirst ? "Ball:" : "Zone:";
    EXPECT_EQ(heard, (std::vector<std::string>{first + "OnTriggerEnter2D", second + "OnTriggerEnter2D", first + "OnTriggerExit2D",
                                               second + "OnTriggerExit2D"}));
    EXPECT_EQ(DefaultScene().contacts->GetRecordCount(), 0u);
}

TEST_F(Physics2DMessageTest, APairKeepsAtMostThirtyTwoContacts)
{
    GameObject& ground = Ground();
    GameObject& comb = Make("Comb", {"Rigidbody2D", "PolygonCollider2D"}, Vector3f(0.0f, 0.8f, 0.0f));
    PolygonCollider2D& teeth = Get<PolygonCollider2D>(comb);
    teeth.SetPathCount(40);
    for (int i = 0; i < 40; ++i)
    {
        const float x = -9.5f + 0.48f * float(i);
        const Vector2f tooth[] = {{x, -0.2f}, {x + 0.2f, -0.2f}, {x + 0.2f, 0.2f}, {x, 0.2f}};
        teeth.SetPath(i, tooth, 4);
    }
    ASSERT_EQ(teeth.GetFixtures().size(), 40u);
    Step(30);
    ASSERT_EQ(DefaultScene().contacts->GetRecordCount(), 1u);
    const ContactRecord2D& record = DefaultScene().contacts->GetRecord(0);
    EXPECT_EQ(record.slotCount, 32);
    EXPECT_EQ(record.attachedCount, 32) << "the contacts past the cap are not tracked";
    EXPECT_TRUE(record.colliders[0] == &Get<BoxCollider2D>(ground) || record.colliders[1] == &Get<BoxCollider2D>(ground));
}

TEST_F(Physics2DMessageTest, TriggersEnterAndExit)
{
    GameObject& zone = Make("Zone", {"BoxCollider2D", "MessageProbe2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Get<BoxCollider2D>(zone).SetIsTrigger(true);
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D", "MessageProbe2D"}, Vector3f(-2.0f, 0.0f, 0.0f));
    Get<Rigidbody2D>(ball).SetVelocity(Vector2f(25.0f, 0.0f));
    Step(10);
    const bool zoneFirst = Get<BoxCollider2D>(zone).GetInstanceID() < Get<CircleCollider2D>(ball).GetInstanceID();
    const char* first = zoneFirst ? "Zone:" : "Ball:";
    const char* second = zoneFirst ? "Ball:" : "Zone:";
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard[0], std::string(first) + "OnTriggerEnter2D");
    EXPECT_EQ(heard[1], std::string(second) + "OnTriggerEnter2D");
    for (size_t i = 2; i + 2 < heard.size(); ++i)
        EXPECT_NE(heard[i].find("OnTriggerStay2D"), std::string::npos) << heard[i];
    EXPECT_EQ(heard[heard.size() - 2], std::string(first) + "OnTriggerExit2D");
    EXPECT_EQ(heard.back(), std::string(second) + "OnTriggerExit2D");
}
} // namespace

namespace
{
using Rigidbody2DTest = Physics2DSceneTest;

TEST_F(Rigidbody2DTest, MassDragAndGravityScaleFollowTheirRules)
{
    GameObject& go = Make("Body", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(go);
    rb.SetMass(0.0f);
    EXPECT_EQ(rb.GetMassValue(), 0.0001f);
    rb.SetMass(5.0f);
    EXPECT_FLOAT_EQ(rb.GetBody()->GetMass(), 5.0f);
    ScopedLogCapture log;
    rb.SetUseAutoMass(true);
    rb.SetMass(7.0f);
    EXPECT_EQ(log.Count("Mass cannot be set on the rigid-body when it is using auto-mass."), 1);
    EXPECT_EQ(rb.GetMassValue(), 5.0f);
    rb.SetUseAutoMass(false);

    rb.SetDrag(-3.0f);
    EXPECT_EQ(rb.GetDrag(), 0.0f);
    rb.SetDrag(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(rb.GetDrag(), 0.0f) << "a NaN drag takes the default";

    Step(100); // comes to rest asleep
    rb.SetAsleep(true);
    rb.SetGravityScale(1.0f);
    EXPECT_TRUE(rb.IsSleeping()) << "the same scale does not wake";
    rb.SetGravityScale(2.0f);
    EXPECT_FALSE(rb.IsSleeping());
}

TEST_F(Rigidbody2DTest, MovesRestoreTheVelocityTheyReplaced)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& go = Make("Mover", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(go);
    rb.SetVelocity(Vector2f(1.0f, 0.0f));
    rb.MovePosition(Vector2f(5.0f, 0.0f));
    rb.MovePosition(Vector2f(0.0f, 2.0f)); // the second target wins
    EXPECT_EQ(rb.GetVelocity(), Vector2f(1.0f, 0.0f)) << "the getter shows the velocity from before the move";
    rb.SetVelocity(Vector2f(0.0f, 3.0f)); // applied when the move ends
    rb.SetDrag(0.5f);
    EXPECT_EQ(rb.GetBody()->m_linearDamping, 0.0f) << "a move runs undamped";
    Step(1);
    EXPECT_NEAR(rb.GetPosition().x, 0.0f, 1e-4f);
    EXPECT_NEAR(rb.GetPosition().y, 2.0f, 1e-4f);
    EXPECT_EQ(rb.GetBody()->GetLinearVelocity().y, 3.0f);
    EXPECT_EQ(rb.GetBody()->m_linearDamping, 0.5f) << "the drag set during the move";

    rb.GetBody()->SetTransform(b2Vec2(0.0f, 0.0f), 10.0f * 0.017453292f);
    rb.MoveRotation(350.0f);
    EXPECT_NEAR(rb.GetBody()->GetAngularVelocity(), -20.0f * 0.017453292f / 0.02f, 1e-3f) << "the shorter way round";
}

TEST_F(Rigidbody2DTest, AForceAccumulatesAndAnImpulseChangesTheVelocityOverTheMass)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& go = Make("Pushed", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(go);
    rb.SetMass(4.0f);
    rb.AddForce(Vector2f(10.0f, 0.0f), 0);
    rb.AddForce(Vector2f(0.0f, 6.0f), 0);
    EXPECT_EQ(rb.GetBody()->m_force.x, 10.0f);
    EXPECT_EQ(rb.GetBody()->m_force.y, 6.0f);
    EXPECT_EQ(rb.GetVelocity(), Vector2f(0.0f, 0.0f));
    rb.AddForce(Vector2f(8.0f, -2.0f), 1);
    EXPECT_EQ(rb.GetVelocity(), Vector2f(2.0f, -0.5f));
    EXPECT_EQ(rb.GetBody()->m_torque, 0.0f);
}

TEST_F(Rigidbody2DTest, StartAsleepPutsOnlyABodyAtRestToSleep)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& still = Make("Still", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& moving = Make("Moving", {"Rigidbody2D"}, Vector3f(5.0f, 0.0f, 0.0f));
    Get<Rigidbody2D>(moving).SetVelocity(Vector2f(0.0f, 0.001f));
    for (GameObject* go : {&still, &moving})
    {
        Rigidbody2D& rb = Get<Rigidbody2D>(*go);
        ASSERT_FALSE(rb.IsSleeping());
        rb.SetSleepMode(2);
        EXPECT_NE(rb.GetBody()->m_flags & b2Body::e_startAsleepFlag, 0);
    }
    EXPECT_TRUE(Get<Rigidbody2D>(still).IsSleeping());
    EXPECT_FALSE(Get<Rigidbody2D>(moving).IsSleeping());
    Get<Rigidbody2D>(still).SetSleepMode(1);
    EXPECT_EQ(Get<Rigidbody2D>(still).GetBody()->m_flags & b2Body::e_startAsleepFlag, 0);
}

TEST_F(Rigidbody2DTest, ATeleportEndsAPendingMove)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& go = Make("Teleported", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(go);
    rb.SetVelocity(Vector2f(1.0f, 0.0f));
    rb.MovePosition(Vector2f(5.0f, 0.0f));
    rb.SetPosition(Vector2f(2.0f, 2.0f));
    EXPECT_FALSE(rb.GetMoveAndPose().movePositionPending);
    EXPECT_EQ(rb.GetBody()->GetLinearVelocity().x, 1.0f) << "the velocity from before the move is back";
    EXPECT_EQ(rb.GetPosition(), Vector2f(2.0f, 2.0f));
}

// A transform the animation moves in the physics update carries the body along without ending
// what a script asked of the body; one a script moves is a teleport, which ends a pending move.
TEST_F(Rigidbody2DTest, ATransformMovedByTheAnimationKeepsAPendingMove)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    const uint64_t animated = GetTransformChangeDispatch().GetSystemsInterestedIn(kTransformChangeAnimated);
    ASSERT_NE(animated, 0u);
    for (const bool byAnimation : {false, true})
    {
        SCOPED_TRACE(byAnimation);
        GameObject& go = Make("Moved", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
        manager->SyncTransforms();
        Rigidbody2D& rb = Get<Rigidbody2D>(go);
        rb.MovePosition(Vector2f(5.0f, 0.0f));
        ASSERT_TRUE(rb.GetMoveAndPose().movePositionPending);
        // As the animation writes a pose: the change marked, the hierarchy queued afterwards.
        TransformOf(go).SetLocalPositionWithChangeMask(Vector3f(2.0f, 3.0f, 0.0f), byAnimation ? animated : 0);
        TransformOf(go).QueueHierarchyForChangeDispatch();
        manager->SyncTransforms();
        EXPECT_EQ(rb.GetPosition(), Vector2f(2.0f, 3.0f));
        EXPECT_EQ(rb.GetMoveAndPose().movePositionPending, byAnimation);
    }
}

TEST_F(Rigidbody2DTest, ANonFiniteBodyIsResetToTheOriginAtRest)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& go = Make("Lost", {"Rigidbody2D"}, Vector3f(3.0f, 4.0f, 0.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(go);
    rb.SetVelocity(Vector2f(3.0f, 0.0f));
    rb.SetAngularDrag(0.0f);
    rb.GetBody()->m_angularVelocity = 1.0f;
    Step(1);
    rb.GetBody()->SetTransform(b2Vec2(std::numeric_limits<float>::infinity(), 0.0f), 0.0f);
    Step(1);
    EXPECT_EQ(TransformOf(go).GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(rb.GetVelocity(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(rb.GetBody()->GetAngularVelocity(), 0.0f);
}

TEST_F(Rigidbody2DTest, AStaticBodyHasNoParentRigidbody)
{
    GameObject& parent = Make("Parent", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& child = Make("Child", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f), &TransformOf(parent));
    Rigidbody2D& rb = Get<Rigidbody2D>(child);
    rb.UpdateParentRigidbody(nullptr);
    EXPECT_EQ(rb.GetParentRigidbody(), &Get<Rigidbody2D>(parent));
    rb.SetBodyType(kRigidbodyStatic);
    EXPECT_EQ(rb.GetParentRigidbody(), nullptr);
}

TEST_F(Rigidbody2DTest, RefreshingTheCollidersWakesABodyThatHasSome)
{
    GameObject& bare = Make("Bare", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& boxed = Make("Boxed", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(5.0f, 0.0f, 0.0f));
    for (GameObject* go : {&bare, &boxed})
    {
        Get<Rigidbody2D>(*go).SetAsleep(true);
        Get<Rigidbody2D>(*go).RefreshAttachedColliders();
    }
    EXPECT_TRUE(Get<Rigidbody2D>(bare).IsSleeping());
    EXPECT_FALSE(Get<Rigidbody2D>(boxed).IsSleeping());
}

TEST_F(Rigidbody2DTest, AStaticBodyRefusesMovesAndVelocity)
{
    GameObject& go = Make("Wall", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(go);
    rb.SetBodyType(kRigidbodyStatic);
    ScopedLogCapture log;
    rb.MovePosition(Vector2f(1.0f, 1.0f));
    rb.MoveRotation(10.0f);
    rb.SetVelocity(Vector2f(1.0f, 1.0f));
    rb.SetFreezeRotation(true);
    rb.AddForce(Vector2f(100.0f, 0.0f), 0);
    EXPECT_EQ(log.Count("Cannot use 'MovePosition' on a static body."), 1);
    EXPECT_EQ(log.Count("Cannot use 'MoveRotation' on a static body."), 1);
    EXPECT_EQ(log.Count("Cannot use 'velocity' on a static body."), 1);
    EXPECT_EQ(log.Count("Cannot use 'constraints' on a static body."), 1);
    EXPECT_EQ(rb.GetConstraints(), int32_t(kFreezeRotation)) << "the bit stays stored";
    EXPECT_EQ(rb.GetVelocity(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(rb.GetBody()->m_force.x, 0.0f);
}

// Root motion arrives as the animator's message, with a time manager whose frame step (1/50)
// differs from its fixed step (0.04) so that each is seen where it is used.
class RootMotion2DTest : public Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        Physics2DSceneTest::SetUp();
        time = testTime.emplace().Get();
        time->SetFixedDeltaTime(0.04f);
        time->ResetTime(true);
        settings->SetGravity(Vector2f(0.0f, -10.0f));
    }
    void TearDown() override
    {
        testTime.reset();
        Physics2DSceneTest::TearDown();
    }
    static Quaternionf AboutZ(float degrees)
    {
        const float half = degrees * 0.5f * 0.017453292f;
        return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
    }
    static void Send(GameObject& go, RootMotionData& motion)
    {
        MessageData data = MessageData::Record(MessageParameterTypes::RootMotionData, &motion);
        go.SendMessageAny(kOnAnimatorMoveBuiltin, data);
    }

    std::optional<ScopedTestTimeManager> testTime;
    TimeManager* time = nullptr;
};

TEST_F(RootMotion2DTest, ADynamicBodyTakesTheMotionAsVelocityInItsOwnFrame)
{
    GameObject& go = Make("Walker", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    TransformOf(go).SetRotation(AboutZ(90.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(go);
    rb.SetMass(2.0f);
    manager->SyncTransforms();
    rb.SetVelocity(Vector2f(2.0f, 3.0f));

    RootMotionData motion;
    motion.deltaPosition = Vector3f(0.1f, 0.2f, 0.0f); // (5, 10) per second at 50 frames
    motion.targetRotation = AboutZ(120.0f);
    motion.gravityWeight = 0.25f;
    Send(go, motion);
    // In the body's frame (turned 90 degrees) the motion is (10, -5) and the velocity (3, -2):
    // local (10, 0.25 * -2 + 0.75 * -5) = (10, -4.25), back in the world (4.25, 10).
    EXPECT_NEAR(rb.GetBody()->GetLinearVelocity().x, 4.25f, 1e-4f);
    EXPECT_NEAR(rb.GetBody()->GetLinearVelocity().y, 10.0f, 1e-4f);
    // Gravity (0, -10) x scale 1 x mass 2 x -(1 - 0.25) lifts by 15.
    EXPECT_NEAR(rb.GetBody()->m_force.x, 0.0f, 1e-5f);
    EXPECT_NEAR(rb.GetBody()->m_force.y, 15.0f, 1e-4f);
    // Turning from 90 to 120 degrees within the fixed step.
    EXPECT_NEAR(rb.GetBody()->GetAngularVelocity(), 30.0f * 0.017453292f / 0.04f, 1e-3f);
    EXPECT_TRUE(rb.GetMoveAndPose().moveRotationPending);
    EXPECT_TRUE(motion.didApply);

    // Applied once: a second delivery of the same record changes nothing.
    rb.GetBody()->m_linearVelocity = b2Vec2(0.0f, 0.0f);
    Send(go, motion);
    EXPECT_EQ(rb.GetBody()->GetLinearVelocity().x, 0.0f);
    EXPECT_EQ(rb.GetBody()->GetLinearVelocity().y, 0.0f);

    // Full gravity weight and no gravity scale: the vertical velocity stays, no force.
    rb.SetGravityScale(0.0f);
    rb.GetBody()->m_force = b2Vec2(0.0f, 0.0f);
    TransformOf(go).SetRotation(AboutZ(0.0f));
    manager->SyncTransforms();
    rb.SetVelocity(Vector2f(0.0f, -7.0f));
    RootMotionData upright;
    upright.deltaPosition = Vector3f(0.02f, 0.5f, 0.0f);
    upright.gravityWeight = 1.0f;
    Send(go, upright);
    EXPECT_NEAR(rb.GetBody()->GetLinearVelocity().x, 1.0f, 1e-5f);
    EXPECT_NEAR(rb.GetBody()->GetLinearVelocity().y, -7.0f, 1e-5f);
    EXPECT_EQ(rb.GetBody()->m_force.y, 0.0f);
}

TEST_F(RootMotion2DTest, AKinematicBodyIsPlacedAndAStaticOneIgnoresIt)
{
    GameObject& mover = Make("Platform", {"Rigidbody2D"}, Vector3f(1.0f, 2.0f, 0.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(mover);
    rb.SetBodyType(kRigidbodyKinematic);
    manager->SyncTransforms();
    RootMotionData motion;
    motion.deltaPosition = Vector3f(0.5f, -0.25f, 3.0f);                           // z has no meaning in the plane
    motion.targetRotation = AboutZ(-45.0f) * Quaternionf(0.0f, 0.0f, 0.0f, -1.0f); // w < 0: the same turn
    Send(mover, motion);
    EXPECT_NEAR(rb.GetBody()->GetPosition().x, 1.5f, 1e-5f);
    EXPECT_NEAR(rb.GetBody()->GetPosition().y, 1.75f, 1e-5f);
    EXPECT_NEAR(rb.GetBody()->GetAngle(), -45.0f * 0.017453292f, 1e-5f);
    EXPECT_EQ(rb.GetBody()->GetLinearVelocity().x, 0.0f) << "placed, not moved by velocity";
    EXPECT_TRUE(motion.didApply);

    GameObject& wall = Make("Wall", {"Rigidbody2D"}, Vector3f(4.0f, 0.0f, 0.0f));
    Get<Rigidbody2D>(wall).SetBodyType(kRigidbodyStatic);
    manager->SyncTransforms();
    RootMotionData ignored;
    ignored.deltaPosition = Vector3f(1.0f, 1.0f, 0.0f);
    Send(wall, ignored);
    EXPECT_EQ(Get<Rigidbody2D>(wall).GetBody()->GetPosition().x, 4.0f);
    EXPECT_FALSE(ignored.didApply);
}

// Rigidbody data from before the body type and constraints replaced two switches.
struct OldRigidbodyForm
{
    int version;
    bool fixedAngle = true, isKinematic = true;
    bool withSwitches = true;
    static const char* GetTypeString() { return "Rigidbody2D"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (withSwitches)
        {
            transfer.Transfer(fixedAngle, "m_FixedAngle");
            transfer.Transfer(isKinematic, "m_IsKinematic");
        }
    }
};

TEST_F(Rigidbody2DTest, StoredFormAndOldSwitches)
{
    GameObject& go = Make("Stored", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(go);
    StoredBytes expected;
    expected.Int32(0).UInt8(1).UInt8(0).UInt8(0).Pad();        // type, simulated, full kinematic, auto mass
    expected.Float(1.0f).Float(0.0f).Float(0.05f).Float(1.0f); // mass, drags, gravity scale
    expected.Int32(0).Int64(0);                                // material
    expected.Int32(0).Int32(1).Int32(0).Int32(0);              // interpolate, sleeping, detection, constraints
    std::vector<uint8_t> written = WriteObject(rb, kTransferSkipObjectLinks);
    EXPECT_EQ(written, expected.bytes);

    struct Case
    {
        int version;
        bool withSwitches;
        int32_t bodyType, constraints;
    };
    const Case cases[] = {
        {1, true, kRigidbodyKinematic, kFreezePositionX | kFreezeRotation},
        {3, true, kRigidbodyKinematic, 0},              // too new for the angle switch
        {1, false, kRigidbodyStatic, kFreezePositionX}, // nothing stored: the values stay
    };
    for (const Case& c : cases)
    {
        rb.SetBodyType(kRigidbodyStatic);
        rb.SetConstraints(kFreezePositionX);
        if (c.version == 3)
            rb.SetConstraints(0);
        OldRigidbodyForm old{c.version};
        old.withSwitches = c.withSwitches;
        TypeTree tree;
        BuildTypeTree(old, tree);
        ReadObjectConverting(rb, tree, WriteDirectBytes(old), kTransferSkipObjectLinks);
        EXPECT_EQ(int32_t(rb.GetBodyType()), c.bodyType) << c.version << c.withSwitches;
        EXPECT_EQ(rb.GetConstraints(), c.constraints) << c.version << c.withSwitches;
    }
}

TEST_F(Rigidbody2DTest, ConsistencyBringsEnumsAndValuesIntoRange)
{
    GameObject& go = Make("Checked", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(go);
    StoredBytes stored;
    stored.Int32(7).UInt8(1).UInt8(0).UInt8(0).Pad();
    stored.Float(std::numeric_limits<float>::quiet_NaN()).Float(-1.0f).Float(2e7f).Float(-3e7f);
    stored.Int32(0).Int64(0);
    stored.Int32(3).Int32(-1).Int32(2).Int32(0);
    ASSERT_EQ(ReadObject(rb, stored.bytes, kTransferSkipObjectLinks), stored.bytes.size());
    rb.CheckConsistency();
    EXPECT_EQ(rb.GetBodyType(), kRigidbodyDynamic);
    EXPECT_EQ(rb.GetMassValue(), 1.0f) << "NaN mass takes the default";
    EXPECT_EQ(rb.GetDrag(), 0.0f);
    EXPECT_EQ(rb.GetAngularDrag(), 1000000.0f);
    EXPECT_EQ(rb.GetGravityScale(), -1000000.0f);
    EXPECT_EQ(rb.GetInterpolation(), 0);

    // The body type's bound: 3 is kept (a static solver body), 4 is out of range.
    for (const auto& [storedType, loaded] : {std::pair<int32_t, int32_t>{3, 3}, {4, 0}})
    {
        std::memcpy(&stored.bytes[0], &storedType, sizeof(storedType));
        ASSERT_EQ(ReadObject(rb, stored.bytes, kTransferSkipObjectLinks), stored.bytes.size());
        rb.CheckConsistency();
        EXPECT_EQ(int32_t(rb.GetBodyType()), loaded);
    }
}
} // namespace

namespace
{
using PoseWriteBackTest = Physics2DSceneTest;

TEST_F(PoseWriteBackTest, AKinematicChildOfAnAwakeBodyFollowsItsTransform)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& parent = Make("Parent", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& child = Make("Child", {"Rigidbody2D"}, Vector3f(1.0f, 0.0f, 0.0f), &TransformOf(parent));
    Get<Rigidbody2D>(child).SetBodyType(kRigidbodyKinematic);
    Get<Rigidbody2D>(child).SetVelocity(Vector2f(0.0f, 50.0f)); // would carry it away if its body led
    Get<Rigidbody2D>(parent).SetVelocity(Vector2f(5.0f, 0.0f));
    Step(10);
    // The child rides along with its parent's transform; its body follows.
    EXPECT_NEAR(TransformOf(child).GetPosition().x, TransformOf(parent).GetPosition().x + 1.0f, 1e-4f);
    EXPECT_NEAR(TransformOf(child).GetPosition().y, 0.0f, 1e-4f);
    EXPECT_NEAR(Get<Rigidbody2D>(child).GetBody()->GetPosition().x, TransformOf(child).GetPosition().x, 1e-4f);
}

TEST_F(PoseWriteBackTest, AKinematicChildOfASleepingBodyLeadsItsTransform)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& parent = Make("Parent", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& child = Make("Child", {"Rigidbody2D"}, Vector3f(1.0f, 0.0f, 0.0f), &TransformOf(parent));
    Get<Rigidbody2D>(child).SetBodyType(kRigidbodyKinematic);
    Get<Rigidbody2D>(child).SetVelocity(Vector2f(0.0f, 5.0f));
    Get<Rigidbody2D>(parent).GetBody()->Sleep();
    Step(10);
    ASSERT_TRUE(Get<Rigidbody2D>(parent).IsSleeping());
    EXPECT_NEAR(TransformOf(child).GetPosition().y, 1.0f, 1e-4f) << "the body's pose is written to the transform";
}

TEST_F(PoseWriteBackTest, ASleepingStaticBodyIsWrittenBackOnlyBelowTheRoot)
{
    GameObject& holder = Make("Holder", {}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& root = Make("Root", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& nested = Make("Nested", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f), &TransformOf(holder));
    for (GameObject* go : {&root, &nested})
        Get<Rigidbody2D>(*go).SetBodyType(kRigidbodyStatic);
    Step(1);
    for (GameObject* go : {&root, &nested})
    {
        Rigidbody2D& rb = Get<Rigidbody2D>(*go);
        // Moved behind the transform's back: only a write-back shows it.
        rb.GetBody()->SetTransform(b2Vec2(2.0f, 3.0f), 0.0f);
        ASSERT_FALSE(rb.GetBody()->IsAwake());
    }
    Step(1);
    EXPECT_EQ(TransformOf(root).GetPosition(), Vector3f(0.0f, 0.0f, 0.0f)) << "depth 0: skipped";
    EXPECT_EQ(TransformOf(nested).GetPosition(), Vector3f(2.0f, 3.0f, 0.0f)) << "depth 1: written back";
}

TEST_F(PoseWriteBackTest, TooDeepAHierarchyLogsOnceAndSharesTheLastBucket)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    Transform* parent = nullptr;
    for (int depth = 0; depth < 70; ++depth)
        parent = &TransformOf(Make("Link", {}, Vector3f(0.0f, 0.0f, 0.0f), parent));
    ScopedLogCapture log;
    GameObject& deep = Make("Deep", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f), parent);
    EXPECT_EQ(log.Count("Rigidbody2D hierarchy too deep to perform ordering.  Nested Rigidbody2D might not update in the correct order."), 1);
    Get<Rigidbody2D>(deep).SetVelocity(Vector2f(1.0f, 0.0f));
    Step(5);
    EXPECT_NEAR(TransformOf(deep).GetPosition().x, 0.1f, 1e-4f) << "still written back";
}

TEST_F(PoseWriteBackTest, OnlyARealMoveOfAnInterpolatedTransformIsATeleport)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& go = Make("Smooth", {"Rigidbody2D"}, Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& rb = Get<Rigidbody2D>(go);
    rb.SetInterpolation(kInterpolate);
    rb.SetVelocity(Vector2f(1.0f, 0.0f));
    Step(3);
    ASSERT_TRUE(rb.GetMoveAndPose().poseValid);
    // The manager's own pose written again (within 1e-4) is not a move.
    const Vector3f shown = rb.GetMoveAndPose().current.position;
    TransformOf(go).SetPosition(Vector3f(shown.x + 0.00005f, shown.y, shown.z));
    manager->SyncTransforms();
    EXPECT_TRUE(rb.GetMoveAndPose().poseValid);
    TransformOf(go).SetPosition(Vector3f(shown.x + 0.01f, shown.y, shown.z));
    manager->SyncTransforms();
    EXPECT_FALSE(rb.GetMoveAndPose().poseValid);
    EXPECT_NEAR(rb.GetBody()->GetPosition().x, shown.x + 0.01f, 1e-6f);
    EXPECT_EQ(rb.GetMoveAndPose().previous.position.x, rb.GetMoveAndPose().lastSimulated.position.x);
}

// Steps the world again from inside a collision message.
std::vector<bool>* gInnerResults = nullptr;
void SimulateFromCallback(void*, int32_t, MessageData&)
{
    if (gInnerResults == nullptr)
        return;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    gInnerResults->push_back(manager->Simulate(*manager->FindPhysicsScene(manager->GetDefaultPhysicsScene()), 0.02f));
}
} // namespace

class ReentrantProbe2D : public Behaviour
{
    VX_DECLARE_OBJECT(ReentrantProbe2D, Behaviour)
public:
    ReentrantProbe2D(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    static void Register() { GetMessageHandlerTable().RegisterHandler(GetTypeStatic(), kCollisionEnter2D, &SimulateFromCallback, &MessageParameterTypes::Collision2D); }
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(ReentrantProbe2D, "ReentrantProbe2D", 900852, kTypeFlagsNone, info.initCallback = &ReentrantProbe2D::Register);

namespace
{
TEST_F(PoseWriteBackTest, ASimulateFromAPhysicsCallbackIsRefused)
{
    std::vector<bool> inner;
    gInnerResults = &inner;
    Ground();
    Make("Box", {"Rigidbody2D", "BoxCollider2D", "ReentrantProbe2D"}, Vector3f(0.0f, 1.0f, 0.0f));
    ScopedLogCapture log;
    Step(1);
    gInnerResults = nullptr;
    EXPECT_EQ(inner, std::vector<bool>{false});
    EXPECT_EQ(log.Count("2D Physics Simulate(...) was called from a physics callback."), 1);
}
} // namespace
