#include "Modules/Physics2D/Public/CircleCollider2D.h"
#include <algorithm>
#include <cmath>
#include "Modules/Physics2D/Manager/PhysicsScene2D.h"
#include "Modules/Physics2D/Public/ColliderGeometry2D.h"
#include "Modules/Physics2D/Public/Physics2DValues.h"
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Transform/Transform.h"

VX_IMPLEMENT_OBJECT(CircleCollider2D, CircleCollider2D, kTypeFlagsNone);

CircleCollider2D::CircleCollider2D(MemLabelId label, CreationMode mode) : Collider2D(label, mode) { CircleCollider2D::ResetToDefaults(); }

void CircleCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    m_Radius = 0.5f;
}

void CircleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Radius = ClampFinite(m_Radius, 0.5f, 0.0001f, kPhysics2DValueLimit);
}

void CircleCollider2D::SetRadius(float radius)
{
    m_Radius = ClampFinite(radius, 0.5f, 0.0001f, kPhysics2DValueLimit);
    RecreateFixtures(nullptr);
}

void CircleCollider2D::ResetOnAdd()
{
    AABB bounds;
    if (GetGameObjectPtr() == nullptr || !GetRendererLocalBounds(GetGameObject(), bounds))
        return;
    m_Radius = ClampFinite(std::max(bounds.extent.x, bounds.extent.y), 0.5f, 0.0001f, kPhysics2DValueLimit);
    m_Offset = Vector2f(bounds.center.x, bounds.center.y);
}

bool CircleCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& relative)
{
    PhysicsScene2D* scene = GetPhysicsScene();
    if (scene == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
        return false;
    const Vector3f scale = static_cast<Transform*>(GetGameObject().QueryTransform())->GetWorldScaleLossy();
    const float radius = std::max(m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.y)), 0.0001f);
    b2CircleShape* shape = CloneCircleShape(*scene);
    shape->m_p = TransformPoint2D(relative, m_Offset);
    shape->m_radius = ClampFinite(radius, 0.0001f, 0.0001f, kPhysics2DValueLimit);
    shapes.push_back(shape);
    return true;
}

template <class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Radius);
    if constexpr (TransferFunction::IsReading())
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            transfer.Transfer(m_Offset, "m_Center");
            if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
                m_Offset = Vector2f(0.0f, 0.0f);
        }
}
IMPLEMENT_OBJECT_SERIALIZE(CircleCollider2D)
