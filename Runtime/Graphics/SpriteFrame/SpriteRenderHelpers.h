#pragma once
// Small routines shared by sprite drawing and sprite render data: the mask-interaction
// stencil states, a renderer colour as a vertex colour, the texture coordinates of sprite
// vertices with atlas packing flips, and the refresh of every sprite after a texture change.
#include <cstdint>
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;
struct DeviceStencilState;

enum SpriteMaskInteraction : int32_t
{
    kSpriteMaskInteractionNone = 0,
    kSpriteMaskInteractionVisibleInside = 1,
    kSpriteMaskInteractionVisibleOutside = 2,
};

// The device's state for the interaction; null for a value other than 0, 1 and 2.
DeviceStencilState* CreateSpriteMaskStencilState(GfxDevice& device, int32_t maskInteraction);
// With stencil reference 1 (the value sprite masks write).
void SetSpriteMaskStencilState(GfxDevice& device, const DeviceStencilState* state);

// In linear colour space red, green and blue leave sRGB first; then 8 bits a channel.
ColorRGBA32 GammaToActiveColorSpaceRGBA32(const ColorRGBAf& color);
// The same with the colour space given: for callers converting many colours at once.
ColorRGBA32 GammaToColorSpaceRGBA32(const ColorRGBAf& color, bool linear);

// u = (x * sx + ox) / W, v = (y * sy + oy) / H from the render data's uvTransform (sx, ox,
// sy, oy), mirrored inside the packed rectangle for rotations 1 to 3, then scaled by the
// downscale multiplier; nothing is written for rotations above 3. W and H are the texture's
// device-side size.
void GenerateSpriteUVs(StrideIterator<Vector2f> uvs, StrideIterator<Vector2f> uvEnd, StrideIterator<Vector2f> positions, float textureWidth,
                       float textureHeight, const Vector2f& pivot, const Rectf& spriteRect, const SpriteAtlasData& data);

// Every loaded sprite rebuilds its geometry and upload on next use (after a texture-limit change).
void MarkSpritesForRefresh();
