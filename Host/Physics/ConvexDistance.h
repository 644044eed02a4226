#pragma once
// Distance between convex solids by their support points (GJK), each solid a core (point,
// segment, box, hull or triangle) grown by a margin: spheres and capsules are points and
// segments with their radius as margin, so their distances stay exact.
#include <cstdint>
#include "Host/Physics/Geometry.h"
#include "Host/Physics/KitMath.h"
#include "Host/Physics/Meshes.h"

namespace host::physics
{
struct ConvexSupport
{
    enum class Core : uint8_t
    {
        Point,
        Segment, // ±halfHeight along local X
        Box,
        Points, // a hull's vertices, or a triangle's corners in `corner`
    };
    Core core = Core::Point;
    Vec3 halfExtents;
    float halfHeight = 0;
    const Vec3* points = nullptr;
    const PxConvexMesh* hull = nullptr; // the points' hull, for its face normals
    uint32_t count = 0;
    Vec3 corner[3];
    float margin = 0;
    Pose pose;

    // The core's furthest point along a world direction, in world space.
    Vec3 support(const Vec3& worldDir) const;
    Vec3 centre() const;
};

// A convex geometry as support; false for meshes and height fields.
bool MakeConvexSupport(const PxGeometry& geometry, const Pose& pose, ConvexSupport& out);
ConvexSupport TriangleSupport(const Vec3& a, const Vec3& b, const Vec3& c);

struct CoreDistance
{
    float distance = 0; // between the cores; 0 when they overlap
    Vec3 onA, onB;      // nearest core points (meaningful when distance > 0)
};
CoreDistance ComputeCoreDistance(const ConvexSupport& a, const ConvexSupport& b);

// The direction to move `a` out of `b` and how far, over the solids with their margins; false
// when they do not overlap.
bool ComputeConvexPenetration(const ConvexSupport& a, const ConvexSupport& b, Vec3& direction, float& depth);

// The nearest point of triangle abc to p, with its barycentric weights.
Vec3 ClosestPointOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, float weights[3]);
} // namespace host::physics
