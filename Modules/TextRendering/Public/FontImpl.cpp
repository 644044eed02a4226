#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/CachedTextMesh.h"
#include <algorithm>
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/TextRenderingServices.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace TextRendering
{
int32_t CurrentGlyphFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

FontImpl::FontImpl(MemLabelId label, Font& owner)
    : m_Kerning(label), m_CharacterRects(label), m_GlyphLookup(label), m_FontData(label), m_FontNames(label), m_FallbackFonts(label),
      m_PlacedRects(label), m_GlyphScratch(label), m_Owner(owner)
{
    m_Corners.Reset();
}

FontImpl::~FontImpl() { CloseFaces(); }

int32_t FontImpl::ConvertCharacter(int32_t code) const
{
    if (m_ConvertCase == 2)
    {
        if (uint32_t(code - 65) % 256 < 26)
            code += 32;
        code = int8_t(uint8_t(code));
    }
    else if (m_ConvertCase == 1)
    {
        if (uint32_t(code - 97) % 256 < 26)
            code -= 32;
        code = int8_t(uint8_t(code));
    }
    // The offset comes from the font's file: the difference wraps rather than overflows.
    return int32_t(uint32_t(code) - uint32_t(m_AsciiStartOffset));
}

const CharacterInfo* FontImpl::FindGlyph(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale) const
{
    CharacterInfo key;
    key.index = uint32_t(ConvertCharacter(int32_t(code)));
    if (size == 0)
        size = m_Owner.m_FontSize;
    size = std::min(size, kMaxGlyphSize);
    if (!IsDynamic())
    {
        if (size != m_Owner.m_FontSize)
        {
            size = 0;
            if (flags != nullptr)
                *flags |= kGlyphSizeOverridden;
        }
        if (style != 0)
        {
            style = 0;
            if (flags != nullptr)
                *flags |= kGlyphStyleOverridden;
        }
    }
    key.size = size;
    key.style = int32_t(style);
    key.scale = IsDynamic() ? scale : 1.0f;
    const uint32_t* it = LowerBoundGlyph(key);
    return it != m_GlyphLookup.end() && SameGlyphKey(m_CharacterRects[*it], key) ? &m_CharacterRects[*it] : nullptr;
}

bool FontImpl::HasCharacterInTexture(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale)
{
    const CharacterInfo* found = FindGlyph(code, size, style, flags, scale);
    if (found == nullptr)
        return false;
    const_cast<CharacterInfo*>(found)->lastUsedFrame = CurrentGlyphFrame();
    return true;
}

void FontImpl::GetCharacterRects(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale, Rectf& vert, Rectf& uv,
                                 bool& flipped) const
{
    const CharacterInfo* found = FindGlyph(code, size, style, flags, scale);
    vert = found ? found->vert : Rectf{0, 0, 0, 0};
    uv = found ? found->uv : Rectf{0, 0, 0, 0};
    flipped = found ? found->flipped : false;
}

float FontImpl::GetCharacterAdvance(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale) const
{
    const CharacterInfo* found = FindGlyph(code, size, style, flags, scale);
    return found ? found->advance * m_Tracking : 0.0f;
}

namespace
{
bool KerningLess(const KerningEntry& a, const KerningEntry& b) { return a.left != b.left ? a.left < b.left : a.right < b.right; }
} // namespace

const KerningEntry* FontImpl::FindKerning(uint16_t left, uint16_t right) const
{
    const KerningEntry key{left, right, 0};
    const KerningEntry* it = std::lower_bound(m_Kerning.begin(), m_Kerning.end(), key, KerningLess);
    return it != m_Kerning.end() && it->left == left && it->right == right ? it : nullptr;
}

void FontImpl::SortKerning() { std::stable_sort(m_Kerning.begin(), m_Kerning.end(), KerningLess); }

void FontImpl::AddCharacterInfo(uint32_t code, const Rectf& uv, const Rectf& vert, bool flipped, int32_t size, uint32_t style, float advance,
                                float scale)
{
    CharacterInfo info;
    info.index = code - uint32_t(m_AsciiStartOffset);
    info.uv = uv;
    info.vert = vert;
    info.flipped = flipped;
    info.size = size == 0 ? m_Owner.m_FontSize : size;
    info.style = int32_t(style);
    info.advance = advance;
    info.scale = scale;
    info.lastUsedFrame = CurrentGlyphFrame();
    m_CharacterRects.push_back(info);
    AddToGlyphLookup(uint32_t(m_CharacterRects.size() - 1));
}

const uint32_t* FontImpl::LowerBoundGlyph(const CharacterInfo& key) const
{
    return std::lower_bound(m_GlyphLookup.begin(), m_GlyphLookup.end(), key,
                            [this](uint32_t index, const CharacterInfo& k) { return GlyphKeyLess(m_CharacterRects[index], k); });
}

void FontImpl::AddToGlyphLookup(uint32_t index)
{
    const CharacterInfo& info = m_CharacterRects[index];
    const uint32_t* at = LowerBoundGlyph(info);
    if (at == m_GlyphLookup.end() || !SameGlyphKey(m_CharacterRects[*at], info))
        m_GlyphLookup.insert(m_GlyphLookup.begin() + (at - m_GlyphLookup.begin()), index);
}

void FontImpl::RebuildCharacterLookup()
{
    m_GlyphLookup.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& info = m_CharacterRects[i];
        if (info.index == 0xFFFFFFFFu)
            info.index = uint32_t(i);
        if (info.size == 0)
            info.size = m_Owner.m_FontSize;
        AddToGlyphLookup(uint32_t(i));
    }
}

void FontImpl::InitAfterLoad(int32_t mode)
{
    if (m_PixelScale < 0)
    {
        Texture* texture = dynamic_cast<Texture*>(FindObjectInMap(m_Owner.GetTexture()));
        const int32_t width = texture != nullptr ? texture->GetDataWidth() : 0;
        const float p = width > 0 ? -m_PixelScale / float(width) : 1.0f;
        m_PixelScale = p;
        for (CharacterInfo& info : m_CharacterRects)
        {
            info.vert = Rectf{0, 0, 1.0f / p, -1.0f / p};
            info.advance /= p;
        }
        m_Owner.m_LineSpacing /= p;
    }
    RebuildCharacterLookup();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorString("Font does not contain font names!");
            m_FontNames.push_back(core::string("Arial"));
        }
        LoadFontData();
        ResetCachedTexture();
        if (mode == 0 || (mode & 1) != 0)
            InvokeTextureRebuilt();
    }
    if ((mode & 1) == 0)
        RefreshTextMeshes();
}

void FontImpl::InvokeTextureRebuilt()
{
    if (FontTextureRebuiltFunction* call = gFontTextureRebuilt.Get())
        call(m_Owner);
}
} // namespace TextRendering
