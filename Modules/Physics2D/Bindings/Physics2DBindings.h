#pragma once
// Native halves of the internal calls of the managed 2D physics classes: scene queries, the
// settings' gravity, rigidbody motion, collider geometry and joint connections.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

struct Bounds2D;
struct ContactFilter2D;
struct RaycastHit2D;

namespace PhysicsScene2DBindings
{
void Raycast_Internal_Injected(const int32_t* scene, const Vector2f* origin, const Vector2f* direction, float distance, const ContactFilter2D* filter,
                               RaycastHit2D* ret);
VX_INTERNAL_CALL("VexalEngine.PhysicsScene2D::Raycast_Internal_Injected", Raycast_Internal_Injected);
int32_t RaycastNonAlloc_Internal_Injected(const int32_t* scene, const Vector2f* origin, const Vector2f* direction, float distance,
                                          const ContactFilter2D* filter, ScriptingArrayPtr results);
VX_INTERNAL_CALL("VexalEngine.PhysicsScene2D::RaycastNonAlloc_Internal_Injected", RaycastNonAlloc_Internal_Injected);
int32_t GetRayIntersectionNonAlloc_Internal_Injected(const int32_t* scene, const Vector3f* origin, const Vector3f* direction, float distance,
                                                     int32_t layerMask, ScriptingArrayPtr results);
VX_INTERNAL_CALL("VexalEngine.PhysicsScene2D::GetRayIntersectionNonAlloc_Internal_Injected", GetRayIntersectionNonAlloc_Internal_Injected);
} // namespace PhysicsScene2DBindings

namespace Physics2DBindings
{
void get_defaultPhysicsScene_Injected(int32_t* ret);
VX_INTERNAL_CALL("VexalEngine.Physics2D::get_defaultPhysicsScene_Injected", get_defaultPhysicsScene_Injected);
void get_gravity_Injected(Vector2f* ret);
VX_INTERNAL_CALL("VexalEngine.Physics2D::get_gravity_Injected", get_gravity_Injected);
void set_gravity_Injected(const Vector2f* value);
VX_INTERNAL_CALL("VexalEngine.Physics2D::set_gravity_Injected", set_gravity_Injected);
ScriptingBool get_queriesHitTriggers();
VX_INTERNAL_CALL("VexalEngine.Physics2D::get_queriesHitTriggers", get_queriesHitTriggers);
ScriptingArrayPtr GetRayIntersectionAll_Internal_Injected(const int32_t* scene, const Vector3f* origin, const Vector3f* direction, float distance,
                                                          int32_t layerMask);
VX_INTERNAL_CALL("VexalEngine.Physics2D::GetRayIntersectionAll_Internal_Injected", GetRayIntersectionAll_Internal_Injected);
} // namespace Physics2DBindings

namespace Rigidbody2DBindings
{
void get_position_Injected(ScriptingObjectPtr self, Vector2f* ret);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::get_position_Injected", get_position_Injected);
void set_position_Injected(ScriptingObjectPtr self, const Vector2f* value);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::set_position_Injected", set_position_Injected);
float get_rotation(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::get_rotation", get_rotation);
void MovePosition_Injected(ScriptingObjectPtr self, const Vector2f* position);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::MovePosition_Injected", MovePosition_Injected);
void MoveRotation(ScriptingObjectPtr self, float angle);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::MoveRotation", MoveRotation);
void get_velocity_Injected(ScriptingObjectPtr self, Vector2f* ret);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::get_velocity_Injected", get_velocity_Injected);
void set_velocity_Injected(ScriptingObjectPtr self, const Vector2f* value);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::set_velocity_Injected", set_velocity_Injected);
float get_drag(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::get_drag", get_drag);
void set_drag(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::set_drag", set_drag);
float get_gravityScale(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::get_gravityScale", get_gravityScale);
void set_gravityScale(ScriptingObjectPtr self, float value);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::set_gravityScale", set_gravityScale);
int32_t get_bodyType(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::get_bodyType", get_bodyType);
void set_bodyType(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::set_bodyType", set_bodyType);
void set_freezeRotation(ScriptingObjectPtr self, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::set_freezeRotation", set_freezeRotation);
void AddForce_Injected(ScriptingObjectPtr self, const Vector2f* force, int32_t mode);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::AddForce_Injected", AddForce_Injected);
ScriptingBool IsSleeping(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Rigidbody2D::IsSleeping", IsSleeping);
} // namespace Rigidbody2DBindings

namespace Collider2DBindings
{
void get_bounds_Injected(ScriptingObjectPtr self, Bounds2D* ret);
VX_INTERNAL_CALL("VexalEngine.Collider2D::get_bounds_Injected", get_bounds_Injected);
ScriptingBool OverlapPoint_Injected(ScriptingObjectPtr self, const Vector2f* point);
VX_INTERNAL_CALL("VexalEngine.Collider2D::OverlapPoint_Injected", OverlapPoint_Injected);
} // namespace Collider2DBindings

namespace EdgeCollider2DBindings
{
void set_points(ScriptingObjectPtr self, ScriptingArrayPtr points);
VX_INTERNAL_CALL("VexalEngine.EdgeCollider2D::set_points", set_points);
} // namespace EdgeCollider2DBindings

namespace PolygonCollider2DBindings
{
int32_t get_pathCount(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.PolygonCollider2D::get_pathCount", get_pathCount);
// A negative or too large index answers an empty array.
ScriptingArrayPtr GetPath_Internal(ScriptingObjectPtr self, int32_t index);
VX_INTERNAL_CALL("VexalEngine.PolygonCollider2D::GetPath_Internal", GetPath_Internal);
} // namespace PolygonCollider2DBindings

namespace CompositeCollider2DBindings
{
int32_t get_pathCount(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CompositeCollider2D::get_pathCount", get_pathCount);
int32_t get_pointCount(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CompositeCollider2D::get_pointCount", get_pointCount);
// An index outside the paths or a null array copies nothing.
int32_t GetPath_Internal(ScriptingObjectPtr self, int32_t index, ScriptingArrayPtr points);
VX_INTERNAL_CALL("VexalEngine.CompositeCollider2D::GetPath_Internal", GetPath_Internal);
} // namespace CompositeCollider2DBindings

namespace Joint2DBindings
{
void set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr rigidbody);
VX_INTERNAL_CALL("VexalEngine.Joint2D::set_connectedBody", set_connectedBody);
} // namespace Joint2DBindings

namespace AnchoredJoint2DBindings
{
void set_connectedAnchor_Injected(ScriptingObjectPtr self, const Vector2f* value);
VX_INTERNAL_CALL("VexalEngine.AnchoredJoint2D::set_connectedAnchor_Injected", set_connectedAnchor_Injected);
} // namespace AnchoredJoint2DBindings
