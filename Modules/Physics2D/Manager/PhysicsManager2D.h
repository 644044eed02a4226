#pragma once
// The entry of 2D physics: owns the physics scenes (one solver world each), simulates the
// default one every fixed step, pushes transform edits into bodies, writes body poses back
// in parent-before-child order and interpolates them between steps. One instance, made by
// the module's start-up.
#include <cstdint>
#include <map>
#include <unordered_map>
#include "Modules/Physics2D/Manager/PhysicsScene2D.h"
#include "Modules/Physics2D/Manager/ScriptingCollision2D.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/TransformHierarchy.h"

class GameObject;
class Collider2D;
class Rigidbody2D;

class PhysicsManager2D : public IPhysics2D
{
public:
    PhysicsManager2D() = default;
    ~PhysicsManager2D() override;
    PhysicsManager2D(const PhysicsManager2D&) = delete;
    PhysicsManager2D& operator=(const PhysicsManager2D&) = delete;

    // Run when the settings class starts and stops.
    void Initialize();
    void Cleanup();

    // ---- per frame ----
    // Simulates the default scene by the fixed step when the settings simulate automatically.
    void FixedUpdate() override;
    void InterpolatePoses() override;
    // False (and a warning) for a negative step or a call from inside a physics callback.
    bool Simulate(PhysicsScene2D& scene, float step);
    // Pushes the transform edits made since the last call into bodies and colliders.
    void SyncTransforms();
    void AutoSyncTransforms() override;
    void SetAutoSyncTransforms(bool value) override;
    bool GetAutoSyncTransforms() const override;

    // ---- what other modules ask ----
    bool GetFirstRayIntersection(int32_t scene, const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                                 RaycastHit2D& hit) override;
    GameObject* GetRayHitGameObject(const RaycastHit2D& hit) override;
    // Dynamic bodies wake and take the force and its torque about their centre of mass.
    void ApplyForcesAtPoints(const ForceAtPoint2D* forces, size_t count) override;
    void FindParticleCollisions(int32_t scene, float timeStep, const ParticleBlock2D* blocks, int32_t particleCount, const ParticleCollisionSettings2D& settings,
                                dynamic_array<ParticleCollision2D>& collisions, dynamic_array<ForceAtPoint2D>& forces) override;
    void ParticleOverlapQuery(ParticleTestBlock2D* blocks, int32_t particleCount, const int32_t* colliders, int32_t colliderCount) override;
    Vector2f GetRigidbodyVelocity(Rigidbody2D& rigidbody) override;
    bool IsRigidbodyKinematic(Rigidbody2D& rigidbody) override;

    // The script argument of a collision message, built from its contact record; reused
    // between messages when the settings ask for it.
    ScriptingObjectPtr CreateCollision2D(void* nativeData, ScriptingMethodPtr method) override;
    void ReleaseCollisionCache() { m_ScriptingCollisions.Release(); }

    // ---- scenes ----
    int32_t CreatePhysicsScene() override;
    // A handle naming no scene does nothing.
    void DestroyPhysicsScene(int32_t handle) override;
    PhysicsScene2D* FindPhysicsScene(int32_t handle) const;
    PhysicsScene2D* FindPhysicsSceneForGameObject(GameObject& gameObject) const;
    int32_t GetPhysicsSceneHandle(GameObject& gameObject) const override;
    int32_t GetDefaultPhysicsScene() const override { return m_DefaultHandle; }
    bool IsDefaultPhysicsScene(int32_t handle) const override { return handle == m_DefaultHandle; }
    // Sets every world's gravity; a non-zero gravity also wakes the dynamic bodies it moves.
    void ApplyGravityToWorlds(const Vector2f& gravity);
    // Replaces the worlds of empty scenes, dropping the memory they had grown.
    void ResetEmptyWorlds();
    void StepWorld(PhysicsScene2D& scene, int32_t velocityIterations, int32_t positionIterations, float step);

    // ---- rigidbodies and colliders ----
    void AddRigidbody(PhysicsScene2D& scene, Rigidbody2D& rigidbody);
    void RemoveRigidbody(PhysicsScene2D& scene, Rigidbody2D& rigidbody);
    void RegisterRigidbodyTransform(Rigidbody2D& rigidbody);
    void UnregisterRigidbodyTransform(Rigidbody2D& rigidbody);
    void RegisterColliderTransform(Collider2D& collider);
    void UnregisterColliderTransform(Collider2D& collider);

    static void OnRigidbodyHierarchyChanged(const TransformAccess* transforms, uint32_t count);
    static void OnColliderHierarchyChanged(const TransformAccess* transforms, uint32_t count);

private:
    void CreateWorld(PhysicsScene2D& scene);
    void DestroyWorld(PhysicsScene2D& scene);
    void WriteBackPoses(PhysicsScene2D& scene);
    void ClearTransformChanges();
    void SetRigidbodyInterest(Rigidbody2D& rigidbody, bool interested);

    std::map<int32_t, PhysicsScene2D*> m_Scenes;
    std::unordered_map<int32_t, int32_t> m_ColliderCounts; // game object instance ID -> colliders
    int32_t m_RigidbodyChangeT = -1;
    int32_t m_RigidbodyChangeR = -1;
    int32_t m_RigidbodyChangeS = -1;
    int32_t m_RigidbodyChangeAnim = -1;
    int32_t m_ColliderChangeTRS = -1;
    int32_t m_RigidbodyHierarchy = -1;
    int32_t m_ColliderHierarchy = -1;
    int32_t m_DefaultHandle = -1;
    int32_t m_NextHandle = 0;
    ScriptingCollisionCache2D m_ScriptingCollisions;
    bool m_Initialized = false;
};

// The manager, null before the module starts and after it stops.
PhysicsManager2D* GetPhysicsManager2D();
// The module's start-up and shut-down; a second call of either does nothing.
void CreatePhysicsManager2D();
void DestroyPhysicsManager2D();
// The manager's transform synchronisation when the settings ask readers for it.
void AutoSyncPhysics2DTransforms();
