#include "Runtime/Animation/Director/AnimationRootPlayables.h"
#include <cmath>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
constexpr uint32_t kHideAndDontSave = 61;

xform LocalOf(const TransformHierarchy& hierarchy, int32_t index)
{
    const TransformTRS& trs = hierarchy.localTransforms[index];
    return xform{float4(trs.t[0], trs.t[1], trs.t[2], 0.0f), float4(trs.q[0], trs.q[1], trs.q[2], trs.q[3]), float4(trs.s[0], trs.s[1], trs.s[2], 1.0f)};
}

// The transform composed up its parent chain; a negative parent scale mirrors the child's
// rotation on the axes it flips.
xform WorldOf(const TransformHierarchy& hierarchy, int32_t index)
{
    xform x = LocalOf(hierarchy, index);
    for (int32_t parent = hierarchy.parentIndices[index]; parent >= 0; parent = hierarchy.parentIndices[parent])
    {
        const xform p = LocalOf(hierarchy, parent);
        float4 q = x.q;
        const float sx = p.s.x < 0.0f ? -1.0f : 1.0f, sy = p.s.y < 0.0f ? -1.0f : 1.0f, sz = p.s.z < 0.0f ? -1.0f : 1.0f;
        q = float4(q.x * sy * sz, q.y * sx * sz, q.z * sx * sy, q.w);
        x = XformMul(p, xform{x.t, q, x.s});
    }
    return x;
}

// By instance ID: the object model may unload it at shut-down.
PPtr<AnimationClip> gSharedRootClip;
} // namespace

AnimationOffsetPlayable::AnimationOffsetPlayable(int32_t outputType) : AnimationPlayable(outputType)
{
    SetFlag(kPlayablePropagateSetTime, true);
    plainNative = true;
}

ScriptingClassPtr AnimationOffsetPlayable::GetScriptClass() const { return GetAnimationModuleScriptingClasses().animationOffsetPlayable; }

bool AnimationOffsetPlayable::IsOfScriptType(ScriptingClassPtr klass) const { return klass == GetScriptClass() || Playable::IsOfScriptType(klass); }

float4 AnimationOffsetPlayable::GetRotation() const { return dot(m_Rotation, m_Rotation) > 1e-30f ? normalize(m_Rotation) : kQuatIdentity; }

void AnimationOffsetPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                                AnimationPlayableEvaluationOutput& output)
{
    AnimationPlayable::ProcessRootMotion(constant, input, output);
    AnimationNodeOutput& node = *output.nodeOutput;
    if (const int32_t pos = constant.rootPositionIndex; pos >= 0)
    {
        const float4 v = node.m_ValuesMask->m_PositionValues[pos] ? node.m_Values->m_PositionValues[pos] : float4();
        node.m_Values->m_PositionValues[pos] = m_Position + quatMulVec(m_Rotation, v);
        node.m_ValuesMask->m_PositionValues[pos] = true;
    }
    if (const int32_t rot = constant.rootRotationIndex; rot >= 0)
    {
        const float4 r = node.m_ValuesMask->m_QuaternionValues[rot] ? node.m_Values->m_QuaternionValues[rot] : kQuatIdentity;
        node.m_Values->m_QuaternionValues[rot] = quatMul(m_Rotation, r);
        node.m_ValuesMask->m_QuaternionValues[rot] = true;
    }
}

ScriptingClassPtr AnimationMotionXToDeltaPlayable::GetScriptClass() const { return GetAnimationModuleScriptingClasses().animationMotionXToDeltaPlayable; }

bool AnimationMotionXToDeltaPlayable::IsOfScriptType(ScriptingClassPtr klass) const { return klass == GetScriptClass() || Playable::IsOfScriptType(klass); }

void AnimationMotionXToDeltaPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                                        AnimationPlayableEvaluationOutput& output)
{
    AnimationPlayableEvaluationInput absolute = input;
    absolute.absoluteRoot = true;
    AnimationPlayable::ProcessRootMotion(constant, absolute, output);
    AnimationNodeOutput& node = *output.nodeOutput;
    const int32_t pos = constant.rootPositionIndex, rot = constant.rootRotationIndex;
    const bool hasPosition = pos >= 0 && node.m_ValuesMask->m_PositionValues[pos];
    const bool hasRotation = rot >= 0 && node.m_ValuesMask->m_QuaternionValues[rot];
    const xform local = input.hierarchy != nullptr && input.transformIndex >= 0 ? LocalOf(*input.hierarchy, input.transformIndex) : XformIdentity();
    float4 p = hasPosition ? node.m_Values->m_PositionValues[pos] : local.t;
    float4 r = hasRotation ? node.m_Values->m_QuaternionValues[rot] : local.q;
    const float4 s = local.s;
    const bool present = hasPosition || hasRotation;
    if (input.rootMotion)
    {
        bool usable = m_HasReference;
        if (m_AbsoluteMotion)
        {
            const bool hasParent = input.hierarchy != nullptr && input.transformIndex >= 0 && input.hierarchy->parentIndices[input.transformIndex] >= 0;
            if (hasParent)
            {
                // Root values place the object under its parent: measure them in world space.
                const xform parentWorld = WorldOf(*input.hierarchy, input.hierarchy->parentIndices[input.transformIndex]);
                const xform placed = XformMul(parentWorld, xform{p, r, s});
                m_Reference = WorldOf(*input.hierarchy, input.transformIndex);
                p = placed.t;
                r = placed.q;
            }
            else
                m_Reference = local;
            usable = true;
        }
        m_HasReference = present;
        if (present && usable)
        {
            const float scale = constant.isHuman ? AvatarHumanScale(constant.avatar) : 1.0f;
            const float4 inverseRotation = quatConj(m_Reference.q);
            xform delta;
            delta.t = quatMulVec(inverseRotation, p - m_Reference.t) * rcpSafe(m_Reference.s) * (1.0f / scale);
            delta.q = quatMul(inverseRotation, r);
            delta.s = s * rcpSafe(m_Reference.s);
            node.m_MotionOutput->m_DT = input.pass.deltaTime;
            SetDeltaX(*node.m_MotionOutput, delta);
            node.m_RootMotionWritten = true;
            node.m_MotionOutput->m_GroundFollowWeight = 0.0f;
        }
        if (present)
            m_Reference = xform{p, r, s};
        return;
    }
    if (m_AbsoluteMotion || !present)
        return;
    if (!m_HasReference)
    {
        const float4 p0 = p, r0 = r;
        m_Reference.s = local.s * rcpSafe(local.s);
        m_Reference.q = quatMul(local.q, quatConj(r0));
        m_Reference.t = local.t + quatMulVec(local.q, m_Reference.s * quatMulVec(quatConj(r0), -p0));
        m_HasReference = true;
    }
    if (hasPosition)
        node.m_Values->m_PositionValues[pos] = m_Reference.t + quatMulVec(m_Reference.q, p * m_Reference.s);
    if (hasRotation)
        node.m_Values->m_QuaternionValues[rot] = quatMul(m_Reference.q, r);
}

AnimationClip* AnimationMotionXToDeltaPlayable::GetSharedRootClip()
{
    if (AnimationClip* shared = gSharedRootClip)
        return shared;
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    clip->SetHideFlags(kHideAndDontSave);
    AnimationCurveVec3 position;
    position.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    position.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    clip->AddPositionCurve(position, "");
    AnimationCurveQuat rotation;
    for (float t : {0.0f, 1.0f})
    {
        KeyframeQuat key;
        key.time = t;
        key.value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        rotation.AddKey(key);
    }
    clip->AddRotationCurve(rotation, "");
    gSharedRootClip = clip;
    return clip;
}

void AnimationMotionXToDeltaPlayable::ReleaseSharedRootClip()
{
    if (AnimationClip* shared = gSharedRootClip)
        DestroyObjectHighLevel(shared);
    gSharedRootClip = static_cast<AnimationClip*>(nullptr);
}

void AnimationMotionXToDeltaPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    clips.push_back(GetSharedRootClip());
    AnimationPlayable::CollectAnimationClips(clips);
}

AnimationRemoveScalePlayable::AnimationRemoveScalePlayable(int32_t outputType) : AnimationPlayable(outputType)
{
    SetFlag(kPlayablePropagateSetTime, true);
    plainNative = true;
}

ScriptingClassPtr AnimationRemoveScalePlayable::GetScriptClass() const { return GetAnimationModuleScriptingClasses().animationRemoveScalePlayable; }

bool AnimationRemoveScalePlayable::IsOfScriptType(ScriptingClassPtr klass) const { return klass == GetScriptClass() || Playable::IsOfScriptType(klass); }

void AnimationRemoveScalePlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                                     AnimationPlayableEvaluationOutput& output)
{
    AnimationPlayable::ProcessRootMotion(constant, input, output);
    if (!input.rootMotion)
        return;
    AnimationNodeOutput& node = *output.nodeOutput;
    const float k = constant.isHuman ? AvatarHumanScale(constant.avatar) : 1.0f;
    if (input.absoluteRoot)
    {
        const int32_t pos = constant.rootPositionIndex;
        if (pos >= 0 && node.m_ValuesMask->m_PositionValues[pos])
        {
            const xform local = input.hierarchy != nullptr && input.transformIndex >= 0 ? LocalOf(*input.hierarchy, input.transformIndex) : XformIdentity();
            float4& v = node.m_Values->m_PositionValues[pos];
            for (int i = 0; i < 3; ++i)
            {
                const float d = k * local.s[i];
                v[i] /= d != 0.0f ? d : 1.0f;
            }
        }
    }
    else
        node.m_MotionOutput->m_DX = node.m_MotionOutput->m_DX * (1.0f / k);
    node.m_MotionOutput->m_GroundFollowWeight = 0.0f;
}
