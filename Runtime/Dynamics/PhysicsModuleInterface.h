#pragma once
// The process's IPhysics: a stateless facade over the physics manager, scenes, components, mesh
// cooking, queries and managed collisions, for the subsystems that never include 3D physics.
#include "Runtime/Interfaces/IPhysics.h"

class PhysicsModule : public IPhysics
{
public:
    void OverlapBoxWithCollector(int32_t scene, const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask,
                                 int32_t triggerRule, PhysicsOverlapCollector& collector) override;
    bool GetColliderShape(Collider* collider, ColliderShapeDescription& out) override;
    void GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled, dynamic_array<Collider*>& out) override;
    void SetBodyState(Rigidbody& body, const BodyState& state) override;
    void GetBodyState(Rigidbody& body, BodyState& out) override;
    Vector3f GetBodyVelocity(Rigidbody& body) override;
    Vector3f GetGravity() const override;
    bool IsBodyKinematic(Rigidbody& body) override;
    void SetCapsuleHeight(CapsuleCollider& capsule, float height) override;
    ScriptingObjectPtr CreateManagedCollision(const Collision& record) override;
    int32_t GetColliderMaterialID(Collider& collider) override;
    int32_t GetMeshColliderMeshID(Collider& collider) override;
    void* CookMesh(Mesh& mesh, bool convex, uint32_t options, const Matrix4x4f& matrix, uint32_t transformFlags) override;
    bool CookMeshToBytes(Mesh& mesh, bool convex, dynamic_array<uint8_t>& bytes) override;
    void Noop() override {}
    void ReleaseKitObject(void* kitObject) override;
    void* CreateKitHeightField(const host::physics::PxHeightFieldDesc& description) override;
    void ReleaseTriangleMesh(void* triangleMesh) override;
    void ReleaseConvexMesh(void* convexMesh) override;
    void* CreateKitMeshFromCookedData(bool convex, const uint8_t* bytes, size_t size) override;
    void FreeBlock(void* block) override;
    void SyncTransformsIfNeeded() override;
    bool GetAutoSyncTransforms() override;
    void SetAutoSyncTransforms(bool value) override;
    int32_t CreatePhysicsScene() override;
    void DestroyPhysicsScene(int32_t scene) override;
    bool IsDefaultPhysicsScene(int32_t scene) override;
    int32_t GetDefaultPhysicsSceneHandle() override;
    int32_t GetPhysicsSceneHandleFor(GameObject& gameObject) override;
};

// The module's one instance while it is set up, else null.
PhysicsModule* GetPhysicsModule();
// Set-up and tear-down of the module's interfaces (IPhysics, IRaycast, ICollisionMeshCooking);
// a second call in a row does nothing.
void InstallPhysicsModuleInterfaces();
void UninstallPhysicsModuleInterfaces();
