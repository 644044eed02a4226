#include "Runtime/Graphics/Mesh/SkinnedPoseCache.h"
#include <algorithm>
#include <atomic>
#include <new>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/HashFunctions.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
constexpr uint32_t kStackNodes = 31;

Transform* RootTransformOf(int32_t key)
{
    Object* object = Object::IDToPointer(key);
    return object != nullptr && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
}

void SetInterest(TransformHierarchy* hierarchy, int32_t index, int32_t system, bool interested)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchIfExists();
    if (dispatch != nullptr && system != -1 && hierarchy != nullptr && index >= 0)
        dispatch->SetSystemInterested(*hierarchy, index, system, interested);
}

// M = parent x TRS(record): the rotation's columns scaled by the scale, then the position.
void ComposeNode(const Matrix4x4f& parent, const TransformTRS& trs, Matrix4x4f& out)
{
    Matrix4x4f local;
    QuaternionToMatrix(trs.GetRotation(), local);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            local[c * 4 + r] *= trs.s[c];
    local[12] = trs.t[0];
    local[13] = trs.t[1];
    local[14] = trs.t[2];
    MultiplyAffine3x4(parent, local, out);
}
} // namespace

SkinnedPoseCache::SkinnedPoseCache() { std::fill(m_Buckets, m_Buckets + kBucketCount, -1); }

SkinnedPoseCache::~SkinnedPoseCache()
{
    for (SkinnedPoseEntry* entry : m_Entries)
        delete entry;
}

int32_t SkinnedPoseCache::BucketOf(int32_t key) const { return int32_t(core::HashInteger32(uint32_t(key)) & uint32_t(kBucketCount - 1)); }

void SkinnedPoseCache::SetInvalid(int32_t slot)
{
    uint32_t& word = m_InvalidBits[uint32_t(slot) / 32];
    const uint32_t bit = 1u << (uint32_t(slot) % 32);
    if ((word & bit) == 0)
        ++m_InvalidCount;
    word |= bit;
}

bool SkinnedPoseCache::IsSlotUsable(int32_t slot) const
{
    if (slot < 0 || uint32_t(slot) >= m_Entries.size() || (m_InvalidBits[uint32_t(slot) / 32] & (1u << (uint32_t(slot) % 32))) != 0)
        return false;
    const SkinnedPoseEntry* entry = m_Entries[uint32_t(slot)];
    if (entry == nullptr)
        return false;
    // The hierarchy must still be the one the records were taken from, holding the same transforms.
    Transform* root = RootTransformOf(entry->key);
    if (root == nullptr || root->GetHierarchyUnsynced() != entry->hierarchy)
        return false;
    for (uint32_t n = 1; n < entry->nodeCount; ++n)
        if (entry->records[n] >= entry->hierarchy->capacity || entry->hierarchy->transforms[entry->records[n]] != entry->transforms[n])
            return false;
    return true;
}

bool SkinnedPoseCache::AddRenderer(SkinnedMeshRenderer& renderer)
{
    if (IsSlotUsable(renderer.GetPoseCacheSlot()))
        return true;
    RemoveRenderer(renderer);
    const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
    if (bones.empty())
        return false;
    TransformHierarchy* hierarchy = nullptr;
    dynamic_array<int32_t> boneRecords(kMemTempAlloc);
    for (const PPtr<Transform>& bone : bones)
    {
        Transform* t = bone.Get();
        if (t == nullptr || (hierarchy != nullptr && t->GetHierarchyUnsynced() != hierarchy))
            return false;
        hierarchy = t->GetHierarchyUnsynced();
        boneRecords.push_back(t->GetTransformAccessUnsynced().index);
    }
    // The bones and their ancestors, parents before children.
    struct Record
    {
        uint32_t depth;
        int32_t index;
    };
    dynamic_array<Record> needed(kMemTempAlloc);
    for (int32_t index : boneRecords)
        for (int32_t i = index; i >= 0; i = hierarchy->parentIndices[i])
            if (std::none_of(needed.begin(), needed.end(), [i](const Record& r) { return r.index == i; }))
            {
                uint32_t depth = 0;
                for (int32_t p = hierarchy->parentIndices[i]; p >= 0; p = hierarchy->parentIndices[p])
                    ++depth;
                needed.push_back({depth, i});
            }
    std::sort(needed.begin(), needed.end(), [](const Record& a, const Record& b) { return a.depth != b.depth ? a.depth < b.depth : a.index < b.index; });

    SkinnedPoseEntry* entry = new SkinnedPoseEntry();
    entry->hierarchy = hierarchy;
    entry->key = hierarchy->transforms[0] != nullptr ? hierarchy->transforms[0]->GetInstanceID() : 0;
    entry->nodeCount = uint32_t(needed.size()) + 1;
    entry->boneCapacity = uint32_t(bones.size());
    entry->parents.push_back(0);
    entry->records.push_back(0);
    entry->transforms.push_back(nullptr);
    auto nodeOf = [&](int32_t record) {
        for (size_t k = 0; k < needed.size(); ++k)
            if (needed[k].index == record)
                return uint32_t(k + 1);
        return 0u;
    };
    for (const Record& r : needed)
    {
        const int32_t parent = hierarchy->parentIndices[r.index];
        entry->parents.push_back(parent >= 0 ? nodeOf(parent) : 0u);
        entry->records.push_back(uint32_t(r.index));
        entry->transforms.push_back(hierarchy->transforms[r.index]);
    }
    for (int32_t index : boneRecords)
        entry->boneNodes.push_back(nodeOf(index));

    int32_t slot = 0;
    while (uint32_t(slot) < m_Entries.size() && (m_Entries[uint32_t(slot)] != nullptr || m_Renderers[uint32_t(slot)] != nullptr))
        ++slot;
    if (uint32_t(slot) == m_Entries.size())
    {
        m_Entries.push_back(nullptr);
        m_Renderers.push_back(nullptr);
        m_Next.push_back(-1);
        if (m_InvalidBits.size() * 32 < m_Entries.size())
            m_InvalidBits.push_back(0);
    }
    m_InvalidBits[uint32_t(slot) / 32] &= ~(1u << (uint32_t(slot) % 32));
    m_Entries[uint32_t(slot)] = entry;
    m_Renderers[uint32_t(slot)] = &renderer;
    const int32_t bucket = BucketOf(entry->key);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Next[uint32_t(slot)] = m_Buckets[bucket];
    m_Buckets[bucket] = slot;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    renderer.SetPoseCacheSlot(slot);
    SetInterest(hierarchy, 0, rootHierarchySystem, true);
    const TransformAccess own = renderer.GetTransformAccessUnsynced();
    SetInterest(own.hierarchy, own.index, rendererTransformSystem, true);
    return true;
}

void SkinnedPoseCache::RemoveRenderer(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetPoseCacheSlot();
    if (slot < 0 || uint32_t(slot) >= m_Entries.size())
        return;
    SetInvalid(slot);
    RemoveEntry(slot);
    // The slot can serve another renderer once both are gone.
    m_Renderers[uint32_t(slot)] = nullptr;
    renderer.SetPoseCacheSlot(-1);
}

void SkinnedPoseCache::RemoveEntry(int32_t slot)
{
    if (slot < 0 || uint32_t(slot) >= m_Entries.size() || m_Entries[uint32_t(slot)] == nullptr)
        return;
    SkinnedPoseEntry* entry = m_Entries[uint32_t(slot)];
    const int32_t bucket = BucketOf(entry->key);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (int32_t* link = &m_Buckets[bucket]; *link != -1; link = &m_Next[uint32_t(*link)])
        if (*link == slot)
        {
            *link = m_Next[uint32_t(slot)];
            break;
        }
    m_Next[uint32_t(slot)] = -1;
    bool keyStillUsed = false;
    for (int32_t s = m_Buckets[bucket]; s != -1 && !keyStillUsed; s = m_Next[uint32_t(s)])
        keyStillUsed = m_Entries[uint32_t(s)] != nullptr && m_Entries[uint32_t(s)]->key == entry->key;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!keyStillUsed)
        if (Transform* root = RootTransformOf(entry->key))
        {
            const TransformAccess a = root->GetTransformAccessUnsynced();
            SetInterest(a.hierarchy, a.index, rootHierarchySystem, false);
        }
    if (SkinnedMeshRenderer* renderer = m_Renderers[uint32_t(slot)])
    {
        const TransformAccess own = renderer->GetTransformAccessUnsynced();
        SetInterest(own.hierarchy, own.index, rendererTransformSystem, false);
    }
    delete entry;
    m_Entries[uint32_t(slot)] = nullptr;
}

bool SkinnedPoseCache::Evaluate(const SkinnedPoseEntry& entry, const Matrix4x4f& start, const Matrix4x4f* bindPoses, Matrix4x4f* output, int32_t boneCount)
{
    alignas(16) Matrix4x4f local[kStackNodes];
    Matrix4x4f* m = entry.nodeCount <= kStackNodes ? local : static_cast<Matrix4x4f*>(VX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(Matrix4x4f) * entry.nodeCount, 16));
    m[0] = start;
    for (uint32_t i = 1; i < entry.nodeCount; ++i)
        ComposeNode(m[entry.parents[i]], entry.hierarchy->localTransforms[entry.records[i]], m[i]);
    for (int32_t b = 0; b < boneCount; ++b)
    {
        const Matrix4x4f& world = m[entry.boneNodes[uint32_t(b)]];
        if (bindPoses != nullptr)
            MultiplyAffine3x4(world, bindPoses[b], output[b]);
        else
            output[b] = world;
    }
    if (m != local)
        VX_FREE(kMemTempAlloc, m);
    return entry.status != 0;
}

bool SkinnedPoseCache::GetBoneWorldMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* output, int32_t boneCount)
{
    const Mesh* mesh = GetRendererMeshReference(renderer);
    const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
    if (!bones.empty() || mesh == nullptr || mesh->GetBindPose().empty())
    {
        const int32_t slot = renderer.GetPoseCacheSlot();
        if (!IsSlotUsable(slot))
        {
            if (boneCount == 0 || bones.size() < size_t(boneCount))
                return false;
            bool found = false;
            for (int32_t b = 0; b < boneCount; ++b)
            {
                Transform* t = bones[size_t(b)].Get();
                output[b] = t != nullptr ? t->GetLocalToWorldMatrix() : Matrix4x4f::identity;
                found |= t != nullptr;
            }
            return found;
        }
        const SkinnedPoseEntry& entry = *m_Entries[uint32_t(slot)];
        if (entry.boneCapacity < uint32_t(boneCount))
            return false;
        return Evaluate(entry, Matrix4x4f::identity, nullptr, output, boneCount);
    }
    AnimatedPoseRequest* request = renderer.CreateSkinMatrixRequest(output->GetPtr(), boneCount);
    if (request == nullptr)
        return false;
    GetIAnimation()->FillAnimatedPose(request);
    return true;
}

bool SkinnedPoseCache::GetSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& root, const Matrix4x4f* bindPoses, Matrix4x4f* output, int32_t boneCount)
{
    const Mesh* mesh = GetRendererMeshReference(renderer);
    const int32_t slot = renderer.GetPoseCacheSlot();
    if (IsSlotUsable(slot) && (!renderer.GetBones().empty() || mesh == nullptr || mesh->GetBindPose().empty()))
    {
        const SkinnedPoseEntry& entry = *m_Entries[uint32_t(slot)];
        if (entry.boneCapacity < uint32_t(boneCount))
            return false;
        return Evaluate(entry, root, bindPoses, output, boneCount);
    }
    if (!GetBoneWorldMatrices(renderer, output, boneCount))
        return false;
    for (int32_t b = 0; b < boneCount; ++b)
    {
        Matrix4x4f world;
        MultiplyAffine3x4(root, output[b], world);
        if (bindPoses != nullptr)
            MultiplyAffine3x4(world, bindPoses[b], output[b]);
        else
            output[b] = world;
    }
    return true;
}

SkinnedPoseCache& GetSkinnedPoseCache()
{
    static SkinnedPoseCache cache;
    return cache;
}
