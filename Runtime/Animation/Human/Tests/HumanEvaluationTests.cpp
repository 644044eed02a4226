#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/Evaluation/AnimationMemory.h"
#include "Runtime/Animation/Human/Hand.h"
#include "Runtime/Animation/Human/HumanEvaluation.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/MuscleSpace.h"
#include "Runtime/Animation/Human/Tests/HumanFixture.h"

using namespace human;

namespace
{
float4 AxisAngle(float x, float y, float z, float angle)
{
    return float4(x * std::sin(angle / 2), y * std::sin(angle / 2), z * std::sin(angle / 2), std::cos(angle / 2));
}
void ExpectNear(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

struct Character
{
    tessik::memory::ChainedAllocator allocator{kMemAnimation};
    AvatarConstant* constant = nullptr;
    AvatarHumanOutput* output = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarMemory memory;
    AvatarInput input;

    Character()
    {
        std::map<uint32_t, core::string> paths;
        std::string problem;
        constant = BuildAvatarConstant(HumanoidRig(), allocator, paths, problem);
        output = CreateAvatarHumanOutput(*constant, allocator);
        workspace = CreateAvatarWorkspace(*constant, allocator);
    }
    // The avatar node's global from the output's locals.
    xform Global(int32_t node) const
    {
        xform g = output->m_SkeletonPoseOutput->m_X[node];
        for (int32_t p = constant->m_AvatarSkeleton->m_Node[node].m_ParentId; p != -1; p = constant->m_AvatarSkeleton->m_Node[p].m_ParentId)
            g = XformMul(output->m_SkeletonPoseOutput->m_X[p], g);
        return g;
    }
    void Run()
    {
        HumanEvaluateToSkeleton(*constant, input, *output, memory, *workspace, false);
        HumanSolveIK(*constant, *output, *workspace, false);
        HumanWriteSkeleton(*constant, *output, *workspace);
    }
};
} // namespace

TEST(HumanEvaluation, TheWriteBackPlacesBonesThroughNodesThatAreNotBones)
{
    Character c;
    HumanPose& pose = c.output->m_HumanPose[0];
    pose.m_RootX.t = float4(0, 1.2f, 0, 0);
    pose.m_DoFArray[2] = 0.5f; // spine twist
    HumanPoseCopy(c.output->m_HumanPose[1], pose);
    c.Run();
    // "Rig" keeps its default; the spine turns by its twist relative to the hips.
    ExpectNear(c.output->m_SkeletonPoseOutput->m_X[1].t, float4(0.5f, 0, 0, 0), 0.0f);
    ExpectNear(c.output->m_SkeletonPoseOutput->m_X[9].q, AxisAngle(1, 0, 0, 0.5f), 1e-5f);
    // The body's centre lands on the pose's root: the hips sit where the human skeleton put them.
    const Human& h = *c.constant->m_Human;
    SkeletonPose& humanLocal = *c.workspace->m_BodySkeletonPoseWsA;
    const xform hipsHuman = XformMul(humanLocal.m_X[0], humanLocal.m_X[HumanBoneNode(h, kHips)]);
    ExpectNear(c.Global(2).t, hipsHuman.t, 1e-5f);
    ExpectNear(c.output->m_IKOutput[0].t, float4(0, 1.2f, 0, 0), 1e-6f);
    // The affine pose carries the same globals.
    EXPECT_NEAR(c.output->m_SkeletonPoseAffine->m_X[2].c3.y, c.Global(2).t.y, 1e-5f);
}

TEST(HumanEvaluation, TheIKPoseStartsWithoutGoalsAndFootIKTurnsTheFeetGoalsOn)
{
    Character c;
    HumanPose& pose = c.output->m_HumanPose[0];
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
    pose.m_LookAtWeight = float4(1, 1, 1, 1);
    HumanEvaluateToSkeleton(*c.constant, c.input, *c.output, c.memory, *c.workspace, false);
    const HumanPose& ik = c.output->m_HumanPose[2];
    for (const HumanGoal& goal : ik.m_GoalArray)
        EXPECT_EQ(goal.m_WeightT + goal.m_WeightR + goal.m_HintWeightT, 0.0f);
    EXPECT_EQ(ik.m_LookAtWeight, float4());
    EXPECT_FALSE(HumanSolveIK(*c.constant, *c.output, *c.workspace, false));

    c.input.m_IKOnFeet = 1;
    HumanEvaluateToSkeleton(*c.constant, c.input, *c.output, c.memory, *c.workspace, false);
    EXPECT_EQ(ik.m_GoalArray[0].m_WeightT, 1.0f);
    EXPECT_EQ(ik.m_GoalArray[1].m_WeightR, 1.0f);
    EXPECT_EQ(ik.m_GoalArray[2].m_WeightT, 0.0f);
    EXPECT_TRUE(HumanSolveIK(*c.constant, *c.output, *c.workspace, false));
    EXPECT_EQ(ik.m_GoalArray[0].m_WeightT, 0.0f) << "the solver's pass clears the weights";
}

TEST(HumanEvaluation, FeetStabilisationWaitsForTheFirstEvaluationToEnd)
{
    Character c;
    c.input.m_IKOnFeet = 1;
    c.input.m_StabilizeFeet = 1;
    c.input.m_DeltaTime = 0.1f;
    c.memory.m_LeftFootX.t = float4(5, 0, 0, 0);
    HumanEvaluateToSkeleton(*c.constant, c.input, *c.output, c.memory, *c.workspace, false);
    const float4 free = c.output->m_HumanPose[2].m_GoalArray[0].m_X.t;
    ExpectNear(c.memory.m_LeftFootX.t, free, 0.0f);

    c.memory.m_FirstEvaluation = false;
    c.memory.m_LeftFootX.t = float4(5, 0, 0, 0);
    HumanEvaluateToSkeleton(*c.constant, c.input, *c.output, c.memory, *c.workspace, false);
    const float4 held = c.output->m_HumanPose[2].m_GoalArray[0].m_X.t;
    const float stay = std::exp(-1.0f);
    EXPECT_NEAR(held.x, free.x + (5.0f - free.x) * stay, 1e-5f);
}

TEST(SkeletonPoseFromValues, SlotsFillNodesFromTheFirstOneAndSkipExcludedOnes)
{
    float4 positions[2] = {float4(1, 2, 3, 0), float4(4, 5, 6, 0)};
    float4 rotations[1] = {AxisAngle(0, 1, 0, 0.3f)};
    ValueArray values;
    values.m_PositionCount = 2;
    values.m_PositionValues.Set(positions);
    values.m_QuaternionCount = 1;
    values.m_QuaternionValues.Set(rotations);
    xform defaults[3] = {xform{float4(9, 9, 9, 0), kQuatIdentity, kScaleOne}, xform{float4(7, 0, 0, 0), kQuatIdentity, float4(2, 2, 2, 1)}, XformIdentity()};
    SkeletonPose defaultPose;
    defaultPose.m_Count = 3;
    defaultPose.m_X.Set(defaults);
    // Node 0 would take position 0; node 1 position 1 and rotation 0; node 2 a slot past the values.
    const int32_t slots[9] = {0, -1, -1, 1, 0, -1, 5, -1, -1};
    xform out[3];
    SkeletonPose output;
    output.m_Count = 3;
    output.m_X.Set(out);
    SkeletonPoseFromValues(3, defaultPose, values, slots, output, nullptr, 1);
    ExpectNear(out[0].t, float4(), 0.0f);
    ExpectNear(out[1].t, positions[1], 0.0f);
    ExpectNear(out[1].q, rotations[0], 0.0f);
    ExpectNear(out[1].s, float4(2, 2, 2, 1), 0.0f);
    ExpectNear(out[2].t, float4(), 0.0f);

    const int32_t excluded[3] = {-1, 0, -1};
    xform again[3];
    output.m_X.Set(again);
    SkeletonPoseFromValues(3, defaultPose, values, slots, output, excluded, 0);
    ExpectNear(again[0].t, positions[0], 0.0f);
    ExpectNear(again[1].t, float4(), 0.0f);

    out[1].t = float4(-1, -1, -1, 0);
    output.m_X.Set(out);
    ValuesFromSkeletonPose(3, output, slots, values);
    ExpectNear(positions[1], float4(-1, -1, -1, 0), 0.0f);
}

TEST(HandMuscles, AMissingProximalLeavesTheOtherPhalangesDriven)
{
    TestHuman h;
    // An index finger of three phalanges under the left hand; the proximal one is missing.
    const int32_t hand = h.Node(kLeftHand);
    for (int i = 0; i < 2; ++i)
    {
        h.nodes.push_back({i == 0 ? hand : int32_t(h.nodes.size()) - 1, int32_t(h.axes.size())});
        h.ids.push_back(uint32_t(500 + i));
        h.axes.push_back(h.axes[0]);
        h.defaults.push_back(XformIdentity());
    }
    h.Relink();
    Hand fingers;
    std::fill(std::begin(fingers.m_HandBoneIndex), std::end(fingers.m_HandBoneIndex), -1);
    fingers.m_HandBoneIndex[3 + 1] = int32_t(h.nodes.size()) - 2; // Index Intermediate
    fingers.m_HandBoneIndex[3 + 2] = int32_t(h.nodes.size()) - 1; // Index Distal
    HandPose pose;
    pose.m_DoFArray[4 + 0] = 0.9f;  // Index 1 Stretched (the missing proximal)
    pose.m_DoFArray[4 + 1] = 0.7f;  // Index Spread (proximal only)
    pose.m_DoFArray[4 + 2] = 0.4f;  // Index 2 Stretched
    pose.m_DoFArray[4 + 3] = -0.2f; // Index 3 Stretched
    TestPose local(h);
    HandSetMuscles(fingers, h.skeleton, pose, local.pose);
    const Axes& a = h.axes[0];
    ExpectNear(local.x[h.nodes.size() - 2].q, AxesMusclesToRotation(&a, float4(0, 0, 0.4f, 0)));
    ExpectNear(local.x[h.nodes.size() - 1].q, AxesMusclesToRotation(&a, float4(0, 0, -0.2f, 0)));
    EXPECT_STREQ(FingerName(1), "Index");
    EXPECT_STREQ(PhalangeName(2), "Distal");
    EXPECT_STREQ(FingerMuscleName(1), "Spread");
    EXPECT_STREQ(FingerName(5), "");
}

TEST(RootMotionIntegration, TheDeltaComposesInTheAvatarFrameScaledByTheHuman)
{
    Character c;
    c.constant->m_Human->m_Scale = 2.0f;
    MotionOutput motion;
    motion.m_DX = float4(1, 0, 0, 0);
    motion.m_DQ = AxisAngle(0, 1, 0, 0.5f);
    c.memory.m_AvatarX = xform{float4(0, 0, 3, 0), AxisAngle(0, 1, 0, 1.5707963f), kScaleOne};
    IntegrateRootMotion(*c.constant, motion, c.memory);
    // x in the avatar's frame is -z in the world; 2 units for the human scale.
    ExpectNear(c.memory.m_AvatarX.t, float4(0, 0, 1, 0), 1e-5f);
    ExpectNear(c.memory.m_AvatarX.q, AxisAngle(0, 1, 0, 1.5707963f + 0.5f), 1e-5f);

    // The pivot form: with no ground follow the delta is left alone and the pivot weight is
    // the feet's share of the motion.
    AvatarInput input;
    input.m_DeltaTime = 0.1f;
    motion.m_GroundFollowWeight = 1.0f;
    motion.m_LeftFootDeltaX.t = float4(0.3f, 0, 0, 0);
    motion.m_RightFootDeltaX.t = float4(0.1f, 0, 0, 0);
    motion.m_LeftFootX.t = float4(-1, 0, 0, 0);
    motion.m_RightFootX.t = float4(1, 0, 0, 0);
    xform moved;
    IntegrateRootMotionWithPivot(*c.constant, input, c.memory, motion, moved);
    EXPECT_FLOAT_EQ(c.memory.m_PivotWeight, 0.75f);
    ExpectNear(c.memory.m_Pivot, float4(0.5f, 0, 0, 0), 1e-6f);
    // The first evaluation leaves the delta.
    ExpectNear(motion.m_DX, float4(1, 0, 0, 0), 0.0f);

    // Later the pivot corrects it in x and z: this frame's pivot lerp(feet, 0.75) = (0.5, 0.4, 0.2),
    // turned a quarter about y, lands at (1.2, 0.4, -0.5) against the stored (0.5, 0, 0); the
    // difference (-0.7, -0.4, 0.5) by the feet-pivot weight 0.5 and the ground follow 0.5. A frame
    // of no time keeps the weight.
    c.memory.m_FirstEvaluation = false;
    input.m_FeetPivotActive = 0.5f;
    input.m_DeltaTime = 0.0f;
    motion.m_GroundFollowWeight = 0.5f;
    motion.m_DQ = AxisAngle(0, 1, 0, 1.5707963f);
    motion.m_LeftFootX.t = float4(-1, 0.4f, 0.2f, 0);
    motion.m_RightFootX.t = float4(1, 0.4f, 0.2f, 0);
    IntegrateRootMotionWithPivot(*c.constant, input, c.memory, motion, moved);
    ExpectNear(motion.m_DX, float4(0.825f, 0, 0.125f, 0), 1e-6f);
    EXPECT_FLOAT_EQ(c.memory.m_PivotWeight, 0.75f);
    ExpectNear(c.memory.m_Pivot, float4(0.5f, 0.4f, 0.2f, 0), 1e-6f);
    // With time the feet's share 0.75 moves the weight from 0.5 by the ground follow: 0.625.
    input.m_DeltaTime = 0.1f;
    IntegrateRootMotionWithPivot(*c.constant, input, c.memory, motion, moved);
    EXPECT_FLOAT_EQ(c.memory.m_PivotWeight, 0.625f);
}

// Root, "Body" (default 0, 1, 0) and the root-motion bone "Body/Hips": the clip puts Body at
// (0, 5, 0) and Hips at (1, 0, 0) under it, so Hips sits at (1, 5, 0) before root motion. With
// the avatar moved to (1, 0, 0) and turned 90 degrees about z, Body returns to its default and
// lands on the origin, and Hips keeps its place: local (5, -1, 0) turned back by 90 degrees.
TEST(GenericRootMotion, TheRootMotionBoneKeepsItsPlaceUnderTheMovedAvatar)
{
    AvatarDescription d;
    d.nodes.resize(2);
    d.nodes[0].path = "Body";
    d.nodes[0].local.t = float4(0, 1, 0, 0);
    d.nodes[1].path = "Body/Hips";
    d.rootMotionBone = "Body/Hips";
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    std::map<uint32_t, core::string> paths;
    std::string problem;
    AvatarConstant* avatar = BuildAvatarConstant(d, allocator, paths, problem);
    ASSERT_NE(avatar, nullptr) << problem;
    ASSERT_EQ(avatar->m_RootMotionBoneIndex, 2);

    float4 positions[2] = {float4(0, 5, 0, 0), float4(1, 0, 0, 0)};
    float4 rotations[1] = {kQuatIdentity};
    ValueArray values;
    values.m_PositionCount = 2;
    values.m_PositionValues.Set(positions);
    values.m_QuaternionCount = 1;
    values.m_QuaternionValues.Set(rotations);
    // Root: nothing; Body: position 0; Hips: position 1 and rotation 0.
    const int32_t slots[9] = {-1, -1, -1, 0, -1, -1, 1, 0, -1};
    SkeletonPose* local = CreateSkeletonPose(*avatar->m_AvatarSkeleton, allocator);
    SkeletonPose* global = CreateSkeletonPose(*avatar->m_AvatarSkeleton, allocator);
    for (uint32_t i = 0; i < local->m_Count; ++i)
        local->m_X[i] = global->m_X[i] = XformIdentity();
    const float4 quarter = AxisAngle(0, 0, 1, 1.5707963f);
    const xform moved{float4(1, 0, 0, 0), quarter, kScaleOne};
    ComputeGenericRootMotion(*avatar, slots, moved, values, *local, *global);
    ExpectNear(positions[0], float4(0, 1, 0, 0), 1e-6f);
    ExpectNear(positions[1], float4(5, -1, 0, 0), 1e-5f);
    ExpectNear(rotations[0], AxisAngle(0, 0, 1, -1.5707963f), 1e-5f);
    ExpectNear(local->m_X[0].t, float4(), 0.0f);

    // Without the root motion moving anything the bone's values come back as they were.
    positions[0] = float4(0, 1, 0, 0);
    positions[1] = float4(1, 2, 0, 0);
    rotations[0] = kQuatIdentity;
    ComputeGenericRootMotion(*avatar, slots, XformIdentity(), values, *local, *global);
    ExpectNear(positions[1], float4(1, 2, 0, 0), 1e-6f);
    ExpectNear(rotations[0], kQuatIdentity, 1e-6f);
}
