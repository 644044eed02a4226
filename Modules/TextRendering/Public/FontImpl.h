#pragma once
// FontImpl: everything a font keeps besides its object fields: the glyph table and its sorted
// lookup, kerning, the packing state of the dynamic font texture and the FreeType faces.
#include <cstring>
#include <map>
#include <set>
#include <vector>
#include "Modules/TextRendering/Public/CharacterInfo.h"
#include "Modules/TextRendering/RichText.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

typedef struct FT_FaceRec_* FT_Face;

namespace TextRendering
{
class Font;

// A family name and style bits (bit 0 bold, bit 1 italic); ordered by the name's bytes, then style.
inline bool FontKeyLess(const char* aName, uint32_t aStyle, const char* bName, uint32_t bStyle)
{
    const int c = std::strcmp(aName, bName);
    return c != 0 ? c < 0 : aStyle < bStyle;
}

struct FontRef
{
    core::string name{kMemFont};
    uint32_t style = 0;
    friend bool operator<(const FontRef& a, const FontRef& b) { return FontKeyLess(a.name.c_str(), a.style, b.name.c_str(), b.style); }
};

// A family name borrowed from its owner, to find a face without copying the name.
struct FontRefKey
{
    const char* name;
    uint32_t style;
};

struct FontRefOrder
{
    using is_transparent = void;
    bool operator()(const FontRef& a, const FontRef& b) const { return a < b; }
    bool operator()(const FontRef& a, const FontRefKey& b) const { return FontKeyLess(a.name.c_str(), a.style, b.name, b.style); }
    bool operator()(const FontRefKey& a, const FontRef& b) const { return FontKeyLess(a.name, a.style, b.name.c_str(), b.style); }
};
typedef std::map<FontRef, FT_Face, FontRefOrder> FaceMap;

// Candidate corners of the packing (x and y of each entry only), in the order the search tries
// them: by x + y, then x; each corner once. `nextFit` is where the next search starts.
struct PackingCorners
{
    dynamic_array<RectInt> items;
    size_t nextFit = 0;

    void Reset();
    // Drops the corner at nextFit, which then names the one after it.
    void TakeNextFit() { items.erase(items.begin() + nextFit); }
    // nextFit keeps naming the same corner, or the end.
    void Insert(const RectInt& corner);
};

// A coarse grid over the tile naming the placed rectangles each cell touches, so a free-space
// test looks at the neighbours of a rectangle rather than at every one placed. It follows the
// placed list lazily: appended rectangles are indexed on the next test, anything else rebuilds.
struct PlacedRectGrid
{
    void Sync(const dynamic_array<RectInt>& placed, uint32_t tileSide);
    bool Overlaps(const dynamic_array<RectInt>& placed, const RectInt& r) const;
    // How far a non-empty rectangle slides left, then down, before it meets a placed one or
    // the tile's edge.
    int32_t LeftStop(const dynamic_array<RectInt>& placed, const RectInt& r) const;
    int32_t DownStop(const dynamic_array<RectInt>& placed, const RectInt& r) const;

private:
    uint32_t Cell(int64_t v) const;
    const dynamic_array<uint32_t>& At(uint32_t x, uint32_t y) const { return m_Cells[size_t(y) * m_Columns + x]; }
    uint32_t m_Side = 0, m_Shift = 5, m_Columns = 0;
    size_t m_Indexed = 0;
    const RectInt* m_Data = nullptr;
    std::vector<dynamic_array<uint32_t>> m_Cells;
};

enum : uint32_t
{
    kGlyphSizeOverridden = 1u << 0,
    kGlyphStyleOverridden = 1u << 1,
};
constexpr int32_t kMaxGlyphSize = 500;

class FontImpl
{
public:
    FontImpl(MemLabelId label, Font& owner);
    ~FontImpl();
    FontImpl(const FontImpl&) = delete;
    FontImpl& operator=(const FontImpl&) = delete;

    // ---- glyph table and lookups ----
    int32_t ConvertCharacter(int32_t code) const;
    bool HasCharacterInTexture(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale);
    void GetCharacterRects(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale, Rectf& vert, Rectf& uv, bool& flipped) const;
    float GetCharacterAdvance(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale) const;
    const KerningEntry* FindKerning(uint16_t left, uint16_t right) const;
    bool HasKerning() const { return !m_Kerning.empty(); }
    void AddCharacterInfo(uint32_t code, const Rectf& uv, const Rectf& vert, bool flipped, int32_t size, uint32_t style, float advance, float scale);
    void RebuildCharacterLookup();
    const uint32_t* LowerBoundGlyph(const CharacterInfo& key) const;
    void AddToGlyphLookup(uint32_t index);
    // Sorts the kerning table (stored data may be out of order; the first of equal pairs stays).
    void SortKerning();
    void InitAfterLoad(int32_t mode);
    bool IsDynamic() const { return m_ConvertCase == -2; }

    // ---- faces and glyph rendering ----
    void LoadFontData();
    // The face that has the character, with the character's glyph index in it.
    FT_Face FindFaceForCharacter(uint32_t style, uint32_t code, uint32_t& glyph);
    const uint8_t* RenderGlyph(int32_t& width, int32_t& rows, int32_t& pitch, Rectf& vert, float& advance, uint32_t code, int32_t size, float scale,
                               uint32_t style);
    FaceMap& GetFaceMap() { return m_Faces; }

    // ---- the dynamic font texture ----
    bool RequestCharacters(const uint16_t* units, int32_t count, int32_t size, uint32_t style, const dynamic_array<TagRecord>* tags, float scale);
    bool AddCharacterToTexture(uint32_t code, int32_t size, uint32_t style, float scale);
    bool IsRectFree(const RectInt& r) const;
    void ResetPacking();
    // Moves a free rectangle left, then down, while it stays free.
    void SlideLeftAndDown(RectInt& placed) const;
    void GrowTexture(int32_t pixelSize);
    bool ResetCachedTexture();
    void InvokeTextureRebuilt();
    // A request's end: the texture's upload, and after a rebuild the refreshed text meshes and
    // the managed notification.
    void FinishRequest(bool added, bool rebuilt);

    Font& GetOwner() const { return m_Owner; }

    // Stored and tuned fields (names as stored).
    dynamic_array<KerningEntry> m_Kerning;
    float m_Tracking = 1.0f;
    int32_t m_CharacterSpacing = 0;
    int32_t m_CharacterPadding = 1;
    int32_t m_AsciiStartOffset = 0;
    bool m_UseLegacyBoundsCalculation = false;
    bool m_ShouldRoundAdvanceValue = true;
    int32_t m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    dynamic_array<CharacterInfo> m_CharacterRects;
    // Indices into m_CharacterRects ordered by glyph key (the first of equal keys), so what a
    // lookup marks is what the table holds.
    dynamic_array<uint32_t> m_GlyphLookup;
    dynamic_array<char> m_FontData; // stored as "char"
    dynamic_array<core::string> m_FontNames;
    dynamic_array<PPtr<Font>> m_FallbackFonts;
    uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0;
    float m_Descent = 0;
    int32_t m_FontRenderingMode = 0;

    // Packing state of the dynamic texture.
    dynamic_array<RectInt> m_PlacedRects;
    mutable PlacedRectGrid m_PlacedGrid;
    dynamic_array<uint8_t> m_GlyphScratch; // a glyph turned or repacked before upload, kept between glyphs
    PackingCorners m_Corners;
    uint32_t m_TextureWidth = 256;
    uint32_t m_TextureHeight = 256;
    uint32_t m_TileSide = 1;
    uint32_t m_TileIndex = 0;
    int32_t m_RebuildNesting = 0;

private:
    const CharacterInfo* FindGlyph(uint32_t code, int32_t size, uint32_t style, uint32_t* flags, float scale) const;
    void CloseFaces();

    Font& m_Owner;
    FaceMap m_Faces;
};

// The current frame count of the time manager (0 before it exists): glyphs' last-used stamp.
int32_t CurrentGlyphFrame();
} // namespace TextRendering
