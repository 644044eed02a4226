#pragma once
// The shapes' geometries: boxes, spheres, capsules along X, convex and triangle meshes and
// height fields, each a small value naming its kind; a holder keeps any one of them.
#include <cstdint>
#include "Host/Physics/KitMath.h"

namespace host::physics
{
class PxConvexMesh;
class PxTriangleMesh;
class PxHeightField;

enum class GeometryType : uint8_t
{
    Box,
    Sphere,
    Capsule,
    ConvexMesh,
    TriangleMesh,
    HeightField,
    Invalid,
};

struct PxGeometry
{
    GeometryType getType() const { return m_Type; }

protected:
    explicit PxGeometry(GeometryType type) : m_Type(type) {}
    GeometryType m_Type;
};

struct PxBoxGeometry : PxGeometry
{
    Vec3 halfExtents;
    PxBoxGeometry() : PxGeometry(GeometryType::Box) {}
    explicit PxBoxGeometry(const Vec3& h) : PxGeometry(GeometryType::Box), halfExtents(h) {}
};

struct PxSphereGeometry : PxGeometry
{
    float radius = 0;
    PxSphereGeometry() : PxGeometry(GeometryType::Sphere) {}
    explicit PxSphereGeometry(float r) : PxGeometry(GeometryType::Sphere), radius(r) {}
};

// A segment of length 2 × halfHeight along the local X axis, swept by a sphere of `radius`.
struct PxCapsuleGeometry : PxGeometry
{
    float radius = 0;
    float halfHeight = 0;
    PxCapsuleGeometry() : PxGeometry(GeometryType::Capsule) {}
    PxCapsuleGeometry(float r, float hh) : PxGeometry(GeometryType::Capsule), radius(r), halfHeight(hh) {}
};

struct PxConvexMeshGeometry : PxGeometry
{
    PxConvexMesh* convexMesh = nullptr;
    PxConvexMeshGeometry() : PxGeometry(GeometryType::ConvexMesh) {}
    explicit PxConvexMeshGeometry(PxConvexMesh* mesh) : PxGeometry(GeometryType::ConvexMesh), convexMesh(mesh) {}
};

struct PxTriangleMeshGeometry : PxGeometry
{
    PxTriangleMesh* triangleMesh = nullptr;
    PxTriangleMeshGeometry() : PxGeometry(GeometryType::TriangleMesh) {}
    explicit PxTriangleMeshGeometry(PxTriangleMesh* mesh) : PxGeometry(GeometryType::TriangleMesh), triangleMesh(mesh) {}
};

// Rows run along X, columns along Z; a sample's height times heightScale is its Y.
struct PxHeightFieldGeometry : PxGeometry
{
    PxHeightField* heightField = nullptr;
    float heightScale = 1, rowScale = 1, columnScale = 1;
    PxHeightFieldGeometry() : PxGeometry(GeometryType::HeightField) {}
    PxHeightFieldGeometry(PxHeightField* field, float height, float row, float column) : PxGeometry(GeometryType::HeightField), heightField(field), heightScale(height), rowScale(row), columnScale(column) {}
};

// Any one geometry by value.
class PxGeometryHolder
{
public:
    PxGeometryHolder() : m_Box() { m_Box.halfExtents = {}; }
    PxGeometryHolder(const PxGeometry& g) { store(g); }
    void store(const PxGeometry& g);
    GeometryType getType() const { return any().getType(); }
    const PxGeometry& any() const { return m_Box; }
    const PxBoxGeometry& box() const { return m_Box; }
    const PxSphereGeometry& sphere() const { return m_Sphere; }
    const PxCapsuleGeometry& capsule() const { return m_Capsule; }
    const PxConvexMeshGeometry& convexMesh() const { return m_Convex; }
    const PxTriangleMeshGeometry& triangleMesh() const { return m_Triangles; }
    const PxHeightFieldGeometry& heightField() const { return m_HeightField; }

private:
    union
    {
        PxBoxGeometry m_Box;
        PxSphereGeometry m_Sphere;
        PxCapsuleGeometry m_Capsule;
        PxConvexMeshGeometry m_Convex;
        PxTriangleMeshGeometry m_Triangles;
        PxHeightFieldGeometry m_HeightField;
    };
};

// Finite, positive dimensions and a mesh where one is needed.
bool IsValidGeometry(const PxGeometry& g);
// Convex kinds: what the distance, sweep and penetration routines take on both sides.
inline bool IsConvexKind(GeometryType t) { return t == GeometryType::Box || t == GeometryType::Sphere || t == GeometryType::Capsule || t == GeometryType::ConvexMesh; }
} // namespace host::physics
