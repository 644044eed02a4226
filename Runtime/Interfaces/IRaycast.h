#pragma once
// What rendering asks of the 3D physics kit: a game object's physics scene and whether a ray
// meets a collider. Installed in gIRaycast by the 3D physics module; none is installed while
// that module is absent.
#include <cstddef>
#include <cstdint>
#include "Runtime/Interfaces/ParticleCollisionQueries.h"
#include "Runtime/Utilities/DynamicArray.h"

class GameObject;
struct Ray;

class IRaycast
{
public:
    virtual ~IRaycast() = default;
    // -1 without a scene.
    virtual int32_t GetPhysicsSceneHandle(GameObject& gameObject) const = 0;
    // Any collider of the layer mask within the distance along the ray (direction of unit length).
    virtual bool Raycast(int32_t scene, const Ray& ray, float distance, int32_t layerMask) = 0;
    // Particle spheres swept from start to end against the scene: the nearest hit of each lane
    // whose index is below the bound, and pushes on the bodies hit. A kit without particle
    // queries finds nothing.
    virtual void QueryParticleCollisions(int32_t scene, const float deltaTimes[4], const ParticleQueryBlock* blocks, size_t blockCount, uint32_t indexBound,
                                         const ParticleCollisionFilter& filter, dynamic_array<ParticleCollisionRecord>& hits,
                                         dynamic_array<ParticleColliderForce>& forces)
    {
        (void)scene, (void)deltaTimes, (void)blocks, (void)blockCount, (void)indexBound, (void)filter, (void)hits, (void)forces;
    }
    virtual void ApplyParticleForces(const ParticleColliderForce* forces, size_t count) { (void)forces, (void)count; }
    // Sets the result bit of each particle whose sphere, swept from its previous to its current
    // position, meets one of the colliders (instance IDs).
    virtual void ParticleOverlapQuery(TriggerQueryGroup* groups, size_t groupCount, const int32_t* colliders, size_t colliderCount)
    {
        (void)groups, (void)groupCount, (void)colliders, (void)colliderCount;
    }
};
