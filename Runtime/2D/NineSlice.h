#pragma once
// The nine-slice layout of a sliced or tiled sprite: the patches its border cuts from the
// sprite rectangle and where each lands in the renderer's size, and the tiles of each patch.
// Shared by the sprite mesh and the colliders' automatic tiling.
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

enum SpriteDrawMode : int32_t
{
    kSpriteDrawModeSimple = 0,
    kSpriteDrawModeSliced = 1,
    kSpriteDrawModeTiled = 2,
};

struct SpriteTilingPatch
{
    int32_t cell;            // column + 3 x row, from the lower left
    Vector2f sourcePosition; // in the sprite rectangle, in units
    Vector2f sourceSize;
    Vector2f targetPosition; // in the renderer's local space
    Vector2f targetSize;
};

// `border` is (left, bottom, right, top) in units; `size` may be negative on either axis.
// At most nine patches, row by row from the bottom left; empty ones are left out.
void ComputeNineSlicePatches(const Vector4f& border, const Vector2f& origin, const Vector2f& size, const Vector2f& spriteSize, SpriteTilingPatch patches[9],
                             int32_t& count);

// The tiles of one patch: sliced (1, 1) of the target size; tiled continuous the unrounded
// ratio target / source of the source size; tiled adaptive whole counts stretched to fill.
Vector2f ComputeTileCounts(const SpriteTilingPatch& patch, int32_t drawMode, bool adaptive, float threshold, Vector2f& tileSize);
// Whole tiles per axis as the mesh budget counts them (a partial continuous tile counts as one).
Vector2f CountPatchTiles(const SpriteTilingPatch& patch, int32_t drawMode, bool adaptive, float threshold);
// Four vertices and six indices per tile, added in floats and truncated after each patch.
void CountSpriteTilingVertices(float threshold, int32_t drawMode, bool adaptive, const SpriteTilingPatch* patches, int32_t count, int32_t& indexCount,
                               int32_t& vertexCount);
