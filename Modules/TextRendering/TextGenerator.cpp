#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/BaseClasses/Object.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/IntegerConversion.h"
#include "Runtime/Utilities/Word.h"

namespace TextRenderingPrivate
{
using TextRendering::FontImpl;
using TextRendering::kMaxGlyphSize;

int32_t FloorToInt(float v) { return v >= 0 ? TruncateToInt32(v) : TruncateToInt32(double(v) - 0.99999994); }

TextLayoutPass::TextLayoutPass(const UTF16String& text, FontImpl& font, const TextLayoutSettings& settings, dynamic_array<GlyphVertex>& out,
                               MemLabelId label)
    : tags(label), materialQuads(label), vertices(&out), cursorPositions(label), charWidths(label), charSizes(label), lineInfos(label),
      m_Text(text.data()), m_Length(text.length()), m_Font(font), m_Settings(settings), m_MaxWidth(settings.width), m_MaxHeight(settings.height),
      m_Formats(label), m_Label(label)
{
    m_Length = std::min(m_Length, kMaxLaidOutUnits);
    const int32_t size = settings.size != 0 ? settings.size : font.GetOwner().m_FontSize;
    pixelSize = TruncateToInt32(std::floor(double(size) * settings.sizeRatio + 0.5));
    FormatState base;
    base.style = settings.style;
    base.color = settings.color;
    base.size = pixelSize;
    m_Formats.push_back(base);
}

float TextLayoutPass::Snap(float v) const
{
    return m_Settings.pixelSnap ? std::floor(v * m_Settings.pixelScale + 0.5f) / m_Settings.pixelScale : v;
}

float TextLayoutPass::Scaled(float metric, float size) const
{
    const int32_t fontSize = m_Font.GetOwner().m_FontSize;
    return size != 0 && fontSize != 0 ? metric * std::min(size, float(kMaxGlyphSize)) / float(fontSize) : metric;
}

void TextLayoutPass::Prepare()
{
    if (m_Settings.parseTags)
        TextRendering::ParseRichTextTags(m_Text, m_Length, tags);
    int32_t materialCount = 1;
    for (TagRecord& record : tags)
    {
        if (record.flags & TextRendering::kTagSize)
            record.size = record.size != 0 ? TruncateToInt32(double(record.size) * m_Settings.scale * m_Settings.sizeRatio)
                                           : TruncateToInt32(double(pixelSize) * m_Settings.scale);
        // Outside 0-7 (negative ones too) would index past the quad lists.
        if (record.material < 0 || record.material >= 8)
        {
            WarningString(Format("Only %d materials are allowed per TextMesh.", 8).c_str());
            record.material = 0;
        }
        if (record.flags & (TextRendering::kTagMaterial | TextRendering::kTagQuad))
            materialCount = std::max(materialCount, record.material + 1);
    }
    materialQuads.resize_initialized(size_t(materialCount), dynamic_array<int32_t>(m_Label));
    const uint16_t space = ' ';
    {
        // A texture rebuild refreshes meshes and calls into scripts; nothing may vanish meanwhile.
        ExecutionRestrictionScope noImmediateDestruction(kDisableImmediateDestruction);
        m_Font.RequestCharacters(&space, 1, pixelSize, uint32_t(m_Settings.style), nullptr, m_Settings.pixelScale);
        m_Font.RequestCharacters(m_Text, m_Length, pixelSize, uint32_t(m_Settings.style), &tags, m_Settings.pixelScale);
    }
    uint32_t flags = 0;
    const float spaceAdvance = m_Font.GetCharacterAdvance(' ', pixelSize, uint32_t(m_Settings.style), &flags, m_Settings.pixelScale);
    m_TabWidth = float(TruncateToInt32(double(m_Settings.tabSize) * (spaceAdvance != 0 ? spaceAdvance : 4.0f)));
    m_MinY = FLT_MAX;
    m_MaxY = m_PrevDescent = m_PenX = m_PenY = m_PenZ = 0;
    cursorPositions.resize_initialized(size_t(m_Length) + 1);
    charWidths.resize_initialized(size_t(m_Length) + 1, 0.0f);
    charSizes.resize_initialized(size_t(m_Length) + 1, 0.0f);
    vertices->resize_initialized(size_t(m_Length) * 4 + 4);
    fits = true;
}

void TextLayoutPass::EmptyQuad(int32_t index, float x, float y)
{
    GlyphVertex* q = Quad(index);
    for (int i = 0; i < 4; ++i)
        q[i].position = Vector3f(x, y, m_PenZ);
}

void TextLayoutPass::MoveQuads(int32_t first, int32_t last, float dx, float dy)
{
    for (int32_t i = first; i <= last; ++i)
    {
        GlyphVertex* q = Quad(i);
        for (int k = 0; k < 4; ++k)
        {
            q[k].position.x += dx;
            q[k].position.y += dy;
        }
        cursorPositions[i].x += dx;
        cursorPositions[i].y += dy;
    }
}

bool TextLayoutPass::Layout()
{
    for (m_Index = 0; m_Index <= m_Length; ++m_Index)
    {
        if (!ApplyTags())
            return false;
        if (m_Index > m_Length)
            break;
        const uint16_t ch = m_Index < m_Length ? m_Text[m_Index] : uint16_t(10);
        const FormatState& top = m_Formats.back();
        cursorPositions[m_Index] = Vector2f(m_PenX, m_PenY - Snap(Scaled(m_Font.m_Ascent, float(top.size))));
        bool ok = true;
        if (ch == 9)
            ok = Tab();
        else if (ch == 32)
            Space();
        else if (ch == 10)
            ok = Newline();
        else
            ok = Character(ch);
        if (!ok)
            return false;
    }
    return fits;
}

bool TextLayoutPass::ApplyTags()
{
    while (m_NextTag < tags.size() && m_Index >= tags[m_NextTag].start)
    {
        const TagRecord& record = tags[m_NextTag++];
        const int32_t entry = m_Index;
        TextRendering::ApplyTagRecord(record, m_Formats);
        if (TextRendering::OpensImageQuad(record) && m_Index < m_Length)
        {
            if (!ImageQuad(record))
                return false;
            ++m_Index;
            m_PrevChar = 0;
        }
        while (m_Index < entry + record.length && m_Index < m_Length)
        {
            EmptyQuad(m_Index, m_PenX, m_PenY);
            cursorPositions[m_Index] = Vector2f(m_PenX, m_PenY);
            charWidths[m_Index] = 0;
            charSizes[m_Index] = 0;
            ++m_Index;
        }
    }
    charSizes[m_Index] = float(m_Formats.back().size);
    return true;
}

bool TextLayoutPass::ImageQuad(const TagRecord& record)
{
    const FormatState& top = m_Formats.back();
    float h = Snap(float(top.size));
    if (h == 0)
        h = m_Font.GetOwner().m_FontSize != 0 ? Snap(float(m_Font.GetOwner().m_FontSize)) : Snap(m_Font.m_Ascent);
    const float w = record.imageRect.height != 0 ? Snap(h * record.imageRect.width / record.imageRect.height) : 0.0f;
    GlyphVertex* q = Quad(m_Index);
    const Rectf& r = record.imageRect;
    q[0] = GlyphVertex{Vector3f(m_PenX, m_PenY - h, m_PenZ), top.color, Vector2f(r.x, r.y + r.height)};
    q[1] = GlyphVertex{Vector3f(m_PenX + w, m_PenY - h, m_PenZ), top.color, Vector2f(r.x + r.width, r.y + r.height)};
    q[2] = GlyphVertex{Vector3f(m_PenX + w, m_PenY, m_PenZ), top.color, Vector2f(r.x + r.width, r.y)};
    q[3] = GlyphVertex{Vector3f(m_PenX, m_PenY, m_PenZ), top.color, Vector2f(r.x, r.y)};
    materialQuads[size_t(top.material)].push_back(m_Index);
    cursorPositions[m_Index] = Vector2f(m_PenX, m_PenY);
    charWidths[m_Index] = w;
    charSizes[m_Index] = h;
    return WordRules(w);
}

bool TextLayoutPass::WordRules(float advance)
{
    if (m_BreakCount >= 1)
    {
        m_WordStartX = m_PenX;
        m_BreakCount = 0;
        m_WordStart = m_Index;
    }
    if (m_MaxWidth > 0 && m_PenX + advance > m_MaxWidth && !WrapWord())
        return false;
    m_WordWidth += advance;
    m_PenX += advance;
    m_LineWidth += advance;
    return true;
}

bool TextLayoutPass::Character(uint16_t ch)
{
    const FormatState& top = m_Formats.back();
    const float scale = m_Settings.pixelScale;
    Rectf vert, uv;
    bool flipped = false;
    m_Font.GetCharacterRects(ch, top.size, uint32_t(top.style), &errorFlags, scale, vert, uv, flipped);
    const float adv = Snap(m_Font.GetCharacterAdvance(ch, top.size, uint32_t(top.style), &errorFlags, scale));
    charWidths[m_Index] = adv;
    if (vert.width == 0)
    {
        vert.width = adv;
        vert.height = 0;
    }
    float left = Snap(vert.x), right = Snap(vert.x + vert.width), topY = Snap(-vert.y), bottom = Snap(-(vert.y + vert.height));
    if (m_Font.HasKerning() && m_PrevChar != -1)
        if (const TextRendering::KerningEntry* k = m_Font.FindKerning(uint16_t(m_PrevChar), ch))
        {
            const int32_t fontSize = m_Font.GetOwner().m_FontSize;
            const float ratio = pixelSize != 0 && top.size != 0 && fontSize != 0 ? float(top.size) / float(fontSize) : 1.0f;
            const float value = Snap(k->value * ratio);
            m_PenX += value;
            m_LineWidth += value;
            m_WordWidth += value;
        }
    if (m_Font.m_CharacterPadding == 0)
        if (Texture* texture = PPtr<Texture>(m_Font.GetOwner().GetTexture()).Get())
        {
            const float e = 0.5f / scale;
            left -= e;
            right += e;
            topY -= e;
            bottom += e;
            const float su = (uv.width >= 0 ? 1.0f : -1.0f) / float(std::max(texture->GetDataWidth(), 1));
            const float sv = (uv.height >= 0 ? 1.0f : -1.0f) / float(std::max(texture->GetDataHeight(), 1));
            uv.x -= su / 2;
            uv.width += su;
            uv.y -= sv / 2;
            uv.height += sv;
        }
    GlyphVertex* q = Quad(m_Index);
    q[0] = GlyphVertex{Vector3f(m_PenX + left, m_PenY + topY, m_PenZ), top.color, Vector2f(uv.x, uv.y + uv.height)};
    q[1] = GlyphVertex{Vector3f(m_PenX + right, m_PenY + topY, m_PenZ), top.color, Vector2f(uv.x + uv.width, uv.y + uv.height)};
    q[2] = GlyphVertex{Vector3f(m_PenX + right, m_PenY + bottom, m_PenZ), top.color, Vector2f(uv.x + uv.width, uv.y)};
    q[3] = GlyphVertex{Vector3f(m_PenX + left, m_PenY + bottom, m_PenZ), top.color, Vector2f(uv.x, uv.y)};
    if (flipped)
        std::swap(q[0].uv, q[2].uv);
    materialQuads[size_t(top.material)].push_back(m_Index);
    if (!WordRules(adv))
        return false;
    m_PrevChar = ch;
    return true;
}

void TextLayoutPass::Space()
{
    const FormatState& top = m_Formats.back();
    const float adv = Snap(m_Font.GetCharacterAdvance(' ', top.size, uint32_t(top.style), &errorFlags, m_Settings.pixelScale));
    GlyphVertex* q = Quad(m_Index);
    q[0].position = q[3].position = Vector3f(m_PenX, m_PenY, m_PenZ);
    q[1].position = q[2].position = Vector3f(m_PenX + adv, m_PenY, m_PenZ);
    charWidths[m_Index] = adv;
    if (m_BreakCount == 0)
        m_LastWordEnd = m_Index - 1;
    ++m_BreakCount;
    m_LineWidth += adv;
    m_WordWidth = 0;
    m_PenX += adv;
}

bool TextLayoutPass::Tab()
{
    if (m_BreakCount == 0)
        m_LastWordEnd = m_Index;
    ++m_BreakCount;
    // A tab width of 0 advances nothing rather than dividing by it.
    const int32_t n = m_TabWidth > 0 ? FloorToInt(m_PenX / m_TabWidth) + 1 : 0;
    const float x = m_TabWidth > 0 ? Snap(float(n) * m_TabWidth) : m_PenX;
    charWidths[m_Index] = x - m_PenX;
    m_PenX = x;
    m_LineWidth = x;
    EmptyQuad(m_Index, m_PenX, m_PenY);
    m_WordWidth = 0;
    if (m_MaxWidth > 0 && float(n) * m_TabWidth > m_MaxWidth)
        return WrapWord();
    return true;
}

bool TextLayoutPass::Newline()
{
    EmptyQuad(m_Index, m_PenX, m_PenY);
    charWidths[m_Index] = 0;
    AlignLine(m_LineStart, m_Index - 1, m_Index);
    m_MaxLineWidth = std::max(m_MaxLineWidth, m_LineWidth);
    float h = 0;
    if (!FinishLine(m_LineStart, m_Index + 1, h))
        return false;
    m_PenX = 0;
    m_LineWidth = 0;
    m_BreakCount = 0;
    m_LineStart = m_LastWordEnd = m_WordStart = m_Index + 1;
    return true;
}

bool TextLayoutPass::WrapWord()
{
    if (m_WordStart == m_LineStart)
    {
        m_WordStartX = m_PenX;
        m_WordStart = m_Index;
        m_WordWidth = 0;
        m_LastWordEnd = m_Index - 1;
        fits = false;
    }
    AlignLine(m_LineStart, m_LastWordEnd, m_WordStart - 1);
    m_MaxLineWidth = std::max(m_MaxLineWidth, m_WordStartX);
    float h = 0;
    if (!FinishLine(m_LineStart, m_WordStart, h))
        return false;
    MoveQuads(m_WordStart, m_Index, -m_WordStartX, h);
    m_PenX -= m_WordStartX;
    m_LineWidth = m_WordWidth;
    m_WordStartX = 0;
    m_LineStart = m_LastWordEnd = m_WordStart;
    return true;
}

void TextLayoutPass::AlignLine(int32_t first, int32_t last, int32_t through)
{
    if (last < first)
        return;
    float left, right;
    if (m_Settings.geometryAlign)
    {
        left = Quad(first)[0].position.x;
        right = Quad(last)[1].position.x;
    }
    else
    {
        left = cursorPositions[first].x;
        right = cursorPositions[last].x + charWidths[last];
    }
    float shift;
    switch (m_Settings.alignment)
    {
        case 0: shift = -Snap(left); break;
        case 1: shift = -Snap((left + right) * 0.5f); break;
        case 2: shift = -Snap(right); break;
        default: return;
    }
    MoveQuads(first, through, shift, 0);
}

bool TextLayoutPass::FinishLine(int32_t start, int32_t end, float& h)
{
    float largest = 0;
    for (int32_t i = start; i < end; ++i)
        largest = std::max(largest, charSizes[i]);
    const float s = float(TruncateToInt32(largest));
    const float ascent = Snap(Scaled(m_Font.m_Ascent, s)), descent = Snap(Scaled(m_Font.m_Descent, s));
    const float spacing = Snap(Scaled(m_Font.GetOwner().m_LineSpacing, s));
    const float leading = spacing - (ascent - descent);
    h = lineInfos.empty() ? Snap(ascent) : Snap(m_Settings.spacingFactor * (leading + ascent - m_PrevDescent));
    MoveQuads(start, end - 1, 0, h);
    m_PenY += h;
    if (m_PenY - descent > m_MaxHeight)
    {
        fits = false;
        if (!m_Settings.keepOverflowingLines)
        {
            vertices->resize_uninitialized(size_t(start) * 4);
            cursorPositions.resize_uninitialized(size_t(start));
            charWidths.resize_uninitialized(size_t(start));
            charSizes.resize_uninitialized(size_t(start));
            return false;
        }
    }
    if (m_Settings.geometryAlign)
    {
        for (int32_t i = start; i < end; ++i)
            for (int k = 0; k < 4; ++k)
            {
                m_MinY = std::min(m_MinY, Quad(i)[k].position.y);
                m_MaxY = std::max(m_MaxY, Quad(i)[k].position.y);
            }
    }
    else
    {
        m_MinY = std::min(m_MinY, m_PenY - ascent - (m_Font.m_UseLegacyBoundsCalculation ? leading : 0.0f));
        m_MaxY = std::max(m_MaxY, m_PenY - descent);
    }
    m_PrevDescent = descent;
    UILineInfo line;
    line.firstCharIndex = m_LineStart;
    line.lineHeight = TruncateToInt32(Scaled(m_Font.GetOwner().m_LineSpacing, s));
    line.top = m_PenY - ascent;
    line.extraLeading = leading;
    lineInfos.push_back(line);
    return true;
}

PassBounds TextLayoutPass::GetBounds() const
{
    PassBounds b;
    const float top = Snap(m_MinY), bottom = Snap(m_MaxY);
    b.y = top;
    b.height = bottom - top;
    switch (m_Settings.alignment)
    {
        case 2:
            b.x = -Snap(m_MaxLineWidth);
            b.width = std::fabs(Snap(m_MaxLineWidth));
            break;
        case 1:
            b.x = -Snap(m_MaxLineWidth * 0.5f);
            b.width = Snap(m_MaxLineWidth);
            break;
        case 0: b.width = Snap(m_MaxLineWidth); break;
        default: break;
    }
    return b;
}

void TextLayoutPass::RegroupByMaterial()
{
    dynamic_array<GlyphVertex> grouped(kMemTempAlloc);
    for (const dynamic_array<int32_t>& quads : materialQuads)
        for (int32_t index : quads)
            if (size_t(index) * 4 + 4 <= vertices->size())
                for (int k = 0; k < 4; ++k)
                    grouped.push_back((*vertices)[size_t(index) * 4 + k]);
    vertices->assign(grouped.begin(), grouped.end());
}

namespace
{
ColorRGBA32 ToColor32(const ColorRGBAf& c)
{
    auto channel = [](float v) { return uint8_t(TruncateToInt32(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)); };
    return ColorRGBA32(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}
} // namespace

bool TextGenerator::Populate(const UTF16String& text, TextRendering::Font* font, const TextGenerationSettings& s, uint32_t& error)
{
    error = 0;
    valid = false;
    if (font == nullptr || font->GetImpl() == nullptr)
    {
        error |= kTextErrorNoFont;
        return false;
    }
    FontImpl& impl = *font->GetImpl();
    if (text.length() > kMaxLaidOutUnits)
        WarningString(Format("Text of %d characters is laid out up to its first %d", text.length(), int(kMaxLaidOutUnits)).c_str());
    const int32_t anchor = s.anchor;
    const int32_t alignment = (anchor == 1 || anchor == 4 || anchor == 7) ? 1 : (anchor == 2 || anchor == 5 || anchor == 8) ? 2
                                                                                                                            : 0;
    const float width = s.extents.x * s.scale + 0.0001f, height = s.extents.y * s.scale + 0.0001f;
    const float maxWidth = s.horizontalMode == 1 ? FLT_MAX : width, maxHeight = s.verticalMode == 1 ? FLT_MAX : height;
    int32_t size = s.pointSize;
    if (size == 0)
        size = impl.IsDynamic() ? font->m_FontSize : 0;
    const bool bestFit = s.bestFit && !(s.horizontalMode == 1 && s.verticalMode == 1);
    int32_t start = std::min(FloorToInt(float(size) * s.scale), kMaxGlyphSize);
    int32_t lo = std::min(FloorToInt(float(s.bestFitMin) * s.scale), kMaxGlyphSize);
    int32_t hi = std::min(FloorToInt(float(std::max(s.bestFitMin, s.bestFitMax)) * s.scale), kMaxGlyphSize);
    if (bestFit)
        start = start < lo ? lo : start > hi ? hi
                                             : start;
    int32_t current = start;

    TextLayoutSettings layout;
    layout.color = ToColor32(s.color);
    layout.size = start;
    layout.width = maxWidth;
    layout.height = maxHeight;
    layout.parseTags = s.parseTags;
    layout.style = s.style;
    layout.scale = s.scale;
    layout.spacingFactor = s.spacingFactor;
    layout.pixelScale = 1.0f;
    layout.alignment = alignment;
    layout.tabSize = 4;
    layout.pixelSnap = true;
    layout.keepOverflowingLines = s.keepOverflowingLines;
    layout.geometryAlign = s.geometryAlign;
    for (;;)
    {
        layout.sizeRatio = start != 0 ? float(current) / float(start) : 1.0f;
        dynamic_array<GlyphVertex> passVertices(kMemTempAlloc);
        TextLayoutPass pass(text, impl, layout, passVertices, kMemTempAlloc);
        pass.Prepare();
        const bool fitted = pass.Layout();
        error |= pass.errorFlags & (kTextErrorSizeOverride | kTextErrorStyleOverride);
        if (bestFit && lo < hi)
        {
            if (fitted)
                lo = current;
            else
                hi = current - 1;
            current = (lo + hi + 1) / 2;
            continue;
        }
        bestFitSize = current;
        const PassBounds b = pass.GetBounds();
        extentsWidth = s.horizontalMode == 1 && s.measureOverflow ? b.width : width;
        extentsHeight = s.verticalMode == 1 && s.measureOverflow ? b.height : height;
        const float w = width, h = height;
        const float ax = (anchor == 1 || anchor == 4 || anchor == 7) ? w / 2 : (anchor == 2 || anchor == 5 || anchor == 8) ? w
                                                                                                                           : 0.0f;
        float ay = 0;
        if (anchor >= 0 && anchor <= 2)
            ay = -b.y;
        else if (anchor >= 3 && anchor <= 5)
            ay = (h - b.height) / 2 - b.y;
        else if (anchor >= 6 && anchor <= 8)
            ay = h - (b.y + b.height);
        const float ox = std::floor(ax - s.pivot.x * w + 0.5f), oy = std::floor(ay - (1 - s.pivot.y) * h + 0.5f);
        vertices.resize_uninitialized(passVertices.size());
        for (size_t i = 0; i < passVertices.size(); ++i)
        {
            UIVertex v;
            v.position = Vector3f(passVertices[i].position.x + ox, -(passVertices[i].position.y + oy), passVertices[i].position.z);
            v.color = passVertices[i].color;
            v.uv0 = passVertices[i].uv;
            vertices[i] = v;
        }
        characters.resize_uninitialized(pass.cursorPositions.size());
        for (size_t i = 0; i < pass.cursorPositions.size(); ++i)
        {
            characters[i].caret = Vector2f(pass.cursorPositions[i].x + ox, -(pass.cursorPositions[i].y + oy));
            characters[i].advance = pass.charWidths[i];
        }
        lines.assign(pass.lineInfos.begin(), pass.lineInfos.end());
        for (UILineInfo& line : lines)
            line.top = -(line.top + oy);
        valid = true;
        return true;
    }
}
} // namespace TextRenderingPrivate
