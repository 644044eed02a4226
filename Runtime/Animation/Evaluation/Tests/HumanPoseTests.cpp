#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animation/Evaluation/HumanPose.h"
#include "Runtime/Animation/Evaluation/MotionOutput.h"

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

// A pose with a different value in every channel.
HumanPose Varied(float seed)
{
    HumanPose pose;
    pose.m_RootX = xform{float4(seed, 2 * seed, 3, 0), AxisAngle(0.6f, 0.8f, 0, seed), kScaleOne};
    pose.m_LookAtPosition = float4(seed, 0, 0, 0);
    pose.m_LookAtWeight = float4(0.5f, 0.5f, 0, 0);
    for (int g = 0; g < human::kGoalCount; ++g)
    {
        pose.m_GoalArray[g].m_X = xform{float4(float(g), seed, 0, 0), AxisAngle(0, 0.6f, 0.8f, seed + float(g)), kScaleOne};
        pose.m_GoalArray[g].m_WeightT = seed;
        pose.m_GoalArray[g].m_HintWeightT = seed;
    }
    for (int i = 0; i < human::kMuscleCount; ++i)
        pose.m_DoFArray[i] = seed + 0.01f * float(i);
    for (int i = 0; i < human::kFingerMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = seed - 0.01f * float(i);
        pose.m_RightHandPose.m_DoFArray[i] = seed + 0.02f * float(i);
    }
    for (int i = 0; i < human::kTDoFCount; ++i)
        pose.m_TDoFArray[i] = float4(seed * float(i), 1, -1, 0);
    return pose;
}
} // namespace

TEST(HumanPose, CopyMaskedTakesLookAtAndWeightsOnlyWithTheFullMask)
{
    const HumanPose source = Varied(0.7f);
    struct Case
    {
        HumanPoseMask mask;
        bool copiesWeights;
    } cases[] = {
        {HumanPoseMask::Full(), true},
        {HumanPoseMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, false},
    };
    for (const Case& c : cases)
    {
        HumanPose destination;
        HumanPoseCopyMasked(destination, source, c.mask);
        EXPECT_EQ(destination.m_DoFArray[54], source.m_DoFArray[54]);
        EXPECT_EQ(destination.m_TDoFArray[20], source.m_TDoFArray[20]);
        EXPECT_EQ(destination.m_RootX.t, source.m_RootX.t);
        EXPECT_EQ(destination.m_LookAtPosition.x, c.copiesWeights ? 0.7f : 0.0f);
        EXPECT_EQ(destination.m_GoalArray[1].m_WeightT, c.copiesWeights ? 0.7f : 0.0f);
    }
}

TEST(HumanPose, CopyMaskedResetsWhatItsMaskLeavesOut)
{
    const HumanPose source = Varied(0.7f);
    HumanPoseMask mask;
    mask.Set(human::kMaskFirstMuscle + 3);
    mask.Set(human::kMaskRightHand);
    HumanPose destination = Varied(0.2f);
    HumanPoseCopyMasked(destination, source, mask);
    EXPECT_EQ(destination.m_DoFArray[3], source.m_DoFArray[3]);
    EXPECT_EQ(destination.m_DoFArray[4], 0.0f);
    EXPECT_EQ(destination.m_RightHandPose.m_DoFArray[7], source.m_RightHandPose.m_DoFArray[7]);
    EXPECT_EQ(destination.m_LeftHandPose.m_DoFArray[7], 0.0f);
    EXPECT_EQ(destination.m_RootX.q, kQuatIdentity);
    EXPECT_EQ(destination.m_GoalArray[0].m_WeightT, 0.2f);
}

TEST(HumanPose, AccumulationFlipsOppositeRotationsAndPadsTheMissingWeight)
{
    HumanPose a = Varied(0.4f), b = a;
    b.m_RootX.q = -a.m_RootX.q;
    HumanPose acc;
    HumanPoseZero(acc);
    HumanPoseAccumulate(acc, a, 0.5f);
    HumanPoseAccumulate(acc, b, 0.5f);
    ExpectNear(acc.m_RootX.q, a.m_RootX.q);
    EXPECT_NEAR(acc.m_DoFArray[10], a.m_DoFArray[10], 1e-6f);

    HumanPose heavy;
    HumanPoseZero(heavy);
    heavy.m_RootX.q = AxisAngle(1, 0, 0, 1.0f) * 1.5f;
    HumanPoseAccumulateEnd(heavy, 1.5f);
    ExpectNear(heavy.m_RootX.q, AxisAngle(1, 0, 0, 1.0f)); // a sum above 1 pads nothing

    HumanPose quarter;
    HumanPoseZero(quarter);
    const float4 q = AxisAngle(1, 0, 0, 1.0f);
    quarter.m_RootX.q = q * 0.25f;
    HumanPoseAccumulateEnd(quarter, 0.25f);
    ExpectNear(quarter.m_RootX.q, normalize(q * 0.25f + float4(0, 0, 0, 0.75f)));
    // Goals that nothing accumulated come out as the identity.
    ExpectNear(quarter.m_GoalArray[2].m_X.q, kQuatIdentity);
}

TEST(HumanPose, MirroredTwiceGivesBackThePose)
{
    const HumanPose start = Varied(0.3f);
    HumanPose pose = start;
    HumanPoseMirror(pose);
    EXPECT_EQ(pose.m_DoFArray[1], -start.m_DoFArray[1]);
    EXPECT_EQ(pose.m_DoFArray[21], start.m_DoFArray[29]);
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[5], start.m_RightHandPose.m_DoFArray[5]);
    EXPECT_EQ(pose.m_TDoFArray[5].x, -start.m_TDoFArray[9].x);
    EXPECT_EQ(pose.m_TDoFArray[13].x, -start.m_TDoFArray[17].x);
    EXPECT_EQ(pose.m_TDoFArray[17].x, -start.m_TDoFArray[13].x);
    EXPECT_EQ(pose.m_DoFArray[46], start.m_DoFArray[37]);
    HumanPoseMirror(pose);
    for (int i = 0; i < human::kMuscleCount; ++i)
        EXPECT_EQ(pose.m_DoFArray[i], start.m_DoFArray[i]) << i;
    for (int i = 0; i < human::kFingerMuscleCount; ++i)
        EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[i], start.m_LeftHandPose.m_DoFArray[i]);
    for (int i = 0; i < human::kTDoFCount; ++i)
        EXPECT_EQ(pose.m_TDoFArray[i], start.m_TDoFArray[i]);
    ExpectNear(pose.m_RootX.q, start.m_RootX.q);
    EXPECT_EQ(pose.m_RootX.t.w, 0.0f);
    for (int g = 0; g < human::kGoalCount; ++g)
    {
        // A rotation and its negative are the same turn.
        const float4& q = pose.m_GoalArray[g].m_X.q;
        ExpectNear(dot(q, start.m_GoalArray[g].m_X.q) < 0 ? -q : q, start.m_GoalArray[g].m_X.q);
        EXPECT_EQ(pose.m_GoalArray[g].m_X.t.w, 0.0f);
    }
}

TEST(HumanPose, OverrideBlendTouchesOnlyTheSelectedParts)
{
    const HumanPose source = Varied(0.9f);
    const HumanPose start = Varied(0.1f);
    HumanPose pose = start;
    HumanPoseMask rootOnly;
    rootOnly.Set(human::kMaskRoot);
    HumanPoseBlendOverride(pose, source, rootOnly, 0.3f);
    ExpectNear(pose.m_RootX.t, start.m_RootX.t + (source.m_RootX.t - start.m_RootX.t) * 0.3f);
    EXPECT_EQ(pose.m_DoFArray[0], start.m_DoFArray[0]);
    EXPECT_EQ(pose.m_GoalArray[0].m_X.t, start.m_GoalArray[0].m_X.t);

    HumanPose additive = start;
    HumanPoseMask muscle;
    muscle.Set(human::kMaskFirstMuscle + 2);
    HumanPoseBlendAdditive(additive, source, muscle, 0.5f);
    EXPECT_FLOAT_EQ(additive.m_DoFArray[2], start.m_DoFArray[2] + 0.5f * source.m_DoFArray[2]);
    EXPECT_EQ(additive.m_DoFArray[3], start.m_DoFArray[3]);
    for (float w : {0.0f, -0.5f})
    {
        HumanPose unchanged = start;
        HumanPoseBlendOverride(unchanged, source, muscle, w);
        HumanPoseBlendAdditive(unchanged, source, muscle, w);
        EXPECT_EQ(unchanged.m_DoFArray[2], start.m_DoFArray[2]) << w;
    }

    // An additive root moves along the destination's turned, scaled frame: 0.5 x (1, 0, 0)
    // scaled by 2 and turned a quarter about y is (0, 0, -1).
    HumanPose turned = start;
    turned.m_RootX = xform{float4(1, 1, 1, 0), AxisAngle(0, 1, 0, 1.5707964f), float4(2, 2, 2, 1)};
    HumanPose step = start;
    step.m_RootX = xform{float4(1, 0, 0, 0), AxisAngle(1, 0, 0, 0.5f), kScaleOne};
    rootOnly.Set(human::kMaskRoot);
    HumanPoseBlendAdditive(turned, step, rootOnly, 0.5f);
    ExpectNear(turned.m_RootX.t, float4(1, 1, 0, 0));
    const float4 half = AxisAngle(1, 0, 0, 0.5f);
    ExpectNear(turned.m_RootX.q, quatMul(AxisAngle(0, 1, 0, 1.5707964f), normalize(float4(0.5f * half.x, 0, 0, half.w))));
    EXPECT_EQ(turned.m_RootX.s, float4(2, 2, 2, 1));
}

TEST(HumanPose, SubtractingAPoseFromItselfGivesIdentities)
{
    const HumanPose pose = Varied(0.6f);
    HumanPose difference;
    HumanPoseSub(difference, pose, pose);
    ExpectNear(difference.m_RootX.t, float4());
    ExpectNear(difference.m_RootX.q, kQuatIdentity);
    EXPECT_EQ(difference.m_RootX.s, kScaleOne);
    ExpectNear(difference.m_GoalArray[3].m_X.q, kQuatIdentity);
    EXPECT_EQ(difference.m_DoFArray[9], 0.0f);
}

TEST(HumanPose, SubtreeMassesAddUpTheTable)
{
    float masses[human::kBoneCount];
    HumanBoneSubtreeMasses(masses);
    EXPECT_NEAR(masses[0], 82.5f, 1e-4f);
    EXPECT_EQ(masses[11], 4.0f);
    EXPECT_NEAR(masses[1], 10 + 4 + 0.8f + 0.2f, 1e-5f);
}

TEST(HumanPose, GoalFramesUseTheRoundedHalfRoot)
{
    const float4 hand = HumanGoalFrameRotation(2);
    uint32_t bits;
    std::memcpy(&bits, &hand.x, 4);
    EXPECT_EQ(bits, 0x3F3504F7u);
    EXPECT_EQ(HumanGoalFrameRotation(0), float4(0.5f, -0.5f, 0.5f, 0.5f));
}

TEST(MotionOutput, OppositeRotationsAccumulateToAValidRotation)
{
    MotionOutput a, b, acc;
    a.m_DQ = AxisAngle(0, 1, 0, 0.8f);
    b.m_DQ = -a.m_DQ;
    MotionOutputClear(acc, false);
    MotionOutputAccumulate(acc, a, false, HumanPoseMask(), 0.25f);
    MotionOutputAccumulate(acc, b, false, HumanPoseMask(), 0.25f);
    MotionOutputAccumulateEnd(acc, false, HumanPoseMask(), 0.5f);
    ExpectNear(acc.m_DQ, normalize(a.m_DQ * 0.5f + float4(0, 0, 0, 0.5f)));
    EXPECT_NEAR(dot(acc.m_DQ, acc.m_DQ), 1.0f, 1e-6f);
}

TEST(MotionOutput, FeetAreHumanoidOnlyAndTheirSpeedsTakeTheLargest)
{
    MotionOutput source;
    source.m_LeftFootX.t = float4(1, 2, 3, 0);
    source.m_GroundFollowWeight = 1.0f;
    source.m_LeftFootSpeedT = 2.0f;
    MotionOutput generic;
    generic.m_LeftFootX.t = float4(9, 9, 9, 0);
    MotionOutputAccumulate(generic, source, false, HumanPoseMask(), 1.0f);
    EXPECT_EQ(generic.m_LeftFootX.t, float4(9, 9, 9, 0));
    EXPECT_EQ(generic.m_GroundFollowWeight, 0.0f);

    HumanPoseMask leftFoot;
    leftFoot.Set(56);
    MotionOutput human;
    MotionOutputClear(human, true);
    MotionOutputAccumulate(human, source, true, leftFoot, 0.1f);
    source.m_LeftFootSpeedT = 5.0f;
    MotionOutputAccumulate(human, source, true, leftFoot, 0.1f);
    EXPECT_EQ(human.m_LeftFootSpeedT, 5.0f);
    ExpectNear(human.m_LeftFootX.t, float4(0.2f, 0.4f, 0.6f, 0));
    // Without bit 0 the root group stays as cleared.
    EXPECT_EQ(human.m_DQ, float4(0, 0, 0, 0));
}

TEST(MotionOutput, WeightsAboveOneAddNoIdentityAndBlendedFeetKeepTheLargerSpeed)
{
    MotionOutput a, acc;
    a.m_DQ = AxisAngle(0, 1, 0, 0.8f);
    a.m_GravityWeight = 1.0f;
    MotionOutputClear(acc, false);
    MotionOutputAccumulate(acc, a, false, HumanPoseMask(), 0.75f);
    MotionOutputAccumulate(acc, a, false, HumanPoseMask(), 0.75f);
    MotionOutputAccumulateEnd(acc, false, HumanPoseMask(), 1.5f);
    ExpectNear(acc.m_DQ, a.m_DQ); // 1.5 q padded with nothing
    EXPECT_FLOAT_EQ(acc.m_GravityWeight, 1.0f);

    HumanPoseMask leftFoot;
    leftFoot.Set(56);
    MotionOutput d, s;
    d.m_LeftFootSpeedT = 5.0f;
    s.m_LeftFootSpeedT = 2.0f;
    d.m_LeftFootSpeedQ = 1.0f;
    s.m_LeftFootSpeedQ = 3.0f;
    MotionOutputBlend(d, s, true, leftFoot, 0.5f);
    EXPECT_EQ(d.m_LeftFootSpeedT, 5.0f);
    EXPECT_EQ(d.m_LeftFootSpeedQ, 3.0f);
}

TEST(MotionOutput, BlendAtOrPastOneIsACopy)
{
    MotionOutput source;
    source.m_DX = float4(1, 0, 0, 0);
    source.m_MotionX.s = float4(2, 2, 2, 2);
    for (float t : {1.0f, 1.5f, std::nanf("")})
    {
        MotionOutput blended, copied;
        MotionOutputBlend(blended, source, false, HumanPoseMask(), t);
        MotionOutputCopy(copied, source, false, HumanPoseMask());
        EXPECT_EQ(blended.m_MotionX.s, copied.m_MotionX.s);
        EXPECT_EQ(blended.m_DX, copied.m_DX);
    }
    MotionOutput half;
    MotionOutputBlend(half, source, false, HumanPoseMask(), 0.5f);
    EXPECT_EQ(half.m_DX, float4(0.5f, 0, 0, 0));
    EXPECT_EQ(half.m_MotionX.s, float4(1.5f, 1.5f, 1.5f, 1.5f));
}

TEST(MotionOutput, VelocitiesAreZeroWithoutTimeAndFiniteAtAHalfTurn)
{
    MotionOutput still;
    still.m_DX = float4(1, 0, 0, 0);
    EXPECT_EQ(GetVelocity(still), float4());
    EXPECT_EQ(GetAngularVelocity(still), float4());

    MotionOutput moving;
    moving.m_DT = 0.5f;
    moving.m_DX = float4(1, 2, 0, 0);
    EXPECT_EQ(GetVelocity(moving), float4(2, 4, 0, 0));
    moving.m_DQ = AxisAngle(0, 0, 1, 0.5f);
    ExpectNear(GetAngularVelocity(moving), float4(0, 0, 1.0f, 0), 1e-4f);

    // A half turn whose normalised vector part rounds to a length above 1.
    bool found = false;
    for (int i = 1; i < 2000 && !found; ++i)
    {
        const float a = 0.001f * float(i);
        const float4 q = normalize(float4(a, 0.5f, 0.7f, 0.0f));
        if (q.x * q.x + q.y * q.y + q.z * q.z <= 1.0f)
            continue;
        found = true;
        MotionOutput halfTurn;
        halfTurn.m_DT = 1.0f;
        halfTurn.m_DQ = q;
        const float4 w = GetAngularVelocity(halfTurn);
        const float length = std::sqrt(dot(w, w));
        EXPECT_TRUE(std::isfinite(length));
        EXPECT_NEAR(length, 3.14159265f, 1e-3f);
    }
    EXPECT_TRUE(found);
}

TEST(MotionOutput, PolynomialArcTangentAgreesWithTheLibrary)
{
    for (float x : {-20.0f, -1.0f, -0.3f, 0.0f, 0.5f, 1.0f, 3.0f})
        EXPECT_NEAR(MotionAtan(x), std::atan(x), 2e-6f) << x;
}
