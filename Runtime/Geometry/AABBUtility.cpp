#include "Runtime/Geometry/AABBUtility.h"
#include <algorithm>
#include <cmath>

const AABB kZeroAABB(Vector3f::zero, Vector3f::zero);

bool IsValidAABB(const AABB& box)
{
    return std::isfinite(box.center.x) && std::isfinite(box.center.y) && std::isfinite(box.center.z) && std::isfinite(box.extent.x) &&
           std::isfinite(box.extent.y) && std::isfinite(box.extent.z);
}

MinMaxAABB EmptyMinMaxAABB() { return MinMaxAABB(Vector3f::infinity, -Vector3f::infinity); }

void EncapsulatePoint(MinMaxAABB& box, const Vector3f& p)
{
    box.min = Vector3f(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
    box.max = Vector3f(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
}

float CalculateSqrDistancePointAABB(const Vector3f& point, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float d = std::max(std::fabs(point[i] - box.center[i]) - box.extent[i], 0.0f);
        sum += d * d;
    }
    return sum;
}

void GetAABBCorners(const AABB& box, Vector3f out[8])
{
    const Vector3f lo = box.GetMin(), hi = box.GetMax();
    for (int i = 0; i < 8; ++i)
        out[i] = Vector3f(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
}

void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& out)
{
    const Vector3f c = matrix.MultiplyPoint3(box.center);
    Vector3f e;
    for (int i = 0; i < 3; ++i)
        e[i] = std::fabs(matrix.Get(i, 0)) * box.extent.x + std::fabs(matrix.Get(i, 1)) * box.extent.y + std::fabs(matrix.Get(i, 2)) * box.extent.z;
    out = AABB(c, e);
}

namespace
{
MinMaxAABB TransformedCornerBounds(const Vector3f corners[8], const Matrix4x4f& matrix)
{
    MinMaxAABB r = EmptyMinMaxAABB();
    for (int i = 0; i < 8; ++i)
        EncapsulatePoint(r, matrix.MultiplyPoint3(corners[i]));
    return r;
}
}

void TransformAABBSlow(const AABB& box, const Matrix4x4f& matrix, AABB& out)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    const MinMaxAABB r = TransformedCornerBounds(corners, matrix);
    out = AABB((r.max + r.min) * 0.5f, (r.max - r.min) * 0.5f);
}

void TransformAABBCorners(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& out)
{
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y, i & 4 ? box.max.z : box.min.z);
    out = TransformedCornerBounds(corners, matrix);
}

bool IsAABBContained(const AABB& a, const AABB& b)
{
    const Vector3f aMin = a.GetMin(), aMax = a.GetMax(), bMin = b.GetMin(), bMax = b.GetMax();
    for (int i = 0; i < 3; ++i)
        if (aMin[i] < bMin[i] || aMax[i] > bMax[i])
            return false;
    return true;
}
