#pragma once
// A rectangle collider: one convex quadrilateral of the given size around the offset, with
// an optional rounding radius.
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/ColliderTilingExtension.h"

class BoxCollider2D : public Collider2D, public ColliderTilingExtension
{
    VX_DECLARE_OBJECT(BoxCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    BoxCollider2D(MemLabelId label, CreationMode mode);

    void CheckConsistency() override;
    void ResetToDefaults() override;
    void ResetOnAdd() override;
    void ResetTiling() override { ResetToDefaults(); }
    void TilingChanged() override { RecreateFixtures(nullptr); }
    int GetCompositeCapability() const override { return 1; }
    bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& relative) override;

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);

    static void InitializeClass();

private:
    Vector2f m_Size;
    float m_EdgeRadius;
};
