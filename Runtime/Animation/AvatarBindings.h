#pragma once
// Which scene transform stands for each node of an animator's avatar skeleton: the walk with
// path hashes that every animator binding starts from, the bound nodes or exposed transforms,
// the pose read from the scene and written back, and the search for the avatar's root.
#include <cstdint>
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Utilities/DynamicArray.h"

class Transform;

struct TransformPathEntry
{
    uint32_t pathHash = 0; // CRC-32 of the path below the root, names joined by "/"; 0 for the root
    Transform* transform = nullptr;
    int32_t skeletonNode = -1;
};

struct ExposedTransform
{
    Transform* transform = nullptr;
    int32_t skeletonNode = -1;
    int32_t rootBoneNode = -1;
};

struct AvatarTransformBindings
{
    uint32_t nodeCount = 0;
    Transform** nodeTransforms = nullptr;
    int32_t rootInstanceID = 0;
    uint32_t exposedCount = 0;
    ExposedTransform* exposedTransforms = nullptr;
    SkeletonPose* skeletonPose = nullptr;
};

// Appends `root` and then its descendants depth first; `state` is the running CRC (0xFFFFFFFF
// at the root). Nodes come from the skeleton when `useSkeleton`, else from the name-ID table.
void WalkTransformPaths(Transform& root, uint32_t state, dynamic_array<TransformPathEntry>& out, const AvatarConstant* avatar, bool useSkeleton);
// The first entry with the hash, or null.
const TransformPathEntry* FindPathEntry(const dynamic_array<TransformPathEntry>& entries, uint32_t pathHash);

AvatarTransformBindings* CreateAvatarTransformBindings(Transform& root, const AvatarConstant& avatar, RuntimeBaseAllocator& allocator);
AvatarTransformBindings* CreateOptimizedAvatarTransformBindings(Transform& root, const AvatarConstant& avatar, RuntimeBaseAllocator& allocator);
void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, RuntimeBaseAllocator& allocator);

// Positions and rotations of the nodes from `firstNode` on into their transforms; scales are
// not written. The first form waits for the hierarchy's jobs, the second leaves it to the caller.
void WriteSkeletonPose(const AvatarTransformBindings& bindings, const SkeletonPose& pose, uint32_t firstNode, uint64_t extraChangeMask);
void WriteSkeletonPoseUnsynced(const AvatarTransformBindings& bindings, const SkeletonPose& pose, uint32_t firstNode, uint64_t extraChangeMask);

// The transform under `start` that matches the skeleton best, or null.
Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount, Transform& start, bool hasTransformHierarchy);

// Local values of a transform in the runtime's vector form, and the writes that mark a change
// (with the hierarchy's own interested systems plus `extraChangeMask`); true when it changed.
float4 LocalPositionOf(Transform& transform);
float4 LocalRotationOf(Transform& transform);
float4 LocalScaleOf(Transform& transform);
bool WriteLocalPosition(Transform& transform, const float4& value, uint64_t extraChangeMask);
bool WriteLocalRotation(Transform& transform, const float4& value, uint64_t extraChangeMask);
bool WriteLocalScale(Transform& transform, const float4& value, uint64_t extraChangeMask);
