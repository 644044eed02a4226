#pragma once
// The triangles of a triangle mesh or height field that lie in a region, in the mesh's space:
// what queries and contacts take meshes by.
#include <algorithm>
#include <utility>
#include "Host/Physics/Geometry.h"
#include "Host/Physics/Meshes.h"

namespace host::physics
{
inline bool IsMeshKind(GeometryType t) { return t == GeometryType::TriangleMesh || t == GeometryType::HeightField; }

// Calls visit(index, a, b, c) for the triangles of a mesh or height field (local space) whose
// boxes `enter` accepts; stops when visit returns false.
template <class Enter, class Visit>
inline void ForEachTriangle(const PxGeometry& g, const Bounds3& region, Enter&& enter, Visit&& visit)
{
    if (g.getType() == GeometryType::TriangleMesh)
    {
        const PxTriangleMesh& mesh = *static_cast<const PxTriangleMeshGeometry&>(g).triangleMesh;
        mesh.m_Tree.walk([&](const Bounds3& b) { return b.intersects(region) && enter(b); },
                         [&](uint32_t t) {
                             Vec3 a, b, c;
                             mesh.triangle(t, a, b, c);
                             return visit(t, a, b, c);
                         });
        return;
    }
    const auto& h = static_cast<const PxHeightFieldGeometry&>(g);
    const PxHeightField& f = *h.heightField;
    auto range = [](float lo, float hi, float scale, uint32_t cells, uint32_t& first, uint32_t& last) {
        float a = lo / scale, b = hi / scale;
        if (a > b)
            std::swap(a, b);
        if (!(b >= 0) || !(a <= float(cells)))
            return false;
        first = a <= 0 ? 0 : uint32_t(a);
        last = b >= float(cells) ? cells - 1 : uint32_t(b);
        if (last >= cells)
            last = cells - 1;
        return first <= last;
    };
    uint32_t r0, r1, c0, c1;
    if (!range(region.minimum.x, region.maximum.x, h.rowScale, f.getNbRows() - 1, r0, r1) || !range(region.minimum.z, region.maximum.z, h.columnScale, f.getNbColumns() - 1, c0, c1))
        return;
    bool flip = h.rowScale * h.columnScale * h.heightScale < 0;
    for (uint32_t r = r0; r <= r1; ++r)
        for (uint32_t c = c0; c <= c1; ++c)
        {
            auto vertex = [&](uint32_t rr, uint32_t cc) { return Vec3(rr * h.rowScale, f.getHeight(rr, cc) * h.heightScale, cc * h.columnScale); };
            Vec3 v00 = vertex(r, c), v10 = vertex(r + 1, c), v01 = vertex(r, c + 1), v11 = vertex(r + 1, c + 1);
            Bounds3 cell;
            cell.include(v00), cell.include(v10), cell.include(v01), cell.include(v11);
            if (!cell.intersects(region) || !enter(cell))
                continue;
            const PxHeightFieldSample& s = f.getSample(r, c);
            bool turned = (s.materialIndex0 & kHeightFieldTessellationBit) != 0;
            Vec3 tris[2][3];
            if (turned)
                tris[0][0] = v00, tris[0][1] = v01, tris[0][2] = v11, tris[1][0] = v00, tris[1][1] = v11, tris[1][2] = v10;
            else
                tris[0][0] = v00, tris[0][1] = v01, tris[0][2] = v10, tris[1][0] = v10, tris[1][1] = v01, tris[1][2] = v11;
            uint8_t materials[2] = {uint8_t(s.materialIndex0 & 0x7f), uint8_t(s.materialIndex1 & 0x7f)};
            for (int k = 0; k < 2; ++k)
            {
                if (materials[k] == kHeightFieldHoleMaterial)
                    continue;
                if (flip)
                    std::swap(tris[k][1], tris[k][2]);
                if (!visit(2 * (r * (f.getNbColumns() - 1) + c) + k, tris[k][0], tris[k][1], tris[k][2]))
                    return;
            }
        }
}

} // namespace host::physics
