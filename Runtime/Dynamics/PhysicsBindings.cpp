#include "Runtime/Dynamics/PhysicsBindings.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/MessageParameters.h"
#include "Runtime/Dynamics/PhysicsGlue.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Export/FeatureModuleProxies.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr uint32_t kInitialReusedContacts = 64;

int32_t InstanceIDOf(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }

// The pair as the receiving side sees it: the other side in front; for the second side the
// normals turn round, for the first the relative velocity does.
struct CollisionView
{
    explicit CollisionView(const Collision& record) : record(record), receiverIsSecond(record.flipped != 0) {}
    Rigidbody* OtherBody() const { return receiverIsSecond ? record.bodyA : record.bodyB; }
    Collider* OtherCollider() const { return receiverIsSecond ? record.colliderA : record.colliderB; }
    Vector3f RelativeVelocity() const { return receiverIsSecond ? record.relativeVelocity : -record.relativeVelocity; }
    void Fill(ScriptingArrayPtr array) const
    {
        ScriptingContactPoint* out = static_cast<ScriptingContactPoint*>(ScriptingArrayElementPtr(array, 0, sizeof(ScriptingContactPoint)));
        for (const ContactPoint& c : record.contacts)
        {
            out->point = c.point;
            out->normal = receiverIsSecond ? -c.normal : c.normal;
            out->thisCollider = InstanceIDOf(receiverIsSecond ? c.otherCollider : c.thisCollider);
            out->otherCollider = InstanceIDOf(receiverIsSecond ? c.thisCollider : c.otherCollider);
            out->separation = c.separation;
            ++out;
        }
    }
    void FillObject(ScriptingObjectPtr object, ScriptingArrayPtr reused, ScriptingArrayPtr legacy) const
    {
        ScriptingCollisionFields& f = *static_cast<ScriptingCollisionFields*>(ScriptingObjectUnbox(object));
        f.impulse = record.impulse;
        f.relativeVelocity = RelativeVelocity();
        f.rigidbody = Scripting::ScriptingWrapperFor(OtherBody());
        f.collider = Scripting::ScriptingWrapperFor(OtherCollider());
        f.contactCount = int32_t(record.contacts.size());
        f.reusedContacts = reused;
        f.legacyContacts = legacy;
    }

    const Collision& record;
    bool receiverIsSecond;
};

ScriptingObjectPtr ResolveKept(const ScriptingGCHandle& handle) { return ScriptingGCHandleResolve(handle); }
} // namespace

ScriptingArrayPtr MarshalRaycastHits(const dynamic_array<RaycastHit>& hits)
{
    ScriptingClassPtr klass = GetPhysicsModuleScriptingClasses().raycastHit;
    if (klass == nullptr)
        Scripting::RaiseArgumentException("%s", "Cannot unmarshal. No scripting class type for element!");
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(RaycastHit), uint32_t(hits.size()));
    if (!hits.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(RaycastHit)), hits.data(), hits.size() * sizeof(RaycastHit));
    return array;
}

ScriptingObjectPtr CreateManagedCollision(const Collision& record)
{
    ScriptingClassPtr collisionClass = ::Scripting::VexalEngine::CollisionProxy.klass;
    ScriptingClassPtr contactClass = ::Scripting::VexalEngine::ContactPointProxy.klass;
    if (collisionClass == nullptr || contactClass == nullptr)
        return nullptr;
    const CollisionView view(record);
    const uint32_t count = uint32_t(record.contacts.size());
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr || !manager->GetReuseCollisionCallbacks())
    {
        ScriptingArrayPtr contacts = ScriptingArrayNew(contactClass, sizeof(ScriptingContactPoint), count);
        view.Fill(contacts);
        ScriptingObjectPtr collision = ScriptingObjectNew(collisionClass);
        view.FillObject(collision, nullptr, contacts);
        return collision;
    }

    PhysicsState& state = GetPhysicsState();
    ScriptingArrayPtr contacts = static_cast<ScriptingArrayPtr>(ResolveKept(state.reusableContacts));
    if (contacts == nullptr || GetScriptingArrayLength(contacts) < count)
    {
        const uint32_t length = contacts == nullptr ? std::max(count, kInitialReusedContacts) : count;
        ScriptingGCHandleReleaseAndClear(state.reusableContacts);
        contacts = ScriptingArrayNew(contactClass, sizeof(ScriptingContactPoint), length);
        ScriptingGCHandleAcquireStrong(state.reusableContacts, contacts);
    }
    view.Fill(contacts);
    ScriptingObjectPtr collision = ResolveKept(state.reusableCollision);
    if (collision == nullptr)
    {
        collision = ScriptingObjectNew(collisionClass);
        ScriptingGCHandleAcquireStrong(state.reusableCollision, collision);
    }
    view.FillObject(collision, contacts, nullptr);
    return collision;
}

// ---- the internal calls ----

namespace RigidbodyBindings
{
void get_velocity_Injected(ScriptingObjectPtr self, Vector3f* ret) { *ret = RequireNativeObject<Rigidbody>(self)->GetVelocity(); }
void get_angularVelocity_Injected(ScriptingObjectPtr self, Vector3f* ret) { *ret = RequireNativeObject<Rigidbody>(self)->GetAngularVelocity(); }
void get_position_Injected(ScriptingObjectPtr self, Vector3f* ret) { *ret = RequireNativeObject<Rigidbody>(self)->GetPosition(); }
void get_rotation_Injected(ScriptingObjectPtr self, Quaternionf* ret) { *ret = RequireNativeObject<Rigidbody>(self)->GetRotation(); }
void set_rotation_Injected(ScriptingObjectPtr self, const Quaternionf* value) { RequireNativeObject<Rigidbody>(self)->SetRotation(*value); }
void set_maxAngularVelocity(ScriptingObjectPtr self, float value) { RequireNativeObject<Rigidbody>(self)->SetMaxAngularVelocity(value); }
void MovePosition_Injected(ScriptingObjectPtr self, const Vector3f* position) { RequireNativeObject<Rigidbody>(self)->MovePosition(*position); }
void MoveRotation_Injected(ScriptingObjectPtr self, const Quaternionf* rotation) { RequireNativeObject<Rigidbody>(self)->MoveRotation(*rotation); }
void AddRelativeTorque_Injected(ScriptingObjectPtr self, const Vector3f* torque, int32_t mode)
{
    RequireNativeObject<Rigidbody>(self)->AddRelativeTorque(*torque, mode);
}
} // namespace RigidbodyBindings

namespace ColliderBindings
{
void ClosestPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, Vector3f* ret) { *ret = RequireNativeObject<Collider>(self)->ClosestPoint(*position); }
void get_bounds_Injected(ScriptingObjectPtr self, AABB* ret) { *ret = RequireNativeObject<Collider>(self)->GetBounds(); }

void Raycast_Injected(ScriptingObjectPtr self, const Ray* ray, float maxDistance, ScriptingBool* hasHit, RaycastHit* hit)
{
    Collider* collider = RequireNativeObject<Collider>(self);
    RaycastHit found;
    const bool met = collider->Raycast(*ray, maxDistance, found);
    if (!met)
    {
        found = RaycastHit(); // a miss reads as a cleared record
        found.faceIndex = 0;
    }
    *hit = found;
    *hasHit = met ? 1 : 0;
}
} // namespace ColliderBindings

namespace SphereColliderBindings
{
void set_radius(ScriptingObjectPtr self, float value) { RequireNativeObject<SphereCollider>(self)->SetRadius(value); }
} // namespace SphereColliderBindings

namespace PhysicsSceneBindings
{
ScriptingBool Internal_RaycastTest_Injected(const int32_t* scene, const Ray* ray, float maxDistance, int32_t layerMask, int32_t triggerRule)
{
    return PhysicsQuery::RaycastTest(*scene, *ray, maxDistance, layerMask, triggerRule);
}

ScriptingBool Internal_Raycast_Injected(const int32_t* scene, const Ray* ray, float maxDistance, RaycastHit* hit, int32_t layerMask, int32_t triggerRule)
{
    return PhysicsQuery::Raycast(*scene, *ray, *hit, layerMask, triggerRule, maxDistance);
}
} // namespace PhysicsSceneBindings

namespace PhysicsBindings
{
// A player whose data holds no 3D physics has no gravity to set: it keeps the default.
void get_gravity_Injected(Vector3f* ret)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    *ret = manager != nullptr ? manager->GetGravity() : PhysicsManager::DefaultGravity();
}
void set_gravity_Injected(const Vector3f* value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetGravity(*value);
}
// The default scene is the kit's, there with or without the manager.
void get_defaultPhysicsScene_Injected(int32_t* ret) { *ret = GetPhysicsState().defaultHandle; }

ScriptingArrayPtr Internal_RaycastAll_Injected(const int32_t* scene, const Ray* ray, float maxDistance, int32_t layerMask, int32_t triggerRule)
{
    return MarshalRaycastHits(PhysicsQuery::RaycastAll(*scene, *ray, layerMask, triggerRule, maxDistance));
}

ScriptingBool Query_ComputePenetration_Injected(ScriptingObjectPtr colliderA, const Vector3f* positionA, const Quaternionf* rotationA,
                                                ScriptingObjectPtr colliderB, const Vector3f* positionB, const Quaternionf* rotationB, Vector3f* direction,
                                                float* distance)
{
    Collider* a = RequireNativeArgument<Collider>(colliderA, "colliderA");
    Collider* b = RequireNativeArgument<Collider>(colliderB, "colliderB");
    return PhysicsQuery::ComputePenetration(*a, *positionA, *rotationA, *b, *positionB, *rotationB, *direction, *distance);
}

int32_t OverlapSphereNonAlloc_Internal_Injected(const int32_t* scene, const Vector3f* position, float radius, ScriptingArrayPtr results, int32_t layerMask,
                                                int32_t triggerRule)
{
    return PhysicsQuery::OverlapSphereNonAlloc(*scene, *position, results, layerMask, triggerRule, radius);
}

int32_t Internal_SphereCastNonAlloc_Injected(const int32_t* scene, const Vector3f* origin, float radius, const Vector3f* direction, ScriptingArrayPtr results,
                                             float maxDistance, int32_t layerMask, int32_t triggerRule)
{
    return PhysicsQuery::SphereCastNonAlloc(*scene, *origin, *direction, results, layerMask, triggerRule, radius, maxDistance);
}
} // namespace PhysicsBindings
