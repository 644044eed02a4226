#include "Managed/Engine/Physics/Physics.h"
#include <cmath>
#include <limits>
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace VexalEngine
{
namespace
{
// A direction no longer than the smallest positive float has none.
bool Usable(float length) { return length > std::numeric_limits<float>::denorm_min(); }
float LengthOf(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vector3 Divided(Vector3 v, float length) { return Vector3{v.x / length, v.y / length, v.z / length}; }
const ::Ray* Native(const Ray& ray) { return reinterpret_cast<const ::Ray*>(&ray); }

// A ray whose direction is the given one divided by its length (not Ray's own normalising
// constructor, which gives up below 1e-5).
Ray RayAlong(Vector3 origin, Vector3 direction, float length)
{
    Ray ray{};
    ray.origin = origin;
    ray.direction = Divided(direction, length);
    return ray;
}
} // namespace

Collider* RaycastHit::get_collider() const
{
    vexrt::Object* found = VexalEngine::Object::FindObjectFromInstanceID(collider);
    return found && vexrt::IsSubclassOf(found->GetClass(), vexrt::ClassOf<Collider>()) ? static_cast<Collider*>(found) : nullptr;
}

bool PhysicsScene::Raycast(Vector3 origin, Vector3 direction, float distance, int32_t layerMask, QueryTriggerInteraction interaction)
{
    const float length = LengthOf(direction);
    if (!Usable(length))
        return false;
    const Ray ray = RayAlong(origin, direction, length);
    return icalls::PhysicsScene_Internal_RaycastTest_Injected(&m_Handle, Native(ray), distance, layerMask, int32_t(interaction)) != 0;
}

bool PhysicsScene::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hit, float distance, int32_t layerMask, QueryTriggerInteraction interaction)
{
    *hit = RaycastHit{};
    const float length = LengthOf(direction);
    if (!Usable(length))
        return false;
    const Ray ray = RayAlong(origin, direction, length);
    return icalls::PhysicsScene_Internal_Raycast_Injected(&m_Handle, Native(ray), distance, hit->Native(), layerMask, int32_t(interaction)) != 0;
}

bool PhysicsScene::Equals(vexrt::Object* other) const
{
    return other && other->GetClass() == vexrt::ClassOf<PhysicsScene>() && Equals(vexrt::UnboxAs<PhysicsScene>(other));
}

vexrt::String* PhysicsScene::ToString() const { return vexrt::String::Format(vexrt::NewStringUTF8("({0})"), m_Handle); }

Vector3 Physics::get_gravity()
{
    Vector3 gravity{};
    icalls::Physics_get_gravity_Injected(reinterpret_cast<Vector3f*>(&gravity));
    return gravity;
}

void Physics::set_gravity(Vector3 value) { icalls::Physics_set_gravity_Injected(reinterpret_cast<const Vector3f*>(&value)); }

PhysicsScene Physics::get_defaultPhysicsScene()
{
    PhysicsScene scene{0};
    icalls::Physics_get_defaultPhysicsScene_Injected(&scene.m_Handle);
    return scene;
}

RaycastHitArray* Physics::RaycastAll(Vector3 origin, Vector3 direction, float distance, int32_t mask, QueryTriggerInteraction q)
{
    const float length = LengthOf(direction);
    if (!Usable(length))
        return RaycastHitArray::New(0);
    return Internal_RaycastAll(get_defaultPhysicsScene(), RayAlong(origin, direction, length), distance, mask, q);
}

RaycastHitArray* Physics::Internal_RaycastAll(PhysicsScene scene, Ray ray, float distance, int32_t mask, QueryTriggerInteraction q)
{
    return reinterpret_cast<RaycastHitArray*>(icalls::Physics_Internal_RaycastAll_Injected(&scene.m_Handle, Native(ray), distance, mask, int32_t(q)));
}

bool Physics::ComputePenetration(Collider* colliderA, Vector3 positionA, Quaternion rotationA, Collider* colliderB, Vector3 positionB, Quaternion rotationB,
                                 Vector3* direction, float* distance)
{
    *direction = Vector3{};
    *distance = 0.0f;
    return icalls::Physics_Query_ComputePenetration_Injected(colliderA, reinterpret_cast<const Vector3f*>(&positionA), reinterpret_cast<const Quaternionf*>(&rotationA),
                                                             colliderB, reinterpret_cast<const Vector3f*>(&positionB), reinterpret_cast<const Quaternionf*>(&rotationB),
                                                             reinterpret_cast<Vector3f*>(direction), distance) != 0;
}

int32_t Physics::OverlapSphereNonAlloc(Vector3 position, float radius, ColliderArray* results, int32_t layerMask, QueryTriggerInteraction q)
{
    PhysicsScene scene = get_defaultPhysicsScene();
    return icalls::Physics_OverlapSphereNonAlloc_Internal_Injected(&scene.m_Handle, reinterpret_cast<const Vector3f*>(&position), radius,
                                                                   reinterpret_cast<ScriptingArrayPtr>(results), layerMask, int32_t(q));
}

int32_t Physics::SphereCastNonAlloc(Vector3 origin, float radius, Vector3 direction, RaycastHitArray* results, float maxDistance, int32_t layerMask,
                                    QueryTriggerInteraction q)
{
    if (!Usable(LengthOf(direction)))
        return 0;
    PhysicsScene scene = get_defaultPhysicsScene();
    return icalls::Physics_Internal_SphereCastNonAlloc_Injected(&scene.m_Handle, reinterpret_cast<const Vector3f*>(&origin), radius,
                                                                reinterpret_cast<const Vector3f*>(&direction), reinterpret_cast<ScriptingArrayPtr>(results),
                                                                maxDistance, layerMask, int32_t(q));
}

Vector3 Collider::ClosestPoint(Vector3 position)
{
    Vector3 result{};
    icalls::Collider_ClosestPoint_Injected(this, reinterpret_cast<const Vector3f*>(&position), reinterpret_cast<Vector3f*>(&result));
    return result;
}

Bounds Collider::get_bounds()
{
    Bounds result{};
    icalls::Collider_get_bounds_Injected(this, reinterpret_cast<::AABB*>(&result));
    return result;
}

bool Collider::Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance)
{
    ScriptingBool hasHit = 0;
    RaycastHit hit{};
    icalls::Collider_Raycast_Injected(this, Native(ray), maxDistance, &hasHit, hit.Native());
    *hitInfo = hit;
    return hasHit != 0;
}

Quaternion Rigidbody::get_rotation()
{
    Quaternion result{};
    icalls::Rigidbody_get_rotation_Injected(this, reinterpret_cast<Quaternionf*>(&result));
    return result;
}

} // namespace VexalEngine
