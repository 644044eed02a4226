#include "Runtime/Dynamics/PhysicsModuleInterface.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/CollisionMeshCooking.h"
#include "Runtime/Dynamics/MeshCooking.h"
#include "Runtime/Dynamics/PhysXRaycast.h"
#include "Runtime/Dynamics/PhysicsBindings.h"
#include "Runtime/Dynamics/PhysicsGlue.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/PhysicsScene.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Graphics/Mesh/MeshServices.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace px = host::physics;

namespace
{
PhysicsModule* gPhysicsModule = nullptr;
PhysXRaycast* gPhysXRaycast = nullptr;
CollisionMeshCooking* gMeshCooking = nullptr;

Transform& TransformOfCollider(Collider& collider) { return *static_cast<Transform*>(collider.GetGameObject().QueryTransform()); }

// Depth first, children in transform order; inactive objects add nothing unless asked but are
// walked through all the same.
void AppendColliders(Transform& transform, bool includeInactive, dynamic_array<Collider*>& out)
{
    GameObject& go = transform.GetGameObject();
    if (includeInactive || go.IsActiveInHierarchy())
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (Vexal::Component* c = go.GetComponentPtrAtIndex(i); c != nullptr && c->Is<Collider>())
                out.push_back(static_cast<Collider*>(c));
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(int(i)))
            AppendColliders(*child, includeInactive, out);
}

float LargestAbs(const Vector3f& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }
} // namespace

void PhysicsModule::OverlapBoxWithCollector(int32_t scene, const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask,
                                            int32_t triggerRule, PhysicsOverlapCollector& collector)
{
    PhysicsQuery::OverlapBoxWithCollector(scene, center, halfExtents, rotation, layerMask, triggerRule, collector);
}

bool PhysicsModule::GetColliderShape(Collider* collider, ColliderShapeDescription& out)
{
    if (collider == nullptr || collider->GetGameObjectPtr() == nullptr)
        return false;
    Transform& transform = TransformOfCollider(*collider);
    out.collider = collider;
    out.rotation = transform.GetRotation();
    out.mesh = nullptr;
    if (collider->Is<BoxCollider>())
    {
        BoxCollider& box = static_cast<BoxCollider&>(*collider);
        out.kind = kColliderShapeBox;
        out.position = transform.TransformPoint(box.GetCenter());
        out.size = box.ComputeHalfExtents(Vector3f(1.0f, 1.0f, 1.0f)) * 2.0f;
        return true;
    }
    if (collider->Is<SphereCollider>())
    {
        SphereCollider& sphere = static_cast<SphereCollider&>(*collider);
        out.kind = kColliderShapeSphere;
        out.position = transform.TransformPoint(sphere.GetCenter());
        const float d = 2.0f * std::fabs(sphere.GetRadius()) * LargestAbs(transform.GetWorldScaleLossy());
        out.size = Vector3f(d, d, d);
        return true;
    }
    if (collider->Is<CapsuleCollider>())
    {
        CapsuleCollider& capsule = static_cast<CapsuleCollider&>(*collider);
        out.kind = kColliderShapeCapsule;
        out.position = transform.TransformPoint(capsule.m_Center);
        // The shortest turn of the Y axis onto the capsule's axis.
        const int axis = capsule.GetAxis();
        if (axis == 0)
            out.rotation = out.rotation * Quaternionf(0.0f, 0.0f, -0.70710677f, 0.70710677f);
        else if (axis == 2)
            out.rotation = out.rotation * Quaternionf(0.70710677f, 0.0f, 0.0f, 0.70710677f);
        const CapsuleCollider::KitDimensions d = capsule.ComputeRadiusAndHeight(Vector3f(1.0f, 1.0f, 1.0f));
        out.size = Vector3f(2.0f * d.radius, d.cylinder + 2.0f * d.radius, 2.0f * d.radius);
        return true;
    }
    return false;
}

void PhysicsModule::GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled, dynamic_array<Collider*>& out)
{
    Transform* root = static_cast<Transform*>(gameObject.QueryTransform());
    if (root == nullptr)
        return;
    const size_t first = out.size();
    AppendColliders(*root, includeInactive, out);
    if (includeDisabled)
        return;
    for (size_t i = first; i < out.size();)
    {
        if (out[i]->GetEnabled())
        {
            ++i;
            continue;
        }
        out[i] = out.back();
        out.pop_back();
    }
}

void PhysicsModule::SetBodyState(Rigidbody& body, const BodyState& state)
{
    body.SetPosition(state.position);
    body.SetRotation(state.rotation);
    body.SetVelocity(state.velocity);
    body.SetAngularVelocity(state.angularVelocity);
}

void PhysicsModule::GetBodyState(Rigidbody& body, BodyState& out)
{
    out.position = body.GetPosition();
    out.rotation = body.GetRotation();
    out.velocity = body.GetVelocity();
    out.angularVelocity = body.GetAngularVelocity();
}

Vector3f PhysicsModule::GetBodyVelocity(Rigidbody& body) { return body.GetVelocity(); }

Vector3f PhysicsModule::GetGravity() const
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, 0.0f, 0.0f);
}

bool PhysicsModule::IsBodyKinematic(Rigidbody& body) { return body.GetIsKinematic(); }
void PhysicsModule::SetCapsuleHeight(CapsuleCollider& capsule, float height) { capsule.SetHeight(height); }
ScriptingObjectPtr PhysicsModule::CreateManagedCollision(const Collision& record) { return ::CreateManagedCollision(record); }
int32_t PhysicsModule::GetColliderMaterialID(Collider& collider) { return collider.GetMaterial(); }
// This player has no mesh collider: no collider holds a mesh reference.
int32_t PhysicsModule::GetMeshColliderMeshID(Collider&) { return 0; }

void* PhysicsModule::CookMesh(Mesh& mesh, bool convex, uint32_t options, const Matrix4x4f& matrix, uint32_t transformFlags)
{
    return ::CookMesh(mesh, convex, options, matrix, transformFlags);
}

bool PhysicsModule::CookMeshToBytes(Mesh& mesh, bool convex, dynamic_array<uint8_t>& bytes) { return ::CookMeshToBytes(mesh, convex, bytes); }

// Once the kit has shut down its meshes went with it: there is nothing left to release.
void PhysicsModule::ReleaseKitObject(void* kitObject)
{
    if (kitObject != nullptr && GetPhysicsSDK() != nullptr)
        static_cast<px::KitRefCounted*>(kitObject)->release();
}

void* PhysicsModule::CreateKitHeightField(const px::PxHeightFieldDesc& description)
{
    px::PxCooking* cooking = GetPhysicsCooking();
    px::PxPhysics* physics = GetPhysicsSDK();
    if (cooking == nullptr || physics == nullptr)
        return nullptr;
    return static_cast<px::KitRefCounted*>(cooking->createHeightField(description, physics->getPhysicsInsertionCallback()));
}

void PhysicsModule::ReleaseTriangleMesh(void* triangleMesh)
{
    if (triangleMesh != nullptr && GetPhysicsSDK() != nullptr)
        static_cast<px::PxTriangleMesh*>(triangleMesh)->release();
}

void PhysicsModule::ReleaseConvexMesh(void* convexMesh)
{
    if (convexMesh != nullptr && GetPhysicsSDK() != nullptr)
        static_cast<px::PxConvexMesh*>(convexMesh)->release();
}

void* PhysicsModule::CreateKitMeshFromCookedData(bool convex, const uint8_t* bytes, size_t size)
{
    px::PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr || bytes == nullptr || size == 0 || size > UINT32_MAX)
        return nullptr;
    MemoryStream stream(const_cast<uint8_t*>(bytes), uint32_t(size), kMemPhysics);
    if (convex)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}

void PhysicsModule::FreeBlock(void* block)
{
    if (block != nullptr)
        ::operator delete(block);
}

void PhysicsModule::SyncTransformsIfNeeded()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
}

bool PhysicsModule::GetAutoSyncTransforms()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->GetAutoSyncTransforms();
}

void PhysicsModule::SetAutoSyncTransforms(bool value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetAutoSyncTransforms(value);
}

int32_t PhysicsModule::CreatePhysicsScene()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->CreatePhysicsScene() : kInvalidPhysicsSceneHandle;
}

void PhysicsModule::DestroyPhysicsScene(int32_t scene)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->DestroyPhysicsScene(scene);
}

bool PhysicsModule::IsDefaultPhysicsScene(int32_t scene) { return scene == GetPhysicsState().defaultHandle; }
int32_t PhysicsModule::GetDefaultPhysicsSceneHandle() { return GetPhysicsState().defaultHandle; }

int32_t PhysicsModule::GetPhysicsSceneHandleFor(GameObject& gameObject)
{
    PhysicsScene* scene = GetPhysicsSceneFromGameObject(gameObject);
    return scene != nullptr ? scene->GetHandle() : GetPhysicsState().defaultHandle;
}

// ---- set-up ----

PhysicsModule* GetPhysicsModule() { return gPhysicsModule; }

void InstallPhysicsModuleInterfaces()
{
    if (gPhysicsModule != nullptr)
        return;
    gPhysicsModule = VX_NEW(PhysicsModule, kMemPhysics);
    gPhysXRaycast = VX_NEW(PhysXRaycast, kMemPhysics);
    gMeshCooking = VX_NEW(CollisionMeshCooking, kMemPhysics, *gPhysicsModule);
    SetIPhysics(gPhysicsModule);
    SetIRaycast(gPhysXRaycast);
    gCollisionMeshCooking.Install(gMeshCooking);
}

void UninstallPhysicsModuleInterfaces()
{
    if (gPhysicsModule == nullptr)
        return;
    gCollisionMeshCooking.Uninstall(gMeshCooking);
    if (GetIRaycast() == gPhysXRaycast)
        SetIRaycast(nullptr);
    if (GetIPhysics() == gPhysicsModule)
        SetIPhysics(nullptr);
    VX_DELETE(gMeshCooking, kMemPhysics);
    VX_DELETE(gPhysXRaycast, kMemPhysics);
    VX_DELETE(gPhysicsModule, kMemPhysics);
    gMeshCooking = nullptr;
    gPhysXRaycast = nullptr;
    gPhysicsModule = nullptr;
}
