#pragma once
// Joint rotations to and from normalised muscle values (twist, two swings) through a node's axes.
#include "Runtime/Animation/Evaluation/Skeleton.h"

// Muscle value to angle through the limits, per component; and back.
float4 MuscleToAngle(const Axes& axes, const float4& muscle);
float4 AngleToMuscle(const Axes& axes, const float4& angle);

// The rotation of muscle vector m (w ignored); nodes without axes take normalise(m.x, m.y, m.z, 1).
float4 AxesMusclesToRotation(const Axes* axes, const float4& muscle);
float4 AxesRotationToMuscles(const Axes* axes, const float4& rotation);
// The node's axes, or null when it has none (or the index is out of range).
const Axes* SkeletonNodeAxes(const Skeleton& skeleton, int32_t node);
// The rotation every muscle at zero gives.
float4 AxesZeroRotation(const Axes* axes);

void SkeletonSetMuscles(const Skeleton& skeleton, SkeletonPose& localPose, const float4& muscle, int32_t node);
float4 SkeletonGetMuscles(const Skeleton& skeleton, const SkeletonPose& localPose, int32_t node);
// Swings `rotation` so that its bone axis (rotated x of rotation * post-rotation) matches the reference's.
void SkeletonAlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node);
