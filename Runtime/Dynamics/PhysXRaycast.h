#pragma once
// The process's IRaycast: rays for cameras and particle systems, and the particles' batched
// sweeps, overlaps and collision forces. Stateless; made when physics starts.
#include "Host/Physics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Interfaces/IRaycast.h"

class PhysXRaycast : public IRaycast
{
public:
    int32_t GetPhysicsSceneHandle(GameObject& gameObject) const override;
    bool Raycast(int32_t scene, const Ray& ray, float distance, int32_t layerMask) override;

    void BatchParticleCollision(int32_t scene, const Vector4f& step, const dynamic_array<ParticleSweepPacket>& packets, uint32_t particleCount,
                                const ParticleCollisionParams& params, dynamic_array<ParticleCollisionHit>& hits,
                                dynamic_array<ParticleCollisionForce>& forces) override;
    void ApplyCollisionForces(const dynamic_array<ParticleCollisionForce>& forces) override;
    void BatchParticleOverlap(dynamic_array<ParticleOverlapPacket>& packets, Collider* const* colliders, uint32_t colliderCount) override;
    bool Raycast(int32_t scene, const Ray& ray, int32_t layerMask, int32_t triggerRule, RaycastHit& hit, float maxDistance) override;
    void RaycastAll(int32_t scene, const Ray& ray, int32_t layerMask, int32_t triggerRule, dynamic_array<RaycastHit>& hits, float maxDistance) override;
    GameObject* GetHitGameObject(const RaycastHit& hit) override;
};

// Gathers shapes by their bounding volumes alone: the kit is told to test none of them. Height
// fields go to a list of their own, which takes the last places of the records afterwards.
class CollectBroadphaseTerrain : public CastFilter
{
public:
    CollectBroadphaseTerrain(host::physics::PxOverlapHit* records, uint32_t capacity, int32_t layerMask, int32_t triggerRule);
    host::physics::PxQueryHitType preFilter(const host::physics::PxFilterData& filterData, const host::physics::PxShape* shape,
                                            const host::physics::PxRigidActor* actor, uint16_t& hitFlags) override;
    // Copies the height fields over the end of the records; the number of records.
    uint32_t Finish();

    dynamic_array<host::physics::PxOverlapHit> heightFields;
    host::physics::PxOverlapHit* records;
    uint32_t capacity;
    uint32_t count = 0;
};

uint32_t GatherShapesInBox(host::physics::PxScene& scene, const AABB& box, uint32_t capacity, host::physics::PxOverlapHit* records, int32_t layerMask,
                           bool includeDynamic, int32_t triggerRule);
// The shape's world box, each extent 1e-5 larger.
AABB ShapeWorldBounds(const host::physics::PxRigidActor& actor, const host::physics::PxShape& shape);
// Pushes a body at a point in force mode Force; bodies out of their scene, kinematic bodies and
// zero forces are left alone.
void AddCollisionForce(Rigidbody& body, const Vector3f& force, const Vector3f& point);
