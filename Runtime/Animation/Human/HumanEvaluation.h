#pragma once
// The per-frame steps that turn evaluated values and human poses into avatar skeleton poses:
// skeleton poses from value arrays and back, root-motion integration (with the feet pivot for
// humanoids), and the humanoid retarget, foot, IK and write-back passes.
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/ControllerConstant.h"
#include "Runtime/Animation/Evaluation/HumanPose.h"
#include "Runtime/Animation/Evaluation/MotionOutput.h"

// The humanoid part of an animator's avatar output.
struct AvatarHumanOutput
{
    // Evaluated, kept (second) and IK pose.
    HumanPose m_HumanPose[3];
    // The avatar skeleton's local pose the write-back produces, and its global matrices.
    SkeletonPose* m_SkeletonPoseOutput = nullptr;
    AffineSkeletonPose* m_SkeletonPoseAffine = nullptr;
    // The write-back's avatar globals, kept so no frame allocates them.
    SkeletonPose* m_SkeletonPoseGlobal = nullptr;
    xform m_IKOutput[4];
};

// Null unless the avatar is human.
AvatarHumanOutput* CreateAvatarHumanOutput(const AvatarConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyAvatarHumanOutput(AvatarHumanOutput* output, RuntimeBaseAllocator& allocator);
void CreateIKOutput(xform (&record)[4]);

// Nodes from `firstNode` on, skipping those whose `excluded` entry is not -1; slots of -1 (or
// past the values) take the default pose's component.
void SkeletonPoseFromValues(uint32_t nodeCount, const SkeletonPose& defaultPose, const ValueArray& values, const int32_t* nodeSlots, SkeletonPose& output,
                            const int32_t* excluded, uint32_t firstNode);
void ValuesFromSkeletonPose(uint32_t nodeCount, const SkeletonPose& pose, const int32_t* nodeSlots, ValueArray& values);
// A generic avatar's root-motion bone, re-expressed under `avatarX` (the clip's root motion) with
// the nodes above it in their default pose; `local` and `global` hold the root-motion chain.
void ComputeGenericRootMotion(const AvatarConstant& constant, const int32_t* nodeSlots, const xform& avatarX, ValueArray& values, SkeletonPose& local,
                              SkeletonPose& global);

// The avatar transform composed with the frame's delta (its translation scaled by the human scale).
void IntegrateRootMotion(const AvatarConstant& constant, const MotionOutput& motion, AvatarMemory& memory);
// The humanoid form: the feet pivot corrects the delta (stored back into `motion`); the result goes to `output`.
void IntegrateRootMotionWithPivot(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, MotionOutput& motion, xform& output);

// Poses are in the avatar's own space: node 0 of the human skeleton is the avatar transform.
void HumanEvaluateToSkeleton(const AvatarConstant& constant, const AvatarInput& input, AvatarHumanOutput& output, AvatarMemory& memory,
                             AvatarWorkspace& workspace, bool keepPose);
// foot: 1 left, 0 right.
void HumanFootStep(int32_t foot, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarHumanOutput& output);
// True when the solver ran.
bool HumanSolveIK(const AvatarConstant& constant, AvatarHumanOutput& output, AvatarWorkspace& workspace, bool force);
// The global matrices are placed at `world`, the animator transform's world transform.
void HumanWriteSkeleton(const AvatarConstant& constant, AvatarHumanOutput& output, AvatarWorkspace& workspace, const xform& world = XformIdentity());
