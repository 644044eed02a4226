#pragma once
// Questions asked of a physics scene without stepping it: rays, sphere overlaps and casts, a box
// overlap handed to a collector, penetration and closest points. Owns which shapes are eligible
// (layer mask, trigger rule, ignored pairs, bodies not detecting collisions), the hit details
// asked for, and how kit hits become RaycastHit records.
#include <cstdint>
#include "Host/Physics/PhysicsKit.h"
#include "Runtime/Dynamics/Public/PhysicsSceneHandle.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

class Collider;
class PhysicsOverlapCollector;
struct Ray;

// 0 follows the settings' "m_QueriesHitTriggers", 1 never hits triggers, 2 always may; any other
// value is read as 1.
enum QueryTriggerInteraction : int32_t
{
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2,
};

// The engine's pre- and post-filter of scene queries.
class CastFilter : public host::physics::PxQueryFilterCallback
{
public:
    CastFilter(host::physics::PxQueryHitType hitKind, int32_t layerMask, int32_t triggerRule);
    host::physics::PxQueryHitType preFilter(const host::physics::PxFilterData& filterData, const host::physics::PxShape* shape,
                                            const host::physics::PxRigidActor* actor, uint16_t& hitFlags) override;
    // Hits at distance 0 or less (a ray starting inside) are dropped.
    host::physics::PxQueryHitType postFilter(const host::physics::PxFilterData& filterData, const host::physics::PxQueryHit& hit) override;

    host::physics::PxQueryHitType hitKind;
    const host::physics::PxRigidActor* ignoredActor = nullptr;
    int32_t layerMask;
    bool hitTriggers;
};

// Hands every shape met to a caller's collector and records nothing.
class PostFilteredUserCollector : public CastFilter
{
public:
    PostFilteredUserCollector(int32_t layerMask, int32_t triggerRule, PhysicsOverlapCollector& collector);
    host::physics::PxQueryHitType postFilter(const host::physics::PxFilterData& filterData, const host::physics::PxQueryHit& hit) override;

    PhysicsOverlapCollector* collector;
};

inline constexpr uint32_t kQueryTouchBufferSize = 128;

// Hit collectors: each owns a touch buffer the kit fills and hands over in batches.
template <class Hit>
class CollectorBase : public host::physics::PxHitCallback<Hit>
{
public:
    CollectorBase();
    ~CollectorBase() override;
    CollectorBase(const CollectorBase&) = delete;
    CollectorBase& operator=(const CollectorBase&) = delete;
};

// Every hit, in the kit's order.
class RaycastCallback : public CollectorBase<host::physics::PxRaycastHit>
{
public:
    RaycastCallback() : hits(kMemTempAlloc) { hits.reserve(kQueryTouchBufferSize); }
    bool processTouches(const host::physics::PxRaycastHit* buffer, uint32_t count) override;
    dynamic_array<RaycastHit> hits;
};

// Into a caller's array until it is full; a sweep starting in contact reports point (0, 0, 0).
class SweepCallbackNonAlloc : public CollectorBase<host::physics::PxSweepHit>
{
public:
    SweepCallbackNonAlloc(RaycastHit* out, uint32_t capacity) : out(out), capacity(capacity) {}
    bool processTouches(const host::physics::PxSweepHit* buffer, uint32_t count) override;
    RaycastHit* out;
    uint32_t capacity;
    uint32_t count = 0;
};

// The hit shapes' colliders into a caller's array until it is full.
class OverlapCallbackNonAlloc : public CollectorBase<host::physics::PxOverlapHit>
{
public:
    OverlapCallbackNonAlloc(Collider** out, uint32_t capacity) : out(out), capacity(capacity) {}
    bool processTouches(const host::physics::PxOverlapHit* buffer, uint32_t count) override;
    Collider** out;
    uint32_t capacity;
    uint32_t count = 0;
};

// A shape's pose for a collider placed at a given position and rotation instead of its own.
host::physics::Pose ShapeWorldPose(Collider& collider, const Vector3f& position, const Quaternionf& rotation);

// Every operation takes the scene by handle; a handle naming no scene answers no hit.
struct PhysicsQuery
{
    static bool RaycastTest(PhysicsSceneHandle scene, const Ray& ray, float maxDistance, int32_t layerMask, int32_t triggerRule);
    // The record is filled only on a hit.
    static bool Raycast(PhysicsSceneHandle scene, const Ray& ray, RaycastHit& out, int32_t layerMask, int32_t triggerRule, float maxDistance);
    static dynamic_array<RaycastHit> RaycastAll(PhysicsSceneHandle scene, const Ray& ray, int32_t layerMask, int32_t triggerRule, float maxDistance);
    // The collect variants leave transform synchronisation to their callers.
    static void RaycastCollect(PhysicsSceneHandle scene, const Ray& ray, int32_t layerMask, int32_t triggerRule, host::physics::PxRaycastCallback& hits,
                               float maxDistance);
    static void OverlapSphereCollect(PhysicsSceneHandle scene, const Vector3f& center, int32_t layerMask, int32_t triggerRule,
                                     host::physics::PxOverlapCallback& hits, float radius);
    // Up to the managed array's length; later elements are left as they were.
    static int32_t OverlapSphereNonAlloc(PhysicsSceneHandle scene, const Vector3f& center, ScriptingArrayPtr colliders, int32_t layerMask,
                                         int32_t triggerRule, float radius);
    static void SphereCastCollect(PhysicsSceneHandle scene, const Vector3f& origin, const Vector3f& unitDirection, int32_t layerMask, int32_t triggerRule,
                                  host::physics::PxSweepCallback& hits, float radius, float maxDistance);
    static int32_t SphereCastNonAlloc(PhysicsSceneHandle scene, const Vector3f& origin, const Vector3f& direction, ScriptingArrayPtr hits, int32_t layerMask,
                                      int32_t triggerRule, float radius, float maxDistance);
    // Layer mask and trigger rule are accepted but not applied: every overlapping shape counts.
    static void OverlapBoxWithCollector(PhysicsSceneHandle scene, const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                                        int32_t layerMask, int32_t triggerRule, PhysicsOverlapCollector& collector);
    // False, outputs untouched, when either collider has no kit shape.
    static bool ComputePenetration(Collider& a, const Vector3f& positionA, const Quaternionf& rotationA, Collider& b, const Vector3f& positionB,
                                   const Quaternionf& rotationB, Vector3f& direction, float& depth);
    // The point itself when it is inside or on the collider, or the collider cannot answer.
    static Vector3f ClosestPoint(Collider& collider, const Vector3f& position, const Quaternionf& rotation, const Vector3f& point);
};
