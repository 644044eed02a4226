#pragma once
// Pose writes straight into a hierarchy's flat storage that still raise the change bits the
// transform change dispatch delivers: for solvers that own the hierarchy while they write.
#include "Runtime/Transform/TransformHierarchy.h"

// A world pose taken into the space of `node`'s parent (unchanged for a root).
inline void WorldToParentSpace(const TransformHierarchy& hierarchy, int32_t node, Vector3f& position, Quaternionf& rotation)
{
    const int32_t parent = hierarchy.parentIndices[node];
    if (parent >= 0)
        InverseTransformPoseInHierarchy(hierarchy, parent, position, rotation);
}

// Stores the local pose (the rotation normalised); false, with no bit raised, when nothing changed.
bool SetLocalTRSWithChangeFlags(TransformHierarchy& hierarchy, int32_t node, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale,
                                uint64_t extraBits);

// A world pose with its world rotation-and-scale matrix, turned into local values.
inline bool SetWorldPoseWithScaleMatrix(TransformHierarchy& hierarchy, int32_t node, const Vector3f& position, const Quaternionf& rotation, const Matrix3x3f& matrix)
{
    return SetWorldPoseKeepingScaleMatrix(hierarchy, node, position, rotation, matrix);
}
