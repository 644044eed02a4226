#include "Runtime/Graphics/Mesh/SpriteOutlines.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/2D/SpriteOutlineGenerator.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Edges of a triangle list counted by their unordered vertex pair: open addressing over
// power-of-two buckets with triangular probing.
class BoundaryEdgeTable
{
public:
    struct Bucket
    {
        uint32_t hash; // kEmpty, kDeleted, or a hash with its two low bits clear
        int32_t first, second;
        int32_t count;
    };
    static_assert(sizeof(Bucket) == 16);
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr uint32_t kDeleted = 0xFFFFFFFEu;

    ~BoundaryEdgeTable() { VX_FREE(kMemTempAlloc, m_Buckets); }

    void Count(int32_t a, int32_t b)
    {
        if (m_Buckets == nullptr)
            Rebuild(64);
        const uint32_t hash = HashOf(a, b);
        for (;;)
        {
            // Nothing is ever removed and a third of the buckets stay empty, so the probe
            // ends at an empty bucket.
            uint32_t at = Home(hash, m_Size);
            for (uint32_t step = 1; m_Buckets[at].hash != kEmpty; ++step)
            {
                Bucket& bucket = m_Buckets[at];
                if (bucket.hash == hash && ((bucket.first == a && bucket.second == b) || (bucket.first == b && bucket.second == a)))
                {
                    ++bucket.count;
                    return;
                }
                at = (at + step) & (m_Size - 1);
            }
            if (m_Free == 0)
            {
                Rebuild(2 * m_Entries < m_Size * 2 / 3 ? m_Size : m_Size * 2);
                continue;
            }
            --m_Free;
            m_Buckets[at] = Bucket{hash, a, b, 1};
            ++m_Entries;
            return;
        }
    }

    template <class Body>
    void ForEachLive(Body body) const
    {
        for (uint32_t i = 0; i < m_Size; ++i)
            if (m_Buckets[i].hash != kEmpty && m_Buckets[i].hash != kDeleted)
                body(m_Buckets[i]);
    }

private:
    static uint32_t HashOf(int32_t a, int32_t b)
    {
        const uint32_t lo = uint32_t(std::min(a, b)), hi = uint32_t(std::max(a, b));
        return (hi | (lo << 16)) & ~3u;
    }
    // The bits above the low four pick the bucket.
    static uint32_t Home(uint32_t hash, uint32_t size) { return (hash & ((size - 1) * 16)) / 16; }

    void Rebuild(uint32_t size)
    {
        Bucket* old = m_Buckets;
        const uint32_t oldSize = m_Size;
        m_Buckets = static_cast<Bucket*>(VX_MALLOC(kMemTempAlloc, sizeof(Bucket) * size));
        for (uint32_t i = 0; i < size; ++i)
            m_Buckets[i].hash = kEmpty;
        m_Size = size;
        m_Free = size * 2 / 3 - m_Entries;
        for (uint32_t i = 0; i < oldSize; ++i)
        {
            const Bucket& entry = old[i];
            if (entry.hash == kEmpty || entry.hash == kDeleted)
                continue;
            uint32_t at = Home(entry.hash, size);
            for (uint32_t step = 1; m_Buckets[at].hash != kEmpty; ++step)
                at = (at + step) & (size - 1);
            m_Buckets[at] = entry;
        }
        VX_FREE(kMemTempAlloc, old);
    }

    Bucket* m_Buckets = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Entries = 0;
    uint32_t m_Free = 0;
};

template <class Index>
void OutlineFromMesh(const Index* indices, size_t indexCount, const Vector3f* positions, SpriteOutlinePath& path)
{
    BoundaryEdgeTable table;
    for (size_t t = 0; t + 2 < indexCount; t += 3)
    {
        const int32_t i0 = int32_t(indices[t]), i1 = int32_t(indices[t + 1]), i2 = int32_t(indices[t + 2]);
        table.Count(i0, i1);
        table.Count(i1, i2);
        table.Count(i2, i0);
    }
    struct Edge
    {
        int32_t first, second;
    };
    dynamic_array<Edge> edges(kMemTempAlloc);
    table.ForEachLive([&](const BoundaryEdgeTable::Bucket& b) {
        if (b.count == 1)
            edges.push_back(Edge{b.first, b.second});
    });
    for (size_t i = 1; i < edges.size(); ++i)
        for (size_t j = i; j < edges.size(); ++j)
            if (edges[j].first == edges[i - 1].second)
            {
                std::swap(edges[i], edges[j]);
                break;
            }
    path.resize_uninitialized(edges.size());
    for (size_t i = 0; i < edges.size(); ++i)
        path[i] = Vector2f(positions[edges[i].first].x, positions[edges[i].first].y);
}
} // namespace

int32_t MapOutlineExtrude(int32_t extrude)
{
    if (extrude == 0)
        return 1;
    return uint32_t(extrude) > 32u ? 32 : extrude;
}

float MapOutlineDetail(float detail) { return detail >= 0.0f ? 1.0f - std::min(detail, 1.0f) : detail; }

void GenerateSpriteOutlineFromTexture(Texture2D* texture, const SpriteOutlineRect& rect, const Vector2f& offset, uint32_t alphaTolerance,
                                      bool holeDetection, int32_t extrude, int32_t simplificationMode, float detail, SpriteOutlinePaths& outline)
{
    if (texture == nullptr)
        return;
    const int32_t width = texture->GetDataWidth(), height = texture->GetDataHeight();
    const int32_t x0 = int32_t(std::floor(rect.x)), y0 = int32_t(std::floor(rect.y));
    int32_t x1 = int32_t(std::ceil(rect.x + rect.width)), y1 = int32_t(std::ceil(rect.y + rect.height));
    if (x0 < 0 || y0 < 0 || x1 > width + 1 || y1 > height + 1 || width <= 0 || height <= 0)
        return;
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    const int32_t w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0)
        return;

    const size_t rowBytes = size_t(width) * 4;
    ColorRGBA32* full = static_cast<ColorRGBA32*>(VX_MALLOC_ALIGNED(kMemDefault, rowBytes * size_t(height), 16));
    if (!texture->GetPixels32(0, full, int64_t(width) * height))
    {
        ErrorString("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?");
        VX_FREE(kMemDefault, full);
        return;
    }
    uint8_t* crop = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemDefault, size_t(w) * size_t(h) * 4, 16));
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(crop + size_t(row) * size_t(w) * 4, reinterpret_cast<const uint8_t*>(full) + size_t(y0 + row) * rowBytes + size_t(x0) * 4,
                    size_t(w) * 4);
    VX_FREE(kMemDefault, full);

    SpriteOutlineGenerator tracer;
    tracer.Generate(crop, w, h, alphaTolerance, holeDetection, MapOutlineExtrude(extrude), simplificationMode, MapOutlineDetail(detail), 1.0f);
    const float cx = float(w) / 2.0f + offset.x - (rect.x - float(x0));
    const float cy = float(h) / 2.0f + offset.y - (rect.y - float(y0));
    outline.resize_initialized(tracer.GetOutlineCount());
    for (size_t i = 0; i < tracer.GetOutlineCount(); ++i)
    {
        const SpriteOutline traced = tracer.GetOutline(i);
        SpriteOutlinePath& path = outline[i];
        path.clear();
        for (const SpriteOutlinePoint& p : traced.points)
            path.push_back(Vector2f(p.x - cx, p.y - cy));
    }
    VX_FREE(kMemDefault, crop);
}

void GenerateSpriteOutlineFromMesh(const uint16_t* indices, size_t indexCount, const Vector3f* positions, SpriteOutlinePath& path)
{
    OutlineFromMesh(indices, indexCount, positions, path);
}

void GenerateSpriteOutlineFromMesh(const uint32_t* indices, size_t indexCount, const Vector3f* positions, SpriteOutlinePath& path)
{
    OutlineFromMesh(indices, indexCount, positions, path);
}
