#pragma once
// The two outline generators sprites ask the mesh side for: tracing the alpha of a sprite's
// texture region, and the boundary of a sprite's own triangles. Empty slots give no outline.
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class Texture2D;
struct Rectf;

// Fills `outline` with paths in pixels relative to the pivot (`offset` from the rectangle's
// centre); on failure leaves it as passed.
typedef void SpriteOutlineFromTexture(Texture2D* texture, const Rectf& rect, const Vector2f& offset, uint8_t alphaTolerance, bool holeDetection,
                                      int32_t extrude, int32_t simplificationMode, float detail, dynamic_array<dynamic_array<Vector2f>>& outline);
// Fills `path` with the boundary of the triangle list, in the positions' space; `positions`
// points at the first vertex's x, y (floats), `stride` bytes apart.
typedef void SpriteOutlineFromMesh(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions, uint32_t stride, dynamic_array<Vector2f>& path);

extern Slot<SpriteOutlineFromTexture> gSpriteOutlineFromTexture;
extern Slot<SpriteOutlineFromMesh> gSpriteOutlineFromMesh;
