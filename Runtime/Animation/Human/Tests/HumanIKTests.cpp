#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animation/Human/HumanIK.h"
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

float Distance(const float4& a, const float4& b) { return humanmath::Length3(a - b); }

bool AllFinite(const std::vector<xform>& pose)
{
    for (const xform& x : pose)
        for (const float4* v : {&x.t, &x.q, &x.s})
            for (int i = 0; i < 4; ++i)
                if (!std::isfinite((*v)[i]))
                    return false;
    return true;
}

// The fixture's left leg, global pose up to date.
struct LegRig
{
    TestHuman h;
    TestPose local{h}, global{h};
    int32_t U = h.Node(kLeftUpperLeg), M = h.Node(kLeftLowerLeg), N = h.Node(kLeftFoot);

    LegRig() { SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose); }
    float4 Pos(int32_t node) const { return humanmath::Xyz(global.x[size_t(node)].t); }
    float LimbLength() const { return Distance(Pos(M), Pos(U)) + Distance(Pos(N), Pos(M)); }
    void Solve(const float4& goal, float weight)
    {
        HumanSolveLimb(h.skeleton, U, M, N, xform{goal, kQuatIdentity, kScaleOne}, local.pose, global.pose, weight);
        SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose);
    }
};
struct Leg : LegRig, ::testing::Test
{
};

// A bare three-node chain (no axes) over the given local transforms, global pose up to date.
struct Chain
{
    SkeletonNode nodes[3] = {{-1, -1}, {0, -1}, {1, -1}};
    Skeleton skeleton;
    xform local[3], global[3];
    SkeletonPose l, g;

    Chain(const xform& middle, const xform& end) : local{XformIdentity(), middle, end}
    {
        skeleton.m_Count = 3;
        skeleton.m_Node.Set(nodes);
        l.m_Count = g.m_Count = 3;
        l.m_X.Set(local);
        g.m_X.Set(global);
        SkeletonPoseComputeGlobal(skeleton, l, g);
    }
};
} // namespace

TEST_F(Leg, AReachableGoalIsReachedExactly)
{
    const float4 goal = Pos(U) + float4(0.3f, -0.6f, 0.2f, 0);
    Solve(goal, 1.0f);
    EXPECT_LT(Distance(Pos(N), goal), 1e-4f);
}

TEST_F(Leg, TheKneeLosesItsSideMuscleBeforeSolving)
{
    // A knee bent sideways and a goal where the foot already is: the solve starts from the knee
    // without its side muscle, and the bend back toward the goal stays near that plane.
    SkeletonSetMuscles(h.skeleton, local.pose, float4(0.2f, 0.5f, 0.6f, 0), M);
    SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose);
    Solve(Pos(N), 1.0f);
    EXPECT_NEAR(SkeletonGetMuscles(h.skeleton, local.pose, M).y, 0.0f, 0.02f);
}

TEST_F(Leg, AGoalBeyondReachLeavesTheLimbStraightAndShortOnTheLine)
{
    const float length = LimbLength();
    const float4 direction = humanmath::Normalize3(float4(0.3f, -0.8f, 0.2f, 0));
    const float4 goal = Pos(U) + direction * (1.2f * length);
    Solve(goal, 1.0f);
    EXPECT_LT(Distance(Pos(N), Pos(U) + direction * length), 1e-4f);
    EXPECT_NEAR(Distance(Pos(N), goal), 0.2f * length, 1e-4f);
}

TEST_F(Leg, StretchNearFullReachLengthensBothSegments)
{
    const float4 m = local.x[size_t(M)].t, n = local.x[size_t(N)].t;
    const float4 target = Pos(U) + float4(0, -1, 0, 0) * (1.02f * LimbLength());
    HumanLimbStretch(h.skeleton, U, M, N, target, 0.1f, local.pose, global.pose);
    // t = (1.02 - 0.9) / 0.2 = 0.6; factor 1 + 0.1 * 0.36.
    ExpectNear(local.x[size_t(M)].t, m * 1.036f, 1e-6f);
    ExpectNear(local.x[size_t(N)].t, n * 1.036f, 1e-6f);

    const float4 near = local.x[size_t(M)].t;
    HumanLimbStretch(h.skeleton, U, M, N, Pos(U) + float4(0, -0.5f, 0, 0), 0.1f, local.pose, global.pose);
    ExpectNear(local.x[size_t(M)].t, near, 0.0f);
}

TEST_F(Leg, HalfWeightMixesTheKneeEvenlyAndTurnsTheHipByTheFourthPower)
{
    const float4 goal = Pos(U) + float4(0.25f, -0.55f, 0.3f, 0);
    const float4 a0 = local.x[size_t(U)].q, m0 = local.x[size_t(M)].q;
    LegRig full;
    full.Solve(goal, 1.0f);
    const float4 solvedKnee = full.local.x[size_t(M)].q;

    Solve(goal, 0.5f);
    ExpectSameRotation(local.x[size_t(M)].q, humanmath::Nlerp(m0, solvedKnee, 0.5f));

    // The hip solved with this knee: the shortest arc from the end to the goal, then 1/16 of the
    // way back to its old rotation.
    TestPose check(h);
    check.x[size_t(M)].q = local.x[size_t(M)].q;
    TestPose g(h);
    SkeletonPoseComputeGlobal(h.skeleton, check.pose, g.pose);
    const float4 hip = humanmath::Xyz(g.x[size_t(U)].t), end = humanmath::Xyz(g.x[size_t(N)].t);
    const float4 parentQ = g.x[size_t(h.Node(kHips))].q;
    const float4 turned = quatMul(quatConj(parentQ), normalize(quatMul(humanmath::ShortestArc(end - hip, goal - hip), g.x[size_t(U)].q)));
    ExpectSameRotation(local.x[size_t(U)].q, humanmath::Nlerp(turned, a0, 0.0625f), 2e-5f);
}

// A straight limb has no bend of its own to take the bend axis from; the goal is reached all the
// same, both on the bare chain and on the fixture's leg straightened.
TEST(HumanSolveLimb, AStraightLimbBendsToReachAGoalWithinReach)
{
    const xform segment{float4(0, -1, 0, 0), kQuatIdentity, kScaleOne};
    Chain c(segment, segment);
    const float4 goal(0.9f, -1.2f, 0, 0); // 1.5 from the upper joint
    HumanSolveLimb(c.skeleton, 0, 1, 2, xform{goal, kQuatIdentity, kScaleOne}, c.l, c.g, 1.0f);
    SkeletonPoseComputeGlobal(c.skeleton, c.l, c.g);
    EXPECT_LT(Distance(humanmath::Xyz(c.global[2].t), goal), 1e-4f);
    EXPECT_NEAR(Distance(humanmath::Xyz(c.global[1].t), float4()), 1.0f, 1e-5f) << "the segments keep their lengths";

    LegRig leg;
    const int32_t M = leg.M;
    // Straighten the knee: turn it so the foot lies on the line from the hip through the knee.
    const float4 turn = humanmath::ShortestArc(leg.Pos(leg.N) - leg.Pos(M), leg.Pos(M) - leg.Pos(leg.U));
    leg.global.x[size_t(M)].q = normalize(quatMul(turn, leg.global.x[size_t(M)].q));
    leg.local.x[size_t(M)].q = normalize(quatMul(quatConj(leg.global.x[size_t(leg.U)].q), leg.global.x[size_t(M)].q));
    SkeletonPoseComputeGlobal(leg.h.skeleton, leg.local.pose, leg.global.pose);
    const float length = leg.LimbLength();
    ASSERT_NEAR(Distance(leg.Pos(leg.N), leg.Pos(leg.U)), length, 1e-4f * length) << "straight";
    const float4 legGoal = leg.Pos(leg.U) + humanmath::Normalize3(float4(0.2f, -1, 0.3f, 0)) * (0.75f * length);
    leg.Solve(legGoal, 1.0f);
    EXPECT_LT(Distance(leg.Pos(leg.N), legGoal), 1e-4f * length);
    EXPECT_TRUE(AllFinite(leg.global.x));
}

TEST(HumanLimbHint, ActsOnlyBeyondFivePercentAndRampsUpToTenPercent)
{
    for (float fraction : {0.04f, 0.075f, 0.2f})
    {
        // Upper at the origin, end at (0, -1, 0), middle pushed out along z.
        const float v = fraction / std::sqrt(1.0f - 4.0f * fraction * fraction);
        Chain c(xform{float4(0, -0.5f, v, 0), kQuatIdentity, kScaleOne}, xform{float4(0, -0.5f, -v, 0), kQuatIdentity, kScaleOne});
        const float limb = 2.0f * std::sqrt(0.25f + v * v), e = 0.05f * limb;
        ASSERT_NEAR(v / limb, fraction, 1e-5f);
        HumanLimbHint(c.skeleton, 0, 1, 2, float4(1, -0.5f, 0, 0), c.l, c.g, 1.0f, 0.05f);
        const float s = v > 2 * e ? 1.0f : (v > e ? 1.0f - (2 * e - v) / e : 0.0f);
        // The middle's offset (z) turns toward the hint (x): a turn about y by 2 atan(s tan 45).
        ExpectSameRotation(c.local[0].q, AxisAngle(0, 1, 0, 2.0f * std::atan(s)), 2e-5f);
    }
}

TEST(HumanLimbTwist, SmallEndTwistsAreLeftAndLargerOnesMoveIntoTheMiddleBone)
{
    for (float degrees : {0.04f, 30.0f})
    {
        TestHuman h;
        TestPose local(h), scratch(h);
        const size_t M = size_t(h.Node(kLeftLowerArm)), N = size_t(h.Node(kLeftHand));
        const float4 twist = AxisAngle(1, 0, 0, degrees * 3.14159265f / 180.0f), bend = local.x[M].q;
        local.x[N].q = twist;
        HumanLimbTwistFix(h.human, local.pose, scratch.pose, kLeftLowerArm, kLeftHand);
        if (degrees < 0.05f)
        {
            ExpectNear(local.x[M].q, bend, 0.0f);
            ExpectNear(local.x[N].q, twist, 0.0f);
        }
        else
        {
            // The elbow keeps its bend and takes the twist; the hand's global rotation stays.
            ExpectSameRotation(local.x[M].q, quatMul(bend, twist));
            ExpectSameRotation(local.x[N].q, kQuatIdentity);
        }
    }
}

TEST(HumanTwistBone, FactorOneKeepsTheBoneAndFactorZeroHandsTheTwistToTheChild)
{
    for (float factor : {1.0f, 0.0f})
    {
        TestHuman h;
        TestPose local(h), global(h);
        const size_t A = size_t(h.Node(kLeftLowerArm)), B = size_t(h.Node(kLeftHand));
        local.x[A].q = quatMul(AxisAngle(0, 0, 1, 0.3f), AxisAngle(1, 0, 0, 0.5f));
        local.x[B].q = AxisAngle(0, 1, 0, 0.2f);
        const float4 a = local.x[A].q, childGlobal = quatMul(a, local.x[B].q);
        HumanTwistBone(h.human, local.pose, global.pose, kLeftLowerArm, kLeftHand, factor);
        ExpectSameRotation(quatMul(local.x[A].q, local.x[B].q), childGlobal);
        if (factor == 1.0f)
            ExpectSameRotation(local.x[A].q, a);
        else
            EXPECT_NEAR(AxesRotationToMuscles(&h.AxesOf(kLeftLowerArm), local.x[A].q).x, 0.0f, 1e-5f);
    }
}

TEST(HumanGoals, FullWeightsPlaceTheHandOnItsGoalWithItsRotation)
{
    TestHuman h;
    TestPose local(h), global(h), scratch(h);
    SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose);
    HumanPose pose;
    const float4 shoulder = humanmath::Xyz(global.x[size_t(h.Node(kLeftUpperArm))].t);
    HumanGoal& goal = pose.m_GoalArray[2];
    goal.m_X = xform{shoulder + float4(-0.3f, -0.25f, 0.2f, 0), AxisAngle(0, 1, 0, 0.6f), kScaleOne};
    goal.m_WeightT = goal.m_WeightR = 1.0f;
    HumanSolveGoalsAndLookAt(h.human, pose, local.pose, global.pose, scratch.pose);
    SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose);
    const xform& hand = global.x[size_t(h.Node(kLeftHand))];
    EXPECT_LT(Distance(humanmath::Xyz(hand.t), humanmath::Xyz(goal.m_X.t)), 1e-4f);
    ExpectSameRotation(hand.q, goal.m_X.q, 1e-4f);
    // The untouched limbs keep their default pose.
    ExpectNear(local.x[size_t(h.Node(kRightLowerArm))].q, h.defaults[size_t(h.Node(kRightLowerArm))].q, 0.0f);
}

TEST(HumanGoals, DegenerateLimbsAndTargetsLeaveFinitePoses)
{
    struct Case
    {
        const char* name;
        void (*edit)(TestHuman&);
        float4 goalOffset; // from the upper joint
    };
    const Case cases[] = {
        {"goal on the hip", [](TestHuman&) {}, float4()},
        {"zero-length shin", [](TestHuman& h) { h.defaults[size_t(h.Node(kLeftFoot))].t = float4(); }, float4(0.2f, -0.4f, 0, 0)},
        {"missing knee", [](TestHuman& h) { h.human.m_HumanBoneIndex[kLeftLowerLeg] = -1; }, float4(0.2f, -0.4f, 0, 0)},
    };
    for (const Case& c : cases)
    {
        TestHuman h;
        c.edit(h);
        TestPose local(h), global(h), scratch(h);
        SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose);
        HumanPose pose;
        for (HumanGoal& goal : pose.m_GoalArray)
        {
            goal.m_X.t = humanmath::Xyz(global.x[size_t(h.Node(kLeftUpperLeg))].t) + c.goalOffset;
            goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
            goal.m_HintT = goal.m_X.t;
        }
        pose.m_LookAtWeight = float4(1, 1, 1, 1);
        pose.m_LookAtPosition = global.x[size_t(h.Node(kLeftEye))].t;
        HumanSolveGoalsAndLookAt(h.human, pose, local.pose, global.pose, scratch.pose);
        HumanDistributeTwist(h.human, local.pose, global.pose);
        EXPECT_TRUE(AllFinite(local.x)) << c.name;
    }
}

TEST(HumanGoalHint, HandsHintAtTheElbowAndFeetInFrontOfTheKnee)
{
    TestHuman h;
    h.human.m_Scale = 2.0f;
    TestPose local(h), global(h);
    SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose);
    ExpectNear(HumanGoalHintPosition(h.human, global.pose, 2), humanmath::Xyz(global.x[size_t(h.Node(kLeftLowerArm))].t));
    // Identity foot frame: y is up, so the hint is half a unit (0.25 * scale 2) below the knee.
    ExpectNear(HumanGoalHintPosition(h.human, global.pose, 1), humanmath::Xyz(global.x[size_t(h.Node(kRightLowerLeg))].t) - float4(0, 0.5f, 0, 0));
}

TEST(HumanLookAtClamp, FullClampPullsARightAngleTargetTo63Degrees)
{
    struct Case
    {
        float clamp, offDegrees, expectedDegrees, expectedDistance;
    };
    // Viewing direction -y; the target lies in the x-y plane at distance 1.
    const Case cases[] = {
        {1.0f, 90.0f, 63.4349f, 1.118034f},
        {1.0f, 150.0f, 29.7f, -1.0f},
        {0.5f, 30.0f, 30.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        const float a = c.offDegrees * 3.14159265f / 180.0f;
        const float4 target(std::sin(a), -std::cos(a), 0, 0);
        const float4 moved = HumanLookAtClampTarget(float4(), kQuatIdentity, target, c.clamp);
        const float off = std::acos(-moved.y / humanmath::Length3(moved)) * 180.0f / 3.14159265f;
        EXPECT_NEAR(off, c.expectedDegrees, 0.05f) << c.offDegrees;
        if (c.expectedDistance > 0)
        {
            EXPECT_NEAR(humanmath::Length3(moved), c.expectedDistance, 1e-4f) << c.offDegrees;
        }
    }
}

TEST(HumanLookAt, ZeroWeightsChangeNothingAndEyePassesTurnOnlyTheEyes)
{
    TestHuman h;
    TestPose local(h), global(h);
    SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose);
    HumanPose pose;
    pose.m_LookAtPosition = float4(1, 2, 3, 0);
    HumanSolveLookAt(h.human, pose, local.pose, global.pose);
    for (size_t i = 0; i < local.x.size(); ++i)
        ExpectNear(local.x[i].q, h.defaults[i].q, 0.0f);

    pose.m_LookAtWeight = float4(0, 0, 0, 1);
    HumanSolveLookAt(h.human, pose, local.pose, global.pose);
    for (int32_t bone = 0; bone < kBoneCount; ++bone)
        if (h.Node(bone) != -1 && bone != kLeftEye && bone != kRightEye)
            ExpectNear(local.x[size_t(h.Node(bone))].q, h.defaults[size_t(h.Node(bone))].q, 0.0f);
    // Each eye's x axis now points at the target.
    for (int32_t eye : {kLeftEye, kRightEye})
    {
        const xform& g = global.x[size_t(h.Node(eye))];
        const float4 toTarget = humanmath::Normalize3(pose.m_LookAtPosition - g.t);
        ExpectNear(quatMulVec(g.q, float4(1, 0, 0, 0)), toTarget, 1e-5f);
    }
}

TEST(HumanLookAt, FullBodyAndHeadWeightsTurnTheSpineChestAndHeadTowardTheTarget)
{
    TestHuman h;
    TestPose local(h), global(h);
    SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose);
    HumanPose pose;
    // The head looks along -y of its frame; a target off to the side along x.
    const float4 head = humanmath::Xyz(global.x[size_t(h.Node(kHead))].t);
    pose.m_LookAtPosition = head + float4(1.0f, -1.0f, 0, 0);
    pose.m_LookAtWeight = float4(0, 0.5f, 1, 0);
    HumanSolveLookAt(h.human, pose, local.pose, global.pose);
    SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose);
    // Half body weight: the spine and chest turn part way, the neck and head the rest.
    for (int32_t bone : {kSpine, kChest, kNeck, kHead})
        EXPECT_GT(std::fabs(local.x[size_t(h.Node(bone))].q.z), 1e-2f) << kBoneNames[bone];
    const xform& g = global.x[size_t(h.Node(kHead))];
    // The view leaves the eye centre (between the eyes' default offsets) along the head's -y.
    const float4 eyes = humanmath::Xyz(g.t + quatMulVec(g.q, float4(0, 0.05f, 0.08f, 0)));
    const float4 looking = quatMulVec(g.q, float4(0, -1, 0, 0));
    const float4 toTarget = humanmath::Normalize3(pose.m_LookAtPosition - eyes);
    // Three head passes at weight 1 leave the head looking (nearly) at the target.
    EXPECT_GT(humanmath::Dot3(looking, toTarget), 0.9999f);
}

// Without a neck or eyes the head turns about its own joint: a pass at weight w takes the angle
// phi left to the target down by 2 atan(w tan(phi / 2)), and the head makes three passes at the
// head weight squared.
TEST(HumanLookAt, TheHeadMakesThreePassesAtTheSquareOfItsWeight)
{
    for (const float headWeight : {0.5f, 0.8f})
    {
        TestHuman h(false);
        h.human.m_HumanBoneIndex[kLeftEye] = h.human.m_HumanBoneIndex[kRightEye] = -1;
        TestPose local(h), global(h);
        SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose);
        const float4 head = humanmath::Xyz(global.x[size_t(h.Node(kHead))].t);
        HumanPose pose;
        pose.m_LookAtPosition = head + float4(1, 0, 0, 0); // 90 degrees off the head's -y
        pose.m_LookAtWeight = float4(0, 0, headWeight, 0);
        HumanSolveLookAt(h.human, pose, local.pose, global.pose);

        double phi = 0.5 * M_PI;
        const double w = double(headWeight) * double(headWeight);
        for (int pass = 0; pass < 3; ++pass)
            phi -= 2.0 * std::atan(w * std::tan(phi / 2.0));
        const xform& g = global.x[size_t(h.Node(kHead))];
        const float4 looking = quatMulVec(g.q, float4(0, -1, 0, 0));
        EXPECT_NEAR(std::acos(std::min(1.0f, humanmath::Dot3(looking, float4(1, 0, 0, 0)))), phi, 1e-4) << headWeight;
        ExpectNear(humanmath::Xyz(g.t), head, 1e-6f);
        for (int32_t bone : {kSpine, kChest})
            ExpectNear(local.x[size_t(h.Node(bone))].q, kQuatIdentity, 0.0f);
    }
}

// Shortest arc from u to v, as the look-at passes take it.
static float4 Arc(const float4& u, const float4& v)
{
    const float4 c = humanmath::Cross(u, v);
    return normalize(float4(c.x, c.y, c.z, humanmath::Dot3(u, v) + humanmath::Length3(u) * humanmath::Length3(v)));
}

// Body weight 1 with a chest and no upper chest: the spine turns at half weight and the chest,
// the last of the body, at full weight; each pass aims from its joint through the head.
TEST(HumanLookAt, WithAChestTheSpineTurnsAtHalfBodyWeightAndTheLastBodyBoneAtFull)
{
    TestHuman h(false);
    TestPose local(h), global(h);
    SkeletonPoseComputeGlobal(h.skeleton, local.pose, global.pose);
    const float4 spine = humanmath::Xyz(global.x[size_t(h.Node(kSpine))].t); // (0, 1.1, 0); chest +0.2, head +0.6
    const float4 T(0.6f, 1.5f, 0.2f, 0);
    HumanPose pose;
    pose.m_LookAtPosition = T;
    pose.m_LookAtWeight = float4(0, 1, 0, 0);
    HumanSolveLookAt(h.human, pose, local.pose, global.pose);

    auto pass = [&T](const float4& joint, const float4& eye, const float4& look, float weight) {
        const float d = humanmath::Length3(T - eye);
        const float4 q = Arc(eye - quatMulVec(look, float4(0, 1, 0, 0)) * d - joint, T - joint);
        return normalize(float4(weight * q.x, weight * q.y, weight * q.z, q.w));
    };
    const float4 S = pass(spine, spine + float4(0, 0.6f, 0, 0), kQuatIdentity, 0.5f);
    ExpectSameRotation(local.x[size_t(h.Node(kSpine))].q, S);
    const float4 chest = spine + quatMulVec(S, float4(0, 0.2f, 0, 0));
    const float4 C = pass(chest, spine + quatMulVec(S, float4(0, 0.6f, 0, 0)), S, 1.0f);
    ExpectSameRotation(local.x[size_t(h.Node(kChest))].q, normalize(quatMul(quatConj(S), quatMul(C, S))));
}
