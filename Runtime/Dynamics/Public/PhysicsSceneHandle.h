#pragma once
// Names a 3D physics scene: handles come from a counter and are never reused; -1 names none.
#include <cstdint>

typedef int32_t PhysicsSceneHandle;
inline constexpr PhysicsSceneHandle kInvalidPhysicsSceneHandle = -1;
