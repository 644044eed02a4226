#include "Runtime/Dynamics/CapsuleCollider.h"
#include <algorithm>
#include <cmath>
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Transform/Transform.h"

namespace px = host::physics;

namespace
{
constexpr uint32_t kDirectionNodeFlags = 0x800000;
constexpr float kMinimumDimension = 1e-5f;

float AtLeastMinimum(float v) { return v < kMinimumDimension ? kMinimumDimension : v; }
} // namespace

VX_IMPLEMENT_OBJECT(CapsuleCollider, CapsuleCollider, kTypeFlagsNone);

void CapsuleCollider::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void CapsuleCollider::ResetOnAdd()
{
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && GetRendererLocalBounds(GetGameObject(), bounds))
    {
        SetRadius(std::max(bounds.extent.x, bounds.extent.z));
        SetHeight(2.0f * bounds.extent.y);
        SetCenter(bounds.center);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    SetDirection(1);
}

void CapsuleCollider::InitAfterLoad(int32_t mode)
{
    if (GetShape() != nullptr)
    {
        SetRadius(m_Radius);
        SetHeight(m_Height);
        SetCenter(m_Center);
        SetDirection(m_Direction);
    }
    Super::InitAfterLoad(mode);
}

CapsuleCollider::KitDimensions CapsuleCollider::ComputeRadiusAndHeight(const Vector3f& extraScale)
{
    const Vector3f s = Scale(GetTransformRef().GetWorldScaleLossy(), extraScale);
    const int a = GetAxis();
    const float h = AtLeastMinimum(std::fabs(m_Height * s[a]));
    const float r = m_Radius * std::max(std::fabs(s[(a + 1) % 3]), std::fabs(s[(a + 2) % 3]));
    return KitDimensions{AtLeastMinimum(r), AtLeastMinimum(h - 2.0f * r)};
}

Quaternionf CapsuleCollider::GetAxisRotation() const
{
    switch (GetAxis())
    {
        case 1: return Quaternionf(0.0f, 0.0f, -0.70710677f, 0.70710677f);
        case 2: return Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f);
        default: return Quaternionf::identity();
    }
}

Vector3f CapsuleCollider::GetGlobalCenter() { return GetTransformRef().TransformPoint(m_Center); }

void CapsuleCollider::GetShapeWorldMatrix(Transform& transform, Matrix4x4f& out)
{
    out.MakeTranslationRotation(transform.TransformPoint(m_Center), transform.GetRotation() * GetAxisRotation());
}

void CapsuleCollider::UpdateStaticActorPose()
{
    if (GetShape() == nullptr)
        return;
    Transform& transform = GetTransformRef();
    const px::Pose pose(ToKit(transform.TransformPoint(m_Center)), ToKit(transform.GetRotation() * GetAxisRotation()));
    GetShape()->getActor()->setGlobalPose(pose, true);
}

void CapsuleCollider::Create(void* ignoredBody)
{
    if (GetShape() != nullptr)
        Cleanup();
    const KitDimensions d = ComputeRadiusAndHeight(Vector3f(1.0f, 1.0f, 1.0f));
    FinalizeCreate(px::PxCapsuleGeometry(d.radius, d.cylinder * 0.5f), ignoredBody);
}

void CapsuleCollider::UpdateShapeGeometry()
{
    px::PxCapsuleGeometry capsule;
    if (GetShape() == nullptr || !GetShape()->getCapsuleGeometry(capsule))
        return;
    const KitDimensions d = ComputeRadiusAndHeight(Vector3f(1.0f, 1.0f, 1.0f));
    capsule.radius = d.radius;
    capsule.halfHeight = d.cylinder * 0.5f;
    GetShape()->setGeometry(capsule);
    UpdateAttachedRigidbodyMass();
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    UpdateShapeGeometry();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height != m_Height)
        m_Height = height;
    px::PxCapsuleGeometry capsule;
    if (GetShape() == nullptr || !GetShape()->getCapsuleGeometry(capsule))
        return;
    capsule.halfHeight = ComputeRadiusAndHeight(Vector3f(1.0f, 1.0f, 1.0f)).cylinder * 0.5f;
    GetShape()->setGeometry(capsule);
    UpdateAttachedRigidbodyMass();
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (center != m_Center)
        m_Center = center;
    if (GetShape() != nullptr)
        UpdateShapePose(true);
}

void CapsuleCollider::SetDirection(int32_t direction)
{
    if (direction != m_Direction)
        m_Direction = direction;
    UpdateShapePose(true);
}

AABB CapsuleCollider::ComputeBoundsAt(Transform& transform)
{
    if (GetShape() == nullptr)
        return Super::ComputeBoundsAt(transform);
    const px::Pose pose(ToKit(transform.GetPosition()), ToKit(transform.GetRotation() * GetAxisRotation()));
    const px::Bounds3 b = px::PxGeometryQuery::getWorldBounds(GetShape()->getGeometry().any(), pose, 1.0f);
    return AABB(transform.GetLocalToWorldMatrix().MultiplyPoint3(m_Center), FromKit((b.maximum - b.minimum) * 0.5f));
}

template <class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    TRANSFER(m_Radius);
    TRANSFER(m_Height);
    TRANSFER_WITH_FLAGS(m_Direction, kDirectionNodeFlags);
    TRANSFER(m_Center);
}
IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)
