#pragma once
// What cameras and particle systems ask of the 3D physics kit: rays and their hit records, the
// batched particle sweeps and overlaps, and a game object's physics scene. Installed in gIRaycast
// by the 3D physics module; none is installed while that module is absent. The operations past
// the first two answer "nothing met" unless the provider overrides them, so a fake implements
// only what its caller uses.
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/DynamicArray.h"

class Collider;
class GameObject;
class Rigidbody;
struct Ray;

// The hit record of every 3D ray and sphere query, laid out as the managed API reads it (eleven
// 32-bit words): its callers own it, so it is declared here rather than by the module.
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

// Four particles coordinate by coordinate. The spare places of a short last packet repeat the
// last particle with an index equal to the particle count.
struct ParticleSweepPacket
{
    int32_t index[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
};
struct ParticleOverlapPacket : ParticleSweepPacket
{
    int32_t result[4]; // 1 touches a collider, 0 not
};
static_assert(sizeof(ParticleSweepPacket) == 8 * 16 && sizeof(ParticleOverlapPacket) == 9 * 16, "packets hold four values a field");

struct ParticleCollisionParams
{
    int32_t layerMask = -1;
    int32_t maxShapes = 0;
    float colliderForce = 0.0f;
    bool collideWithDynamic = false;
    bool multiplyBySize = false;
    bool multiplyBySpeed = false;
    bool multiplyByAngle = false;
};

struct ParticleCollisionHit
{
    int32_t particleIndex;
    Vector3f start;
    Vector3f direction; // unit travel direction
    Vector3f normal;
    Vector3f point;
    int32_t collider;  // instance ID
    int32_t bodyOwner; // the attached body's instance ID, else the collider's
};

struct ParticleCollisionForce
{
    Vector3f force;
    Vector3f point;
    Rigidbody* body;
};

class IRaycast
{
public:
    virtual ~IRaycast() = default;
    // -1 without a scene.
    virtual int32_t GetPhysicsSceneHandle(GameObject& gameObject) const = 0;
    // Any collider of the layer mask within the distance along the ray (direction of unit length).
    virtual bool Raycast(int32_t scene, const Ray& ray, float distance, int32_t layerMask) = 0;

    // Sweeps each particle (a sphere from start to end) against the colliders near all of them;
    // appends a hit per particle that meets one and, while playing, a force per body it pushes.
    // step.x is the particle step's time.
    virtual void BatchParticleCollision(int32_t scene, const Vector4f& step, const dynamic_array<ParticleSweepPacket>& packets, uint32_t particleCount,
                                        const ParticleCollisionParams& params, dynamic_array<ParticleCollisionHit>& hits,
                                        dynamic_array<ParticleCollisionForce>& forces)
    {
    }
    virtual void ApplyCollisionForces(const dynamic_array<ParticleCollisionForce>& forces) {}
    // Sets each packet's results: whether each particle's sweep touches one of the colliders.
    virtual void BatchParticleOverlap(dynamic_array<ParticleOverlapPacket>& packets, Collider* const* colliders, uint32_t colliderCount) {}
    // The closest hit; trigger rule 0 follows the settings, 1 skips triggers, 2 hits them.
    virtual bool Raycast(int32_t scene, const Ray& ray, int32_t layerMask, int32_t triggerRule, RaycastHit& hit, float maxDistance) { return false; }
    // Appends every hit after the array's contents.
    virtual void RaycastAll(int32_t scene, const Ray& ray, int32_t layerMask, int32_t triggerRule, dynamic_array<RaycastHit>& hits, float maxDistance) {}
    // The hit collider's body's game object, else its own; null when the collider is gone.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) { return nullptr; }
};
