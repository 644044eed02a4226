#pragma once
// Text layout: TextLayoutPass lays a string out once at one size; TextGenerator::Populate runs
// one pass (or a best-fit search of passes) and keeps vertices, caret positions and lines.
#include <cstdint>
#include "Modules/TextRendering/RichText.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/UI/UIVertex.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/UTF16String.h"

namespace TextRendering
{
class Font;
class FontImpl;
} // namespace TextRendering

namespace TextRenderingPrivate
{
using TextRendering::FormatState;
using TextRendering::TagRecord;

struct UICharInfo
{
    Vector2f caret;
    float advance = 0;
};
static_assert(sizeof(UICharInfo) == 12, "managed code reads UICharInfo as 12 bytes");

struct UILineInfo
{
    int32_t firstCharIndex = 0;
    int32_t lineHeight = 0;
    float top = 0;
    float extraLeading = 0;
};
static_assert(sizeof(UILineInfo) == 16, "managed code reads UILineInfo as 16 bytes");

struct GlyphVertex
{
    Vector3f position;
    ColorRGBA32 color{0, 0, 0, 0};
    Vector2f uv;
};
static_assert(sizeof(GlyphVertex) == 24, "a glyph vertex is 24 bytes");

// Most code units one layout lays out: 4 vertices each plus the final position stay within
// the 16-bit indices of canvas geometry.
constexpr int32_t kMaxLaidOutUnits = 16382;

struct TextLayoutSettings
{
    ColorRGBA32 color{255, 255, 255, 255};
    int32_t size = 0;
    float width = 0, height = 0;
    bool parseTags = false;
    int32_t style = 0;
    float scale = 1.0f;
    float spacingFactor = 1.0f;
    float pixelScale = 1.0f;
    float sizeRatio = 1.0f;
    int32_t alignment = 0;
    int32_t tabSize = 4;
    bool pixelSnap = true;
    bool keepOverflowingLines = false;
    bool geometryAlign = false;
};

struct PassBounds
{
    float x = 0, y = 0, width = 0, height = 0;
};

class TextLayoutPass
{
public:
    TextLayoutPass(const UTF16String& text, TextRendering::FontImpl& font, const TextLayoutSettings& settings,
                   dynamic_array<GlyphVertex>& vertices, MemLabelId label);
    void Prepare();
    // The character loop; false when the text did not fit.
    bool Layout();
    PassBounds GetBounds() const;
    void RegroupByMaterial();

    uint32_t errorFlags = 0;
    bool fits = true;
    dynamic_array<TagRecord> tags;
    dynamic_array<dynamic_array<int32_t>> materialQuads;
    dynamic_array<GlyphVertex>* vertices;
    dynamic_array<Vector2f> cursorPositions;
    dynamic_array<float> charWidths;
    dynamic_array<float> charSizes;
    dynamic_array<UILineInfo> lineInfos;
    int32_t pixelSize = 0;

private:
    float Snap(float v) const;
    float Scaled(float metric, float size) const;
    GlyphVertex* Quad(int32_t index) { return vertices->data() + size_t(index) * 4; }
    bool ApplyTags();
    bool Character(uint16_t ch);
    void Space();
    bool Tab();
    bool Newline();
    bool WrapWord();
    void AlignLine(int32_t first, int32_t last, int32_t through);
    bool FinishLine(int32_t start, int32_t end, float& lineHeight);
    void MoveQuads(int32_t first, int32_t last, float dx, float dy);
    void EmptyQuad(int32_t index, float x, float y);
    bool ImageQuad(const TagRecord& record);
    bool WordRules(float advance);

    const uint16_t* m_Text;
    int32_t m_Length;
    TextRendering::FontImpl& m_Font;
    TextLayoutSettings m_Settings;
    float m_MaxWidth, m_MaxHeight;
    float m_TabWidth = 0;
    size_t m_NextTag = 0;
    int32_t m_Index = 0;
    int32_t m_PrevChar = -1;
    int32_t m_WordStart = 0, m_LineStart = 0, m_LastWordEnd = 0;
    float m_MinY = 0, m_MaxY = 0, m_PrevDescent = 0;
    float m_LineWidth = 0, m_WordWidth = 0, m_WordStartX = 0;
    int32_t m_BreakCount = 0;
    float m_MaxLineWidth = 0;
    float m_PenX = 0, m_PenY = 0, m_PenZ = 0;
    dynamic_array<FormatState> m_Formats;
    MemLabelId m_Label;
};

struct TextGenerationSettings
{
    ColorRGBAf color{1, 1, 1, 1};
    int32_t pointSize = 0;
    float scale = 1.0f;
    float spacingFactor = 1.0f;
    int32_t style = 0;
    bool parseTags = false;
    bool bestFit = false;
    int32_t bestFitMin = 0, bestFitMax = 0;
    int32_t verticalMode = 0;
    int32_t horizontalMode = 0;
    bool measureOverflow = false;
    int32_t anchor = 0;
    Vector2f extents;
    Vector2f pivot;
    bool keepOverflowingLines = false;
    bool geometryAlign = false;
};

enum : uint32_t
{
    kTextErrorSizeOverride = 1,
    kTextErrorStyleOverride = 2,
    kTextErrorNoFont = 4,
};

class TextGenerator
{
public:
    bool Populate(const UTF16String& text, TextRendering::Font* font, const TextGenerationSettings& settings, uint32_t& error);

    dynamic_array<UIVertex> vertices{kMemDynamicArray};
    dynamic_array<UICharInfo> characters{kMemDynamicArray};
    dynamic_array<UILineInfo> lines{kMemDynamicArray};
    bool valid = false;
    float extentsWidth = 0, extentsHeight = 0;
    int32_t bestFitSize = 0;

    int32_t GetCharacterCount() const { return valid ? int32_t(characters.size()) : 0; }
    int32_t GetLineCount() const { return valid ? int32_t(lines.size()) : 0; }
};

// floor(v) as an integer, saturating: v truncated when v >= 0, else (v - 0.99999994) truncated.
int32_t FloorToInt(float v);
} // namespace TextRenderingPrivate
