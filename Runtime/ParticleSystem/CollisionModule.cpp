// Particles meeting planes and the physics worlds: finding the hits of a range (planes, batched
// world sweeps within the query budget, the voxel cache for the rest) and resolving them.
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Math/Random.h"
#include "Runtime/ParticleSystem/ParticleCollisionCache.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
constexpr int32_t kCollisionPlanes = 0;
constexpr int32_t kCollision3D = 0;

// The plane scaled to a unit normal; a normal of tiny components becomes up.
void NormalizePlane(Vector3f& n, float& d)
{
    for (int a = 0; a < 3; ++a)
        if (std::fabs(n[a]) <= 1e-5f)
            n[a] = 0.0f;
    const float length = Magnitude(n);
    if (length == 0.0f)
    {
        n = Vector3f(0, 1, 0);
        return;
    }
    n = n / length;
    d = d / length;
}

Vector3f Column(const ParticleFloats* columns, size_t i) { return Vector3f(columns[0][i], columns[1][i], columns[2][i]); }

Vector3f TotalVelocity(const ParticleBuffer& p, size_t i)
{
    Vector3f v = Column(p.velocity, i) + Column(p.animatedVelocity, i);
    if (p.hasSpeedModifier)
        v = v * p.speedModifier[i];
    return v;
}

float CollisionSize(const ParticleBuffer& p, size_t i)
{
    const ParticleFloats* sizes = p.hasCurrentSize ? p.currentSize : p.size;
    float s = sizes[0][i];
    if (p.hasSize3D)
        s = std::max(std::max(s, sizes[1][i]), sizes[2][i]);
    return s;
}

Vector3f ToLocalNormal(const Matrix4x4f& worldToLocal, const Vector3f& n)
{
    const Vector3f local = worldToLocal.MultiplyVector3(n);
    const float q = SqrMagnitude(local);
    return q > 1e-30f ? local / std::sqrt(q) : Vector3f(0, 0, 1);
}

} // namespace

// Where the world hits come from: a 3D kit, a 2D world or nothing.
struct ParticleWorldQuery
{
    IRaycast* raycast = nullptr;
    IPhysics2D* physics2D = nullptr;
    int32_t scene = -1;
    bool Exists() const { return raycast != nullptr || physics2D != nullptr; }
};

namespace
{
ParticleWorldQuery FindWorldQuery(const CollisionModule& module, ParticleSystem& system)
{
    ParticleWorldQuery query;
    GameObject* go = system.GetGameObjectPtr();
    if (module.collisionMode == kCollision3D)
    {
        // The 3D scene handle comes with the physics module; a kit alone has no scene to sweep.
        if (GetIPhysics() == nullptr)
            return query;
        query.raycast = GetIRaycast();
        if (query.raycast != nullptr && go != nullptr)
            query.scene = query.raycast->GetPhysicsSceneHandle(*go);
    }
    else
    {
        query.physics2D = GetIPhysics2D();
        if (query.physics2D != nullptr && go != nullptr)
            query.scene = query.physics2D->GetPhysicsSceneHandle(*go);
    }
    return query;
}

void Query2D(IPhysics2D& physics, int32_t scene, float dt, const dynamic_array<ParticleQueryBlock>& blocks, uint32_t stop, const ParticleCollisionFilter& filter,
             dynamic_array<ParticleCollisionRecord>& hits, dynamic_array<ForceAtPoint2D>& forces)
{
    dynamic_array<ParticleBlock2D> blocks2D(kMemTempJobAlloc);
    blocks2D.resize_uninitialized(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b)
        for (int k = 0; k < 4; ++k)
        {
            ParticleBlock2D& out = blocks2D[b];
            const ParticleQueryBlock& in = blocks[b];
            out.index[k] = in.index[k];
            out.startX[k] = in.start[0][k], out.startY[k] = in.start[1][k], out.depth[k] = in.start[2][k];
            out.endX[k] = in.end[0][k], out.endY[k] = in.end[1][k];
            out.radius[k] = in.radius[k];
        }
    ParticleCollisionSettings2D settings;
    settings.layerMask = int32_t(filter.layerMask);
    settings.maxCandidates = filter.maxCollisionShapes;
    settings.colliderForce = filter.colliderForce;
    settings.collideWithDynamicBodies = filter.collidesWithDynamic != 0;
    settings.forceBySize = filter.multiplyBySize != 0;
    settings.forceBySpeed = filter.multiplyBySpeed != 0;
    settings.forceByAngle = filter.multiplyByAngle != 0;
    dynamic_array<ParticleCollision2D> found(kMemTempJobAlloc);
    physics.FindParticleCollisions(scene, dt, blocks2D.data(), int32_t(stop), settings, found, forces);
    static_assert(sizeof(ParticleCollision2D) == sizeof(ParticleCollisionRecord), "the same fifteen words");
    for (const ParticleCollision2D& hit : found)
        hits.push_back(ParticleCollisionRecord{uint32_t(hit.particleIndex), hit.start, hit.displacement, hit.normal, hit.impact, hit.colliderID,
                                               hit.rigidbodyID});
}
void Query3D(IRaycast& raycast, int32_t scene, float dt, const dynamic_array<ParticleQueryBlock>& blocks, uint32_t stop, const ParticleCollisionFilter& filter,
             dynamic_array<ParticleCollisionRecord>& hits, dynamic_array<ParticleCollisionForce>& forces)
{
    dynamic_array<ParticleSweepPacket> packets(kMemTempJobAlloc);
    packets.resize_uninitialized(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b)
        for (int k = 0; k < 4; ++k)
        {
            ParticleSweepPacket& out = packets[b];
            const ParticleQueryBlock& in = blocks[b];
            out.index[k] = in.index[k];
            out.startX[k] = in.start[0][k], out.startY[k] = in.start[1][k], out.startZ[k] = in.start[2][k];
            out.endX[k] = in.end[0][k], out.endY[k] = in.end[1][k], out.endZ[k] = in.end[2][k];
            out.radius[k] = in.radius[k];
        }
    ParticleCollisionParams params;
    params.layerMask = int32_t(filter.layerMask);
    params.maxShapes = filter.maxCollisionShapes;
    params.colliderForce = filter.colliderForce;
    params.collideWithDynamic = filter.collidesWithDynamic != 0;
    params.multiplyBySize = filter.multiplyBySize != 0;
    params.multiplyBySpeed = filter.multiplyBySpeed != 0;
    params.multiplyByAngle = filter.multiplyByAngle != 0;
    dynamic_array<ParticleCollisionHit> found(kMemTempJobAlloc);
    raycast.BatchParticleCollision(scene, Vector4f(dt, dt, dt, dt), packets, stop, params, found, forces);
    for (const ParticleCollisionHit& hit : found)
        hits.push_back(
            ParticleCollisionRecord{uint32_t(hit.particleIndex), hit.start, hit.direction, hit.normal, hit.point, hit.collider, hit.bodyOwner});
}
} // namespace

CollisionModule::~CollisionModule() { VX_DELETE(cache, kMemParticles); }

void CollisionModule::ResetRandomState(uint32_t seed) { InitRandomStateX4(random.words, seed); }

void CollisionModule::PrepareUpdate(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, dynamic_array<CollisionPlane>& livePlanes)
{
    if (cache == nullptr && type != kCollisionPlanes && quality >= 1)
        cache = VX_NEW(ParticleCollisionCache, kMemParticles, kMemParticles);
    livePlanes.clear();
    if (type != kCollisionPlanes)
        return;
    for (const PPtr<Transform>& reference : planes)
    {
        Transform* transform = reference.Get();
        if (transform == nullptr)
            continue;
        const Vector3f position = transform->GetPosition();
        Matrix4x4f rotation;
        QuaternionToMatrix(transform->GetRotation(), rotation);
        Vector3f n = rotation.MultiplyVector3(Vector3f(0, 1, 0));
        float d = -Dot(n, position);
        NormalizePlane(n, d);
        livePlanes.push_back(CollisionPlane{n, d, transform->GetInstanceID()});
    }
    // Into the simulation space.
    if (state.moveWithTransform == 1)
        return;
    const Matrix4x4f& m = runtime.worldToLocal;
    for (CollisionPlane& plane : livePlanes)
    {
        Vector3f n = m.MultiplyVector3(plane.normal);
        const Vector3f onPlane = m.MultiplyPoint3(plane.normal * -plane.distance);
        const float length = Magnitude(n);
        n = length > 1e-5f ? n / length : Vector3f(0, 0, 1);
        float d = -Dot(onPlane, n);
        NormalizePlane(n, d);
        plane.normal = n;
        plane.distance = d;
    }
}

void CollisionModule::FindPlaneCollisions(const ParticleBuffer& p, const dynamic_array<CollisionPlane>& planes, size_t first, size_t end,
                                          dynamic_array<ParticleCollisionRecord>& hits) const
{
    const float radiusFactor = radiusScale * 0.5f;
    const float *px = p.position[0].data(), *py = p.position[1].data(), *pz = p.position[2].data();
    const float *vx = p.velocity[0].data(), *vy = p.velocity[1].data(), *vz = p.velocity[2].data();
    const float *ax = p.animatedVelocity[0].data(), *ay = p.animatedVelocity[1].data(), *az = p.animatedVelocity[2].data();
    const float* modifier = p.hasSpeedModifier ? p.speedModifier.data() : nullptr;
    const ParticleFloats* sizes = p.hasCurrentSize ? p.currentSize : p.size;
    const float* sx = sizes[0].data();
    const float* sy = p.hasSize3D ? sizes[1].data() : nullptr;
    const float* sz = p.hasSize3D ? sizes[2].data() : nullptr;
    const CollisionPlane* planeData = planes.data();
    const size_t planeCount = planes.size();
    for (size_t i = first; i < end; ++i)
    {
        float s = sx[i];
        if (sy != nullptr)
            s = std::max(std::max(s, sy[i]), sz[i]);
        const float r = s * radiusFactor;
        const Vector3f position(px[i], py[i], pz[i]);
        for (size_t k = 0; k < planeCount; ++k)
        {
            const CollisionPlane& plane = planeData[k];
            const float distance = plane.normal.x * position.x + plane.normal.y * position.y + plane.normal.z * position.z + plane.distance;
            if (distance > r)
                continue;
            Vector3f v(vx[i] + ax[i], vy[i] + ay[i], vz[i] + az[i]);
            if (modifier != nullptr)
                v = v * modifier[i];
            const float towards = Dot(plane.normal, v);
            if (towards == 0.0f)
                continue;
            const float t = -(distance - r) / towards;
            hits.push_back(ParticleCollisionRecord{uint32_t(i), position, v, plane.normal, position + v * t, plane.transformID, plane.transformID});
            break;
        }
    }
}

void CollisionModule::Update(ParticleSystemUpdateData& data, ParticleBuffer& p, size_t first, size_t end, const float deltaTimes[4])
{
    if (first >= end)
        return;
    p.SetCollisionEventsEnabled(collisionMessages ? 1 : 0);
    const float dt = deltaTimes[0];
    dynamic_array<ParticleCollisionRecord> hits(kMemTempJobAlloc);
    hits.reserve(std::min<size_t>(end - first, 32));
    const bool cached = type != kCollisionPlanes && quality >= 1 && cache != nullptr;
    if (type == kCollisionPlanes)
        FindPlaneCollisions(p, data.collisionPlanes, first, end, hits);
    else if (const ParticleWorldQuery world = FindWorldQuery(*this, *data.system); world.Exists())
        FindWorldCollisions(data, p, world, first, end, dt, hits);
    if (hits.empty())
        return;
    ResolveCollisions(data, p, hits, dt, cached);
    if (p.recordsCollisionEvents)
        p.SortCollisionEvents();
}

void CollisionModule::FindWorldCollisions(ParticleSystemUpdateData& data, const ParticleBuffer& p, const ParticleWorldQuery& world, size_t first, size_t end,
                                          float dt, dynamic_array<ParticleCollisionRecord>& hits)
{
    ParticleCollisionCache* const voxels = quality >= 1 ? cache : nullptr;
    ParticleSystemRuntimeState& r = *data.runtime;
    const bool local = data.state->moveWithTransform != 1;
    const float radiusFactor = radiusScale * 0.5f;
    size_t windowStart = r.queryWindowStart;
    if (windowStart < first || windowStart >= end)
        windowStart = first;
    const size_t budget = size_t(std::max<int64_t>(r.raycastCount, 0));
    const size_t start = voxels != nullptr ? windowStart : first;
    const size_t stop = voxels != nullptr ? std::min(end, windowStart + budget) : end;
    const size_t k = stop - start;
    r.queryWindowStart = windowStart + budget;
    r.raycastCount = budget > k ? int64_t((budget - k + 3) / 4 * 4) : 0;
    if (k > 0)
    {
        dynamic_array<ParticleQueryBlock> blocks(kMemTempJobAlloc);
        blocks.resize_uninitialized((k + 3) / 4);
        for (size_t b = 0; b < blocks.size(); ++b)
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = start + b * 4 + size_t(lane);
                ParticleQueryBlock& block = blocks[b];
                if (i >= stop)
                {
                    // Spare lanes repeat lane 0 and carry an index the back end skips.
                    block.index[lane] = int32_t(stop);
                    for (int a = 0; a < 3; ++a)
                        block.start[a][lane] = block.start[a][0], block.end[a][lane] = block.end[a][0];
                    block.radius[lane] = block.radius[0];
                    continue;
                }
                const Vector3f position = Column(p.position, i);
                const Vector3f displacement = TotalVelocity(p, i) * dt;
                Vector3f a = position - displacement, e = position;
                if (voxels != nullptr)
                {
                    // A fixed four-voxel sweep, so that the result serves the whole voxel.
                    const float q = SqrMagnitude(displacement);
                    e = q <= 1e-30f ? a : a + displacement * (4.0f * voxelSize / std::sqrt(q));
                }
                if (local)
                {
                    a = r.localToWorld.MultiplyPoint3(a);
                    e = r.localToWorld.MultiplyPoint3(e);
                }
                block.index[lane] = int32_t(i);
                for (int c = 0; c < 3; ++c)
                    block.start[c][lane] = a[c], block.end[c][lane] = e[c];
                block.radius[lane] = CollisionSize(p, i) * radiusFactor;
            }
        const ParticleCollisionFilter filter{collidesWith, maxCollisionShapes, colliderForce, uint8_t(quality == 0 && collidesWithDynamic ? 1 : 0),
                                             uint8_t(multiplyColliderForceByParticleSize), uint8_t(multiplyColliderForceByParticleSpeed),
                                             uint8_t(multiplyColliderForceByCollisionAngle)};
        const size_t before = hits.size();
        if (world.raycast != nullptr)
            Query3D(*world.raycast, world.scene, dt, blocks, uint32_t(stop), filter, hits, r.colliderForces);
        else
            Query2D(*world.physics2D, world.scene, dt, blocks, uint32_t(stop), filter, hits, r.colliderForces2D);
        for (size_t h = before; h < hits.size(); ++h)
        {
            ParticleCollisionRecord& hit = hits[h];
            if (local)
            {
                hit.contact = r.worldToLocal.MultiplyPoint3(hit.contact);
                hit.normal = ToLocalNormal(r.worldToLocal, hit.normal);
            }
            if (voxels != nullptr)
                voxels->Store(hit.start, hit.motion, ParticleCollisionCache::Entry{hit.normal, hit.contact, hit.colliderID, hit.bodyID}, voxelSize);
        }
    }
    if (voxels == nullptr)
        return;
    // The particles outside the window are answered from the cache.
    FindCachedCollisions(data, p, first, start, dt, hits);
    FindCachedCollisions(data, p, stop, end, dt, hits);
}

void CollisionModule::FindCachedCollisions(const ParticleSystemUpdateData& data, const ParticleBuffer& p, size_t from, size_t to, float dt,
                                           dynamic_array<ParticleCollisionRecord>& hits) const
{
    if (cache == nullptr)
        return;
    const ParticleSystemRuntimeState& r = *data.runtime;
    const bool local = data.state->moveWithTransform != 1;
    for (size_t i = from; i < to; ++i)
    {
        const Vector3f position = Column(p.position, i);
        Vector3f a = position - TotalVelocity(p, i) * dt, b = position;
        if (local)
        {
            a = r.localToWorld.MultiplyPoint3(a);
            b = r.localToWorld.MultiplyPoint3(b);
        }
        const Vector3f motion = b - a;
        if (const ParticleCollisionCache::Entry* entry = cache->Find(a, motion, voxelSize))
            hits.push_back(ParticleCollisionRecord{uint32_t(i), a, motion, entry->normal, entry->contact, entry->colliderID, entry->bodyID});
    }
}

void CollisionModule::ResolveCollisions(ParticleSystemUpdateData& data, ParticleBuffer& p, const dynamic_array<ParticleCollisionRecord>& hits, float dt, bool cached)
{
    const size_t n = hits.size();
    // Per record: 1 - bounce, energy loss, 1 - dampen, drawn four records at a time.
    dynamic_array<float> values(kMemTempJobAlloc);
    values.resize_uninitialized(((n + 3) / 4) * 12);
    const MinMaxCurve* curves[3] = {&m_Bounce, &m_EnergyLossOnCollision, &m_Dampen};
    for (size_t g = 0; g * 4 < n; ++g)
        for (int c = 0; c < 3; ++c)
        {
            float r[4];
            random.NextFactors(r);
            for (int k = 0; k < 4; ++k)
                values[g * 12 + size_t(c) * 4 + size_t(k)] = curves[c]->Evaluate(0.0f, r[k]);
        }
    auto value = [&](size_t record, int curve) { return values[(record / 4) * 12 + size_t(curve) * 4 + record % 4]; };

    const float minKill2 = minKillSpeed * minKillSpeed, maxKill2 = maxKillSpeed * maxKillSpeed;
    const size_t c0 = p.GetParticleCount();
    const ParticleSystemRuntimeState& runtime = *data.runtime;
    const bool local = data.state->moveWithTransform != 1;
    for (size_t h = n; h-- > 0;)
    {
        const ParticleCollisionRecord& hit = hits[h];
        const size_t i = hit.index;
        const Vector3f n3 = hit.normal;
        Vector3f contact = hit.contact;
        const Vector3f position = Column(p.position, i);
        const Vector3f v = TotalVelocity(p, i);
        if (cached)
        {
            // The cached surface still has to be met within this step.
            const Vector3f step = v * dt;
            const float towards = Dot(n3, step);
            if (towards >= 0.0f || std::fabs(towards) < 1.1920929e-7f)
                continue;
            const Vector3f previous = position - step;
            const float t = -(Dot(n3, previous) - Dot(n3, contact)) / towards;
            if (t < 0.0f || t > 1.0f)
                continue;
            contact = previous + step * t;
        }
        const float bounceLeft = 1.0f - value(h, 0), energyLoss = value(h, 1), dampenLeft = 1.0f - value(h, 2);
        const float age0 = p.agePercent[i];
        float age = age0 + energyLoss * 100.0f;
        const float speed2 = SqrMagnitude(v);
        if (age > 100.0f || speed2 < minKill2 || speed2 > maxKill2)
            age = kParticleKilledAge;
        p.agePercent[i] = age;
        const float a = std::clamp(age * 0.01f, 0.0f, 1.0f);

        const Vector3f w = position - contact;
        const Vector3f mirrored = (w - n3 * (2.0f * Dot(w, n3))) * dampenLeft;
        const Vector3f moved = contact + mirrored - n3 * (bounceLeft * Dot(n3, mirrored));
        const Vector3f reflected = (v - n3 * (2.0f * Dot(v, n3))) * dampenLeft;
        Vector3f u = reflected - n3 * (bounceLeft * Dot(n3, reflected));
        if (p.hasSpeedModifier)
            u = u / p.speedModifier[i];
        for (int c = 0; c < 3; ++c)
        {
            p.position[c][i] = moved[c];
            p.velocity[c][i] = u[c] - p.animatedVelocity[c][i];
        }
        if (age0 > 100.0f)
            continue;
        // Only a particle alive before this collision raises anything.
        for (uint32_t e = 0; e < data.subEmitterCount[kSubEmitterCollision]; ++e)
        {
            EmissionState state = EventEmissionState(uint32_t(data.state->randomSeed) + p.randomSeed[i]);
            TriggerSubEmitter(state, data, p, kSubEmitterCollision, e, i, 0.0f, a / p.invStartLifetime[i], a, a, 0.0f);
        }
        if (p.recordsCollisionEvents && hit.colliderID != 0)
        {
            Vector3f at = contact, normal = n3, velocity = v;
            if (local)
            {
                at = runtime.localToWorld.MultiplyPoint3(at);
                normal = runtime.localToWorld.MultiplyVector3(normal);
                velocity = runtime.localToWorld.MultiplyVector3(velocity);
            }
            p.AddCollisionEvent(ParticleCollisionEvent{{at.x, at.y, at.z}, {normal.x, normal.y, normal.z}, {velocity.x, velocity.y, velocity.z}, hit.colliderID, hit.bodyID});
        }
    }
    p.Resize(c0);
}
