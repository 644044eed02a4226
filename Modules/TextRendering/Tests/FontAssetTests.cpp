#include "Modules/TextRendering/Public/TextRenderingServices.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Tests/Fixtures/HandLaidBytes.h"

using namespace TextRendering;

namespace
{
CharacterInfo Glyph(uint32_t index, int32_t size, float advance)
{
    CharacterInfo info;
    info.index = index;
    info.size = size;
    info.advance = advance;
    info.vert = Rectf{1, 2, 3, -4};
    return info;
}

// The stored layout of an older Font node: the fields that version had, in its order.
struct LegacyFont
{
    int version = 5;
    core::string m_Name{kMemString};
    float m_LineSpacing = 12;
    PPtr<Material> m_DefaultMaterial;
    float m_FontSize = 16.7f;
    PPtr<Texture> m_Texture;
    int32_t m_AsciiStartOffset = 32;
    float m_Tracking = 1;
    int32_t m_CharacterSpacing = 0, m_CharacterPadding = 0, m_ConvertCase = 0;
    dynamic_array<CharacterInfo> m_CharacterRects{kMemTempAlloc};
    PairList<StoredPair<StoredPair<uint16_t, uint16_t>, float>> m_KerningValues{kMemTempAlloc};
    float m_PixelScale = 0.1f;
    dynamic_array<char> m_FontData{kMemTempAlloc};
    float m_Ascent = 10, m_Descent = -3;
    uint32_t m_DefaultStyle = 0;
    dynamic_array<core::string> m_FontNames{kMemTempAlloc};
    dynamic_array<PPtr<Texture>> m_FallbackFonts{kMemTempAlloc};
    int32_t m_FontRenderingMode = 0;
    bool m_GridFont = false;
    int32_t m_FontCountX = 0, m_FontCountY = 0;
    dynamic_array<StoredPair<int32_t, float>> m_PerCharacterKerning{kMemTempAlloc};

    static const char* GetTypeString() { return "Font"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        TRANSFER(m_Name);
        TRANSFER(m_LineSpacing);
        TRANSFER(m_DefaultMaterial);
        TRANSFER(m_FontSize);
        TRANSFER(m_Texture);
        TRANSFER(m_AsciiStartOffset);
        TRANSFER(m_Tracking);
        TRANSFER(m_CharacterSpacing);
        TRANSFER(m_CharacterPadding);
        TRANSFER(m_ConvertCase);
        TRANSFER(m_CharacterRects);
        TRANSFER(m_KerningValues);
        TRANSFER(m_PixelScale);
        TRANSFER(m_FontData);
        transfer.Align();
        TRANSFER(m_Ascent);
        if (version >= 5)
            TRANSFER(m_Descent);
        TRANSFER(m_DefaultStyle);
        TRANSFER(m_FontNames);
        TRANSFER(m_FallbackFonts);
        TRANSFER(m_FontRenderingMode);
        if (version <= 3)
        {
            TRANSFER(m_GridFont);
            if (m_GridFont)
            {
                TRANSFER(m_FontCountX);
                TRANSFER(m_FontCountY);
                TRANSFER(m_PerCharacterKerning);
            }
        }
    }
};

// A glyph as stored when the advance was called "width".
struct WidthGlyph
{
    int32_t index = 65;
    Rectf uv{0, 0, 1, 1};
    Rectf vert{0, 0, 3, 4};
    float width = 7;
    bool flipped = false;
    static const char* GetTypeString() { return "CharacterInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(index);
        TRANSFER(uv);
        TRANSFER(vert);
        TRANSFER(width);
        TRANSFER(flipped);
        transfer.Align();
    }
};
struct FontWithWidths
{
    dynamic_array<WidthGlyph> m_CharacterRects{kMemTempAlloc};
    static const char* GetTypeString() { return "Font"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        TRANSFER(m_CharacterRects);
    }
};

void ReadLegacy(LegacyFont& legacy, Font& font)
{
    TypeTree tree;
    BuildTypeTree(legacy, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(legacy);
    ReadConverting(font, tree, bytes.data(), bytes.size());
}
} // namespace

TEST_F(TextTest, StaticFontLookupsConvertCaseAndOffsetAndNormaliseSizeAndStyle)
{
    Font* font = Make<Font>();
    font->m_FontSize = 12;
    FontImpl& impl = *font->GetImpl();
    impl.m_ConvertCase = 1;
    impl.m_AsciiStartOffset = 32;
    impl.m_Tracking = 1.5f;
    impl.m_CharacterRects.push_back(Glyph(33, 0, 10)); // 'A' - 32, size 0 becomes the font's
    impl.m_CharacterRects.push_back(Glyph(0xFFFFFFFFu, 12, 4));
    impl.RebuildCharacterLookup();

    EXPECT_EQ(impl.ConvertCharacter(97), 33);
    uint32_t flags = 0;
    EXPECT_EQ(impl.GetCharacterAdvance(97, 0, 0, &flags, 1.0f), 15.0f);
    EXPECT_EQ(flags, 0u);
    EXPECT_TRUE(font->HasCharacter('A'));
    // The record stored with index -1 at position 1 answers under index 1 (code 33).
    EXPECT_EQ(impl.GetCharacterAdvance(33, 12, 0, nullptr, 1.0f), 6.0f);
    // Another size finds nothing and says so; a style is dropped and reported.
    EXPECT_EQ(impl.GetCharacterAdvance(97, 13, 0, &flags, 1.0f), 0.0f);
    EXPECT_EQ(flags, kGlyphSizeOverridden);
    flags = 0;
    EXPECT_EQ(impl.GetCharacterAdvance(97, 12, 1, &flags, 1.0f), 15.0f);
    EXPECT_EQ(flags, kGlyphStyleOverridden);
    Rectf vert, uv;
    bool flipped = true;
    impl.GetCharacterRects('z' + 100, 12, 0, nullptr, 1.0f, vert, uv, flipped);
    EXPECT_EQ(vert.width, 0.0f);
    EXPECT_FALSE(flipped);
}

TEST_F(TextTest, DynamicFontHasEveryCharacterAbove31)
{
    Font* font = Make<Font>();
    font->GetImpl()->m_ConvertCase = -2;
    EXPECT_FALSE(font->HasCharacter(31));
    EXPECT_TRUE(font->HasCharacter(32));
    EXPECT_TRUE(font->HasCharacter(0x4E2D));
}

// The glyph texture is the font's own, else its default material's "_MainTex" (a texture of
// another name there is not it), else none.
TEST_F(TextTest, AFontWithoutATextureDrawsFromItsMaterialsMainTexture)
{
    Font* font = Make<Font>();
    Material* material = Make<Material>();
    Texture2D* mainTexture = Make<Texture2D>();
    Texture2D* own = Make<Texture2D>();
    EXPECT_EQ(font->GetTexture(), 0);
    font->m_DefaultMaterial = material;
    SavedProperties& properties = material->GetSavedProperties();
    properties.m_TexEnvs[ResolveFastPropertyName("_DetailTex")].m_Texture = own;
    EXPECT_EQ(font->GetTexture(), 0);
    properties.m_TexEnvs[ResolveFastPropertyName("_MainTex")].m_Texture = mainTexture;
    EXPECT_EQ(font->GetTexture(), mainTexture->GetInstanceID());
    font->m_Texture = own;
    EXPECT_EQ(font->GetTexture(), own->GetInstanceID());
}

// The platform's names come between the engine's nine and the last resort, once however often
// the list is asked for.
TEST_F(TextTest, FallbackNamesAreTheFixedOnesThenThePlatformsThenLastResort)
{
    struct PlatformFonts : ISystemFonts
    {
        dynamic_array<SystemFontRecord> GetSystemFontRecords() override { return dynamic_array<SystemFontRecord>(kMemTempAlloc); }
        SystemFontRecord FindSystemFontRecord(const core::string&, bool, bool) override { return SystemFontRecord(); }
        const char* const* GetPlatformFallbackFontNames() override
        {
            static const char* const names[] = {"Heiti TC", ".PhoneFallback", nullptr};
            return names;
        }
    } platform;
    ScopedSlotInstall<ISystemFonts> installed(gSystemFonts, &platform);
    DestroyFallbackFontNames();
    const std::vector<std::string> expected{"Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei", "Malgun Gothic",
                                            "Gulim", "MS Gothic", "Nirmala UI", "Heiti TC", ".PhoneFallback", "LastResort"};
    for (int call = 0; call < 2; ++call)
    {
        std::vector<std::string> names;
        for (const core::string& name : GetFallbackFontNames())
            names.push_back(name.c_str());
        EXPECT_EQ(names, expected) << "call " << call;
    }
    DestroyFallbackFontNames();
}

namespace TextRendering
{
void DestroySystemFontRegistry();
}

// A family the device lacks, which the platform answers with another family, is remembered as
// missing: the platform is asked for it once.
TEST_F(TextTest, AFamilyMatchedToAnotherIsMissingAndNotAskedForAgain)
{
    struct PlatformFonts : ISystemFonts
    {
        int asked = 0;
        dynamic_array<SystemFontRecord> GetSystemFontRecords() override { return dynamic_array<SystemFontRecord>(kMemTempAlloc); }
        SystemFontRecord FindSystemFontRecord(const core::string& family, bool, bool) override
        {
            if (family == "Nowhere Sans")
                ++asked;
            SystemFontRecord r;
            r.familyName = "DejaVu Sans";
            r.filePath = kDejaVuSansPath;
            return r;
        }
        const char* const* GetPlatformFallbackFontNames() override
        {
            static const char* const none[] = {nullptr};
            return none;
        }
    } platform;
    ScopedSlotInstall<ISystemFonts> installed(gSystemFonts, &platform);
    DestroySystemFontRegistry();
    DestroyFallbackFontNames();
    Font* font = Make<Font>();
    FontImpl& impl = *font->GetImpl();
    impl.m_FontNames.push_back(core::string("Nowhere Sans"));
    for (int call = 0; call < 2; ++call)
    {
        uint32_t glyph = 0;
        EXPECT_EQ(impl.FindFaceForCharacter(0, 'A', glyph), nullptr) << "call " << call;
    }
    EXPECT_EQ(platform.asked, 1);
    DestroySystemFontRegistry();
    DestroyFallbackFontNames();
}

TEST_F(TextTest, KerningIsFoundByBothCodesEvenWhenStoredOutOfOrder)
{
    Font* font = Make<Font>();
    FontImpl& impl = *font->GetImpl();
    impl.m_Kerning.push_back(KerningEntry{'V', 'A', -2});
    impl.m_Kerning.push_back(KerningEntry{'A', 'V', -3});
    impl.m_Kerning.push_back(KerningEntry{'A', 'V', -9}); // a repeated pair: the first wins
    impl.SortKerning();
    ASSERT_NE(impl.FindKerning('A', 'V'), nullptr);
    EXPECT_EQ(impl.FindKerning('A', 'V')->value, -3.0f);
    EXPECT_EQ(impl.FindKerning('V', 'A')->value, -2.0f);
    EXPECT_EQ(impl.FindKerning('A', 'W'), nullptr);

    // Many entries, the pair repeated among them in stored order: still the first stored wins
    // (a sort that does not keep the order of equals would hand out any of them).
    impl.m_Kerning.clear();
    for (int i = 0; i < 64; ++i)
    {
        impl.m_Kerning.push_back(KerningEntry{uint16_t('z' - (i % 26)), 'a', float(i)});
        impl.m_Kerning.push_back(KerningEntry{'T', 'o', float(-i - 1)});
    }
    impl.SortKerning();
    ASSERT_NE(impl.FindKerning('T', 'o'), nullptr);
    EXPECT_EQ(impl.FindKerning('T', 'o')->value, -1.0f);
}

// Version 5 laid out from the stored-layout table, field by field.
TEST_F(TextTest, HandLaidVersion5FontReads)
{
    HandLaidBytes b;
    b.Text("Label");
    b.F32(14.5f);                              // m_LineSpacing
    b.U32(0).U32(0).U32(0);                    // m_DefaultMaterial: file ID, path ID
    b.F32(12.9f);                              // m_FontSize, truncated on read
    b.U32(0).U32(0).U32(0);                    // m_Texture
    b.U32(32).F32(1.25f).U32(2).U32(3).U32(0); // offset, tracking, spacing, padding, convert case
    b.U32(1);                                  // one CharacterInfo
    b.U32(33).F32(0.5f).F32(0.25f).F32(0.125f).F32(0.0625f).F32(1).F32(2).F32(3).F32(-4).F32(7).U8(1).Align();
    b.U32(2); // kerning, stored out of order
    b.U16('B').U16('A').F32(-1).U16('A').U16('B').F32(-2);
    b.F32(0.1f);                        // m_PixelScale
    b.U32(3).U8(1).U8(2).U8(3).Align(); // m_FontData
    b.F32(11).F32(-3).U32(2);           // ascent, descent, default style
    b.U32(1).Text("Sans");              // m_FontNames
    b.U32(0);                           // m_FallbackFonts
    b.U32(1).U8(1).U8(0);               // rendering mode, legacy bounds, round advances
    Font* font = Make<Font>();
    ASSERT_EQ(ReadDirectBytes(*font, b.data.data(), b.data.size()), b.data.size());
    FontImpl& impl = *font->GetImpl();
    EXPECT_STREQ(font->GetName(), "Label");
    EXPECT_EQ(font->m_LineSpacing, 14.5f);
    EXPECT_EQ(font->m_FontSize, 12);
    EXPECT_EQ(impl.m_AsciiStartOffset, 32);
    EXPECT_EQ(impl.m_Tracking, 1.25f);
    EXPECT_EQ(impl.m_CharacterPadding, 3);
    ASSERT_EQ(impl.m_CharacterRects.size(), 1u);
    EXPECT_EQ(impl.m_CharacterRects[0].index, 33u);
    EXPECT_EQ(impl.m_CharacterRects[0].vert.height, -4.0f);
    EXPECT_EQ(impl.m_CharacterRects[0].advance, 7.0f);
    EXPECT_TRUE(impl.m_CharacterRects[0].flipped);
    EXPECT_EQ(impl.FindKerning('A', 'B')->value, -2.0f);
    EXPECT_EQ(impl.m_FontData.size(), 3u);
    EXPECT_EQ(impl.m_Descent, -3.0f);
    EXPECT_EQ(impl.m_DefaultStyle, 2u);
    ASSERT_EQ(impl.m_FontNames.size(), 1u);
    EXPECT_EQ(impl.m_FontNames[0], core::string("Sans"));
    EXPECT_EQ(impl.m_FontRenderingMode, 1);
    EXPECT_TRUE(impl.m_UseLegacyBoundsCalculation);
    EXPECT_FALSE(impl.m_ShouldRoundAdvanceValue);

    // Written back: the same bytes.
    dynamic_array<uint8_t> written = WriteDirectBytes(*font);
    Font* back = Make<Font>();
    ASSERT_EQ(ReadDirectBytes(*back, written.data(), written.size()), written.size());
    EXPECT_EQ(back->GetImpl()->m_CharacterRects.size(), 1u);
    EXPECT_EQ(back->GetImpl()->FindKerning('B', 'A')->value, -1.0f);
}

TEST_F(TextTest, ADynamicFontWritesNoGlyphTableAndDropsAStoredOne)
{
    Font* font = Make<Font>();
    FontImpl& impl = *font->GetImpl();
    impl.m_ConvertCase = -2;
    impl.m_CharacterRects.push_back(Glyph(65, 16, 9));
    dynamic_array<uint8_t> written = WriteDirectBytes(*font);
    Font* back = Make<Font>();
    ReadDirectBytes(*back, written.data(), written.size());
    EXPECT_TRUE(back->GetImpl()->m_CharacterRects.empty());
}

TEST_F(TextTest, OlderVersionsConvert)
{
    {
        LegacyFont v1;
        v1.version = 1;
        Font* font = Make<Font>();
        ReadLegacy(v1, *font);
        EXPECT_EQ(font->m_LineSpacing, 13.0f); // one more than stored
        EXPECT_EQ(font->m_FontSize, 16);
        EXPECT_EQ(font->GetImpl()->m_Descent, 10.0f - 13.0f);
    }
    {
        LegacyFont v4;
        v4.version = 4;
        Font* font = Make<Font>();
        ReadLegacy(v4, *font);
        EXPECT_EQ(font->m_LineSpacing, 12.0f);
        EXPECT_EQ(font->GetImpl()->m_Descent, 10.0f - 12.0f);
    }
    {
        LegacyFont v3;
        v3.version = 3;
        v3.m_GridFont = true;
        v3.m_FontCountX = 16;
        v3.m_FontCountY = 8;
        v3.m_PerCharacterKerning.push_back(StoredPair<int32_t, float>{32 + 17, 0.5f});
        Font* font = Make<Font>();
        ReadLegacy(v3, *font);
        const FontImpl& impl = *font->GetImpl();
        ASSERT_EQ(impl.m_CharacterRects.size(), 128u);
        EXPECT_EQ(impl.m_PixelScale, -16.0f);
        const CharacterInfo& cell = impl.m_CharacterRects[17]; // column 1, row 1
        EXPECT_EQ(cell.uv.x, 1.0f / 16);
        EXPECT_EQ(cell.uv.y, 1.0f - 1.0f / 8 - 1.0f / 8);
        EXPECT_EQ(cell.advance, 0.5f);
        EXPECT_EQ(impl.m_CharacterRects[18].advance, 1.0f);
    }
    {
        FontWithWidths old;
        old.m_CharacterRects.push_back(WidthGlyph{});
        TypeTree tree;
        BuildTypeTree(old, tree);
        dynamic_array<uint8_t> bytes = WriteDirectBytes(old);
        Font* font = Make<Font>();
        ReadConverting(*font, tree, bytes.data(), bytes.size());
        const FontImpl& impl = *font->GetImpl();
        ASSERT_EQ(impl.m_CharacterRects.size(), 1u);
        EXPECT_EQ(impl.m_CharacterRects[0].advance, 7.0f) << "the stored width is the advance";
        EXPECT_EQ(impl.m_CharacterRects[0].vert.width, 3.0f);
    }
}

// Damaged grid counts: each loads no cells, with an error, and never a crash.
TEST_F(TextTest, DamagedGridCountsLoadNoCells)
{
    const struct
    {
        int32_t cx, cy;
    } cases[] = {{0, 8}, {16, -1}, {65537, 1}, {1 << 16, 1 << 16}};
    for (const auto& c : cases)
    {
        LegacyFont v3;
        v3.version = 3;
        v3.m_GridFont = true;
        v3.m_FontCountX = c.cx;
        v3.m_FontCountY = c.cy;
        Font* font = Make<Font>();
        ScopedLogCapture log;
        ReadLegacy(v3, *font);
        EXPECT_TRUE(font->GetImpl()->m_CharacterRects.empty()) << c.cx << " x " << c.cy;
        EXPECT_EQ(log.Count("out of range"), 1) << c.cx << " x " << c.cy;
    }
}

TEST_F(TextTest, TruncatedFontDataReadsWithoutCrashing)
{
    HandLaidBytes b;
    b.Text("Cut");
    b.F32(1);
    b.U32(0).U32(0).U32(0).F32(16);
    b.U32(0).U32(0).U32(0);
    b.U32(0).F32(1).U32(0).U32(1).U32(0);
    b.U32(0x7FFFFFFF); // a glyph count far beyond the data
    Font* font = Make<Font>();
    ScopedLogCapture log;
    ReadDirectBytes(*font, b.data.data(), b.data.size());
    EXPECT_LE(font->GetImpl()->m_CharacterRects.size(), 1u);
}

TEST_F(TextTest, GridFontPostLoadTurnsCellsIntoPixels)
{
    LegacyFont v3;
    v3.version = 3;
    v3.m_GridFont = true;
    v3.m_FontCountX = 2;
    v3.m_FontCountY = 2;
    Font* font = Make<Font>();
    ReadLegacy(v3, *font);
    font->InitAfterLoad(1); // no texture: pixel scale 1
    const FontImpl& impl = *font->GetImpl();
    EXPECT_EQ(impl.m_PixelScale, 1.0f);
    EXPECT_EQ(impl.m_CharacterRects[3].vert.height, -1.0f);
    EXPECT_EQ(impl.GetCharacterAdvance(32 + 3, 0, 0, nullptr, 1.0f), 1.0f);
}
