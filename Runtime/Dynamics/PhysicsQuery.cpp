#include "Runtime/Dynamics/PhysicsQuery.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsScene.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Transform/Transform.h"

namespace px = host::physics;

namespace
{
constexpr float kLargestFloat = 3.4028235e38f;
// The largest radius whose square still fits a float with room to spare.
constexpr float kLargestSphereRadius = 1.5811388e16f;

bool HitsTriggers(int32_t triggerRule)
{
    if (triggerRule == kQueryTriggerUseGlobal)
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        return manager != nullptr && manager->GetQueriesHitTriggers();
    }
    return triggerRule == kQueryTriggerCollide;
}

px::PxScene* KitSceneOf(PhysicsSceneHandle handle)
{
    PhysicsScene* scene = GetPhysicsScene(handle);
    return scene != nullptr ? scene->GetKitScene() : nullptr;
}

void AutoSync(PhysicsManager* manager = GetPhysicsManagerPtr())
{
    if (manager != nullptr)
        manager->AutoSyncTransforms();
}

uint16_t RayHitFlags(const PhysicsManager* manager = GetPhysicsManagerPtr())
{
    uint16_t flags = px::HitFlag_Position | px::HitFlag_Normal | px::HitFlag_Distance | px::HitFlag_UV;
    if (manager != nullptr && manager->GetQueriesHitBackfaces())
        flags |= px::HitFlag_MeshBothSides;
    return flags;
}

float RayReach(float maxDistance) { return maxDistance == std::numeric_limits<float>::infinity() ? kLargestFloat : maxDistance; }

Collider* ColliderOfShape(const px::PxShape* shape) { return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr; }

constexpr uint16_t kStaticAndDynamic = px::QueryFlag_Static | px::QueryFlag_Dynamic;
} // namespace

// ---- filters ----

CastFilter::CastFilter(px::PxQueryHitType kind, int32_t mask, int32_t triggerRule) : hitKind(kind), layerMask(mask), hitTriggers(HitsTriggers(triggerRule)) {}

px::PxQueryHitType CastFilter::preFilter(const px::PxFilterData& filterData, const px::PxShape* shape, const px::PxRigidActor* actor, uint16_t&)
{
    if (actor == ignoredActor)
        return px::PxQueryHitType::None;
    if ((shape->getFlags() & px::ShapeFlag_TriggerShape) != 0 && !hitTriggers)
        return px::PxQueryHitType::None;
    // A body that detects no collisions marks its shapes so (Rigidbody::SetDetectCollisions):
    // the shape answers without a read of the body, which the kit's own test never touches.
    constexpr uint32_t kBodyDetectsNothing = kShapeFilterDynamicActor | kShapeFilterCollisionsDisabled;
    if ((shape->getSimulationFilterData().word2 & kBodyDetectsNothing) == kBodyDetectsNothing)
        return px::PxQueryHitType::None;
    const px::PxFilterData& own = shape->getQueryFilterData();
    if ((filterData.word1 | filterData.word3) != 0 && (own.word1 | own.word3) != 0)
        if (PhysicsManager* manager = GetPhysicsManagerPtr(); manager != nullptr && manager->GetIgnoreCollision(filterData, own))
            return px::PxQueryHitType::None;
    if ((uint32_t(layerMask) & (1u << (own.word0 & 31u))) == 0)
        return px::PxQueryHitType::None;
    return hitKind;
}

px::PxQueryHitType CastFilter::postFilter(const px::PxFilterData&, const px::PxQueryHit& hit)
{
    return static_cast<const px::PxLocationHit&>(hit).distance > 0.0f ? hitKind : px::PxQueryHitType::None;
}

PostFilteredUserCollector::PostFilteredUserCollector(int32_t mask, int32_t triggerRule, PhysicsOverlapCollector& user)
    : CastFilter(px::PxQueryHitType::Touch, mask, triggerRule), collector(&user)
{
}

px::PxQueryHitType PostFilteredUserCollector::postFilter(const px::PxFilterData&, const px::PxQueryHit& hit)
{
    collector->Collect(ColliderOfShape(hit.shape), static_cast<const px::PxOverlapHit&>(hit));
    return px::PxQueryHitType::None;
}

// ---- collectors ----

template <class Hit>
CollectorBase<Hit>::CollectorBase() : px::PxHitCallback<Hit>(static_cast<Hit*>(VX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(Hit) * kQueryTouchBufferSize, alignof(Hit))), kQueryTouchBufferSize)
{
    std::uninitialized_default_construct_n(this->touches, kQueryTouchBufferSize);
}

template <class Hit>
CollectorBase<Hit>::~CollectorBase()
{
    VX_FREE(kMemTempAlloc, this->touches);
}

template class CollectorBase<px::PxRaycastHit>;
template class CollectorBase<px::PxSweepHit>;
template class CollectorBase<px::PxOverlapHit>;

bool RaycastCallback::processTouches(const px::PxRaycastHit* buffer, uint32_t count)
{
    const size_t first = hits.size();
    hits.resize_uninitialized(first + count);
    for (uint32_t i = 0; i < count; ++i)
        ConvertRaycastHitWithUV(buffer[i], hits[first + i]);
    return true;
}

bool SweepCallbackNonAlloc::processTouches(const px::PxSweepHit* buffer, uint32_t touches)
{
    for (uint32_t i = 0; i < touches; ++i)
    {
        if (count == capacity)
            return false;
        RaycastHit& hit = out[count++];
        ConvertRaycastHit(buffer[i], hit);
        hit.barycentricCoordinate = Vector2f(0.0f, 0.0f);
        if (!(buffer[i].distance > 0.0f))
            hit.point = Vector3f(0.0f, 0.0f, 0.0f);
    }
    return count < capacity;
}

bool OverlapCallbackNonAlloc::processTouches(const px::PxOverlapHit* buffer, uint32_t touches)
{
    for (uint32_t i = 0; i < touches; ++i)
    {
        if (count == capacity)
            return false;
        out[count++] = ColliderOfShape(buffer[i].shape);
    }
    return count < capacity;
}

// ---- poses ----

px::Pose ShapeWorldPose(Collider& collider, const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f center(0.0f, 0.0f, 0.0f);
    Quaternionf turn = rotation;
    if (collider.Is<BoxCollider>())
        center = static_cast<const BoxCollider&>(collider).GetCenter();
    else if (collider.Is<SphereCollider>())
        center = static_cast<const SphereCollider&>(collider).GetCenter();
    else if (collider.Is<CapsuleCollider>())
    {
        const CapsuleCollider& capsule = static_cast<const CapsuleCollider&>(collider);
        center = capsule.m_Center;
        turn = rotation * capsule.GetAxisRotation();
    }
    Transform& transform = *static_cast<Transform*>(collider.GetGameObject().QueryTransform());
    const Vector3f offset = Scale(center, transform.GetWorldScaleLossy());
    return px::Pose(ToKit(position) + ToKit(rotation).rotate(ToKit(offset)), ToKit(turn));
}

// ---- rays ----

bool PhysicsQuery::RaycastTest(PhysicsSceneHandle handle, const Ray& ray, float maxDistance, int32_t layerMask, int32_t triggerRule)
{
    px::PxScene* scene = KitSceneOf(handle);
    if (scene == nullptr)
        return false;
    AutoSync();
    CastFilter filter(px::PxQueryHitType::Block, layerMask, triggerRule);
    px::PxRaycastBuffer buffer;
    const px::PxQueryFilterData data(kStaticAndDynamic | px::QueryFlag_Prefilter | px::QueryFlag_Postfilter | px::QueryFlag_AnyHit);
    scene->raycast(ToKit(ray.origin), ToKit(ray.direction), RayReach(maxDistance), buffer, 0, data, &filter);
    return buffer.hasBlock;
}

bool PhysicsQuery::Raycast(PhysicsSceneHandle handle, const Ray& ray, RaycastHit& out, int32_t layerMask, int32_t triggerRule, float maxDistance)
{
    px::PxScene* scene = KitSceneOf(handle);
    if (scene == nullptr)
        return false;
    // One look-up of the manager serves the synchronisation and the hit details.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    AutoSync(manager);
    CastFilter filter(px::PxQueryHitType::Block, layerMask, triggerRule);
    px::PxRaycastBuffer buffer;
    const px::PxQueryFilterData data(kStaticAndDynamic | px::QueryFlag_Prefilter | px::QueryFlag_Postfilter);
    scene->raycast(ToKit(ray.origin), ToKit(ray.direction), RayReach(maxDistance), buffer, RayHitFlags(manager), data, &filter);
    if (!buffer.hasBlock)
        return false;
    ConvertRaycastHitWithUV(buffer.block, out);
    return true;
}

void PhysicsQuery::RaycastCollect(PhysicsSceneHandle handle, const Ray& ray, int32_t layerMask, int32_t triggerRule, px::PxRaycastCallback& hits,
                                  float maxDistance)
{
    px::PxScene* scene = KitSceneOf(handle);
    if (scene == nullptr)
        return;
    CastFilter filter(px::PxQueryHitType::Touch, layerMask, triggerRule);
    const px::PxQueryFilterData data(kStaticAndDynamic | px::QueryFlag_Prefilter | px::QueryFlag_Postfilter);
    scene->raycast(ToKit(ray.origin), ToKit(ray.direction), RayReach(maxDistance), hits, RayHitFlags(), data, &filter);
}

dynamic_array<RaycastHit> PhysicsQuery::RaycastAll(PhysicsSceneHandle handle, const Ray& ray, int32_t layerMask, int32_t triggerRule, float maxDistance)
{
    dynamic_array<RaycastHit> result(kMemTempAlloc);
    if (GetPhysicsScene(handle) == nullptr)
        return result;
    AutoSync();
    RaycastCallback collector;
    RaycastCollect(handle, ray, layerMask, triggerRule, collector, maxDistance);
    result.assign(collector.hits.data(), collector.hits.data() + collector.hits.size());
    return result;
}

// ---- spheres ----

void PhysicsQuery::OverlapSphereCollect(PhysicsSceneHandle handle, const Vector3f& center, int32_t layerMask, int32_t triggerRule, px::PxOverlapCallback& hits,
                                        float radius)
{
    px::PxScene* scene = KitSceneOf(handle);
    if (scene == nullptr)
        return;
    CastFilter filter(px::PxQueryHitType::Touch, layerMask, triggerRule);
    const px::PxQueryFilterData data(kStaticAndDynamic | px::QueryFlag_Prefilter);
    scene->overlap(px::PxSphereGeometry(std::min(radius, kLargestSphereRadius)), px::Pose(ToKit(center)), hits, data, &filter);
}

int32_t PhysicsQuery::OverlapSphereNonAlloc(PhysicsSceneHandle handle, const Vector3f& center, ScriptingArrayPtr colliders, int32_t layerMask,
                                            int32_t triggerRule, float radius)
{
    if (GetPhysicsScene(handle) == nullptr)
        return 0;
    AutoSync();
    const uint32_t length = GetScriptingArraySizeUInt32(colliders);
    if (length == 0)
        return 0;
    dynamic_array<Collider*> found(length, kMemTempAlloc);
    OverlapCallbackNonAlloc collector(found.data(), length);
    OverlapSphereCollect(handle, center, layerMask, triggerRule, collector, radius);
    for (uint32_t i = 0; i < collector.count; ++i)
        ScriptingArraySetObject(colliders, i, Scripting::ScriptingWrapperFor(found[i]));
    return int32_t(collector.count);
}

void PhysicsQuery::SphereCastCollect(PhysicsSceneHandle handle, const Vector3f& origin, const Vector3f& unitDirection, int32_t layerMask, int32_t triggerRule,
                                     px::PxSweepCallback& hits, float radius, float maxDistance)
{
    px::PxScene* scene = KitSceneOf(handle);
    if (scene == nullptr)
        return;
    CastFilter filter(px::PxQueryHitType::Touch, layerMask, triggerRule);
    const px::PxQueryFilterData data(kStaticAndDynamic | px::QueryFlag_Prefilter);
    scene->sweep(px::PxSphereGeometry(radius), px::Pose(ToKit(origin)), ToKit(unitDirection), maxDistance, hits, RayHitFlags(), data, &filter, 0.0f);
}

int32_t PhysicsQuery::SphereCastNonAlloc(PhysicsSceneHandle handle, const Vector3f& origin, const Vector3f& direction, ScriptingArrayPtr hits,
                                         int32_t layerMask, int32_t triggerRule, float radius, float maxDistance)
{
    const uint32_t length = GetScriptingArraySizeUInt32(hits);
    if (length == 0 || GetPhysicsScene(handle) == nullptr)
        return 0;
    AutoSync();
    // The managed records have the native layout: the collector writes into them in place.
    SweepCallbackNonAlloc collector(static_cast<RaycastHit*>(ScriptingArrayElementPtr(hits, 0, sizeof(RaycastHit))), length);
    SphereCastCollect(handle, origin, direction, layerMask, triggerRule, collector, radius, maxDistance);
    return int32_t(collector.count);
}

// ---- boxes, penetration, closest points ----

void PhysicsQuery::OverlapBoxWithCollector(PhysicsSceneHandle handle, const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                                           int32_t layerMask, int32_t triggerRule, PhysicsOverlapCollector& collector)
{
    px::PxScene* scene = KitSceneOf(handle);
    if (scene == nullptr)
        return;
    AutoSync();
    PostFilteredUserCollector filter(layerMask, triggerRule, collector);
    px::PxOverlapBufferN<1> buffer;
    const px::PxQueryFilterData data(kStaticAndDynamic | px::QueryFlag_Postfilter);
    scene->overlap(px::PxBoxGeometry(ToKit(halfExtents)), px::Pose(ToKit(center), ToKit(rotation)), buffer, data, &filter);
}

bool PhysicsQuery::ComputePenetration(Collider& a, const Vector3f& positionA, const Quaternionf& rotationA, Collider& b, const Vector3f& positionB,
                                      const Quaternionf& rotationB, Vector3f& direction, float& depth)
{
    if (a.GetShape() == nullptr || b.GetShape() == nullptr)
        return false;
    AutoSync();
    if (a.GetShape() == nullptr || b.GetShape() == nullptr)
        return false;
    px::Vec3 kitDirection;
    float kitDepth = 0.0f;
    if (!px::PxGeometryQuery::computePenetration(kitDirection, kitDepth, a.GetShape()->getGeometry().any(), ShapeWorldPose(a, positionA, rotationA),
                                                 b.GetShape()->getGeometry().any(), ShapeWorldPose(b, positionB, rotationB)))
        return false;
    direction = FromKit(kitDirection);
    depth = kitDepth;
    return true;
}

Vector3f PhysicsQuery::ClosestPoint(Collider& collider, const Vector3f& position, const Quaternionf& rotation, const Vector3f& point)
{
    // This player has no mesh collider, so the convex one is never among them.
    if (!collider.Is<BoxCollider>() && !collider.Is<SphereCollider>() && !collider.Is<CapsuleCollider>())
    {
        WarningString("Physics.ClosestPoint can only be used with a BoxCollider, SphereCollider, CapsuleCollider and a convex MeshCollider.");
        return point;
    }
    if (collider.GetShape() == nullptr)
        return point;
    AutoSync();
    if (collider.GetShape() == nullptr)
        return point;
    px::Vec3 closest;
    const float distance = px::PxGeometryQuery::pointDistance(ToKit(point), collider.GetShape()->getGeometry().any(), ShapeWorldPose(collider, position, rotation), &closest);
    return distance > 0.0f ? FromKit(closest) : point;
}
