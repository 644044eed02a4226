#include "Modules/Physics2D/Manager/PhysicsQuery2D.h"
#include <algorithm>
#include <cmath>
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr float kMaxAngle = 359.9999f;
constexpr float kInfiniteRayLength = 100000.0f;
constexpr float kMinimumRayLengthSquared = 1.4210855e-14f;
constexpr float kFloatMax = 3.4028235e38f;

bool QueriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings == nullptr || settings->GetQueriesHitTriggers();
}

float DepthOf(const Collider2D& collider) { return static_cast<Transform*>(collider.GetGameObject().QueryTransform())->GetPosition().z; }

bool InRange(float value, float lo, float hi, bool outside)
{
    const bool inside = value >= lo && value <= hi;
    return outside ? !inside : inside;
}

// The rules every query applies to a fixture before its exact test.
bool PassesFilter(const b2Fixture& fixture, const ContactFilter2D& filter, const Collider2D* ignore)
{
    if (fixture.IsSensor() && !(filter.useTriggers && QueriesHitTriggers()))
        return false;
    const Collider2D* collider = static_cast<const Collider2D*>(fixture.m_userData);
    if (collider == nullptr || collider == ignore)
        return false;
    if (filter.useLayerMask && (filter.layerMask & (1 << (collider->GetGameObject().GetLayer() & 31))) == 0)
        return false;
    if (filter.useDepth && !InRange(DepthOf(*collider), filter.minDepth, filter.maxDepth, filter.useOutsideDepth))
        return false;
    return true;
}

bool PassesNormalAngle(const b2Vec2& normal, const ContactFilter2D& filter)
{
    if (!filter.useNormalAngle)
        return true;
    float angle = std::atan2(normal.y, normal.x) * 57.29578f;
    angle -= kMaxAngle * std::floor(angle / kMaxAngle);
    return InRange(angle, filter.minNormalAngle, filter.maxNormalAngle, filter.useOutsideNormalAngle);
}

bool SceneIsQueryable(PhysicsScene2D* scene) { return scene != nullptr && !IsEmpty(*scene); }

class RaycastQuery : public b2RayCastCallback
{
public:
    // With `nearestOnly` the ray is shortened to each hit: the first hit is all that is kept.
    RaycastQuery(const ContactFilter2D& filter, const Collider2D* ignore, const b2Vec2& origin, dynamic_array<RaycastHit2D>& hits, bool nearestOnly)
        : m_Filter(filter), m_Ignore(ignore), m_Origin(origin), m_Hits(hits), m_NearestOnly(nearestOnly)
    {
    }

    float ReportFixture(b2Fixture* fixture, b2Vec2 point, b2Vec2 normal, float fraction) override
    {
        if (!PassesFilter(*fixture, m_Filter, m_Ignore) || !PassesNormalAngle(normal, m_Filter))
            return -1.0f;
        RaycastHit2D hit;
        hit.centroid = hit.point = Vector2f(point.x, point.y);
        hit.normal = Vector2f(normal.x, normal.y);
        hit.distance = fraction > 0.0f ? b2Distance(m_Origin, point) : 0.0f;
        hit.fraction = fraction;
        hit.collider = static_cast<Collider2D*>(fixture->m_userData)->GetInstanceID();
        for (RaycastHit2D& existing : m_Hits)
            if (existing.collider == hit.collider)
            {
                if (hit.fraction < existing.fraction)
                    existing = hit;
                return m_NearestOnly ? fraction : 1.0f;
            }
        m_Hits.push_back(hit);
        return m_NearestOnly ? fraction : 1.0f; // otherwise every collider along the ray is wanted
    }

private:
    const ContactFilter2D& m_Filter;
    const Collider2D* m_Ignore;
    b2Vec2 m_Origin;
    dynamic_array<RaycastHit2D>& m_Hits;
    bool m_NearestOnly;
};

class OverlapPointQuery : public b2QueryCallback
{
public:
    OverlapPointQuery(const ContactFilter2D& filter, const Collider2D* ignore, const b2Vec2& point, dynamic_array<Collider2D*>& results)
        : m_Filter(filter), m_Ignore(ignore), m_Point(point), m_Results(results)
    {
    }

    bool ReportFixture(b2Fixture* fixture) override
    {
        if (!PassesFilter(*fixture, m_Filter, m_Ignore))
            return true;
        Collider2D* collider = static_cast<Collider2D*>(fixture->m_userData);
        if (std::find(m_Results.begin(), m_Results.end(), collider) != m_Results.end())
            return true;
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), m_Point))
            m_Results.push_back(collider);
        return true;
    }

private:
    const ContactFilter2D& m_Filter;
    const Collider2D* m_Ignore;
    b2Vec2 m_Point;
    dynamic_array<Collider2D*>& m_Results;
};
} // namespace

void ContactFilter2D::Normalize()
{
    if (std::isinf(minDepth))
        minDepth = minDepth < 0.0f ? -kFloatMax : kFloatMax;
    if (std::isinf(maxDepth))
        maxDepth = maxDepth < 0.0f ? -kFloatMax : kFloatMax;
    if (minDepth > maxDepth)
        std::swap(minDepth, maxDepth);
    minNormalAngle = !std::isfinite(minNormalAngle) || minNormalAngle < 0.0f ? 0.0f : std::min(minNormalAngle, kMaxAngle);
    maxNormalAngle = !std::isfinite(maxNormalAngle) ? kMaxAngle : maxNormalAngle < 0.0f ? 0.0f
                                                                                        : std::min(maxNormalAngle, kMaxAngle);
    if (minNormalAngle > maxNormalAngle)
        std::swap(minNormalAngle, maxNormalAngle);
}

int Raycast(PhysicsScene2D* scene, const Vector2f& origin, const Vector2f& direction, float distance, const ContactFilter2D& filterIn,
            const Collider2D* ignore, bool startInColliders, dynamic_array<RaycastHit2D>& results, int maximum)
{
    results.clear();
    if (maximum <= 0)
        return 0;
    AutoSyncPhysics2DTransforms();
    if (!SceneIsQueryable(scene))
        return 0;
    ContactFilter2D filter = filterIn;
    filter.Normalize();

    b2Vec2 dir(direction.x, direction.y);
    dir.Normalize();
    const bool infinite = std::isinf(distance);
    const float length = infinite ? kInfiniteRayLength : distance;
    const b2Vec2 start(origin.x, origin.y);
    b2Vec2 end = start + length * dir;
    if (!std::isfinite(end.x) || !std::isfinite(end.y))
        end = start + kInfiniteRayLength * dir;
    const float rayLengthSquared = b2DistanceSquared(start, end);

    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (startInColliders || (settings != nullptr && settings->GetQueriesStartInColliders()))
    {
        dynamic_array<Collider2D*> inside(kMemTempAlloc);
        OverlapPoint(scene, origin, filter, ignore, inside);
        b2Vec2 back = start - end;
        if (rayLengthSquared > kMinimumRayLengthSquared)
            back.Normalize();
        else
            back.SetZero();
        for (Collider2D* collider : inside)
        {
            RaycastHit2D hit;
            hit.centroid = hit.point = origin;
            hit.normal = Vector2f(back.x, back.y);
            hit.collider = collider->GetInstanceID();
            hits.push_back(hit);
        }
    }
    if (rayLengthSquared > kMinimumRayLengthSquared)
    {
        RaycastQuery query(filter, ignore, start, hits, maximum == 1);
        scene->world->RayCast(&query, start, end);
    }
    if (hits.size() > 1)
        std::sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    const int count = std::min(maximum, int(hits.size()));
    for (int i = 0; i < count; ++i)
    {
        RaycastHit2D hit = hits[size_t(i)];
        if (infinite)
            hit.fraction *= kInfiniteRayLength;
        results.push_back(hit);
    }
    return count;
}

RaycastHit2D RaycastSingle(int32_t handle, const Vector2f& origin, const Vector2f& direction, float distance, const ContactFilter2D& filter)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (manager != nullptr && Raycast(manager->FindPhysicsScene(handle), origin, direction, distance, filter, nullptr, false, hits, 1) == 1)
        return hits[0];
    return RaycastHit2D();
}

int OverlapPoint(PhysicsScene2D* scene, const Vector2f& point, const ContactFilter2D& filterIn, const Collider2D* ignore, dynamic_array<Collider2D*>& results)
{
    results.clear();
    AutoSyncPhysics2DTransforms();
    if (!SceneIsQueryable(scene))
        return 0;
    ContactFilter2D filter = filterIn;
    filter.Normalize();
    const b2Vec2 p(point.x, point.y);
    b2AABB box;
    box.lowerBound = box.upperBound = p;
    OverlapPointQuery query(filter, ignore, p, results);
    scene->world->QueryAABB(&query, box);
    if (results.size() > 1)
        std::stable_sort(results.begin(), results.end(), [](const Collider2D* a, const Collider2D* b) { return DepthOf(*a) < DepthOf(*b); });
    return int(results.size());
}

int GetRayIntersection(PhysicsScene2D* scene, const Vector3f& origin, const Vector3f& directionIn, float distance, int32_t layerMask,
                       dynamic_array<RaycastHit2D>& results)
{
    results.clear();
    const float length = std::isinf(distance) ? kInfiniteRayLength : distance;
    const float magnitude = Magnitude(directionIn);
    if (magnitude <= 0.0f)
        return 0;
    const Vector3f direction = directionIn / magnitude;
    const Vector3f end = origin + direction * length;
    if (std::fabs(end.z - origin.z) <= 0.000001f)
        return 0;

    ContactFilter2D filter;
    filter.useTriggers = QueriesHitTriggers();
    filter.useLayerMask = true;
    filter.layerMask = layerMask;
    filter.useDepth = true;
    filter.minDepth = std::min(origin.z, end.z);
    filter.maxDepth = std::max(origin.z, end.z);
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Raycast(scene, Vector2f(origin.x, origin.y), Vector2f(end.x - origin.x, end.y - origin.y), std::sqrt((end.x - origin.x) * (end.x - origin.x) + (end.y - origin.y) * (end.y - origin.y)),
            filter, nullptr, true, hits, 1 << 30);

    struct Candidate
    {
        RaycastHit2D hit;
        Collider2D* collider;
        float depth;
    };
    dynamic_array<Candidate> candidates(kMemTempAlloc);
    for (const RaycastHit2D& hit : hits)
        if (Collider2D* collider = static_cast<Collider2D*>(Object::IDToPointer(hit.collider)))
            candidates.push_back(Candidate{hit, collider, DepthOf(*collider)});
    const bool towardLargerZ = end.z > origin.z;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const Candidate& a, const Candidate& b) { return towardLargerZ ? a.depth < b.depth : a.depth > b.depth; });
    for (const Candidate& c : candidates)
    {
        const Plane plane(Vector3f(0.0f, 0.0f, towardLargerZ ? 1.0f : -1.0f), towardLargerZ ? -c.depth : c.depth);
        float t = 0.0f;
        if (std::fabs(direction.z) <= 0.000001f || !IntersectRayPlane(Ray(origin, direction), plane, t) || t <= 0.0f)
            continue;
        const Vector3f at = origin + direction * t;
        if (!c.collider->OverlapPoint(Vector2f(at.x, at.y)))
            continue;
        RaycastHit2D hit = c.hit;
        hit.point = Vector2f(at.x, at.y);
        hit.distance = t;
        hit.fraction = std::isinf(distance) ? t : t / distance;
        results.push_back(hit);
    }
    return int(results.size());
}

// ---- particles ----

namespace
{
struct ParticleCandidate
{
    b2AABB box;
    b2Fixture* fixture;
    int32_t childIndex;
    bool slots[4];
};

class ParticleCandidateQuery : public b2QueryProxyCallback
{
public:
    ParticleCandidateQuery(const ParticleCollisionSettings2D& settings, dynamic_array<ParticleCandidate>& candidates)
        : m_Settings(settings), m_Candidates(candidates)
    {
    }
    bool ReportProxy(b2FixtureProxy* proxy) override
    {
        b2Fixture* fixture = proxy->fixture;
        const Collider2D* collider = static_cast<const Collider2D*>(fixture->m_userData);
        if (fixture->IsSensor() || collider == nullptr)
            return true;
        if (fixture->GetBody()->GetType() == b2_dynamicBody && !m_Settings.collideWithDynamicBodies)
            return true;
        if ((m_Settings.layerMask & (1 << (collider->GetGameObject().GetLayer() & 31))) == 0)
            return true;
        m_Candidates.push_back(ParticleCandidate{proxy->aabb, fixture, proxy->childIndex, {false, false, false, false}});
        return int32_t(m_Candidates.size()) < m_Settings.maxCandidates;
    }

private:
    const ParticleCollisionSettings2D& m_Settings;
    dynamic_array<ParticleCandidate>& m_Candidates;
};

bool Overlaps(const b2AABB& a, const b2AABB& b)
{
    return a.lowerBound.x <= b.upperBound.x && b.lowerBound.x <= a.upperBound.x && a.lowerBound.y <= b.upperBound.y && b.lowerBound.y <= a.upperBound.y;
}
} // namespace

void FindParticleCollisions(PhysicsScene2D* scene, float timeStep, const ParticleBlock2D* blocks, int32_t particleCount,
                            const ParticleCollisionSettings2D& settings, dynamic_array<ParticleCollision2D>& collisions,
                            dynamic_array<ForceAtPoint2D>& forces)
{
    if (!SceneIsQueryable(scene) || settings.maxCandidates <= 0 || particleCount <= 0)
        return;
    const int32_t blockCount = (particleCount + 3) / 4;

    // One box around every particle's sweep, grown by the largest radius.
    b2AABB all;
    all.lowerBound = b2Vec2(kFloatMax, kFloatMax);
    all.upperBound = b2Vec2(-kFloatMax, -kFloatMax);
    float largest = 0.0f;
    for (int32_t b = 0; b < blockCount; ++b)
        for (int s = 0; s < 4; ++s)
        {
            const ParticleBlock2D& block = blocks[b];
            all.lowerBound = b2Min(all.lowerBound, b2Min(b2Vec2(block.startX[s], block.startY[s]), b2Vec2(block.endX[s], block.endY[s])));
            all.upperBound = b2Max(all.upperBound, b2Max(b2Vec2(block.startX[s], block.startY[s]), b2Vec2(block.endX[s], block.endY[s])));
            largest = std::max(largest, block.radius[s]);
        }
    const b2Vec2 grow(largest + 0.00001f, largest + 0.00001f);
    all.lowerBound -= grow;
    all.upperBound += grow;

    dynamic_array<ParticleCandidate> candidates(kMemTempAlloc);
    ParticleCandidateQuery query(settings, candidates);
    scene->world->QueryProxies(&query, all);
    if (candidates.empty())
        return;

    const b2SolverTuning& tuning = b2GetSolverTuning();
    for (int32_t b = 0; b < blockCount; ++b)
    {
        const ParticleBlock2D& block = blocks[b];
        float blockRadius = 0.0f;
        for (int s = 0; s < 4; ++s)
            blockRadius = std::max(blockRadius, block.radius[s]);
        for (ParticleCandidate& c : candidates)
            for (int s = 0; s < 4; ++s)
            {
                b2AABB swept;
                swept.lowerBound = b2Min(b2Vec2(block.startX[s], block.startY[s]), b2Vec2(block.endX[s], block.endY[s])) - b2Vec2(blockRadius, blockRadius);
                swept.upperBound = b2Max(b2Vec2(block.startX[s], block.startY[s]), b2Vec2(block.endX[s], block.endY[s])) + b2Vec2(blockRadius, blockRadius);
                c.slots[s] = Overlaps(swept, c.box);
            }

        for (int s = 0; s < 4; ++s)
        {
            const float radius = block.radius[s];
            if (block.index[s] >= particleCount || radius <= 0.0001f)
                continue;
            const b2Vec2 start(block.startX[s], block.startY[s]), end(block.endX[s], block.endY[s]);
            b2CircleShape circle;
            circle.m_radius = radius;
            const ParticleCandidate* winner = nullptr;
            float earliest = 2.0f;
            for (const ParticleCandidate& c : candidates)
            {
                if (!c.slots[s])
                    continue;
                b2TOIInput input;
                input.proxyA.Set(&circle, 0);
                input.proxyB.Set(c.fixture->GetShape(), c.childIndex);
                input.sweepA.localCenter.SetZero();
                input.sweepA.c0 = start;
                input.sweepA.c = end;
                input.sweepA.a0 = input.sweepA.a = 0.0f;
                input.sweepA.alpha0 = 0.0f;
                const b2Transform& xf = c.fixture->GetBody()->GetTransform();
                input.sweepB.localCenter.SetZero();
                input.sweepB.c0 = input.sweepB.c = xf.p;
                input.sweepB.a0 = input.sweepB.a = c.fixture->GetBody()->GetAngle();
                input.sweepB.alpha0 = 0.0f;
                input.tMax = 1.0f;
                b2TOIOutput output;
                b2TimeOfImpact(&output, &input);
                if ((output.state == b2TOIOutput::e_overlapped || output.state == b2TOIOutput::e_touching) && output.t <= earliest)
                {
                    earliest = output.t;
                    winner = &c;
                }
            }
            if (winner == nullptr)
                continue;

            b2Vec2 impact = start + earliest * (end - start);
            b2Fixture probe;
            probe.m_shape = &circle;
            probe.m_body = winner->fixture->GetBody();
            b2Contact* contact = b2Contact::Create(&probe, 0, winner->fixture, winner->childIndex, &scene->world->GetBlockAllocator());
            if (contact == nullptr)
                continue;
            b2Transform circleXf;
            circleXf.Set(impact, 0.0f);
            const bool circleIsA = contact->GetFixtureA() == &probe;
            b2Manifold manifold;
            contact->Evaluate(&manifold, circleIsA ? circleXf : winner->fixture->GetBody()->GetTransform(),
                              circleIsA ? winner->fixture->GetBody()->GetTransform() : circleXf);
            contact->GetManifold()->pointCount = 0; // evaluated here only: destroying it wakes nothing
            b2Contact::Destroy(contact, &scene->world->GetBlockAllocator());
            if (manifold.pointCount < 1)
                continue;
            b2WorldManifold world;
            world.Initialize(&manifold, circleIsA ? circleXf : winner->fixture->GetBody()->GetTransform(), circleIsA ? radius : winner->fixture->GetShape()->m_radius,
                             circleIsA ? winner->fixture->GetBody()->GetTransform() : circleXf, circleIsA ? winner->fixture->GetShape()->m_radius : radius);
            // The manifold's normal points from A to B: turn it toward the particle.
            const b2Vec2 normal = circleIsA ? -world.normal : world.normal;
            const b2Vec2 uncorrected = impact;
            const float separation = world.separations[0];
            if (separation < 1.1920929e-6f)
            {
                const float push = b2Clamp((separation + b2_linearSlop) * tuning.baumgarte, -tuning.maxLinearCorrection, 0.0f);
                impact -= push * normal;
            }

            const b2Vec2 delta = end - start;
            const float length = delta.Length();
            const b2Vec2 unit = length > 0.00001f ? (1.0f / length) * delta : b2Vec2(0.0f, 0.0f);
            const Collider2D& collider = *static_cast<const Collider2D*>(winner->fixture->m_userData);
            Rigidbody2D* rb = collider.GetAttachedRigidbody(false);
            ParticleCollision2D record;
            record.particleIndex = block.index[s];
            record.start = Vector3f(start.x, start.y, block.depth[s]);
            record.displacement = Vector3f(unit.x, unit.y, 0.0f);
            record.normal = Vector3f(normal.x, normal.y, 0.0f);
            record.impact = Vector3f(impact.x, impact.y, block.depth[s]);
            record.colliderID = collider.GetInstanceID();
            record.rigidbodyID = rb != nullptr ? rb->GetInstanceID() : collider.GetInstanceID();
            collisions.push_back(record);

            if (rb == nullptr || rb->GetBodyType() != kRigidbodyDynamic || !IsWorldPlaying() || settings.colliderForce <= 0.0f)
                continue;
            const b2Vec2 velocity = timeStep > 0.0f ? (1.0f / timeStep) * delta : b2Vec2(0.0f, 0.0f);
            const float speed = velocity.Length();
            const b2Vec2 direction = speed > 0.0f ? (1.0f / speed) * velocity : b2Vec2(0.0f, 0.0f);
            float amount = settings.colliderForce;
            if (settings.forceByAngle)
                amount *= std::max(-b2Dot(direction, normal), 0.0f);
            if (settings.forceBySpeed)
                amount *= speed;
            if (settings.forceBySize)
                amount *= 3.14159265f * radius * radius;
            const b2Vec2 at = uncorrected - radius * normal;
            forces.push_back(ForceAtPoint2D{Vector3f(direction.x * amount, direction.y * amount, 0.0f), Vector3f(at.x, at.y, 0.0f), rb});
        }
    }
}

void TestParticlesInColliders(ParticleTestBlock2D* blocks, int32_t particleCount, Collider2D* const* colliders, int32_t colliderCount)
{
    for (int32_t p = 0; p < particleCount; ++p)
    {
        ParticleTestBlock2D& block = blocks[p / 4];
        const int s = p % 4;
        const b2Vec2 a(block.ax[s], block.ay[s]), b(block.bx[s], block.by[s]);
        for (int32_t c = 0; c < colliderCount; ++c)
        {
            const Collider2D* collider = colliders[c];
            if (collider == nullptr || collider->GetIsTrigger())
                continue;
            bool inside = false;
            for (const b2Fixture* fixture : collider->GetFixtures())
            {
                const b2Transform& xf = fixture->GetBody()->GetTransform();
                b2RayCastInput input{a, b, 1.0f};
                b2RayCastOutput output;
                if (fixture->GetShape()->TestPoint(xf, a) || fixture->GetShape()->RayCast(&output, input, xf, 0))
                {
                    inside = true;
                    break;
                }
            }
            if (inside)
            {
                block.result[s] = 1;
                break;
            }
        }
    }
}
