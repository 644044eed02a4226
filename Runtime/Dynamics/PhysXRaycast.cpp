#include "Runtime/Dynamics/PhysXRaycast.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsScene.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/Ray.h"

namespace px = host::physics;

namespace
{
constexpr float kBoxMargin = 1e-5f;
constexpr float kSphereVolumeFactor = 4.1887903f; // 4/3 pi

// Four particles' boxes around their travel, lane by lane.
struct PacketBoxes
{
    float centerX[4], centerY[4], centerZ[4];
    float extentX[4], extentY[4], extentZ[4];

    explicit PacketBoxes(const ParticleSweepPacket& p)
    {
        for (int i = 0; i < 4; ++i)
        {
            centerX[i] = (p.startX[i] + p.endX[i]) * 0.5f;
            centerY[i] = (p.startY[i] + p.endY[i]) * 0.5f;
            centerZ[i] = (p.startZ[i] + p.endZ[i]) * 0.5f;
            extentX[i] = std::fabs(p.endX[i] - p.startX[i]) * 0.5f + p.radius[i];
            extentY[i] = std::fabs(p.endY[i] - p.startY[i]) * 0.5f + p.radius[i];
            extentZ[i] = std::fabs(p.endZ[i] - p.startZ[i]) * 0.5f + p.radius[i];
        }
    }
    AABB Lane(int i) const { return AABB(Vector3f(centerX[i], centerY[i], centerZ[i]), Vector3f(extentX[i], extentY[i], extentZ[i])); }
    // Whether any of the four boxes overlaps the bounds.
    bool AnyOverlaps(const AABB& b) const
    {
        bool any = false;
        for (int i = 0; i < 4; ++i)
            any |= std::fabs(centerX[i] - b.center.x) <= extentX[i] + b.extent.x && std::fabs(centerY[i] - b.center.y) <= extentY[i] + b.extent.y &&
                   std::fabs(centerZ[i] - b.center.z) <= extentZ[i] + b.extent.z;
        return any;
    }
};

bool BoxesOverlap(const AABB& a, const AABB& b)
{
    return std::fabs(a.center.x - b.center.x) <= a.extent.x + b.extent.x && std::fabs(a.center.y - b.center.y) <= a.extent.y + b.extent.y &&
           std::fabs(a.center.z - b.center.z) <= a.extent.z + b.extent.z;
}

// The box holding every particle's travel and sphere, a little larger.
template <class Packet>
AABB UnionBox(const dynamic_array<Packet>& packets)
{
    Vector3f lo(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    Vector3f hi = -lo;
    float radius = 0.0f;
    for (const Packet& p : packets)
        for (int i = 0; i < 4; ++i)
        {
            lo = Vector3f(std::min({lo.x, p.startX[i], p.endX[i]}), std::min({lo.y, p.startY[i], p.endY[i]}), std::min({lo.z, p.startZ[i], p.endZ[i]}));
            hi = Vector3f(std::max({hi.x, p.startX[i], p.endX[i]}), std::max({hi.y, p.startY[i], p.endY[i]}), std::max({hi.z, p.startZ[i], p.endZ[i]}));
            radius = std::max(radius, p.radius[i]);
        }
    const float grow = radius + kBoxMargin;
    const Vector3f low = lo - Vector3f(grow, grow, grow), high = hi + Vector3f(grow, grow, grow);
    return AABB((low + high) * 0.5f, (high - low) * 0.5f);
}

struct Travel
{
    Vector3f start, direction;
    float length;
};

Travel TravelOf(const ParticleSweepPacket& p, int i, const Vector3f& still)
{
    const Vector3f start(p.startX[i], p.startY[i], p.startZ[i]);
    const Vector3f delta = Vector3f(p.endX[i], p.endY[i], p.endZ[i]) - start;
    const float length = Magnitude(delta);
    return Travel{start, length > 1e-6f ? delta / length : still, length};
}

// The kit sweeps along unit directions only: a particle that does not travel is tested in place
// (its own direction stays zero in the hit record).
px::Vec3 KitSweepDirection(const Vector3f& direction)
{
    return direction == Vector3f(0.0f, 0.0f, 0.0f) ? px::Vec3(0.0f, 1.0f, 0.0f) : ToKit(direction);
}

bool ShapeSweep(const px::PxShape& shape, const Vector3f& start, const Vector3f& direction, float distance, float radius, uint16_t flags, px::PxSweepHit& hit)
{
    const px::Pose pose = shape.getActor()->getGlobalPose() * shape.getLocalPose();
    return px::PxGeometryQuery::sweep(KitSweepDirection(direction), distance, px::PxSphereGeometry(radius), px::Pose(ToKit(start)), shape.getGeometry().any(),
                                      pose, hit, flags);
}

// The first collider the particle's sphere meets, with the hit filled; none when it touches one
// at exactly distance 0.
Collider* SweepParticle(const Travel& travel, const AABB& particleBox, const px::PxOverlapHit* records, const AABB* bounds, uint32_t count, float radius,
                        ParticleCollisionHit& out)
{
    const float shrink = 0.151f * radius;
    const float sweepRadius = std::max(radius - shrink, 1e-6f);
    const float sweepDistance = travel.length + shrink;
    float best = std::numeric_limits<float>::infinity();
    Collider* result = nullptr;
    for (uint32_t r = 0; r < count; ++r)
    {
        if (records[r].shape == nullptr || !BoxesOverlap(bounds[r], particleBox))
            continue;
        px::PxSweepHit hit;
        if (!ShapeSweep(*records[r].shape, travel.start, travel.direction, sweepDistance, sweepRadius,
                        px::HitFlag_Position | px::HitFlag_Normal | px::HitFlag_Distance | px::HitFlag_MTD, hit))
            continue;
        Vector3f normal = FromKit(hit.normal);
        if (!std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z))
        {
            const Vector3f away = FromKit(hit.position) - bounds[r].center;
            const float length = Magnitude(away);
            normal = length > 1e-5f ? away / length : Vector3f(0.0f, 0.0f, 1.0f);
        }
        const float d = hit.distance - shrink;
        if (!(d < best))
            continue;
        Collider* collider = static_cast<Collider*>(records[r].shape->userData);
        if (collider == nullptr || collider->GetIsTrigger())
            continue;
        Rigidbody* body = collider->GetAttachedRigidbody();
        out.collider = collider->GetInstanceID();
        out.bodyOwner = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
        out.start = travel.start;
        out.direction = travel.direction;
        out.normal = normal;
        if (hit.distance > 0.0f)
        {
            out.point = travel.start + travel.direction * d;
            best = d;
            result = collider;
            continue;
        }
        if (hit.distance == 0.0f)
            return nullptr;
        out.point = travel.start - out.normal * d;
        out.normal = -out.normal;
        return collider;
    }
    return result;
}

bool SweepParticleAny(const Travel& travel, const AABB& particleBox, const px::PxOverlapHit* records, const AABB* bounds, uint32_t count, float radius)
{
    for (uint32_t r = 0; r < count; ++r)
    {
        if (records[r].shape == nullptr || !BoxesOverlap(bounds[r], particleBox))
            continue;
        px::PxSweepHit hit;
        if (ShapeSweep(*records[r].shape, travel.start, travel.direction, travel.length, radius, 0, hit))
            return true;
    }
    return false;
}
} // namespace

// ---- gathering ----

CollectBroadphaseTerrain::CollectBroadphaseTerrain(px::PxOverlapHit* out, uint32_t size, int32_t layerMask, int32_t triggerRule)
    : CastFilter(px::PxQueryHitType::Touch, layerMask, triggerRule), heightFields(kMemTempAlloc), records(out), capacity(size)
{
    heightFields.reserve(size);
}

px::PxQueryHitType CollectBroadphaseTerrain::preFilter(const px::PxFilterData& filterData, const px::PxShape* shape, const px::PxRigidActor* actor,
                                                       uint16_t& hitFlags)
{
    if (CastFilter::preFilter(filterData, shape, actor, hitFlags) == px::PxQueryHitType::None)
        return px::PxQueryHitType::None;
    px::PxOverlapHit hit;
    hit.actor = const_cast<px::PxRigidActor*>(actor);
    hit.shape = const_cast<px::PxShape*>(shape);
    hit.faceIndex = UINT32_MAX;
    if (shape->getGeometryType() == px::GeometryType::HeightField)
    {
        if (heightFields.size() < capacity)
            heightFields.push_back(hit);
    }
    else if (count < capacity)
        records[count++] = hit;
    // Nothing for the kit to test: the bounds were the question.
    return px::PxQueryHitType::None;
}

uint32_t CollectBroadphaseTerrain::Finish()
{
    const uint32_t n = std::min<uint32_t>(count + uint32_t(heightFields.size()), capacity);
    for (uint32_t i = 0; i < heightFields.size(); ++i)
        records[n - 1 - i] = heightFields[i];
    return n;
}

uint32_t GatherShapesInBox(px::PxScene& scene, const AABB& box, uint32_t capacity, px::PxOverlapHit* records, int32_t layerMask, bool includeDynamic,
                           int32_t triggerRule)
{
    CollectBroadphaseTerrain filter(records, capacity, layerMask, triggerRule);
    px::PxOverlapBuffer nothing;
    const uint16_t kinds = px::QueryFlag_Static | (includeDynamic ? px::QueryFlag_Dynamic : 0);
    scene.overlap(px::PxBoxGeometry(ToKit(box.extent)), px::Pose(ToKit(box.center)), nothing, px::PxQueryFilterData(uint16_t(kinds | px::QueryFlag_Prefilter)),
                  &filter);
    return filter.Finish();
}

AABB ShapeWorldBounds(const px::PxRigidActor& actor, const px::PxShape& shape)
{
    const px::Bounds3 b = px::PxGeometryQuery::getWorldBounds(shape.getGeometry().any(), actor.getGlobalPose() * shape.getLocalPose(), 1.0f);
    const Vector3f extent = FromKit((b.maximum - b.minimum) * 0.5f) + Vector3f(kBoxMargin, kBoxMargin, kBoxMargin);
    return AABB(FromKit((b.minimum + b.maximum) * 0.5f), extent);
}

void AddCollisionForce(Rigidbody& body, const Vector3f& force, const Vector3f& point)
{
    if (!body.IsInScene() || force == Vector3f(0.0f, 0.0f, 0.0f))
        return;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SyncTransforms();
    px::PxRigidDynamic* actor = body.GetActor();
    if (actor == nullptr || body.GetIsKinematic())
        return;
    // A force at a point is the force at the centre of mass and the torque of its lever.
    const px::Vec3 center = (actor->getGlobalPose() * actor->getCMassLocalPose()).p;
    body.AddForce(force, 0);
    actor->addTorque((ToKit(point) - center).cross(ToKit(force)), px::ForceMode::Force, true);
}

// ---- IRaycast ----

int32_t PhysXRaycast::GetPhysicsSceneHandle(GameObject& gameObject) const
{
    PhysicsScene* scene = GetPhysicsSceneFromGameObject(gameObject);
    return scene != nullptr ? scene->GetHandle() : kInvalidPhysicsSceneHandle;
}

bool PhysXRaycast::Raycast(int32_t scene, const Ray& ray, float distance, int32_t layerMask)
{
    return PhysicsQuery::RaycastTest(scene, ray, distance, layerMask, kQueryTriggerUseGlobal);
}

bool PhysXRaycast::Raycast(int32_t scene, const Ray& ray, int32_t layerMask, int32_t triggerRule, RaycastHit& hit, float maxDistance)
{
    return PhysicsQuery::Raycast(scene, ray, hit, layerMask, triggerRule, maxDistance);
}

void PhysXRaycast::RaycastAll(int32_t scene, const Ray& ray, int32_t layerMask, int32_t triggerRule, dynamic_array<RaycastHit>& hits, float maxDistance)
{
    const dynamic_array<RaycastHit> found = PhysicsQuery::RaycastAll(scene, ray, layerMask, triggerRule, maxDistance);
    hits.insert(hits.end(), found.begin(), found.end());
}

GameObject* PhysXRaycast::GetHitGameObject(const RaycastHit& hit)
{
    Object* object = Object::IDToPointer(hit.collider);
    if (object == nullptr || !object->Is<Collider>())
        return nullptr;
    Collider& collider = *static_cast<Collider*>(object);
    if (Rigidbody* body = collider.GetAttachedRigidbody())
        return body->GetGameObjectPtr();
    return collider.GetGameObjectPtr();
}

void PhysXRaycast::BatchParticleCollision(int32_t handle, const Vector4f& step, const dynamic_array<ParticleSweepPacket>& packets, uint32_t particleCount,
                                          const ParticleCollisionParams& params, dynamic_array<ParticleCollisionHit>& hits,
                                          dynamic_array<ParticleCollisionForce>& forces)
{
    PhysicsScene* scene = GetPhysicsScene(handle);
    if (scene == nullptr || scene->GetKitScene() == nullptr || params.maxShapes < 1 || packets.empty())
        return;
    const AABB box = UnionBox(packets);
    const uint32_t capacity = uint32_t(params.maxShapes);
    dynamic_array<px::PxOverlapHit> records(capacity, kMemTempAlloc);
    dynamic_array<AABB> bounds(capacity, kMemTempAlloc);
    const uint32_t n = GatherShapesInBox(*scene->GetKitScene(), box, capacity, records.data(), params.layerMask, params.collideWithDynamic, kQueryTriggerUseGlobal);
    for (uint32_t r = 0; r < n; ++r)
        bounds[r] = ShapeWorldBounds(*records[r].actor, *records[r].shape);

    // A force divides by the step time: without a usable one there is no force.
    const float stepTime = step.x;
    const bool pushes = IsWorldPlaying() && params.colliderForce > 0.0f && std::isfinite(stepTime) && stepTime > 0.0f;
    for (const ParticleSweepPacket& packet : packets)
    {
        const PacketBoxes boxes(packet);
        bool near = false;
        for (uint32_t r = 0; r < n && !near; ++r)
            near = boxes.AnyOverlaps(bounds[r]);
        if (!near)
            continue;
        for (int i = 0; i < 4; ++i)
        {
            if (packet.index[i] < 0 || uint32_t(packet.index[i]) >= particleCount)
                continue;
            const Travel travel = TravelOf(packet, i, Vector3f(0.0f, 0.0f, 0.0f));
            ParticleCollisionHit hit;
            hit.particleIndex = packet.index[i];
            Collider* collider = SweepParticle(travel, boxes.Lane(i), records.data(), bounds.data(), n, packet.radius[i], hit);
            if (collider == nullptr)
                continue;
            hits.push_back(hit);
            Rigidbody* body = collider->GetAttachedRigidbody();
            if (!pushes || body == nullptr || body->GetIsKinematic())
                continue;
            const Vector3f velocity = (Vector3f(packet.endX[i], packet.endY[i], packet.endZ[i]) - travel.start) / stepTime;
            const float speed = Magnitude(velocity);
            const Vector3f unit = speed > 0.0f ? velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
            float f = params.colliderForce;
            if (params.multiplyByAngle)
                f *= std::max(0.0f, -Dot(unit, hit.normal));
            if (params.multiplyBySpeed)
                f *= speed;
            if (params.multiplyBySize)
                f *= packet.radius[i] * packet.radius[i] * packet.radius[i] * kSphereVolumeFactor;
            forces.push_back(ParticleCollisionForce{unit * f, hit.point, body});
        }
    }
}

void PhysXRaycast::ApplyCollisionForces(const dynamic_array<ParticleCollisionForce>& forces)
{
    for (const ParticleCollisionForce& f : forces)
        if (f.body != nullptr)
            AddCollisionForce(*f.body, f.force, f.point);
}

void PhysXRaycast::BatchParticleOverlap(dynamic_array<ParticleOverlapPacket>& packets, Collider* const* colliders, uint32_t colliderCount)
{
    if (packets.empty() || colliders == nullptr)
        return;
    const AABB box = UnionBox(packets);
    dynamic_array<px::PxOverlapHit> records(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    for (uint32_t c = 0; c < colliderCount; ++c)
    {
        Collider* collider = colliders[c];
        if (collider == nullptr || collider->GetGameObjectPtr() == nullptr || !collider->GetGameObject().IsActiveInHierarchy() || collider->GetShape() == nullptr)
            continue;
        px::PxShape& shape = *collider->GetShape();
        const AABB b = ShapeWorldBounds(*shape.getActor(), shape);
        if (!BoxesOverlap(b, box))
            continue;
        px::PxOverlapHit record;
        record.actor = shape.getActor();
        record.shape = &shape;
        records.push_back(record);
        bounds.push_back(b);
    }
    if (records.empty())
        return;
    const uint32_t n = uint32_t(records.size());
    for (ParticleOverlapPacket& packet : packets)
    {
        const PacketBoxes boxes(packet);
        bool near = false;
        for (uint32_t r = 0; r < n && !near; ++r)
            near = boxes.AnyOverlaps(bounds[r]);
        if (!near)
            continue;
        for (int i = 0; i < 4; ++i)
            packet.result[i] = SweepParticleAny(TravelOf(packet, i, Vector3f(0.0f, 1.0f, 0.0f)), boxes.Lane(i), records.data(), bounds.data(), n, packet.radius[i]) ? 1 : 0;
    }
}
