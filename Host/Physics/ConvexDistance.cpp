#include "Host/Physics/ConvexDistance.h"
#include "Host/Physics/Meshes.h"

namespace host::physics
{
namespace
{
float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }

struct SimplexVertex
{
    Vec3 w, a, b;
};

// Reduces the simplex to the part nearest the origin; returns that nearest point and fills the
// weights of the vertices kept. Four vertices that hold the origin stay four.
Vec3 NearestOnSimplex(SimplexVertex* s, int& n, float* weights)
{
    if (n == 1)
    {
        weights[0] = 1;
        return s[0].w;
    }
    if (n == 2)
    {
        Vec3 ab = s[1].w - s[0].w;
        float len = ab.magnitudeSquared();
        float t = len > 0 ? -s[0].w.dot(ab) / len : 0;
        if (t <= 0)
        {
            n = 1;
            weights[0] = 1;
            return s[0].w;
        }
        if (t >= 1)
        {
            s[0] = s[1];
            n = 1;
            weights[0] = 1;
            return s[0].w;
        }
        weights[0] = 1 - t;
        weights[1] = t;
        return s[0].w + ab * t;
    }
    if (n == 3)
    {
        float w3[3];
        Vec3 p = ClosestPointOnTriangle({}, s[0].w, s[1].w, s[2].w, w3);
        SimplexVertex kept[3];
        int m = 0;
        for (int i = 0; i < 3; ++i)
            if (w3[i] > 0)
            {
                weights[m] = w3[i];
                kept[m++] = s[i];
            }
        for (int i = 0; i < m; ++i)
            s[i] = kept[i];
        n = m;
        return p;
    }
    // A tetrahedron: the origin is inside unless some face separates it from the opposite corner.
    static const int faces[4][4] = {{0, 1, 2, 3}, {0, 3, 1, 2}, {0, 2, 3, 1}, {1, 3, 2, 0}};
    float best = INFINITY;
    Vec3 nearest;
    SimplexVertex bestSet[3];
    float bestWeights[3];
    int bestCount = 0;
    bool outside = false;
    for (const auto& f : faces)
    {
        const Vec3 &a = s[f[0]].w, &b = s[f[1]].w, &c = s[f[2]].w, &d = s[f[3]].w;
        Vec3 normal = (b - a).cross(c - a);
        float originSide = (-a).dot(normal), cornerSide = (d - a).dot(normal);
        if (originSide * cornerSide > 0 && std::fabs(cornerSide) > 1e-12f)
            continue;
        outside = true;
        float w3[3];
        Vec3 p = ClosestPointOnTriangle({}, a, b, c, w3);
        float dist = p.magnitudeSquared();
        if (dist < best)
        {
            best = dist;
            nearest = p;
            bestCount = 0;
            for (int i = 0; i < 3; ++i)
                if (w3[i] > 0)
                {
                    bestWeights[bestCount] = w3[i];
                    bestSet[bestCount++] = s[f[i]];
                }
        }
    }
    if (!outside)
        return {};
    for (int i = 0; i < bestCount; ++i)
    {
        s[i] = bestSet[i];
        weights[i] = bestWeights[i];
    }
    n = bestCount;
    return nearest;
}
} // namespace

Vec3 ClosestPointOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, float w[3])
{
    Vec3 ab = b - a, ac = c - a, ap = p - a;
    float d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return w[0] = 1, w[1] = w[2] = 0, a;
    Vec3 bp = p - b;
    float d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return w[1] = 1, w[0] = w[2] = 0, b;
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
    {
        float v = d1 / (d1 - d3);
        w[0] = 1 - v, w[1] = v, w[2] = 0;
        return a + ab * v;
    }
    Vec3 cp = p - c;
    float d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return w[2] = 1, w[0] = w[1] = 0, c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
    {
        float t = d2 / (d2 - d6);
        w[0] = 1 - t, w[1] = 0, w[2] = t;
        return a + ac * t;
    }
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    {
        float t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        w[0] = 0, w[1] = 1 - t, w[2] = t;
        return b + (c - b) * t;
    }
    float denom = va + vb + vc;
    if (!(std::fabs(denom) > 0))
        return w[0] = 1, w[1] = w[2] = 0, a;
    float v = vb / denom, t = vc / denom;
    w[0] = 1 - v - t, w[1] = v, w[2] = t;
    return a + ab * v + ac * t;
}

Vec3 ConvexSupport::support(const Vec3& worldDir) const
{
    Vec3 d = pose.q.rotateInv(worldDir);
    Vec3 local;
    switch (core)
    {
        case Core::Point: break;
        case Core::Segment: local = {Sign(d.x) * halfHeight, 0, 0}; break;
        case Core::Box: local = {Sign(d.x) * halfExtents.x, Sign(d.y) * halfExtents.y, Sign(d.z) * halfExtents.z}; break;
        case Core::Points:
        {
            const Vec3* p = points ? points : corner;
            uint32_t n = points ? count : 3;
            float best = -INFINITY;
            for (uint32_t i = 0; i < n; ++i)
            {
                float v = p[i].dot(d);
                if (v > best)
                    best = v, local = p[i];
            }
            break;
        }
    }
    return pose.transform(local);
}

Vec3 ConvexSupport::centre() const
{
    if (core == Core::Points && !points)
        return pose.transform((corner[0] + corner[1] + corner[2]) / 3.0f);
    if (core == Core::Points && count)
        return pose.transform(points[0]);
    return pose.p;
}

bool MakeConvexSupport(const PxGeometry& geometry, const Pose& pose, ConvexSupport& out)
{
    out = ConvexSupport();
    out.pose = pose;
    switch (geometry.getType())
    {
        case GeometryType::Sphere:
            out.core = ConvexSupport::Core::Point;
            out.margin = static_cast<const PxSphereGeometry&>(geometry).radius;
            return true;
        case GeometryType::Capsule:
        {
            const auto& c = static_cast<const PxCapsuleGeometry&>(geometry);
            out.core = ConvexSupport::Core::Segment;
            out.halfHeight = c.halfHeight;
            out.margin = c.radius;
            return true;
        }
        case GeometryType::Box:
            out.core = ConvexSupport::Core::Box;
            out.halfExtents = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
            return true;
        case GeometryType::ConvexMesh:
        {
            const PxConvexMesh* mesh = static_cast<const PxConvexMeshGeometry&>(geometry).convexMesh;
            out.core = ConvexSupport::Core::Points;
            out.points = mesh->getVertices();
            out.count = mesh->getNbVertices();
            out.hull = mesh;
            return true;
        }
        default: return false;
    }
}

ConvexSupport TriangleSupport(const Vec3& a, const Vec3& b, const Vec3& c)
{
    ConvexSupport s;
    s.core = ConvexSupport::Core::Points;
    s.corner[0] = a, s.corner[1] = b, s.corner[2] = c;
    return s;
}

CoreDistance ComputeCoreDistance(const ConvexSupport& A, const ConvexSupport& B)
{
    CoreDistance result;
    Vec3 v = A.centre() - B.centre();
    if (v.magnitudeSquared() < 1e-12f)
        v = {1, 0, 0};
    SimplexVertex s[4];
    float weights[4] = {1, 0, 0, 0};
    int n = 0;
    for (int iteration = 0; iteration < 64; ++iteration)
    {
        Vec3 a = A.support(-v), b = B.support(v);
        Vec3 w = a - b;
        float vv = v.magnitudeSquared();
        if (n > 0 && vv - v.dot(w) <= 1e-6f * vv)
            break;
        bool repeated = false;
        for (int i = 0; i < n; ++i)
            repeated |= (s[i].w - w).magnitudeSquared() < 1e-14f;
        if (repeated)
            break;
        s[n++] = {w, a, b};
        v = NearestOnSimplex(s, n, weights);
        if (n == 4 || v.magnitudeSquared() < 1e-12f)
            return result; // the cores overlap
    }
    result.onA = {}, result.onB = {};
    for (int i = 0; i < n; ++i)
    {
        result.onA += s[i].a * weights[i];
        result.onB += s[i].b * weights[i];
    }
    result.distance = v.magnitude();
    return result;
}

namespace
{
// Overlap of the two solids along a unit axis, and the side to push `a` to.
float OverlapAlong(const ConvexSupport& a, const ConvexSupport& b, const Vec3& axis, float& sign)
{
    float aMax = a.support(axis).dot(axis) + a.margin, aMin = a.support(-axis).dot(axis) - a.margin;
    float bMax = b.support(axis).dot(axis) + b.margin, bMin = b.support(-axis).dot(axis) - b.margin;
    float pushUp = bMax - aMin, pushDown = aMax - bMin;
    sign = pushUp < pushDown ? 1.0f : -1.0f;
    return pushUp < pushDown ? pushUp : pushDown;
}

// Face normals and edge directions of a core in world space.
void CoreAxes(const ConvexSupport& s, KitVector<Vec3>& faces, KitVector<Vec3>& edges)
{
    Mat33 r = Mat33::fromQuat(s.pose.q);
    switch (s.core)
    {
        case ConvexSupport::Core::Point: break;
        case ConvexSupport::Core::Segment: edges.push_back(r.c0); break;
        case ConvexSupport::Core::Box:
            for (int i = 0; i < 3; ++i)
                faces.push_back(r.col(i)), edges.push_back(r.col(i));
            break;
        case ConvexSupport::Core::Points:
            if (!s.points)
            {
                faces.push_back(s.pose.q.rotate((s.corner[1] - s.corner[0]).cross(s.corner[2] - s.corner[0])));
                for (int i = 0; i < 3; ++i)
                    edges.push_back(s.pose.q.rotate(s.corner[(i + 1) % 3] - s.corner[i]));
            }
            else if (const PxConvexMesh* hull = s.hull)
            {
                for (uint32_t p = 0; p < hull->getNbPolygons(); ++p)
                {
                    PxHullPolygon poly{};
                    hull->getPolygonData(p, poly);
                    faces.push_back(s.pose.q.rotate({poly.plane[0], poly.plane[1], poly.plane[2]}));
                    const uint8_t* idx = hull->getIndexBuffer() + poly.indexBase;
                    for (uint16_t k = 0; k < poly.vertexCount; ++k)
                        edges.push_back(s.pose.q.rotate(s.points[idx[(k + 1) % poly.vertexCount]] - s.points[idx[k]]));
                }
            }
            break;
    }
}

} // namespace

bool ComputeConvexPenetration(const ConvexSupport& a, const ConvexSupport& b, Vec3& direction, float& depth)
{
    CoreDistance d = ComputeCoreDistance(a, b);
    float margins = a.margin + b.margin;
    if (d.distance > 1e-6f)
    {
        if (d.distance >= margins)
            return false;
        direction = (d.onA - d.onB) / d.distance;
        depth = margins - d.distance;
        return true;
    }
    // The cores overlap: the least overlap over the separating-axis candidates.
    KitVector<Vec3> faces, edges, edgesB;
    CoreAxes(a, faces, edges);
    CoreAxes(b, faces, edgesB);
    KitVector<Vec3> axes(faces);
    for (const Vec3& ea : edges)
        for (const Vec3& eb : edgesB)
            axes.push_back(ea.cross(eb));
    if (axes.empty() || (a.core == ConvexSupport::Core::Point && b.core == ConvexSupport::Core::Point))
    {
        Vec3 between = a.centre() - b.centre();
        axes.push_back(between.magnitudeSquared() > 1e-12f ? between : Vec3(0, 1, 0));
        axes.push_back({1, 0, 0}), axes.push_back({0, 1, 0}), axes.push_back({0, 0, 1});
    }
    float best = INFINITY;
    for (Vec3 axis : axes)
    {
        float len = axis.magnitude();
        if (len < 1e-6f)
            continue;
        axis = axis / len;
        float sign;
        float overlap = OverlapAlong(a, b, axis, sign);
        if (overlap <= 0)
            return false;
        if (overlap < best)
        {
            best = overlap;
            direction = axis * sign;
        }
    }
    depth = best;
    return std::isfinite(best);
}
} // namespace host::physics
