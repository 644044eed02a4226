#pragma once
// Cooked collision meshes: convex hulls with their polygons, triangle meshes with their bounds
// tree and remap table, and height fields. Shapes hold references; release drops the creator's.
#include <cstdint>
#include <vector>
#include "Host/Physics/BoundsTree.h"
#include "Host/Physics/Foundation.h"
#include "Host/Physics/KitMath.h"

namespace host::physics
{
template <class T>
using KitVector = std::vector<T, KitAllocator<T>>;

// Counted references: the creator holds one, each shape using the mesh another.
class KitRefCounted
{
public:
    void acquireReference() { ++m_References; }
    void release();
    uint32_t getReferenceCount() const { return m_References; }
    virtual ~KitRefCounted() = default;

private:
    uint32_t m_References = 1;
};

// A face of a hull: its plane (n·x + d = 0, n pointing out) and its corners, in order around n.
struct PxHullPolygon
{
    float plane[4];
    uint16_t vertexCount;
    uint16_t indexBase;
};

// Mass of a solid of density 1: its volume, centre and inertia about that centre.
struct KitMassInfo
{
    float volume = 0;
    Vec3 centre;
    Mat33 inertia = Mat33::diagonal({0, 0, 0});
};

class PxConvexMesh : public KitRefCounted
{
public:
    uint32_t getNbVertices() const { return uint32_t(m_Vertices.size()); }
    const Vec3* getVertices() const { return m_Vertices.data(); }
    uint32_t getNbPolygons() const { return uint32_t(m_Polygons.size()); }
    bool getPolygonData(uint32_t index, PxHullPolygon& out) const;
    const uint8_t* getIndexBuffer() const { return m_Indices.data(); }
    const Bounds3& getLocalBounds() const { return m_Bounds; }
    // Mass, inertia about the centre of mass, and that centre, at density 1.
    void getMassInformation(float& mass, Mat33& inertia, Vec3& centre) const;

    KitVector<Vec3> m_Vertices;
    KitVector<PxHullPolygon> m_Polygons;
    KitVector<uint8_t> m_Indices;
    KitMassInfo m_Mass;
    Bounds3 m_Bounds;
    // Recomputes the bounds from the vertices.
    void finish();
};

class PxTriangleMesh : public KitRefCounted
{
public:
    uint32_t getNbVertices() const { return uint32_t(m_Vertices.size()); }
    const Vec3* getVertices() const { return m_Vertices.data(); }
    uint32_t getNbTriangles() const { return uint32_t(m_Triangles.size() / 3); }
    const uint32_t* getTriangles() const { return m_Triangles.data(); }
    // For each of the mesh's triangles, the index of the description's triangle it came from;
    // null when cooking was told to leave it out.
    const uint32_t* getTrianglesRemap() const { return m_Remap.empty() ? nullptr : m_Remap.data(); }
    const Bounds3& getLocalBounds() const { return m_Bounds; }
    void triangle(uint32_t index, Vec3& a, Vec3& b, Vec3& c) const
    {
        a = m_Vertices[m_Triangles[3 * index]];
        b = m_Vertices[m_Triangles[3 * index + 1]];
        c = m_Vertices[m_Triangles[3 * index + 2]];
    }

    KitVector<Vec3> m_Vertices;
    KitVector<uint32_t> m_Triangles;
    KitVector<uint32_t> m_Remap;
    BoundsTree m_Tree; // over the triangles, stored in its item order
    Bounds3 m_Bounds;
};

// A sample's low seven bits of materialIndex0 name its first triangle's material (127 makes a
// hole); bit 7 turns the cell's diagonal.
struct PxHeightFieldSample
{
    int16_t height = 0;
    uint8_t materialIndex0 = 0;
    uint8_t materialIndex1 = 0;
};
constexpr uint8_t kHeightFieldHoleMaterial = 127;
constexpr uint8_t kHeightFieldTessellationBit = 0x80;

class PxHeightField : public KitRefCounted
{
public:
    uint32_t getNbRows() const { return m_Rows; }
    uint32_t getNbColumns() const { return m_Columns; }
    const PxHeightFieldSample& getSample(uint32_t row, uint32_t column) const { return m_Samples[size_t(row) * m_Columns + column]; }
    float getHeight(uint32_t row, uint32_t column) const { return getSample(row, column).height; }
    int16_t getMinHeight() const { return m_MinHeight; }
    int16_t getMaxHeight() const { return m_MaxHeight; }
    float getConvexEdgeThreshold() const { return m_ConvexEdgeThreshold; }

    uint32_t m_Rows = 0, m_Columns = 0;
    KitVector<PxHeightFieldSample> m_Samples;
    int16_t m_MinHeight = 0, m_MaxHeight = 0;
    float m_ConvexEdgeThreshold = 0;
};
} // namespace host::physics
