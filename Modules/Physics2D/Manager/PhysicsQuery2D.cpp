#include "Modules/Physics2D/Manager/PhysicsQuery2D.h"
#include <algorithm>
#include <cmath>
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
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
    maxNormalAngle = !std::isfinite(maxNormalAngle) ? kMaxAngle : maxNormalAngle < 0.0f ? 0.0f : std::min(maxNormalAngle, kMaxAngle);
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
