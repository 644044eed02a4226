#include "Runtime/Dynamics/SphereCollider.h"
#include <algorithm>
#include <cmath>
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Transform/Transform.h"

namespace px = host::physics;

VX_IMPLEMENT_OBJECT(SphereCollider, SphereCollider, kTypeFlagsNone);

void SphereCollider::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Radius = 0.5f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void SphereCollider::ResetOnAdd()
{
    Collider::ResetToDefaults();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && GetRendererLocalBounds(GetGameObject(), bounds))
    {
        SetRadius(std::max(std::max(bounds.extent.x, bounds.extent.y), bounds.extent.z));
        SetCenter(bounds.center);
        return;
    }
    SetRadius(0.5f);
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
}

void SphereCollider::InitAfterLoad(int32_t mode)
{
    if (GetShape() != nullptr)
    {
        SetRadius(m_Radius);
        SetCenter(m_Center);
    }
    Super::InitAfterLoad(mode);
}

float SphereCollider::ComputeRadius(const Vector3f& extraScale)
{
    const Vector3f s = Scale(GetTransformRef().GetWorldScaleLossy(), extraScale);
    const float largest = std::max(std::max(std::fabs(s.x), std::fabs(s.y)), std::fabs(s.z));
    const float radius = std::fabs(m_Radius * largest);
    return radius < 1e-5f ? 1e-5f : radius;
}

void SphereCollider::Create(void* ignoredBody)
{
    if (GetShape() != nullptr)
        Cleanup();
    FinalizeCreate(px::PxSphereGeometry(ComputeRadius(Vector3f(1.0f, 1.0f, 1.0f))), ignoredBody);
}

void SphereCollider::UpdateShapeGeometry()
{
    px::PxSphereGeometry sphere;
    if (GetShape() == nullptr || !GetShape()->getSphereGeometry(sphere))
        return;
    sphere.radius = ComputeRadius(Vector3f(1.0f, 1.0f, 1.0f));
    GetShape()->setGeometry(sphere);
    UpdateAttachedRigidbodyMass();
}

void SphereCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    UpdateShapeGeometry();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (center != m_Center)
        m_Center = center;
    if (GetShape() != nullptr)
        UpdateShapePose(true);
}

AABB SphereCollider::ComputeBoundsAt(Transform& transform)
{
    AABB bounds = Super::ComputeBoundsAt(transform);
    if (GetShape() != nullptr)
        bounds.center = transform.GetLocalToWorldMatrix().MultiplyPoint3(m_Center);
    return bounds;
}

template <class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    TRANSFER(m_Radius);
    TRANSFER(m_Center);
}
IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)
