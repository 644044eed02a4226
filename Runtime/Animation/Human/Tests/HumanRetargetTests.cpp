#include <gtest/gtest.h>
#include <cmath>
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
void ExpectSameRotation(const float4& a, const float4& b, float tolerance = 1e-5f) { ExpectNear(a, dot(a, b) < 0 ? -b : b, tolerance); }

// Gives every bone's axes its own frames.
void TiltFrames(TestHuman& h)
{
    for (size_t i = 0; i < h.axes.size(); ++i)
    {
        h.axes[i].m_PreQ = AxisAngle(0, 0, 1, 0.1f * float(i));
        h.axes[i].m_PostQ = AxisAngle(0, 1, 0, -0.05f * float(i));
    }
}

struct Retarget
{
    HumanPose work;
    TestPose local, global;
    explicit Retarget(const TestHuman& h) : local(h), global(h) {}
    void Run(const TestHuman& h, const HumanPose& pose, const xform& root = XformIdentity(), const HumanPose* second = nullptr)
    {
        HumanPoseToSkeleton(h.human, pose, second, root, work, local.pose, global.pose);
    }
};
} // namespace

TEST(HumanRetarget, ZeroMusclesGiveEachBoneItsZeroRotationAndKeepDefaultTranslations)
{
    TestHuman h;
    TiltFrames(h);
    Retarget r(h);
    HumanPose pose;
    r.Run(h, pose);
    for (int32_t bone = 1; bone < kBoneCount; ++bone)
    {
        const int32_t node = h.Node(bone);
        if (node == -1)
            continue;
        const Axes& a = h.AxesOf(bone);
        SCOPED_TRACE(kBoneNames[bone]);
        ExpectSameRotation(r.local.x[size_t(node)].q, normalize(quatMul(a.m_PreQ, quatConj(a.m_PostQ))));
        ExpectNear(r.local.x[size_t(node)].t, h.defaults[size_t(node)].t, 0.0f);
    }
    // The hips are expressed in the body frame, whose scale is one.
    const int32_t hips = h.Node(kHips);
    ExpectNear(r.local.x[size_t(hips)].s, r.global.x[size_t(hips)].s, 0.0f);
}

TEST(HumanRetarget, EachBoneTakesItsTableMuscles)
{
    TestHuman h;
    Retarget r(h);
    HumanPose pose;
    for (int i = 0; i < kMuscleCount; ++i)
        pose.m_DoFArray[i] = 0.01f * float(i + 1);
    // No muscles of the bones this human lacks (shoulders, upper chest), which would fold.
    for (int i : {6, 7, 8, 37, 38, 46, 47})
        pose.m_DoFArray[i] = 0.0f;
    r.Run(h, pose);
    struct Row
    {
        int32_t bone;
        float4 muscles; // muscle indices x, y, z; -1 for none
    };
    const Row rows[] = {{kLeftUpperLeg, {23, 22, 21, 0}}, {kRightLowerLeg, {33, -1, 32, 0}}, {kLeftFoot, {-1, 27, 26, 0}}, {kSpine, {2, 1, 0, 0}}, {kHead, {14, 13, 12, 0}}, {kRightUpperArm, {50, 49, 48, 0}}, {kLeftLowerArm, {43, -1, 42, 0}}, {kRightEye, {-1, 18, 17, 0}}};
    for (const Row& row : rows)
    {
        auto m = [&](float index) { return index < 0 ? 0.0f : pose.m_DoFArray[int(index)]; };
        const float4 expected = AxesMusclesToRotation(&h.AxesOf(row.bone), float4(m(row.muscles.x), m(row.muscles.y), m(row.muscles.z), 0));
        SCOPED_TRACE(kBoneNames[row.bone]);
        ExpectSameRotation(r.local.x[size_t(h.Node(row.bone))].q, expected);
    }
}

TEST(HumanRetarget, ANecklessHumanFoldsTheNeckIntoTheHead)
{
    TestHuman h(false);
    Retarget r(h);
    HumanPose pose;
    pose.m_DoFArray[9] = 0.2f;   // nod
    pose.m_DoFArray[10] = -0.3f; // tilt
    pose.m_DoFArray[11] = 0.4f;  // turn
    pose.m_DoFArray[12] = 0.1f;
    r.Run(h, pose);
    const float4 expected = AxesMusclesToRotation(&h.AxesOf(kHead), float4(0.4f, -0.3f, 0.3f, 0));
    ExpectSameRotation(r.local.x[size_t(h.Node(kHead))].q, expected);
    EXPECT_EQ(r.work.m_DoFArray[9], 0.0f);

    HumanPose folded;
    folded.m_DoFArray[37] = 1.0f;
    folded.m_DoFArray[38] = 1.0f;
    folded.m_DoFArray[6] = 0.4f; // the missing upper chest gives half to the chest
    h.human.m_HumanBoneIndex[kLeftShoulder] = -1;
    HumanFoldMissingBones(h.human, folded);
    EXPECT_FLOAT_EQ(folded.m_DoFArray[3], 0.2f);
    EXPECT_EQ(folded.m_DoFArray[6], 0.0f);
    EXPECT_FLOAT_EQ(folded.m_DoFArray[39], 0.15f);
    EXPECT_FLOAT_EQ(folded.m_DoFArray[40], 0.28125f);
    EXPECT_EQ(folded.m_DoFArray[37], 0.0f);
}

TEST(HumanRetarget, RootAndGoalsMoveIntoAvatarSpaceAndFootGoalsStepBackByTheFootLength)
{
    TestHuman h;
    h.human.m_Scale = 2.0f;
    Retarget r(h);
    HumanPose pose;
    pose.m_RootX.t = float4(0, 0.5f, 0, 0);
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = xform{float4(1, 0, 0, 0), AxisAngle(0, 0, 1, 1.5707963f), float4(3, 1, 1, 1)};
    const xform root{float4(10, 0, 0, 0), kQuatIdentity, kScaleOne};
    r.Run(h, pose, root);
    ExpectNear(r.work.m_RootX.t, float4(10, 1, 0, 0));
    ExpectNear(r.local.x[0].t, float4(10, 1, 0, 0));
    // Hands: 10 + 2 * 1 along x. Feet: then back along the goal's x axis (now +y) by 0.1 * 3.
    ExpectNear(r.work.m_GoalArray[2].m_X.t, float4(12, 0, 0, 0));
    ExpectNear(r.work.m_GoalArray[0].m_X.t, float4(12, -0.3f, 0, 0));
}

TEST(HumanRetarget, TranslationDoFMoveBonesOnlyWhenTheHumanHasThem)
{
    TestHuman h;
    Retarget r(h);
    HumanPose pose;
    pose.m_TDoFArray[0] = float4(0.1f, 0, 0, 0); // the spine
    r.Run(h, pose);
    const size_t spine = size_t(h.Node(kSpine));
    ExpectNear(r.local.x[spine].t, h.defaults[spine].t);
    h.human.m_HasTDoF = 1;
    r.Run(h, pose);
    // Identity frames all the way: the offset lands along the hips' x.
    ExpectNear(r.local.x[spine].t, h.defaults[spine].t + float4(0.1f, 0, 0, 0));
}

TEST(HumanBody, CentreOfMassAndRotationOfAnUprightBody)
{
    TestHuman h;
    TestPose local(h), global(h);
    SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose);
    const xform body = HumanComputeBodyX(h.human, global.pose);
    // Symmetric about x = 0 and upright: identity rotation, centre on the axis.
    ExpectSameRotation(body.q, kQuatIdentity);
    EXPECT_NEAR(body.t.x, 0.0f, 1e-6f);
    ExpectNear(body.s, kScaleOne, 0.0f);

    // Turned a quarter about y, the body rotation turns with it.
    local.x[0].q = AxisAngle(0, 1, 0, 1.5707963f);
    SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose);
    ExpectSameRotation(HumanComputeBodyRotation(h.human, global.pose), local.x[0].q, 1e-5f);
}

TEST(HumanBody, TheCentreOfMassTakesEachBonesMassPoint)
{
    TestHuman h;
    TestPose local(h), global(h);
    local.x[0].t = float4(0.5f, 1, 0.25f, 0); // off the axis, so no coordinate cancels
    SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose);
    auto P = [&](int32_t bone) { return global.x[size_t(h.Node(bone))].t; };
    // Only one bone weighs: the centre of mass is that bone's point.
    auto centreOf = [&](int32_t bone) {
        for (float& m : h.human.m_HumanBoneMass)
            m = 0.0f;
        h.human.m_HumanBoneMass[bone] = 2.0f;
        return HumanComputeBodyX(h.human, global.pose).t;
    };
    const float third = 0.333333343f;
    ExpectNear(centreOf(kHips), (P(kLeftUpperLeg) + P(kRightUpperLeg) + P(kSpine)) * third);
    ExpectNear(centreOf(kNeck), (P(kNeck) + P(kHead)) * 0.5f);
    ExpectNear(centreOf(kLeftLowerArm), (P(kLeftLowerArm) + P(kLeftHand)) * 0.5f);
    ExpectNear(centreOf(kSpine), (P(kSpine) + P(kChest)) * 0.5f);
    // No upper chest and no shoulders here: the chest takes the upper arms.
    ExpectNear(centreOf(kChest), (P(kChest) + P(kLeftUpperArm) + P(kRightUpperArm)) * third);
    ExpectNear(centreOf(kLeftFoot), P(kLeftFoot));
    const float4 spineWithoutChest = P(kSpine) * 0.1f + (P(kLeftUpperArm) + P(kRightUpperArm)) * 0.45f;
    h.human.m_HumanBoneIndex[kChest] = -1;
    ExpectNear(centreOf(kSpine), spineWithoutChest);
}

TEST(HumanRetarget, AHumanWithoutItsLimbsKeepsTheDefaultPose)
{
    TestHuman h;
    h.human.m_HumanBoneIndex[kLeftHand] = -1;
    EXPECT_EQ(HumanFirstMissingRequiredBone(h.human), kLeftHand);
    Retarget r(h);
    HumanPose pose;
    for (float& m : pose.m_DoFArray)
        m = 0.5f;
    r.Run(h, pose);
    for (size_t i = 1; i < r.local.x.size(); ++i)
        ExpectNear(r.local.x[i].q, h.defaults[i].q, 0.0f);
}
