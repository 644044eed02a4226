#include "Runtime/Transform/TransformHierarchy.h"
#include <cmath>
#include <cstring>
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/BatchAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
inline bool SignBit(float v) { return std::signbit(v); }
inline float Sigma(float v) { return SignBit(v) ? -1.0f : 1.0f; }
inline float SafeReciprocal(float v) { return std::fabs(v) < 1e-9f ? 0.0f : 1.0f / v; }
inline Vector3f SafeReciprocal(const Vector3f& s) { return Vector3f(SafeReciprocal(s.x), SafeReciprocal(s.y), SafeReciprocal(s.z)); }
inline Vector3f Flip(const Vector3f& s, const Vector3f& v)
{
    return Vector3f(s.x < 0.0f ? -v.x : v.x, s.y < 0.0f ? -v.y : v.y, s.z < 0.0f ? -v.z : v.z);
}

// Slots from the root down to `index`, root first; returns the count.
int CollectChainToRoot(const TransformHierarchy& h, int32_t index, int32_t* out, int capacity)
{
    int n = 0;
    for (int32_t i = index; i >= 0; i = h.parentIndices[i])
        ++n;
    int k = n;
    for (int32_t i = index; i >= 0 && k > 0; i = h.parentIndices[i])
        out[--k] = i;
    return n < capacity ? n : capacity;
}

Matrix3x3f Mul3(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f r;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r.Get(row, c) = a.Get(row, 0) * b.Get(0, c) + a.Get(row, 1) * b.Get(1, c) + a.Get(row, 2) * b.Get(2, c);
    return r;
}

Matrix3x3f Transposed(const Matrix3x3f& m)
{
    Matrix3x3f r = m;
    r.Transpose();
    return r;
}

// Rotation part R(q) as a 3x3 matrix.
Matrix3x3f RotationMatrix(const Quaternionf& q)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(q, r);
    return r;
}

// Worst case depth for the stack-held chains; deeper trees use a heap chain.
constexpr int kStackChain = 128;

struct Chain
{
    int32_t stack[kStackChain];
    int32_t* slots = stack;
    int count = 0;
    Chain(const TransformHierarchy& h, int32_t index)
    {
        int depth = 0;
        for (int32_t i = index; i >= 0; i = h.parentIndices[i])
            ++depth;
        if (depth > kStackChain)
            slots = static_cast<int32_t*>(VX_MALLOC(kMemTempAlloc, sizeof(int32_t) * depth));
        count = CollectChainToRoot(h, index, slots, depth);
    }
    ~Chain()
    {
        if (slots != stack)
            VX_FREE(kMemTempAlloc, slots);
    }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
};
}

// ---- quaternion helpers ----

namespace
{
// The matrix expansion of q v q*: fewer multiplications than two products, and made once for
// every point a level turns.
struct QuatRotation
{
    float xx, yy, zz, xy, xz, yz, wx, wy, wz;
    explicit QuatRotation(const Quaternionf& q)
    {
        const float x = q.x * 2.0f, y = q.y * 2.0f, z = q.z * 2.0f;
        xx = q.x * x, yy = q.y * y, zz = q.z * z;
        xy = q.x * y, xz = q.x * z, yz = q.y * z;
        wx = q.w * x, wy = q.w * y, wz = q.w * z;
    }
    Vector3f operator()(const Vector3f& v) const
    {
        return Vector3f((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                        (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                        (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
    }
};
} // namespace

Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v) { return QuatRotation(q)(v); }

Quaternionf MirrorRotationByScale(const Vector3f& s, const Quaternionf& q)
{
    return Quaternionf(q.x * Sigma(s.y) * Sigma(s.z), q.y * Sigma(s.x) * Sigma(s.z), q.z * Sigma(s.x) * Sigma(s.y), q.w);
}

uint32_t CalculateLocalTransformType(const Vector3f& s)
{
    bool odd = (SignBit(s.x) ^ SignBit(s.y) ^ SignBit(s.z)) != 0;
    bool nonUniform = std::fabs(s.x - s.y) > 1e-4f || std::fabs(s.y - s.z) > 1e-4f || std::fabs(s.z - s.x) > 1e-4f;
    if (nonUniform || odd)
        return NonUniformScale | (odd ? OddNegativeScale : 0u);
    if (std::fabs(s.x - 1.0f) > 1e-4f && std::fabs(s.y - 1.0f) > 1e-4f && std::fabs(s.z - 1.0f) > 1e-4f)
        return UniformScale;
    return kUnitScaleTransformType;
}

uint32_t CalculateTransformType(const TransformHierarchy& h, int32_t index)
{
    uint32_t t = h.transformType[index];
    for (int32_t p = h.parentIndices[index]; p >= 0; p = h.parentIndices[p])
    {
        uint32_t a = h.transformType[p];
        t = ((t | a) & ~uint32_t(OddNegativeScale)) | ((t ^ a) & OddNegativeScale);
    }
    if (t & NonUniformScale)
        t &= ~uint32_t(UniformScale);
    return t;
}

// ---- blocks ----

TransformHierarchy* AllocateTransformHierarchy(uint32_t capacity, MemLabelId label)
{
    // Header first, then the per-slot arrays, all in one block freed with the header.
    TransformHierarchy header;
    void* block = nullptr;
    BatchAllocator plan;
    plan.AllocateField(reinterpret_cast<uintptr_t>(&block), -1, sizeof(TransformHierarchy), 1, 16);
    plan.AllocateField(header.localTransforms, capacity);
    plan.AllocateField(header.parentIndices, capacity);
    plan.AllocateField(header.deepChildCount, capacity);
    plan.AllocateField(header.transforms, capacity);
    plan.AllocateField(header.accessHandles, capacity);
    plan.AllocateField(header.transformType, capacity);
    plan.AllocateField(header.systemChanged, capacity);
    plan.AllocateField(header.systemInterested, capacity);
    plan.AllocateField(header.hierarchySystemInterested, capacity);
    plan.AllocateField(header.nextIndices, capacity);
    plan.AllocateField(header.prevIndices, capacity);
    plan.Commit(label);
    if (block == nullptr)
        return nullptr;
    TransformHierarchy* h = new (block) TransformHierarchy(header);
    ClearJobFence(h->fence);
    h->capacity = capacity;
    h->firstFreeIndex = capacity > 0 ? 0 : -1;
    h->changeDispatchIndex = -1;
    h->combinedSystemChanged = 0;
    h->combinedSystemInterested = 0;
    h->memLabel = label;
    for (uint32_t k = 0; k < capacity; ++k)
    {
        h->prevIndices[k] = int32_t(k) - 1;
        h->nextIndices[k] = k + 1 < capacity ? int32_t(k + 1) : -1;
        h->parentIndices[k] = -1;
        h->deepChildCount[k] = 0;
        h->transforms[k] = nullptr;
        h->accessHandles[k] = -1;
        h->transformType[k] = 0;
        h->systemChanged[k] = 0;
        h->systemInterested[k] = 0;
        h->hierarchySystemInterested[k] = 0;
    }
    GetTransformChangeDispatch().RefreshKindMasks(*h);
    return h;
}

void SyncTransformHierarchyFence(TransformHierarchy* h)
{
    if (h != nullptr && h->fence.HasGroup())
        SyncJobFence(h->fence);
}

void FreeTransformHierarchy(TransformHierarchy* h)
{
    if (h == nullptr)
        return;
    SyncTransformHierarchyFence(h);
    if (TransformChangeDispatch* d = GetTransformChangeDispatchIfExists())
        d->RemoveHierarchy(h);
    MemLabelId label = h->memLabel;
    h->~TransformHierarchy();
    VX_FREE(label, h);
}

void MarkTransformChanged(TransformHierarchy& h, int32_t index, uint64_t selfMask, uint64_t descendantsMask)
{
    uint64_t bits = h.systemInterested[index] & selfMask;
    h.systemChanged[index] |= bits;
    uint64_t combined = bits;
    int32_t j = h.nextIndices[index];
    for (uint32_t n = h.deepChildCount[index]; n > 1; --n, j = h.nextIndices[j])
    {
        uint64_t b = h.systemInterested[j] & descendantsMask;
        h.systemChanged[j] |= b;
        combined |= b;
    }
    h.combinedSystemChanged |= combined;
}

// ---- slot helpers ----

namespace
{
void CopySlot(const TransformHierarchy& src, int32_t s, TransformHierarchy& dst, int32_t d, uint64_t extraChanged, uint64_t typeSystems,
              uint32_t typeHierarchySystems, CopySubtreeMode mode)
{
    dst.localTransforms[d] = src.localTransforms[s];
    dst.transformType[d] = src.transformType[s];
    dst.deepChildCount[d] = src.deepChildCount[s];
    dst.transforms[d] = src.transforms[s];
    uint64_t interest = src.systemInterested[s];
    uint32_t hierarchyInterest = src.hierarchySystemInterested[s];
    int32_t handle = src.accessHandles[s];
    if (mode == kCopySubtreeClone)
    {
        interest &= typeSystems;
        hierarchyInterest &= typeHierarchySystems;
        handle = -1;
    }
    uint64_t changed = interest & (extraChanged | src.systemChanged[s]);
    dst.systemInterested[d] = interest;
    dst.systemChanged[d] = changed;
    dst.hierarchySystemInterested[d] = hierarchyInterest;
    dst.accessHandles[d] = handle;
    dst.combinedSystemInterested |= interest;
    dst.combinedSystemChanged |= changed;
}
}

SubtreeSlots CopySubtreeIntoHierarchy(const TransformHierarchy& source, int32_t index, TransformHierarchy& target, uint64_t extraChanged,
                                      uint64_t typeSystems, uint32_t typeHierarchySystems, CopySubtreeMode mode)
{
    uint32_t n = source.deepChildCount[index];
    SubtreeSlots result{target.firstFreeIndex, -1};
    int32_t s = index;
    int32_t d = target.firstFreeIndex;
    for (uint32_t k = 0; k < n; ++k)
    {
        CopySlot(source, s, target, d, extraChanged, typeSystems, typeHierarchySystems, mode);
        result.last = d;
        s = source.nextIndices[s];
        d = target.nextIndices[d];
    }
    target.firstFreeIndex = d;
    if (d >= 0)
        target.prevIndices[d] = -1;
    target.nextIndices[result.last] = -1;
    return result;
}

SubtreeSlots CopySubtreeToNewHierarchy(const TransformHierarchy& source, int32_t index, TransformHierarchy& target, uint64_t extraChanged,
                                       uint64_t typeSystems, uint32_t typeHierarchySystems, CopySubtreeMode mode)
{
    // A fresh block's free chain runs 0, 1, 2, ...: the copy lands in slots 0..n-1.
    return CopySubtreeIntoHierarchy(source, index, target, extraChanged, typeSystems, typeHierarchySystems, mode);
}

void LinkSubtreeAfter(TransformHierarchy& h, int32_t after, int32_t first, int32_t last)
{
    int32_t next = h.nextIndices[after];
    h.nextIndices[after] = first;
    h.prevIndices[first] = after;
    h.nextIndices[last] = next;
    if (next >= 0)
        h.prevIndices[next] = last;
}

void UnlinkSubtree(TransformHierarchy& h, int32_t first, int32_t last)
{
    int32_t prev = h.prevIndices[first];
    int32_t next = h.nextIndices[last];
    if (prev >= 0)
        h.nextIndices[prev] = next;
    if (next >= 0)
        h.prevIndices[next] = prev;
    h.prevIndices[first] = -1;
    h.nextIndices[last] = -1;
}

void ReleaseSubtreeSlots(TransformHierarchy& h, int32_t first, int32_t last)
{
    for (int32_t i = first;; i = h.nextIndices[i])
    {
        h.transforms[i] = nullptr;
        h.systemChanged[i] = 0;
        h.systemInterested[i] = 0;
        h.hierarchySystemInterested[i] = 0;
        h.accessHandles[i] = -1;
        h.parentIndices[i] = -1;
        h.deepChildCount[i] = 0;
        if (i == last)
            break;
    }
    h.prevIndices[first] = -1;
    h.nextIndices[last] = h.firstFreeIndex;
    if (h.firstFreeIndex >= 0)
        h.prevIndices[h.firstFreeIndex] = last;
    h.firstFreeIndex = first;
}

void AdjustDeepChildCounts(TransformHierarchy& h, int32_t index, int32_t delta)
{
    for (int32_t i = index; i >= 0; i = h.parentIndices[i])
        h.deepChildCount[i] = uint32_t(int32_t(h.deepChildCount[i]) + delta);
}

int32_t GetLastSubtreeSlot(const TransformHierarchy& h, int32_t index)
{
    int32_t j = index;
    for (uint32_t n = h.deepChildCount[index]; n > 1; --n)
        j = h.nextIndices[j];
    return j;
}

void UpdateHierarchyLinks(TransformHierarchy& h, int32_t index)
{
    int32_t j = index;
    for (uint32_t n = h.deepChildCount[index]; n > 0; --n, j = h.nextIndices[j])
    {
        Transform* t = h.transforms[j];
        t->SetHierarchyLink(&h, j);
        Transform* father = t->GetParent();
        h.parentIndices[j] = (j == 0 || father == nullptr) ? -1 : father->GetHierarchyIndexUnsynced();
    }
}

// ---- world-space maths ----

Vector3f GetWorldPosition(const TransformHierarchy& h, int32_t index)
{
    const TransformTRS* trs = h.localTransforms;
    Vector3f p = trs[index].GetPosition();
    for (int32_t a = h.parentIndices[index]; a >= 0; a = h.parentIndices[a])
        p = trs[a].GetPosition() + RotateVectorByQuat(trs[a].GetRotation(), Scale(trs[a].GetScale(), p));
    return p;
}

Quaternionf GetWorldRotation(const TransformHierarchy& h, int32_t index)
{
    const TransformTRS* trs = h.localTransforms;
    Quaternionf r = trs[index].GetRotation();
    for (int32_t a = h.parentIndices[index]; a >= 0; a = h.parentIndices[a])
        r = trs[a].GetRotation() * MirrorRotationByScale(trs[a].GetScale(), r);
    return r;
}

void GetWorldPositionAndRotation(const TransformHierarchy& h, int32_t index, Vector3f& position, Quaternionf& rotation)
{
    const TransformTRS* trs = h.localTransforms;
    Vector3f p = trs[index].GetPosition();
    Quaternionf r = trs[index].GetRotation();
    for (int32_t a = h.parentIndices[index]; a >= 0; a = h.parentIndices[a])
    {
        Quaternionf q = trs[a].GetRotation();
        Vector3f s = trs[a].GetScale();
        p = trs[a].GetPosition() + RotateVectorByQuat(q, Scale(s, p));
        r = q * MirrorRotationByScale(s, r);
    }
    position = p;
    rotation = r;
}

namespace
{
// Applies T R S of one slot to the 3x4 (c0, c1, c2, t), without forming the level's matrix.
inline void ApplyLevel(const TransformTRS& trs, Vector3f* columns)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(trs.GetRotation(), r);
    Vector3f s = trs.GetScale();
    for (int c = 0; c < 4; ++c)
        columns[c] = r.MultiplyVector3(Scale(s, columns[c]));
    columns[3] = columns[3] + trs.GetPosition();
}
}

void GetLocalToWorldMatrix(const TransformHierarchy& h, int32_t index, Matrix4x4f& out)
{
    const TransformTRS* trs = h.localTransforms;
    Vector3f columns[4] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0)};
    for (int32_t a = index; a >= 0; a = h.parentIndices[a])
        ApplyLevel(trs[a], columns);
    out.SetAxesAndPosition(columns[3], columns[0], columns[1], columns[2]);
}

namespace
{
// S^-1 R^T of one slot, with the safe reciprocal.
Matrix3x3f InverseRotationScale(const TransformTRS& trs)
{
    Matrix3x3f rt = Transposed(RotationMatrix(trs.GetRotation()));
    Vector3f inv = SafeReciprocal(trs.GetScale());
    for (int c = 0; c < 3; ++c)
    {
        rt.Get(0, c) *= inv.x;
        rt.Get(1, c) *= inv.y;
        rt.Get(2, c) *= inv.z;
    }
    return rt;
}

// S^-1 R^T T(-p) of one slot.
void InverseLevel(const TransformTRS& trs, Matrix4x4f& out)
{
    Matrix3x3f rt = InverseRotationScale(trs);
    out.FromMatrix3x3(rt);
    Vector3f t = rt.MultiplyVector3(-trs.GetPosition());
    out.Get(0, 3) = t.x;
    out.Get(1, 3) = t.y;
    out.Get(2, 3) = t.z;
}
}

void GetWorldToLocalMatrix(const TransformHierarchy& h, int32_t index, Matrix4x4f& out)
{
    const TransformTRS* trs = h.localTransforms;
    InverseLevel(trs[index], out);
    Matrix4x4f level, product;
    for (int32_t a = h.parentIndices[index]; a >= 0; a = h.parentIndices[a])
    {
        InverseLevel(trs[a], level);
        MultiplyAffine3x4(out, level, product);
        out = product;
    }
}

void GetWorldScaleMatrix(const TransformHierarchy& h, int32_t index, Matrix3x3f& out)
{
    Matrix4x4f m;
    GetLocalToWorldMatrix(h, index, m);
    Matrix3x3f m3;
    m3.FromMatrix4x4(m);
    out = Mul3(Transposed(RotationMatrix(GetWorldRotation(h, index))), m3);
}

Vector3f TransformPointInHierarchy(const TransformHierarchy& h, int32_t index, const Vector3f& point)
{
    Vector3f v = point;
    TransformPointsInHierarchy(h, index, &v, 1);
    return v;
}

void TransformPointsInHierarchy(const TransformHierarchy& h, int32_t index, Vector3f* points, int32_t count)
{
    const TransformTRS* trs = h.localTransforms;
    for (int32_t a = index; a >= 0; a = h.parentIndices[a])
    {
        const QuatRotation rotate(trs[a].GetRotation());
        const Vector3f position = trs[a].GetPosition(), scale = trs[a].GetScale();
        for (int32_t i = 0; i < count; ++i)
            points[i] = position + rotate(Scale(scale, points[i]));
    }
}

Vector3f TransformDirectionInHierarchy(const TransformHierarchy& h, int32_t index, const Vector3f& direction)
{
    const TransformTRS* trs = h.localTransforms;
    Vector3f d = RotateVectorByQuat(trs[index].GetRotation(), direction);
    for (int32_t a = h.parentIndices[index]; a >= 0; a = h.parentIndices[a])
        d = RotateVectorByQuat(trs[a].GetRotation(), Flip(trs[a].GetScale(), d));
    return d;
}

Vector3f InverseTransformPositionInHierarchy(const TransformHierarchy& h, int32_t index, const Vector3f& position)
{
    Chain chain(h, index);
    Vector3f v = position;
    for (int k = 0; k < chain.count; ++k)
    {
        const TransformTRS& a = h.localTransforms[chain.slots[k]];
        v = Scale(RotateVectorByQuat(Conjugate(a.GetRotation()), v - a.GetPosition()), SafeReciprocal(a.GetScale()));
    }
    return v;
}

Quaternionf InverseTransformRotationInHierarchy(const TransformHierarchy& h, int32_t index, const Quaternionf& rotation)
{
    Chain chain(h, index);
    Quaternionf r = rotation;
    for (int k = 0; k < chain.count; ++k)
    {
        const TransformTRS& a = h.localTransforms[chain.slots[k]];
        r = MirrorRotationByScale(a.GetScale(), Conjugate(a.GetRotation()) * r);
    }
    return r;
}

void InverseTransformPoseInHierarchy(const TransformHierarchy& h, int32_t index, Vector3f& position, Quaternionf& rotation)
{
    Chain chain(h, index);
    for (int k = 0; k < chain.count; ++k)
    {
        const TransformTRS& a = h.localTransforms[chain.slots[k]];
        Quaternionf inv = Conjugate(a.GetRotation());
        position = Scale(RotateVectorByQuat(inv, position - a.GetPosition()), SafeReciprocal(a.GetScale()));
        rotation = MirrorRotationByScale(a.GetScale(), inv * rotation);
    }
}

Vector3f InverseTransformDirectionInHierarchy(const TransformHierarchy& h, int32_t index, const Vector3f& direction)
{
    Chain chain(h, index);
    Vector3f d = direction;
    for (int k = 0; k < chain.count; ++k)
    {
        const TransformTRS& a = h.localTransforms[chain.slots[k]];
        d = RotateVectorByQuat(Conjugate(a.GetRotation()), d);
        if (k + 1 < chain.count)
            d = Flip(a.GetScale(), d);
    }
    return d;
}

bool SetPositionAndRotationInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& position, const Quaternionf& rotation, uint64_t excludedSystems)
{
    Vector3f p = position;
    Quaternionf r = rotation;
    int32_t parent = h.parentIndices[index];
    if (parent >= 0)
        InverseTransformPoseInHierarchy(h, parent, p, r);
    r = NormalizeRotationForStorage(r);
    TransformTRS& trs = h.localTransforms[index];
    bool positionChanged = trs.GetPosition() != p;
    bool rotationChanged = trs.GetRotation() != r;
    trs.SetPosition(p);
    trs.SetRotation(r);
    if (!positionChanged && !rotationChanged)
        return false;
    uint64_t u = (positionChanged ? h.positionSystems : 0) | (rotationChanged ? h.rotationSystems : 0);
    MarkTransformChanged(h, index, (h.localChangeSystems | u) & ~excludedSystems, (u | (rotationChanged ? h.positionSystems : 0)) & ~excludedSystems);
    return true;
}

bool RotateAroundInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& axis, float angle)
{
    float sq = SqrMagnitude(axis);
    Vector3f a = sq > 1e-30f ? axis / std::sqrt(sq) : Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf q = Quaternionf::identity();
    Vector3f aa = a * angle;
    if (!(aa.x == 0.0f && aa.y == 0.0f && aa.z == 0.0f))
    {
        float s = std::sin(angle * 0.5f);
        q = Quaternionf(a.x * s, a.y * s, a.z * s, std::cos(angle * 0.5f));
    }
    Quaternionf world = q * GetWorldRotation(h, index);
    int32_t parent = h.parentIndices[index];
    Quaternionf local = parent >= 0 ? InverseTransformRotationInHierarchy(h, parent, world) : world;
    local = NormalizeRotationForStorage(local);
    TransformTRS& trs = h.localTransforms[index];
    if (trs.GetRotation() == local)
        return false;
    trs.SetRotation(local);
    MarkTransformChanged(h, index, h.localChangeSystems | h.rotationSystems, h.positionSystems | h.rotationSystems);
    return true;
}

bool SetWorldPoseKeepingScaleMatrix(TransformHierarchy& h, int32_t index, const Vector3f& position, const Quaternionf& rotation, const Matrix3x3f& worldScale)
{
    TransformTRS& trs = h.localTransforms[index];
    Vector3f oldP = trs.GetPosition();
    Quaternionf oldR = trs.GetRotation();
    Vector3f oldS = trs.GetScale();

    Vector3f p = position;
    Quaternionf r = rotation;
    int32_t parent = h.parentIndices[index];
    if (parent >= 0)
        InverseTransformPoseInHierarchy(h, parent, p, r);
    r = NormalizeRotationForStorage(r);

    // Inverse of the parent chain's rotation-and-scale, level by level from the root down.
    Matrix3x3f parentInverse;
    parentInverse.MakeIdentity();
    if (parent >= 0)
    {
        Chain chain(h, parent);
        for (int k = 0; k < chain.count; ++k)
        {
            parentInverse = Mul3(InverseRotationScale(h.localTransforms[chain.slots[k]]), parentInverse);
        }
    }
    Matrix3x3f m = Mul3(Mul3(Mul3(Transposed(RotationMatrix(r)), parentInverse), RotationMatrix(rotation)), worldScale);
    Vector3f s(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));

    trs.SetPosition(p);
    trs.SetRotation(r);
    trs.SetScale(s);
    bool positionChanged = oldP != p, rotationChanged = oldR != r, scaleChanged = oldS != s;
    if (!positionChanged && !rotationChanged && !scaleChanged)
        return false;
    uint64_t self = h.localChangeSystems, descendants = 0;
    if (positionChanged)
    {
        self |= h.positionSystems;
        descendants |= h.positionSystems;
    }
    if (rotationChanged)
    {
        self |= h.rotationSystems;
        descendants |= h.positionSystems | h.rotationSystems;
    }
    if (scaleChanged)
    {
        h.transformType[index] = CalculateLocalTransformType(s);
        self |= h.scaleSystems;
        descendants |= h.positionSystems | h.rotationSystems | h.scaleSystems;
    }
    MarkTransformChanged(h, index, self, descendants);
    return true;
}
