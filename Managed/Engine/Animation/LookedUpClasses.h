// Classes of the animation module that the engine's class table and proxies look up by name and
// that nothing here reaches: declared without members, so that the lookups resolve.
#pragma once
#include "Managed/Engine/Animation/Animation.h"
#include "Managed/Engine/TrackedReference.h"

namespace VexalEngine
{
#define VX_MEMBERS_AnimatorTransitionInfo(F, S, M, X)
struct AnimatorTransitionInfo
{
    VX_STRUCT(AnimatorTransitionInfo, "VexalEngine", "AnimatorTransitionInfo", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_HumanBone(F, S, M, X)
struct HumanBone
{
    VX_STRUCT(HumanBone, "VexalEngine", "HumanBone", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_SkeletonBone(F, S, M, X)
struct SkeletonBone
{
    VX_STRUCT(SkeletonBone, "VexalEngine", "SkeletonBone", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_Avatar(F, S, M, X)
class Avatar : public Object
{
    VX_CLASS(Avatar, Object, "VexalEngine", "Avatar", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_AnimatorControllerParameter(F, S, M, X)
class AnimatorControllerParameter : public vexrt::Object
{
    VX_CLASS(AnimatorControllerParameter, vexrt::Object, "VexalEngine", "AnimatorControllerParameter", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_AnimationState(F, S, M, X)
class AnimationState : public TrackedReference
{
    VX_CLASS(AnimationState, TrackedReference, "VexalEngine", "AnimationState", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_SharedBetweenAnimatorsAttribute(F, S, M, X)
class SharedBetweenAnimatorsAttribute : public vexrt::Attribute
{
    VX_CLASS(SharedBetweenAnimatorsAttribute, vexrt::Attribute, "VexalEngine", "SharedBetweenAnimatorsAttribute", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
} // namespace VexalEngine

namespace VexalEngine::Animations
{
#define VX_MEMBERS_ConstraintSource(F, S, M, X)
struct ConstraintSource
{
    VX_STRUCT(ConstraintSource, "VexalEngine.Animations", "ConstraintSource", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_AimConstraint(F, S, M, X)
class AimConstraint : public Behaviour
{
    VX_CLASS(AimConstraint, Behaviour, "VexalEngine.Animations", "AimConstraint", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_LookAtConstraint(F, S, M, X)
class LookAtConstraint : public Behaviour
{
    VX_CLASS(LookAtConstraint, Behaviour, "VexalEngine.Animations", "LookAtConstraint", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_ParentConstraint(F, S, M, X)
class ParentConstraint : public Behaviour
{
    VX_CLASS(ParentConstraint, Behaviour, "VexalEngine.Animations", "ParentConstraint", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_PositionConstraint(F, S, M, X)
class PositionConstraint : public Behaviour
{
    VX_CLASS(PositionConstraint, Behaviour, "VexalEngine.Animations", "PositionConstraint", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_RotationConstraint(F, S, M, X)
class RotationConstraint : public Behaviour
{
    VX_CLASS(RotationConstraint, Behaviour, "VexalEngine.Animations", "RotationConstraint", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_ScaleConstraint(F, S, M, X)
class ScaleConstraint : public Behaviour
{
    VX_CLASS(ScaleConstraint, Behaviour, "VexalEngine.Animations", "ScaleConstraint", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
} // namespace VexalEngine::Animations

namespace VexalEngine::Experimental::Animations
{
#define VX_MEMBERS_AnimationStream(F, S, M, X)
struct AnimationStream
{
    VX_STRUCT(AnimationStream, "VexalEngine.Experimental.Animations", "AnimationStream", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_AnimationHumanStream(F, S, M, X)
struct AnimationHumanStream
{
    VX_STRUCT(AnimationHumanStream, "VexalEngine.Experimental.Animations", "AnimationHumanStream", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
};
} // namespace VexalEngine::Experimental::Animations
