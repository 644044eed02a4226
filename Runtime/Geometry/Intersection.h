#pragma once
// Stateless intersection tests between rays, segments, planes, spheres, boxes and frustums.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

// A point p is in front when Dot(normal, p) + distance >= 0; frustum normals point inwards.
struct Plane
{
    Vector3f normal;
    float distance;

    Plane() = default;
    Plane(const Vector3f& n, float d) : normal(n), distance(d) {}
    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};

// Planes regrouped in fours: the four x components, the four y, the four z, the four distances.
struct TransposedPlanes
{
    Vector4f x, y, z, d;
};

enum TransformedAABBFlags
{
    kSphereTransformUniformScale = 1, // scale the sphere by the length of the first column
    kSphereTransformGeneral = 2,      // any affine matrix, possibly not orthogonal
};

float TriangleArea(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
bool IntersectAABBAABB(const AABB& a, const AABB& b);
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
bool OverlapMinMaxBoxes(const MinMaxAABB& a, const MinMaxAABB& b);
bool IntersectMinMaxBoxes(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);
// sphere: centre in x, y, z and radius in w.
bool IntersectSphereAABB(const Vector4f& sphere, const AABB& box);
bool IntersectSphereTransformedAABB(const AABB& box, const Matrix4x4f& matrix, int flags, const Vector4f& sphere);
bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask);
bool IntersectAABBFrustum(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustumFull(const AABB& box, const Plane planes[6]);
int TransposePlanes(const Plane* planes, int count, TransposedPlanes* out);
bool IntersectAABBTransposedPlanes(const AABB& box, const TransposedPlanes* planes, int paddedCount);
bool IntersectSphereTransposedPlanes(const Vector4f& sphere, const TransposedPlanes* planes, int paddedCount);
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t);
bool IntersectRayPlaneFrontFacing(const Ray& ray, const Plane& plane, float& t);
float RaycastNearestPlane(const Ray& ray, const Plane* planes, int count, int& index);
float DistanceBehindNearestPlane(const Vector3f& point, const Plane* planes, int count);
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point);
bool IntersectSegmentLine2D(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d, Vector2f& point);
