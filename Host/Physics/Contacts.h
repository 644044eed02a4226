#pragma once
// Contact points between two shapes' geometries: boxes by their faces clipped against each
// other, other convex pairs by nearest points (with a capsule's end spheres and a hull's
// corners), convex against mesh or height field triangle by triangle. Two meshes give none.
#include <cstdint>
#include "Host/Physics/Geometry.h"
#include "Host/Physics/KitMath.h"

namespace host::physics
{
struct ContactPointData
{
    Vec3 position;    // halfway between the two surfaces
    Vec3 normal;      // the way shape 0 moves to leave shape 1
    float separation; // negative while overlapping
    uint32_t face0 = UINT32_MAX, face1 = UINT32_MAX;
};

constexpr uint32_t kMaxManifoldPoints = 4;
constexpr uint32_t kMaxGeneratedPoints = 16;

// The points closer than `distance`, at most kMaxGeneratedPoints; a mesh or height field may
// be either side.
uint32_t GenerateContacts(const PxGeometry& g0, const Pose& pose0, const PxGeometry& g1, const Pose& pose1, float distance, ContactPointData* out);

// Keeps the deepest point and the ones that span the widest area, `count` down to at most
// kMaxManifoldPoints; returns the new count.
uint32_t ReduceContacts(ContactPointData* points, uint32_t count);
} // namespace host::physics
