#include "Host/Physics/ConvexHull.h"
#include <algorithm>
#include <cmath>
#include "Host/Physics/MassProperties.h"

namespace host::physics
{
namespace
{
struct P3
{
    double x = 0, y = 0, z = 0;
    P3 operator-(const P3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    P3 operator+(const P3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    P3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const P3& o) const { return x * o.x + y * o.y + z * o.z; }
    P3 cross(const P3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double length() const { return std::sqrt(dot(*this)); }
};

struct Face
{
    uint32_t v[3];
    P3 n;
    double d = 0; // n·x + d = 0
    bool alive = true;
    KitVector<uint32_t> outside;
};

struct Hull
{
    const KitVector<P3>& pts;
    double eps;
    KitVector<Face> faces;

    bool makeFace(uint32_t a, uint32_t b, uint32_t c, Face& f) const
    {
        f.v[0] = a, f.v[1] = b, f.v[2] = c;
        P3 n = (pts[b] - pts[a]).cross(pts[c] - pts[a]);
        double len = n.length();
        if (!(len > 0))
            return false;
        f.n = n * (1.0 / len);
        f.d = -f.n.dot(pts[a]);
        return true;
    }
    double distance(const Face& f, uint32_t p) const { return f.n.dot(pts[p]) + f.d; }
    // Hands each point to the face it lies furthest outside of, if any.
    void assign(const KitVector<uint32_t>& points, const KitVector<uint32_t>& candidates)
    {
        for (uint32_t p : points)
        {
            double best = eps;
            uint32_t bestFace = UINT32_MAX;
            for (uint32_t f : candidates)
            {
                double dist = distance(faces[f], p);
                if (dist > best)
                    best = dist, bestFace = f;
            }
            if (bestFace != UINT32_MAX)
                faces[bestFace].outside.push_back(p);
        }
    }
};
} // namespace

ConvexMeshCookingResult BuildConvexHull(const Vec3* points, uint32_t count, uint32_t vertexLimit, float planeTolerance, PxConvexMesh& out)
{
    if (count < 4 || vertexLimit < 4)
        return ConvexMeshCookingResult::ZeroAreaTestFailed;
    KitVector<P3> pts(count);
    P3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    uint32_t extreme[6] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        pts[i] = {points[i].x, points[i].y, points[i].z};
        double c[3] = {pts[i].x, pts[i].y, pts[i].z};
        double* l = &lo.x;
        double* h = &hi.x;
        for (int a = 0; a < 3; ++a)
        {
            if (c[a] < l[a])
                l[a] = c[a], extreme[2 * a] = i;
            if (c[a] > h[a])
                h[a] = c[a], extreme[2 * a + 1] = i;
        }
    }
    double size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    if (!(size > 0) || !std::isfinite(size))
        return ConvexMeshCookingResult::ZeroAreaTestFailed;
    Hull hull{pts, std::max(1e-9, 1e-6 * size), {}};

    // The first tetrahedron: the widest extreme pair, the point furthest from its line, then the
    // point furthest from their plane.
    uint32_t i0 = 0, i1 = 0;
    double widest = -1;
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
        {
            double d = (pts[extreme[a]] - pts[extreme[b]]).length();
            if (d > widest)
                widest = d, i0 = extreme[a], i1 = extreme[b];
        }
    P3 axis = pts[i1] - pts[i0];
    uint32_t i2 = UINT32_MAX;
    double far = hull.eps * size;
    for (uint32_t i = 0; i < count; ++i)
    {
        double area = (pts[i] - pts[i0]).cross(axis).length();
        if (area > far)
            far = area, i2 = i;
    }
    if (i2 == UINT32_MAX)
        return ConvexMeshCookingResult::ZeroAreaTestFailed;
    Face base;
    hull.makeFace(i0, i1, i2, base);
    uint32_t i3 = UINT32_MAX;
    double lift = hull.eps;
    for (uint32_t i = 0; i < count; ++i)
    {
        double d = std::fabs(hull.distance(base, i));
        if (d > lift)
            lift = d, i3 = i;
    }
    if (i3 == UINT32_MAX)
        return ConvexMeshCookingResult::ZeroAreaTestFailed;
    if (hull.distance(base, i3) > 0)
        std::swap(i1, i2);
    uint32_t tetra[4][3] = {{i0, i1, i2}, {i0, i3, i1}, {i1, i3, i2}, {i2, i3, i0}};
    for (auto& t : tetra)
    {
        Face f;
        if (!hull.makeFace(t[0], t[1], t[2], f))
            return ConvexMeshCookingResult::Failure;
        hull.faces.push_back(std::move(f));
    }
    KitVector<uint32_t> rest, all = {0, 1, 2, 3};
    for (uint32_t i = 0; i < count; ++i)
        if (i != i0 && i != i1 && i != i2 && i != i3)
            rest.push_back(i);
    hull.assign(rest, all);
    uint32_t vertices = 4;

    while (vertices < vertexLimit)
    {
        double best = 0;
        uint32_t eye = UINT32_MAX;
        for (const Face& f : hull.faces)
            if (f.alive)
                for (uint32_t p : f.outside)
                {
                    double d = hull.distance(f, p);
                    if (d > best)
                        best = d, eye = p;
                }
        if (eye == UINT32_MAX)
            break;
        // The faces the eye sees, and the horizon: their edges whose twin is on an unseen face.
        KitVector<uint32_t> visible;
        for (uint32_t f = 0; f < hull.faces.size(); ++f)
            if (hull.faces[f].alive && hull.distance(hull.faces[f], eye) > hull.eps)
                visible.push_back(f);
        KitVector<std::pair<uint32_t, uint32_t>> edges;
        for (uint32_t f : visible)
            for (int k = 0; k < 3; ++k)
                edges.push_back({hull.faces[f].v[k], hull.faces[f].v[(k + 1) % 3]});
        std::sort(edges.begin(), edges.end());
        KitVector<std::pair<uint32_t, uint32_t>> horizon;
        for (const auto& e : edges)
            if (!std::binary_search(edges.begin(), edges.end(), std::make_pair(e.second, e.first)))
                horizon.push_back(e);
        KitVector<uint32_t> orphans;
        for (uint32_t f : visible)
        {
            hull.faces[f].alive = false;
            for (uint32_t p : hull.faces[f].outside)
                if (p != eye)
                    orphans.push_back(p);
            hull.faces[f].outside.clear();
        }
        KitVector<uint32_t> made;
        for (const auto& e : horizon)
        {
            Face f;
            if (!hull.makeFace(e.first, e.second, eye, f))
                continue; // a sliver along the horizon: its neighbours close the surface
            made.push_back(uint32_t(hull.faces.size()));
            hull.faces.push_back(std::move(f));
        }
        if (made.empty())
            return ConvexMeshCookingResult::Failure;
        hull.assign(orphans, made);
        ++vertices;
    }

    // Compact the vertices and merge coplanar triangles into polygons.
    KitVector<uint32_t> live;
    for (uint32_t f = 0; f < hull.faces.size(); ++f)
        if (hull.faces[f].alive)
            live.push_back(f);
    KitVector<uint32_t> remap(count, UINT32_MAX);
    out.m_Vertices.clear();
    for (uint32_t f : live)
        for (uint32_t v : hull.faces[f].v)
            if (remap[v] == UINT32_MAX)
            {
                remap[v] = uint32_t(out.m_Vertices.size());
                out.m_Vertices.push_back(points[v]);
            }
    if (out.m_Vertices.size() > 255)
        return ConvexMeshCookingResult::Failure;
    struct Group
    {
        P3 normal, sum;
        double d;
        KitVector<uint32_t> corners;
    };
    KitVector<Group> groups;
    double tolerance = std::max<double>(planeTolerance, hull.eps);
    for (uint32_t f : live)
    {
        const Face& face = hull.faces[f];
        Group* into = nullptr;
        for (Group& g : groups)
            if (g.normal.dot(face.n) > 1 - 1e-4 && std::fabs(g.d - face.d) <= tolerance)
            {
                into = &g;
                break;
            }
        if (!into)
        {
            groups.push_back({face.n, {}, face.d, {}});
            into = &groups.back();
        }
        P3 area = (pts[face.v[1]] - pts[face.v[0]]).cross(pts[face.v[2]] - pts[face.v[0]]);
        into->sum = into->sum + area;
        for (uint32_t v : face.v)
            if (std::find(into->corners.begin(), into->corners.end(), remap[v]) == into->corners.end())
                into->corners.push_back(remap[v]);
    }
    if (groups.size() > kHullPolygonLimit)
        return ConvexMeshCookingResult::PolygonsLimitReached;
    out.m_Polygons.clear();
    out.m_Indices.clear();
    for (Group& g : groups)
    {
        P3 n = g.sum * (1.0 / g.sum.length());
        Vec3 nf(float(n.x), float(n.y), float(n.z));
        Vec3 centre;
        for (uint32_t c : g.corners)
            centre += out.m_Vertices[c];
        centre = centre / float(g.corners.size());
        Vec3 u = (out.m_Vertices[g.corners[0]] - centre).getNormalized(), w = nf.cross(u);
        std::sort(g.corners.begin(), g.corners.end(), [&](uint32_t a, uint32_t b) {
            Vec3 da = out.m_Vertices[a] - centre, db = out.m_Vertices[b] - centre;
            return std::atan2(da.dot(w), da.dot(u)) < std::atan2(db.dot(w), db.dot(u));
        });
        double d = 0;
        for (uint32_t c : g.corners)
            d -= n.dot({out.m_Vertices[c].x, out.m_Vertices[c].y, out.m_Vertices[c].z});
        d /= double(g.corners.size());
        PxHullPolygon poly{{nf.x, nf.y, nf.z, float(d)}, uint16_t(g.corners.size()), uint16_t(out.m_Indices.size())};
        out.m_Polygons.push_back(poly);
        for (uint32_t c : g.corners)
            out.m_Indices.push_back(uint8_t(c));
    }
    out.finish();
    if (!(out.m_Mass.volume > 0))
        return ConvexMeshCookingResult::Failure;
    return ConvexMeshCookingResult::Success;
}

bool PxConvexMesh::getPolygonData(uint32_t index, PxHullPolygon& out) const
{
    if (index >= m_Polygons.size())
        return false;
    out = m_Polygons[index];
    return true;
}

void PxConvexMesh::getMassInformation(float& mass, Mat33& inertia, Vec3& centre) const
{
    mass = m_Mass.volume;
    inertia = m_Mass.inertia;
    centre = m_Mass.centre;
}

void PxConvexMesh::finish()
{
    m_Bounds = Bounds3();
    for (const Vec3& v : m_Vertices)
        m_Bounds.include(v);
    KitVector<uint32_t> triangles;
    for (const PxHullPolygon& p : m_Polygons)
        for (uint16_t k = 1; k + 1 < p.vertexCount; ++k)
            triangles.insert(triangles.end(), {m_Indices[p.indexBase], m_Indices[p.indexBase + k], m_Indices[p.indexBase + k + 1]});
    m_Mass = ComputePolyhedronMass(m_Vertices.data(), triangles.data(), uint32_t(triangles.size() / 3));
}
} // namespace host::physics
