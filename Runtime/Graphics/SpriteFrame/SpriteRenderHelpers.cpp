#include "Runtime/Graphics/SpriteFrame/SpriteRenderHelpers.h"
#include <cmath>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"

namespace
{
constexpr uint32_t kGeneratedChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);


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
    return PackColorRGBA32(c);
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
