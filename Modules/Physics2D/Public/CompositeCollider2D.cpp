#include "Modules/Physics2D/Public/CompositeCollider2D.h"
#include <algorithm>
#include <cmath>
#include "Modules/Physics2D/Manager/PhysicsScene2D.h"
#include "Modules/Physics2D/Public/ColliderGeometry2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/Physics2DValues.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Solver/b2Shapes.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Serialize/TransferPPtr.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr uint32_t kPathsNodeFlags = 0x800000;
constexpr float kMinimumVertexDistance = 0.0005f;
constexpr float kMinimumWeldDistance = 0.005f;
constexpr float kMinimumWeldSquared = 2.5e-5f;
constexpr int32_t kInitAfterLoadReapply = 16;

float ContactOffset()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings != nullptr ? settings->GetDefaultContactOffset() : 0.01f;
}

IntPath ShapeOutline(const b2Shape& shape)
{
    IntPath path(kMemPhysics2D);
    if (shape.GetType() != b2Shape::e_polygon)
        return path;
    const b2PolygonShape& polygon = static_cast<const b2PolygonShape&>(shape);
    for (int32_t i = 0; i < polygon.m_count; ++i)
        path.push_back(IntPoint{int64_t(double(polygon.m_vertices[i].x) * kCompositeScale), int64_t(double(polygon.m_vertices[i].y) * kCompositeScale)});
    return path;
}

// Keeps the first point and every point farther than `t` (squared) from the last kept one,
// then drops end points that come back within `t` of the first.
void WeldOutline(const Polygon2D::Path& path, float t, dynamic_array<b2Vec2>& kept)
{
    kept.clear();
    for (const Vector2f& p : path)
    {
        const b2Vec2 v(p.x, p.y);
        if (kept.empty() || b2DistanceSquared(v, kept.back()) > t)
            kept.push_back(v);
    }
    while (kept.size() >= 3 && b2DistanceSquared(kept.front(), kept.back()) <= t)
        kept.pop_back();
}
} // namespace

template <class TransferFunction>
void SubCollider::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Collider);
    TRANSFER(m_ColliderPaths);
}

VX_IMPLEMENT_OBJECT(CompositeCollider2D, CompositeCollider2D, kTypeFlagsNone);

CompositeCollider2D::CompositeCollider2D(MemLabelId label, CreationMode mode)
    : Collider2D(label, mode), m_ColliderPaths(kMemPhysics2D), m_CompositePaths(kMemPhysics2D)
{
    CompositeCollider2D::ResetToDefaults();
}

void CompositeCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    m_GeometryType = kCompositeOutlines;
    m_GenerationType = kCompositeSynchronous;
    m_EdgeRadius = 0.0f;
    m_ColliderPaths.clear();
    m_CompositePaths.Clear();
    m_VertexDistance = kMinimumVertexDistance;
}

void CompositeCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    if (uint32_t(m_GeometryType) > 1)
        m_GeometryType = kCompositeOutlines;
    if (uint32_t(m_GenerationType) > 1)
        m_GenerationType = kCompositeSynchronous;
    m_EdgeRadius = ClampFinite(m_EdgeRadius, 0.0f, 0.0f, kPhysics2DValueLimit);
    m_CompositePaths.SanitizePoints();
    m_VertexDistance = ClampFinite(m_VertexDistance, kMinimumVertexDistance, kMinimumVertexDistance, kPhysics2DValueLimit);
}

void CompositeCollider2D::SetGeometryType(int32_t type)
{
    m_GeometryType = uint32_t(type) > 1 ? kCompositeOutlines : type;
    RecreateFixtures(nullptr);
}

void CompositeCollider2D::SetGenerationType(int32_t type)
{
    m_GenerationType = uint32_t(type) > 1 ? kCompositeSynchronous : type;
    RecreateFixtures(nullptr);
}

void CompositeCollider2D::SetVertexDistance(float distance)
{
    m_VertexDistance = ClampFinite(distance, kMinimumVertexDistance, kMinimumVertexDistance, kPhysics2DValueLimit);
    RecreateFixtures(nullptr);
}

void CompositeCollider2D::SetEdgeRadius(float radius)
{
    m_EdgeRadius = ClampFinite(radius, 0.0f, 0.0f, kPhysics2DValueLimit);
    RecreateFixtures(nullptr);
}

void CompositeCollider2D::CollectColliders(Transform& transform)
{
    GameObject& go = transform.GetGameObject();
    if (!go.IsActiveInHierarchy())
        return;
    if (&go != &GetGameObject() && go.QueryComponent<CompositeCollider2D>() != nullptr)
        return;
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Vexal::Component* component = go.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->GetRuntimeType()->IsDerivedFrom(Collider2D::GetTypeStatic()) ||
            component->GetRuntimeType()->IsDerivedFrom(CompositeCollider2D::GetTypeStatic()))
            continue;
        Collider2D& collider = *static_cast<Collider2D*>(component);
        if (collider.GetEnabled() && collider.GetCompositeCapability() != 0 && collider.GetUsedByComposite())
        {
            SubCollider& record = m_ColliderPaths.emplace_back();
            record.m_Collider = &collider;
        }
    }
    for (Transform* child : transform.GetChildrenInternal())
        CollectColliders(*child);
}

void CompositeCollider2D::BroadcastUnderSuppression(const EngineMessage& message)
{
    m_SuppressRegeneration = true;
    MessageData data = MessageData::ObjectData(this);
    static_cast<Transform*>(GetGameObject().QueryTransform())->BroadcastMessageAny(message, data);
    m_SuppressRegeneration = false;
}

void CompositeCollider2D::InitAfterLoad(int32_t mode)
{
    const bool active = GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy();
    if (active && (mode & kInitAfterLoadInstantiate) != 0)
        CollectColliders(*static_cast<Transform*>(GetGameObject().QueryTransform()));
    if (active && (mode == 0 || (mode & kInitAfterLoadInstantiate) != 0))
        BroadcastUnderSuppression(kOnCompositeColliderAdded);
    if (mode == 0 || (mode & kInitAfterLoadReapply) != 0)
        m_Regenerate = true;
    Behaviour::SetEnabled(true);
    Collider2D::InitAfterLoad(mode);
}

void CompositeCollider2D::Deactivate(DeactivateMode mode)
{
    if (mode != DeactivateForGameObjectDestroy && GetGameObjectPtr() != nullptr)
        BroadcastUnderSuppression(kOnCompositeColliderRemoved);
    m_ColliderPaths.clear_dealloc();
    Collider2D::Deactivate(mode);
}

void CompositeCollider2D::RecreateFixtures(Rigidbody2D* ignored)
{
    if (m_GenerationType == kCompositeManual)
        return;
    Collider2D::RecreateFixtures(ignored);
}

SubCollider& CompositeCollider2D::FindOrAppendRecord(const Collider2D& collider)
{
    for (SubCollider& record : m_ColliderPaths)
        if (record.m_Collider.GetInstanceID() == collider.GetInstanceID())
            return record;
    SubCollider& record = m_ColliderPaths.emplace_back();
    record.m_Collider = &collider;
    return record;
}

bool CompositeCollider2D::ListsCollider(const Collider2D& collider) const
{
    for (const SubCollider& record : m_ColliderPaths)
        if (record.m_Collider.GetInstanceID() == collider.GetInstanceID())
            return true;
    return false;
}

void CompositeCollider2D::RecordChanged()
{
    m_Regenerate = true;
    if (!m_SuppressRegeneration)
        RecreateFixtures(nullptr);
}

void CompositeCollider2D::AddColliderShapes(const Collider2D& collider, const dynamic_array<b2Shape*>& shapes)
{
    SubCollider& record = FindOrAppendRecord(collider);
    record.m_ColliderPaths.clear_dealloc();
    IntPaths outlines(kMemTempAlloc);
    for (const b2Shape* shape : shapes)
        outlines.push_back(ShapeOutline(*shape));
    UniteClosedPaths(outlines, record.m_ColliderPaths, ClipFill::kNonZero, false);
    RecordChanged();
}

void CompositeCollider2D::SetColliderPaths(const Collider2D& collider, const IntPaths& paths)
{
    SubCollider& record = FindOrAppendRecord(collider);
    record.m_ColliderPaths.clear_dealloc();
    if (paths.size() >= 2)
        UniteClosedPaths(paths, record.m_ColliderPaths, ClipFill::kEvenOdd, false);
    else if (paths.size() == 1)
        record.m_ColliderPaths = paths;
    RecordChanged();
}

void CompositeCollider2D::RemoveCollider(const Collider2D& collider)
{
    for (size_t i = 0; i < m_ColliderPaths.size(); ++i)
        if (m_ColliderPaths[i].m_Collider.GetInstanceID() == collider.GetInstanceID())
        {
            m_ColliderPaths.erase(m_ColliderPaths.begin() + i);
            break;
        }
    RecordChanged();
}

int32_t CompositeCollider2D::GetPointCount() const
{
    int32_t count = 0;
    for (const Polygon2D::Path& path : m_CompositePaths.GetPaths())
        count += int32_t(path.size());
    return count;
}

int32_t CompositeCollider2D::GetPath(int32_t index, Vector2f* out, int32_t count) const
{
    if (count <= 0 || out == nullptr)
        return 0;
    const Polygon2D::Path& path = m_CompositePaths.GetPath(size_t(index));
    const int32_t copied = std::min(int32_t(path.size()), count);
    std::copy(path.begin(), path.begin() + copied, out);
    return copied;
}

bool CompositeCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& relative)
{
    PhysicsScene2D* scene = GetPhysicsScene();
    if (scene == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
        return false;
    if (m_Regenerate)
    {
        m_CompositePaths.Clear();
        if (!m_ColliderPaths.empty())
        {
            IntPaths all(kMemTempAlloc);
            for (const SubCollider& record : m_ColliderPaths)
                for (const IntPath& path : record.m_ColliderPaths)
                    all.push_back(path);
            IntPaths united(kMemTempAlloc);
            UniteClosedPaths(all, united, ClipFill::kNonZero, true);
            m_Regenerate = false;
            if (united.empty())
                return false;
            const b2Vec2 offset = TransformPoint2D(relative, m_Offset);
            Polygon2D unitedPolygon(kMemTempAlloc);
            FromIntPaths(united, unitedPolygon, kCompositeInverseScale);
            m_CompositePaths.SetPathCount(unitedPolygon.GetPathCount());
            dynamic_array<Vector2f> points(kMemTempAlloc);
            for (size_t i = 0; i < unitedPolygon.GetPathCount(); ++i)
            {
                points.clear();
                for (const Vector2f& p : unitedPolygon.GetPath(i))
                    points.push_back(Vector2f(offset.x + p.x, offset.y + p.y));
                m_CompositePaths.SetPath(int32_t(i), points.data(), points.size());
            }
        }
    }
    if (m_GeometryType == kCompositePolygons)
        return DecomposePolygonToShapes(*scene, m_CompositePaths, Matrix4x4f::identity, Vector2f(0.0f, 0.0f), std::max(m_VertexDistance, kMinimumWeldDistance),
                                        shapes);
    if (m_GeometryType == kCompositeOutlines)
        return CreateOutlines(*scene, shapes);
    return false;
}

bool CompositeCollider2D::CreateOutlines(PhysicsScene2D& scene, dynamic_array<b2Shape*>& shapes)
{
    const float t = std::max(m_VertexDistance * m_VertexDistance, kMinimumWeldSquared);
    const size_t before = shapes.size();
    dynamic_array<b2Vec2> kept(kMemTempAlloc);
    for (const Polygon2D::Path& path : m_CompositePaths.GetPaths())
    {
        if (path.size() < 3)
            continue;
        WeldOutline(path, t, kept);
        if (kept.size() < 3)
            continue;
        b2ChainShape* chain = CloneChainShape(scene, nullptr);
        chain->CreateLoop(kept.data(), int32_t(kept.size()));
        chain->m_radius = m_EdgeRadius + ContactOffset();
        shapes.push_back(chain);
    }
    return shapes.size() > before;
}

template <class TransferFunction>
void CompositeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_GeometryType);
    TRANSFER(m_GenerationType);
    TRANSFER(m_EdgeRadius);
    TRANSFER_WITH_FLAGS(m_ColliderPaths, kPathsNodeFlags);
    TRANSFER_WITH_FLAGS(m_CompositePaths, kPathsNodeFlags);
    TRANSFER(m_VertexDistance);
}
IMPLEMENT_OBJECT_SERIALIZE(CompositeCollider2D)
