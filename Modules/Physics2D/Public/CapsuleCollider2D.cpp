#include "Modules/Physics2D/Public/CapsuleCollider2D.h"
#include <cmath>
#include "Modules/Physics2D/Manager/PhysicsScene2D.h"
#include "Modules/Physics2D/Public/ColliderGeometry2D.h"
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Geometry/AABB.h"

namespace
{
constexpr uint32_t kSizeNodeFlags = 0x200000;
constexpr float kMinimumRadiusSquared = 6.25e-6f;

// Unit length, or left as it is when shorter than the float epsilon.
b2Vec2 UnitOrRaw(b2Vec2 v, float length) { return length < 1.1920929e-7f ? v : (1.0f / length) * v; }
} // namespace

VX_IMPLEMENT_OBJECT(CapsuleCollider2D, CapsuleCollider2D, kTypeFlagsNone);

CapsuleCollider2D::CapsuleCollider2D(MemLabelId label, CreationMode mode) : Collider2D(label, mode) { CapsuleCollider2D::ResetToDefaults(); }

void CapsuleCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    m_Size = Vector2f(0.5f, 1.0f);
    m_Direction = kCapsuleVertical;
}

void CapsuleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Size = ConsistentColliderSize(m_Size);
    if (m_Direction != kCapsuleVertical && m_Direction != kCapsuleHorizontal)
        m_Direction = kCapsuleVertical;
}

void CapsuleCollider2D::SetSize(const Vector2f& size)
{
    m_Size = ConsistentColliderSize(size);
    RecreateFixtures(nullptr);
}

void CapsuleCollider2D::SetDirection(int32_t direction)
{
    m_Direction = direction == kCapsuleHorizontal ? kCapsuleHorizontal : kCapsuleVertical;
    RecreateFixtures(nullptr);
}

void CapsuleCollider2D::ResetOnAdd()
{
    AABB bounds;
    if (GetGameObjectPtr() == nullptr || !GetRendererLocalBounds(GetGameObject(), bounds))
        return;
    m_Size = ConsistentColliderSize(Vector2f(bounds.extent.x * 2.0f, bounds.extent.y * 2.0f));
    m_Offset = Vector2f(bounds.center.x, bounds.center.y);
}

bool CapsuleCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& relative)
{
    PhysicsScene2D* scene = GetPhysicsScene();
    if (scene == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
        return false;
    const float ox = m_Offset.x, oy = m_Offset.y, w = m_Size.x * 0.5f, h = m_Size.y * 0.5f;
    const b2Vec2 left = TransformPoint2D(relative, Vector2f(ox - w, oy));
    const b2Vec2 right = TransformPoint2D(relative, Vector2f(ox + w, oy));
    const b2Vec2 bottom = TransformPoint2D(relative, Vector2f(ox, oy - h));
    const b2Vec2 top = TransformPoint2D(relative, Vector2f(ox, oy + h));
    const float width = b2Distance(left, right), height = b2Distance(bottom, top);
    const b2Vec2 u = UnitOrRaw(right - left, width);
    const b2Vec2 v = UnitOrRaw(top - bottom, height);

    // Across the direction gives the radius; along it the two centres.
    const bool vertical = m_Direction == kCapsuleVertical;
    const float across = vertical ? width : height, along = vertical ? height : width;
    const b2Vec2 from = vertical ? bottom : left, to = vertical ? top : right, axis = vertical ? v : u;
    const float radius = across * 0.5f;
    if (radius * radius < kMinimumRadiusSquared)
        return false;
    const float d = along > across ? radius : (along - 0.0001f) * 0.5f;
    const b2Vec2 c1 = from + d * axis, c2 = to - d * axis;
    b2CapsuleShape* shape = CloneCapsuleShape(*scene, nullptr);
    shape->Set(c1, c2, radius);
    shapes.push_back(shape);
    return true;
}

template <class TransferFunction>
void CapsuleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER_WITH_FLAGS(m_Size, kSizeNodeFlags);
    TRANSFER(m_Direction);
}
IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider2D)
