#include "Runtime/Geometry/Intersection.h"
#include <algorithm>
#include <cmath>
#include <xmmintrin.h>
#include "Runtime/Math/Matrix3x3.h"

namespace
{
inline Vector3f Abs3(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
inline Vector3f Column3(const Matrix4x4f& m, int c) { return Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c)); }

// Completely behind: even the box corner furthest along the normal is behind the plane.
inline bool BoxBehindPlane(const AABB& box, const Plane& p)
{
    const Vector3f n = Abs3(p.normal);
    return p.GetDistanceToPoint(box.center) + (n.x * box.extent.x + n.y * box.extent.y + n.z * box.extent.z) < 0.0f;
}

inline __m128 Load4(const Vector4f& v) { return _mm_loadu_ps(&v.x); }
inline __m128 Abs4(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
} // namespace

float TriangleArea(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2)
{
    return Magnitude(Cross(p1 - p0, p2 - p0)) * 0.5f;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t)
{
    const Vector3f e1 = b - a, e2 = c - a;
    const Vector3f q = Cross(ray.direction, e2);
    const float det = Dot(e1, q);
    if (std::fabs(det) < 1e-6f)
        return false;
    const Vector3f s = ray.origin - a;
    const float u = Dot(s, q) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f r = Cross(s, e1);
    const float v = Dot(ray.direction, r) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float hit = Dot(e2, r) / det;
    if (hit < 0.0f)
        return false;
    t = hit;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, t);
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    const Vector3f d = Abs3(a.center - b.center), e = a.extent + b.extent;
    return d.x < e.x && d.y < e.y && d.z < e.z;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    const Vector3f d = Abs3(a.center - b.center), e = a.extent + b.extent;
    return d.x <= e.x && d.y <= e.y && d.z <= e.z;
}

bool OverlapMinMaxBoxes(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (a.min[i] > b.max[i] || b.min[i] > a.max[i])
            return false;
    return true;
}

bool IntersectMinMaxBoxes(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!OverlapMinMaxBoxes(a, b))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        out.min[i] = std::max(a.min[i], b.min[i]);
        out.max[i] = std::min(a.max[i], b.max[i]);
    }
    return true;
}

bool IntersectSphereAABB(const Vector4f& sphere, const AABB& box)
{
    const Vector3f c(sphere.x, sphere.y, sphere.z);
    const Vector3f d = Abs3(c - box.center) - box.extent;
    const Vector3f outside(std::max(d.x, 0.0f), std::max(d.y, 0.0f), std::max(d.z, 0.0f));
    return SqrMagnitude(outside) < sphere.w * sphere.w;
}

bool IntersectSphereTransformedAABB(const AABB& box, const Matrix4x4f& matrix, int flags, const Vector4f& sphere)
{
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float radius = sphere.w;
    const Vector3f v = centre - matrix.MultiplyPoint3(box.center);
    const Vector3f columns[3] = {Column3(matrix, 0), Column3(matrix, 1), Column3(matrix, 2)};
    if (!(flags & kSphereTransformGeneral))
    {
        const float s = (flags & kSphereTransformUniformScale) ? 1.0f / Magnitude(columns[0]) : 1.0f;
        const Vector3f local = Vector3f(Dot(columns[0], v), Dot(columns[1], v), Dot(columns[2], v)) * (s * s);
        return IntersectSphereAABB(Vector4f(local.x, local.y, local.z, radius * s), AABB(Vector3f(0, 0, 0), box.extent));
    }
    if (SqrMagnitude(v) < radius * radius)
        return true;
    float lengths[3];
    Vector3f unit[3];
    for (int i = 0; i < 3; ++i)
    {
        lengths[i] = Magnitude(columns[i]);
        unit[i] = lengths[i] > 0.0f ? columns[i] / lengths[i] : columns[i];
    }
    const float skew = std::max({std::fabs(Dot(unit[0], unit[1])), std::fabs(Dot(unit[1], unit[2])), std::fabs(Dot(unit[2], unit[0]))});
    Vector3f axes[3];
    float halfWidths[3];
    const bool orthogonal = skew <= 1e-4f;
    if (!orthogonal)
    {
        // Face normals are the rows of the inverse axis matrix. Inverting the normalised
        // columns gives the same directions, and a length test that the box's scale cannot sway.
        Matrix3x3f inverse;
        for (int i = 0; i < 3; ++i)
            inverse.SetColumn(i, unit[i]);
        inverse.Invert();
        for (int i = 0; i < 3; ++i)
        {
            const Vector3f row(inverse.Get(i, 0), inverse.Get(i, 1), inverse.Get(i, 2));
            const float len = Magnitude(row);
            axes[i] = len > 1e-5f ? row / len : Vector3f(0, 0, 0);
            halfWidths[i] = box.extent[i] * std::fabs(Dot(columns[i], axes[i]));
        }
    }
    else
        for (int i = 0; i < 3; ++i)
        {
            axes[i] = unit[i];
            halfWidths[i] = box.extent[i] * lengths[i];
        }
    float sum = 0.0f, largest = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float d = std::max(std::fabs(Dot(v, axes[i])) - std::fabs(halfWidths[i]), 0.0f);
        sum += d * d;
        largest = std::max(largest, d);
    }
    return orthogonal ? sum < radius * radius : largest < radius;
}

bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask)
{
    for (int i = 0; mask != 0; ++i, mask >>= 1)
        if ((mask & 1) && BoxBehindPlane(box, planes[i]))
            return false;
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (BoxBehindPlane(box, planes[i]))
            return false;
    return true;
}

bool IntersectAABBFrustumFull(const AABB& box, const Plane planes[6]) { return IntersectAABBFrustum(box, planes, 6); }

int TransposePlanes(const Plane* planes, int count, TransposedPlanes* out)
{
    if (count <= 0)
        return 0;
    const int padded = (count + 3) & ~3;
    for (int start = 0; start < padded; start += 4)
    {
        TransposedPlanes& g = out[start / 4];
        float* lanes[4] = {&g.x.x, &g.y.x, &g.z.x, &g.d.x};
        for (int k = 0; k < 4; ++k)
        {
            const Plane& p = planes[std::min(start + k, count - 1)];
            lanes[0][k] = p.normal.x;
            lanes[1][k] = p.normal.y;
            lanes[2][k] = p.normal.z;
            lanes[3][k] = p.distance;
        }
    }
    return padded;
}

bool IntersectAABBTransposedPlanes(const AABB& box, const TransposedPlanes* planes, int paddedCount)
{
    const __m128 cx = _mm_set1_ps(box.center.x), cy = _mm_set1_ps(box.center.y), cz = _mm_set1_ps(box.center.z);
    const __m128 ex = _mm_set1_ps(box.extent.x), ey = _mm_set1_ps(box.extent.y), ez = _mm_set1_ps(box.extent.z);
    for (int g = 0; g < paddedCount / 4; ++g)
    {
        const __m128 nx = Load4(planes[g].x), ny = Load4(planes[g].y), nz = Load4(planes[g].z), d = Load4(planes[g].d);
        const __m128 dist = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz)), d);
        const __m128 reach = _mm_add_ps(_mm_add_ps(_mm_mul_ps(Abs4(nx), ex), _mm_mul_ps(Abs4(ny), ey)), _mm_mul_ps(Abs4(nz), ez));
        if (_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(dist, reach), _mm_setzero_ps())) != 0)
            return false;
    }
    return true;
}

bool IntersectSphereTransposedPlanes(const Vector4f& sphere, const TransposedPlanes* planes, int paddedCount)
{
    const __m128 cx = _mm_set1_ps(sphere.x), cy = _mm_set1_ps(sphere.y), cz = _mm_set1_ps(sphere.z);
    const __m128 negRadius = _mm_set1_ps(-sphere.w);
    for (int g = 0; g < paddedCount / 4; ++g)
    {
        const __m128 nx = Load4(planes[g].x), ny = Load4(planes[g].y), nz = Load4(planes[g].z), d = Load4(planes[g].d);
        const __m128 dist = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz)), d);
        if (_mm_movemask_ps(_mm_cmplt_ps(dist, negRadius)) != 0)
            return false;
    }
    return true;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t)
{
    const float facing = Dot(plane.normal, ray.direction);
    if (std::fabs(facing) <= 1e-6f)
        return false;
    t = -plane.GetDistanceToPoint(ray.origin) / facing;
    return t > 0.0f;
}

bool IntersectRayPlaneFrontFacing(const Ray& ray, const Plane& plane, float& t)
{
    if (Dot(plane.normal, ray.direction) > 0.0f)
        return false;
    return IntersectRayPlane(ray, plane, t);
}

float RaycastNearestPlane(const Ray& ray, const Plane* planes, int count, int& index)
{
    float nearest = -1.0f;
    index = -1;
    for (int i = 0; i < count; ++i)
    {
        float t;
        if (IntersectRayPlaneFrontFacing(ray, planes[i], t) && (index < 0 || t < nearest))
        {
            nearest = t;
            index = i;
        }
    }
    return nearest;
}

float DistanceBehindNearestPlane(const Vector3f& point, const Plane* planes, int count)
{
    float best = 0.0f;
    bool found = false;
    for (int i = 0; i < count; ++i)
    {
        const float d = planes[i].GetDistanceToPoint(point);
        if (d < 0.0f && (!found || -d < best))
        {
            best = -d;
            found = true;
        }
    }
    return best;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point)
{
    const Vector3f ab = b - a;
    const float denominator = Dot(plane.normal, ab);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    const float t = -plane.GetDistanceToPoint(a) / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    point = a + ab * t;
    return true;
}

bool IntersectSegmentLine2D(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d, Vector2f& point)
{
    const Vector2f ab = b - a, cd = d - c;
    const float cross = ab.x * cd.y - ab.y * cd.x;
    if (std::fabs(cross) <= 1e-6f)
        return false;
    const Vector2f ac = c - a;
    const float t = (ac.x * cd.y - ac.y * cd.x) / cross;
    if (t < -1e-5f || t > 1.0f + 1e-5f)
        return false;
    point = a + ab * t;
    return true;
}
