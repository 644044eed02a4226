// The cooked form, little-endian throughout:
//   header (16 bytes): "VXPK", u32 version (1), u32 kind (1 convex, 2 triangle mesh),
//                      u32 byte count of the body that follows.
//   convex body: u32 vertices, u32 polygons, u32 indices; vertices × 3 f32;
//                polygons × (4 f32 plane, u16 corner count, u16 first index); indices × u8.
//   triangle body: u32 vertices, u32 triangles, u32 tree nodes, u32 remap present (0 or 1);
//                  vertices × 3 f32; triangles × 3 u32; [triangles × u32 remap];
//                  nodes × (6 f32 box minimum then maximum, u32 first, u32 count).
// The reader checks every count against the bytes and every index against its table.
#include <cstring>
#include "Host/Physics/Cooking.h"

namespace host::physics
{
namespace
{
constexpr uint8_t kMagic[4] = {'V', 'X', 'P', 'K'};
constexpr uint32_t kCookedVersion = 1;
constexpr uint32_t kKindConvex = 1, kKindTriangles = 2;
constexpr uint32_t kMaxBody = 1u << 28;

struct Writer
{
    KitVector<uint8_t> bytes;
    void raw(const void* p, size_t n) { bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void u16(uint16_t v) { bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8)); }
    void f32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void vec(const Vec3& v) { f32(v.x), f32(v.y), f32(v.z); }
};

bool Emit(PxOutputStream& stream, uint32_t kind, const Writer& body)
{
    Writer head;
    head.raw(kMagic, 4);
    head.u32(kCookedVersion);
    head.u32(kind);
    head.u32(uint32_t(body.bytes.size()));
    return stream.write(head.bytes.data(), uint32_t(head.bytes.size())) == head.bytes.size() && stream.write(body.bytes.data(), uint32_t(body.bytes.size())) == body.bytes.size();
}

struct Reader
{
    const uint8_t* p;
    size_t left;
    bool has(uint64_t n) const { return n <= left; }
    bool raw(void* out, size_t n)
    {
        if (!has(n))
            return false;
        std::memcpy(out, p, n);
        p += n, left -= n;
        return true;
    }
    bool u32(uint32_t& v)
    {
        uint8_t b[4];
        if (!raw(b, 4))
            return false;
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool u16(uint16_t& v)
    {
        uint8_t b[2];
        if (!raw(b, 2))
            return false;
        v = uint16_t(b[0] | b[1] << 8);
        return true;
    }
    bool f32(float& f)
    {
        uint32_t v;
        if (!u32(v))
            return false;
        std::memcpy(&f, &v, 4);
        return std::isfinite(f);
    }
    bool vec(Vec3& v) { return f32(v.x) && f32(v.y) && f32(v.z); }
};

// Reads the header and the whole body of one cooked mesh of `kind`.
bool ReadBody(PxInputStream& stream, uint32_t kind, KitVector<uint8_t>& body, const char*& why)
{
    uint8_t head[16];
    if (stream.read(head, 16) != 16)
        return why = "shorter than its header", false;
    if (std::memcmp(head, kMagic, 4) != 0)
        return why = "not cooked mesh data", false;
    Reader r{head + 4, 12};
    uint32_t version, storedKind, size;
    r.u32(version), r.u32(storedKind), r.u32(size);
    if (version != kCookedVersion)
        return why = "an unknown version", false;
    if (storedKind != kind)
        return why = "another kind of mesh", false;
    if (size > kMaxBody)
        return why = "a body too large", false;
    body.resize(size);
    if (stream.read(body.data(), size) != size)
        return why = "a body shorter than its header says", false;
    return true;
}

template <class T>
T* Damaged(T* mesh, const char* call, const char* why)
{
    if (mesh)
        mesh->release();
    VX_PHYSICS_INVALID("%s: the cooked data is damaged (%s)", call, why);
    return nullptr;
}

// Opens one cooked mesh of `kind`: reads its body and the counts that lead it, or reports why not.
template <size_t N>
bool OpenBody(PxInputStream& stream, uint32_t kind, const char* call, KitVector<uint8_t>& body, Reader& r, uint32_t (&counts)[N])
{
    const char* why = nullptr;
    if (!ReadBody(stream, kind, body, why))
    {
        VX_PHYSICS_INVALID("%s: the cooked data is damaged (%s)", call, why);
        return false;
    }
    r = Reader{body.data(), body.size()};
    for (uint32_t& c : counts)
        if (!r.u32(c))
        {
            VX_PHYSICS_INVALID("%s: the cooked data is damaged (counts cut off)", call);
            return false;
        }
    return true;
}
} // namespace

bool WriteCookedConvex(const PxConvexMesh& mesh, PxOutputStream& stream)
{
    Writer w;
    w.u32(mesh.getNbVertices());
    w.u32(mesh.getNbPolygons());
    w.u32(uint32_t(mesh.m_Indices.size()));
    for (const Vec3& v : mesh.m_Vertices)
        w.vec(v);
    for (const PxHullPolygon& p : mesh.m_Polygons)
    {
        for (float f : p.plane)
            w.f32(f);
        w.u16(p.vertexCount);
        w.u16(p.indexBase);
    }
    w.raw(mesh.m_Indices.data(), mesh.m_Indices.size());
    return Emit(stream, kKindConvex, w);
}

bool WriteCookedTriangles(const PxTriangleMesh& mesh, PxOutputStream& stream)
{
    Writer w;
    w.u32(mesh.getNbVertices());
    w.u32(mesh.getNbTriangles());
    w.u32(uint32_t(mesh.m_Tree.nodes().size()));
    w.u32(mesh.m_Remap.empty() ? 0 : 1);
    for (const Vec3& v : mesh.m_Vertices)
        w.vec(v);
    for (uint32_t i : mesh.m_Triangles)
        w.u32(i);
    for (uint32_t i : mesh.m_Remap)
        w.u32(i);
    for (const BoundsTreeNode& n : mesh.m_Tree.nodes())
    {
        w.vec(n.bounds.minimum);
        w.vec(n.bounds.maximum);
        w.u32(n.first);
        w.u32(n.count);
    }
    return Emit(stream, kKindTriangles, w);
}

PxConvexMesh* ReadCookedConvex(PxInputStream& stream)
{
    const char* call = "PxPhysics::createConvexMesh";
    KitVector<uint8_t> body;
    Reader r{nullptr, 0};
    uint32_t counts[3];
    if (!OpenBody(stream, kKindConvex, call, body, r, counts))
        return nullptr;
    const uint32_t vertices = counts[0], polygons = counts[1], indices = counts[2];
    if (vertices < 4 || vertices > 255 || polygons < 4 || polygons > kHullPolygonLimit || indices > 0xFFFF || !r.has(uint64_t(vertices) * 12 + uint64_t(polygons) * 20 + indices))
        return Damaged<PxConvexMesh>(nullptr, call, "counts out of range or beyond the bytes");
    PxConvexMesh* mesh = KitNew<PxConvexMesh>();
    if (!mesh)
        return nullptr;
    mesh->m_Vertices.resize(vertices);
    for (Vec3& v : mesh->m_Vertices)
        if (!r.vec(v))
            return Damaged(mesh, call, "a vertex is not finite");
    mesh->m_Polygons.resize(polygons);
    for (PxHullPolygon& p : mesh->m_Polygons)
    {
        for (float& f : p.plane)
            if (!r.f32(f))
                return Damaged(mesh, call, "a plane is not finite");
        r.u16(p.vertexCount), r.u16(p.indexBase);
        if (p.vertexCount < 3 || uint32_t(p.indexBase) + p.vertexCount > indices)
            return Damaged(mesh, call, "a polygon's corners lie outside the index table");
    }
    mesh->m_Indices.resize(indices);
    r.raw(mesh->m_Indices.data(), indices);
    for (uint8_t i : mesh->m_Indices)
        if (i >= vertices)
            return Damaged(mesh, call, "an index names no vertex");
    if (r.left != 0)
        return Damaged(mesh, call, "bytes after the body");
    mesh->finish();
    return mesh;
}

PxTriangleMesh* ReadCookedTriangles(PxInputStream& stream)
{
    const char* call = "PxPhysics::createTriangleMesh";
    KitVector<uint8_t> body;
    Reader r{nullptr, 0};
    uint32_t counts[4];
    if (!OpenBody(stream, kKindTriangles, call, body, r, counts))
        return nullptr;
    const uint32_t vertices = counts[0], triangles = counts[1], nodes = counts[2], hasRemap = counts[3];
    if (vertices == 0 || triangles == 0 || hasRemap > 1 || !r.has(uint64_t(vertices) * 12 + uint64_t(triangles) * (12 + 4 * hasRemap) + uint64_t(nodes) * 32))
        return Damaged<PxTriangleMesh>(nullptr, call, "counts out of range or beyond the bytes");
    PxTriangleMesh* mesh = KitNew<PxTriangleMesh>();
    if (!mesh)
        return nullptr;
    mesh->m_Vertices.resize(vertices);
    for (Vec3& v : mesh->m_Vertices)
    {
        if (!r.vec(v))
            return Damaged(mesh, call, "a vertex is not finite");
        mesh->m_Bounds.include(v);
    }
    mesh->m_Triangles.resize(size_t(triangles) * 3);
    for (uint32_t& i : mesh->m_Triangles)
        if (!r.u32(i) || i >= vertices)
            return Damaged(mesh, call, "a triangle names no vertex");
    mesh->m_Remap.resize(hasRemap ? triangles : 0);
    for (uint32_t& i : mesh->m_Remap)
        r.u32(i);
    BoundsTree::Nodes tree(nodes);
    for (BoundsTreeNode& n : tree)
        if (!r.vec(n.bounds.minimum) || !r.vec(n.bounds.maximum) || !r.u32(n.first) || !r.u32(n.count))
            return Damaged(mesh, call, "a tree box is not finite");
    if (!BoundsTree::isWellFormed(tree.data(), nodes, triangles))
        return Damaged(mesh, call, "the bounds tree is malformed");
    if (r.left != 0)
        return Damaged(mesh, call, "bytes after the body");
    BoundsTree::Items items(triangles);
    for (uint32_t i = 0; i < triangles; ++i)
        items[i] = i;
    mesh->m_Tree.adopt(std::move(tree), std::move(items));
    return mesh;
}
} // namespace host::physics
