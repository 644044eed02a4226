#pragma once
// Small routines shared by sprite drawing and sprite render data: the mask-interaction
// stencil states, a renderer colour as a vertex colour, the texture coordinates of sprite
// vertices with atlas packing flips, and the refresh of every sprite after a texture change.
#include <cstdint>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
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

// 8 bits a channel: each clamped to 0..1 (NaN to 0), then x 255 + 0.5, truncated. Inline: sprite
// batches pack a colour per sprite.
inline ColorRGBA32 PackColorRGBA32(const ColorRGBAf& c)
{
#if defined(__SSE2__)
    const float values[4] = {c.r, c.g, c.b, c.a};
    // The maximum with 0 first: it gives 0 for NaN.
    const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(values), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i words = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i shorts = _mm_packs_epi32(words, words);
    return ColorRGBA32::FromUInt32(uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(shorts, shorts))));
#else
    auto pack = [](float value) {
        // NaN fails every comparison: it packs as 0.
        const float clamped = value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
        return uint8_t(clamped * 255.0f + 0.5f);
    };
    return ColorRGBA32(pack(c.r), pack(c.g), pack(c.b), pack(c.a));
#endif
}

// u = (x * sx + ox) / W, v = (y * sy + oy) / H from the render data's uvTransform (sx, ox,
// sy, oy), mirrored inside the packed rectangle for rotations 1 to 3, then scaled by the
// downscale multiplier; nothing is written for rotations above 3. W and H are the texture's
// device-side size.
void GenerateSpriteUVs(StrideIterator<Vector2f> uvs, StrideIterator<Vector2f> uvEnd, StrideIterator<Vector2f> positions, float textureWidth,
                       float textureHeight, const Vector2f& pivot, const Rectf& spriteRect, const SpriteAtlasData& data);

// Every loaded sprite rebuilds its geometry and upload on next use (after a texture-limit change).
void MarkSpritesForRefresh();
