#pragma once
// Collision geometry of fixtures: circle, edge (temporary segments only), polygon,
// chain and capsule, answering containment, ray casts, boxes and mass.
#include <cstdint>
#include "Modules/Physics2D/Solver/b2Math.h"
#include "Modules/Physics2D/Solver/b2Settings.h"

class b2BlockAllocator;

struct b2MassData
{
    float mass;
    b2Vec2 center;
    float I;
    float area;
};

struct b2RayCastInput
{
    b2Vec2 p1, p2;
    float maxFraction;
};

struct b2RayCastOutput
{
    b2Vec2 normal;
    float fraction;
};

class b2Shape
{
public:
    enum Type
    {
        e_circle = 0,
        e_edge = 1,
        e_polygon = 2,
        e_chain = 3,
        e_capsule = 4,
        e_typeCount = 5
    };

    virtual ~b2Shape() {}
    virtual b2Shape* Clone(b2BlockAllocator* allocator) const = 0;
    virtual int32_t GetChildCount() const = 0;
    virtual bool TestPoint(const b2Transform& xf, b2Vec2 p) const = 0;
    virtual bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const = 0;
    virtual void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const = 0;
    virtual void ComputeMass(b2MassData* massData, float density) const = 0;
    virtual float GetEdgeRadius() const = 0;

    Type GetType() const { return m_type; }
    // Size of the concrete class's block, for returning it to the allocator.
    int32_t GetBlockSize() const;

    Type m_type;
    float m_radius;
};

// Polygons, edges and chains with a skin larger than the contact offset are rounded.
inline bool b2IsRounded(float radius) { return radius > b2GetSolverTuning().contactOffset; }
inline float b2SkinEdgeRadius(float radius)
{
    float offset = b2GetSolverTuning().contactOffset;
    return radius <= offset ? radius : radius - offset;
}

class b2CircleShape : public b2Shape
{
public:
    b2CircleShape()
    {
        m_type = e_circle;
        m_radius = 0.0f;
        m_p.SetZero();
    }
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, b2Vec2 p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetEdgeRadius() const override { return m_radius; }

    b2Vec2 m_p;
};

class b2EdgeShape : public b2Shape
{
public:
    b2EdgeShape();
    void Set(b2Vec2 v1, b2Vec2 v2);
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform&, b2Vec2) const override { return false; }
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetEdgeRadius() const override { return b2SkinEdgeRadius(m_radius); }

    b2Vec2 m_vertex1, m_vertex2;
    b2Vec2 m_vertex0, m_vertex3;
    bool m_hasVertex0, m_hasVertex3;
};

class b2PolygonShape : public b2Shape
{
public:
    b2PolygonShape();
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, b2Vec2 p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetEdgeRadius() const override { return b2SkinEdgeRadius(m_radius); }

    // Convex hull of up to 8 points; degenerate input gives the unit box.
    void Set(const b2Vec2* points, int32_t count);
    void SetAsUnitBox();
    void SetAsSegment(b2Vec2 p1, b2Vec2 p2);

    b2Vec2 m_centroid;
    b2Vec2 m_vertices[b2_maxPolygonVertices];
    b2Vec2 m_normals[b2_maxPolygonVertices];
    int32_t m_count;
};

class b2ChainShape : public b2Shape
{
public:
    b2ChainShape();
    ~b2ChainShape() override;
    b2ChainShape(const b2ChainShape&) = delete;
    b2ChainShape& operator=(const b2ChainShape&) = delete;

    void CreateLoop(const b2Vec2* points, int32_t count);
    void CreateChain(const b2Vec2* points, int32_t count);
    void Clear();
    void GetChildEdge(b2EdgeShape* edge, int32_t index) const;

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return m_count > 1 ? m_count - 1 : 0; }
    bool TestPoint(const b2Transform& xf, b2Vec2 p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetEdgeRadius() const override { return b2SkinEdgeRadius(m_radius); }

    b2Vec2* m_vertices;
    int32_t m_count;
    b2Vec2 m_prevVertex, m_nextVertex;
    bool m_hasPrevVertex, m_hasNextVertex;
};

class b2CapsuleShape : public b2Shape
{
public:
    b2CapsuleShape()
    {
        m_type = e_capsule;
        m_radius = 0.0f;
        m_p1.SetZero();
        m_p2.SetZero();
    }
    void Set(b2Vec2 c1, b2Vec2 c2, float radius)
    {
        m_p1 = c1;
        m_p2 = c2;
        m_radius = radius;
    }
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, b2Vec2 p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetEdgeRadius() const override { return m_radius; }

    b2Vec2 m_p1, m_p2;
};

// Shared by the capsule, rounded edges, chains and polygons: a world-space capsule
// (segment c1-c2, radius r). Local-space callers pass local points.
bool b2RayCastCapsule(b2RayCastOutput* output, const b2RayCastInput& input, b2Vec2 c1, b2Vec2 c2, float r);
bool b2PointInCapsule(b2Vec2 p, b2Vec2 c1, b2Vec2 c2, float r);
