#pragma once
// The avatar side of the animation runtime: the constant describing a character's skeletons,
// and the per-animator memory, input and workspace records made beside it when it binds.
#include <cstddef>
#include <cstdint>
#include "Runtime/Animation/Evaluation/Skeleton.h"

struct Hand;

inline constexpr int32_t kHumanBoneCount = 25;

// A humanoid's description inside its avatar constant; read only by the Animator's bindings.
struct Human
{
    xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    int32_t m_HumanBoneIndex[kHumanBoneCount];
    float m_HumanBoneMass[kHumanBoneCount];
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    uint8_t m_HasLeftHand = 0;
    uint8_t m_HasRightHand = 0;
    uint8_t m_HasTDoF = 0;
};

struct AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;
};

struct AvatarMemory
{
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float4 m_Pivot;
    float m_PivotWeight = 0.5f;
    bool m_FirstEvaluation = true;
    bool m_SkeletonPoseReady = false;
};

struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    int32_t m_TargetIndex = -1;
    float m_TargetTime = 1.0f;
    float m_FeetPivotActive = 1.0f;
    // Bytes 0-3 and the next byte: stabilize feet, one-pose, IK flag, linear velocity blending
    // and the second feet flag.
    uint8_t m_StabilizeFeet = 0;
    uint8_t m_OnePose = 0;
    uint8_t m_IKOnFeet = 0;
    uint8_t m_LinearVelocityBlending = 0;
    uint8_t m_SecondFeetFlag = 0;
};

struct AvatarWorkspace
{
    SkeletonPose* m_BodySkeletonPoseWs = nullptr;
    SkeletonPose* m_BodySkeletonPoseWsA = nullptr;
    SkeletonPose* m_BodySkeletonPoseWsB = nullptr;
    xform m_AvatarX;
    // The animator update's per-frame marks.
    bool m_FirstIK = false;
    bool m_IKPending = false;
    bool m_WritePending = false;
};

// References point at the given parts, which stay their owner's; the index arrays are the
// constant's own. No parts and index -1 make the empty avatar of an animator without one.
AvatarConstant* CreateAvatarConstant(const Skeleton* avatarSkeleton, const SkeletonPose* avatarSkeletonPose, const SkeletonPose* defaultPose,
                                     const Human* human, const Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
                                     RuntimeBaseAllocator& allocator);
void DestroyAvatarConstant(AvatarConstant* constant, RuntimeBaseAllocator& allocator);

AvatarMemory* CreateAvatarMemory(RuntimeBaseAllocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, RuntimeBaseAllocator& allocator);
AvatarInput* CreateAvatarInput(RuntimeBaseAllocator& allocator);
void DestroyAvatarInput(AvatarInput* input, RuntimeBaseAllocator& allocator);
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, RuntimeBaseAllocator& allocator);

// The flag stays set while evaluations see no time pass.
inline void UpdateFirstEvaluation(AvatarMemory& memory, float deltaTime) { memory.m_FirstEvaluation = memory.m_FirstEvaluation && deltaTime == 0.0f; }

// The memory as one relocatable block of `allocator` (alignment 16).
AvatarMemory* CopyAvatarMemoryToBlob(const AvatarMemory& memory, RuntimeBaseAllocator& allocator, size_t* blobSize = nullptr);

// Queries the animator's bindings ask.
bool AvatarIsHuman(const AvatarConstant* constant);
bool AvatarHasGenericRootMotionBone(const AvatarConstant* constant);
float AvatarHumanScale(const AvatarConstant* constant);
inline bool AvatarHasHumanDescription(const AvatarConstant* constant) { return constant != nullptr && !constant->m_Human.IsNull(); }
bool AvatarHasHand(const AvatarConstant* constant, bool left);
// The skeleton node ID of the root-motion bone, 0 without one.
uint32_t AvatarRootMotionNodeID(const AvatarConstant* constant);
