#pragma once
// CachedTextMesh: one text laid out once with one set of layout settings, its glyph quads grouped
// by material, kept in the module's text mesh cache for a few frames and drawn straight through
// the graphics device; the cache's lookup, purge and caret queries.
#include <cstdint>
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/UTF16String.h"

class GfxBuffer;
class GfxDevice;

namespace TextRendering
{
class FontImpl;

class CachedTextMesh
{
public:
    CachedTextMesh() = default;
    ~CachedTextMesh();
    CachedTextMesh(const CachedTextMesh&) = delete;
    CachedTextMesh& operator=(const CachedTextMesh&) = delete;

    void Generate();
    // Where the text's origin lies when the text is placed in `rect` by the entry's anchor.
    Vector2f GetTextOrigin(const Rectf& rect) const;
    Vector2f GetCaretPosition(const Rectf& rect, int32_t index) const;
    int32_t GetCaretIndex(const Rectf& rect, Vector2f point) const;
    // Draws that material's quads with the material state already set.
    void DrawMaterial(GfxDevice& device, uint32_t channelMask, int32_t materialIndex);
    int32_t GetMaterialCount() const { return int32_t(materialQuadCounts.size()); }
    float GetTextHeight() const { return bounds.height; }

    dynamic_array<TextRenderingPrivate::GlyphVertex> vertices{kMemDynamicArray};
    dynamic_array<int32_t> materialQuadCounts{kMemDynamicArray};
    int32_t font = 0;
    TextRenderingPrivate::PassBounds bounds;
    int32_t anchor = 0;
    bool pixelSnap = false;
    bool drawnBefore = false;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    float wrapWidth = 0;
    int32_t alignment = 0;
    float lineSpacing = 1.0f;
    float tabSize = 4.0f;
    bool parseTags = false;
    int32_t size = 0;
    float pixelScale = 1.0f;
    int32_t style = 0;
    ColorRGBA32 color;
    // The entry's own copy: it outlives the caller's characters.
    UTF16String text;
    dynamic_array<Vector2f> caretPositions{kMemDynamicArray};
    int32_t lastUsedFrame = 0;
    int32_t keepFrames = 5;

private:
    bool CreateStaticBuffers(GfxDevice& device);
    void ReleaseStaticBuffers();
};

// Vertices an entry may have and still get its own 16-bit-indexed buffers.
constexpr int32_t kMaxStaticTextVertices = 65536;
// Six indices per quad: base + 1, base + 2, base, base + 2, base + 3, base, base = 4 x quad.
void FillQuadIndices(uint16_t* out, int32_t quads);

// Lookup or build; null without any font.
CachedTextMesh* GetTextMesh(const UTF16String& text, FontImpl* font, const TextMeshRequest& request);
// Drops the entries unused for more than their keep-alive frames; once per frame.
void PurgeTextMeshCache();
void ClearTextMeshCache();
// Flushes the cache, whose texture coordinates a rebuilt font texture made stale, and rebuilds
// every text mesh component's mesh from a fresh layout.
void RefreshTextMeshes();
// The entries, oldest first (for tests and the text mesh refresh).
const dynamic_array<CachedTextMesh*>& GetTextMeshCache();
void DestroyTextMeshCache();
int32_t GetIndexAtWidth(FontImpl& font, const uint16_t* text, int32_t count, int32_t size, int32_t style, float width);
// The point where text of height `textHeight` is placed in `rect` by `anchor` (0..8; others (0, 0)).
Vector2f GetTextPositionForAlignment(int32_t anchor, float textHeight, const Rectf& rect);
} // namespace TextRendering
