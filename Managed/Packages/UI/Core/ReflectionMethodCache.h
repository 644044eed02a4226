// The physics modules' static ray queries, bound by reflection when first needed: the UI sits
// below the physics modules and reaches them only by name. A query a module does not offer
// stays unbound, and what needs it finds nothing.
#pragma once
#include "Host/ManagedRuntime/MethodDelegates.h"
#include "Managed/Engine/Ray.h"
#include "Managed/Engine/Vector.h"
#include "Managed/Packages/UI/EventSystem/UIBehaviour.h"

namespace VexalEngine::UI
{
// One physics hit as the raycasters read it: the record's `collider` (an instance ID), `point`,
// `normal` and `distance`, found by name in whatever hit type the query returns.
struct PhysicsHit
{
    int32_t collider = 0;
    Vector3 point{};
    Vector3 normal{};
    float distance = 0.0f;
};

// Where a hit type keeps the four fields; a type lacking one is no hit type.
struct HitLayout
{
    vexrt::Class* hitClass = nullptr;
    uint32_t collider = 0, point = 0, normal = 0, distance = 0; // offsets into one element
    bool planar = false;                                        // Vector2 point and normal
    bool Valid() const { return hitClass != nullptr; }
};

#define VX_MEMBERS_ReflectionMethodCache(F, S, M, X) \
    F(vexrt::MethodBinding*, raycast3D, FieldAttr::Public) \
    F(vexrt::MethodBinding*, raycast3DAll, FieldAttr::Public) \
    F(vexrt::MethodBinding*, getRaycastNonAlloc, FieldAttr::Public) \
    F(vexrt::MethodBinding*, raycast2D, FieldAttr::Public) \
    F(vexrt::MethodBinding*, getRayIntersectionAll, FieldAttr::Public) \
    F(vexrt::MethodBinding*, getRayIntersectionAllNonAlloc, FieldAttr::Public) \
    S(ReflectionMethodCache*, s_ReflectionMethodsCache, FieldAttr::Private)
class ReflectionMethodCache : public vexrt::Object
{
    VX_CLASS(ReflectionMethodCache, vexrt::Object, "VexalEngine.UI", "ReflectionMethodCache", EventSystems::kUIImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    static ReflectionMethodCache* Singleton();
    // The cache bound to these query classes instead of the physics modules' (tests); null
    // forgets it, so the next use binds to the modules again.
    static void BindTo(vexrt::Class* physics, vexrt::Class* physics2D);

    // Each is only called when its binding exists.
    vexrt::Array* RaycastAll(Ray ray, float maxDistance, int32_t layerMask);
    int32_t RaycastNonAlloc(Ray ray, vexrt::Array* results, float maxDistance, int32_t layerMask);
    vexrt::Array* GetRayIntersectionAll(Ray ray, float maxDistance, int32_t layerMask);
    int32_t GetRayIntersectionNonAlloc(Ray ray, vexrt::Array* results, float maxDistance, int32_t layerMask);

    // Buffers and reads of the hit types the queries take and give.
    static vexrt::Array* NewHitBuffer(const HitLayout& layout, int32_t length);
    static PhysicsHit ReadHit(const HitLayout& layout, vexrt::Array* hits, int32_t index);
    static void SortHitsByDistance(const HitLayout& layout, vexrt::Array* hits, int32_t count);
    const HitLayout& Hits3D() const { return s_Layout3D; }
    const HitLayout& Hits2D() const { return s_Layout2D; }

private:
    void Bind(vexrt::Class* physics, vexrt::Class* physics2D);
    static inline HitLayout s_Layout3D{}, s_Layout2D{};
};
} // namespace VexalEngine::UI
