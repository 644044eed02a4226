#include "Runtime/Animation/AnimatedPose.h"
#include <cstdint>
#include <cstring>
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Human/HumanEvaluation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The temporary pose's memory comes from the job-temporary label, in one block.
AffineSkeletonPose* NewTemporaryPose(uint32_t count)
{
    static_assert(sizeof(AffineSkeletonPose) == 16);
    void* block = VX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(AffineSkeletonPose) + sizeof(affineX) * count, 16);
    AffineSkeletonPose* pose = new (block) AffineSkeletonPose();
    pose->m_Count = count;
    affineX* matrices = reinterpret_cast<affineX*>(static_cast<uint8_t*>(block) + sizeof(AffineSkeletonPose));
    for (uint32_t i = 0; i < count; ++i)
        new (&matrices[i]) affineX();
    pose->m_X.Set(matrices);
    return pose;
}

void WriteMatrix(float* destination, const affineX& m)
{
    const float values[16] = {m.c0.x, m.c0.y, m.c0.z, 0, m.c1.x, m.c1.y, m.c1.z, 0, m.c2.x, m.c2.y, m.c2.z, 0, m.c3.x, m.c3.y, m.c3.z, 1};
    // Byte copies: a caller's misaligned buffer must not fault.
    std::memcpy(destination, values, sizeof(values));
}
} // namespace

const AffineSkeletonPose* GetAnimatedPose(Animator& animator, AffineSkeletonPose*& temporary, TransformHierarchy* hierarchy, int32_t index)
{
    temporary = nullptr;
    const AvatarConstant* constant = animator.GetAvatarConstant();
    const Skeleton* skeleton = constant ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr || skeleton->m_Count == 0 || animator.GetHasTransformHierarchy())
        return nullptr;
    const AvatarHumanOutput* human = animator.GetAvatarHumanOutput();
    const AvatarMemory* memory = animator.GetAvatarMemory();
    if (human != nullptr && memory != nullptr && memory->m_SkeletonPoseReady)
        return human->m_SkeletonPoseAffine;
    // Not evaluated this frame (culled): the default pose, placed at the animator's transform.
    temporary = NewTemporaryPose(skeleton->m_Count);
    AffineSkeletonPose* local = NewTemporaryPose(skeleton->m_Count);
    const SkeletonPose& defaults = constant->m_DefaultPose.IsNull() ? *constant->m_AvatarSkeletonPose : *constant->m_DefaultPose;
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
        local->m_X[i] = XformToAffine(defaults.m_X[i]);
    if (hierarchy != nullptr)
        local->m_X[0] = XformToAffine(WorldTransformOf(*hierarchy, index));
    AffineSkeletonPoseComputeGlobal(*skeleton, *local, *temporary);
    ReleaseAnimatedPose(local);
    return temporary;
}

void ReleaseAnimatedPose(AffineSkeletonPose* temporary)
{
    if (temporary != nullptr)
        VX_FREE(kMemTempJobAlloc, temporary);
}

void ReleaseAnimatedPoseBindPoses(AnimatedPoseBindPoses* bindPoses)
{
    if (bindPoses != nullptr && bindPoses->references.fetch_sub(1) == 1)
    {
        bindPoses->~AnimatedPoseBindPoses();
        VX_FREE(kMemTempJobAlloc, bindPoses);
    }
}

void FillAnimatedPose(AnimatedPoseRequest* request)
{
    if (request == nullptr)
        return;
    Animator* animator = dynamic_cast<Animator*>(request->animator);
    AffineSkeletonPose* temporary = nullptr;
    const AffineSkeletonPose* pose = animator ? GetAnimatedPose(*animator, temporary, request->transform.hierarchy, request->transform.index) : nullptr;
    float* output = request->output;
    if (pose != nullptr)
    {
        if (reinterpret_cast<uintptr_t>(output) % 16 != 0)
            ErrorString("Skin matrices must be 16-byte aligned");
        for (int32_t i = 0; i < request->boneCount; ++i)
        {
            const uint16_t node = request->boneNodes[i];
            // A bone naming a node past the pose gets the identity instead of a stray read.
            WriteMatrix(output + 16 * i, node < pose->m_Count ? pose->m_X[node] : affineX());
        }
    }
    else
    {
        ErrorString("no animated pose. thread failure.");
        for (int32_t i = 0; i < request->boneCount; ++i)
            WriteMatrix(output + 16 * i, affineX());
    }
    ReleaseAnimatedPose(temporary);
    if (request->ownsRequest)
    {
        ReleaseAnimatedPoseBindPoses(request->bindPoses);
        request->~AnimatedPoseRequest();
        VX_FREE(kMemTempJobAlloc, request);
    }
}
