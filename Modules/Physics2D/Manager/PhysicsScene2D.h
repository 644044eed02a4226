#pragma once
// One 2D physics scene: a solver world with the static ground body that colliders without a
// rigidbody attach to, and the per-scene bookkeeping of the manager.
#include <cstdint>

class b2World;
class b2Body;

struct PhysicsScene2D
{
    int32_t handle = -1;
    b2World* world = nullptr;
    b2Body* groundBody = nullptr;
    double lastSimulationTime = 0;
    float lastStep = 0;
    bool simulating = false;
    bool orderDirty = true;
};
