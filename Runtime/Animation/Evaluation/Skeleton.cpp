#include "Runtime/Animation/Evaluation/Skeleton.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace
{
template <class Record, class Element>
Record* CreateArrayRecord(uint32_t count, size_t elementAlignment, RuntimeBaseAllocator& allocator, OffsetPtr<Element> Record::*array)
{
    Record* record = new (allocator.Allocate(sizeof(Record), 8)) Record();
    record->m_Count = count;
    if (count)
    {
        Element* elements = static_cast<Element*>(allocator.Allocate(sizeof(Element) * count, elementAlignment));
        for (uint32_t i = 0; i < count; ++i)
            new (&elements[i]) Element();
        (record->*array).Set(elements);
    }
    return record;
}

template <class Record, class Element>
void DestroyArrayRecord(Record* record, RuntimeBaseAllocator& allocator, OffsetPtr<Element> Record::*array)
{
    if (!record)
        return;
    allocator.Deallocate((record->*array).Get());
    allocator.Deallocate(record);
}

int32_t Parent(const Skeleton& skeleton, int32_t node) { return skeleton.m_Node[node].m_ParentId; }
} // namespace

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, RuntimeBaseAllocator& allocator)
{
    return CreateArrayRecord(skeleton.m_Count, 16, allocator, &SkeletonPose::m_X);
}
void DestroySkeletonPose(SkeletonPose* pose, RuntimeBaseAllocator& allocator) { DestroyArrayRecord(pose, allocator, &SkeletonPose::m_X); }
AffineSkeletonPose* CreateAffineSkeletonPose(const Skeleton& skeleton, RuntimeBaseAllocator& allocator)
{
    return CreateArrayRecord(skeleton.m_Count, 16, allocator, &AffineSkeletonPose::m_X);
}
void DestroyAffineSkeletonPose(AffineSkeletonPose* pose, RuntimeBaseAllocator& allocator) { DestroyArrayRecord(pose, allocator, &AffineSkeletonPose::m_X); }

void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    const uint32_t count = std::min(source.m_Count, destination.m_Count);
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[i] = source.m_X[i];
}

void SkeletonPoseCopyMapped(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map)
{
    for (uint32_t i = 0; i < count; ++i)
        if (map[i] != -1)
            destination.m_X[map[i]] = source.m_X[i];
}

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    if (skeleton.m_Count == 0)
        return;
    global.m_X[0] = local.m_X[0];
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
        global.m_X[i] = XformMul(global.m_X[Parent(skeleton, int32_t(i))], local.m_X[i]);
}

void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop)
{
    const int32_t parent = Parent(skeleton, node);
    if (parent == -1)
    {
        global.m_X[node] = local.m_X[node];
        return;
    }
    if (node != stop)
        SkeletonPoseComputeGlobalChain(skeleton, local, global, parent, stop);
    global.m_X[node] = XformMul(global.m_X[parent], local.m_X[node]);
}

void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop)
{
    for (;;)
    {
        const int32_t parent = Parent(skeleton, node);
        if (parent == -1)
        {
            local.m_X[node] = global.m_X[node];
            return;
        }
        local.m_X[node] = XformInvMul(global.m_X[parent], global.m_X[node]);
        if (node == stop)
            return;
        node = parent;
    }
}

void SkeletonPoseComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop)
{
    const int32_t parent = Parent(skeleton, node);
    if (parent == -1)
    {
        global.m_X[node].q = local.m_X[node].q;
        return;
    }
    if (node != stop)
        SkeletonPoseComputeGlobalRotationChain(skeleton, local, global, parent, stop);
    global.m_X[node].q = normalize(quatMul(global.m_X[parent].q, local.m_X[node].q));
}

void SkeletonPoseComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop)
{
    for (;;)
    {
        const int32_t parent = Parent(skeleton, node);
        if (parent == -1)
        {
            local.m_X[node].q = global.m_X[node].q;
            return;
        }
        local.m_X[node].q = normalize(quatMul(quatConj(global.m_X[parent].q), global.m_X[node].q));
        if (node == stop)
            return;
        node = parent;
    }
}

float4 SkeletonComputeGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    float4 r = local.m_X[node].q;
    for (int32_t p = Parent(skeleton, node); p >= 0; p = Parent(skeleton, p))
    {
        const float4& s = local.m_X[p].s;
        const bool nx = std::signbit(s.x), ny = std::signbit(s.y), nz = std::signbit(s.z);
        if (ny != nz)
            r.x = -r.x;
        if (nx != nz)
            r.y = -r.y;
        if (nx != ny)
            r.z = -r.z;
        r = quatMul(local.m_X[p].q, r);
    }
    return r;
}

affineX XformToAffine(const xform& x)
{
    const float qx = x.q.x, qy = x.q.y, qz = x.q.z, qw = x.q.w;
    affineX m;
    m.c0 = float4(1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy + qz * qw), 2 * (qx * qz - qy * qw), 0) * x.s.x;
    m.c1 = float4(2 * (qx * qy - qz * qw), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz + qx * qw), 0) * x.s.y;
    m.c2 = float4(2 * (qx * qz + qy * qw), 2 * (qy * qz - qx * qw), 1 - 2 * (qx * qx + qy * qy), 0) * x.s.z;
    m.c3 = x.t;
    return m;
}

void SkeletonPoseToAffine(const SkeletonPose& pose, AffineSkeletonPose& affine)
{
    const uint32_t count = std::min(pose.m_Count, affine.m_Count);
    for (uint32_t i = 0; i < count; ++i)
        affine.m_X[i] = XformToAffine(pose.m_X[i]);
}

void AffineSkeletonPoseComputeGlobal(const Skeleton& skeleton, const AffineSkeletonPose& local, AffineSkeletonPose& global)
{
    if (skeleton.m_Count == 0)
        return;
    global.m_X[0] = local.m_X[0];
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
    {
        const affineX P = global.m_X[Parent(skeleton, int32_t(i))];
        const affineX& L = local.m_X[i];
        auto column = [&P](const float4& c) { return P.c0 * c.x + P.c1 * c.y + P.c2 * c.z; };
        affineX& out = global.m_X[i];
        out.c0 = column(L.c0);
        out.c1 = column(L.c1);
        out.c2 = column(L.c2);
        out.c3 = P.c3 + column(L.c3);
    }
}

int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id)
{
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        if (skeleton.m_ID[i] == id)
            return int32_t(i);
    return -1;
}

void SkeletonBuildIndexMap(int32_t* output, const Skeleton& source, const Skeleton& target)
{
    for (uint32_t i = 0; i < source.m_Count; ++i)
        output[i] = SkeletonFindNode(target, source.m_ID[i]);
}

void SkeletonBuildReverseIndexMap(int32_t* output, const int32_t* map, const Skeleton& source, const Skeleton& target)
{
    std::fill(output, output + target.m_Count, -1);
    for (uint32_t i = 0; i < source.m_Count; ++i)
        if (map[i] != -1)
            output[map[i]] = int32_t(i);
}

SkeletonMask* CreateSkeletonMaskCopy(uint32_t count, const SkeletonMaskElement* elements, RuntimeBaseAllocator& allocator)
{
    SkeletonMask* mask = CreateArrayRecord(count, 4, allocator, &SkeletonMask::m_Data);
    if (count)
        std::memcpy(mask->m_Data.Get(), elements, sizeof(SkeletonMaskElement) * count);
    return mask;
}
void DestroySkeletonMask(SkeletonMask* mask, RuntimeBaseAllocator& allocator) { DestroyArrayRecord(mask, allocator, &SkeletonMask::m_Data); }
