#include "Runtime/2D/Polygon2D.h"
#include <cmath>
#include <cstring>
#include "Runtime/2D/Polygon2DServices.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"

Slot<FirstRendererBoundsQuery> gFirstRendererBounds("FirstRendererBounds", SlotUse::kOptional);

namespace
{
bool IsFinite(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return (bits & 0x7f800000u) != 0x7f800000u;
}
} // namespace

Polygon2D::Polygon2D(MemLabelId label) : m_Label(label), m_Paths(label) {}

void Polygon2D::Clear() { m_Paths.clear_dealloc(); }

void Polygon2D::SetPathCount(size_t count)
{
    if (count > m_Paths.capacity())
        m_Paths.reserve(count, true);
    m_Paths.resize_filled(count, Path(m_Label));
}

void Polygon2D::SetPath(int32_t index, const Vector2f* points, size_t count)
{
    if (index == 0 && m_Paths.empty())
        SetPathCount(1);
    if (index < 0 || size_t(index) >= m_Paths.size())
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return;
    }
    Path& path = m_Paths[size_t(index)];
    path.clear_dealloc();
    path.set_memory_label(m_Label);
    path.assign(points, points + count);
}

Polygon2D& Polygon2D::SanitizePoints()
{
    for (Path& path : m_Paths)
        for (Vector2f& p : path)
            if (!IsFinite(p.x) || !IsFinite(p.y))
                p = Vector2f(0, 0);
    return *this;
}

void Polygon2D::GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, uint8_t alphaTolerance, bool holeDetection, float detail)
{
    Clear();
    ISpriteServices* outlines = gSpriteServices.Get();
    if (outlines == nullptr)
        return;
    ISpriteServices::Paths source(kMemTempAlloc);
    if (!outlines->GetPhysicsShape(sprite, source))
    {
        source.clear_dealloc();
        outlines->GenerateOutline(sprite, detail, alphaTolerance, holeDetection, 0.0f, source);
    }
    SetPathCount(source.size());
    for (size_t i = 0; i < source.size(); ++i)
        m_Paths[i].assign(source[i].begin(), source[i].end());
    if (offset.x != 0 || offset.y != 0)
        for (Path& path : m_Paths)
            for (Vector2f& p : path)
                p += offset;
}

void Polygon2D::SetRegularPolygon(int32_t n, const Vector2f& radius, const Vector2f& centre)
{
    Clear();
    SetPathCount(1);
    if (n <= 0)
        return; // one empty path, not one sized from a negative count
    Path& path = m_Paths[0];
    if (path.capacity() < size_t(n))
        path.reserve(size_t(n), true);
    path.resize_uninitialized(size_t(n));
    const float step = 6.2831855f / float(n);
    float angle = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        path[size_t(i)] = Vector2f(centre.x - radius.x * std::sin(angle), centre.y + radius.y * std::cos(angle));
        angle += step;
    }
}

void Polygon2D::SetDefaultSquare()
{
    SetPathCount(1);
    Path& path = m_Paths[0];
    path.reserve(4, true);
    path.push_back(Vector2f(-1, -1));
    path.push_back(Vector2f(1, -1));
    path.push_back(Vector2f(1, 1));
    path.push_back(Vector2f(-1, 1));
}

template <class TransferFunction>
void Polygon2D::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Paths);
    if constexpr (TransferFunction::IsReading())
        for (Path& path : m_Paths)
            path.set_memory_label(m_Label);
}
INSTANTIATE_TEMPLATE_TRANSFER(Polygon2D)

bool GetRendererLocalBounds(GameObject& gameObject, AABB& out)
{
    out = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    FirstRendererBoundsQuery* query = gFirstRendererBounds.Get();
    RendererBoundsInfo info;
    if (query == nullptr || !query(gameObject, info))
        return false;
    const Vector3f& e = info.localBounds.extent;
    if (e.x == 0 && e.y == 0 && e.z == 0)
        return false;
    Matrix4x4f m = info.transformWorldToLocal;
    m.MultiplyInPlace(info.rendererWorldMatrix);
    TransformAABB(info.localBounds, m, out);
    return true;
}
