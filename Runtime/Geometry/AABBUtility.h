#pragma once
// Shared box routines of culling, bounds and particles: distances, corners,
// transforms and containment of axis-aligned boxes.
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

extern const AABB kZeroAABB;

// All six values finite.
bool IsValidAABB(const AABB& box);
// (+inf, +inf, +inf) to (-inf, -inf, -inf): grows from nothing.
MinMaxAABB EmptyMinMaxAABB();
void EncapsulatePoint(MinMaxAABB& box, const Vector3f& p);

// Squared distance from the point to the box; 0 inside or on the surface.
float CalculateSqrDistancePointAABB(const Vector3f& point, const AABB& box);
// x varies fastest, then y, then z, each from centre - extent to centre + extent.
void GetAABBCorners(const AABB& box, Vector3f out[8]);
// Centre by the affine matrix, extents by the absolute 3x3 part.
void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& out);
// The box around the eight transformed corners.
void TransformAABBSlow(const AABB& box, const Matrix4x4f& matrix, AABB& out);
void TransformAABBCorners(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& out);
// Boundaries count as inside.
bool IsAABBContained(const AABB& a, const AABB& b);
