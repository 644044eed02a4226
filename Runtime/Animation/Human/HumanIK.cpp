#include "Runtime/Animation/Human/HumanIK.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/MuscleSpace.h"

using namespace human;
using namespace humanmath;

namespace human
{
const int32_t kLimbBones[kGoalCount][3] = {
    {kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
    {kRightUpperLeg, kRightLowerLeg, kRightFoot},
    {kLeftUpperArm, kLeftLowerArm, kLeftHand},
    {kRightUpperArm, kRightLowerArm, kRightHand},
};
} // namespace human

namespace
{
struct TwistPair
{
    int32_t bone, child;
    float Human::*factor;
};
const TwistPair kTwistPairs[] = {
    {kLeftLowerArm, kLeftHand, &Human::m_ForeArmTwist},
    {kLeftUpperArm, kLeftLowerArm, &Human::m_ArmTwist},
    {kRightLowerArm, kRightHand, &Human::m_ForeArmTwist},
    {kRightUpperArm, kRightLowerArm, &Human::m_ArmTwist},
    {kLeftLowerLeg, kLeftFoot, &Human::m_LegTwist},
    {kLeftUpperLeg, kLeftLowerLeg, &Human::m_UpperLegTwist},
    {kRightLowerLeg, kRightFoot, &Human::m_LegTwist},
    {kRightUpperLeg, kRightLowerLeg, &Human::m_UpperLegTwist},
};

const Axes kNoAxes{};
const Axes& NodeAxes(const Skeleton& skeleton, int32_t node)
{
    const Axes* axes = SkeletonNodeAxes(skeleton, node);
    return axes ? *axes : kNoAxes;
}

float4 P(const SkeletonPose& global, int32_t node) { return Xyz(global.m_X[node].t); }

// The axis the middle joint bends about. A straight limb has no bend to take it from, so it is
// the joint's own bend (muscle z) axis, made square to the lower segment; any square axis when
// even that lies along the limb.
float4 BendAxis(const Skeleton& skeleton, const SkeletonPose& global, int32_t middle, const float4& upperSegment, const float4& lowerSegment)
{
    const float4 bent = Cross(upperSegment, lowerSegment);
    const float scale = Length3(upperSegment) * Length3(lowerSegment);
    if (Length3(bent) > 1e-4f * scale)
        return Normalize3(bent);
    const float4 along = Normalize3(lowerSegment);
    const int32_t parent = skeleton.m_Node[middle].m_ParentId;
    const float4 parentQ = parent != -1 ? global.m_X[parent].q : kQuatIdentity;
    for (const float4& axis : {quatMulVec(quatMul(parentQ, NodeAxes(skeleton, middle).m_PreQ), float4(0, 0, 1, 0)), float4(0, 0, 1, 0), float4(1, 0, 0, 0)})
    {
        const float4 square = axis - along * Dot3(axis, along);
        if (Length3(square) > 1e-3f)
            return Normalize3(square);
    }
    return float4(0, 1, 0, 0);
}

bool LimbPresent(const Human& human, int32_t goal)
{
    return HumanHasBone(human, kHips) && HumanHasBone(human, kLimbBones[goal][0]) && HumanHasBone(human, kLimbBones[goal][1]) &&
           HumanHasBone(human, kLimbBones[goal][2]);
}

// The skeleton parent's global rotation is set to the identity so the chain's rotations come out
// relative to it.
void ResetParentRotation(const Skeleton& skeleton, SkeletonPose& global, int32_t node)
{
    const int32_t parent = skeleton.m_Node[node].m_ParentId;
    if (parent != -1)
        global.m_X[parent].q = kQuatIdentity;
}
} // namespace

void HumanLimbStretch(const Skeleton& skeleton, int32_t upper, int32_t middle, int32_t end, const float4& target, float amount, SkeletonPose& local,
                      SkeletonPose& global)
{
    (void)skeleton;
    const float limb = Length3(P(global, middle) - P(global, upper)) + Length3(P(global, end) - P(global, middle));
    if (!(limb > 0.0f))
        return;
    const float r = Length3(Xyz(target) - P(global, upper)) / limb;
    if (!(r > 1.0f - amount))
        return;
    const float t = amount > 0.0f ? Clamp01((r - (1.0f - amount)) / (2.0f * amount)) : 1.0f;
    const float factor = 1.0f + amount * t * t;
    for (int32_t node : {middle, end})
    {
        float4& translation = local.m_X[node].t;
        translation = float4(translation.x * factor, translation.y * factor, translation.z * factor, translation.w);
    }
}

void HumanSolveLimb(const Skeleton& skeleton, int32_t upper, int32_t middle, int32_t end, const xform& goal, SkeletonPose& local, SkeletonPose& global, float weight)
{
    const float4 G = Xyz(goal.t);
    const float l1 = Length3(P(global, middle) - P(global, upper)), l2 = Length3(P(global, end) - P(global, middle));
    if (!(l1 > 0.0f) || !(l2 > 0.0f))
        return;
    const float4 a0 = local.m_X[upper].q, m0 = local.m_X[middle].q;

    float4 m = SkeletonGetMuscles(skeleton, local, middle);
    SkeletonSetMuscles(skeleton, local, float4(m.x, 0.0f, 0.9f * m.z, 0.0f), middle);
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);

    const float4 P0 = P(global, upper), P1 = P(global, middle), P2 = P(global, end);
    const float d = Length3(P2 - P0), g = Length3(G - P0);
    auto angle = [&](float distance) {
        float z = (l1 * l1 + l2 * l2 - distance * distance) / (l1 * l2) / 2.0f;
        z = z < -1.0f ? -1.0f : (z > 1.0f ? 1.0f : z);
        return Acos(z);
    };
    const float halfTurn = (angle(d) - angle(g)) * 0.5f;
    const float4 n = BendAxis(skeleton, global, middle, P1 - P0, P2 - P1);
    const float s = Sin(halfTurn);
    const float4 r(n.x * s, n.y * s, n.z * s, Cos(halfTurn));
    global.m_X[middle].q = normalize(quatMul(r, global.m_X[middle].q));
    SkeletonPoseComputeLocalChain(skeleton, global, local, middle, middle);

    local.m_X[middle].q = Nlerp(m0, local.m_X[middle].q, weight);
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);

    const float4 U = P(global, upper);
    global.m_X[upper].q = normalize(quatMul(ShortestArc(P(global, end) - U, G - U), global.m_X[upper].q));
    SkeletonPoseComputeLocalChain(skeleton, global, local, upper, upper);
    local.m_X[upper].q = Nlerp(local.m_X[upper].q, a0, PowFourOfComplement(weight));
}

void HumanLimbHint(const Skeleton& skeleton, int32_t upper, int32_t middle, int32_t end, const float4& hint, SkeletonPose& local, SkeletonPose& global, float weight,
                   float tolerance)
{
    const float4 U = P(global, upper);
    const float L = Length3(P(global, end) - U);
    if (!(L > 0.0f))
        return;
    const float4 B = (P(global, end) - U) * (1.0f / L);
    const float4 A = P(global, middle) - U;
    const float4 V = A - B * Dot3(A, B);
    const float4 H = Xyz(hint) - U;
    const float4 W = H - B * Dot3(B, H);
    const float v = Length3(V);
    if (!(v > 0.0f) || !(Length3(W) > 0.0f))
        return;
    const float e = (Length3(A) + Length3(P(global, end) - P(global, middle))) * tolerance;
    if (!(v > e))
        return;
    const float4 q = ShortestArc(V, W);
    const float s = weight * (v > 2.0f * e ? 1.0f : 1.0f - (2.0f * e - v) / (2.0f * e - e));
    global.m_X[upper].q = normalize(quatMul(float4(s * q.x, s * q.y, s * q.z, q.w), global.m_X[upper].q));
    SkeletonPoseComputeLocalChain(skeleton, global, local, upper, upper);
}

void HumanLimbTwistFix(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int32_t middleBone, int32_t endBone)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t M = HumanBoneNode(human, middleBone), N = HumanBoneNode(human, endBone);
    ResetParentRotation(skeleton, scratch, M);
    SkeletonPoseComputeGlobalRotationChain(skeleton, local, scratch, N, M);
    const float4 a0 = local.m_X[M].q, g0 = scratch.m_X[N].q;

    const Axes& axesN = NodeAxes(skeleton, N);
    const float4 j = normalize(quatMul(quatMul(quatConj(axesN.m_PreQ), local.m_X[N].q), axesN.m_PostQ));
    const float t = j.x / (std::fabs(j.w) < 0.000001f ? 0.000001f : j.w);
    if (std::fabs(2.0f * std::atan(t) * 57.2957802f) < 0.05f)
        return;

    local.m_X[M].q = AxesZeroRotation(SkeletonNodeAxes(skeleton, M));
    local.m_X[N].q = AxesZeroRotation(SkeletonNodeAxes(skeleton, N));
    SkeletonPoseComputeGlobalRotationChain(skeleton, local, scratch, N, M);
    const float4 g1 = scratch.m_X[N].q;
    local.m_X[M].q = normalize(quatMul(quatMul(g0, quatConj(g1)), local.m_X[M].q));
    SkeletonAlignBoneAxis(skeleton, a0, local.m_X[M].q, M);

    SkeletonPoseComputeGlobalRotationChain(skeleton, local, scratch, N, M);
    scratch.m_X[N].q = g0;
    SkeletonPoseComputeLocalRotationChain(skeleton, scratch, local, N, N);
}

void HumanSetGoalRotation(const Human& human, const float4& rotation, int32_t goal, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t end = HumanBoneNode(human, kLimbBones[goal][2]);
    const int32_t parent = skeleton.m_Node[end].m_ParentId;
    const float4 parentRotation = parent != -1 ? global.m_X[parent].q : kQuatIdentity;
    local.m_X[end].q = normalize(quatMul(quatConj(parentRotation), rotation));
    HumanLimbTwistFix(human, local, scratch, kLimbBones[goal][1], kLimbBones[goal][2]);
}

float4 HumanGoalHintPosition(const Human& human, const SkeletonPose& global, int32_t goal)
{
    const int32_t middle = HumanBoneNode(human, kLimbBones[goal][1]);
    if (goal >= 2)
        return P(global, middle);
    const int32_t foot = HumanBoneNode(human, kLimbBones[goal][2]);
    const float4 r = normalize(quatMul(global.m_X[foot].q, NodeAxes(*human.m_Skeleton, foot).m_PostQ));
    const float4 Y(2.0f * (r.x * r.y - r.z * r.w), 2.0f * (r.y * r.y + r.w * r.w) - 1.0f, 2.0f * (r.y * r.z + r.x * r.w), 0.0f);
    return P(global, middle) - Y * (0.25f * human.m_Scale);
}

void HumanSolveGoalsAndLookAt(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    HumanSolveLookAt(human, pose, local, global);
    const int32_t hips = HumanBoneNode(human, kHips);
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        if (!LimbPresent(human, goal))
            continue;
        const HumanGoal& g = pose.m_GoalArray[goal];
        const int32_t U = HumanBoneNode(human, kLimbBones[goal][0]), M = HumanBoneNode(human, kLimbBones[goal][1]), N = HumanBoneNode(human, kLimbBones[goal][2]);
        const float w = Clamp01(g.m_WeightT);
        if (w > 0.0f)
        {
            SkeletonPoseComputeGlobalChain(skeleton, local, global, N, hips);
            const float4 E = P(global, N);
            const float4 target = E + (Xyz(g.m_X.t) - E) * w;
            HumanLimbStretch(skeleton, U, M, N, target, w * (goal < 2 ? human.m_LegStretch : human.m_ArmStretch), local, global);
            SkeletonPoseComputeGlobalChain(skeleton, local, global, N, U);
            HumanSolveLimb(skeleton, U, M, N, g.m_X, local, global, w);
        }
        const float hintWeight = Clamp01(g.m_HintWeightT);
        if (hintWeight > 0.0f)
        {
            SkeletonPoseComputeGlobalChain(skeleton, local, global, N, U);
            HumanLimbHint(skeleton, U, M, N, g.m_HintT, local, global, hintWeight, 0.05f);
        }
    }
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        const HumanGoal& g = pose.m_GoalArray[goal];
        const float w = Clamp01(g.m_WeightR);
        if (!(w > 0.0f) || !LimbPresent(human, goal))
            continue;
        const int32_t N = HumanBoneNode(human, kLimbBones[goal][2]);
        SkeletonPoseComputeGlobalChain(skeleton, local, global, N, hips);
        const float4 post = NodeAxes(skeleton, N).m_PostQ;
        const float4 R0 = normalize(quatMul(global.m_X[N].q, post));
        const float4 Q = Nlerp(R0, g.m_X.q, w);
        HumanSetGoalRotation(human, normalize(quatMul(Q, quatConj(post))), goal, local, global, scratch);
    }
}

void HumanTwistBone(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t bone, int32_t childBone, float factor)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t A = HumanBoneNode(human, bone), B = HumanBoneNode(human, childBone);
    if (A == -1 || B == -1)
        return;
    ResetParentRotation(skeleton, global, A);
    SkeletonPoseComputeGlobalRotationChain(skeleton, local, global, B, A);
    const float4 a0 = local.m_X[A].q, g0 = global.m_X[B].q;
    const Axes* axes = SkeletonNodeAxes(skeleton, A);
    float4 m = AxesRotationToMuscles(axes, local.m_X[A].q);
    m.x *= factor;
    local.m_X[A].q = AxesMusclesToRotation(axes, m);
    SkeletonAlignBoneAxis(skeleton, a0, local.m_X[A].q, A);
    SkeletonPoseComputeGlobalRotationChain(skeleton, local, global, B, A);
    global.m_X[B].q = g0;
    SkeletonPoseComputeLocalRotationChain(skeleton, global, local, B, B);
}

void HumanDistributeTwist(const Human& human, SkeletonPose& local, SkeletonPose& global)
{
    for (const TwistPair& pair : kTwistPairs)
        HumanTwistBone(human, local, global, pair.bone, pair.child, human.*pair.factor);
}
