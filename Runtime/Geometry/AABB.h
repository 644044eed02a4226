#pragma once
// Axis-aligned boxes: centre and half extents, and the min-max corner form.
#include "Runtime/Math/Vector3.h"

struct AABB
{
    Vector3f center;
    Vector3f extent; // half sizes, non-negative

    AABB() = default;
    AABB(const Vector3f& c, const Vector3f& e) : center(c), extent(e) {}
    Vector3f GetMin() const { return center - extent; }
    Vector3f GetMax() const { return center + extent; }
};

struct MinMaxAABB
{
    Vector3f min;
    Vector3f max;

    MinMaxAABB() = default;
    MinMaxAABB(const Vector3f& lo, const Vector3f& hi) : min(lo), max(hi) {}
};
