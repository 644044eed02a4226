#pragma once
// A sphere collision shape: radius and centre, the kit radius from the largest world scale.
#include "Runtime/Dynamics/Collider.h"

class SphereCollider : public Collider
{
    VX_DECLARE_OBJECT(SphereCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    SphereCollider(MemLabelId label, CreationMode mode) : Super(label, mode) {}
    ~SphereCollider() override = default;

    void InitAfterLoad(int32_t mode) override;
    void ResetToDefaults() override;
    void ResetOnAdd() override;
    void Create(void* ignoredBody) override;
    void UpdateShapeGeometry() override;
    void UpdateShapePose(bool forceMassUpdate) override { PlaceShape(forceMassUpdate); }
    void GetShapeWorldMatrix(Transform& transform, Matrix4x4f& out) override { MakeShapeWorldMatrix(transform, m_Center, out); }
    void UpdateStaticActorPose() override { SetStaticActorPose(m_Center); }
    AABB ComputeBoundsAt(Transform& transform) override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // |radius x largest scale magnitude|, at least 1e-5.
    float ComputeRadius(const Vector3f& extraScale);

    float m_Radius = 0.5f;
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
};
