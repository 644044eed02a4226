#pragma once
// The filling of the shared 3D hit record (Runtime/Interfaces/IRaycast.h) from a kit hit.
#include <cstdint>
#include "Host/Physics/PhysicsKit.h"
#include "Runtime/Interfaces/IRaycast.h"


// Point, normal, face index, distance and collider.
void ConvertRaycastHit(const host::physics::PxLocationHit& hit, RaycastHit& out);
// As ConvertRaycastHit, with the kit's u and v as the barycentric coordinate.
void ConvertRaycastHitWithUV(const host::physics::PxRaycastHit& hit, RaycastHit& out);
