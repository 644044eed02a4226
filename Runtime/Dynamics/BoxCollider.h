#pragma once
// A box collision shape: its size and centre in the game object's space, the kit box's half
// extents from the lossy world scale, and the warnings it queues for negative sizes and
// statically combined meshes.
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"

class BoxCollider : public Collider
{
    VX_DECLARE_OBJECT(BoxCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    BoxCollider(MemLabelId label, CreationMode mode);
    ~BoxCollider() override;

    void InitAfterLoad(int32_t mode) override;
    void ResetToDefaults() override;
    void ResetOnAdd() override;
    void CleanupBeforeDestroy() override;
    void Create(void* ignoredBody) override;
    void Cleanup() override;
    void UpdateShapeGeometry() override;
    void UpdateShapePose(bool forceMassUpdate) override;
    void GetShapeWorldMatrix(Transform& transform, Matrix4x4f& out) override;
    void UpdateStaticActorPose() override;
    AABB ComputeBoundsAt(Transform& transform) override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // The kit half extents for the size and the world scale times `extraScale`; forced positive
    // and at least 2^-23.
    Vector3f ComputeHalfExtents(const Vector3f& extraScale);

    const PhysicsDeferredMessage& GetNegativeSizeMessage() const { return m_NegativeSizeMessage; }
    const PhysicsDeferredMessage& GetStaticCombineMessage() const { return m_StaticCombineMessage; }

    Vector3f m_Size{1.0f, 1.0f, 1.0f};
    Vector3f m_Center{0.0f, 0.0f, 0.0f};

private:
    void UnlinkMessages();

    PhysicsDeferredMessage m_NegativeSizeMessage;
    PhysicsDeferredMessage m_StaticCombineMessage;
};
