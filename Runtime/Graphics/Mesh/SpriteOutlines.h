#pragma once
// A sprite's outline, as the sprite code asks for it: traced from the alpha of its texture
// region (points relative to the pivot, in pixels), or taken from the boundary edges of its
// polygon mesh (in mesh space).
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class Texture2D;

typedef dynamic_array<Vector2f> SpriteOutlinePath;
typedef dynamic_array<SpriteOutlinePath> SpriteOutlinePaths;

struct SpriteOutlineRect
{
    float x, y, width, height;
};

// Leaves `outline` as passed on any failure: no texture, a rectangle outside the texture
// (one pixel past each far edge is accepted), or pixels that cannot be read (logged).
void GenerateSpriteOutlineFromTexture(Texture2D* texture, const SpriteOutlineRect& rect, const Vector2f& offset, uint32_t alphaTolerance,
                                      bool holeDetection, int32_t extrude, int32_t simplificationMode, float detail, SpriteOutlinePaths& outline);

// One path through the mesh's boundary edges (those used by one triangle only), chained end
// to start where they meet; empty for a closed surface.
void GenerateSpriteOutlineFromMesh(const uint16_t* indices, size_t indexCount, const Vector3f* positions, SpriteOutlinePath& path);
void GenerateSpriteOutlineFromMesh(const uint32_t* indices, size_t indexCount, const Vector3f* positions, SpriteOutlinePath& path);

// The tracer's parameters as the texture variant maps them.
int32_t MapOutlineExtrude(int32_t extrude);
float MapOutlineDetail(float detail);
