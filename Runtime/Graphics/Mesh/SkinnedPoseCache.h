#pragma once
// Bone and skin matrices of skinned renderers, taken straight from the transform hierarchy that
// holds their bones when the renderer has an entry here, else from the bone transforms one by
// one, or from the animation module for bones driven without transforms.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"

class SkinnedMeshRenderer;
class Transform;
struct TransformHierarchy;

struct SkinnedPoseEntry
{
    int32_t key = 0; // instance ID of the transform whose hierarchy holds the bones
    uint8_t status = 1;
    TransformHierarchy* hierarchy = nullptr;
    uint32_t nodeCount = 0;
    uint32_t boneCapacity = 0;
    // Node 0 stands for the start matrix; the others are hierarchy records, parents first.
    dynamic_array<uint32_t> parents;
    dynamic_array<uint32_t> records;
    dynamic_array<uint32_t> boneNodes;
    // The transform each record held when the entry was made: a hierarchy that changed since
    // makes the entry unusable rather than read the wrong records.
    dynamic_array<Transform*> transforms;
};

class SkinnedPoseCache
{
public:
    static constexpr int32_t kBucketCount = 1024;

    SkinnedPoseCache();
    ~SkinnedPoseCache();

    // An entry for a renderer whose bones all live in one transform hierarchy; false (and no
    // entry) otherwise. The renderer's slot is set.
    bool AddRenderer(SkinnedMeshRenderer& renderer);
    void RemoveRenderer(SkinnedMeshRenderer& renderer);
    void RemoveEntry(int32_t slot);

    bool GetBoneWorldMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* output, int32_t boneCount);
    // bindPoses may be null (identities).
    bool GetSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& root, const Matrix4x4f* bindPoses, Matrix4x4f* output, int32_t boneCount);

    // Transform-change systems; -1 until registered.
    int32_t rendererTransformSystem = -1;
    int32_t rootHierarchySystem = -1;

    bool IsSlotUsable(int32_t slot) const;
    const SkinnedPoseEntry* GetEntry(int32_t slot) const { return slot >= 0 && uint32_t(slot) < m_Entries.size() ? m_Entries[uint32_t(slot)] : nullptr; }
    int32_t GetInvalidCount() const { return m_InvalidCount; }
    int32_t BucketOf(int32_t key) const;

private:
    void SetInvalid(int32_t slot);
    bool Evaluate(const SkinnedPoseEntry& entry, const Matrix4x4f& start, const Matrix4x4f* bindPoses, Matrix4x4f* output, int32_t boneCount);

    dynamic_array<uint32_t> m_InvalidBits;
    int32_t m_InvalidCount = 0;
    dynamic_array<SkinnedMeshRenderer*> m_Renderers;
    dynamic_array<SkinnedPoseEntry*> m_Entries;
    int32_t m_Buckets[kBucketCount];
    dynamic_array<int32_t> m_Next;
};

SkinnedPoseCache& GetSkinnedPoseCache();
