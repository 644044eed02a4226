#pragma once
// Retargeting a muscle-space human pose onto its human skeleton, and the body frame it is
// expressed in (centre of mass and body rotation).
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/HumanPose.h"

namespace human
{
enum Bone
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kUpperChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
};
} // namespace human

// The human skeleton node of a bone, -1 when the avatar lacks it.
inline int32_t HumanBoneNode(const Human& human, int32_t bone) { return human.m_HumanBoneIndex[bone]; }
inline bool HumanHasBone(const Human& human, int32_t bone) { return human.m_HumanBoneIndex[bone] != -1; }
// Hips, legs, feet, spine, upper and lower arms, hands and head: the bones that have no fallback.
bool HumanHasRequiredBones(const Human& human);
// The human bone whose absence makes HumanHasRequiredBones false, -1 when none.
int32_t HumanFirstMissingRequiredBone(const Human& human);

void HumanPoseToSkeleton(const Human& human, const HumanPose& pose, const HumanPose* secondPose, const xform& rootX, HumanPose& workPose, SkeletonPose& localPose,
                         SkeletonPose& globalPose);
void HumanFoldMissingBones(const Human& human, HumanPose& pose);
void HumanSetBoneMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose);
void HumanApplyTranslationDoF(const Human& human, const HumanPose& pose, const SkeletonPose& defaultPose, SkeletonPose& localPose, SkeletonPose& globalPose);
xform HumanComputeBodyX(const Human& human, const SkeletonPose& globalPose);
float4 HumanComputeBodyRotation(const Human& human, const SkeletonPose& globalPose);
// The muscle vector a bone (1-24) takes from a pose.
float4 HumanBoneMuscles(const HumanPose& pose, int32_t bone);
