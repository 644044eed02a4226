#include <gtest/gtest.h>
#include <vector>
#include "Runtime/2D/NineSlice.h"

namespace
{
struct ExpectedPatch
{
    int index, cell;
    Vector2f sourcePosition, sourceSize, targetPosition, targetSize;
};
} // namespace

TEST(NineSlice, PatchLayouts)
{
    // A 4 by 4 unit sprite; borders in units.
    const struct
    {
        const char* what;
        Vector4f border;
        Vector2f origin, size;
        int32_t count;
        std::vector<ExpectedPatch> patches;
    } cases[] = {
        {"sliced 8 by 6 around the centre: corners kept, the rest stretched",
         Vector4f(1, 1, 1, 1),
         Vector2f(-4, -3),
         Vector2f(8, 6),
         9,
         {{0, 0, {0, 0}, {1, 1}, {-4, -3}, {1, 1}}, {4, 4, {1, 1}, {2, 2}, {-3, -2}, {6, 4}}, {5, 5, {3, 1}, {1, 2}, {3, -2}, {1, 4}}, {8, 8, {3, 3}, {1, 1}, {3, 2}, {1, 1}}}},
        {"1 wide: the borders shrink, the centre goes and the far border follows the near one",
         Vector4f(1, 1, 1, 1),
         Vector2f(0, 0),
         Vector2f(1, 8),
         6,
         {{0, 0, {0, 0}, {1, 1}, {0, 0}, {0.5f, 1}}, {1, 2, {3, 0}, {1, 1}, {0.5f, 0}, {0.5f, 1}}, {3, 5, {3, 1}, {1, 2}, {0.5f, 1}, {0.5f, 6}}}},
        {"no border: the centre alone", Vector4f(0, 0, 0, 0), Vector2f(0, 0), Vector2f(3, 2), 1, {{0, 4, {0, 0}, {4, 4}, {0, 0}, {3, 2}}}},
        {"width -8 from a left pivot covers [-8, 0], the left border still on the left",
         Vector4f(1, 1, 1, 1),
         Vector2f(0, 0),
         Vector2f(-8, 4),
         9,
         {{0, 0, {0, 0}, {1, 1}, {-8, 0}, {1, 1}}, {2, 2, {3, 0}, {1, 1}, {-1, 0}, {1, 1}}}},
        {"height -8 covers [-8, 0], the bottom border still at the bottom",
         Vector4f(1, 1, 1, 1),
         Vector2f(0, 0),
         Vector2f(4, -8),
         9,
         {{0, 0, {0, 0}, {1, 1}, {0, -8}, {1, 1}}, {8, 8, {3, 3}, {1, 1}, {3, -1}, {1, 1}}}},
        {"borders wider than the sprite: no centre to draw, its target space stays empty and the right border reads from 3",
         Vector4f(3, 0, 3, 0),
         Vector2f(0, 0),
         Vector2f(10, 2),
         2,
         {{0, 3, {0, 0}, {3, 4}, {0, 0}, {3, 2}}, {1, 5, {3, 0}, {3, 4}, {7, 0}, {3, 2}}}},
    };
    for (const auto& c : cases)
    {
        SpriteTilingPatch p[9];
        int32_t n = 0;
        ComputeNineSlicePatches(c.border, c.origin, c.size, Vector2f(4, 4), p, n);
        ASSERT_EQ(n, c.count) << c.what;
        for (const ExpectedPatch& e : c.patches)
        {
            const SpriteTilingPatch& got = p[e.index];
            EXPECT_EQ(got.cell, e.cell) << c.what;
            EXPECT_EQ(got.sourcePosition, e.sourcePosition) << c.what << " " << e.index;
            EXPECT_EQ(got.sourceSize, e.sourceSize) << c.what << " " << e.index;
            EXPECT_EQ(got.targetPosition, e.targetPosition) << c.what << " " << e.index;
            EXPECT_EQ(got.targetSize, e.targetSize) << c.what << " " << e.index;
        }
    }
}

TEST(NineSlice, TileCountsPerMode)
{
    const struct
    {
        float target, source;
        int32_t mode;
        bool adaptive;
        float threshold;
        float counts, whole, tile;
    } cases[] = {
        {5, 2, kSpriteDrawModeSliced, false, 0.5f, 1, 1, 5},
        {5, 2, kSpriteDrawModeTiled, false, 0.5f, 2.5f, 3, 2},
        {4, 2, kSpriteDrawModeTiled, false, 0.5f, 2, 2, 2},
        {2.3f, 1, kSpriteDrawModeTiled, true, 0.5f, 2, 2, 1.15f}, // 0.3 is not above 1 x 0.5
        {2.7f, 1, kSpriteDrawModeTiled, true, 0.5f, 3, 3, 0.9f},  // 0.7 is
        {2.5f, 1, kSpriteDrawModeTiled, true, 0.5f, 2, 2, 1.25f}, // 0.5 is not
        {0.3f, 1, kSpriteDrawModeTiled, true, 0.5f, 1, 1, 0.3f},  // never fewer than one
    };
    for (const auto& c : cases)
    {
        SpriteTilingPatch patch{4, {0, 0}, {c.source, c.source}, {0, 0}, {c.target, c.target}};
        Vector2f tile;
        const Vector2f counts = ComputeTileCounts(patch, c.mode, c.adaptive, c.threshold, tile);
        EXPECT_FLOAT_EQ(counts.x, c.counts) << c.target;
        EXPECT_FLOAT_EQ(tile.x, c.tile) << c.target;
        EXPECT_EQ(CountPatchTiles(patch, c.mode, c.adaptive, c.threshold).x, c.whole) << c.target;
    }

    SpriteTilingPatch p[9];
    int32_t n = 0, indices = 0, vertices = 0;
    ComputeNineSlicePatches(Vector4f(1, 1, 1, 1), Vector2f(0, 0), Vector2f(7, 4), Vector2f(4, 4), p, n);
    CountSpriteTilingVertices(0.5f, kSpriteDrawModeSliced, false, p, n, indices, vertices);
    EXPECT_EQ(vertices, 36);
    EXPECT_EQ(indices, 54);
    CountSpriteTilingVertices(0.5f, kSpriteDrawModeTiled, false, p, n, indices, vertices); // 2.5 centre tiles count 3
    EXPECT_EQ(vertices, 3 * (1 + 3 + 1) * 4);
    EXPECT_EQ(indices, 3 * (1 + 3 + 1) * 6);
}
