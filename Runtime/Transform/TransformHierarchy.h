#pragma once
// One flat block per tree of transforms: local values, parent slots, subtree sizes and
// change bits per slot, chained depth-first, plus the slot bookkeeping and the
// world-space maths that walk it.
#include <cmath>
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

class Transform;

struct alignas(16) TransformTRS
{
    float t[4]; // position, fourth component 0
    float q[4]; // rotation quaternion x, y, z, w
    float s[4]; // scale, fourth component 0

    Vector3f GetPosition() const { return Vector3f(t[0], t[1], t[2]); }
    Quaternionf GetRotation() const { return Quaternionf(q[0], q[1], q[2], q[3]); }
    Vector3f GetScale() const { return Vector3f(s[0], s[1], s[2]); }
    void SetPosition(const Vector3f& v)
    {
        t[0] = v.x;
        t[1] = v.y;
        t[2] = v.z;
        t[3] = 0.0f;
    }
    void SetRotation(const Quaternionf& r)
    {
        q[0] = r.x;
        q[1] = r.y;
        q[2] = r.z;
        q[3] = r.w;
    }
    void SetScale(const Vector3f& v)
    {
        s[0] = v.x;
        s[1] = v.y;
        s[2] = v.z;
        s[3] = 0.0f;
    }
};
static_assert(sizeof(TransformTRS) == 48, "three float4 values");

enum TransformType : uint32_t
{
    kUnitScaleTransformType = 0,
    UniformScale = 1,
    NonUniformScale = 2,
    OddNegativeScale = 4,
};

struct TransformHierarchy
{
    JobFence fence;
    uint32_t capacity;
    int32_t firstFreeIndex;
    TransformTRS* localTransforms;
    int32_t* parentIndices;
    uint32_t* deepChildCount;
    Transform** transforms;
    int32_t* accessHandles;
    int32_t changeDispatchIndex;
    uint64_t combinedSystemChanged;
    uint64_t localChangeSystems;
    uint64_t positionSystems;
    uint64_t rotationSystems;
    uint64_t scaleSystems;
    uint64_t* systemChanged;
    uint64_t* systemInterested;
    uint64_t combinedSystemInterested;
    uint32_t* hierarchySystemInterested;
    uint32_t* transformType;
    int32_t* nextIndices;
    int32_t* prevIndices;
    MemLabelId memLabel;
};

// Where code outside the object model names a transform.
struct TransformAccess
{
    TransformHierarchy* hierarchy;
    int32_t index;
    friend bool operator==(const TransformAccess& a, const TransformAccess& b) { return a.hierarchy == b.hierarchy && a.index == b.index; }
};

TransformHierarchy* AllocateTransformHierarchy(uint32_t capacity, MemLabelId label);
void FreeTransformHierarchy(TransformHierarchy* hierarchy);
void SyncTransformHierarchyFence(TransformHierarchy* hierarchy);

uint32_t CalculateLocalTransformType(const Vector3f& scale);
uint32_t CalculateTransformType(const TransformHierarchy& h, int32_t index);
// Stored form of a rotation: q / |q|, the identity when |q|^2 <= 1e-30.
inline Quaternionf NormalizeRotationForStorage(const Quaternionf& q)
{
    const float s = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (s == 1.0f)
        return q; // what the division would give, without it
    if (s > 1e-30f)
        return q / std::sqrt(s);
    return Quaternionf::identity();
}

// Change marking: self gains interest & selfMask, the rest of its subtree interest & descendantsMask.
void MarkTransformChanged(TransformHierarchy& h, int32_t index, uint64_t selfMask, uint64_t descendantsMask);

// ---- slot helpers ----
struct SubtreeSlots
{
    int32_t first;
    int32_t last;
};
enum CopySubtreeMode
{
    kCopySubtreeNormal = 0,
    kCopySubtreeClone = 1,
};
// Slots of the subtree rooted at `index`, taken from the target's free chain, in chain order.
SubtreeSlots CopySubtreeIntoHierarchy(const TransformHierarchy& source, int32_t index, TransformHierarchy& target, uint64_t extraChanged,
                                      uint64_t typeSystems, uint32_t typeHierarchySystems, CopySubtreeMode mode);
SubtreeSlots CopySubtreeToNewHierarchy(const TransformHierarchy& source, int32_t index, TransformHierarchy& target, uint64_t extraChanged,
                                       uint64_t typeSystems, uint32_t typeHierarchySystems, CopySubtreeMode mode);
void LinkSubtreeAfter(TransformHierarchy& h, int32_t after, int32_t first, int32_t last);
void UnlinkSubtree(TransformHierarchy& h, int32_t first, int32_t last);
void ReleaseSubtreeSlots(TransformHierarchy& h, int32_t first, int32_t last);
void AdjustDeepChildCounts(TransformHierarchy& h, int32_t index, int32_t delta);
// Last chain entry of the subtree rooted at `index`.
int32_t GetLastSubtreeSlot(const TransformHierarchy& h, int32_t index);
// Sets hierarchy, slot and parent slot of every Transform of the subtree from their links.
void UpdateHierarchyLinks(TransformHierarchy& h, int32_t index);

// ---- world-space maths on a slot ----
Vector3f GetWorldPosition(const TransformHierarchy& h, int32_t index);
Quaternionf GetWorldRotation(const TransformHierarchy& h, int32_t index);
void GetWorldPositionAndRotation(const TransformHierarchy& h, int32_t index, Vector3f& position, Quaternionf& rotation);
void GetLocalToWorldMatrix(const TransformHierarchy& h, int32_t index, Matrix4x4f& out);
void GetWorldToLocalMatrix(const TransformHierarchy& h, int32_t index, Matrix4x4f& out);
void GetWorldScaleMatrix(const TransformHierarchy& h, int32_t index, Matrix3x3f& out);
Vector3f TransformPointInHierarchy(const TransformHierarchy& h, int32_t index, const Vector3f& point);
// The same for several points at once, in place: one walk up the hierarchy for all of them.
void TransformPointsInHierarchy(const TransformHierarchy& h, int32_t index, Vector3f* points, int32_t count);
Vector3f TransformDirectionInHierarchy(const TransformHierarchy& h, int32_t index, const Vector3f& direction);
Vector3f InverseTransformPositionInHierarchy(const TransformHierarchy& h, int32_t index, const Vector3f& position);
Quaternionf InverseTransformRotationInHierarchy(const TransformHierarchy& h, int32_t index, const Quaternionf& rotation);
void InverseTransformPoseInHierarchy(const TransformHierarchy& h, int32_t index, Vector3f& position, Quaternionf& rotation);
Vector3f InverseTransformDirectionInHierarchy(const TransformHierarchy& h, int32_t index, const Vector3f& direction);
// Marks the change for every interested system but the excluded ones.
bool SetPositionAndRotationInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& position, const Quaternionf& rotation,
                                       uint64_t excludedSystems = 0);
bool RotateAroundInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& axis, float angle);
bool SetWorldPoseKeepingScaleMatrix(TransformHierarchy& h, int32_t index, const Vector3f& position, const Quaternionf& rotation, const Matrix3x3f& worldScale);

// Quaternion helpers of the world-space formulas.
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v);
Quaternionf MirrorRotationByScale(const Vector3f& scale, const Quaternionf& q);
