#pragma once
// A capsule collision shape along one of the game object's axes: radius, height, direction and
// centre, with the kit capsule (along its own X axis) turned onto that axis.
#include "Runtime/Dynamics/Collider.h"

class CapsuleCollider : public Collider
{
    VX_DECLARE_OBJECT(CapsuleCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    CapsuleCollider(MemLabelId label, CreationMode mode) : Super(label, mode) {}
    ~CapsuleCollider() override = default;

    void InitAfterLoad(int32_t mode) override;
    void ResetToDefaults() override;
    void ResetOnAdd() override;
    void Create(void* ignoredBody) override;
    void UpdateShapeGeometry() override;
    void UpdateShapePose(bool forceMassUpdate) override { PlaceShape(forceMassUpdate); }
    void GetShapeWorldMatrix(Transform& transform, Matrix4x4f& out) override;
    void UpdateStaticActorPose() override;
    AABB ComputeBoundsAt(Transform& transform) override;

    void SetRadius(float radius);
    void SetHeight(float height);
    void SetCenter(const Vector3f& center);
    void SetDirection(int32_t direction);
    // Stored directions outside 0..2 count as the X axis.
    int32_t GetAxis() const { return m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 0; }

    struct KitDimensions
    {
        float radius;
        float cylinder;
    };
    KitDimensions ComputeRadiusAndHeight(const Vector3f& extraScale);
    Quaternionf GetAxisRotation() const;
    Vector3f GetGlobalCenter();

    float m_Radius = 0.5f;
    float m_Height = 1.0f;
    int32_t m_Direction = 1;
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
};
