#pragma once
// What the engine asks of the text rendering module, reached through GetITextRendering(): cached
// text meshes and their caret queries; null while the module is absent, and text is skipped then.
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"

class UTF16String;
struct Rectf;

namespace TextRendering
{
class Font;
class CachedTextMesh;

// Everything a cached text mesh is looked up by.
struct TextMeshRequest
{
    int32_t anchor = 0;
    int32_t alignment = 0;
    bool parseTags = false;
    bool pixelSnap = true;
    ColorRGBA32 color{255, 255, 255, 255};
    int32_t size = 0;
    float wrapWidth = 0;
    float tabSize = 16.0f;
    float lineSpacing = 1.0f;
    float pixelScale = 1.0f;
    int32_t style = 0;
    int32_t keepFrames = 5;
};

class ITextRendering
{
public:
    virtual ~ITextRendering() = default;
    // Null font: the built-in default font. Null when there is no font at all.
    virtual CachedTextMesh* GetTextMesh(const UTF16String& text, Font* font, const TextMeshRequest& request) = 0;
    virtual Vector2f GetCaretPosition(CachedTextMesh& mesh, const Rectf& rect, int32_t index) = 0;
    virtual int32_t GetCaretIndex(CachedTextMesh& mesh, const Rectf& rect, Vector2f point) = 0;
    virtual void ClearTextMeshCache() = 0;
    virtual int32_t GetIndexAtWidth(Font& font, const uint16_t* text, int32_t count, int32_t size, int32_t style, float width) = 0;
};
} // namespace TextRendering
