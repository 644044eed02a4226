#pragma once
// A capsule collider: a rectangle of the given size with round ends, standing vertically or
// lying horizontally around the offset.
#include "Modules/Physics2D/Public/Collider2D.h"

enum CapsuleDirection2D : int32_t
{
    kCapsuleVertical = 0,
    kCapsuleHorizontal = 1,
};

class CapsuleCollider2D : public Collider2D
{
    VX_DECLARE_OBJECT(CapsuleCollider2D, Collider2D)
    DECLARE_OBJECT_SERIALIZE()
public:
    CapsuleCollider2D(MemLabelId label, CreationMode mode);

    void CheckConsistency() override;
    void ResetToDefaults() override;
    void ResetOnAdd() override;
    int GetCompositeCapability() const override { return 0; }
    bool CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& relative) override;

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    int32_t GetDirection() const { return m_Direction; }
    void SetDirection(int32_t direction);

private:
    Vector2f m_Size;
    int32_t m_Direction;
};
