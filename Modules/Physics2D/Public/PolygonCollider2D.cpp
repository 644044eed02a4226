#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include <cmath>
#include "Modules/Physics2D/Manager/PhysicsScene2D.h"
#include "Modules/Physics2D/Public/ColliderGeometry2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Runtime/2D/SpriteRendererServices.h"
#include "Runtime/2D/Tessellation/Tessellator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"

namespace
{
constexpr float kPolygonWeld = 0.0025f;
constexpr float kTinyCoordinate = 1.1920929e-6f;
constexpr int kPentagonCorners = 5;
constexpr int32_t kTilingMinimumPoints = 3;

// Offset, transform (z row too) and weld a path; false rejects it (non-finite or too far out).
bool TransformAndWeldPath(const Polygon2D::Path& path, const Matrix4x4f& m, const Vector2f& offset, float weldSquared, dynamic_array<Vector2f>& out)
{
    out.clear();
    for (const Vector2f& source : path)
    {
        const Vector3f q = m.MultiplyPoint3(Vector3f(source.x + offset.x, source.y + offset.y, 0.0f));
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || q.x * q.x + q.y * q.y + q.z * q.z > 1e12f)
            return false;
        Vector2f p(std::fabs(q.x) < kTinyCoordinate ? 0.0f : q.x, std::fabs(q.y) < kTinyCoordinate ? 0.0f : q.y);
        if (!out.empty())
        {
            const Vector2f d = p - out.back();
            if (d.x * d.x + d.y * d.y <= weldSquared)
                continue;
        }
        out.push_back(p);
    }
    return true;
}
} // namespace

bool DecomposePolygonToShapes(PhysicsScene2D& scene, const Polygon2D& polygon, const Matrix4x4f& relative, const Vector2f& offset, float weldDistance,
                              dynamic_array<b2Shape*>& shapes)
{
    const float weldSquared = weldDistance * weldDistance;
    Tessellator* tess = Tessellator::Create(nullptr);
    dynamic_array<Vector2f> points(kMemTempAlloc);
    int contours = 0;
    for (const Polygon2D::Path& path : polygon.GetPaths())
    {
        if (path.size() < 3 || !TransformAndWeldPath(path, relative, offset, weldSquared, points) || points.size() < 3)
            continue;
        tess->AddContour(2, points.data(), int(sizeof(Vector2f)), int(points.size()));
        ++contours;
    }
    const size_t before = shapes.size();
    if (contours > 0 && tess->Tessellate(kTessWindingOdd, kTessPolygons, b2_maxPolygonVertices, 2, nullptr))
    {
        const float* vertices = tess->GetVertices();
        const int32_t* elements = tess->GetElements();
        const float radius = GetPhysics2DSettings().GetDefaultContactOffset();
        for (int e = 0; e < tess->GetElementCount(); ++e)
        {
            b2Vec2 corners[b2_maxPolygonVertices];
            int32_t count = 0;
            for (int k = 0; k < b2_maxPolygonVertices; ++k)
            {
                const int32_t index = elements[e * b2_maxPolygonVertices + k];
                if (index < 0)
                    break;
                const b2Vec2 v(vertices[index * 2], vertices[index * 2 + 1]);
                if (count > 0 && b2DistanceSquared(v, corners[count - 1]) <= weldSquared)
                    continue;
                corners[count++] = v;
            }
            if (count < 3 || !IsValidPolygon(corners, count, weldSquared))
                continue;
            b2PolygonShape* shape = Collider2D::ClonePolygonShape(scene, nullptr);
            shape->Set(corners, count);
            shape->m_radius = radius;
            shapes.push_back(shape);
        }
    }
    Tessellator::Destroy(tess);
    return shapes.size() > before;
}

VX_IMPLEMENT_OBJECT(PolygonCollider2D, PolygonCollider2D, kTypeFlagsNone, info.initCallback = &PolygonCollider2D::InitializeClass);

void PolygonCollider2D::InitializeClass()
{
    RegisterAllowNameConversion("PolygonCollider2D", "m_Poly", "m_Points");
    RegisterTilingMessage<PolygonCollider2D>();
}

void PolygonCollider2D::TiledPoints(Polygon2D& out) const
{
    JobFence fence;
    TileColliderPolygon(fence, m_SpriteTilingProperty, kTilingMinimumPoints, m_Points, out, kPolygonWeld);
    SyncJobFence(fence);
}

PolygonCollider2D::PolygonCollider2D(MemLabelId label, CreationMode mode) : Collider2D(label, mode), m_Points(label)
{
    PolygonCollider2D::ResetToDefaults();
}

void PolygonCollider2D::ResetToDefaults()
{
    Collider2D::ResetToDefaults();
    m_Points.Clear();
    m_AutoTiling = false;
}

void PolygonCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Points.SanitizePoints();
}

void PolygonCollider2D::ResetOnAdd()
{
    // The outline of the sprite drawn here; without one, the pentagon around what is drawn.
    SpriteRendererTiling renderer;
    m_Points.Clear();
    if (GetGameObjectPtr() != nullptr && QuerySpriteRendererTiling(GetGameObject(), renderer) && renderer.sprite != nullptr)
        m_Points.GenerateFromSprite(*renderer.sprite, Vector2f(0.0f, 0.0f), 200, true, 0.25f);
    if (m_Points.GetPathCount() == 0)
    {
        AABB bounds;
        float radius = 1.0f;
        Vector2f centre(0.0f, 0.0f);
        if (GetGameObjectPtr() != nullptr && GetRendererLocalBounds(GetGameObject(), bounds))
        {
            const float a = std::max(bounds.extent.x, bounds.extent.y);
            radius = a > 0.0f ? a : 1.0f;
            centre = Vector2f(bounds.center.x, bounds.center.y);
        }
        m_Points.SetRegularPolygon(kPentagonCorners, Vector2f(radius, radius), centre);
    }
    if (GetGameObjectPtr() != nullptr)
        ReadTilingFromRenderer(GetGameObject());
}

dynamic_array<Vector2f> PolygonCollider2D::GetPath(size_t index) const
{
    dynamic_array<Vector2f> copy(kMemTempAlloc);
    if (index < m_Points.GetPathCount())
        copy.assign(m_Points.GetPath(index).begin(), m_Points.GetPath(index).end());
    return copy;
}

void PolygonCollider2D::SetPath(int32_t index, const Vector2f* points, size_t count)
{
    m_Points.SetPath(index, points, count);
    m_Points.SanitizePoints();
    RecreateFixtures(nullptr);
}

void PolygonCollider2D::SetPathCount(size_t count)
{
    m_Points.SetPathCount(count);
    RecreateFixtures(nullptr);
}

bool PolygonCollider2D::CreateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& relative)
{
    PhysicsScene2D* scene = GetPhysicsScene();
    if (scene == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
        return false;
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() < 3)
        return false;
    if (!IsTilingActive())
        return DecomposePolygonToShapes(*scene, m_Points, relative, m_Offset, kPolygonWeld, shapes);
    Polygon2D tiled(kMemPhysics2D); // filled on a worker
    TiledPoints(tiled);
    IntPaths paths(kMemTempAlloc);
    ToIntPaths(tiled, paths, Matrix4x4f::identity, Vector2f(0.0f, 0.0f));
    IntPaths united(kMemTempAlloc);
    UnionPaths(paths, united);
    if (united.empty())
        return false;
    FromIntPaths(united, tiled, kCompositeInverseScale);
    return DecomposePolygonToShapes(*scene, tiled, relative, m_Offset, kPolygonWeld, shapes);
}

bool PolygonCollider2D::CreateCompositePaths(IntPaths& paths, const Matrix4x4f& relative)
{
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() < 3)
        return false;
    if (!IsTilingActive())
    {
        ToIntPaths(m_Points, paths, relative, m_Offset);
        return !paths.empty();
    }
    Polygon2D tiled(kMemPhysics2D); // filled on a worker
    TiledPoints(tiled);
    IntPaths converted(kMemTempAlloc);
    ToIntPaths(tiled, converted, relative, m_Offset);
    UnionPaths(converted, paths);
    return !paths.empty();
}

template <class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferTiling(transfer);
    TRANSFER(m_Points);
}
IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D)
