#pragma once
// The quickhull behind convex cooking: the hull of a point cloud as polygons, grown one
// furthest point at a time until the cloud is enclosed or the vertex limit is reached.
#include <cstdint>
#include "Host/Physics/Cooking.h"

namespace host::physics
{
ConvexMeshCookingResult BuildConvexHull(const Vec3* points, uint32_t count, uint32_t vertexLimit, float planeTolerance, PxConvexMesh& out);
} // namespace host::physics
