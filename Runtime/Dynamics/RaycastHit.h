#pragma once
// The hit record of every 3D ray and sphere query, laid out as the managed API reads it (eleven
// 32-bit words), and its filling from a kit hit.
#include <cstdint>
#include "Host/Physics/PhysicsKit.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

struct RaycastHit
{
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    int32_t faceIndex = -1; // the mesh's own triangle for a triangle-mesh shape
    float distance = 0.0f;
    Vector2f barycentricCoordinate{0.0f, 0.0f};
    int32_t collider = 0; // instance ID of the hit shape's collider
};
static_assert(sizeof(RaycastHit) == 11 * 4, "the managed API reads the record as eleven words");

// Point, normal, face index, distance and collider.
void ConvertRaycastHit(const host::physics::PxLocationHit& hit, RaycastHit& out);
// As ConvertRaycastHit, with the kit's u and v as the barycentric coordinate.
void ConvertRaycastHitWithUV(const host::physics::PxRaycastHit& hit, RaycastHit& out);
