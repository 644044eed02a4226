#pragma once
// What the engine asks of the 2D physics module, reached through GetIPhysics2D(); absent until
// the module installs itself.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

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
