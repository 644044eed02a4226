#pragma once
// A collider on a rigidbody's game object that merges the box and polygon colliders attached
// to that rigidbody (those marked "used by composite"): it keeps one set of integer outlines
// per merged collider, unites them and builds its fixtures from the union, as closed outline
// chains or as convex polygons.
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/CompositePaths2D.h"
#include "Runtime/2D/Polygon2D.h"

class Transform;
struct EngineMessage;

struct SubCollider
{
    PPtr<Collider2D> m_Collider;
    IntPaths m_ColliderPaths{kMemPhysics2D};
    DECLARE_SERIALIZE(SubCollider)
};

enum CompositeGeometryType : int32_t
{
    kCompositeOutlines = 0,
    kCompositePolygons = 1,
};

enum CompositeGenerationType : int32_t
{
    kCompositeSynchronous = 0,
    kCompositeManual = 1,
};

class CompositeCollider2D : public Collider2D
{
    VX_DECLARE_OBJECT(CompositeCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    CompositeCollider2D(MemLabelId label, CreationMode mode);

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Deactivate(DeactivateMode mode) override;
    bool SupportsEnabled() const override { return false; }
    bool GetEnabled() const override { return true; }
    void SetEnabled(bool) override {}
    void RecreateFixtures(Rigidbody2D* ignored) override;
    int GetCompositeCapability() const override { return 0; }
    bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& relative) override;

    // ---- what merged colliders hand over ----
    void AddColliderShapes(const Collider2D& collider, const dynamic_array<b2Shape*>& shapes);
    void SetColliderPaths(const Collider2D& collider, const IntPaths& paths);
    void RemoveCollider(const Collider2D& collider);
    bool ListsCollider(const Collider2D& collider) const;
    void SetSuppressRegeneration(bool value) { m_SuppressRegeneration = value; }

    // ---- the generated outline ----
    int32_t GetPathCount() const { return int32_t(m_CompositePaths.GetPathCount()); }
    int32_t GetPointCount() const;
    // Copies the first min(path length, count) points of path `index`, which the caller keeps
    // below the path count; answers the number copied.
    int32_t GetPath(int32_t index, Vector2f* out, int32_t count) const;
    const Polygon2D& GetCompositePaths() const { return m_CompositePaths; }
    const dynamic_array<SubCollider>& GetColliderRecords() const { return m_ColliderPaths; }

    int32_t GetGeometryType() const { return m_GeometryType; }
    void SetGeometryType(int32_t type);
    int32_t GetGenerationType() const { return m_GenerationType; }
    void SetGenerationType(int32_t type);
    float GetVertexDistance() const { return m_VertexDistance; }
    void SetVertexDistance(float distance);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);

private:
    SubCollider& FindOrAppendRecord(const Collider2D& collider);
    void RecordChanged();
    void CollectColliders(Transform& transform);
    void BroadcastUnderSuppression(const EngineMessage& message);
    bool CreateOutlines(PhysicsScene2D& scene, dynamic_array<b2Shape*>& shapes);

    int32_t m_GeometryType;
    int32_t m_GenerationType;
    float m_EdgeRadius;
    dynamic_array<SubCollider> m_ColliderPaths;
    Polygon2D m_CompositePaths;
    float m_VertexDistance;
    bool m_Regenerate = false;
    bool m_SuppressRegeneration = false;
};
