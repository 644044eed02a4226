#include "Runtime/2D/NineSlice.h"
#include <cmath>
#include <cstdint>

namespace
{
struct Span
{
    float source, target;
};

// Kept spans with their running offsets; a span of no size only moves the offsets.
int WalkSpans(const Span (&spans)[3], int kept[3], float sourceOffsets[3], float targetOffsets[3])
{
    int n = 0;
    float source = 0.0f, target = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        if (spans[i].source <= 0.0f || spans[i].target <= 0.0f)
        {
            source += std::fmax(spans[i].source, 0.0f);
            target += std::fmax(spans[i].target, 0.0f);
            continue;
        }
        kept[n] = i;
        sourceOffsets[n] = source;
        targetOffsets[n] = target;
        ++n;
        source += spans[i].source;
        target += spans[i].target;
    }
    return n;
}

float AdaptiveCount(float q, float source, float threshold)
{
    float n = std::floor(q);
    if (q - n > source * threshold)
        n += 1.0f;
    return n < 1.0f ? 1.0f : n;
}

// Truncates; a total beyond the 32-bit range saturates instead of overflowing.
int32_t SaturatingInt(float v) { return v < 2147483520.0f ? int32_t(v) : INT32_MAX; }

float ContinuousCount(float q)
{
    const float whole = std::trunc(q);
    return q > whole ? whole + 1.0f : whole;
}
} // namespace

void ComputeNineSlicePatches(const Vector4f& border, const Vector2f& origin, const Vector2f& size, const Vector2f& spriteSize, SpriteTilingPatch patches[9],
                             int32_t& count)
{
    const float l = border.x, b = border.y, r = border.z, t = border.w;
    const float sx = l + r, sy = b + t;
    const float ax = std::fabs(size.x), ay = std::fabs(size.y);
    const float kx = sx > ax ? ax / sx : 1.0f;
    const float ky = sy > ay ? ay / sy : 1.0f;
    const Span columns[3] = {{l, kx * l}, {spriteSize.x - sx, ax - sx}, {r, kx * r}};
    const Span rows[3] = {{b, ky * b}, {spriteSize.y - sy, ay - sy}, {t, ky * t}};
    int keptColumns[3], keptRows[3];
    float columnSource[3], columnTarget[3], rowSource[3], rowTarget[3];
    const int nc = WalkSpans(columns, keptColumns, columnSource, columnTarget);
    const int nr = WalkSpans(rows, keptRows, rowSource, rowTarget);
    const Vector2f shift(size.x < 0.0f ? size.x : 0.0f, size.y < 0.0f ? size.y : 0.0f);
    count = 0;
    for (int j = 0; j < nr; ++j)
        for (int i = 0; i < nc; ++i)
        {
            const int column = keptColumns[i], row = keptRows[j];
            SpriteTilingPatch& p = patches[count++];
            p.cell = column + 3 * row;
            p.sourcePosition = Vector2f(columnSource[i], rowSource[j]);
            p.sourceSize = Vector2f(columns[column].source, rows[row].source);
            p.targetSize = Vector2f(columns[column].target, rows[row].target);
            p.targetPosition = origin + Vector2f(columnTarget[i], rowTarget[j]) + shift;
        }
}

Vector2f ComputeTileCounts(const SpriteTilingPatch& patch, int32_t drawMode, bool adaptive, float threshold, Vector2f& tileSize)
{
    if (drawMode != kSpriteDrawModeTiled)
    {
        tileSize = patch.targetSize;
        return Vector2f(1.0f, 1.0f);
    }
    const Vector2f q(patch.targetSize.x / patch.sourceSize.x, patch.targetSize.y / patch.sourceSize.y);
    if (!adaptive)
    {
        tileSize = patch.sourceSize;
        return q;
    }
    const Vector2f n(AdaptiveCount(q.x, patch.sourceSize.x, threshold), AdaptiveCount(q.y, patch.sourceSize.y, threshold));
    tileSize = Vector2f(patch.targetSize.x / n.x, patch.targetSize.y / n.y);
    return n;
}

Vector2f CountPatchTiles(const SpriteTilingPatch& patch, int32_t drawMode, bool adaptive, float threshold)
{
    if (drawMode != kSpriteDrawModeTiled)
        return Vector2f(1.0f, 1.0f);
    const Vector2f q(patch.targetSize.x / patch.sourceSize.x, patch.targetSize.y / patch.sourceSize.y);
    if (adaptive)
        return Vector2f(AdaptiveCount(q.x, patch.sourceSize.x, threshold), AdaptiveCount(q.y, patch.sourceSize.y, threshold));
    return Vector2f(ContinuousCount(q.x), ContinuousCount(q.y));
}

void CountSpriteTilingVertices(float threshold, int32_t drawMode, bool adaptive, const SpriteTilingPatch* patches, int32_t count, int32_t& indexCount,
                               int32_t& vertexCount)
{
    indexCount = vertexCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector2f n = CountPatchTiles(patches[i], drawMode, adaptive, threshold);
        const float tiles = n.x * n.y;
        vertexCount = SaturatingInt(float(vertexCount) + tiles * 4.0f);
        indexCount = SaturatingInt(float(indexCount) + tiles * 6.0f);
    }
}
