#include "Runtime/Graphics/SpriteFrame/SpriteRenderHelpers.h"
#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"

namespace
{
constexpr uint32_t kGeneratedChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);

#if !defined(__SSE2__)
uint8_t PackChannel(float value)
{
    // NaN fails every comparison: it packs as 0.
    const float clamped = value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}
#endif

float SRGBToLinear(float s)
{
    if (s <= 0.04045f)
        return s / 12.92f;
    if (s < 1.0f)
        return std::pow((s + 0.055f) / 1.055f, 2.4f);
    if (s == 1.0f)
        return 1.0f;
    return std::pow(s, 2.2f);
}
} // namespace

DeviceStencilState* CreateSpriteMaskStencilState(GfxDevice& device, int32_t maskInteraction)
{
    GfxStencilState state;
    uint8_t compare;
    switch (maskInteraction)
    {
        case kSpriteMaskInteractionNone: compare = 8; break;
        case kSpriteMaskInteractionVisibleInside: compare = 4; break;
        case kSpriteMaskInteractionVisibleOutside: compare = 5; break;
        default: return nullptr;
    }
    state.enabled = maskInteraction != kSpriteMaskInteractionNone ? 1 : 0;
    state.readMask = 255;
    state.writeMask = maskInteraction != kSpriteMaskInteractionNone ? 0 : 255;
    for (uint8_t* face : {state.front, state.back})
    {
        face[0] = compare;
        face[1] = face[2] = face[3] = 0;
    }
    return device.CreateStencilState(state);
}

void SetSpriteMaskStencilState(GfxDevice& device, const DeviceStencilState* state) { device.SetStencilState(state, 1); }

ColorRGBA32 GammaToActiveColorSpaceRGBA32(const ColorRGBAf& color) { return GammaToColorSpaceRGBA32(color, GetActiveColorSpace() == 1); }

ColorRGBA32 GammaToColorSpaceRGBA32(const ColorRGBAf& color, bool linear)
{
    ColorRGBAf c = color;
    if (linear)
    {
        c.r = SRGBToLinear(c.r);
        c.g = SRGBToLinear(c.g);
        c.b = SRGBToLinear(c.b);
    }
#if defined(__SSE2__)
    // Each channel clamped to 0..1 (the maximum with 0 first, so NaN packs as 0), then x 255 + 0.5, truncated.
    const float values[4] = {c.r, c.g, c.b, c.a};
    const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(values), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i words = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i shorts = _mm_packs_epi32(words, words);
    return ColorRGBA32::FromUInt32(uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(shorts, shorts))));
#else
    return ColorRGBA32(PackChannel(c.r), PackChannel(c.g), PackChannel(c.b), PackChannel(c.a));
#endif
}

void GenerateSpriteUVs(StrideIterator<Vector2f> uvs, StrideIterator<Vector2f> uvEnd, StrideIterator<Vector2f> positions, float textureWidth,
                       float textureHeight, const Vector2f& pivot, const Rectf& spriteRect, const SpriteAtlasData& data)
{
    const uint32_t rotation = data.GetPackingRotation();
    // A texture without a size has no texture coordinates.
    if (rotation > 3 || !(textureWidth > 0.0f) || !(textureHeight > 0.0f))
        return;
    const float sx = data.uvTransform.x, ox = data.uvTransform.y, sy = data.uvTransform.z, oy = data.uvTransform.w;
    const Vector2f& o = data.textureRectOffset;
    const float uHigh = (o.x + data.textureRect.width + ox - spriteRect.width * pivot.x) / textureWidth;
    const float uLow = (o.x + ox - spriteRect.width * pivot.x) / textureWidth;
    const float vHigh = (o.y + data.textureRect.height + oy - spriteRect.height * pivot.y) / textureHeight;
    const float vLow = (o.y + oy - spriteRect.height * pivot.y) / textureHeight;
    const float k = data.downscaleMultiplier;
    for (; uvs.pointer < uvEnd.pointer; ++uvs, ++positions)
    {
        const Vector2f p = *positions;
        float u = (p.x * sx + ox) / textureWidth;
        float v = (p.y * sy + oy) / textureHeight;
        if (rotation & 1)
            u = uHigh + uLow - u;
        if (rotation & 2)
            v = vHigh + vLow - v;
        *uvs = Vector2f(u * k, v * k);
    }
}

void SpriteRenderData::ResizeVertices(uint32_t vertexCount)
{
    UnshareMesh();
    VertexData& data = m_Mesh->vertexData;
    const uint32_t present = data.GetChannelMask();
    data.Resize(vertexCount, kGeneratedChannels & ~present, present & ~kGeneratedChannels, kVertexStreamsDefault, kDefaultChannelFormats);
}

void SpriteRenderData::ResizeIndices(uint32_t indexCount)
{
    UnshareMesh();
    m_Mesh->indexBuffer.resize_initialized(size_t(indexCount) * 2);
    m_Mesh->indexFormat = kIndexFormat16;
}

void MarkSpritesForRefresh()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    FindObjectsOfType(Sprite::GetTypeStatic(), sprites, false);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->MarkRenderDataDirty();
}
