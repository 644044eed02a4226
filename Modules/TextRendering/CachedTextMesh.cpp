#include "Modules/TextRendering/CachedTextMesh.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace TextRendering
{
using TextRenderingPrivate::GlyphVertex;
using TextRenderingPrivate::TextLayoutPass;
using TextRenderingPrivate::TextLayoutSettings;

namespace
{
constexpr uint32_t kTextVertexChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
StaticVertexFormat s_TextVertexFormat(kTextVertexChannels);

dynamic_array<CachedTextMesh*>* s_Cache = nullptr;

dynamic_array<CachedTextMesh*>& Cache()
{
    if (s_Cache == nullptr)
        s_Cache = new dynamic_array<CachedTextMesh*>(kMemUtility);
    return *s_Cache;
}

FontImpl* ResolveFontImpl(int32_t instanceID)
{
    Font* font = dynamic_cast<Font*>(DereferenceInstanceIDUntyped(instanceID));
    return font != nullptr ? font->GetImpl() : nullptr;
}

bool SameText(const UTF16String& a, const UTF16String& b)
{
    return a.length() == b.length() && std::equal(a.data(), a.data() + a.length(), b.data());
}

float Snapped(float v) { return std::floor(v + 0.5f); }
} // namespace

void FillQuadIndices(uint16_t* out, int32_t quads)
{
    for (int32_t q = 0; q < quads; ++q)
    {
        const uint16_t base = uint16_t(q * 4);
        const uint16_t six[6] = {uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3), base};
        std::copy(six, six + 6, out + size_t(q) * 6);
    }
}

CachedTextMesh::~CachedTextMesh() { ReleaseStaticBuffers(); }

void CachedTextMesh::ReleaseStaticBuffers()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device != nullptr)
    {
        if (vertexBuffer != nullptr)
            device->DeleteBuffer(vertexBuffer);
        if (indexBuffer != nullptr)
            device->DeleteBuffer(indexBuffer);
    }
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
}

void CachedTextMesh::Generate()
{
    vertices.clear();
    materialQuadCounts.clear();
    caretPositions.clear();
    bounds = {};
    FontImpl* impl = ResolveFontImpl(font);
    if (impl == nullptr)
        return;
    TextLayoutSettings settings;
    settings.color = color;
    settings.size = size;
    settings.width = wrapWidth;
    settings.height = std::numeric_limits<float>::max();
    settings.parseTags = parseTags;
    settings.style = style;
    settings.scale = 1.0f;
    settings.spacingFactor = lineSpacing;
    settings.pixelScale = pixelScale;
    settings.sizeRatio = 1.0f;
    settings.alignment = alignment;
    settings.tabSize = int32_t(tabSize);
    settings.pixelSnap = pixelSnap;
    settings.keepOverflowingLines = false;
    settings.geometryAlign = false;
    TextLayoutPass pass(text, *impl, settings, vertices, kMemTempAlloc);
    pass.Prepare();
    pass.Layout();
    pass.RegroupByMaterial();
    bounds = pass.GetBounds();
    caretPositions.assign(pass.cursorPositions.begin(), pass.cursorPositions.end());
    for (const dynamic_array<int32_t>& quads : pass.materialQuads)
        materialQuadCounts.push_back(int32_t(quads.size()));
}

Vector2f GetTextPositionForAlignment(int32_t anchor, float h, const Rectf& r)
{
    switch (anchor)
    {
        case 0: return Vector2f(r.x, r.y);
        case 1: return Vector2f(r.x + r.width * 0.5f, r.y);
        case 2: return Vector2f(r.x + r.width, r.y);
        case 3: return Vector2f(r.x, ((r.y + (r.y + r.height)) - h) * 0.5f);
        case 4: return Vector2f(r.x + r.width * 0.5f, ((r.y + (r.y + r.height)) - h) * 0.5f);
        case 5: return Vector2f(r.x + r.width, ((r.y + (r.y + r.height)) - h) * 0.5f);
        case 6: return Vector2f(r.x, r.y + r.height - h);
        case 7: return Vector2f((r.x + (r.x + r.width)) * 0.5f, r.y + r.height - h);
        case 8: return Vector2f(r.x + r.width, r.y + r.height - h);
        default: return Vector2f(0, 0);
    }
}

Vector2f CachedTextMesh::GetTextOrigin(const Rectf& rect) const
{
    Vector2f o = GetTextPositionForAlignment(anchor, bounds.height, rect);
    if (pixelSnap)
        o = Vector2f(Snapped(o.x), Snapped(o.y));
    return o;
}

Vector2f CachedTextMesh::GetCaretPosition(const Rectf& rect, int32_t index) const
{
    if (caretPositions.empty())
        return GetTextOrigin(rect);
    int32_t i = std::clamp(index, 0, text.length());
    if (4 * int64_t(i) + 4 > 65535)
        i = 16382;
    i = std::min(i, int32_t(caretPositions.size()) - 1);
    return caretPositions[size_t(i)] + GetTextOrigin(rect);
}

int32_t CachedTextMesh::GetCaretIndex(const Rectf& rect, Vector2f p) const
{
    const Vector2f o = GetTextOrigin(rect);
    const float px = p.x - o.x, py = p.y - o.y;
    float h = 0;
    if (Font* owner = dynamic_cast<Font*>(DereferenceInstanceIDUntyped(font)))
    {
        h = owner->m_LineSpacing;
        if (size != 0 && owner->m_FontSize != 0)
            h = h * float(std::min(size, kMaxGlyphSize)) / float(owner->m_FontSize);
    }
    if (pixelSnap)
        h = Snapped(h);
    const float top = py - h;
    const int32_t last = int32_t(caretPositions.size()) - 1;
    int32_t lo = 0, hi = last;
    while (lo <= hi)
    {
        const int32_t mid = (lo + hi) / 2;
        const Vector2f c = caretPositions[size_t(mid)];
        if (c.y <= top)
        {
            lo = mid + 1;
            if (mid < hi)
                continue;
            break;
        }
        if (c.y > py)
        {
            hi = mid - 1;
            if (lo < mid)
                continue;
            break;
        }
        const Vector2f next = caretPositions[size_t(mid == last ? mid : mid + 1)];
        const Vector2f previous = caretPositions[size_t(mid == 0 ? 0 : mid - 1)];
        const float nextX = next.y == c.y ? next.x : 10000.0f;
        const float previousX = previous.y == c.y ? previous.x : -10000.0f;
        if ((c.x + nextX) * 0.5f < px)
        {
            lo = mid + 1;
            if (mid < hi)
                continue;
            break;
        }
        if ((c.x + previousX) * 0.5f <= px)
            return mid;
        hi = mid - 1;
        if (lo < mid)
            continue;
        break;
    }
    return hi < 0 ? 0 : hi;
}

bool CachedTextMesh::CreateStaticBuffers(GfxDevice& device)
{
    const int32_t count = int32_t(vertices.size());
    if (count > kMaxStaticTextVertices)
        return false;
    GfxBufferDesc vertexDesc;
    vertexDesc.size = uint32_t(std::max(1, count) * int32_t(sizeof(GlyphVertex)));
    vertexDesc.target = kGfxBufferTargetVertex;
    vertexDesc.stride = sizeof(GlyphVertex);
    vertexBuffer = device.CreateBuffer(vertexDesc);
    if (vertexBuffer == nullptr)
        return false;
    device.UpdateBuffer(vertexBuffer, vertices.data(), uint32_t(count * int32_t(sizeof(GlyphVertex))));
    const int32_t quads = count / 4;
    dynamic_array<uint16_t> indices(size_t(quads) * 6, kMemTempAlloc);
    FillQuadIndices(indices.data(), quads);
    GfxBufferDesc indexDesc;
    indexDesc.size = uint32_t(std::max<size_t>(1, indices.size()) * 2);
    indexDesc.target = kGfxBufferTargetIndex;
    indexDesc.stride = 2;
    indexBuffer = device.CreateBuffer(indexDesc);
    if (indexBuffer == nullptr)
    {
        device.DeleteBuffer(vertexBuffer);
        vertexBuffer = nullptr;
        return false;
    }
    device.UpdateBuffer(indexBuffer, indices.data(), uint32_t(indices.size() * 2));
    return true;
}

void CachedTextMesh::DrawMaterial(GfxDevice& device, uint32_t channelMask, int32_t materialIndex)
{
    if (materialIndex < 0 || materialIndex >= GetMaterialCount() || materialQuadCounts[size_t(materialIndex)] == 0)
        return;
    int32_t first = 0;
    for (int32_t m = 0; m < materialIndex; ++m)
        first += materialQuadCounts[size_t(m)];
    const int32_t quads = materialQuadCounts[size_t(materialIndex)];
    const int32_t n = quads * 4;
    MeshVertexFormat* format = s_TextVertexFormat.GetVertexFormat();
    VertexDeclaration* declaration = format != nullptr ? format->GetVertexDeclaration(device, channelMask) : nullptr;
    if (drawnBefore && (vertexBuffer != nullptr || CreateStaticBuffers(device)))
    {
        GfxDrawArgs draw;
        draw.topology = kPrimitiveTriangles;
        draw.firstIndexByte = uint32_t(first * 12);
        draw.indexCount = uint32_t(quads * 6);
        draw.firstVertex = uint32_t(first * 4);
        draw.vertexCount = uint32_t(n);
        draw.instanceCount = 1;
        GfxBuffer* const streams[1] = {vertexBuffer};
        const uint32_t strides[1] = {sizeof(GlyphVertex)};
        device.DrawBuffers(indexBuffer, kGfxIndexFormat16, streams, strides, 1, &draw, 1, declaration);
        return;
    }
    DynamicVBO* vbo = GetDynamicVBO(device);
    void* out = nullptr;
    void* outIndices = nullptr;
    if (vbo == nullptr || !vbo->GetChunkWith16BitIndices(sizeof(GlyphVertex), uint32_t(n), 0, kPrimitiveQuads, &out, &outIndices))
        return;
    std::copy(vertices.data() + size_t(first) * 4, vertices.data() + size_t(first) * 4 + size_t(n), static_cast<GlyphVertex*>(out));
    vbo->ReleaseChunk(uint32_t(n), 0);
    vbo->DrawChunk(declaration);
    drawnBefore = true;
}

CachedTextMesh* GetTextMesh(const UTF16String& text, FontImpl* font, const TextMeshRequest& request)
{
    if (font == nullptr)
        if (Font* fallback = GetDefaultFont())
            font = fallback->GetImpl();
    if (font == nullptr)
        return nullptr;
    const int32_t fontID = font->GetOwner().GetInstanceID();
    const bool dynamicFont = font->IsDynamic();
    int32_t size = dynamicFont ? std::min(request.size, kMaxGlyphSize) : 0;
    int32_t style = dynamicFont ? request.style : 0;
    int32_t alignment = request.alignment;
    if (alignment == 3 && request.anchor >= 0 && request.anchor <= 8)
        alignment = request.anchor % 3;
    const int32_t frame = CurrentGlyphFrame();
    for (CachedTextMesh* entry : Cache())
    {
        const bool anchorMatches = request.anchor == 9 || (entry->anchor == request.anchor && entry->alignment == alignment);
        if (entry->font == fontID && anchorMatches && entry->wrapWidth == request.wrapWidth && entry->tabSize == request.tabSize &&
            entry->lineSpacing == request.lineSpacing && SameText(entry->text, text) && entry->size == size && entry->pixelScale == request.pixelScale &&
            entry->style == style && entry->parseTags == request.parseTags && entry->pixelSnap == request.pixelSnap && entry->color == request.color)
        {
            entry->lastUsedFrame = frame;
            return entry;
        }
    }
    if (!dynamicFont && (request.size != 0 || request.style != 0))
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    CachedTextMesh* entry = new CachedTextMesh();
    entry->font = fontID;
    entry->anchor = request.anchor == 9 ? 0 : request.anchor;
    entry->alignment = alignment;
    entry->pixelSnap = request.pixelSnap;
    entry->wrapWidth = request.wrapWidth;
    entry->lineSpacing = request.lineSpacing;
    entry->tabSize = request.tabSize;
    entry->parseTags = request.parseTags;
    entry->size = size;
    entry->pixelScale = request.pixelScale;
    entry->style = style;
    entry->color = request.color;
    entry->text.InitCopy(text, kMemUTF16String);
    entry->keepFrames = request.keepFrames;
    entry->Generate();
    entry->lastUsedFrame = frame;
    Cache().push_back(entry);
    return entry;
}

void PurgeTextMeshCache()
{
    if (s_Cache == nullptr)
        return;
    const int32_t frame = CurrentGlyphFrame();
    dynamic_array<CachedTextMesh*>& cache = *s_Cache;
    for (size_t i = cache.size(); i-- > 0;)
        if (cache[i]->keepFrames < frame - cache[i]->lastUsedFrame)
        {
            delete cache[i];
            cache.erase(cache.begin() + i);
        }
}

void ClearTextMeshCache()
{
    if (s_Cache == nullptr)
        return;
    for (size_t i = s_Cache->size(); i-- > 0;)
        delete (*s_Cache)[i];
    s_Cache->clear();
}

const dynamic_array<CachedTextMesh*>& GetTextMeshCache() { return Cache(); }

void DestroyTextMeshCache()
{
    ClearTextMeshCache();
    delete s_Cache;
    s_Cache = nullptr;
}

int32_t GetIndexAtWidth(FontImpl& font, const uint16_t* text, int32_t count, int32_t size, int32_t style, float width)
{
    {
        ExecutionRestrictionScope noImmediateDestruction(kDisableImmediateDestruction);
        font.RequestCharacters(text, count, 0, 0, nullptr, 1.0f);
    }
    float sum = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const float advance = font.GetCharacterAdvance(text[i], size, uint32_t(style), nullptr, 1.0f);
        if (advance == 0)
            return -1;
        sum += advance;
        if (width < sum)
            return i;
    }
    return count;
}
} // namespace TextRendering
