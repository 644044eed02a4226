#include "Modules/Physics2D/Public/EdgeCollider2D.h"
#include <cmath>
#include "Modules/Physics2D/Manager/PhysicsScene2D.h"
#include "Modules/Physics2D/Public/ColliderGeometry2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/Physics2DValues.h"
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Geometry/AABB.h"

namespace
{
constexpr float kEdgeWeldSquared = 5.0249997e-5f;

Vector2f FiniteOrOrigin(const Vector2f& p) { return std::isfinite(p.x) && std::isfinite(p.y) ? p : Vector2f(0.0f, 0.0f); }
} // namespace

VX_IMPLEMENT_OBJECT(EdgeCollider2D, EdgeCollider2D, kTypeFlagsNone);

EdgeCollider2D::EdgeCollider2D(MemLabelId label, CreationMode mode) : Collider2D(label, mode) { EdgeCollider2D::ResetToDefaults(); }

void EdgeCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    m_EdgeRadius = 0.0f;
    m_Points.clear();
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

void EdgeCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_EdgeRadius = ClampFinite(m_EdgeRadius, 0.0f, 0.0f, kPhysics2DValueLimit);
    for (Vector2f& p : m_Points)
        p = FiniteOrOrigin(p);
}

void EdgeCollider2D::SetEdgeRadius(float radius)
{
    m_EdgeRadius = ClampFinite(radius, 0.0f, 0.0f, kPhysics2DValueLimit);
    RecreateFixtures(nullptr);
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    if (points == nullptr || count < 2)
        return false;
    m_Points.clear();
    for (size_t i = 0; i < count; ++i)
        m_Points.push_back(FiniteOrOrigin(points[i]));
    RecreateFixtures(nullptr);
    return true;
}

void EdgeCollider2D::ResetOnAdd()
{
    AABB bounds;
    if (GetGameObjectPtr() == nullptr || !GetRendererLocalBounds(GetGameObject(), bounds))
        return;
    if (bounds.extent.x < 5.0249997e-5f)
    {
        ResetToDefaults();
        return;
    }
    const Vector2f ends[2] = {{bounds.center.x - bounds.extent.x, bounds.center.y}, {bounds.center.x + bounds.extent.x, bounds.center.y}};
    SetPoints(ends, 2);
}

bool EdgeCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& relative)
{
    PhysicsScene2D* scene = GetPhysicsScene();
    if (scene == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy() || m_Points.size() < 2)
        return false;
    dynamic_array<b2Vec2> kept(kMemTempAlloc);
    kept.reserve(m_Points.size());
    for (const Vector2f& p : m_Points)
    {
        const b2Vec2 q = TransformPoint2D(relative, p + m_Offset);
        if (kept.empty() || b2DistanceSquared(q, kept.back()) > kEdgeWeldSquared)
            kept.push_back(q);
    }
    if (kept.size() < 2)
        return false;
    b2ChainShape* chain = CloneChainShape(*scene, nullptr);
    chain->CreateChain(kept.data(), int32_t(kept.size()));
    chain->m_radius = m_EdgeRadius + GetPhysics2DSettings().GetDefaultContactOffset();
    shapes.push_back(chain);
    return true;
}

template <class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_EdgeRadius);
    TRANSFER(m_Points);
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(EdgeCollider2D)
