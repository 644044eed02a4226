#pragma once
// What the engine asks of the 3D physics module, reached through GetIPhysics(); absent until the
// module installs itself. Operations are in the module's slot order. Kit meshes cross as opaque
// pointers: only the module knows the kit. Each operation answers neutrally unless the provider
// overrides it, so a fake implements only what its caller uses.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class CapsuleCollider;
class Collider;
class GameObject;
class Mesh;
class Rigidbody;
struct Collision;
typedef void* ScriptingObjectPtr;
namespace host::physics
{
struct PxHeightFieldDesc;
struct PxOverlapHit;
}

struct BodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

enum ColliderShapeKind : int32_t
{
    kColliderShapeBox = 1,
    kColliderShapeSphere = 2,
    kColliderShapeCapsule = 3,
};

struct ColliderShapeDescription
{
    Collider* collider = nullptr;
    int32_t kind = 0; // ColliderShapeKind
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f size{0.0f, 0.0f, 0.0f};
    Mesh* mesh = nullptr;
};

// Sees every collider whose shape overlaps the box of OverlapBoxWithCollector.
class PhysicsOverlapCollector
{
public:
    virtual void Collect(Collider* collider, const host::physics::PxOverlapHit& hit) = 0;

protected:
    ~PhysicsOverlapCollector() = default;
};

class IPhysics
{
public:
    virtual ~IPhysics() = default;

    virtual void OverlapBoxWithCollector(int32_t scene, const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask,
                                         int32_t triggerRule, PhysicsOverlapCollector& collector)
    {
    }
    // False for anything but a box, sphere or capsule collider.
    virtual bool GetColliderShape(Collider* collider, ColliderShapeDescription& out) { return false; }
    virtual void GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled, dynamic_array<Collider*>& out) {}
    virtual void SetBodyState(Rigidbody& body, const BodyState& state) {}
    virtual void GetBodyState(Rigidbody& body, BodyState& out) {}
    virtual Vector3f GetBodyVelocity(Rigidbody& body) { return Vector3f(0.0f, 0.0f, 0.0f); }
    // The 3D scene's gravity.
    virtual Vector3f GetGravity() const { return Vector3f(0.0f, 0.0f, 0.0f); }
    virtual bool IsBodyKinematic(Rigidbody& body) { return false; }
    virtual void SetCapsuleHeight(CapsuleCollider& capsule, float height) {}
    // The managed collision object a script's message method receives from a contact report.
    virtual ScriptingObjectPtr CreateManagedCollision(const Collision& record) { return nullptr; }
    virtual int32_t GetColliderMaterialID(Collider& collider) { return 0; }
    virtual int32_t GetMeshColliderMeshID(Collider& collider) { return 0; }
    // A kit convex or triangle mesh, or null.
    virtual void* CookMesh(Mesh& mesh, bool convex, uint32_t options, const Matrix4x4f& matrix, uint32_t transformFlags) { return nullptr; }
    virtual bool CookMeshToBytes(Mesh& mesh, bool convex, dynamic_array<uint8_t>& bytes) { return false; }
    virtual void Noop() {}
    // A kit mesh or height field.
    virtual void ReleaseKitObject(void* kitObject) {}
    virtual void* CreateKitHeightField(const host::physics::PxHeightFieldDesc& description) { return nullptr; }
    virtual void ReleaseTriangleMesh(void* triangleMesh) {}
    virtual void ReleaseConvexMesh(void* convexMesh) {}
    virtual void* CreateKitMeshFromCookedData(bool convex, const uint8_t* bytes, size_t size) { return nullptr; }
    // A block of the global new; null does nothing.
    virtual void FreeBlock(void* block) {}
    virtual void SyncTransformsIfNeeded() {}
    virtual bool GetAutoSyncTransforms() { return false; }
    virtual void SetAutoSyncTransforms(bool value) {}
    virtual int32_t CreatePhysicsScene() { return -1; }
    virtual void DestroyPhysicsScene(int32_t scene) {}
    virtual bool IsDefaultPhysicsScene(int32_t scene) { return false; }
    virtual int32_t GetDefaultPhysicsSceneHandle() { return -1; }
    virtual int32_t GetPhysicsSceneHandleFor(GameObject& gameObject) { return -1; }
};
