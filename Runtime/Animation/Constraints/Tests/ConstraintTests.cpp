// Constraint records, their solve worked by hand from the sources' world transforms, the
// manager's ordering into groups, and the per-frame update over a small scene.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Animation/Constraints/ConstraintComponent.h"
#include "Runtime/Animation/Constraints/ConstraintManager.h"
#include "Runtime/Animation/Constraints/ConstraintSolve.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

// A behaviour offering the constraint interface, as the engine's constraint components would.
class TestConstraint : public Behaviour, public IConstraint
{
    VX_DECLARE_OBJECT(TestConstraint, Behaviour)
public:
    TestConstraint(MemLabelId label, CreationMode mode) : Behaviour(label, mode), node(this) {}
    void AddToManager() override { GetConstraintManager().AddBehaviour(node, 0); }
    void RemoveFromManager() override { GetConstraintManager().RemoveBehaviour(node); }

    ConstraintComponentKind GetConstraintComponentKind() const override { return kind; }
    float GetWeight() const override { return weight; }
    bool IsConstraintActive() const override { return active; }
    bool AppliesOffsets() const override { return appliesOffsets; }
    const dynamic_array<ConstraintSource>& GetSources() const override { return sources; }
    int32_t GetEvaluationMode() const override { return mode; }
    const ConstraintComponentFields& GetFields() const override { return fields; }

    void AddSource(Transform& t, float w) { sources.push_back(ConstraintSource{PPtr<Transform>(&t), w}); }

    ConstraintComponentKind kind = ConstraintComponentKind::Position;
    float weight = 1.0f;
    bool active = true;
    bool appliesOffsets = true;
    int32_t mode = 0;
    dynamic_array<ConstraintSource> sources{kMemDynamicArray};
    ConstraintComponentFields fields;
    BehaviourListNode node;
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(TestConstraint, "TestConstraint", 911401, kTypeFlagsNone);

namespace
{
const float kHalf = std::sqrt(0.5f);

void ExpectVec(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Equal as rotations: q and -q are the same turn.
void ExpectRotation(const Quaternionf& actual, const Quaternionf& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(std::fabs(Dot(actual, expected)), 1.0f, tolerance) << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
}

class ConstraintTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ExecuteRuntimeInitializations(); }
    void TearDown() override
    {
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            DestroyObjectHighLevel(*it);
    }
    Transform& Make(const char* name, Transform* parent = nullptr, Vector3f position = Vector3f(0, 0, 0))
    {
        const char* classes[] = {"Transform", nullptr};
        GameObject& go = CreateGameObject(name, classes);
        Transform& t = *go.QueryComponent<Transform>();
        if (parent)
            t.SetParent(parent);
        else
            roots.push_back(&go);
        t.SetLocalPosition(position);
        return t;
    }
    TestConstraint& Constrain(Transform& t, ConstraintComponentKind kind)
    {
        GameObject& go = t.GetGameObject();
        TestConstraint* c = go.QueryComponent<TestConstraint>() == nullptr ? static_cast<TestConstraint*>(AddComponent(go, TestConstraint::GetTypeStatic())) : nullptr;
        if (c == nullptr)
        {
            // The component rules allow one of a class; a second joins directly (not the manager).
            c = CreateObjectFromCode<TestConstraint>();
            go.AddComponentInternal(c);
        }
        c->kind = kind;
        return *c;
    }
    // The record's result, solved from a record built as the manager builds it.
    struct Solved
    {
        TransformTRS local;
        int32_t channels = 0;
    };
    static Solved Solve(const ConstraintJobData& d)
    {
        ConstraintJobBatch batch;
        batch.records.push_back(d);
        batch.ResetResults();
        SolveConstraintRecord(batch.records[0], batch.solvedLocal[0], batch.solvedChannels[0]);
        return Solved{batch.solvedLocal[0], batch.solvedChannels[0]};
    }
    static Solved Solve(TestConstraint& c)
    {
        ConstraintJobData d;
        BuildConstraintJobData(c, c, d);
        return Solve(d);
    }
    static dynamic_array<dynamic_array<ConstraintOrderEntry>> Order(std::vector<TestConstraint*> list)
    {
        dynamic_array<ConstraintOrderEntry> entries(kMemDynamicArray);
        for (TestConstraint* c : list)
            entries.push_back(ConstraintOrderEntry{0, c, c});
        return OrderConstraints(entries);
    }
    std::vector<GameObject*> roots;
};
} // namespace

TEST_F(ConstraintTest, RecordsTakeWeightsOffsetsAndAxesByTheEvaluationMode)
{
    Transform& source = Make("Source");
    Transform& target = Make("Target");
    TestConstraint& c = Constrain(target, ConstraintComponentKind::Position);
    c.AddSource(source, 1.0f);
    c.fields.atRest = Vector3f(1, 2, 3);
    c.fields.offset = Vector3f(4, 5, 6);
    c.fields.affectedAxes = 0xFD; // y off; bits above z ignored
    struct Case
    {
        ConstraintComponentKind kind;
        float weight;
        bool applies;
        int32_t mode;
        float weightOut;
        Vector3f atRest, offset;
        int32_t axes;
    } cases[] = {
        {ConstraintComponentKind::Position, 1.5f, true, 0, 1.0f, {1, 2, 3}, {4, 5, 6}, 5},
        {ConstraintComponentKind::Position, -0.5f, false, 0, 0.0f, {1, 2, 3}, {0, 0, 0}, 7},
        {ConstraintComponentKind::Position, 0.25f, true, 2, 1.0f, {0, 0, 0}, {0, 0, 0}, 7},
        {ConstraintComponentKind::Position, 0.25f, false, 3, 0.25f, {0, 0, 0}, {4, 5, 6}, 7},
        {ConstraintComponentKind::LookAt, 1.5f, true, 0, 1.5f, {1, 2, 3}, {4, 5, 6}, 7},
        {ConstraintComponentKind::LookAt, 1.5f, false, 3, 1.5f, {0, 0, 0}, {4, 5, 6}, 7},
    };
    for (const Case& k : cases)
    {
        c.kind = k.kind;
        c.weight = k.weight;
        c.appliesOffsets = k.applies;
        c.mode = k.mode;
        ConstraintJobData d;
        BuildConstraintJobData(c, c, d);
        SCOPED_TRACE(testing::Message() << "weight " << k.weight << " mode " << k.mode);
        EXPECT_EQ(d.weight, k.weightOut);
        const bool position = k.kind == ConstraintComponentKind::Position;
        EXPECT_EQ(d.kind, position ? kConstraintPosition : kConstraintAim);
        EXPECT_EQ(position ? d.translationAtRest : d.rotationAtRest, k.atRest);
        EXPECT_EQ(position ? d.translationOffset : d.rotationOffset, k.offset);
        EXPECT_EQ(position ? d.translationAxes : d.rotationAxes, k.axes);
        EXPECT_EQ(d.sources.size(), 1u);
        EXPECT_EQ(d.sourceRotationOffsets.size(), 1u) << "zero-filled to the sources";
        EXPECT_EQ(d.constrained, target.GetTransformAccess());
    }
    // A parent constraint's rotation axes are bits 3-5.
    c.kind = ConstraintComponentKind::Parent;
    c.mode = 0;
    c.appliesOffsets = true;
    c.fields.affectedAxes = 0x31; // translation x, rotation y and z
    ConstraintJobData d;
    BuildConstraintJobData(c, c, d);
    EXPECT_EQ(d.translationAxes, 1);
    EXPECT_EQ(d.rotationAxes, 6);
}

TEST_F(ConstraintTest, PositionsAreTheWeightedSourcesInTheParentsSpace)
{
    Transform& a = Make("A", nullptr, Vector3f(4, 2, 0));
    Transform& b = Make("B", nullptr, Vector3f(0, 8, 4));
    Transform& parent = Make("Parent", nullptr, Vector3f(1, 0, 0));
    parent.SetLocalScale(Vector3f(2, 2, 2));
    Transform& target = Make("Target", &parent);
    TestConstraint& c = Constrain(target, ConstraintComponentKind::Position);

    // One source keeps its stored weight: half its world position, then into the parent's space.
    c.AddSource(a, 0.5f);
    Solved s = Solve(c);
    EXPECT_EQ(s.channels, kConstraintChannelPosition);
    ExpectVec(s.local.GetPosition(), Vector3f((2 - 1) / 2.0f, 1 / 2.0f, 0));

    // Weights 1 and 3 become 0.25 and 0.75: (1, 6.5, 3) in the world.
    c.sources.clear();
    c.AddSource(a, 1.0f);
    c.AddSource(b, 3.0f);
    s = Solve(c);
    ExpectVec(s.local.GetPosition(), Vector3f((1 - 1) / 2.0f, 3.25f, 1.5f));

    // Axes mask 0 keeps the current value, with the channel still solved; an offset and a
    // weight of one half blend from the rest value.
    c.fields.affectedAxes = 0;
    target.SetLocalPosition(Vector3f(7, 8, 9));
    s = Solve(c);
    EXPECT_EQ(s.channels, kConstraintChannelPosition);
    ExpectVec(s.local.GetPosition(), Vector3f(7, 8, 9));
    c.fields.affectedAxes = 2; // y only
    ExpectVec(Solve(c).local.GetPosition(), Vector3f(7, 3.25f, 9));
    c.fields.affectedAxes = 7;
    c.fields.atRest = Vector3f(2, 2, 2);
    c.fields.offset = Vector3f(1, 0, 0);
    c.weight = 0.5f;
    s = Solve(c);
    ExpectVec(s.local.GetPosition(), Vector3f(2 + (0 + 1 - 2) * 0.5f, 2 + (3.25f - 2) * 0.5f, 2 + (1.5f - 2) * 0.5f));
}

TEST_F(ConstraintTest, RestValuesStandInForNoSourcesOrNoWeight)
{
    Transform& a = Make("A", nullptr, Vector3f(4, 2, 0));
    Transform& target = Make("Target");
    TestConstraint& c = Constrain(target, ConstraintComponentKind::Parent);
    c.AddSource(a, 0.0f);
    c.fields.translationAtRest = Vector3f(1, 2, 3);
    c.fields.rotationAtRest = Vector3f(0, 90, 0);
    Solved s = Solve(c);
    EXPECT_EQ(s.channels, kConstraintChannelPosition | kConstraintChannelRotation);
    ExpectVec(s.local.GetPosition(), Vector3f(1, 2, 3));
    ExpectRotation(s.local.GetRotation(), Quaternionf(0, kHalf, 0, kHalf));

    ConstraintJobData d;
    d.kind = kConstraintScale;
    d.scaleAtRest = Vector3f(2, 3, 4);
    s = Solve(d);
    EXPECT_EQ(s.channels, kConstraintChannelScale);
    ExpectVec(s.local.GetScale(), Vector3f(2, 3, 4));

    // Kind 5 is no kind: nothing solved, the slot left at its start.
    d.kind = 5;
    d.sources.push_back(a.GetTransformAccess());
    d.sourceWeights.push_back(1.0f);
    d.constrained = target.GetTransformAccess();
    s = Solve(d);
    EXPECT_EQ(s.channels, 0);
    ExpectVec(s.local.GetScale(), Vector3f(1, 1, 1));
}

TEST_F(ConstraintTest, RotationsBlendSourcesAboveTheThresholdAndParentsTakeTheirOffsets)
{
    Transform& turned = Make("Turned");
    turned.SetLocalRotation(Quaternionf(0, kHalf, 0, kHalf)); // 90 degrees about y
    Transform& target = Make("Target");
    TestConstraint& c = Constrain(target, ConstraintComponentKind::Rotation);
    c.AddSource(turned, 1e-7f);
    Solved s = Solve(c);
    EXPECT_EQ(s.channels, kConstraintChannelRotation);
    ExpectRotation(s.local.GetRotation(), Quaternionf(0, 0, 0, 1)); // the only source is below 1e-6

    c.sources[0].weight = 1.0f;
    c.fields.offset = Vector3f(0, 90, 0);
    ExpectRotation(Solve(c).local.GetRotation(), Quaternionf(0, 1, 0, 0)); // 90 + 90 degrees

    // A parent constraint: the source's frame carries the offset (0, 0, 1) to (1, 0, 0).
    TestConstraint& p = Constrain(Make("Follower"), ConstraintComponentKind::Parent);
    p.AddSource(turned, 1.0f);
    p.fields.translationOffsets.push_back(Vector3f(0, 0, 1));
    p.fields.rotationOffsets.push_back(Vector3f(0, -90, 0));
    s = Solve(p);
    EXPECT_EQ(s.channels, kConstraintChannelPosition | kConstraintChannelRotation);
    ExpectVec(s.local.GetPosition(), Vector3f(1, 0, 0));
    ExpectRotation(s.local.GetRotation(), Quaternionf(0, 0, 0, 1));
}

TEST_F(ConstraintTest, ScaleRotationAndParentConstraintsDriveOnlyTheirAffectedAxes)
{
    Transform& source = Make("Source", nullptr, Vector3f(4, 2, 0));
    source.SetLocalScale(Vector3f(2, 3, 4));
    source.SetLocalRotation(Quaternionf(0, kHalf, 0, kHalf)); // 90 degrees about y
    Transform& target = Make("Target", nullptr, Vector3f(7, 8, 9));
    target.SetLocalScale(Vector3f(5, 5, 5));

    // One component, its kind changed between the solves.
    TestConstraint& c = Constrain(target, ConstraintComponentKind::Scale);
    c.fields.offset = Vector3f(1, 1, 1);
    c.AddSource(source, 1.0f);
    c.fields.affectedAxes = 1 | 4; // x and z
    ExpectVec(Solve(c).local.GetScale(), Vector3f(2, 5, 4));

    c.kind = ConstraintComponentKind::Rotation;
    c.fields.offset = Vector3f(0, 0, 0);
    c.fields.affectedAxes = 1; // x only: the turn about y is not taken
    ExpectRotation(Solve(c).local.GetRotation(), Quaternionf(0, 0, 0, 1));
    c.fields.affectedAxes = 2;
    ExpectRotation(Solve(c).local.GetRotation(), Quaternionf(0, kHalf, 0, kHalf));

    TestConstraint& parent = c;
    parent.kind = ConstraintComponentKind::Parent;
    parent.fields.translationOffsets.push_back(Vector3f(0, 0, 0));
    parent.fields.rotationOffsets.push_back(Vector3f(0, 0, 0));
    parent.fields.affectedAxes = 8 | 16 | 32; // rotation only
    Solved s = Solve(parent);
    ExpectVec(s.local.GetPosition(), Vector3f(7, 8, 9));
    ExpectRotation(s.local.GetRotation(), Quaternionf(0, kHalf, 0, kHalf));
    parent.fields.affectedAxes = 1 | 2 | 4; // translation only
    s = Solve(parent);
    ExpectVec(s.local.GetPosition(), Vector3f(4, 2, 0));
    ExpectRotation(s.local.GetRotation(), Quaternionf(0, 0, 0, 1));
}

TEST_F(ConstraintTest, ScalesAreGeometricMeansWithTheSignOfAnOddCountOfNegatives)
{
    Transform& a = Make("A");
    a.SetLocalScale(Vector3f(-2, 3, 1));
    Transform& b = Make("B");
    b.SetLocalScale(Vector3f(-8, 12, 1));
    Transform& target = Make("Target");
    TestConstraint& c = Constrain(target, ConstraintComponentKind::Scale);
    c.fields.offset = Vector3f(1, 1, 1);
    c.AddSource(a, 1.0f);
    Solved s = Solve(c);
    EXPECT_EQ(s.channels, kConstraintChannelScale);
    ExpectVec(s.local.GetScale(), Vector3f(-2, 3, 1));
    // Two negative x scales: sqrt(2 * 8) = 4, positive; sqrt(3 * 12) = 6.
    c.AddSource(b, 1.0f);
    ExpectVec(Solve(c).local.GetScale(), Vector3f(4, 6, 1), 1e-4f);
    // The offset keeps its sign only for an odd count of sources: with two, -1 counts as 1.
    c.fields.offset = Vector3f(-1, 1, 1);
    ExpectVec(Solve(c).local.GetScale(), Vector3f(4, 6, 1), 1e-4f);
}

TEST_F(ConstraintTest, AimTurnsTheAimVectorOntoTheTargetAndDegenerateDirectionsGiveTheIdentity)
{
    Transform& ahead = Make("Ahead", nullptr, Vector3f(5, 0, 0));
    Transform& target = Make("Target");
    TestConstraint& c = Constrain(target, ConstraintComponentKind::Aim);
    c.fields.aimVector = Vector3f(0, 0, 1);
    c.fields.upVector = Vector3f(0, 1, 0);
    c.fields.worldUpType = kWorldUpScene;
    c.AddSource(ahead, 1.0f);
    // +z turned onto +x is 90 degrees about y, and scene up is already up.
    Solved s = Solve(c);
    EXPECT_EQ(s.channels, kConstraintChannelRotation);
    ExpectRotation(s.local.GetRotation(), Quaternionf(0, kHalf, 0, kHalf));
    EXPECT_NEAR(RotateVectorByQuat(s.local.GetRotation(), Vector3f(0, 0, 1)).x, 1.0f, 1e-5f);

    // World up along the aim direction: no second turn.
    c.fields.worldUpType = kWorldUpVector;
    c.fields.worldUpVector = Vector3f(1, 0, 0);
    ExpectRotation(Solve(c).local.GetRotation(), Quaternionf(0, kHalf, 0, kHalf));

    // The target on the constrained position: no direction, no turn.
    c.sources.clear();
    c.AddSource(target, 1.0f);
    ExpectRotation(Solve(c).local.GetRotation(), Quaternionf(0, 0, 0, 1));

    EXPECT_EQ(FromToRotation(Vector3f(1, 0, 0), Vector3f(1, 0, 0)), Quaternionf(0, 0, 0, 1));
    ExpectRotation(FromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0)), Quaternionf(0, 0, 1, 0)); // the half turn's axis comes from y
}

TEST_F(ConstraintTest, OrderingRunsDependenciesAndChildrenFirst)
{
    Transform& elsewhere = Make("Elsewhere", nullptr, Vector3f(1, 0, 0));
    // Two constraints on one game object: keys 2 and 1, in list order.
    Transform& one = Make("One");
    TestConstraint& first = Constrain(one, ConstraintComponentKind::Position);
    TestConstraint& second = Constrain(one, ConstraintComponentKind::Rotation);
    first.AddSource(elsewhere, 1.0f);
    second.AddSource(elsewhere, 1.0f);
    auto groups = Order({&first, &second});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0][0].constraint, &first);
    EXPECT_EQ(groups[0][0].key, 2);
    EXPECT_EQ(groups[1][0].constraint, &second);

    // P follows a transform that Q moves: Q runs first.
    Transform& moved = Make("Moved");
    Transform& follower = Make("Follower");
    TestConstraint& q = Constrain(moved, ConstraintComponentKind::Position);
    q.AddSource(elsewhere, 1.0f);
    TestConstraint& p = Constrain(follower, ConstraintComponentKind::Position);
    p.AddSource(moved, 1.0f);
    groups = Order({&p, &q});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0][0].constraint, &q);
    EXPECT_EQ(groups[0][0].key, 2);
    EXPECT_EQ(groups[1][0].constraint, &p);

    // A parent over two children: keys 3, 1 and 1; the children share a group.
    Transform& parent = Make("Parent");
    Transform& left = Make("Left", &parent);
    Transform& right = Make("Right", &parent);
    TestConstraint& top = Constrain(parent, ConstraintComponentKind::Position);
    TestConstraint& l = Constrain(left, ConstraintComponentKind::Position);
    TestConstraint& r = Constrain(right, ConstraintComponentKind::Position);
    for (TestConstraint* c : {&top, &l, &r})
        c->AddSource(elsewhere, 1.0f);
    groups = Order({&l, &top, &r});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].size(), 1u);
    EXPECT_EQ(groups[0][0].constraint, &top);
    EXPECT_EQ(groups[0][0].key, 3);
    EXPECT_EQ(groups[1].size(), 2u);
}

TEST_F(ConstraintTest, TheUpdateWritesSolvedPosesAndQueuesNothingForAnUnchangedOne)
{
    GetConstraintManager().Update(); // nothing gathered: returns at once
    Transform& source = Make("Source", nullptr, Vector3f(3, 0, 0));
    Transform& mover = Make("Mover");
    Transform& follower = Make("Follower");
    TestConstraint& toSource = Constrain(mover, ConstraintComponentKind::Position);
    toSource.AddSource(source, 1.0f);
    TestConstraint& toMover = Constrain(follower, ConstraintComponentKind::Position);
    toMover.AddSource(mover, 1.0f);
    toMover.fields.offset = Vector3f(0, 1, 0);
    TestConstraint& idle = Constrain(Make("Idle"), ConstraintComponentKind::Position);
    idle.AddSource(source, 1.0f);
    idle.active = false;

    // The mover is solved in the earlier group, so the follower sees where it went this frame.
    GetConstraintManager().Update();
    ExpectVec(mover.GetLocalPosition(), Vector3f(3, 0, 0));
    ExpectVec(follower.GetLocalPosition(), Vector3f(3, 1, 0));
    ExpectVec(idle.GetGameObject().QueryComponent<Transform>()->GetLocalPosition(), Vector3f(0, 0, 0));

    TransformHierarchy& h = *follower.GetTransformAccess().hierarchy;
    h.positionSystems = 1;
    h.systemInterested[follower.GetTransformAccess().index] = ~uint64_t(0);
    h.combinedSystemChanged = 0;
    GetConstraintManager().Update();
    EXPECT_EQ(h.combinedSystemChanged, 0u) << "the same pose raises nothing";

    // A destroyed only source leaves the rest value.
    toMover.fields.atRest = Vector3f(0, 0, 5);
    GameObject* moverObject = &mover.GetGameObject();
    roots.erase(std::find(roots.begin(), roots.end(), moverObject));
    DestroyObjectHighLevel(moverObject);
    GetConstraintManager().Update();
    ExpectVec(follower.GetLocalPosition(), Vector3f(0, 0, 5));
    EXPECT_NE(h.combinedSystemChanged & 1, 0u);
}

TEST_F(ConstraintTest, TheManagersUpdateSitsInItsPlayerLoopSlotUntilCleanUp)
{
    PlayerLoopUpdateFunction*& slot = GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreLateUpdate_ConstraintManagerUpdate);
    InitializeConstraintManager();
    ASSERT_NE(slot, nullptr);
    Transform& source = Make("Source", nullptr, Vector3f(0, 4, 0));
    Transform& target = Make("Target");
    Constrain(target, ConstraintComponentKind::Position).AddSource(source, 1.0f);
    slot();
    ExpectVec(target.GetLocalPosition(), Vector3f(0, 4, 0));
    for (GameObject* go : roots)
        DestroyObjectHighLevel(go);
    roots.clear();
    CleanupConstraintManager();
    EXPECT_EQ(slot, nullptr);
}
