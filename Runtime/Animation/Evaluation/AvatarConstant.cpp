#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include <cstring>
#include <new>
#include "Runtime/Animation/Evaluation/BlobLayout.h"

namespace
{
int32_t* NewIndexArray(uint32_t count, RuntimeBaseAllocator& allocator)
{
    return count ? static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * count, 4)) : nullptr;
}

template <class T>
T* NewRecord(RuntimeBaseAllocator& allocator, size_t alignment = alignof(T))
{
    return ConstructInBlob<T>(allocator, alignment);
}

template <class T>
void FreeRecord(T* record, RuntimeBaseAllocator& allocator)
{
    if (record == nullptr)
        return;
    record->~T();
    allocator.Deallocate(record);
}
} // namespace

AvatarConstant* CreateAvatarConstant(const Skeleton* avatarSkeleton, const SkeletonPose* avatarSkeletonPose, const SkeletonPose* defaultPose,
                                     const Human* human, const Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
                                     RuntimeBaseAllocator& allocator)
{
    AvatarConstant* c = NewRecord<AvatarConstant>(allocator, 16);
    c->m_AvatarSkeleton.Set(const_cast<Skeleton*>(avatarSkeleton));
    c->m_AvatarSkeletonPose.Set(const_cast<SkeletonPose*>(avatarSkeletonPose));
    c->m_DefaultPose.Set(const_cast<SkeletonPose*>(defaultPose));
    c->m_Human.Set(const_cast<Human*>(human));
    c->m_RootMotionBoneIndex = rootMotionBoneIndex;
    c->m_RootMotionBoneX = rootMotionBoneX;
    c->m_RootMotionSkeleton.Set(const_cast<Skeleton*>(rootMotionSkeleton));
    if (human != nullptr && !human->m_Skeleton.IsNull() && avatarSkeleton != nullptr)
    {
        const Skeleton& humanSkeleton = *human->m_Skeleton;
        c->m_HumanSkeletonIndexCount = humanSkeleton.m_Count;
        int32_t* map = NewIndexArray(humanSkeleton.m_Count, allocator);
        if (map)
            SkeletonBuildIndexMap(map, humanSkeleton, *avatarSkeleton);
        c->m_HumanSkeletonIndexArray.Set(map);
        c->m_HumanSkeletonReverseIndexCount = avatarSkeleton->m_Count;
        int32_t* reverse = NewIndexArray(avatarSkeleton->m_Count, allocator);
        if (reverse)
            SkeletonBuildReverseIndexMap(reverse, map, humanSkeleton, *avatarSkeleton);
        c->m_HumanSkeletonReverseIndexArray.Set(reverse);
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr && avatarSkeleton != nullptr)
    {
        c->m_RootMotionSkeletonIndexCount = rootMotionSkeleton->m_Count;
        int32_t* map = NewIndexArray(rootMotionSkeleton->m_Count, allocator);
        if (map)
            SkeletonBuildIndexMap(map, *rootMotionSkeleton, *avatarSkeleton);
        c->m_RootMotionSkeletonIndexArray.Set(map);
    }
    return c;
}

void DestroyAvatarConstant(AvatarConstant* constant, RuntimeBaseAllocator& allocator)
{
    if (constant == nullptr)
        return;
    for (int32_t* array : {constant->m_HumanSkeletonIndexArray.Get(), constant->m_HumanSkeletonReverseIndexArray.Get(), constant->m_RootMotionSkeletonIndexArray.Get()})
        if (array)
            allocator.Deallocate(array);
    FreeRecord(constant, allocator);
}

AvatarMemory* CreateAvatarMemory(RuntimeBaseAllocator& allocator) { return NewRecord<AvatarMemory>(allocator, 16); }
void DestroyAvatarMemory(AvatarMemory* memory, RuntimeBaseAllocator& allocator) { FreeRecord(memory, allocator); }
AvatarInput* CreateAvatarInput(RuntimeBaseAllocator& allocator) { return NewRecord<AvatarInput>(allocator); }
void DestroyAvatarInput(AvatarInput* input, RuntimeBaseAllocator& allocator) { FreeRecord(input, allocator); }

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, RuntimeBaseAllocator& allocator)
{
    AvatarWorkspace* w = NewRecord<AvatarWorkspace>(allocator, 16);
    const Human* human = constant.m_Human.Get();
    if (!constant.m_AvatarSkeleton.IsNull() && human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_Count > 0)
    {
        w->m_BodySkeletonPoseWs = CreateSkeletonPose(*human->m_Skeleton, allocator);
        w->m_BodySkeletonPoseWsA = CreateSkeletonPose(*human->m_Skeleton, allocator);
        w->m_BodySkeletonPoseWsB = CreateSkeletonPose(*human->m_Skeleton, allocator);
    }
    return w;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, RuntimeBaseAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (SkeletonPose* pose : {workspace->m_BodySkeletonPoseWs, workspace->m_BodySkeletonPoseWsA, workspace->m_BodySkeletonPoseWsB})
        if (pose)
            DestroySkeletonPose(pose, allocator);
    FreeRecord(workspace, allocator);
}

namespace
{
using namespace blob_layout;
void WriteXform(BlobWrite& writer, const xform& x)
{
    writer.AlignWritePosition(15);
    for (const float4* v : {&x.t, &x.q, &x.s})
        WriteField(writer, *v);
}
static_assert(sizeof(xform) == 48 && sizeof(AvatarMemory) == 176, "the blob writer lays fields out in this order");
} // namespace

AvatarMemory* CopyAvatarMemoryToBlob(const AvatarMemory& memory, RuntimeBaseAllocator& allocator, size_t* blobSize)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    {
        BlobWrite writer(blob, 0, -2);
        BlobRecord region(writer, sizeof(AvatarMemory), 16);
        WriteXform(writer, memory.m_AvatarX);
        WriteXform(writer, memory.m_LeftFootX);
        WriteXform(writer, memory.m_RightFootX);
        WriteField(writer, memory.m_Pivot);
        WriteField(writer, memory.m_PivotWeight);
        WriteField(writer, memory.m_FirstEvaluation);
        WriteField(writer, memory.m_SkeletonPoseReady);
    }
    void* copy = allocator.Allocate(blob.size(), 16);
    if (!copy)
        return nullptr;
    std::memcpy(copy, blob.data(), blob.size());
    if (blobSize)
        *blobSize = blob.size();
    return static_cast<AvatarMemory*>(copy);
}

bool AvatarIsHuman(const AvatarConstant* constant)
{
    const Human* human = constant ? constant->m_Human.Get() : nullptr;
    return human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_Count > 0;
}

bool AvatarHasGenericRootMotionBone(const AvatarConstant* constant) { return constant != nullptr && !AvatarIsHuman(constant) && constant->m_RootMotionBoneIndex != -1; }

float AvatarHumanScale(const AvatarConstant* constant) { return AvatarIsHuman(constant) ? constant->m_Human->m_Scale : 1.0f; }

bool AvatarHasHand(const AvatarConstant* constant, bool left)
{
    const Human* human = constant ? constant->m_Human.Get() : nullptr;
    return human != nullptr && (left ? human->m_HasLeftHand : human->m_HasRightHand) != 0;
}

uint32_t AvatarRootMotionNodeID(const AvatarConstant* constant)
{
    if (constant == nullptr || constant->m_RootMotionBoneIndex < 0 || constant->m_AvatarSkeleton.IsNull())
        return 0;
    const Skeleton& skeleton = *constant->m_AvatarSkeleton;
    return uint32_t(constant->m_RootMotionBoneIndex) < skeleton.m_Count ? skeleton.m_ID[constant->m_RootMotionBoneIndex] : 0;
}
