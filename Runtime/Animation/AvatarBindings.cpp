#include "Runtime/Animation/AvatarBindings.h"
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
uint32_t ContinueCrc(uint32_t state, const char* text) { return Crc32Update(state, reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + std::strlen(text)); }

int32_t NodeOfHash(const AvatarConstant* avatar, bool useSkeleton, uint32_t hash)
{
    if (avatar == nullptr)
        return -1;
    if (useSkeleton)
        return avatar->m_AvatarSkeleton.IsNull() ? -1 : SkeletonFindNode(*avatar->m_AvatarSkeleton, hash);
    for (uint32_t i = 0; i < avatar->m_SkeletonNameIDCount; ++i)
        if (avatar->m_SkeletonNameIDArray[i] == hash)
            return int32_t(i);
    return -1;
}

// Forgets a destroyed transform wherever the bindings hold it.
void OnBoundTransformEvent(void* userData, Object* sender, int32_t code)
{
    if (code != kWillDestroyEvent)
        return;
    AvatarTransformBindings& b = *static_cast<AvatarTransformBindings*>(userData);
    for (uint32_t i = 0; i < b.nodeCount; ++i)
        if (b.nodeTransforms[i] == sender)
            b.nodeTransforms[i] = nullptr;
    for (uint32_t i = 0; i < b.exposedCount; ++i)
        if (b.exposedTransforms[i].transform == sender)
            b.exposedTransforms[i].transform = nullptr;
}

void Watch(AvatarTransformBindings& b, Transform* transform)
{
    if (transform != nullptr && !transform->HasEvent(&OnBoundTransformEvent, &b))
        transform->AddEvent(&OnBoundTransformEvent, &b);
}

void Unwatch(AvatarTransformBindings& b, Transform* transform)
{
    if (transform != nullptr)
        transform->RemoveEvent(&OnBoundTransformEvent, &b);
}

AvatarTransformBindings* NewBindings(RuntimeBaseAllocator& allocator) { return ConstructInBlob<AvatarTransformBindings>(allocator); }

void WritePose(const AvatarTransformBindings& b, const SkeletonPose& pose, uint32_t firstNode, uint64_t extra)
{
    const uint32_t count = b.nodeCount < pose.m_Count ? b.nodeCount : pose.m_Count;
    for (uint32_t i = firstNode; i < count; ++i)
        if (Transform* t = b.nodeTransforms[i])
        {
            WriteLocalPosition(*t, pose.m_X[i].t, extra);
            WriteLocalRotation(*t, pose.m_X[i].q, extra);
        }
}

// Skeleton nodes reachable from `transform` (standing for `node`, whose CRC state is `state`).
int32_t ScoreHierarchy(const Skeleton& skeleton, int32_t node, Transform& transform, uint32_t state, bool isCandidate)
{
    int32_t score = 0;
    int32_t matchedAtLevel = 0;
    const int32_t childCount = int32_t(transform.GetChildrenCount());
    for (uint32_t n = 0; n < skeleton.m_Count; ++n)
    {
        if (skeleton.m_Node[n].m_ParentId != node || childCount == 0)
            continue;
        for (int32_t k = 0; k < childCount; ++k)
        {
            Transform* child = transform.GetChild((matchedAtLevel + k) % childCount);
            uint32_t childState = isCandidate ? state : ContinueCrc(state, "/");
            childState = ContinueCrc(childState, child->GetName());
            if (~childState == skeleton.m_ID[n])
            {
                ++matchedAtLevel;
                score += 1 + ScoreHierarchy(skeleton, int32_t(n), *child, childState, false);
                break;
            }
        }
    }
    return score;
}

void CollectCandidates(Transform& t, dynamic_array<Transform*>& out)
{
    out.push_back(&t);
    for (size_t i = 0; i < t.GetChildrenCount(); ++i)
        CollectCandidates(*t.GetChild(int(i)), out);
}
} // namespace

void WalkTransformPaths(Transform& root, uint32_t state, dynamic_array<TransformPathEntry>& out, const AvatarConstant* avatar, bool useSkeleton)
{
    TransformPathEntry entry;
    entry.pathHash = ~state;
    entry.transform = &root;
    entry.skeletonNode = NodeOfHash(avatar, useSkeleton, entry.pathHash);
    out.push_back(entry);
    for (size_t i = 0; i < root.GetChildrenCount(); ++i)
    {
        Transform& child = *root.GetChild(int(i));
        uint32_t childState = state == 0xFFFFFFFFu ? state : ContinueCrc(state, "/");
        WalkTransformPaths(child, ContinueCrc(childState, child.GetName()), out, avatar, useSkeleton);
    }
}

const TransformPathEntry* FindPathEntry(const dynamic_array<TransformPathEntry>& entries, uint32_t pathHash)
{
    for (const TransformPathEntry& e : entries)
        if (e.pathHash == pathHash)
            return &e;
    return nullptr;
}

AvatarTransformBindings* CreateAvatarTransformBindings(Transform& root, const AvatarConstant& avatar, RuntimeBaseAllocator& allocator)
{
    dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
    WalkTransformPaths(root, 0xFFFFFFFFu, walk, &avatar, true);
    AvatarTransformBindings* b = NewBindings(allocator);
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    b->nodeCount = skeleton ? skeleton->m_Count : 0;
    GameObject* rootObject = root.GetGameObjectPtr();
    b->rootInstanceID = rootObject ? rootObject->GetInstanceID() : 0;
    if (b->nodeCount == 0)
        return b;
    b->nodeTransforms = static_cast<Transform**>(allocator.Allocate(sizeof(Transform*) * b->nodeCount, alignof(Transform*)));
    std::memset(b->nodeTransforms, 0, sizeof(Transform*) * b->nodeCount);
    b->skeletonPose = CreateSkeletonPose(*skeleton, allocator);

    // Only the human bones and the chain above the first one are bound.
    dynamic_array<uint8_t> marked(b->nodeCount, uint8_t(0), kMemTempAlloc);
    const Human* human = avatar.m_Human.Get();
    const int32_t* humanToNode = avatar.m_HumanSkeletonIndexArray.Get();
    if (human != nullptr && humanToNode != nullptr && avatar.m_HumanSkeletonIndexCount > 0)
    {
        auto nodeOfBone = [&](int32_t bone) -> int32_t {
            const int32_t humanNode = human->m_HumanBoneIndex[bone];
            return humanNode >= 0 && uint32_t(humanNode) < avatar.m_HumanSkeletonIndexCount ? humanToNode[humanNode] : -1;
        };
        for (int32_t n = nodeOfBone(0); n >= 0; n = skeleton->m_Node[n].m_ParentId)
            marked[n] = 1;
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            if (int32_t n = nodeOfBone(bone); n >= 0)
                marked[n] = 1;
    }
    for (const TransformPathEntry& e : walk)
        if (e.skeletonNode >= 0 && marked[e.skeletonNode] && b->nodeTransforms[e.skeletonNode] == nullptr)
            b->nodeTransforms[e.skeletonNode] = e.transform;
    for (uint32_t i = 0; i < b->nodeCount; ++i)
        if (Transform* t = b->nodeTransforms[i])
        {
            b->skeletonPose->m_X[i].t = LocalPositionOf(*t);
            b->skeletonPose->m_X[i].t.w = 0.0f;
            b->skeletonPose->m_X[i].q = LocalRotationOf(*t);
            Watch(*b, t);
        }
    return b;
}

AvatarTransformBindings* CreateOptimizedAvatarTransformBindings(Transform& root, const AvatarConstant& avatar, RuntimeBaseAllocator& allocator)
{
    dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
    WalkTransformPaths(root, 0xFFFFFFFFu, walk, &avatar, false);
    dynamic_array<ExposedTransform> exposed(kMemTempAlloc);
    for (const TransformPathEntry& e : walk)
        if (e.transform->GetParent() == &root && e.skeletonNode != -1)
            exposed.push_back(ExposedTransform{e.transform, e.skeletonNode, e.skeletonNode});
    AvatarTransformBindings* b = NewBindings(allocator);
    b->exposedCount = uint32_t(exposed.size());
    if (b->exposedCount)
    {
        b->exposedTransforms = static_cast<ExposedTransform*>(allocator.Allocate(sizeof(ExposedTransform) * b->exposedCount, alignof(ExposedTransform)));
        std::memcpy(b->exposedTransforms, exposed.data(), sizeof(ExposedTransform) * b->exposedCount);
        for (uint32_t i = 0; i < b->exposedCount; ++i)
            Watch(*b, b->exposedTransforms[i].transform);
    }
    return b;
}

void DestroyAvatarTransformBindings(AvatarTransformBindings* b, RuntimeBaseAllocator& allocator)
{
    if (b == nullptr)
        return;
    for (uint32_t i = 0; i < b->nodeCount; ++i)
        Unwatch(*b, b->nodeTransforms[i]);
    for (uint32_t i = 0; i < b->exposedCount; ++i)
        Unwatch(*b, b->exposedTransforms[i].transform);
    if (b->nodeTransforms)
        allocator.Deallocate(b->nodeTransforms);
    if (b->exposedTransforms)
        allocator.Deallocate(b->exposedTransforms);
    if (b->skeletonPose)
        DestroySkeletonPose(b->skeletonPose, allocator);
    allocator.Deallocate(b);
}

void WriteSkeletonPose(const AvatarTransformBindings& b, const SkeletonPose& pose, uint32_t firstNode, uint64_t extra)
{
    for (uint32_t i = firstNode; i < b.nodeCount; ++i)
        if (Transform* t = b.nodeTransforms[i])
        {
            SyncTransformHierarchyFence(t->GetTransformAccess().hierarchy);
            break;
        }
    WritePose(b, pose, firstNode, extra);
}

void WriteSkeletonPoseUnsynced(const AvatarTransformBindings& b, const SkeletonPose& pose, uint32_t firstNode, uint64_t extra) { WritePose(b, pose, firstNode, extra); }

Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount, Transform& start, bool hasTransformHierarchy)
{
    dynamic_array<Transform*> candidates(kMemTempAlloc);
    candidates.reserve(skeleton.m_Count * 2);
    CollectCandidates(start, candidates);
    Transform* best = nullptr;
    int32_t bestScore = 0;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        if (bestScore > 0 && size_t(bestScore) >= candidates.size() - i)
            break;
        Transform& candidate = *candidates[i];
        int32_t score = 0;
        if (hasTransformHierarchy)
            score = ScoreHierarchy(skeleton, 0, candidate, 0xFFFFFFFFu, true);
        else
            for (size_t c = 0; c < candidate.GetChildrenCount(); ++c)
            {
                const char* name = candidate.GetChild(int(c))->GetName();
                const uint32_t hash = ComputeCrc32(name, std::strlen(name));
                for (uint32_t k = 0; k < nameIDCount; ++k)
                    score += nameIDs[k] == hash ? 1 : 0;
            }
        if (score > bestScore)
        {
            bestScore = score;
            best = &candidate;
        }
    }
    return best;
}

float4 LocalPositionOf(Transform& t)
{
    const Vector3f v = t.GetLocalPosition();
    return float4(v.x, v.y, v.z, 0.0f);
}

float4 LocalRotationOf(Transform& t) { return ToFloat4(t.GetLocalRotation()); }

float4 LocalScaleOf(Transform& t)
{
    const Vector3f v = t.GetLocalScale();
    return float4(v.x, v.y, v.z, 0.0f);
}

namespace
{
// The hierarchy's record of `t`; a local write changes it in place, so one look serves the
// value before and after.
const TransformTRS& TRSOf(Transform& t)
{
    const TransformAccess a = t.GetTransformAccess();
    return a.hierarchy->localTransforms[a.index];
}
template <int N>
bool WriteChanged(const float* field, auto write)
{
    float before[N];
    std::memcpy(before, field, sizeof(before));
    write();
    return std::memcmp(before, field, sizeof(before)) != 0;
}
} // namespace

bool WriteLocalPosition(Transform& t, const float4& value, uint64_t extra)
{
    return WriteChanged<3>(TRSOf(t).t, [&] { t.SetLocalPositionWithChangeMask(Vector3f(value.x, value.y, value.z), extra); });
}

bool WriteLocalRotation(Transform& t, const float4& value, uint64_t extra)
{
    return WriteChanged<4>(TRSOf(t).q, [&] { t.SetLocalRotationWithChangeMask(ToQuaternion(value), extra); });
}

bool WriteLocalScale(Transform& t, const float4& value, uint64_t extra)
{
    return WriteChanged<3>(TRSOf(t).s, [&] { t.SetLocalScaleWithChangeMask(Vector3f(value.x, value.y, value.z), extra); });
}
