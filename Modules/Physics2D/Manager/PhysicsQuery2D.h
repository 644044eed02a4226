#pragma once
// What a physics scene answers about its colliders: which ones a ray crosses, which lie
// under a point, and where a 3D ray meets colliders standing at their game objects' depths.
// One result per collider, filtered by a contact filter and ordered.
#include <cstdint>
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class Collider2D;
struct PhysicsScene2D;

// Laid out as the script side's ContactFilter2D.
struct ContactFilter2D
{
    bool useTriggers = false;
    bool useLayerMask = false;
    bool useDepth = false;
    bool useOutsideDepth = false;
    bool useNormalAngle = false;
    bool useOutsideNormalAngle = false;
    int32_t layerMask = -1;
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    float minNormalAngle = 0.0f;
    float maxNormalAngle = 0.0f;

    // Infinite depths become the float limits, angles are held to [0, 359.9999], and each
    // pair is put in order.
    void Normalize();
};

// Hits along the ray, nearest first, at most `maximum`; a collider found twice keeps its
// nearer hit. `startInColliders` forces colliders around the origin in (also asked of the settings).
int Raycast(PhysicsScene2D* scene, const Vector2f& origin, const Vector2f& direction, float distance, const ContactFilter2D& filter,
            const Collider2D* ignore, bool startInColliders, dynamic_array<RaycastHit2D>& results, int maximum);
// The nearest hit of the scene of `handle`, all zero when there is none.
RaycastHit2D RaycastSingle(int32_t handle, const Vector2f& origin, const Vector2f& direction, float distance, const ContactFilter2D& filter);
// Colliders whose shapes hold the point, by depth (world Z of their game objects) ascending.
int OverlapPoint(PhysicsScene2D* scene, const Vector2f& point, const ContactFilter2D& filter, const Collider2D* ignore, dynamic_array<Collider2D*>& results);
// A 3D ray against the colliders at their depths, in the order the ray meets those depths.
int GetRayIntersection(PhysicsScene2D* scene, const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                       dynamic_array<RaycastHit2D>& results);

// ---- particles ----


// Sweeps each particle's circle from start to end against the colliders in reach; the
// earliest hit of each particle is appended, and with a collider force a push on the
// dynamic body it hit.
void FindParticleCollisions(PhysicsScene2D* scene, float timeStep, const ParticleBlock2D* blocks, int32_t particleCount,
                            const ParticleCollisionSettings2D& settings, dynamic_array<ParticleCollision2D>& collisions,
                            dynamic_array<ForceAtPoint2D>& forces);

// A particle is marked (result 1) when point A lies in, or its step from A to B crosses, any
// fixture of a collider of the list that is not a trigger.
void TestParticlesInColliders(ParticleTestBlock2D* blocks, int32_t particleCount, Collider2D* const* colliders, int32_t colliderCount);
