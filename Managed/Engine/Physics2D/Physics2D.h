// The 2D physics module as scripts see it: ray queries on the default world, the contact filter
// that steers them, hit records and the world handle ("VexalEngine.Physics2DModule.dll").
#pragma once
#include <cmath>
#include <cstdint>
#include <utility>
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/Component.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/LayerMask.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Ray.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Engine/Vector.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Math/Vector2.h"

struct Bounds2D;        // the native bounds the managed Bounds crosses as
struct ContactFilter2D; // the native filter the managed one crosses as

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Physics2D_get_defaultPhysicsScene_Injected, "VexalEngine.Physics2D::get_defaultPhysicsScene_Injected(VexalEngine.PhysicsScene2D&)",
                 void (*)(int32_t*));
VX_MANAGED_ICALL(Physics2D_get_gravity_Injected, "VexalEngine.Physics2D::get_gravity_Injected(VexalEngine.Vector2&)", void (*)(Vector2f*));
VX_MANAGED_ICALL(Physics2D_set_gravity_Injected, "VexalEngine.Physics2D::set_gravity_Injected(VexalEngine.Vector2&)", void (*)(const Vector2f*));
VX_MANAGED_ICALL(Physics2D_get_queriesHitTriggers, "VexalEngine.Physics2D::get_queriesHitTriggers()", ScriptingBool (*)());
VX_MANAGED_ICALL(Physics2D_GetRayIntersectionAll_Internal_Injected,
                 "VexalEngine.Physics2D::GetRayIntersectionAll_Internal_Injected(VexalEngine.PhysicsScene2D&,VexalEngine.Vector3&,VexalEngine.Vector3&,System.Single,System.Int32)",
                 ScriptingArrayPtr (*)(const int32_t*, const Vector3f*, const Vector3f*, float, int32_t));
VX_MANAGED_ICALL(
    PhysicsScene2D_Raycast_Internal_Injected,
    "VexalEngine.PhysicsScene2D::Raycast_Internal_Injected(VexalEngine.PhysicsScene2D&,VexalEngine.Vector2&,VexalEngine.Vector2&,System.Single,VexalEngine.ContactFilter2D&,VexalEngine.RaycastHit2D&)",
    void (*)(const int32_t*, const Vector2f*, const Vector2f*, float, const ::ContactFilter2D*, ::RaycastHit2D*));
VX_MANAGED_ICALL(
    PhysicsScene2D_RaycastNonAlloc_Internal_Injected,
    "VexalEngine.PhysicsScene2D::RaycastNonAlloc_Internal_Injected(VexalEngine.PhysicsScene2D&,VexalEngine.Vector2&,VexalEngine.Vector2&,System.Single,VexalEngine.ContactFilter2D&,VexalEngine.RaycastHit2D[])",
    int32_t (*)(const int32_t*, const Vector2f*, const Vector2f*, float, const ::ContactFilter2D*, ScriptingArrayPtr));
VX_MANAGED_ICALL(
    PhysicsScene2D_GetRayIntersectionNonAlloc_Internal_Injected,
    "VexalEngine.PhysicsScene2D::GetRayIntersectionNonAlloc_Internal_Injected(VexalEngine.PhysicsScene2D&,VexalEngine.Vector3&,VexalEngine.Vector3&,System.Single,System.Int32,VexalEngine.RaycastHit2D[])",
    int32_t (*)(const int32_t*, const Vector3f*, const Vector3f*, float, int32_t, ScriptingArrayPtr));
VX_MANAGED_ICALL(Collider2D_get_bounds_Injected, "VexalEngine.Collider2D::get_bounds_Injected(VexalEngine.Bounds&)", void (*)(ScriptingObjectPtr, ::Bounds2D*));
VX_MANAGED_ICALL(Collider2D_OverlapPoint_Injected, "VexalEngine.Collider2D::OverlapPoint_Injected(VexalEngine.Vector2&)",
                 ScriptingBool (*)(ScriptingObjectPtr, const Vector2f*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
// The base of every 2D collider: its world bounds and a point test.
#define VX_MEMBERS_Collider2D(F, S, M, X) \
    M("get_bounds", &Collider2D::get_bounds, MethodAttr::Public | MethodAttr::SpecialName) \
    M("OverlapPoint", &Collider2D::OverlapPoint, MethodAttr::Public)
class Collider2D : public Behaviour
{
    VX_CLASS(Collider2D, Behaviour, "VexalEngine", "Collider2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public)
    Bounds get_bounds()
    {
        Bounds result{};
        icalls::Collider2D_get_bounds_Injected(this, reinterpret_cast<::Bounds2D*>(&result));
        return result;
    }
    bool OverlapPoint(Vector2 point) { return icalls::Collider2D_OverlapPoint_Injected(this, reinterpret_cast<const Vector2f*>(&point)) != 0; }
};


// The lowest and highest finite floats and the largest angle a filter keeps (359.9999 as a float).
inline constexpr float kLowestFiniteFloat = -3.4028235e38f;
inline constexpr float kHighestFiniteFloat = 3.4028235e38f;
inline constexpr float kMaxNormalAngle2D = 359.9999f;
// Every layer but layer 2 ("Ignore Raycast").
inline constexpr int32_t kDefaultRaycastLayers = -5;

#define VX_VALUES_RigidbodyType2D(V) V(Dynamic, 0) V(Kinematic, 1) V(Static, 2)
VX_ENUM(RigidbodyType2D, int32_t, "VexalEngine", "RigidbodyType2D", "VexalEngine.Physics2DModule.dll")
#define VX_VALUES_ForceMode2D(V) V(Force, 0) V(Impulse, 1)
VX_ENUM(ForceMode2D, int32_t, "VexalEngine", "ForceMode2D", "VexalEngine.Physics2DModule.dll")

namespace filter2d
{
inline float FiniteOr(float value, float replacement) { return std::isfinite(value) ? value : replacement; }
inline float ClampAngle(float angle, float ifNaN)
{
    if (std::isnan(angle))
        return ifNaN;
    return angle < 0.0f ? 0.0f : angle > kMaxNormalAngle2D ? kMaxNormalAngle2D
                                                           : angle;
}
} // namespace filter2d

// Crosses to the native queries by address, so its layout is the native filter's.
#define VX_MEMBERS_ContactFilter2D(F, S, M, X) \
    F(bool, m_UseTriggers, FieldAttr::Public) \
    F(bool, m_UseLayerMask, FieldAttr::Public) \
    F(bool, m_UseDepth, FieldAttr::Public) \
    F(bool, m_UseOutsideDepth, FieldAttr::Public) \
    F(bool, m_UseNormalAngle, FieldAttr::Public) \
    F(bool, m_UseOutsideNormalAngle, FieldAttr::Public) \
    F(LayerMask, m_LayerMask, FieldAttr::Public) \
    F(float, m_MinDepth, FieldAttr::Public) \
    F(float, m_MaxDepth, FieldAttr::Public) \
    F(float, m_MinNormalAngle, FieldAttr::Public) \
    F(float, m_MaxNormalAngle, FieldAttr::Public) \
    M("CheckConsistency", &ContactFilter2D::CheckConsistency, MethodAttr::Private) \
    M("SetLayerMask", &ContactFilter2D::SetLayerMask, MethodAttr::Public) \
    M("SetDepth", &ContactFilter2D::SetDepth, MethodAttr::Public) \
    M("CreateLayerFilter", &ContactFilter2D::CreateLayerFilter, MethodAttr::Private | MethodAttr::Static)
struct ContactFilter2D
{
    VX_STRUCT(ContactFilter2D, "VexalEngine", "ContactFilter2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public)
    // Inline with the layer filter below: every layer-mask query runs them, and a caller's constant
    // depths fold away. Comparisons, not fmin/fmax, which are library calls.
    void CheckConsistency()
    {
        m_MinDepth = filter2d::FiniteOr(m_MinDepth, kLowestFiniteFloat);
        m_MaxDepth = filter2d::FiniteOr(m_MaxDepth, kHighestFiniteFloat);
        if (m_MinDepth > m_MaxDepth)
            std::swap(m_MinDepth, m_MaxDepth);
        m_MinNormalAngle = filter2d::ClampAngle(m_MinNormalAngle, 0.0f);
        m_MaxNormalAngle = filter2d::ClampAngle(m_MaxNormalAngle, kMaxNormalAngle2D);
        if (m_MinNormalAngle > m_MaxNormalAngle)
            std::swap(m_MinNormalAngle, m_MaxNormalAngle);
    }
    void SetLayerMask(LayerMask mask)
    {
        m_LayerMask = mask;
        m_UseLayerMask = true;
    }
    void SetDepth(float minDepth, float maxDepth)
    {
        m_MinDepth = minDepth;
        m_MaxDepth = maxDepth;
        m_UseDepth = true;
        CheckConsistency();
    }
    // What the layer-mask overloads query with; the trigger switch is read anew on every call.
    static inline ContactFilter2D CreateLayerFilter(int32_t layerMask, float minDepth, float maxDepth);
    const ::ContactFilter2D* Native() const { return reinterpret_cast<const ::ContactFilter2D*>(this); }
};
static_assert(sizeof(ContactFilter2D) == 28, "the native filter's layout");

#define VX_MEMBERS_RaycastHit2D(F, S, M, X) \
    F(Vector2, centroid, FieldAttr::Private) \
    F(Vector2, point, FieldAttr::Private) \
    F(Vector2, normal, FieldAttr::Private) \
    F(float, distance, FieldAttr::Private) \
    F(float, fraction, FieldAttr::Private) \
    F(int32_t, collider, FieldAttr::Private) \
    M("get_point", &RaycastHit2D::get_point, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_normal", &RaycastHit2D::get_normal, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_distance", &RaycastHit2D::get_distance, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_collider", &RaycastHit2D::get_collider, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Implicit", &RaycastHit2D::op_Implicit, MethodAttr::Public | MethodAttr::Static | MethodAttr::SpecialName)
struct RaycastHit2D
{
    VX_STRUCT(RaycastHit2D, "VexalEngine", "RaycastHit2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public)
    Vector2 get_point() const { return point; }
    Vector2 get_normal() const { return normal; }
    float get_distance() const { return distance; }
    // The collider hit, when its instance ID still names one; ID 0 names none, so a missed ray
    // answers without the lookup.
    Collider2D* get_collider() const { return collider == 0 ? nullptr : ColliderOf(collider); }
    // A hit whose collider is gone (or was never there) is false. Inline, so a test of a kept hit
    // copies nothing of it.
    static bool op_Implicit(RaycastHit2D hit) { return VexalEngine::Object::op_Inequality(hit.get_collider(), nullptr); }
    ::RaycastHit2D* Native() { return reinterpret_cast<::RaycastHit2D*>(this); }

private:
    static Collider2D* ColliderOf(int32_t instanceID);
};
static_assert(sizeof(RaycastHit2D) == sizeof(::RaycastHit2D), "the native record the queries write");
using RaycastHit2DArray = vexrt::ArrayOf<RaycastHit2D>;

#define VX_MEMBERS_ContactPoint2D(F, S, M, X) \
    F(Vector2, m_Point, FieldAttr::Private) \
    F(Vector2, m_Normal, FieldAttr::Private) \
    F(Vector2, m_RelativeVelocity, FieldAttr::Private) \
    F(float, m_Separation, FieldAttr::Private) \
    F(float, m_NormalImpulse, FieldAttr::Private) \
    F(float, m_TangentImpulse, FieldAttr::Private) \
    F(int32_t, m_Collider, FieldAttr::Private) \
    F(int32_t, m_OtherCollider, FieldAttr::Private) \
    F(int32_t, m_Rigidbody, FieldAttr::Private) \
    F(int32_t, m_OtherRigidbody, FieldAttr::Private) \
    F(int32_t, m_Enabled, FieldAttr::Private)
struct ContactPoint2D
{
    VX_STRUCT(ContactPoint2D, "VexalEngine", "ContactPoint2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public)
};
static_assert(sizeof(ContactPoint2D) == 56, "the record the collision dispatch fills");

#define VX_MEMBERS_PhysicsScene2D(F, S, M, X) \
    F(int32_t, m_Handle, FieldAttr::Private) \
    M("Raycast", static_cast<RaycastHit2D (PhysicsScene2D::*)(Vector2, Vector2, float, int32_t)>(&PhysicsScene2D::Raycast), MethodAttr::Public) \
    M("Raycast", static_cast<RaycastHit2D (PhysicsScene2D::*)(Vector2, Vector2, float, ContactFilter2D)>(&PhysicsScene2D::Raycast), MethodAttr::Public) \
    M("Raycast", static_cast<int32_t (PhysicsScene2D::*)(Vector2, Vector2, float, ContactFilter2D, RaycastHit2DArray*)>(&PhysicsScene2D::Raycast), \
      MethodAttr::Public) \
    M("GetRayIntersection", &PhysicsScene2D::GetRayIntersection, MethodAttr::Public) \
    M("GetHashCode", &PhysicsScene2D::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (PhysicsScene2D::*)(PhysicsScene2D) const>(&PhysicsScene2D::Equals), MethodAttr::Public) \
    M("Equals", static_cast<bool (PhysicsScene2D::*)(vexrt::Object*) const>(&PhysicsScene2D::Equals), MethodAttr::Public | MethodAttr::Virtual) \
    M("ToString", &PhysicsScene2D::ToString, MethodAttr::Public | MethodAttr::Virtual)
struct PhysicsScene2D
{
    VX_STRUCT(PhysicsScene2D, "VexalEngine", "PhysicsScene2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public)
    RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
    RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter) { return RaycastWith(origin, direction, distance, contactFilter); }
    // By reference, so a filter made for the one query is made where the query reads it: a copy
    // of its narrow fields read back wide stalls the store buffer on every ray.
    inline RaycastHit2D RaycastWith(Vector2 origin, Vector2 direction, float distance, const ContactFilter2D& contactFilter);
    int32_t Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter, RaycastHit2DArray* results);
    int32_t GetRayIntersection(Ray ray, float distance, RaycastHit2DArray* results, int32_t layerMask);
    int32_t GetHashCode() const { return m_Handle; }
    bool Equals(PhysicsScene2D other) const { return m_Handle == other.m_Handle; }
    bool Equals(vexrt::Object* other) const;
    vexrt::String* ToString() const;
};
static_assert(sizeof(PhysicsScene2D) == 4, "the native world handle");

#define VX_MEMBERS_Physics2D(F, S, M, X) \
    S(vexrt::List<vexrt::Object*>*, m_LastDisabledRigidbody2D, FieldAttr::Private) \
    M(".cctor", &Physics2D::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::RTSpecialName) \
    M("get_defaultPhysicsScene", &Physics2D::get_defaultPhysicsScene, MethodAttr::Public | MethodAttr::Static | MethodAttr::SpecialName) \
    M("get_gravity", &Physics2D::get_gravity, MethodAttr::Public | MethodAttr::Static | MethodAttr::SpecialName) \
    M("set_gravity", &Physics2D::set_gravity, MethodAttr::Public | MethodAttr::Static | MethodAttr::SpecialName) \
    M("get_queriesHitTriggers", &Physics2D::get_queriesHitTriggers, MethodAttr::Public | MethodAttr::Static | MethodAttr::SpecialName) \
    M("Raycast", static_cast<RaycastHit2D (*)(Vector2, Vector2)>(&Physics2D::Raycast), MethodAttr::Public | MethodAttr::Static) \
    M("Raycast", static_cast<RaycastHit2D (*)(Vector2, Vector2, float)>(&Physics2D::Raycast), MethodAttr::Public | MethodAttr::Static) \
    M("Raycast", static_cast<RaycastHit2D (*)(Vector2, Vector2, float, int32_t)>(&Physics2D::Raycast), MethodAttr::Public | MethodAttr::Static) \
    M("Raycast", static_cast<RaycastHit2D (*)(Vector2, Vector2, float, int32_t, float)>(&Physics2D::Raycast), MethodAttr::Public | MethodAttr::Static) \
    M("Raycast", static_cast<RaycastHit2D (*)(Vector2, Vector2, float, int32_t, float, float)>(&Physics2D::Raycast), \
      MethodAttr::Public | MethodAttr::Static) \
    M("Raycast", static_cast<int32_t (*)(Vector2, Vector2, ContactFilter2D, RaycastHit2DArray*)>(&Physics2D::Raycast), \
      MethodAttr::Public | MethodAttr::Static) \
    M("Raycast", static_cast<int32_t (*)(Vector2, Vector2, ContactFilter2D, RaycastHit2DArray*, float)>(&Physics2D::Raycast), \
      MethodAttr::Public | MethodAttr::Static) \
    M("GetRayIntersectionAll", static_cast<RaycastHit2DArray* (*)(Ray)>(&Physics2D::GetRayIntersectionAll), MethodAttr::Public | MethodAttr::Static) \
    M("GetRayIntersectionAll", static_cast<RaycastHit2DArray* (*)(Ray, float)>(&Physics2D::GetRayIntersectionAll), \
      MethodAttr::Public | MethodAttr::Static) \
    M("GetRayIntersectionAll", static_cast<RaycastHit2DArray* (*)(Ray, float, int32_t)>(&Physics2D::GetRayIntersectionAll), \
      MethodAttr::Public | MethodAttr::Static) \
    M("GetRayIntersectionAll_Internal", &Physics2D::GetRayIntersectionAll_Internal, MethodAttr::Private | MethodAttr::Static) \
    M("GetRayIntersectionNonAlloc", static_cast<int32_t (*)(Ray, RaycastHit2DArray*)>(&Physics2D::GetRayIntersectionNonAlloc), \
      MethodAttr::Public | MethodAttr::Static) \
    M("GetRayIntersectionNonAlloc", static_cast<int32_t (*)(Ray, RaycastHit2DArray*, float)>(&Physics2D::GetRayIntersectionNonAlloc), \
      MethodAttr::Public | MethodAttr::Static) \
    M("GetRayIntersectionNonAlloc", static_cast<int32_t (*)(Ray, RaycastHit2DArray*, float, int32_t)>(&Physics2D::GetRayIntersectionNonAlloc), \
      MethodAttr::Public | MethodAttr::Static)
class Physics2D : public vexrt::Object
{
    VX_CLASS(Physics2D, vexrt::Object, "VexalEngine", "Physics2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static constexpr float kInfinity = __builtin_huge_valf();
    // Nothing of this module reads the list; scripts may.
    static void StaticCtor() { m_LastDisabledRigidbody2D = vexrt::List<vexrt::Object*>::Create(); }

    static PhysicsScene2D get_defaultPhysicsScene()
    {
        PhysicsScene2D scene{0};
        icalls::Physics2D_get_defaultPhysicsScene_Injected(&scene.m_Handle);
        return scene;
    }
    static Vector2 get_gravity()
    {
        Vector2 gravity{};
        icalls::Physics2D_get_gravity_Injected(reinterpret_cast<Vector2f*>(&gravity));
        return gravity;
    }
    static void set_gravity(Vector2 value);
    static bool get_queriesHitTriggers() { return icalls::Physics2D_get_queriesHitTriggers() != 0; }

    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction) { return get_defaultPhysicsScene().Raycast(origin, direction, kInfinity, kDefaultRaycastLayers); }
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance)
    {
        return get_defaultPhysicsScene().Raycast(origin, direction, distance, kDefaultRaycastLayers);
    }
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
    {
        return Raycast(origin, direction, distance, layerMask, -kInfinity, kInfinity);
    }
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth)
    {
        return Raycast(origin, direction, distance, layerMask, minDepth, kInfinity);
    }
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth, float maxDepth)
    {
        return get_defaultPhysicsScene().RaycastWith(origin, direction, distance, ContactFilter2D::CreateLayerFilter(layerMask, minDepth, maxDepth));
    }
    static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, RaycastHit2DArray* results)
    {
        return Raycast(origin, direction, contactFilter, results, kInfinity);
    }
    static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, RaycastHit2DArray* results, float distance)
    {
        return get_defaultPhysicsScene().Raycast(origin, direction, distance, contactFilter, results);
    }

    // A 3D ray against the colliders standing at their depths (what a camera ray picks).
    static RaycastHit2DArray* GetRayIntersectionAll(Ray ray) { return GetRayIntersectionAll(ray, kInfinity, kDefaultRaycastLayers); }
    static RaycastHit2DArray* GetRayIntersectionAll(Ray ray, float distance) { return GetRayIntersectionAll(ray, distance, kDefaultRaycastLayers); }
    static RaycastHit2DArray* GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask)
    {
        return GetRayIntersectionAll_Internal(get_defaultPhysicsScene(), ray.get_origin(), ray.get_direction(), distance, layerMask);
    }
    static RaycastHit2DArray* GetRayIntersectionAll_Internal(PhysicsScene2D scene, Vector3 origin, Vector3 direction, float distance, int32_t layerMask);
    static int32_t GetRayIntersectionNonAlloc(Ray ray, RaycastHit2DArray* results) { return GetRayIntersectionNonAlloc(ray, results, kInfinity, kDefaultRaycastLayers); }
    static int32_t GetRayIntersectionNonAlloc(Ray ray, RaycastHit2DArray* results, float distance)
    {
        return GetRayIntersectionNonAlloc(ray, results, distance, kDefaultRaycastLayers);
    }
    static int32_t GetRayIntersectionNonAlloc(Ray ray, RaycastHit2DArray* results, float distance, int32_t layerMask)
    {
        return get_defaultPhysicsScene().GetRayIntersection(ray, distance, results, layerMask);
    }
};

ContactFilter2D ContactFilter2D::CreateLayerFilter(int32_t layerMask, float minDepth, float maxDepth)
{
    ContactFilter2D filter{};
    filter.m_UseTriggers = Physics2D::get_queriesHitTriggers();
    filter.SetLayerMask(LayerMask{layerMask});
    filter.m_UseDepth = true;
    // The depth half of CheckConsistency: the normal angles stay 0, which it leaves as they are.
    filter.m_MinDepth = filter2d::FiniteOr(minDepth, kLowestFiniteFloat);
    filter.m_MaxDepth = filter2d::FiniteOr(maxDepth, kHighestFiniteFloat);
    if (filter.m_MinDepth > filter.m_MaxDepth)
        std::swap(filter.m_MinDepth, filter.m_MaxDepth);
    return filter;
}

RaycastHit2D PhysicsScene2D::RaycastWith(Vector2 origin, Vector2 direction, float distance, const ContactFilter2D& contactFilter)
{
    RaycastHit2D hit{};
    icalls::PhysicsScene2D_Raycast_Internal_Injected(&m_Handle, reinterpret_cast<const Vector2f*>(&origin), reinterpret_cast<const Vector2f*>(&direction),
                                                     distance, contactFilter.Native(), hit.Native());
    return hit;
}

} // namespace VexalEngine
