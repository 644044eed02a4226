// The 3D physics module as scripts see it ("VexalEngine.PhysicsModule.dll"): ray, sphere and
// overlap queries on the default scene, the scene handle, hit records, and the collider, sphere
// collider and rigidbody members the program uses, over the internal calls of 3D physics.
#pragma once
#include <cstdint>
#include "Managed/Engine/Component.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/Ray.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Engine/Vector.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct RaycastHit; // the native hit record, laid out as the managed one
struct AABB;       // the native bounds the managed Bounds crosses as

namespace VexalEngine::icalls
{
using Self3D = ScriptingObjectPtr;
using Scene3D = const int32_t*;
VX_MANAGED_ICALL(PhysicsScene_Internal_RaycastTest_Injected,
                 "VexalEngine.PhysicsScene::Internal_RaycastTest_Injected(VexalEngine.PhysicsScene&,VexalEngine.Ray&,System.Single,System.Int32,VexalEngine.QueryTriggerInteraction)",
                 ScriptingBool (*)(Scene3D, const ::Ray*, float, int32_t, int32_t));
VX_MANAGED_ICALL(PhysicsScene_Internal_Raycast_Injected,
                 "VexalEngine.PhysicsScene::Internal_Raycast_Injected(VexalEngine.PhysicsScene&,VexalEngine.Ray&,System.Single,VexalEngine.RaycastHit&,System.Int32,VexalEngine.QueryTriggerInteraction)",
                 ScriptingBool (*)(Scene3D, const ::Ray*, float, ::RaycastHit*, int32_t, int32_t));
VX_MANAGED_ICALL(Physics_Internal_RaycastAll_Injected,
                 "VexalEngine.Physics::Internal_RaycastAll_Injected(VexalEngine.PhysicsScene&,VexalEngine.Ray&,System.Single,System.Int32,VexalEngine.QueryTriggerInteraction)",
                 ScriptingArrayPtr (*)(Scene3D, const ::Ray*, float, int32_t, int32_t));
VX_MANAGED_ICALL(Physics_OverlapSphereNonAlloc_Internal_Injected,
                 "VexalEngine.Physics::OverlapSphereNonAlloc_Internal_Injected(VexalEngine.PhysicsScene&,VexalEngine.Vector3&,System.Single,VexalEngine.Collider[],System.Int32,VexalEngine.QueryTriggerInteraction)",
                 int32_t (*)(Scene3D, const Vector3f*, float, ScriptingArrayPtr, int32_t, int32_t));
VX_MANAGED_ICALL(Physics_Internal_SphereCastNonAlloc_Injected,
                 "VexalEngine.Physics::Internal_SphereCastNonAlloc_Injected(VexalEngine.PhysicsScene&,VexalEngine.Vector3&,System.Single,VexalEngine.Vector3&,VexalEngine.RaycastHit[],System.Single,System.Int32,VexalEngine.QueryTriggerInteraction)",
                 int32_t (*)(Scene3D, const Vector3f*, float, const Vector3f*, ScriptingArrayPtr, float, int32_t, int32_t));
VX_MANAGED_ICALL(Physics_Query_ComputePenetration_Injected,
                 "VexalEngine.Physics::Query_ComputePenetration_Injected(VexalEngine.Collider,VexalEngine.Vector3&,VexalEngine.Quaternion&,VexalEngine.Collider,VexalEngine.Vector3&,VexalEngine.Quaternion&,VexalEngine.Vector3&,System.Single&)",
                 ScriptingBool (*)(ScriptingObjectPtr, const Vector3f*, const Quaternionf*, ScriptingObjectPtr, const Vector3f*, const Quaternionf*, Vector3f*,
                                   float*));
VX_MANAGED_ICALL(Physics_get_gravity_Injected, "VexalEngine.Physics::get_gravity_Injected(VexalEngine.Vector3&)", void (*)(Vector3f*));
VX_MANAGED_ICALL(Physics_set_gravity_Injected, "VexalEngine.Physics::set_gravity_Injected(VexalEngine.Vector3&)", void (*)(const Vector3f*));
VX_MANAGED_ICALL(Physics_get_defaultPhysicsScene_Injected, "VexalEngine.Physics::get_defaultPhysicsScene_Injected(VexalEngine.PhysicsScene&)",
                 void (*)(int32_t*));
VX_MANAGED_ICALL(Collider_ClosestPoint_Injected, "VexalEngine.Collider::ClosestPoint_Injected(VexalEngine.Vector3&,VexalEngine.Vector3&)",
                 void (*)(Self3D, const Vector3f*, Vector3f*));
VX_MANAGED_ICALL(Collider_get_bounds_Injected, "VexalEngine.Collider::get_bounds_Injected(VexalEngine.Bounds&)", void (*)(Self3D, ::AABB*));
VX_MANAGED_ICALL(Collider_Raycast_Injected, "VexalEngine.Collider::Raycast_Injected(VexalEngine.Ray&,System.Single,System.Boolean&,VexalEngine.RaycastHit&)",
                 void (*)(Self3D, const ::Ray*, float, ScriptingBool*, ::RaycastHit*));
VX_MANAGED_ICALL(SphereCollider_set_radius, "VexalEngine.SphereCollider::set_radius(System.Single)", void (*)(Self3D, float));
VX_MANAGED_ICALL(Rigidbody_get_velocity_Injected, "VexalEngine.Rigidbody::get_velocity_Injected(VexalEngine.Vector3&)", void (*)(Self3D, Vector3f*));
VX_MANAGED_ICALL(Rigidbody_get_angularVelocity_Injected, "VexalEngine.Rigidbody::get_angularVelocity_Injected(VexalEngine.Vector3&)",
                 void (*)(Self3D, Vector3f*));
VX_MANAGED_ICALL(Rigidbody_get_position_Injected, "VexalEngine.Rigidbody::get_position_Injected(VexalEngine.Vector3&)", void (*)(Self3D, Vector3f*));
VX_MANAGED_ICALL(Rigidbody_get_rotation_Injected, "VexalEngine.Rigidbody::get_rotation_Injected(VexalEngine.Quaternion&)",
                 void (*)(Self3D, Quaternionf*));
VX_MANAGED_ICALL(Rigidbody_set_rotation_Injected, "VexalEngine.Rigidbody::set_rotation_Injected(VexalEngine.Quaternion&)",
                 void (*)(Self3D, const Quaternionf*));
VX_MANAGED_ICALL(Rigidbody_set_maxAngularVelocity, "VexalEngine.Rigidbody::set_maxAngularVelocity(System.Single)", void (*)(Self3D, float));
VX_MANAGED_ICALL(Rigidbody_MovePosition_Injected, "VexalEngine.Rigidbody::MovePosition_Injected(VexalEngine.Vector3&)", void (*)(Self3D, const Vector3f*));
VX_MANAGED_ICALL(Rigidbody_MoveRotation_Injected, "VexalEngine.Rigidbody::MoveRotation_Injected(VexalEngine.Quaternion&)",
                 void (*)(Self3D, const Quaternionf*));
VX_MANAGED_ICALL(Rigidbody_AddRelativeTorque_Injected, "VexalEngine.Rigidbody::AddRelativeTorque_Injected(VexalEngine.Vector3&,VexalEngine.ForceMode)",
                 void (*)(Self3D, const Vector3f*, int32_t));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
class Collider;

#define VX_VALUES_QueryTriggerInteraction(V) V(UseGlobal, 0) V(Ignore, 1) V(Collide, 2)
VX_ENUM(QueryTriggerInteraction, int32_t, "VexalEngine", "QueryTriggerInteraction", "VexalEngine.PhysicsModule.dll")
#define VX_VALUES_ForceMode(V) V(Force, 0) V(Acceleration, 5) V(Impulse, 1) V(VelocityChange, 2)
VX_ENUM(ForceMode, int32_t, "VexalEngine", "ForceMode", "VexalEngine.PhysicsModule.dll")

#define VX_MEMBERS_RaycastHit(F, S, M, X) \
    F(Vector3, point, FieldAttr::Assembly) \
    F(Vector3, normal, FieldAttr::Assembly) \
    F(uint32_t, faceID, FieldAttr::Assembly) \
    F(float, distance, FieldAttr::Assembly) \
    F(Vector2, uv, FieldAttr::Assembly) \
    F(int32_t, collider, FieldAttr::Assembly) \
    M("get_point", &RaycastHit::get_point, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_normal", &RaycastHit::get_normal, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_distance", &RaycastHit::get_distance, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_collider", &RaycastHit::get_collider, MethodAttr::Public | MethodAttr::SpecialName)
struct RaycastHit
{
    VX_STRUCT(RaycastHit, "VexalEngine", "RaycastHit", "VexalEngine.PhysicsModule.dll", TypeAttr::Public)
    Vector3 get_point() const { return point; }
    Vector3 get_normal() const { return normal; }
    float get_distance() const { return distance; }
    Collider* get_collider() const;
    ::RaycastHit* Native() { return reinterpret_cast<::RaycastHit*>(this); }
};
static_assert(sizeof(RaycastHit) == 44, "the record native queries write");
using RaycastHitArray = vexrt::ArrayOf<RaycastHit>;

#define VX_MEMBERS_PhysicsScene(F, S, M, X) \
    F(int32_t, m_Handle, FieldAttr::Private) \
    M("Raycast", static_cast<bool (PhysicsScene::*)(Vector3, Vector3, float, int32_t, QueryTriggerInteraction)>(&PhysicsScene::Raycast), MethodAttr::Public) \
    M("Raycast", static_cast<bool (PhysicsScene::*)(Vector3, Vector3, RaycastHit*, float, int32_t, QueryTriggerInteraction)>(&PhysicsScene::Raycast), \
      MethodAttr::Public) \
    M("GetHashCode", &PhysicsScene::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (PhysicsScene::*)(PhysicsScene) const>(&PhysicsScene::Equals), MethodAttr::Public) \
    M("Equals", static_cast<bool (PhysicsScene::*)(vexrt::Object*) const>(&PhysicsScene::Equals), MethodAttr::Public | MethodAttr::Virtual) \
    M("ToString", &PhysicsScene::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct PhysicsScene
{
    VX_STRUCT(PhysicsScene, "VexalEngine", "PhysicsScene", "VexalEngine.PhysicsModule.dll", TypeAttr::Public)
    // Both forms normalise the direction; one too short to have a direction asks nothing.
    bool Raycast(Vector3 origin, Vector3 direction, float distance, int32_t layerMask, QueryTriggerInteraction interaction);
    bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hit, float distance, int32_t layerMask, QueryTriggerInteraction interaction);
    int32_t GetHashCode() const { return m_Handle; }
    bool Equals(PhysicsScene other) const { return m_Handle == other.m_Handle; }
    bool Equals(vexrt::Object* other) const;
    vexrt::String* ToString() const;
};
static_assert(sizeof(PhysicsScene) == 4, "the native scene handle");

using ColliderArray = vexrt::ArrayOf<Collider*>;

// The query defaults: every layer but layer 2, no distance limit, the settings' trigger rule.
#define VX_PHYSICS_RAY_OVERLOADS(M, Lead) \
    M("Raycast", static_cast<bool (*)(Lead)>(&Physics::Raycast), MethodAttr::Public) \
    M("Raycast", static_cast<bool (*)(Lead, float)>(&Physics::Raycast), MethodAttr::Public) \
    M("Raycast", static_cast<bool (*)(Lead, float, int32_t)>(&Physics::Raycast), MethodAttr::Public) \
    M("Raycast", static_cast<bool (*)(Lead, float, int32_t, QueryTriggerInteraction)>(&Physics::Raycast), MethodAttr::Public)
#define VX_PHYSICS_ALL_OVERLOADS(M, Lead) \
    M("RaycastAll", static_cast<RaycastHitArray* (*)(Lead)>(&Physics::RaycastAll), MethodAttr::Public) \
    M("RaycastAll", static_cast<RaycastHitArray* (*)(Lead, float)>(&Physics::RaycastAll), MethodAttr::Public) \
    M("RaycastAll", static_cast<RaycastHitArray* (*)(Lead, float, int32_t)>(&Physics::RaycastAll), MethodAttr::Public) \
    M("RaycastAll", static_cast<RaycastHitArray* (*)(Lead, float, int32_t, QueryTriggerInteraction)>(&Physics::RaycastAll), MethodAttr::Public)
#define VX_COMMA ,
#define VX_MEMBERS_Physics(F, S, M, X) \
    M("get_gravity", &Physics::get_gravity, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_gravity", &Physics::set_gravity, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_defaultPhysicsScene", &Physics::get_defaultPhysicsScene, MethodAttr::Public | MethodAttr::SpecialName) \
    VX_PHYSICS_RAY_OVERLOADS(M, Vector3 VX_COMMA Vector3) \
    VX_PHYSICS_RAY_OVERLOADS(M, Vector3 VX_COMMA Vector3 VX_COMMA RaycastHit*) \
    VX_PHYSICS_RAY_OVERLOADS(M, Ray) \
    VX_PHYSICS_RAY_OVERLOADS(M, Ray VX_COMMA RaycastHit*) \
    VX_PHYSICS_ALL_OVERLOADS(M, Vector3 VX_COMMA Vector3) \
    VX_PHYSICS_ALL_OVERLOADS(M, Ray) \
    M("Internal_RaycastAll", &Physics::Internal_RaycastAll, MethodAttr::Private) \
    M("ComputePenetration", &Physics::ComputePenetration, MethodAttr::Public) \
    M("OverlapSphereNonAlloc", &Physics::OverlapSphereNonAlloc, MethodAttr::Public) \
    M("SphereCastNonAlloc", &Physics::SphereCastNonAlloc, MethodAttr::Public)
class Physics : public vexrt::Object
{
    VX_CLASS(Physics, vexrt::Object, "VexalEngine", "Physics", "VexalEngine.PhysicsModule.dll", TypeAttr::Public)
    static constexpr float kInfinity = __builtin_huge_valf();
    static constexpr int32_t kDefaultRaycastLayers = -5;
    static constexpr QueryTriggerInteraction kGlobal = QueryTriggerInteraction::UseGlobal;

    static Vector3 get_gravity();
    static void set_gravity(Vector3 value);
    static PhysicsScene get_defaultPhysicsScene();

    // Hit tests from an origin and a direction, with the defaults filled from the right.
    static bool Raycast(Vector3 o, Vector3 d) { return Raycast(o, d, kInfinity); }
    static bool Raycast(Vector3 o, Vector3 d, float dist) { return Raycast(o, d, dist, kDefaultRaycastLayers); }
    static bool Raycast(Vector3 o, Vector3 d, float dist, int32_t mask) { return Raycast(o, d, dist, mask, kGlobal); }
    static bool Raycast(Vector3 o, Vector3 d, float dist, int32_t mask, QueryTriggerInteraction q) { return get_defaultPhysicsScene().Raycast(o, d, dist, mask, q); }
    // The same with the closest hit's record.
    static bool Raycast(Vector3 o, Vector3 d, RaycastHit* hit) { return Raycast(o, d, hit, kInfinity); }
    static bool Raycast(Vector3 o, Vector3 d, RaycastHit* hit, float dist) { return Raycast(o, d, hit, dist, kDefaultRaycastLayers); }
    static bool Raycast(Vector3 o, Vector3 d, RaycastHit* hit, float dist, int32_t mask) { return Raycast(o, d, hit, dist, mask, kGlobal); }
    static bool Raycast(Vector3 o, Vector3 d, RaycastHit* hit, float dist, int32_t mask, QueryTriggerInteraction q)
    {
        return get_defaultPhysicsScene().Raycast(o, d, hit, dist, mask, q);
    }
    static bool Raycast(Ray r) { return Raycast(r.get_origin(), r.get_direction()); }
    static bool Raycast(Ray r, float dist) { return Raycast(r.get_origin(), r.get_direction(), dist); }
    static bool Raycast(Ray r, float dist, int32_t mask) { return Raycast(r.get_origin(), r.get_direction(), dist, mask); }
    static bool Raycast(Ray r, float dist, int32_t mask, QueryTriggerInteraction q) { return Raycast(r.get_origin(), r.get_direction(), dist, mask, q); }
    static bool Raycast(Ray r, RaycastHit* hit) { return Raycast(r.get_origin(), r.get_direction(), hit); }
    static bool Raycast(Ray r, RaycastHit* hit, float dist) { return Raycast(r.get_origin(), r.get_direction(), hit, dist); }
    static bool Raycast(Ray r, RaycastHit* hit, float dist, int32_t mask) { return Raycast(r.get_origin(), r.get_direction(), hit, dist, mask); }
    static bool Raycast(Ray r, RaycastHit* hit, float dist, int32_t mask, QueryTriggerInteraction q) { return Raycast(r.get_origin(), r.get_direction(), hit, dist, mask, q); }

    // Every hit along the ray; an empty array when the direction is too short to have one.
    static RaycastHitArray* RaycastAll(Vector3 o, Vector3 d) { return RaycastAll(o, d, kInfinity); }
    static RaycastHitArray* RaycastAll(Vector3 o, Vector3 d, float dist) { return RaycastAll(o, d, dist, kDefaultRaycastLayers); }
    static RaycastHitArray* RaycastAll(Vector3 o, Vector3 d, float dist, int32_t mask) { return RaycastAll(o, d, dist, mask, kGlobal); }
    static RaycastHitArray* RaycastAll(Vector3 o, Vector3 d, float dist, int32_t mask, QueryTriggerInteraction q);
    static RaycastHitArray* RaycastAll(Ray r) { return RaycastAll(r.get_origin(), r.get_direction()); }
    static RaycastHitArray* RaycastAll(Ray r, float dist) { return RaycastAll(r.get_origin(), r.get_direction(), dist); }
    static RaycastHitArray* RaycastAll(Ray r, float dist, int32_t mask) { return RaycastAll(r.get_origin(), r.get_direction(), dist, mask); }
    static RaycastHitArray* RaycastAll(Ray r, float dist, int32_t mask, QueryTriggerInteraction q) { return RaycastAll(r.get_origin(), r.get_direction(), dist, mask, q); }
    static RaycastHitArray* Internal_RaycastAll(PhysicsScene scene, Ray ray, float distance, int32_t mask, QueryTriggerInteraction q);

    // Direction and distance are zeroed before the native answer fills them.
    static bool ComputePenetration(Collider* colliderA, Vector3 positionA, Quaternion rotationA, Collider* colliderB, Vector3 positionB, Quaternion rotationB,
                                   Vector3* direction, float* distance);
    static int32_t OverlapSphereNonAlloc(Vector3 position, float radius, ColliderArray* results, int32_t layerMask, QueryTriggerInteraction q);
    // The direction goes as given, not normalised; one too short to have a direction sweeps nothing.
    static int32_t SphereCastNonAlloc(Vector3 origin, float radius, Vector3 direction, RaycastHitArray* results, float maxDistance, int32_t layerMask,
                                      QueryTriggerInteraction q);
};

#define VX_MEMBERS_Collider(F, S, M, X) \
    M("ClosestPoint", &Collider::ClosestPoint, MethodAttr::Public) \
    M("get_bounds", &Collider::get_bounds, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Raycast", &Collider::Raycast, MethodAttr::Public)
class Collider : public Component
{
    VX_CLASS(Collider, Component, "VexalEngine", "Collider", "VexalEngine.PhysicsModule.dll", TypeAttr::Public)
    Vector3 ClosestPoint(Vector3 position);
    Bounds get_bounds();
    // Against this collider only; a miss leaves the record all zero.
    bool Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance);
};

#define VX_MEMBERS_SphereCollider(F, S, M, X) M("set_radius", &SphereCollider::set_radius, MethodAttr::Public | MethodAttr::SpecialName)
class SphereCollider : public Collider
{
    VX_CLASS(SphereCollider, Collider, "VexalEngine", "SphereCollider", "VexalEngine.PhysicsModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void set_radius(float value) { icalls::SphereCollider_set_radius(this, value); }
};

#define VX_MEMBERS_Rigidbody(F, S, M, X) \
    M("get_velocity", &Rigidbody::get_velocity, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_angularVelocity", &Rigidbody::get_angularVelocity, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_position", &Rigidbody::get_position, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_rotation", &Rigidbody::get_rotation, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_rotation", &Rigidbody::set_rotation, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_maxAngularVelocity", &Rigidbody::set_maxAngularVelocity, MethodAttr::Public | MethodAttr::SpecialName) \
    M("MovePosition", &Rigidbody::MovePosition, MethodAttr::Public) \
    M("MoveRotation", &Rigidbody::MoveRotation, MethodAttr::Public) \
    M("AddRelativeTorque", static_cast<void (Rigidbody::*)(Vector3)>(&Rigidbody::AddRelativeTorque), MethodAttr::Public) \
    M("AddRelativeTorque", static_cast<void (Rigidbody::*)(Vector3, ForceMode)>(&Rigidbody::AddRelativeTorque), MethodAttr::Public)
class Rigidbody : public Component
{
    VX_CLASS(Rigidbody, Component, "VexalEngine", "Rigidbody", "VexalEngine.PhysicsModule.dll", TypeAttr::Public)
    Vector3 get_velocity() { return GetVector(icalls::Rigidbody_get_velocity_Injected); }
    Vector3 get_angularVelocity() { return GetVector(icalls::Rigidbody_get_angularVelocity_Injected); }
    Vector3 get_position() { return GetVector(icalls::Rigidbody_get_position_Injected); }
    Quaternion get_rotation();
    void set_rotation(Quaternion value) { icalls::Rigidbody_set_rotation_Injected(this, reinterpret_cast<const Quaternionf*>(&value)); }
    void set_maxAngularVelocity(float value) { icalls::Rigidbody_set_maxAngularVelocity(this, value); }
    void MovePosition(Vector3 position) { icalls::Rigidbody_MovePosition_Injected(this, reinterpret_cast<const Vector3f*>(&position)); }
    void MoveRotation(Quaternion rotation) { icalls::Rigidbody_MoveRotation_Injected(this, reinterpret_cast<const Quaternionf*>(&rotation)); }
    void AddRelativeTorque(Vector3 torque) { AddRelativeTorque(torque, ForceMode::Force); }
    void AddRelativeTorque(Vector3 torque, ForceMode mode)
    {
        icalls::Rigidbody_AddRelativeTorque_Injected(this, reinterpret_cast<const Vector3f*>(&torque), int32_t(mode));
    }

private:
    Vector3 GetVector(vexrt::InternalCall<void (*)(ScriptingObjectPtr, Vector3f*)>& call)
    {
        Vector3 result{};
        call(this, reinterpret_cast<Vector3f*>(&result));
        return result;
    }
};

} // namespace VexalEngine
