#pragma once
// Mass properties of solids at density 1, and the diagonalisation that turns an inertia
// tensor into principal moments and the rotation of their axes.
#include <cstdint>
#include "Host/Physics/Geometry.h"
#include "Host/Physics/Meshes.h"

namespace host::physics
{
// A closed, outward-wound triangle surface.
KitMassInfo ComputePolyhedronMass(const Vec3* vertices, const uint32_t* triangles, uint32_t triangleCount);
// False for geometries without volume (triangle meshes, height fields).
bool ComputeGeometryMass(const PxGeometry& geometry, KitMassInfo& out);
// Principal moments of a symmetric tensor and the rotation whose columns are their axes.
Vec3 DiagonalizeInertia(const Mat33& inertia, Quat& axes);
} // namespace host::physics
