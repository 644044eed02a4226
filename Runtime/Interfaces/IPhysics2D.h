#pragma once
// What the engine asks of the 2D physics module, reached through GetIPhysics2D(); absent until
// the module installs itself.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

struct ScriptingMethod;
typedef ScriptingMethod* ScriptingMethodPtr;
typedef void* ScriptingObjectPtr;
class GameObject;
class Rigidbody2D;

// One hit of a ray, laid out as the script side's RaycastHit2D; callers of the ray queries
// below own it, so it is defined here rather than in the module.
struct RaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance = 0.0f;
    float fraction = 0.0f;
    int32_t collider = 0; // instance ID
};
static_assert(sizeof(RaycastHit2D) == 36, "the script side's element size");

// A force (z ignored) pushed at a world point (z ignored) of a rigidbody.
struct ForceAtPoint2D
{
    Vector3f force;
    Vector3f point;
    Rigidbody2D* rigidbody;
};

// ---- what the particle system hands the 2D world and gets back ----

// Four particles of the particle system, stored field by field.
struct ParticleBlock2D
{
    int32_t index[4];
    float startX[4], startY[4], depth[4];
    float endX[4], endY[4];
    float radius[4];
};

struct ParticleCollisionSettings2D
{
    int32_t layerMask = -1;
    int32_t maxCandidates = 0;
    float colliderForce = 0.0f;
    bool collideWithDynamicBodies = true;
    bool forceBySize = false;
    bool forceBySpeed = false;
    bool forceByAngle = false;
};

// One hit of a particle, fifteen 4-byte fields as the particle system lays them out.
struct ParticleCollision2D
{
    int32_t particleIndex;
    Vector3f start;        // x, y and depth
    Vector3f displacement; // unit, z 0
    Vector3f normal;       // from the collider toward the particle, z 0
    Vector3f impact;       // x, y and depth
    int32_t colliderID;
    int32_t rigidbodyID; // the collider's own when it has no rigidbody
};
static_assert(sizeof(ParticleCollision2D) == 60, "fifteen 4-byte fields");

// Four particles tested against colliders, stored field by field; the test writes `result`.
struct ParticleTestBlock2D
{
    int32_t index[4];
    float ax[4], ay[4], az[4];
    float bx[4], by[4], bz[4];
    int32_t extra[4];
    int32_t result[4];
};

class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;

    // The player loop: the fixed step simulates the default scene; each frame shows poses.
    virtual void FixedUpdate() = 0;
    virtual void InterpolatePoses() = 0;

    // The managed 2D collision object a script's message method receives from native contact data.
    virtual ScriptingObjectPtr CreateCollision2D(void* nativeData, ScriptingMethodPtr method) = 0;

    // The first collider a 3D ray meets in the scene; false for none.
    virtual bool GetFirstRayIntersection(int32_t scene, const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                                         RaycastHit2D& hit) = 0;
    // The game object of the hit collider's rigidbody, else of the collider; null when it is gone.
    virtual GameObject* GetRayHitGameObject(const RaycastHit2D& hit) = 0;
    virtual void ApplyForcesAtPoints(const ForceAtPoint2D* forces, size_t count) = 0;
    // Particle circles swept against the scene's colliders: the earliest hit of each, and with a
    // collider force a push on the dynamic body it hit. A handle naming no scene finds nothing.
    virtual void FindParticleCollisions(int32_t scene, float timeStep, const ParticleBlock2D* blocks, int32_t particleCount,
                                        const ParticleCollisionSettings2D& settings, dynamic_array<ParticleCollision2D>& collisions,
                                        dynamic_array<ForceAtPoint2D>& forces) = 0;
    // Marks (result 1) each particle whose start lies in, or whose step crosses, a listed collider
    // (instance IDs; those that are not 2D colliders are skipped).
    virtual void ParticleOverlapQuery(ParticleTestBlock2D* blocks, int32_t particleCount, const int32_t* colliders, int32_t colliderCount) = 0;
    virtual Vector2f GetRigidbodyVelocity(Rigidbody2D& rigidbody) = 0;
    virtual bool IsRigidbodyKinematic(Rigidbody2D& rigidbody) = 0;

    // Pushes transform edits into bodies when the settings ask readers for it.
    virtual void AutoSyncTransforms() = 0;
    virtual void SetAutoSyncTransforms(bool value) = 0;
    virtual bool GetAutoSyncTransforms() const = 0;

    // Scenes loaded with local 2D physics simulate in a physics scene of their own; every other
    // scene shares the default one.
    virtual int32_t CreatePhysicsScene() = 0;
    // A handle naming no scene does nothing.
    virtual void DestroyPhysicsScene(int32_t handle) = 0;
    virtual int32_t GetDefaultPhysicsScene() const = 0;
    virtual bool IsDefaultPhysicsScene(int32_t handle) const = 0;
    // The physics scene of the loaded scene holding the game object; the default outside any.
    virtual int32_t GetPhysicsSceneHandle(GameObject& gameObject) const = 0;
};
