#include "Managed/Engine/Physics2D/Physics2D.h"
#include <cmath>
#include <cstdio>
#include <utility>
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Managed/Engine/Physics2D/Rigidbody2D.h"

namespace VexalEngine
{
namespace
{
// The object behind an instance ID when it is of the class (or derived from it).
template <class T>
T* FoundAs(int32_t instanceID)
{
    vexrt::Object* found = VexalEngine::Object::FindObjectFromInstanceID(instanceID);
    return found && vexrt::IsSubclassOf(found->GetClass(), vexrt::ClassOf<T>()) ? static_cast<T*>(found) : nullptr;
}
} // namespace

// ---- RaycastHit2D ----
Collider2D* RaycastHit2D::ColliderOf(int32_t instanceID) { return FoundAs<Collider2D>(instanceID); }

// ---- PhysicsScene2D ----
RaycastHit2D PhysicsScene2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    return RaycastWith(origin, direction, distance, ContactFilter2D::CreateLayerFilter(layerMask, -Physics2D::kInfinity, Physics2D::kInfinity));
}

int32_t PhysicsScene2D::Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter, RaycastHit2DArray* results)
{
    return icalls::PhysicsScene2D_RaycastNonAlloc_Internal_Injected(&m_Handle, reinterpret_cast<const Vector2f*>(&origin),
                                                                    reinterpret_cast<const Vector2f*>(&direction), distance, contactFilter.Native(),
                                                                    reinterpret_cast<ScriptingArrayPtr>(results));
}

int32_t PhysicsScene2D::GetRayIntersection(Ray ray, float distance, RaycastHit2DArray* results, int32_t layerMask)
{
    const Vector3 origin = ray.get_origin();
    const Vector3 direction = ray.get_direction();
    return icalls::PhysicsScene2D_GetRayIntersectionNonAlloc_Internal_Injected(&m_Handle, reinterpret_cast<const Vector3f*>(&origin),
                                                                               reinterpret_cast<const Vector3f*>(&direction), distance, layerMask,
                                                                               reinterpret_cast<ScriptingArrayPtr>(results));
}

bool PhysicsScene2D::Equals(vexrt::Object* other) const
{
    return other && other->GetClass() == vexrt::ClassOf<PhysicsScene2D>() && Equals(vexrt::UnboxAs<PhysicsScene2D>(other));
}

vexrt::String* PhysicsScene2D::ToString() const { return vexrt::String::Format(vexrt::NewStringUTF8("({0})"), m_Handle); }

// ---- Physics2D ----
void Physics2D::set_gravity(Vector2 value) { icalls::Physics2D_set_gravity_Injected(reinterpret_cast<const Vector2f*>(&value)); }

RaycastHit2DArray* Physics2D::GetRayIntersectionAll_Internal(PhysicsScene2D scene, Vector3 origin, Vector3 direction, float distance, int32_t layerMask)
{
    return reinterpret_cast<RaycastHit2DArray*>(icalls::Physics2D_GetRayIntersectionAll_Internal_Injected(
        &scene.m_Handle, reinterpret_cast<const Vector3f*>(&origin), reinterpret_cast<const Vector3f*>(&direction), distance, layerMask));
}

// ---- Rigidbody2D ----
bool Rigidbody2D::get_isKinematic() { return get_bodyType() == RigidbodyType2D::Kinematic; }
void Rigidbody2D::set_isKinematic(bool value) { set_bodyType(value ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic); }

// ---- Collider paths ----
namespace
{
[[noreturn]] void RaiseOutOfRange(const char* message) { vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentOutOfRangeException>(), message, "index")); }
} // namespace

int32_t CompositeCollider2D::GetPath(int32_t index, Vector2Array* points)
{
    if (index < 0 || index >= get_pathCount())
    {
        char message[96];
        std::snprintf(message, sizeof message, "Path index %d must be in the range of 0 to %d.", index, get_pathCount() - 1);
        RaiseOutOfRange(message);
    }
    if (!points)
        vexrt::RaiseArgumentNull("points");
    return GetPath_Internal(index, points);
}

Vector2Array* PolygonCollider2D::GetPath(int32_t index)
{
    char message[96];
    if (index >= get_pathCount())
    {
        std::snprintf(message, sizeof message, "Path %d does not exist.", index);
        RaiseOutOfRange(message);
    }
    if (index < 0)
    {
        std::snprintf(message, sizeof message, "Path %d does not exist; negative path index is invalid.", index);
        RaiseOutOfRange(message);
    }
    return GetPath_Internal(index);
}

// ---- Collision2D ----
Collider2D* Collision2D::get_collider() { return FoundAs<Collider2D>(m_Collider); }

Rigidbody2D* Collision2D::get_rigidbody()
{
    vexrt::Object* found = VexalEngine::Object::FindObjectFromInstanceID(m_Rigidbody);
    return found && found->GetClass() == vexrt::ClassOf<Rigidbody2D>() ? static_cast<Rigidbody2D*>(found) : nullptr;
}

namespace
{
// The body when the collision has one, else the collider; neither raises.
Component* ReportedComponent(Collision2D* collision)
{
    if (VexalEngine::Object::op_Inequality(collision->get_rigidbody(), nullptr))
        return collision->get_rigidbody();
    Collider2D* collider = collision->get_collider();
    if (!collider)
        vexrt::RaiseNullReference();
    return collider;
}
} // namespace

vexrt::Object* Collision2D::get_gameObject() { return ReportedComponent(this)->get_gameObject(); }
vexrt::Object* Collision2D::get_transform() { return ReportedComponent(this)->get_transform(); }

} // namespace VexalEngine
