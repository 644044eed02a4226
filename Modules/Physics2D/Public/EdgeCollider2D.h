#pragma once
// An edge collider: one open chain through its points, with an optional rounding radius.
#include "Modules/Physics2D/Public/Collider2D.h"

class EdgeCollider2D : public Collider2D
{
    VX_DECLARE_OBJECT(EdgeCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    EdgeCollider2D(MemLabelId label, CreationMode mode);

    void CheckConsistency() override;
    void ResetToDefaults() override;
    void ResetOnAdd() override;
    int GetCompositeCapability() const override { return 0; }
    bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& relative) override;

    // False and no change for fewer than 2 points; non-finite points are stored as (0, 0).
    bool SetPoints(const Vector2f* points, size_t count);
    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);

private:
    float m_EdgeRadius;
    dynamic_array<Vector2f> m_Points{kMemDynamicArray};
};
