#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include <cmath>
#include "Modules/Physics2D/Manager/PhysicsScene2D.h"
#include "Modules/Physics2D/Public/ColliderGeometry2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/Physics2DValues.h"
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/2D/Polygon2D.h"

namespace
{
constexpr uint32_t kSizeNodeFlags = 0x200000;
constexpr float kBoxWeldSquared = 6.25e-6f;
constexpr float kTilingWeld = 0.0025f;

} // namespace

VX_IMPLEMENT_OBJECT(BoxCollider2D, BoxCollider2D, kTypeFlagsNone, info.initCallback = &BoxCollider2D::InitializeClass);

void BoxCollider2D::InitializeClass() { RegisterTilingMessage<BoxCollider2D>(); }

BoxCollider2D::BoxCollider2D(MemLabelId label, CreationMode mode) : Collider2D(label, mode) { BoxCollider2D::ResetToDefaults(); }

void BoxCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    m_Size = Vector2f(1.0f, 1.0f);
    m_EdgeRadius = 0.0f;
    m_AutoTiling = false;
}

void BoxCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Size = ConsistentColliderSize(m_Size);
    m_EdgeRadius = ClampFinite(m_EdgeRadius, 0.0f, 0.0f, kPhysics2DValueLimit);
}

void BoxCollider2D::ResetOnAdd()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    ReadTilingFromRenderer(GetGameObject());
    AABB bounds;
    if (!GetTilingBounds(GetGameObject(), bounds))
        return;
    m_Size = ConsistentColliderSize(Vector2f(bounds.extent.x * 2.0f, bounds.extent.y * 2.0f));
    m_Offset = Vector2f(bounds.center.x, bounds.center.y);
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    m_Size = ConsistentColliderSize(size);
    RecreateFixtures(nullptr);
}

void BoxCollider2D::SetEdgeRadius(float radius)
{
    m_EdgeRadius = ClampFinite(radius, 0.0f, 0.0f, kPhysics2DValueLimit);
    RecreateFixtures(nullptr);
}

bool BoxCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& relative)
{
    PhysicsScene2D* scene = GetPhysicsScene();
    if (scene == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
        return false;
    const float w = m_Size.x * 0.5f, h = m_Size.y * 0.5f;
    const Vector2f corners[4] = {{m_Offset.x - w, m_Offset.y - h}, {m_Offset.x + w, m_Offset.y - h}, {m_Offset.x + w, m_Offset.y + h}, {m_Offset.x - w, m_Offset.y + h}};
    Polygon2D outline(kMemPhysics2D); // filled on a worker
    if (IsTilingActive())
    {
        JobFence fence;
        TileColliderBox(fence, m_SpriteTilingProperty, corners[0], corners[2], outline, kTilingWeld);
        SyncJobFence(fence);
    }
    else
        outline.SetPath(0, corners, 4);
    const size_t before = shapes.size();
    for (const Polygon2D::Path& path : outline.GetPaths())
    {
        if (path.size() < 4)
            continue;
        b2Vec2 points[4];
        for (int i = 0; i < 4; ++i)
            points[i] = TransformPoint2D(relative, path[i]);
        if (!IsValidPolygon(points, 4, kBoxWeldSquared))
            continue;
        b2PolygonShape* shape = ClonePolygonShape(*scene, nullptr);
        shape->Set(points, 4);
        shape->m_radius = m_EdgeRadius + GetPhysics2DSettings().GetDefaultContactOffset();
        shapes.push_back(shape);
    }
    return shapes.size() > before;
}

template <class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferTiling(transfer);
    TRANSFER_WITH_FLAGS(m_Size, kSizeNodeFlags);
    TRANSFER(m_EdgeRadius);
    if constexpr (TransferFunction::IsReading())
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            transfer.Transfer(m_Offset, "m_Center");
            if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
                m_Offset = Vector2f(0.0f, 0.0f);
        }
}
IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D)
