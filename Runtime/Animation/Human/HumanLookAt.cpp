#include "Runtime/Animation/Human/HumanIK.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/MuscleSpace.h"

using namespace human;
using namespace humanmath;

namespace
{
float4 PostRotation(const Skeleton& skeleton, int32_t node)
{
    const Axes* axes = SkeletonNodeAxes(skeleton, node);
    return axes ? axes->m_PostQ : kQuatIdentity;
}

float4 LookRotation(const Skeleton& skeleton, const SkeletonPose& global, int32_t node)
{
    return normalize(quatMul(global.m_X[node].q, PostRotation(skeleton, node)));
}

void ApplyLookAt(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t node, const float4& rotation)
{
    global.m_X[node].q = normalize(quatMul(rotation, global.m_X[node].q));
    SkeletonPoseComputeLocalRotationChain(skeleton, global, local, node, node);
}

float4 EyeCentre(const Human& human, const SkeletonPose& global)
{
    const xform& head = global.m_X[HumanBoneNode(human, kHead)];
    if (!HumanHasBone(human, kLeftEye) || !HumanHasBone(human, kRightEye))
        return Xyz(head.t);
    const SkeletonPose& defaults = *human.m_SkeletonPose;
    const float4 between = (defaults.m_X[HumanBoneNode(human, kLeftEye)].t + defaults.m_X[HumanBoneNode(human, kRightEye)].t) * 0.5f;
    return Xyz(head.t + quatMulVec(head.q, Xyz(head.s * between)));
}
} // namespace

float4 HumanLookAtRotation(const float4& bonePosition, const float4& eyePosition, const float4& lookRotation, const float4& lookAxis, const float4& target, float weight)
{
    const float d = Length3(target - eyePosition);
    const float4 looked = Xyz(eyePosition - quatMulVec(lookRotation, Xyz(lookAxis)) * d);
    const float4 q = ShortestArc(looked - bonePosition, Xyz(target - bonePosition));
    return normalize(float4(weight * q.x, weight * q.y, weight * q.z, q.w));
}

float4 HumanLookAtClampTarget(const float4& eyeCentre, const float4& headLookRotation, const float4& target, float clampWeight)
{
    const float d = Length3(target - eyeCentre);
    const float4 F = Xyz(quatMulVec(headLookRotation, float4(0, -d, 0, 0)));
    float4 g = ShortestArc(F, Xyz(target - eyeCentre));
    if (g.w < 0.0f)
        g = -g;
    const float h = Cos((1.0f - clampWeight) * 180.0f * 0.0174532924f * 0.5f);
    if (h > g.w)
    {
        const float a = (h - g.w) / h;
        g = float4(g.x * (1 - a), g.y * (1 - a), g.z * (1 - a), h + (1 - h) * a);
    }
    // g is no longer a unit rotation here; the target moves by the formula all the same.
    const float4 u(g.x, g.y, g.z, 0.0f);
    return Xyz(eyeCentre) + F + Cross(u, F) * (2.0f * g.w) + Cross(u, Cross(u, F)) * 2.0f;
}

void HumanSolveLookAt(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const float4 w = pose.m_LookAtWeight;
    const float clampWeight = Clamp01(w.x), bodyWeight = Clamp01(w.y), headWeight = Clamp01(w.z), eyesWeight = Clamp01(w.w);
    if (!HumanHasRequiredBones(human))
        return;
    const int32_t head = HumanBoneNode(human, kHead), spine = HumanBoneNode(human, kSpine);
    const float4 headAxis(0, 1, 0, 0), eyeAxis(-1, 0, 0, 0);
    float4 target = Xyz(pose.m_LookAtPosition);

    if (clampWeight > 0.0f)
    {
        const float4 O = EyeCentre(human, global);
        target = HumanLookAtClampTarget(O, LookRotation(skeleton, global, head), target, clampWeight);
    }

    if (bodyWeight > 0.0f)
    {
        const bool hasChest = HumanHasBone(human, kChest), hasUpperChest = HumanHasBone(human, kUpperChest);
        auto pass = [&](int32_t bone, float weight, bool refresh) {
            if (refresh)
                SkeletonPoseComputeGlobalChain(skeleton, local, global, head, spine);
            const int32_t node = HumanBoneNode(human, bone);
            ApplyLookAt(skeleton, local, global, node,
                        HumanLookAtRotation(Xyz(global.m_X[node].t), Xyz(global.m_X[head].t), LookRotation(skeleton, global, head), headAxis, target, weight));
        };
        pass(kSpine, hasChest ? bodyWeight * 0.5f : bodyWeight, false);
        if (hasChest)
            pass(kChest, hasUpperChest ? bodyWeight * 0.5f : bodyWeight, true);
        if (hasUpperChest)
            pass(kUpperChest, bodyWeight, true);
    }

    if (headWeight > 0.0f)
    {
        SkeletonPoseComputeGlobalChain(skeleton, local, global, head, spine);
        if (HumanHasBone(human, kNeck))
        {
            const int32_t neck = HumanBoneNode(human, kNeck);
            ApplyLookAt(skeleton, local, global, neck,
                        HumanLookAtRotation(Xyz(global.m_X[neck].t), EyeCentre(human, global), LookRotation(skeleton, global, head), headAxis, target, headWeight * 0.5f));
            // The head follows the neck's turn before its own passes.
            SkeletonPoseComputeGlobalChain(skeleton, local, global, head, head);
        }
        for (int pass = 0; pass < 3; ++pass)
        {
            ApplyLookAt(skeleton, local, global, head,
                        HumanLookAtRotation(Xyz(global.m_X[head].t), EyeCentre(human, global), LookRotation(skeleton, global, head), headAxis, target,
                                            headWeight * headWeight));
            SkeletonPoseComputeGlobalChain(skeleton, local, global, head, head);
        }
    }

    if (eyesWeight > 0.0f)
        for (int32_t bone : {kLeftEye, kRightEye})
        {
            if (!HumanHasBone(human, bone))
                continue;
            const int32_t eye = HumanBoneNode(human, bone);
            SkeletonPoseComputeGlobalChain(skeleton, local, global, eye, spine);
            const float4 position = Xyz(global.m_X[eye].t);
            ApplyLookAt(skeleton, local, global, eye, HumanLookAtRotation(position, position, LookRotation(skeleton, global, eye), eyeAxis, target, eyesWeight));
        }
}
