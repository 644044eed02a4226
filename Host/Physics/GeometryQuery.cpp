#include <algorithm>
#include "Host/Physics/ConvexDistance.h"
#include "Host/Physics/Meshes.h"
#include "Host/Physics/Queries.h"
#include "Host/Physics/TriangleWalk.h"

namespace host::physics
{
namespace
{
constexpr float kContactTolerance = 1e-4f;

Bounds3 LocalBounds(const PxGeometry& g)
{
    switch (g.getType())
    {
        case GeometryType::Box:
        {
            Vec3 h = static_cast<const PxBoxGeometry&>(g).halfExtents;
            return {-h, h};
        }
        case GeometryType::Sphere:
        {
            float r = static_cast<const PxSphereGeometry&>(g).radius;
            return {Vec3(-r, -r, -r), Vec3(r, r, r)};
        }
        case GeometryType::Capsule:
        {
            const auto& c = static_cast<const PxCapsuleGeometry&>(g);
            return {Vec3(-c.halfHeight - c.radius, -c.radius, -c.radius), Vec3(c.halfHeight + c.radius, c.radius, c.radius)};
        }
        case GeometryType::ConvexMesh: return static_cast<const PxConvexMeshGeometry&>(g).convexMesh->getLocalBounds();
        case GeometryType::TriangleMesh: return static_cast<const PxTriangleMeshGeometry&>(g).triangleMesh->getLocalBounds();
        case GeometryType::HeightField:
        {
            const auto& h = static_cast<const PxHeightFieldGeometry&>(g);
            const PxHeightField& f = *h.heightField;
            Vec3 a(0, f.getMinHeight() * h.heightScale, 0);
            Vec3 b((f.getNbRows() - 1) * h.rowScale, f.getMaxHeight() * h.heightScale, (f.getNbColumns() - 1) * h.columnScale);
            return {MinVec(a, b), MaxVec(a, b)};
        }
        case GeometryType::Invalid: break;
    }
    return {};
}

bool AcceptAll(const Bounds3&) { return true; }

// ---- rays (local space of the geometry) ----

struct LocalHit
{
    float t;
    Vec3 normal;
    float u = 0, v = 0;
    uint32_t face = UINT32_MAX;
};

bool RaySphere(const Vec3& o, const Vec3& d, float r, float maxT, LocalHit& hit)
{
    float b = o.dot(d), c = o.magnitudeSquared() - r * r;
    if (c <= 0)
        return hit.t = 0, hit.normal = -d, true;
    float disc = b * b - c;
    if (b > 0 || disc < 0)
        return false;
    float t = -b - std::sqrt(disc);
    if (t > maxT)
        return false;
    hit.t = t < 0 ? 0 : t;
    hit.normal = (o + d * hit.t).getNormalized();
    return true;
}

bool RayBox(const Vec3& o, const Vec3& d, const Vec3& h, float maxT, LocalHit& hit)
{
    if (std::fabs(o.x) <= h.x && std::fabs(o.y) <= h.y && std::fabs(o.z) <= h.z)
        return hit.t = 0, hit.normal = -d, true;
    float tEnter = -INFINITY, tExit = INFINITY;
    int axis = 0;
    for (int a = 0; a < 3; ++a)
    {
        if (d[a] == 0)
        {
            if (std::fabs(o[a]) > h[a])
                return false;
            continue;
        }
        float t0 = (-h[a] - o[a]) / d[a], t1 = (h[a] - o[a]) / d[a];
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > tEnter)
            tEnter = t0, axis = a;
        tExit = std::fmin(tExit, t1);
    }
    if (tEnter > tExit || tExit < 0 || tEnter > maxT)
        return false;
    hit.t = tEnter;
    hit.normal = {};
    hit.normal[axis] = d[axis] > 0 ? -1.0f : 1.0f;
    return true;
}

bool RayCapsule(const Vec3& o, const Vec3& d, float r, float hh, float maxT, LocalHit& hit)
{
    auto nearestOnAxis = [&](const Vec3& p) { return Vec3(std::fmax(-hh, std::fmin(hh, p.x)), 0, 0); };
    if ((o - nearestOnAxis(o)).magnitudeSquared() <= r * r)
        return hit.t = 0, hit.normal = -d, true;
    float best = INFINITY;
    // The side: (o.y + t d.y)^2 + (o.z + t d.z)^2 = r^2 with x within the segment.
    float a = d.y * d.y + d.z * d.z, b = o.y * d.y + o.z * d.z, c = o.y * o.y + o.z * o.z - r * r;
    if (a > 0)
    {
        float disc = b * b - a * c;
        if (disc >= 0)
        {
            float t = (-b - std::sqrt(disc)) / a;
            float x = o.x + d.x * t;
            if (t >= 0 && x >= -hh && x <= hh)
                best = t;
        }
    }
    for (float end : {-hh, hh})
    {
        LocalHit cap;
        if (RaySphere(o - Vec3(end, 0, 0), d, r, maxT, cap) && cap.t < best)
            best = cap.t;
    }
    if (!(best <= maxT))
        return false;
    Vec3 p = o + d * best;
    hit.t = best;
    hit.normal = (p - nearestOnAxis(p)).getNormalized();
    return true;
}

bool RayConvex(const Vec3& o, const Vec3& d, const PxConvexMesh& mesh, float maxT, LocalHit& hit)
{
    float tEnter = 0, tExit = maxT;
    bool inside = true;
    Vec3 normal;
    for (uint32_t i = 0; i < mesh.getNbPolygons(); ++i)
    {
        PxHullPolygon poly{};
        mesh.getPolygonData(i, poly);
        Vec3 n(poly.plane[0], poly.plane[1], poly.plane[2]);
        float dist = n.dot(o) + poly.plane[3], denom = n.dot(d);
        inside &= dist <= 0;
        if (denom == 0)
        {
            if (dist > 0)
                return false;
            continue;
        }
        float t = -dist / denom;
        if (denom < 0)
        {
            if (t > tEnter)
                tEnter = t, normal = n;
        }
        else
            tExit = std::fmin(tExit, t);
        if (tEnter > tExit)
            return false;
    }
    if (inside)
        return hit.t = 0, hit.normal = -d, true;
    hit.t = tEnter;
    hit.normal = normal;
    return true;
}

// Möller–Trumbore; u and v weigh the second and third corners.
bool RayTriangle(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c, bool bothSides, float maxT, LocalHit& hit)
{
    Vec3 e1 = b - a, e2 = c - a;
    Vec3 p = d.cross(e2);
    float det = e1.dot(p);
    if (det < 1e-12f && (!bothSides || det > -1e-12f))
        return false;
    float inv = 1.0f / det;
    Vec3 s = o - a;
    float u = s.dot(p) * inv;
    if (u < 0 || u > 1)
        return false;
    Vec3 q = s.cross(e1);
    float v = d.dot(q) * inv;
    if (v < 0 || u + v > 1)
        return false;
    float t = e2.dot(q) * inv;
    if (t < 0 || t > maxT)
        return false;
    hit.t = t, hit.u = u, hit.v = v;
    Vec3 n = e1.cross(e2).getNormalized();
    hit.normal = det < 0 ? -n : n;
    return true;
}

uint32_t RayMesh(const Vec3& o, const Vec3& d, const PxGeometry& g, float maxT, bool bothSides, uint32_t maxHits, LocalHit* out)
{
    uint32_t count = 0;
    float reach = maxT;
    Vec3 inverse(1.0f / d.x, 1.0f / d.y, 1.0f / d.z);
    Bounds3 region;
    region.include(o);
    region.include(o + d * std::fmin(maxT, kQueryFarReach));
    ForEachTriangle(
        g, region, [&](const Bounds3& b) { return RayMeetsBox(o, inverse, reach, b); },
        [&](uint32_t index, const Vec3& a, const Vec3& b, const Vec3& c) {
            LocalHit h;
            if (!RayTriangle(o, d, a, b, c, bothSides, reach, h))
                return true;
            h.face = index;
            if (maxHits == 1)
            {
                out[0] = h;
                count = 1;
                reach = h.t;
                return true;
            }
            out[count++] = h;
            return count < maxHits;
        });
    return count;
}

PxRaycastHit ToWorldHit(const LocalHit& h, const Vec3& origin, const Vec3& dir, const Pose& pose, uint16_t flags)
{
    PxRaycastHit hit;
    hit.distance = h.t;
    hit.position = origin + dir * h.t;
    hit.normal = pose.q.rotate(h.normal);
    hit.u = h.u, hit.v = h.v;
    hit.faceIndex = h.face;
    hit.flags = uint16_t(flags & (HitFlag_Position | HitFlag_Normal | HitFlag_Distance | HitFlag_UV));
    return hit;
}

bool CheckPose(const Pose& pose, const char* call)
{
    if (pose.isValid())
        return true;
    VX_PHYSICS_INVALID("%s: pose is not valid", call);
    return false;
}

// ---- convex against convex or against a mesh's triangles ----

// Sweeps support `a` along dir until it touches `b`; t is the distance travelled.
bool SweepSupports(ConvexSupport a, const ConvexSupport& b, const Vec3& dir, float maxT, float inflation, float& t, Vec3& normal, Vec3& point)
{
    a.margin += inflation;
    Vec3 start = a.pose.p;
    t = 0;
    for (int iteration = 0; iteration < 64; ++iteration)
    {
        a.pose.p = start + dir * t;
        CoreDistance d = ComputeCoreDistance(a, b);
        float gap = d.distance - a.margin - b.margin;
        if (d.distance <= 1e-6f)
        {
            // Cores met (a start inside, or a step past a margin-less touch).
            normal = -dir, point = a.pose.p;
            return true;
        }
        Vec3 n = (d.onA - d.onB) / d.distance; // from b towards a
        if (gap <= kContactTolerance)
        {
            normal = n;
            point = d.onB + n * b.margin;
            return true;
        }
        float closing = -dir.dot(n);
        if (closing <= 1e-7f)
            return false;
        t += gap / closing;
        if (t > maxT)
            return false;
    }
    return false;
}

} // namespace

Bounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const Pose& pose, float inflation)
{
    Bounds3 b;
    switch (geometry.getType())
    {
        case GeometryType::Sphere:
        {
            float r = static_cast<const PxSphereGeometry&>(geometry).radius;
            b = Bounds3::centerExtents(pose.p, {r, r, r});
            break;
        }
        case GeometryType::Capsule:
        {
            const auto& c = static_cast<const PxCapsuleGeometry&>(geometry);
            Vec3 axis = pose.q.rotate({c.halfHeight, 0, 0}).abs();
            b = Bounds3::centerExtents(pose.p, axis + Vec3(c.radius, c.radius, c.radius));
            break;
        }
        case GeometryType::ConvexMesh:
        {
            const PxConvexMesh& mesh = *static_cast<const PxConvexMeshGeometry&>(geometry).convexMesh;
            for (uint32_t i = 0; i < mesh.getNbVertices(); ++i)
                b.include(pose.transform(mesh.getVertices()[i]));
            break;
        }
        case GeometryType::Invalid: return b;
        default: b = LocalBounds(geometry).transformed(pose); break;
    }
    if (b.isEmpty())
        return b;
    return Bounds3::centerExtents(b.getCenter(), b.getExtents() * inflation);
}

uint32_t PxGeometryQuery::raycast(const Vec3& origin, const Vec3& unitDir, const PxGeometry& geometry, const Pose& pose, float maxDist, uint16_t hitFlags, uint32_t maxHits, PxRaycastHit* hits)
{
    if (!CheckPose(pose, "PxGeometryQuery::raycast"))
        return 0;
    if (!origin.isFinite() || !unitDir.isFinite() || std::fabs(unitDir.magnitudeSquared() - 1) > 1e-3f || !(maxDist >= 0) || !hits || maxHits == 0)
    {
        VX_PHYSICS_INVALID("PxGeometryQuery::raycast: origin, unit direction, distance or hit buffer is not valid");
        return 0;
    }
    Vec3 o = pose.transformInv(origin), d = pose.q.rotateInv(unitDir);
    LocalHit one;
    bool found = false;
    switch (geometry.getType())
    {
        case GeometryType::Sphere: found = RaySphere(o, d, static_cast<const PxSphereGeometry&>(geometry).radius, maxDist, one); break;
        case GeometryType::Box: found = RayBox(o, d, static_cast<const PxBoxGeometry&>(geometry).halfExtents, maxDist, one); break;
        case GeometryType::Capsule:
        {
            const auto& c = static_cast<const PxCapsuleGeometry&>(geometry);
            found = RayCapsule(o, d, c.radius, c.halfHeight, maxDist, one);
            break;
        }
        case GeometryType::ConvexMesh: found = RayConvex(o, d, *static_cast<const PxConvexMeshGeometry&>(geometry).convexMesh, maxDist, one); break;
        case GeometryType::TriangleMesh:
        case GeometryType::HeightField:
        {
            uint32_t cap = maxHits < 256 ? maxHits : 256;
            LocalHit local[256];
            uint32_t n = RayMesh(o, d, geometry, maxDist, (hitFlags & HitFlag_MeshBothSides) != 0, cap, local);
            for (uint32_t i = 0; i < n; ++i)
                hits[i] = ToWorldHit(local[i], origin, unitDir, pose, hitFlags);
            return n;
        }
        case GeometryType::Invalid: break;
    }
    if (!found)
        return 0;
    hits[0] = ToWorldHit(one, origin, unitDir, pose, hitFlags);
    return 1;
}

bool PxGeometryQuery::sweep(const Vec3& unitDir, float distance, const PxGeometry& moving, const Pose& movingPose, const PxGeometry& geometry, const Pose& pose, PxSweepHit& hit, uint16_t hitFlags, float inflation)
{
    if (!CheckPose(movingPose, "PxGeometryQuery::sweep") || !CheckPose(pose, "PxGeometryQuery::sweep"))
        return false;
    ConvexSupport a;
    if (!unitDir.isFinite() || std::fabs(unitDir.magnitudeSquared() - 1) > 1e-3f || !(distance >= 0) || !IsNonNegative(inflation) || !MakeConvexSupport(moving, movingPose, a))
    {
        VX_PHYSICS_INVALID("PxGeometryQuery::sweep: direction, distance, inflation or swept geometry is not valid (boxes, spheres, capsules and convex meshes sweep)");
        return false;
    }
    float maxT = std::isfinite(distance) ? distance : 3.4028235e38f;
    auto finish = [&](float t, const Vec3& normal, const Vec3& point) {
        hit = PxSweepHit();
        hit.distance = t;
        hit.normal = normal;
        hit.position = point;
        hit.flags = uint16_t(hitFlags & (HitFlag_Position | HitFlag_Normal | HitFlag_Distance));
        if (t == 0 && (hitFlags & HitFlag_MTD))
        {
            Vec3 dir;
            float depth;
            if (computePenetration(dir, depth, moving, movingPose, geometry, pose))
            {
                hit.distance = -depth;
                hit.normal = dir;
                hit.position = movingPose.p;
            }
        }
        return true;
    };
    ConvexSupport b;
    if (MakeConvexSupport(geometry, pose, b))
    {
        float t;
        Vec3 n, p;
        if (!SweepSupports(a, b, unitDir, maxT, inflation, t, n, p))
            return false;
        return finish(t, n, p);
    }
    // Against triangles, in the mesh's space.
    Pose local = pose.getInverse() * movingPose;
    Vec3 d = pose.q.rotateInv(unitDir);
    a.pose = local;
    Bounds3 region = getWorldBounds(moving, local, 1.0f);
    region.include(getWorldBounds(moving, Pose(local.p + d * std::fmin(maxT, kQueryFarReach), local.q), 1.0f));
    region = Bounds3(region.minimum - Vec3(inflation, inflation, inflation), region.maximum + Vec3(inflation, inflation, inflation));
    bool bothSides = (hitFlags & HitFlag_MeshBothSides) != 0;
    float best = INFINITY;
    Vec3 bestNormal, bestPoint;
    uint32_t bestFace = UINT32_MAX;
    ForEachTriangle(geometry, region, AcceptAll, [&](uint32_t index, const Vec3& ta, const Vec3& tb, const Vec3& tc) {
        Vec3 faceNormal = (tb - ta).cross(tc - ta);
        float t;
        Vec3 n, p;
        if (!SweepSupports(a, TriangleSupport(ta, tb, tc), d, best < maxT ? best : maxT, inflation, t, n, p))
            return true;
        if (t > 0 && !bothSides && faceNormal.dot(d) > 0)
            return true; // reaching the back of a one-sided triangle
        if (t < best)
        {
            best = t, bestNormal = n, bestPoint = p, bestFace = index;
        }
        return best > 0;
    });
    if (!(best <= maxT))
        return false;
    finish(best, pose.q.rotate(bestNormal), pose.transform(bestPoint));
    if (best == 0 && !(hitFlags & HitFlag_MTD))
        hit.normal = -unitDir;
    hit.faceIndex = bestFace;
    return true;
}

bool PxGeometryQuery::overlap(const PxGeometry& g0, const Pose& pose0, const PxGeometry& g1, const Pose& pose1)
{
    if (!CheckPose(pose0, "PxGeometryQuery::overlap") || !CheckPose(pose1, "PxGeometryQuery::overlap"))
        return false;
    const PxGeometry* convex = &g0;
    const PxGeometry* other = &g1;
    Pose convexPose = pose0, otherPose = pose1;
    if (!IsConvexKind(g0.getType()))
        std::swap(convex, other), std::swap(convexPose, otherPose);
    ConvexSupport a, b;
    if (!MakeConvexSupport(*convex, convexPose, a))
    {
        VX_PHYSICS_REPORT(ErrorCode::InvalidOperation, "PxGeometryQuery::overlap: one side must be a box, sphere, capsule or convex mesh");
        return false;
    }
    if (MakeConvexSupport(*other, otherPose, b))
        return ComputeCoreDistance(a, b).distance <= a.margin + b.margin + kContactTolerance;
    a.pose = otherPose.getInverse() * convexPose;
    Bounds3 region = getWorldBounds(*convex, a.pose, 1.0f);
    bool found = false;
    ForEachTriangle(*other, region, AcceptAll, [&](uint32_t, const Vec3& ta, const Vec3& tb, const Vec3& tc) {
        found = ComputeCoreDistance(a, TriangleSupport(ta, tb, tc)).distance <= a.margin + kContactTolerance;
        return !found;
    });
    return found;
}

bool PxGeometryQuery::computePenetration(Vec3& direction, float& depth, const PxGeometry& g0, const Pose& pose0, const PxGeometry& g1, const Pose& pose1)
{
    if (!CheckPose(pose0, "PxGeometryQuery::computePenetration") || !CheckPose(pose1, "PxGeometryQuery::computePenetration"))
        return false;
    ConvexSupport a, b;
    if (!MakeConvexSupport(g0, pose0, a) || !MakeConvexSupport(g1, pose1, b))
    {
        VX_PHYSICS_REPORT(ErrorCode::InvalidOperation, "PxGeometryQuery::computePenetration: both geometries must be boxes, spheres, capsules or convex meshes");
        return false;
    }
    return ComputeConvexPenetration(a, b, direction, depth);
}

float PxGeometryQuery::pointDistance(const Vec3& point, const PxGeometry& geometry, const Pose& pose, Vec3* closestPoint)
{
    if (!CheckPose(pose, "PxGeometryQuery::pointDistance") || !point.isFinite())
        return -1;
    ConvexSupport p;
    p.pose = Pose(point);
    ConvexSupport shape;
    if (MakeConvexSupport(geometry, pose, shape))
    {
        CoreDistance d = ComputeCoreDistance(p, shape);
        float dist = d.distance - shape.margin;
        if (dist <= 0)
        {
            if (closestPoint)
                *closestPoint = point;
            return 0;
        }
        if (closestPoint)
            *closestPoint = d.onB + (point - d.onB) * (shape.margin / d.distance);
        return dist;
    }
    if (!IsMeshKind(geometry.getType()))
        return -1;
    Vec3 local = pose.transformInv(point);
    float best = INFINITY;
    Vec3 nearest;
    Bounds3 everything(Vec3(-INFINITY, -INFINITY, -INFINITY), Vec3(INFINITY, INFINITY, INFINITY));
    auto near = [&](const Bounds3& b) {
        Vec3 c = MaxVec(b.minimum, MinVec(local, b.maximum));
        return (c - local).magnitudeSquared() < best;
    };
    ForEachTriangle(geometry, everything, near, [&](uint32_t, const Vec3& a, const Vec3& b, const Vec3& c) {
        float w[3];
        Vec3 q = ClosestPointOnTriangle(local, a, b, c, w);
        float d2 = (q - local).magnitudeSquared();
        if (d2 < best)
            best = d2, nearest = q;
        return true;
    });
    if (!std::isfinite(best))
        return -1;
    if (closestPoint)
        *closestPoint = pose.transform(nearest);
    return std::sqrt(best);
}
} // namespace host::physics
