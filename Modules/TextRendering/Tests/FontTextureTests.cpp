#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/TextRenderingServices.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Runtime/Misc/ITextureSystem.h"

using namespace TextRendering;

namespace
{
UTF16String Text(const char* s) { return UTF16String(s, kMemTempAlloc); }

int s_Rebuilt = 0;
void CountRebuilt(Font&) { ++s_Rebuilt; }
} // namespace

TEST_F(TextTest, AStaticFontRequestTouchesNothing)
{
    Font* font = Make<Font>();
    const UTF16String text = Text("abc");
    EXPECT_TRUE(font->GetImpl()->RequestCharacters(text.data(), text.length(), 0, 0, nullptr, 1.0f));
    EXPECT_TRUE(font->GetImpl()->m_CharacterRects.empty());
}

TEST_F(TextTest, LoadingADynamicFontNamesItsFaceAndTakesFreeTypeMetrics)
{
    ReferenceFace reference;
    ASSERT_TRUE(reference.Loaded());
    Font* font = MakeDynamicFont(16);
    const FontImpl& impl = *font->GetImpl();
    EXPECT_EQ(impl.m_FontNames[0], core::string("DejaVu Sans"));
    EXPECT_FLOAT_EQ(impl.m_Ascent, reference.Ascent(16));
    EXPECT_FLOAT_EQ(font->m_LineSpacing, reference.LineSpacing(16));
    EXPECT_EQ(impl.m_TextureWidth, 256u);
    EXPECT_EQ(impl.m_TileSide, 128u); // eight times the font size
}

TEST_F(TextTest, ControlCodesAreNeverRendered)
{
    Font* font = MakeDynamicFont(16);
    const uint16_t codes[] = {1, 9, 10, 31};
    EXPECT_TRUE(font->GetImpl()->RequestCharacters(codes, 4, 0, 0, nullptr, 1.0f));
    EXPECT_TRUE(font->GetImpl()->m_CharacterRects.empty());
}

TEST_F(TextTest, RequestedGlyphsTakeFreeTypeAdvancesAndOneEntryPerKey)
{
    ReferenceFace reference;
    Font* font = MakeDynamicFont(16);
    FontImpl& impl = *font->GetImpl();
    const UTF16String text = Text("Hello");
    ASSERT_TRUE(impl.RequestCharacters(text.data(), text.length(), 16, 0, nullptr, 1.0f));
    EXPECT_EQ(impl.m_CharacterRects.size(), 4u); // H e l o
    for (char c : std::string("Helo"))
        EXPECT_EQ(impl.GetCharacterAdvance(uint32_t(c), 16, 0, nullptr, 1.0f), reference.Advance(uint32_t(c), 16)) << c;
    const uint16_t a = 'a';
    impl.RequestCharacters(&a, 1, 17, 0, nullptr, 1.0f);
    impl.RequestCharacters(&a, 1, 600, 0, nullptr, 1.0f);
    impl.RequestCharacters(&a, 1, 700, 0, nullptr, 1.0f);
    EXPECT_EQ(impl.m_CharacterRects.size(), 6u); // 'a' at 17 and at 500 once
}

TEST_F(TextTest, AWideGlyphIsStoredTurnedAndATallOneUpright)
{
    ReferenceFace reference;
    Font* font = MakeDynamicFont(40);
    FontImpl& impl = *font->GetImpl();
    int32_t dashWidth = 0, dashRows = 0, barWidth = 0, barRows = 0;
    reference.BitmapSize('_', 40, dashWidth, dashRows);
    reference.BitmapSize('|', 40, barWidth, barRows);
    ASSERT_GT(dashWidth, dashRows);
    ASSERT_GT(barRows, barWidth);
    const uint16_t codes[] = {'_', '|'};
    ASSERT_TRUE(impl.RequestCharacters(codes, 2, 0, 0, nullptr, 1.0f));
    Rectf vert, uv;
    bool flipped = false;
    impl.GetCharacterRects('_', 40, 0, nullptr, 1.0f, vert, uv, flipped);
    EXPECT_TRUE(flipped);
    // Turned: the texture rectangle is rows wide and width high, with padding 1 on each side.
    EXPECT_FLOAT_EQ(uv.width, float(dashRows + 2) / 256.0f);
    EXPECT_FLOAT_EQ(uv.height, -float(dashWidth + 2) / 256.0f);
    EXPECT_FLOAT_EQ(vert.width, float(dashWidth + 2));
    impl.GetCharacterRects('|', 40, 0, nullptr, 1.0f, vert, uv, flipped);
    EXPECT_FALSE(flipped);
    EXPECT_FLOAT_EQ(uv.width, float(barWidth + 2) / 256.0f);
}

TEST_F(TextTest, TheFirstGlyphAfterARebuildIsUploadedAtOneOne)
{
    Font* font = MakeDynamicFont(16);
    FontImpl& impl = *font->GetImpl();
    device.ClearLog();
    const uint16_t h = 'H';
    ASSERT_TRUE(impl.RequestCharacters(&h, 1, 0, 0, nullptr, 1.0f));
    const std::vector<std::string> uploads = device.Table({"UploadTextureSubData2D"});
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].find("{1,1,"), std::string::npos) << uploads[0];
    Rectf vert, uv;
    bool flipped;
    impl.GetCharacterRects('H', 16, 0, nullptr, 1.0f, vert, uv, flipped);
    EXPECT_EQ(uv.x, 0.0f);
}

TEST_F(TextTest, GrowthDoublesTheShorterSide)
{
    Font* font = Make<Font>();
    FontImpl& impl = *font->GetImpl();
    impl.GrowTexture(16);
    EXPECT_EQ(impl.m_TextureWidth, 256u);
    EXPECT_EQ(impl.m_TextureHeight, 512u);
    EXPECT_EQ(impl.m_TileSide, 64u);
    impl.GrowTexture(16);
    EXPECT_EQ(impl.m_TextureWidth, 512u);
}

namespace
{
// Records each registration with the kind the texture had then.
struct StreamingJournal : ITextureStreaming
{
    void AddTexture(Texture2D& texture) override
    {
        texture.SetStreamingIndex(0);
        entries.push_back(texture.GetStreamingMipmaps() ? "add streamed" : "add plain");
    }
    void RemoveTexture(Texture2D& texture) override
    {
        texture.SetStreamingIndex(-1);
        entries.push_back("remove");
    }
    int32_t GetLoadReduction() const override { return 0; }
    std::vector<std::string> entries;
};
} // namespace

TEST_F(TextTest, ARebuiltTextureWithDirectUploadsLeavesMipmapStreaming)
{
    StreamingJournal journal;
    ScopedSlotInstall<ITextureStreaming> registry(gTextureStreaming, &journal);
    Font* font = MakeDynamicFont(16);
    Texture2D* texture = PPtr<Texture2D>(font->GetTexture()).Get();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(journal.entries, std::vector<std::string>{"add plain"}); // as it loaded
    journal.entries.clear();
    texture->SetStreamingMipmaps(true);
    texture->SetStreamingMipmaps(true);
    ASSERT_TRUE(font->GetImpl()->ResetCachedTexture());
    EXPECT_FALSE(texture->GetStreamingMipmaps());
    EXPECT_EQ(journal.entries, (std::vector<std::string>{"remove", "add streamed", "remove", "add plain"}));

    journal.RemoveTexture(*texture);
    journal.entries.clear();
    texture->SetStreamingMipmaps(true); // unregistered: nothing to tell the manager
    EXPECT_TRUE(texture->GetStreamingMipmaps());
    EXPECT_TRUE(journal.entries.empty());
}

TEST_F(TextTest, FullTilesGrowTheTextureAndRebuildOnce)
{
    ScopedSlotInstall<FontTextureRebuiltFunction> rebuilt(gFontTextureRebuilt, &CountRebuilt);
    Font* font = MakeDynamicFont(64);
    FontImpl& impl = *font->GetImpl();
    s_Rebuilt = 0;
    std::vector<uint16_t> codes;
    for (uint16_t c = 'A'; c <= 'Z'; ++c)
        codes.push_back(c);
    for (uint16_t c = 'a'; c <= 'z'; ++c)
        codes.push_back(c);
    ASSERT_TRUE(impl.RequestCharacters(codes.data(), int32_t(codes.size()), 0, 0, nullptr, 1.0f));
    EXPECT_GT(uint64_t(impl.m_TextureWidth) * impl.m_TextureHeight, 256u * 256u);
    EXPECT_EQ(impl.m_CharacterRects.size(), codes.size());
    EXPECT_EQ(s_Rebuilt, 1);
    Texture2D* texture = PPtr<Texture2D>(font->GetTexture()).Get();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(uint32_t(texture->GetDataWidth()), impl.m_TextureWidth);
    EXPECT_EQ(uint32_t(texture->GetDataHeight()), impl.m_TextureHeight);
}

// The first failure of a request grows the texture at once to the estimate: the requested
// sizes' squares over the cache's density (its glyphs' squared sizes per texel) with a tenth
// more. One glyph of size 16 (256) on 256 x 256 is a density of 1/256; a '-' asked at size 32
// (1,024) but drawn 16 times larger, too long for a 128 tile, needs 1,024 x 256 x 1.1 = 288,358
// texels: 256 x 512, 512 x 512, then 512 x 1024, where it fits on the first try. A single
// growth per failure, or the estimate without its tenth, would stop at 512 x 512.
TEST_F(TextTest, TheFirstFailureGrowsTheTextureToTheEstimateOfTheCachesDensity)
{
    device.Caps().maxTextureSize = 4096;
    Font* font = MakeDynamicFont(16);
    FontImpl& impl = *font->GetImpl();
    ASSERT_EQ(impl.m_TileSide, 128u);
    const uint16_t a = 'a', dash = '-';
    ASSERT_TRUE(impl.RequestCharacters(&a, 1, 16, 0, nullptr, 1.0f));
    for (CharacterInfo& cached : impl.m_CharacterRects)
        cached.lastUsedFrame -= 1; // counted in the density, not asked for again
    ASSERT_TRUE(impl.RequestCharacters(&dash, 1, 32, 0, nullptr, 16.0f));
    EXPECT_EQ(impl.m_TextureWidth, 512u);
    EXPECT_EQ(impl.m_TextureHeight, 1024u);
    EXPECT_EQ(impl.m_TileSide, 512u) << "the texture's width caps the tile of a 512-pixel glyph";
    EXPECT_TRUE(impl.HasCharacterInTexture('-', 32, 0, nullptr, 16.0f));
}

// A rebuild drops every glyph and renders again, of the old ones, only those used this frame.
TEST_F(TextTest, ARebuildKeepsOnlyTheOldGlyphsUsedThisFrame)
{
    Font* font = MakeDynamicFont(64);
    FontImpl& impl = *font->GetImpl();
    const uint16_t old[] = {'A', 'B'};
    ASSERT_TRUE(impl.RequestCharacters(old, 2, 0, 0, nullptr, 1.0f));
    for (CharacterInfo& cached : impl.m_CharacterRects)
        if (cached.index == 'A')
            cached.lastUsedFrame -= 1; // last drawn a frame ago
    std::vector<uint16_t> codes;
    for (uint16_t c = 'C'; c <= 'Z'; ++c)
        codes.push_back(c);
    for (uint16_t c = 'a'; c <= 'z'; ++c)
        codes.push_back(c);
    const uint32_t area = impl.m_TextureWidth * impl.m_TextureHeight;
    ASSERT_TRUE(impl.RequestCharacters(codes.data(), int32_t(codes.size()), 0, 0, nullptr, 1.0f));
    ASSERT_GT(impl.m_TextureWidth * impl.m_TextureHeight, area) << "the request rebuilt the texture";
    auto cached = [&](uint32_t code) {
        return std::any_of(impl.m_CharacterRects.begin(), impl.m_CharacterRects.end(), [&](const CharacterInfo& c) { return c.index == code; });
    };
    EXPECT_FALSE(cached('A'));
    EXPECT_TRUE(cached('B'));
    for (uint16_t c : codes)
        EXPECT_TRUE(cached(c)) << char(c);
    EXPECT_EQ(impl.m_CharacterRects.size(), codes.size() + 1);
}

TEST_F(TextTest, ARebuiltTextureFlushesTheTextMeshesThatPointIntoIt)
{
    Font* font = MakeDynamicFont(64);
    ASSERT_NE(GetTextMesh(Text("0"), font->GetImpl(), TextMeshRequest()), nullptr);
    ASSERT_FALSE(GetTextMeshCache().empty());
    std::vector<uint16_t> codes;
    for (uint16_t c = 'A'; c <= 'Z'; ++c)
        codes.push_back(c);
    for (uint16_t c = 'a'; c <= 'z'; ++c)
        codes.push_back(c);
    // More glyphs than the first texture holds: it grows and is rebuilt.
    FontImpl& impl = *font->GetImpl();
    ASSERT_TRUE(impl.RequestCharacters(codes.data(), int32_t(codes.size()), 0, 0, nullptr, 1.0f));
    EXPECT_GT(uint64_t(impl.m_TextureWidth) * impl.m_TextureHeight, 256u * 256u);
    EXPECT_TRUE(GetTextMeshCache().empty());
}

// Past 4096 the rebuild fails and keeps the texture, its pixels and the glyphs it holds; the wanted
// size is the largest, or the kept texture's own when that is smaller, so later glyphs land inside.
TEST_F(TextTest, ATextureBeyond4096FailsAndKeepsTextureAndGlyphs)
{
    device.Caps().maxTextureSize = 8192;
    for (uint32_t side : {4096u, 256u})
    {
        SCOPED_TRACE(side);
        Font* font = MakeDynamicFont(16);
        FontImpl& impl = *font->GetImpl();
        impl.m_TextureWidth = impl.m_TextureHeight = side;
        ASSERT_TRUE(impl.ResetCachedTexture());
        const uint16_t a = 'a';
        ASSERT_TRUE(impl.RequestCharacters(&a, 1, 16, 0, nullptr, 1.0f));
        ASSERT_EQ(impl.m_CharacterRects.size(), 1u);
        Texture2D* texture = PPtr<Texture2D>(font->GetTexture()).Get();
        ASSERT_NE(texture, nullptr);

        impl.m_TextureHeight = 8192; // a growth past the largest
        device.ClearLog();
        ScopedLogCapture log;
        EXPECT_FALSE(impl.ResetCachedTexture());
        EXPECT_EQ(log.Count("(max size 4096)"), 1);
        EXPECT_EQ(impl.m_TextureWidth, side);
        EXPECT_EQ(impl.m_TextureHeight, side);
        EXPECT_EQ(impl.m_CharacterRects.size(), 1u) << "the glyph cache stays";
        EXPECT_TRUE(impl.HasCharacterInTexture('a', 16, 0, nullptr, 1.0f));
        EXPECT_EQ(texture->GetDataWidth(), int32_t(side));
        EXPECT_EQ(texture->GetDataHeight(), int32_t(side));
        EXPECT_EQ(device.Count("UploadTextureSubData2D") + device.Count("UploadTexture2D"), 0) << "nothing cleared or recreated";
    }
}

// A request that rebuilds the texture and then needs more than the largest fails, but the text
// laid out before the rebuild is refreshed and managed code is told, as after any rebuild.
TEST_F(TextTest, ARequestThatRebuildsAndThenOutgrowsTheLargestStillRefreshesItsText)
{
    ScopedSlotInstall<FontTextureRebuiltFunction> rebuilt(gFontTextureRebuilt, &CountRebuilt);
    device.Caps().maxTextureSize = 256;
    Font* font = MakeDynamicFont(64);
    FontImpl& impl = *font->GetImpl();
    // Many glyphs of an earlier frame, small on the texture (pixel scale 1/4) but counted at their
    // size: the first estimate asks for no growth, the rebuild drops them and succeeds, and the
    // full-size glyphs then outgrow the texture, whose next growth passes 256.
    std::vector<uint16_t> codes;
    for (uint16_t c = 33; c < 127; ++c)
        codes.push_back(c);
    ASSERT_TRUE(impl.RequestCharacters(codes.data(), int32_t(codes.size()), 0, 0, nullptr, 0.25f));
    for (CharacterInfo& cached : impl.m_CharacterRects)
        cached.lastUsedFrame -= 1;
    ASSERT_NE(GetTextMesh(Text("A"), MakeDynamicFont(16)->GetImpl(), TextMeshRequest()), nullptr);
    ASSERT_FALSE(GetTextMeshCache().empty());
    s_Rebuilt = 0;
    codes.clear();
    for (uint16_t c = 'A'; c <= 'Z'; ++c)
        codes.push_back(c);
    ScopedLogCapture log;
    EXPECT_FALSE(impl.RequestCharacters(codes.data(), int32_t(codes.size()), 0, 0, nullptr, 1.0f));
    EXPECT_EQ(log.Count("(max size 256)"), 1);
    EXPECT_EQ(s_Rebuilt, 1);
    EXPECT_TRUE(GetTextMeshCache().empty());
    Texture2D* texture = PPtr<Texture2D>(font->GetTexture()).Get();
    EXPECT_EQ(uint32_t(texture->GetDataWidth()), impl.m_TextureWidth);
    EXPECT_EQ(uint32_t(texture->GetDataHeight()), impl.m_TextureHeight);
}

TEST_F(TextTest, StyleTagsRequestTheirCharactersInStyleAndNotTheTags)
{
    Font* font = MakeDynamicFont(16);
    FontImpl& impl = *font->GetImpl();
    const UTF16String text = Text("<b>x</b>");
    dynamic_array<TagRecord> tags(kMemTempAlloc);
    ParseRichTextTags(text.data(), text.length(), tags);
    ASSERT_TRUE(impl.RequestCharacters(text.data(), text.length(), 0, 0, &tags, 1.0f));
    ASSERT_EQ(impl.m_CharacterRects.size(), 1u);
    EXPECT_EQ(impl.m_CharacterRects[0].index, uint32_t('x'));
    EXPECT_EQ(impl.m_CharacterRects[0].style, 1);
}

TEST_F(TextTest, BoldIsEmboldenedByTheStrengthOfItsSize)
{
    Font* font = MakeDynamicFont(20);
    FontImpl& impl = *font->GetImpl();
    int32_t w0 = 0, r0 = 0, p0 = 0, w1 = 0, r1 = 0, p1 = 0;
    Rectf v0, v1;
    float a0 = 0, a1 = 0;
    ASSERT_NE(impl.RenderGlyph(w0, r0, p0, v0, a0, 'l', 110, 1.0f, 0), nullptr);
    ASSERT_NE(impl.RenderGlyph(w1, r1, p1, v1, a1, 'l', 110, 1.0f, 1), nullptr);
    EXPECT_EQ(w1 - w0, 2); // strength 110 / 55 = 2 pixels
    EXPECT_EQ(v1.y - v0.y, 2.0f);
    ASSERT_NE(impl.RenderGlyph(w1, r1, p1, v1, a1, 'l', 20, 1.0f, 1), nullptr);
    ASSERT_NE(impl.RenderGlyph(w0, r0, p0, v0, a0, 'l', 20, 1.0f, 0), nullptr);
    EXPECT_EQ(w1 - w0, 1); // at least one pixel
}

TEST_F(TextTest, EachGlyphIsRenderedAtItsOwnSizeAndSlantWhateverTheFaceWasSetToBefore)
{
    Font* font = MakeDynamicFont(20);
    FontImpl& impl = *font->GetImpl();
    ReferenceFace face;
    ASSERT_TRUE(face.Loaded());
    // Sizes and slants out of order, and the font's data loaded again in between.
    struct Case
    {
        int32_t size;
        uint32_t style;
        bool reloadMetrics;
    };
    const Case cases[] = {{16, 0, false}, {40, 0, false}, {16, 0, false}, {16, 2, false}, {16, 0, false}, {16, 0, true}, {40, 2, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " style " << c.style << (c.reloadMetrics ? " after metrics" : ""));
        if (c.reloadMetrics)
            impl.LoadFontData();
        int32_t w = 0, r = 0, p = 0, upright = 0, rows = 0;
        Rectf v;
        float a = 0;
        ASSERT_NE(impl.RenderGlyph(w, r, p, v, a, 'H', c.size, 1.0f, c.style), nullptr);
        face.BitmapSize('H', c.size, upright, rows);
        EXPECT_EQ(r, rows);
        // The synthetic slant widens the upright glyph.
        if (c.style == 2)
            EXPECT_GT(w, upright);
        else
            EXPECT_EQ(w, upright);
    }
}

TEST_F(TextTest, MonochromeRenderingGivesOnlyBlackAndWhite)
{
    Font* font = MakeDynamicFont(20);
    FontImpl& impl = *font->GetImpl();
    impl.m_FontRenderingMode = 2;
    int32_t w = 0, r = 0, p = 0;
    Rectf v;
    float a = 0;
    const uint8_t* pixels = impl.RenderGlyph(w, r, p, v, a, 'g', 20, 1.0f, 0);
    ASSERT_NE(pixels, nullptr);
    bool both[2] = {false, false};
    for (int32_t y = 0; y < r; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            const uint8_t value = pixels[y * p + x];
            ASSERT_TRUE(value == 0 || value == 255) << int(value);
            both[value == 255] = true;
        }
    EXPECT_TRUE(both[0] && both[1]);
}

TEST_F(TextTest, DamagedFontDataIsReportedAndRendersNothing)
{
    Font* font = Make<Font>();
    font->m_Texture = Make<Texture2D>();
    font->m_FontSize = 16;
    FontImpl& impl = *font->GetImpl();
    impl.m_ConvertCase = -2;
    const char junk[] = "not a font at all, just bytes";
    impl.m_FontData.assign(junk, junk + sizeof(junk));
    ScopedLogCapture log;
    font->InitAfterLoad(0);
    EXPECT_EQ(log.Count("Failed to load font from memory"), 1);
    EXPECT_EQ(log.Count("Font does not contain font names!"), 1);
    int32_t w = 0, r = 0, p = 0;
    Rectf v;
    float a = 0;
    EXPECT_EQ(impl.RenderGlyph(w, r, p, v, a, 'A', 16, 1.0f, 0), nullptr);
}

TEST_F(TextTest, SlidingAPlacedGlyphEndsWhereUnitStepsEnd)
{
    Font* font = Make<Font>();
    FontImpl& impl = *font->GetImpl();
    impl.m_TileSide = 64;
    uint32_t seed = 12345;
    auto next = [&seed](int32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return int32_t((seed >> 8) % uint32_t(n));
    };
    for (int i = 0; i < 40; ++i)
    {
        const RectInt r{next(56), next(56), 1 + next(8), 1 + next(8)};
        if (impl.IsRectFree(r))
            impl.m_PlacedRects.push_back(r);
    }
    int checked = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const RectInt start{next(64), next(64), next(9), next(9)};
        if (!impl.IsRectFree(start))
            continue;
        RectInt expected = start;
        while (impl.IsRectFree(RectInt{expected.x - 1, expected.y, expected.width, expected.height}))
            --expected.x;
        while (impl.IsRectFree(RectInt{expected.x, expected.y - 1, expected.width, expected.height}))
            --expected.y;
        RectInt slid = start;
        impl.SlideLeftAndDown(slid);
        EXPECT_EQ(slid, expected) << start.x << "," << start.y << " " << start.width << "x" << start.height;
        ++checked;
    }
    EXPECT_GT(checked, 100);
}
