#pragma once
// Geometry helpers shared by the primitive colliders: the collider-to-body transform of a
// point and the convexity and size test every polygon must pass before it becomes a shape.
#include <cmath>
#include <cstdint>
#include "Modules/Physics2D/Solver/b2Math.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"

// x' = M00 x + M01 y + M03, y' = M10 x + M11 y + M13.
inline b2Vec2 TransformPoint2D(const Matrix4x4f& m, const Vector2f& p)
{
    return b2Vec2(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3));
}

// A box or capsule size: a non-finite side sets both to 1; a side of 0.0001 or less becomes 0.0001.
inline Vector2f ConsistentColliderSize(Vector2f size)
{
    if (!std::isfinite(size.x) || !std::isfinite(size.y))
        return Vector2f(1.0f, 1.0f);
    size.x = size.x <= 0.0001f ? 0.0001f : size.x;
    size.y = size.y <= 0.0001f ? 0.0001f : size.y;
    return size;
}

// 3 to 8 points that, with near-duplicates (squared distance below `weldSquared`) dropped,
// wrap a convex hull of at least 3 corners with no tiny edge and a real area.
bool IsValidPolygon(const b2Vec2* points, int32_t count, float weldSquared);
