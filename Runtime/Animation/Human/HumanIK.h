#pragma once
// The look-at solver and the limb IK of a retargeted human skeleton: goals, hints, stretch,
// goal rotations and the twist distribution of arms and legs.
#include "Runtime/Animation/Human/HumanRetarget.h"

namespace human
{
// Upper, middle and end bone of each goal's limb.
extern const int32_t kLimbBones[kGoalCount][3];
} // namespace human

float4 HumanLookAtRotation(const float4& bonePosition, const float4& eyePosition, const float4& lookRotation, const float4& lookAxis, const float4& target, float weight);
// The target pulled toward the head's viewing direction (its look rotation's -y) by the clamp weight.
float4 HumanLookAtClampTarget(const float4& eyeCentre, const float4& headLookRotation, const float4& target, float clampWeight);
void HumanSolveLookAt(const Human& human, const HumanPose& pose, SkeletonPose& localPose, SkeletonPose& globalPose);

void HumanSolveGoalsAndLookAt(const Human& human, const HumanPose& pose, SkeletonPose& localPose, SkeletonPose& globalPose, SkeletonPose& scratchPose);
void HumanLimbStretch(const Skeleton& skeleton, int32_t upper, int32_t middle, int32_t end, const float4& target, float amount, SkeletonPose& localPose,
                      SkeletonPose& globalPose);
void HumanSolveLimb(const Skeleton& skeleton, int32_t upper, int32_t middle, int32_t end, const xform& goal, SkeletonPose& localPose, SkeletonPose& globalPose,
                    float weight);
void HumanLimbHint(const Skeleton& skeleton, int32_t upper, int32_t middle, int32_t end, const float4& hint, SkeletonPose& localPose, SkeletonPose& globalPose,
                   float weight, float tolerance);
void HumanSetGoalRotation(const Human& human, const float4& rotation, int32_t goal, SkeletonPose& localPose, SkeletonPose& globalPose, SkeletonPose& scratchPose);
void HumanLimbTwistFix(const Human& human, SkeletonPose& localPose, SkeletonPose& scratchPose, int32_t middleBone, int32_t endBone);
float4 HumanGoalHintPosition(const Human& human, const SkeletonPose& globalPose, int32_t goal);
void HumanDistributeTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose);
void HumanTwistBone(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose, int32_t bone, int32_t childBone, float factor);
