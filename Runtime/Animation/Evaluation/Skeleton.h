#pragma once
// Skeletons (flat, parent-before-child node arrays), their poses in xforms or 3x4 matrices,
// the conversions between local and global space, index maps and skeleton masks.
#include <cstdint>
#include "Runtime/Animation/Evaluation/AnimationMath.h"
#include "Runtime/Animation/Evaluation/TessikAllocators.h"

struct SkeletonNode
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;
};

// One joint's muscle-space description.
struct Axes
{
    float4 m_PreQ = kQuatIdentity;
    float4 m_PostQ = kQuatIdentity;
    float4 m_Sgn = kScaleOne;
    float4 m_Limit_Min;
    float4 m_Limit_Max;
    float m_Length = 1.0f;
    int32_t m_Type = 0;
};

struct Skeleton
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonNode> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;
};

struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;
};

// Columns: the scaled rotated axes (w 0), then the translation.
struct affineX
{
    float4 c0{1, 0, 0, 0}, c1{0, 1, 0, 0}, c2{0, 0, 1, 0}, c3{0, 0, 0, 0};
};

struct AffineSkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<affineX> m_X;
};

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
};

struct SkeletonMask
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;
};

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, RuntimeBaseAllocator& allocator);
void DestroySkeletonPose(SkeletonPose* pose, RuntimeBaseAllocator& allocator);
AffineSkeletonPose* CreateAffineSkeletonPose(const Skeleton& skeleton, RuntimeBaseAllocator& allocator);
void DestroyAffineSkeletonPose(AffineSkeletonPose* pose, RuntimeBaseAllocator& allocator);

void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination);
// destination[map[i]] = source[i] for i < count where map[i] != -1.
void SkeletonPoseCopyMapped(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map);

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
// The chain operations walk from the node up to the stop node (inclusive) or a root.
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop);
void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop);
void SkeletonPoseComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop);
void SkeletonPoseComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop);
// The node's global rotation from local rotations, with the rotation mirrored by each
// ancestor's negative scales.
float4 SkeletonComputeGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);

affineX XformToAffine(const xform& x);
void SkeletonPoseToAffine(const SkeletonPose& pose, AffineSkeletonPose& affine);
void AffineSkeletonPoseComputeGlobal(const Skeleton& skeleton, const AffineSkeletonPose& local, AffineSkeletonPose& global);

int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id);
void SkeletonBuildIndexMap(int32_t* output, const Skeleton& source, const Skeleton& target);
void SkeletonBuildReverseIndexMap(int32_t* output, const int32_t* map, const Skeleton& source, const Skeleton& target);

SkeletonMask* CreateSkeletonMaskCopy(uint32_t count, const SkeletonMaskElement* elements, RuntimeBaseAllocator& allocator);
void DestroySkeletonMask(SkeletonMask* mask, RuntimeBaseAllocator& allocator);
