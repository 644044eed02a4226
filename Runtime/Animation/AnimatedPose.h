#pragma once
// Bone matrices of skinned meshes whose bones have no transforms: taken straight from the
// animator's evaluated pose, or from its default pose when it was not evaluated this frame.
#include "Runtime/Animation/Evaluation/Skeleton.h"
#include "Runtime/Interfaces/IAnimation.h"

class Animator;

// The animator's global pose (world space), or null when it has no avatar skeleton or keeps its
// transform hierarchy. A pose made here is handed back in `temporary` and freed with
// ReleaseAnimatedPose.
const AffineSkeletonPose* GetAnimatedPose(Animator& animator, AffineSkeletonPose*& temporary, TransformHierarchy* hierarchy, int32_t index);
void ReleaseAnimatedPose(AffineSkeletonPose* temporary);

// The pose function renderers call through the animation module.
void FillAnimatedPose(AnimatedPoseRequest* request);
void ReleaseAnimatedPoseBindPoses(AnimatedPoseBindPoses* bindPoses);
