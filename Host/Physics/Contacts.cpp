#include "Host/Physics/Contacts.h"
#include <algorithm>
#include "Host/Physics/ConvexDistance.h"
#include "Host/Physics/TriangleWalk.h"

namespace host::physics
{
namespace
{
constexpr float kCoreTouch = 1e-5f;
constexpr float kSamePoint = 1e-3f;
constexpr uint32_t kMeshGather = 64;
constexpr float kFaceAligned = 0.995f;

bool AnyBounds(const Bounds3&) { return true; }

struct PointSet
{
    ContactPointData* points;
    uint32_t count = 0;
    uint32_t capacity;
    void add(const ContactPointData& p)
    {
        for (uint32_t i = 0; i < count; ++i)
            if ((points[i].position - p.position).magnitudeSquared() < kSamePoint * kSamePoint)
            {
                if (p.separation < points[i].separation)
                    points[i] = p;
                return;
            }
        if (count < capacity)
            points[count++] = p;
        else
        {
            // Full: keep the deepest ones.
            auto shallowest = std::max_element(points, points + count, [](const ContactPointData& x, const ContactPointData& y) { return x.separation < y.separation; });
            if (p.separation < shallowest->separation)
                *shallowest = p;
        }
    }
};

// The nearest points of two convex supports as one contact, normal from b to a.
bool NearestContact(const ConvexSupport& a, const ConvexSupport& b, float distance, ContactPointData& out)
{
    CoreDistance cd = ComputeCoreDistance(a, b);
    if (cd.distance > kCoreTouch)
    {
        float separation = cd.distance - a.margin - b.margin;
        if (separation > distance)
            return false;
        Vec3 n = (cd.onA - cd.onB) / cd.distance;
        Vec3 onA = cd.onA - n * a.margin, onB = cd.onB + n * b.margin;
        out.position = (onA + onB) * 0.5f;
        out.normal = n;
        out.separation = separation;
        return true;
    }
    Vec3 dir;
    float depth;
    if (!ComputeConvexPenetration(a, b, dir, depth))
        return false;
    // The deepest point of either side lies in the other; a probe point, or else the one nearer
    // the other side's centre, says where they meet (a big box's farthest corner does not).
    Vec3 inB = a.support(-dir) - dir * a.margin;
    Vec3 inA = b.support(dir) + dir * b.margin;
    bool fromA = a.core == ConvexSupport::Core::Point || (b.core != ConvexSupport::Core::Point && (inB - b.centre()).magnitudeSquared() <= (inA - a.centre()).magnitudeSquared());
    out.position = fromA ? inB + dir * (depth * 0.5f) : inA - dir * (depth * 0.5f);
    out.normal = dir;
    out.separation = -depth;
    return true;
}

ConvexSupport PointSupport(const Vec3& p, float margin)
{
    ConvexSupport s;
    s.core = ConvexSupport::Core::Point;
    s.pose = Pose(p);
    s.margin = margin;
    return s;
}

// The corners of a box or hull core, and a segment's two ends, in world space.
uint32_t Corners(const ConvexSupport& s, Vec3* out, uint32_t capacity)
{
    uint32_t n = 0;
    switch (s.core)
    {
        case ConvexSupport::Core::Box:
            for (int i = 0; i < 8 && n < capacity; ++i)
                out[n++] = s.pose.transform({(i & 1) ? s.halfExtents.x : -s.halfExtents.x, (i & 2) ? s.halfExtents.y : -s.halfExtents.y, (i & 4) ? s.halfExtents.z : -s.halfExtents.z});
            break;
        case ConvexSupport::Core::Segment:
            out[n++] = s.pose.transform({-s.halfHeight, 0, 0});
            out[n++] = s.pose.transform({s.halfHeight, 0, 0});
            break;
        case ConvexSupport::Core::Points:
            if (s.points)
                for (uint32_t i = 0; i < s.count && n < capacity; ++i)
                    out[n++] = s.pose.transform(s.points[i]);
            else
                for (int i = 0; i < 3; ++i)
                    out[n++] = s.corner[i];
            break;
        case ConvexSupport::Core::Point: break;
    }
    return n;
}

// The nearest points, then each corner of either side against the other, so a face resting on
// a face gets its whole patch at once. Normals from b to a.
void ConvexPairContacts(const ConvexSupport& a, const ConvexSupport& b, float distance, PointSet& set)
{
    ContactPointData p;
    if (!NearestContact(a, b, distance, p))
        return;
    set.add(p);
    Vec3 corners[64];
    uint32_t n = Corners(a, corners, 64);
    if (b.core != ConvexSupport::Core::Point)
        for (uint32_t i = 0; i < n; ++i)
            if (NearestContact(PointSupport(corners[i], a.margin), b, distance, p))
                set.add(p);
    n = Corners(b, corners, 64);
    if (a.core != ConvexSupport::Core::Point)
        for (uint32_t i = 0; i < n; ++i)
            if (NearestContact(a, PointSupport(corners[i], b.margin), distance, p))
                set.add(p);
}

// ---- box against box: the axis of least overlap, then the incident face clipped ----

uint32_t ClipPolygon(const Vec3* in, uint32_t n, const Vec3& axis, float limit, Vec3* out)
{
    // Keeps the part with axis · p <= limit.
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vec3& p = in[i];
        const Vec3& q = in[(i + 1) % n];
        float dp = axis.dot(p) - limit, dq = axis.dot(q) - limit;
        if (dp <= 0)
            out[m++] = p;
        if ((dp < 0) != (dq < 0) && dp != dq)
            out[m++] = p + (q - p) * (dp / (dp - dq));
    }
    return m;
}

struct BoxFrame
{
    Vec3 c, axis[3], h;
    explicit BoxFrame(const PxBoxGeometry& g, const Pose& pose) : c(pose.p), h(g.halfExtents)
    {
        Mat33 m = Mat33::fromQuat(pose.q);
        for (int i = 0; i < 3; ++i)
            axis[i] = m.col(i);
    }
    float radius(const Vec3& l) const { return h.x * std::fabs(axis[0].dot(l)) + h.y * std::fabs(axis[1].dot(l)) + h.z * std::fabs(axis[2].dot(l)); }
};

void FaceContacts(const BoxFrame& ref, const BoxFrame& inc, int k, bool refIsA, float distance, PointSet& set)
{
    Vec3 n = ref.axis[k];
    if (n.dot(inc.c - ref.c) < 0)
        n = -n;
    int j = 0;
    float best = -1;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(inc.axis[i].dot(n)) > best)
            best = std::fabs(inc.axis[i].dot(n)), j = i;
    Vec3 faceN = inc.axis[j] * (inc.axis[j].dot(n) > 0 ? -1.0f : 1.0f);
    Vec3 fc = inc.c + faceN * inc.h[j];
    int u = (j + 1) % 3, v = (j + 2) % 3;
    Vec3 du = inc.axis[u] * inc.h[u], dv = inc.axis[v] * inc.h[v];
    Vec3 poly[16] = {fc + du + dv, fc - du + dv, fc - du - dv, fc + du - dv};
    Vec3 tmp[16];
    uint32_t count = 4;
    for (int side = 1; side <= 2 && count; ++side)
    {
        int s = (k + side) % 3;
        const Vec3& ax = ref.axis[s];
        float c = ax.dot(ref.c);
        count = ClipPolygon(poly, count, ax, c + ref.h[s], tmp);
        count = ClipPolygon(tmp, count, -ax, -c + ref.h[s], poly);
    }
    Vec3 refFace = ref.c + n * ref.h[k];
    for (uint32_t i = 0; i < count; ++i)
    {
        float s = (poly[i] - refFace).dot(n);
        if (s > distance)
            continue;
        ContactPointData p;
        p.position = poly[i] - n * (s * 0.5f);
        p.normal = refIsA ? -n : n;
        p.separation = s;
        set.add(p);
    }
}

void BoxBoxContacts(const PxBoxGeometry& g0, const Pose& pose0, const PxBoxGeometry& g1, const Pose& pose1, float distance, PointSet& set)
{
    BoxFrame a(g0, pose0), b(g1, pose1);
    Vec3 d = b.c - a.c;
    float bestFaceA = -INFINITY, bestFaceB = -INFINITY, bestEdge = -INFINITY;
    int faceA = 0, faceB = 0, edgeI = 0, edgeJ = 0;
    for (int i = 0; i < 3; ++i)
    {
        float s = std::fabs(d.dot(a.axis[i])) - a.h[i] - b.radius(a.axis[i]);
        if (s > distance)
            return;
        if (s > bestFaceA)
            bestFaceA = s, faceA = i;
        s = std::fabs(d.dot(b.axis[i])) - b.h[i] - a.radius(b.axis[i]);
        if (s > distance)
            return;
        if (s > bestFaceB)
            bestFaceB = s, faceB = i;
    }
    Vec3 edgeAxis;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            Vec3 l = a.axis[i].cross(b.axis[j]);
            float len = l.magnitude();
            if (len < 1e-4f)
                continue;
            l = l / len;
            float s = std::fabs(d.dot(l)) - a.radius(l) - b.radius(l);
            if (s > distance)
                return;
            if (s > bestEdge)
                bestEdge = s, edgeI = i, edgeJ = j, edgeAxis = l;
        }
    // Faces win unless an edge pair separates clearly more: face patches keep stacks stable.
    float bestFace = std::fmax(bestFaceA, bestFaceB);
    if (bestEdge > bestFace + 1e-3f + 0.05f * std::fabs(bestFace))
    {
        Vec3 l = edgeAxis.dot(d) < 0 ? -edgeAxis : edgeAxis; // from a to b
        Vec3 pa = a.c, pb = b.c;
        for (int k = 0; k < 3; ++k)
        {
            if (k != edgeI)
                pa += a.axis[k] * (a.h[k] * (a.axis[k].dot(l) < 0 ? -1.0f : 1.0f));
            if (k != edgeJ)
                pb -= b.axis[k] * (b.h[k] * (b.axis[k].dot(l) < 0 ? -1.0f : 1.0f));
        }
        // Nearest points of the two edge lines, kept within the edges.
        const Vec3 &ea = a.axis[edgeI], &eb = b.axis[edgeJ];
        Vec3 r = pa - pb;
        float e = ea.dot(eb), f = ea.dot(r), g = eb.dot(r);
        float denom = 1 - e * e;
        float s = denom > 1e-6f ? (e * g - f) / denom : 0;
        s = std::clamp(s, -a.h[edgeI], a.h[edgeI]);
        float t = std::clamp(g + e * s, -b.h[edgeJ], b.h[edgeJ]);
        Vec3 qa = pa + ea * s, qb = pb + eb * t;
        ContactPointData p;
        p.position = (qa + qb) * 0.5f;
        p.normal = -l;
        p.separation = bestEdge;
        set.add(p);
        return;
    }
    if (bestFaceB > bestFaceA + 1e-3f + 0.02f * std::fabs(bestFaceA))
        FaceContacts(b, a, faceB, false, distance, set);
    else
        FaceContacts(a, b, faceA, true, distance, set);
}

// Convex against the triangles of a mesh or height field, normals from mesh to convex.
void MeshContacts(const PxGeometry& convex, const Pose& convexPose, const PxGeometry& mesh, const Pose& meshPose, float distance, PointSet& set)
{
    ConvexSupport a;
    Pose local = meshPose.getInverse() * convexPose;
    if (!MakeConvexSupport(convex, local, a))
        return;
    Bounds3 region;
    {
        Vec3 corners[64];
        uint32_t n = Corners(a, corners, 64);
        region.include(a.centre());
        for (uint32_t i = 0; i < n; ++i)
            region.include(corners[i]);
        float grow = a.margin + distance;
        if (a.core == ConvexSupport::Core::Point || a.core == ConvexSupport::Core::Segment || n == 64)
            grow += a.margin;
        region = Bounds3(region.minimum - Vec3(grow, grow, grow), region.maximum + Vec3(grow, grow, grow));
    }
    ContactPointData gathered[kMeshGather];
    PointSet local_set{gathered, 0, kMeshGather};
    Vec3 probes[64];
    uint32_t probeCount = a.core == ConvexSupport::Core::Point ? 1 : Corners(a, probes, 64);
    if (a.core == ConvexSupport::Core::Point)
        probes[0] = a.centre();
    float reachBelow = a.margin;
    for (uint32_t i = 0; i < probeCount; ++i)
        reachBelow = std::fmax(reachBelow, (probes[i] - a.centre()).magnitude());
    auto visit = [&](uint32_t index, const Vec3& ta, const Vec3& tb, const Vec3& tc) {
        Vec3 faceN = (tb - ta).cross(tc - ta).getNormalized();
        // Each corner (a sphere's centre, a capsule's ends) over the triangle, by its height
        // above the triangle's plane: a triangle has no inside, so depth is taken along its face.
        for (uint32_t i = 0; i < probeCount; ++i)
        {
            float height = (probes[i] - ta).dot(faceN);
            float separation = height - a.margin;
            if (separation > distance || height < -reachBelow)
                continue;
            Vec3 onPlane = probes[i] - faceN * height;
            float weights[3];
            if ((ClosestPointOnTriangle(onPlane, ta, tb, tc, weights) - onPlane).magnitudeSquared() > 1e-10f)
                continue; // beside the triangle: its neighbour answers
            ContactPointData p;
            p.position = (probes[i] - faceN * a.margin + onPlane) * 0.5f;
            p.normal = faceN;
            p.separation = separation;
            p.face1 = index;
            local_set.add(p);
        }
        // And the nearest points, for a body that meets the triangle edge on. Only contacts that
        // face along the triangle count: the mesh's edges are taken as flat seams, or a body
        // sliding over two coplanar triangles would catch on the one beside it. The back of a
        // one-sided triangle gives none.
        ContactPointData p;
        if (NearestContact(a, TriangleSupport(ta, tb, tc), distance, p) && p.normal.dot(faceN) >= kFaceAligned)
        {
            p.normal = faceN;
            p.face1 = index;
            local_set.add(p);
        }
        return true;
    };
    ForEachTriangle(mesh, region, AnyBounds, visit);
    uint32_t n = ReduceContacts(gathered, local_set.count);
    for (uint32_t i = 0; i < n; ++i)
    {
        ContactPointData p = gathered[i];
        p.position = meshPose.transform(p.position);
        p.normal = meshPose.q.rotate(p.normal);
        set.add(p);
    }
}
} // namespace

uint32_t ReduceContacts(ContactPointData* points, uint32_t count)
{
    if (count <= kMaxManifoldPoints)
        return count;
    ContactPointData kept[kMaxManifoldPoints];
    uint32_t deepest = 0;
    for (uint32_t i = 1; i < count; ++i)
        if (points[i].separation < points[deepest].separation)
            deepest = i;
    kept[0] = points[deepest];
    auto pick = [&](auto&& score) {
        uint32_t best = 0;
        float bestScore = -1;
        for (uint32_t i = 0; i < count; ++i)
        {
            float s = score(points[i].position);
            if (s > bestScore)
                bestScore = s, best = i;
        }
        return points[best];
    };
    kept[1] = pick([&](const Vec3& p) { return (p - kept[0].position).magnitudeSquared(); });
    kept[2] = pick([&](const Vec3& p) { return (p - kept[0].position).cross(p - kept[1].position).magnitudeSquared(); });
    kept[3] = pick([&](const Vec3& p) {
        Vec3 n = (kept[1].position - kept[0].position).cross(kept[2].position - kept[0].position);
        float area = 0;
        for (int e = 0; e < 3; ++e)
        {
            float s = (kept[e].position - p).cross(kept[(e + 1) % 3].position - p).dot(n);
            if (s < 0)
                area -= s; // beyond this edge: widens the patch
        }
        return area;
    });
    std::copy(kept, kept + kMaxManifoldPoints, points);
    return kMaxManifoldPoints;
}

uint32_t GenerateContacts(const PxGeometry& g0, const Pose& pose0, const PxGeometry& g1, const Pose& pose1, float distance, ContactPointData* out)
{
    PointSet set{out, 0, kMaxGeneratedPoints};
    bool convex0 = IsConvexKind(g0.getType()), convex1 = IsConvexKind(g1.getType());
    if (!convex0 && !convex1)
        return 0;
    if (g0.getType() == GeometryType::Box && g1.getType() == GeometryType::Box)
        BoxBoxContacts(static_cast<const PxBoxGeometry&>(g0), pose0, static_cast<const PxBoxGeometry&>(g1), pose1, distance, set);
    else if (convex0 && convex1)
    {
        ConvexSupport a, b;
        if (MakeConvexSupport(g0, pose0, a) && MakeConvexSupport(g1, pose1, b))
            ConvexPairContacts(a, b, distance, set);
    }
    else if (convex0)
        MeshContacts(g0, pose0, g1, pose1, distance, set);
    else
    {
        MeshContacts(g1, pose1, g0, pose0, distance, set);
        for (uint32_t i = 0; i < set.count; ++i)
        {
            out[i].normal = -out[i].normal;
            std::swap(out[i].face0, out[i].face1);
        }
    }
    return ReduceContacts(out, set.count);
}
} // namespace host::physics
