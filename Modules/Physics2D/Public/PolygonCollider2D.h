#pragma once
// A polygon collider: any number of closed paths, decomposed into convex pieces of at most
// eight corners with the odd winding rule (a path inside another makes a hole).
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/ColliderTilingExtension.h"
#include "Runtime/2D/Polygon2D.h"

class PolygonCollider2D : public Collider2D, public ColliderTilingExtension
{
    VX_DECLARE_OBJECT(PolygonCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    PolygonCollider2D(MemLabelId label, CreationMode mode);

    void CheckConsistency() override;
    void ResetToDefaults() override;
    void ResetOnAdd() override;
    void ResetTiling() override { ResetToDefaults(); }
    void TilingChanged() override { RecreateFixtures(nullptr); }
    int GetCompositeCapability() const override { return 2; }
    bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& relative) override;
    bool CreateCompositePaths(IntPaths& paths, const Matrix4x4f& relative) override;

    const Polygon2D& GetPolygon() const { return m_Points; }
    size_t GetPathCount() const { return m_Points.GetPathCount(); }
    // A copy of the path; empty when the index is not below the path count.
    dynamic_array<Vector2f> GetPath(size_t index) const;
    void SetPath(int32_t index, const Vector2f* points, size_t count);
    void SetPathCount(size_t count);

    static void InitializeClass();

private:
    // The sprite subsystem's tiled copy of the paths.
    void TiledPoints(Polygon2D& out) const;

    Polygon2D m_Points;
};

// Welds and transforms each path of at least 3 points and appends the convex pieces the
// tessellator cuts them into; true when at least one was appended.
bool DecomposePolygonToShapes(PhysicsScene2D& scene, const Polygon2D& polygon, const Matrix4x4f& relative, const Vector2f& offset, float weldDistance,
                              dynamic_array<b2Shape*>& shapes);
