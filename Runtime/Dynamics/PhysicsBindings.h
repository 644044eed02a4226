#pragma once
// Native halves of the internal calls of the managed 3D physics classes, and the managed objects
// built from native physics data: arrays of RaycastHit and the collision of a contact message.
#include <cstdint>
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

struct Collision;

// The managed layouts: a ContactPoint element, and the fields of a Collision after its object
// header.
struct ScriptingContactPoint
{
    Vector3f point;
    Vector3f normal;
    int32_t thisCollider;
    int32_t otherCollider;
    float separation;
};
static_assert(sizeof(ScriptingContactPoint) == 36, "the managed ContactPoint: nine words");

struct ScriptingCollisionFields
{
    Vector3f impulse;
    Vector3f relativeVelocity;
    ScriptingObjectPtr rigidbody;
    ScriptingObjectPtr collider;
    int32_t contactCount;
    ScriptingArrayPtr reusedContacts; // set only while collision objects are reused
    ScriptingArrayPtr legacyContacts; // set only while they are not
};

// A managed array of the records; raises ArgumentException without a managed RaycastHit class.
ScriptingArrayPtr MarshalRaycastHits(const dynamic_array<RaycastHit>& hits);
// The argument of a collision message as its receiver sees the pair; with reuse on, the same
// object (and contact array) every time. Null while the managed classes are missing.
ScriptingObjectPtr CreateManagedCollision(const Collision& record);

namespace RigidbodyBindings
{
void get_velocity_Injected(ScriptingObjectPtr self, Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Rigidbody::get_velocity_Injected", get_velocity_Injected);
void get_angularVelocity_Injected(ScriptingObjectPtr self, Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Rigidbody::get_angularVelocity_Injected", get_angularVelocity_Injected);
void get_position_Injected(ScriptingObjectPtr self, Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Rigidbody::get_position_Injected", get_position_Injected);
void get_rotation_Injected(ScriptingObjectPtr self, Quaternionf* ret);
VX_INTERNAL_CALL("VexalEngine.Rigidbody::get_rotation_Injected", get_rotation_Injected);
void set_rotation_Injected(ScriptingObjectPtr self, const Quaternionf* value);
VX_INTERNAL_CALL("VexalEngine.Rigidbody::set_rotation_Injected", set_rotation_Injected);
void set_maxAngularVelocity(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.Rigidbody::set_maxAngularVelocity", set_maxAngularVelocity);
void MovePosition_Injected(ScriptingObjectPtr self, const Vector3f* position);
VX_INTERNAL_CALL("VexalEngine.Rigidbody::MovePosition_Injected", MovePosition_Injected);
void MoveRotation_Injected(ScriptingObjectPtr self, const Quaternionf* rotation);
VX_INTERNAL_CALL("VexalEngine.Rigidbody::MoveRotation_Injected", MoveRotation_Injected);
void AddRelativeTorque_Injected(ScriptingObjectPtr self, const Vector3f* torque, int32_t mode);
VX_INTERNAL_CALL("VexalEngine.Rigidbody::AddRelativeTorque_Injected", AddRelativeTorque_Injected);
} // namespace RigidbodyBindings

namespace ColliderBindings
{
void ClosestPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Collider::ClosestPoint_Injected", ClosestPoint_Injected);
void get_bounds_Injected(ScriptingObjectPtr self, AABB* ret);
VX_INTERNAL_CALL("VexalEngine.Collider::get_bounds_Injected", get_bounds_Injected);
void Raycast_Injected(ScriptingObjectPtr self, const Ray* ray, float maxDistance, ScriptingBool* hasHit, RaycastHit* hit);
VX_INTERNAL_CALL("VexalEngine.Collider::Raycast_Injected", Raycast_Injected);
} // namespace ColliderBindings

namespace SphereColliderBindings
{
void set_radius(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.SphereCollider::set_radius", set_radius);
} // namespace SphereColliderBindings

namespace PhysicsSceneBindings
{
ScriptingBool Internal_RaycastTest_Injected(const int32_t* scene, const Ray* ray, float maxDistance, int32_t layerMask, int32_t triggerRule);
VX_INTERNAL_CALL("VexalEngine.PhysicsScene::Internal_RaycastTest_Injected", Internal_RaycastTest_Injected);
ScriptingBool Internal_Raycast_Injected(const int32_t* scene, const Ray* ray, float maxDistance, RaycastHit* hit, int32_t layerMask, int32_t triggerRule);
VX_INTERNAL_CALL("VexalEngine.PhysicsScene::Internal_Raycast_Injected", Internal_Raycast_Injected);
} // namespace PhysicsSceneBindings

namespace PhysicsBindings
{
void get_gravity_Injected(Vector3f* ret);
VX_INTERNAL_CALL("VexalEngine.Physics::get_gravity_Injected", get_gravity_Injected);
void set_gravity_Injected(const Vector3f* value);
VX_INTERNAL_CALL("VexalEngine.Physics::set_gravity_Injected", set_gravity_Injected);
void get_defaultPhysicsScene_Injected(int32_t* ret);
VX_INTERNAL_CALL("VexalEngine.Physics::get_defaultPhysicsScene_Injected", get_defaultPhysicsScene_Injected);
ScriptingArrayPtr Internal_RaycastAll_Injected(const int32_t* scene, const Ray* ray, float maxDistance, int32_t layerMask, int32_t triggerRule);
VX_INTERNAL_CALL("VexalEngine.Physics::Internal_RaycastAll_Injected", Internal_RaycastAll_Injected);
ScriptingBool Query_ComputePenetration_Injected(ScriptingObjectPtr colliderA, const Vector3f* positionA, const Quaternionf* rotationA,
                                                ScriptingObjectPtr colliderB, const Vector3f* positionB, const Quaternionf* rotationB, Vector3f* direction,
                                                float* distance);
VX_INTERNAL_CALL("VexalEngine.Physics::Query_ComputePenetration_Injected", Query_ComputePenetration_Injected);
int32_t OverlapSphereNonAlloc_Internal_Injected(const int32_t* scene, const Vector3f* position, float radius, ScriptingArrayPtr results, int32_t layerMask,
                                                int32_t triggerRule);
VX_INTERNAL_CALL("VexalEngine.Physics::OverlapSphereNonAlloc_Internal_Injected", OverlapSphereNonAlloc_Internal_Injected);
int32_t Internal_SphereCastNonAlloc_Injected(const int32_t* scene, const Vector3f* origin, float radius, const Vector3f* direction, ScriptingArrayPtr results,
                                             float maxDistance, int32_t layerMask, int32_t triggerRule);
VX_INTERNAL_CALL("VexalEngine.Physics::Internal_SphereCastNonAlloc_Injected", Internal_SphereCastNonAlloc_Injected);
} // namespace PhysicsBindings
