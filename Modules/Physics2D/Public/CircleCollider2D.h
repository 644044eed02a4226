#pragma once
// A circle collider: one circle around the offset, its radius scaled by the larger of the
// transform's X and Y scale.
#include "Modules/Physics2D/Public/Collider2D.h"

class CircleCollider2D : public Collider2D
{
    VX_DECLARE_OBJECT(CircleCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    CircleCollider2D(MemLabelId label, CreationMode mode);

    void CheckConsistency() override;
    void ResetToDefaults() override;
    void ResetOnAdd() override;
    int GetCompositeCapability() const override { return 0; }
    bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& relative) override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);

private:
    float m_Radius;
};
