#pragma once
// Regenerates a 2D collider's shape for a sliced or tiled sprite renderer: the shape authored
// for the sprite at its natural size is cut into the nine cells of the sprite's border grid,
// and each cell's pieces are stretched or repeated into the patches of the renderer's size,
// exactly as the sprite's mesh is.
#include <cstdint>
#include "Runtime/2D/NineSlice.h"
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTypes.h"

class GameObject;
class Sprite;

struct SpriteTilingProperty
{
    Vector4f border;  // left, bottom, right, top, in units
    Vector2f pivot;   // normalised
    Vector2f oldSize; // the sprite's natural size in units
    Vector2f newSize; // the renderer's size
    int32_t drawMode = kSpriteDrawModeSliced;
    bool adaptiveTiling = false;
    float adaptiveTilingThreshold = 0.5f;

    // Exact on the ten floats, modes and flag; the thresholds within 0.000001.
    static bool Differs(const SpriteTilingProperty& a, const SpriteTilingProperty& b);
    // Every field zero, the state of a collider that never saw a renderer.
    static SpriteTilingProperty Zero();

    DECLARE_SERIALIZE(SpriteTilingProperty)
};

template <class TransferFunction>
void SpriteTilingProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(border);
    TRANSFER(pivot);
    TRANSFER(oldSize);
    TRANSFER(newSize);
    TRANSFER(adaptiveTilingThreshold);
    TRANSFER(drawMode);
    TRANSFER(adaptiveTiling);
    transfer.Align();
}

// What a game object's sprite renderer tells the colliders that follow its tiling.
struct SpriteRendererTiling
{
    SpriteTilingProperty property;
    const Sprite* sprite = nullptr; // the renderer's, when it has one
    AABB spriteBounds;              // local, when there is a sprite
};

// Most tiles one patch may take: the mesh of a tiled sprite holds at most 65,534 vertices.
constexpr float kMaxTilesPerPatch = 16383.0f;

// The caller waits on `fence`, then owns the filled `output`; `input` must stay untouched
// until then. A size that is not finite or a patch of too many tiles logs an error and
// leaves `output` empty.
void TileColliderPolygon(JobFence& fence, const SpriteTilingProperty& property, int32_t minimumPoints, const Polygon2D& input, Polygon2D& output,
                         float tolerance);
// One four-point path per resulting box: (x0, y0), (x0, y1), (x1, y1), (x1, y0).
void TileColliderBox(JobFence& fence, const SpriteTilingProperty& property, const Vector2f& lowerLeft, const Vector2f& upperRight, Polygon2D& output,
                     float tolerance);
