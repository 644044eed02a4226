#include "Runtime/Animation/Human/HumanRetarget.h"
#include "Runtime/Animation/Human/Hand.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/MuscleSpace.h"

using namespace human;
using namespace humanmath;

namespace
{
// Muscles driving each bone's twist and two swings, -1 for none.
const int8_t kBoneMuscles[kBoneCount][3] = {
    {-1, -1, -1},
    {23, 22, 21},
    {31, 30, 29},
    {25, -1, 24},
    {33, -1, 32},
    {-1, 27, 26},
    {-1, 35, 34},
    {2, 1, 0},
    {5, 4, 3},
    {8, 7, 6},
    {11, 10, 9},
    {14, 13, 12},
    {-1, 38, 37},
    {-1, 47, 46},
    {41, 40, 39},
    {50, 49, 48},
    {43, -1, 42},
    {52, -1, 51},
    {-1, 45, 44},
    {-1, 54, 53},
    {-1, -1, 28},
    {-1, -1, 36},
    {-1, 16, 15},
    {-1, 18, 17},
    {-1, 20, 19},
};

const int32_t kRequiredBones[] = {kHips, kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot, kSpine,
                                  kLeftUpperArm, kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftHand, kRightHand, kHead};

float4 Position(const Human& human, const SkeletonPose& global, int32_t bone) { return Xyz(global.m_X[HumanBoneNode(human, bone)].t); }

float4 MassPoint(const Human& h, const SkeletonPose& g, int32_t bone)
{
    auto P = [&](int32_t b) { return Position(h, g, b); };
    auto mid = [&](int32_t a, int32_t b) { return (P(a) + P(b)) * 0.5f; };
    const bool neckAndShoulders = HumanHasBone(h, kNeck) && HumanHasBone(h, kLeftShoulder) && HumanHasBone(h, kRightShoulder);
    switch (bone)
    {
        case kHips: return (P(kLeftUpperLeg) + P(kRightUpperLeg) + P(kSpine)) * 0.333333343f;
        case kLeftUpperLeg: return mid(kLeftUpperLeg, kLeftLowerLeg);
        case kRightUpperLeg: return mid(kRightUpperLeg, kRightLowerLeg);
        case kLeftLowerLeg: return mid(kLeftLowerLeg, kLeftFoot);
        case kRightLowerLeg: return mid(kRightLowerLeg, kRightFoot);
        case kLeftShoulder: return mid(kLeftShoulder, kLeftUpperArm);
        case kRightShoulder: return mid(kRightShoulder, kRightUpperArm);
        case kLeftUpperArm: return mid(kLeftUpperArm, kLeftLowerArm);
        case kRightUpperArm: return mid(kRightUpperArm, kRightLowerArm);
        case kLeftLowerArm: return mid(kLeftLowerArm, kLeftHand);
        case kRightLowerArm: return mid(kRightLowerArm, kRightHand);
        case kNeck: return mid(kNeck, kHead);
        case kSpine: return HumanHasBone(h, kChest) ? mid(kSpine, kChest) : P(kSpine) * 0.1f + (P(kLeftUpperArm) + P(kRightUpperArm)) * 0.45f;
        case kChest:
            if (HumanHasBone(h, kUpperChest))
                return mid(kChest, kUpperChest);
            [[fallthrough]];
        case kUpperChest:
            return neckAndShoulders ? (P(bone) + P(kNeck) + P(kLeftShoulder) + P(kRightShoulder)) * 0.25f
                                    : (P(bone) + P(kLeftUpperArm) + P(kRightUpperArm)) * 0.333333343f;
        default: return P(bone);
    }
}

void AddMuscles(HumanPose& pose, std::initializer_list<int> to, std::initializer_list<int> from, float factor)
{
    const int* f = from.begin();
    for (int t : to)
        pose.m_DoFArray[t] += factor * pose.m_DoFArray[*f++];
    for (int m : from)
        pose.m_DoFArray[m] = 0.0f;
}
} // namespace

int32_t HumanFirstMissingRequiredBone(const Human& human)
{
    for (int32_t b : kRequiredBones)
        if (!HumanHasBone(human, b))
            return b;
    return -1;
}

bool HumanHasRequiredBones(const Human& human) { return HumanFirstMissingRequiredBone(human) == -1; }

float4 HumanBoneMuscles(const HumanPose& pose, int32_t bone)
{
    auto muscle = [&](int i) { return kBoneMuscles[bone][i] < 0 ? 0.0f : pose.m_DoFArray[kBoneMuscles[bone][i]]; };
    return float4(muscle(0), muscle(1), muscle(2), 0.0f);
}

void HumanFoldMissingBones(const Human& human, HumanPose& pose)
{
    if (!HumanHasBone(human, kNeck))
        AddMuscles(pose, {12, 13, 14}, {9, 10, 11}, 1.0f);
    if (!HumanHasBone(human, kUpperChest))
        AddMuscles(pose, {3, 4, 5}, {6, 7, 8}, 0.5f);
    if (!HumanHasBone(human, kChest))
        AddMuscles(pose, {0, 1, 2}, {3, 4, 5}, 1.0f);
    if (!HumanHasBone(human, kLeftShoulder))
    {
        pose.m_DoFArray[39] += 0.15f * pose.m_DoFArray[37];
        pose.m_DoFArray[40] += 0.28125f * pose.m_DoFArray[38];
        pose.m_DoFArray[37] = pose.m_DoFArray[38] = 0.0f;
    }
    if (!HumanHasBone(human, kRightShoulder))
    {
        pose.m_DoFArray[48] += 0.15f * pose.m_DoFArray[46];
        pose.m_DoFArray[49] += 0.28125f * pose.m_DoFArray[47];
        pose.m_DoFArray[46] = pose.m_DoFArray[47] = 0.0f;
    }
}

void HumanSetBoneMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    for (int32_t bone = 1; bone < kBoneCount; ++bone)
        if (HumanHasBone(human, bone))
            SkeletonSetMuscles(skeleton, localPose, HumanBoneMuscles(pose, bone), HumanBoneNode(human, bone));
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        HandSetMuscles(*human.m_LeftHand, skeleton, pose.m_LeftHandPose, localPose);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        HandSetMuscles(*human.m_RightHand, skeleton, pose.m_RightHandPose, localPose);
}

void HumanApplyTranslationDoF(const Human& human, const HumanPose& pose, const SkeletonPose& defaultPose, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    for (int32_t i = 0; i < kTDoFCount; ++i)
    {
        const int32_t bone = kTDoFBones[i];
        int32_t ancestor = kBoneParents[bone];
        while (ancestor > 0 && !HumanHasBone(human, ancestor))
            ancestor = kBoneParents[ancestor];
        if (ancestor < 0 || !HumanHasBone(human, bone) || !HumanHasBone(human, ancestor))
            continue;
        const int32_t node = HumanBoneNode(human, bone), top = HumanBoneNode(human, ancestor);
        const int32_t topParent = skeleton.m_Node[top].m_ParentId;
        if (topParent != -1)
            globalPose.m_X[topParent] = XformIdentity();
        localPose.m_X[node].t = defaultPose.m_X[node].t;
        SkeletonPoseComputeGlobalChain(skeleton, localPose, globalPose, node, top);
        const Axes* axes = SkeletonNodeAxes(skeleton, top);
        const float4 offset = globalPose.m_X[top].s * pose.m_TDoFArray[i] * human.m_Scale;
        const float4 r = normalize(quatMul(globalPose.m_X[top].q, axes ? axes->m_PostQ : kQuatIdentity));
        globalPose.m_X[node].t += Xyz(quatMulVec(r, Xyz(offset)));
        SkeletonPoseComputeLocalChain(skeleton, globalPose, localPose, node, node);
    }
}

float4 HumanComputeBodyRotation(const Human& human, const SkeletonPose& globalPose)
{
    auto P = [&](int32_t b) { return Position(human, globalPose, b); };
    const float4 up = Normalize3((P(kLeftUpperArm) + P(kRightUpperArm)) * 0.5f - (P(kLeftUpperLeg) + P(kRightUpperLeg)) * 0.5f);
    const float4 right = Normalize3((P(kRightUpperLeg) - P(kLeftUpperLeg)) + (P(kRightUpperArm) - P(kLeftUpperArm)));
    const float4 forward = Cross(right, up);
    const float4 side = Cross(up, forward);
    const float m00 = side.x, m10 = side.y, m20 = side.z;
    const float m01 = up.x, m11 = up.y, m21 = up.z;
    const float m02 = forward.x, m12 = forward.y, m22 = forward.z;
    float4 q;
    if (m00 < 0.0f)
        q = m11 > m22 ? float4(m01 + m10, 1 - m00 + m11 - m22, m12 + m21, m02 - m20) : float4(m20 + m02, m12 + m21, 1 - m00 - m11 + m22, m10 - m01);
    else
        q = m11 < -m22 ? float4(1 + m00 - m11 - m22, m01 + m10, m20 + m02, m21 - m12) : float4(m21 - m12, m02 - m20, m10 - m01, 1 + m00 + m11 + m22);
    return normalize(quatMul(normalize(q), quatConj(human.m_RootX.q)));
}

xform HumanComputeBodyX(const Human& human, const SkeletonPose& globalPose)
{
    float4 sum;
    float total = 0.0f;
    for (int32_t bone = 0; bone < kBoneCount; ++bone)
        if (HumanHasBone(human, bone))
        {
            sum += MassPoint(human, globalPose, bone) * human.m_HumanBoneMass[bone];
            total += human.m_HumanBoneMass[bone];
        }
    const float4 t = total > 0.0f ? sum * (1.0f / total) : float4();
    return xform{t, HumanComputeBodyRotation(human, globalPose), kScaleOne};
}

void HumanPoseToSkeleton(const Human& human, const HumanPose& pose, const HumanPose* secondPose, const xform& rootX, HumanPose& work, SkeletonPose& localPose,
                         SkeletonPose& globalPose)
{
    const float s = human.m_Scale;
    const Skeleton& skeleton = *human.m_Skeleton;
    const SkeletonPose& defaultPose = *human.m_SkeletonPose;
    HumanPoseCopy(work, pose);
    work.m_RootX.t = pose.m_RootX.t * s;
    work.m_RootX = XformMul(rootX, work.m_RootX);
    const HumanPose& goals = secondPose ? *secondPose : pose;
    for (int32_t i = 0; i < kGoalCount; ++i)
    {
        const xform& g = goals.m_GoalArray[i].m_X;
        xform& x = work.m_GoalArray[i].m_X;
        x = XformMul(rootX, xform{g.t * s, g.q, g.s});
        if (i < 2)
        {
            const Axes* foot = SkeletonNodeAxes(skeleton, HumanBoneNode(human, i == 0 ? kLeftFoot : kRightFoot));
            const float length = foot ? foot->m_Length : 0.0f;
            x.t += Xyz(quatMulVec(x.q, float4(-length * x.s.x, 0, 0, 0)));
        }
    }
    SkeletonPoseCopy(defaultPose, localPose);
    if (!HumanHasRequiredBones(human))
    {
        // A body without its limbs has no frame to retarget into: keep the default pose.
        localPose.m_X[0] = work.m_RootX;
        return;
    }
    auto applyMuscles = [&](HumanPose& source) {
        HumanFoldMissingBones(human, source);
        HumanSetBoneMuscles(human, source, localPose);
        if (human.m_HasTDoF)
            HumanApplyTranslationDoF(human, source, defaultPose, localPose, globalPose);
    };
    applyMuscles(work);
    SkeletonPoseComputeGlobal(skeleton, localPose, globalPose);
    const xform body = HumanComputeBodyX(human, globalPose);
    const int32_t hips = HumanBoneNode(human, kHips);
    const float4 inverse = quatConj(body.q);
    localPose.m_X[hips].t = quatMulVec(inverse, globalPose.m_X[hips].t - body.t);
    localPose.m_X[hips].q = quatMul(inverse, globalPose.m_X[hips].q);
    localPose.m_X[hips].s = globalPose.m_X[hips].s;
    if (secondPose)
    {
        HumanPoseCopy(work, *secondPose, true);
        applyMuscles(work);
    }
    localPose.m_X[0] = work.m_RootX;
}
