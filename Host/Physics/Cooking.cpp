#include "Host/Physics/Cooking.h"
#include <algorithm>
#include <array>
#include <cstring>
#include "Host/Physics/ConvexHull.h"

namespace host::physics
{
uint32_t ByteOutputStream::write(const void* source, uint32_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    m_Bytes.insert(m_Bytes.end(), bytes, bytes + count);
    return count;
}

uint32_t ByteInputStream::read(void* destination, uint32_t count)
{
    uint32_t n = std::min(count, m_Size - m_Position);
    if (n == 0)
        return 0;
    std::memcpy(destination, m_Bytes + m_Position, n);
    m_Position += n;
    return n;
}

PxCooking* PxCreateCooking(uint32_t version, PxFoundation&, const PxCookingParams& params)
{
    if (version != kPhysicsVersion)
    {
        VX_PHYSICS_INVALID("PxCreateCooking: version 0x%08x is not the kit's 0x%08x", version, kPhysicsVersion);
        return nullptr;
    }
    if (!params.scale.isValid())
    {
        VX_PHYSICS_INVALID("PxCreateCooking: tolerance scale must be positive");
        return nullptr;
    }
    return KitNew<PxCooking>(params);
}

void PxCooking::release() { KitDelete(this); }

namespace
{
bool ReadPoints(const PxBoundedData& d, KitVector<Vec3>& out, const char* call)
{
    if (!d.data || d.count == 0 || d.stride < sizeof(Vec3))
    {
        VX_PHYSICS_INVALID("%s: points need data, a count and a stride of at least 12 bytes", call);
        return false;
    }
    out.resize(d.count);
    for (uint32_t i = 0; i < d.count; ++i)
    {
        std::memcpy(&out[i], static_cast<const uint8_t*>(d.data) + size_t(i) * d.stride, sizeof(Vec3));
        if (!out[i].isFinite())
        {
            VX_PHYSICS_INVALID("%s: point %u is not finite", call, i);
            return false;
        }
    }
    return true;
}

// Merges vertices closer than `tolerance` (equal ones when it is 0): the first of each cluster
// stays, in first-use order; `into` maps every old vertex to its new index.
void WeldVertices(KitVector<Vec3>& vertices, float tolerance, KitVector<uint32_t>& into)
{
    uint32_t n = uint32_t(vertices.size());
    KitVector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const Vec3 &p = vertices[a], &q = vertices[b];
        if (p.x != q.x)
            return p.x < q.x;
        if (p.y != q.y)
            return p.y < q.y;
        if (p.z != q.z)
            return p.z < q.z;
        return a < b;
    });
    KitVector<uint32_t> leader(n);
    float tol2 = tolerance * tolerance;
    for (uint32_t k = 0; k < n; ++k)
    {
        uint32_t i = order[k];
        leader[i] = i;
        for (uint32_t j = k; j-- > 0;)
        {
            uint32_t other = order[j];
            if (vertices[i].x - vertices[other].x > tolerance)
                break;
            if (leader[other] == other && (vertices[i] - vertices[other]).magnitudeSquared() <= tol2)
            {
                leader[i] = std::min(leader[i], other);
                if (tolerance == 0)
                    break;
            }
        }
    }
    // Leaders are the lowest index of their cluster; number them in index order.
    KitVector<uint32_t> newIndex(n, UINT32_MAX);
    KitVector<Vec3> kept;
    into.assign(n, 0);
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t l = leader[i];
        if (newIndex[l] == UINT32_MAX)
        {
            newIndex[l] = uint32_t(kept.size());
            kept.push_back(vertices[l]);
        }
        into[i] = newIndex[l];
    }
    vertices.swap(kept);
}
} // namespace

bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream, ConvexMeshCookingResult* result) const
{
    PxConvexMesh* mesh = makeConvexMesh(desc, result);
    if (!mesh)
        return false;
    bool written = WriteCookedConvex(*mesh, stream);
    mesh->release();
    return written;
}

PxConvexMesh* PxCooking::createConvexMesh(const PxConvexMeshDesc& desc, PxPhysicsInsertionCallback& insertion, ConvexMeshCookingResult* result) const
{
    PxConvexMesh* mesh = makeConvexMesh(desc, result);
    if (mesh)
        insertion.meshInserted(GeometryType::ConvexMesh);
    return mesh;
}

PxConvexMesh* PxCooking::makeConvexMesh(const PxConvexMeshDesc& desc, ConvexMeshCookingResult* result) const
{
    auto fail = [&](ConvexMeshCookingResult r) -> PxConvexMesh* {
        if (result)
            *result = r;
        return nullptr;
    };
    KitVector<Vec3> points;
    if (!(desc.flags & ConvexFlag_ComputeConvex))
    {
        VX_PHYSICS_INVALID("PxCooking::createConvexMesh: only computed hulls are cooked (flag 2)");
        return fail(ConvexMeshCookingResult::Failure);
    }
    if (!ReadPoints(desc.points, points, "PxCooking::createConvexMesh"))
        return fail(ConvexMeshCookingResult::Failure);
    if (desc.vertexLimit < 4 || desc.vertexLimit > 255)
    {
        VX_PHYSICS_INVALID("PxCooking::createConvexMesh: the vertex limit must be within 4 .. 255");
        return fail(ConvexMeshCookingResult::Failure);
    }
    PxConvexMesh* mesh = KitNew<PxConvexMesh>();
    if (!mesh)
        return fail(ConvexMeshCookingResult::Failure);
    ConvexMeshCookingResult r = BuildConvexHull(points.data(), uint32_t(points.size()), desc.vertexLimit, m_Params.planeTolerance, *mesh);
    if (r != ConvexMeshCookingResult::Success)
    {
        mesh->release();
        return fail(r);
    }
    if (result)
        *result = r;
    return mesh;
}

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream, TriangleMeshCookingResult* result) const
{
    PxTriangleMesh* mesh = makeTriangleMesh(desc, result);
    if (!mesh)
        return false;
    bool written = WriteCookedTriangles(*mesh, stream);
    mesh->release();
    return written;
}

PxTriangleMesh* PxCooking::createTriangleMesh(const PxTriangleMeshDesc& desc, PxPhysicsInsertionCallback& insertion, TriangleMeshCookingResult* result) const
{
    PxTriangleMesh* mesh = makeTriangleMesh(desc, result);
    if (mesh)
        insertion.meshInserted(GeometryType::TriangleMesh);
    return mesh;
}

PxTriangleMesh* PxCooking::makeTriangleMesh(const PxTriangleMeshDesc& desc, TriangleMeshCookingResult* result) const
{
    auto fail = [&]() -> PxTriangleMesh* {
        if (result)
            *result = TriangleMeshCookingResult::Failure;
        return nullptr;
    };
    KitVector<Vec3> vertices;
    if (!ReadPoints(desc.points, vertices, "PxCooking::createTriangleMesh"))
        return fail();
    const PxBoundedData& t = desc.triangles;
    if (!t.data || t.count == 0 || t.stride < 12)
    {
        VX_PHYSICS_INVALID("PxCooking::createTriangleMesh: triangles need data, a count and a stride of at least 12 bytes");
        return fail();
    }
    KitVector<uint32_t> triangles(size_t(t.count) * 3);
    KitVector<uint32_t> remap(t.count);
    bool flip = (desc.flags & TriangleMeshFlag_FlipNormals) != 0;
    for (uint32_t i = 0; i < t.count; ++i)
    {
        uint32_t idx[3];
        std::memcpy(idx, static_cast<const uint8_t*>(t.data) + size_t(i) * t.stride, 12);
        for (uint32_t v : idx)
            if (v >= vertices.size())
            {
                VX_PHYSICS_INVALID("PxCooking::createTriangleMesh: triangle %u names vertex %u of %zu", i, v, vertices.size());
                return fail();
            }
        if (flip)
            std::swap(idx[1], idx[2]);
        std::memcpy(&triangles[3 * size_t(i)], idx, 12);
        remap[i] = i;
    }

    bool clean = !(m_Params.meshPreprocessParams & MeshPreprocessingFlag_DisableCleanMesh);
    bool weld = (m_Params.meshPreprocessParams & MeshPreprocessingFlag_WeldVertices) && m_Params.meshWeldTolerance > 0;
    if (clean || weld)
    {
        KitVector<uint32_t> into;
        WeldVertices(vertices, weld ? m_Params.meshWeldTolerance : 0.0f, into);
        for (uint32_t& v : triangles)
            v = into[v];
    }
    if (clean)
    {
        // Drop triangles with a repeated corner, with no area, or that repeat an earlier one.
        KitVector<uint32_t> keptTriangles, keptRemap;
        KitVector<std::array<uint32_t, 3>> seen;
        for (uint32_t i = 0; i < t.count; ++i)
        {
            const uint32_t* tri = &triangles[3 * size_t(i)];
            if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
                continue;
            Vec3 n = (vertices[tri[1]] - vertices[tri[0]]).cross(vertices[tri[2]] - vertices[tri[0]]);
            if (!(n.magnitudeSquared() > 0))
                continue;
            std::array<uint32_t, 3> key{tri[0], tri[1], tri[2]};
            std::rotate(key.begin(), std::min_element(key.begin(), key.end()), key.end());
            auto at = std::lower_bound(seen.begin(), seen.end(), key);
            if (at != seen.end() && *at == key)
                continue;
            seen.insert(at, key);
            keptTriangles.insert(keptTriangles.end(), tri, tri + 3);
            keptRemap.push_back(remap[i]);
        }
        // And the vertices no triangle uses.
        KitVector<uint32_t> used(vertices.size(), UINT32_MAX);
        KitVector<Vec3> keptVertices;
        for (uint32_t& v : keptTriangles)
        {
            if (used[v] == UINT32_MAX)
            {
                used[v] = uint32_t(keptVertices.size());
                keptVertices.push_back(vertices[v]);
            }
            v = used[v];
        }
        triangles.swap(keptTriangles);
        remap.swap(keptRemap);
        vertices.swap(keptVertices);
        if (remap.empty())
        {
            VX_PHYSICS_INVALID("PxCooking::createTriangleMesh: no triangle is left after cleaning");
            return fail();
        }
    }

    PxTriangleMesh* mesh = KitNew<PxTriangleMesh>();
    if (!mesh)
        return fail();
    uint32_t count = uint32_t(remap.size());
    KitVector<Bounds3> boxes(count);
    for (uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            boxes[i].include(vertices[triangles[3 * size_t(i) + k]]);
    BoundsTree tree;
    tree.build(boxes.data(), count);
    // Store the triangles in the tree's order, so its leaves name them by position.
    mesh->m_Triangles.resize(size_t(count) * 3);
    mesh->m_Remap.resize(count);
    BoundsTree::Items identity(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t from = tree.items()[i];
        std::memcpy(&mesh->m_Triangles[3 * size_t(i)], &triangles[3 * size_t(from)], 12);
        mesh->m_Remap[i] = remap[from];
        identity[i] = i;
    }
    mesh->m_Tree.adopt(tree.nodes(), std::move(identity));
    if (m_Params.suppressTriangleMeshRemapTable)
        mesh->m_Remap.clear();
    mesh->m_Vertices = std::move(vertices);
    for (const Vec3& v : mesh->m_Vertices)
        mesh->m_Bounds.include(v);
    if (result)
        *result = TriangleMeshCookingResult::Success;
    return mesh;
}

PxHeightField* PxCooking::createHeightField(const PxHeightFieldDesc& desc, PxPhysicsInsertionCallback& insertion) const
{
    const PxBoundedData& s = desc.samples;
    if (desc.nbRows < 2 || desc.nbColumns < 2 || uint64_t(desc.nbRows) * desc.nbColumns > (1u << 28) || !s.data || s.stride < sizeof(PxHeightFieldSample) || !IsNonNegative(desc.convexEdgeThreshold))
    {
        VX_PHYSICS_INVALID("PxCooking::createHeightField: at least 2 × 2 samples (at most 2^28), sample data with a stride of at least 4 bytes, a finite edge threshold");
        return nullptr;
    }
    PxHeightField* field = KitNew<PxHeightField>();
    if (!field)
        return nullptr;
    field->m_Rows = desc.nbRows;
    field->m_Columns = desc.nbColumns;
    field->m_ConvexEdgeThreshold = desc.convexEdgeThreshold;
    size_t n = size_t(desc.nbRows) * desc.nbColumns;
    field->m_Samples.resize(n);
    for (size_t i = 0; i < n; ++i)
        std::memcpy(&field->m_Samples[i], static_cast<const uint8_t*>(s.data) + i * s.stride, sizeof(PxHeightFieldSample));
    auto [lo, hi] = std::minmax_element(field->m_Samples.begin(), field->m_Samples.end(), [](const PxHeightFieldSample& a, const PxHeightFieldSample& b) { return a.height < b.height; });
    field->m_MinHeight = lo->height;
    field->m_MaxHeight = hi->height;
    insertion.meshInserted(GeometryType::HeightField);
    return field;
}
} // namespace host::physics
