#include <cstring>
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/TextRenderingServices.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

using namespace TextRendering;

namespace cachedtextmeshtests
{
double s_Now = 0;
double Clock() { return s_Now; }
UTF16String U16(const char* s) { return UTF16String(s, kMemTempAlloc); }

class CachedTextMeshTest : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        m_Clock.emplace(gTimeSinceStartup, &Clock);
        m_Time = CreateObjectFromCode<TimeManager>();
        SetGlobalManager(kTimeManagerSlot, m_Time);
        m_Time->Update();
        font = MakeDynamicFont(16);
    }
    void TearDown() override
    {
        ClearTextMeshCache();
        SetGlobalManager(kTimeManagerSlot, nullptr);
        DeleteObjectInternal(m_Time);
        m_Clock.reset();
        TextTest::TearDown();
    }
    void NextFrame()
    {
        s_Now += 0.1;
        m_Time->Update();
    }
    CachedTextMesh* Lookup(const char* text, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255))
    {
        TextMeshRequest request;
        request.color = color;
        return GetTextMesh(U16(text), font->GetImpl(), request);
    }
    int DrawCalls() const
    {
        int n = 0;
        for (const GfxCall& c : device.Calls())
            n += c.name == "DrawBuffers";
        return n;
    }

    Font* font = nullptr;
    TimeManager* m_Time = nullptr;
    std::optional<ScopedSlotInstall<TimeSinceStartupFunction>> m_Clock;
};

TEST_F(CachedTextMeshTest, ATextDrawnOnTwoFramesIsLaidOutOnceStreamedFirstThenDrawnFromItsOwnBuffers)
{
    CachedTextMesh* first = Lookup("ab");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetMaterialCount(), 1);
    ASSERT_EQ(first->materialQuadCounts[0], 2);
    device.ClearLog();
    first->DrawMaterial(device, (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), 0);
    EXPECT_TRUE(first->drawnBefore);
    EXPECT_EQ(first->vertexBuffer, nullptr);
    EXPECT_EQ(DrawCalls(), 1);

    NextFrame();
    CachedTextMesh* second = Lookup("ab");
    EXPECT_EQ(second, first);
    EXPECT_EQ(GetTextMeshCache().size(), 1u);
    device.ClearLog();
    second->DrawMaterial(device, (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), 0);
    ASSERT_NE(second->vertexBuffer, nullptr);
    ASSERT_NE(second->indexBuffer, nullptr);
    EXPECT_EQ(device.Table({"CreateBuffer"}).size(), 2u);
    // Two quads: six indices each, eight vertices, from the entry's own buffers.
    const std::vector<std::string> draws = device.Table({"DrawBuffers"});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0].find("{0,0,12,0,0,8,1}"), std::string::npos) << draws[0];
    EXPECT_EQ(MeshDeviceTest::Values<uint16_t>(second->indexBuffer), (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}));
    EXPECT_EQ(NullGfxDevice::BufferBytes(second->vertexBuffer).size(), 8u * 24u);
    EXPECT_EQ(std::memcmp(NullGfxDevice::BufferBytes(second->vertexBuffer).data(), second->vertices.data(), 8 * 24), 0);
}

TEST_F(CachedTextMeshTest, AnEntryOwnsItsTextAndOnlyEqualRequestsShareIt)
{
    UTF16String* text = new UTF16String("shared", kMemTempAlloc);
    TextMeshRequest request;
    CachedTextMesh* entry = GetTextMesh(*text, font->GetImpl(), request);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->text.data(), text->data());
    delete text;
    EXPECT_EQ(Lookup("shared"), entry);
    // Alpha alone differs: a new entry.
    EXPECT_NE(Lookup("shared", ColorRGBA32(255, 255, 255, 254)), entry);
    EXPECT_NE(Lookup("Shared"), entry);
    EXPECT_EQ(GetTextMeshCache().size(), 3u);
}

TEST_F(CachedTextMeshTest, PurgeDropsAnEntryUnusedForSixFramesButNotFive)
{
    CachedTextMesh* kept = Lookup("kept");
    Lookup("dropped");
    for (int frame = 0; frame < 5; ++frame)
        NextFrame();
    PurgeTextMeshCache();
    EXPECT_EQ(GetTextMeshCache().size(), 2u);
    EXPECT_EQ(Lookup("kept"), kept);
    NextFrame();
    PurgeTextMeshCache();
    ASSERT_EQ(GetTextMeshCache().size(), 1u);
    EXPECT_EQ(GetTextMeshCache()[0], kept);
}

TEST_F(CachedTextMeshTest, CaretQueriesFindPositionsAndTheNearestIndex)
{
    CachedTextMesh* entry = Lookup("ab");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->caretPositions.size(), 3u);
    const Rectf rect{10, 20, 100, 40};
    const Vector2f origin = entry->GetTextOrigin(rect);
    EXPECT_EQ(origin.x, 10.0f);
    EXPECT_EQ(origin.y, 20.0f);
    const Vector2f c0 = entry->caretPositions[0], c1 = entry->caretPositions[1], c2 = entry->caretPositions[2];
    EXPECT_EQ(entry->GetCaretPosition(rect, 1).x, c1.x + 10.0f);
    EXPECT_EQ(entry->GetCaretPosition(rect, 99).x, c2.x + 10.0f);
    EXPECT_EQ(entry->GetCaretPosition(rect, -3).x, c0.x + 10.0f);
    const float y = 20.0f + c0.y + 1.0f;
    const float mid01 = 10.0f + (c0.x + c1.x) * 0.5f, mid12 = 10.0f + (c1.x + c2.x) * 0.5f;
    EXPECT_EQ(entry->GetCaretIndex(rect, Vector2f(mid01 - 0.5f, y)), 0);
    EXPECT_EQ(entry->GetCaretIndex(rect, Vector2f(mid01 + 0.5f, y)), 1);
    EXPECT_EQ(entry->GetCaretIndex(rect, Vector2f(mid12 + 0.5f, y)), 2);
    EXPECT_EQ(entry->GetCaretIndex(rect, Vector2f(500.0f, y)), 2);
    // Above the first line: nothing before it, index 0; below every line: the last.
    EXPECT_EQ(entry->GetCaretIndex(rect, Vector2f(mid12 + 0.5f, -500.0f)), 0);
    EXPECT_EQ(entry->GetCaretIndex(rect, Vector2f(mid01 - 0.5f, 500.0f)), 2);
}

TEST_F(CachedTextMeshTest, IndexAtWidthCountsAdvancesAndRefusesAMissingGlyph)
{
    ReferenceFace face;
    ASSERT_TRUE(face.Loaded());
    const float a = face.Advance('a', 16), b = face.Advance('b', 16);
    const uint16_t abc[] = {'a', 'b', 'c'};
    FontImpl& impl = *font->GetImpl();
    EXPECT_EQ(TextRendering::GetIndexAtWidth(impl, abc, 3, 16, 0, a + b - 0.5f), 1);
    EXPECT_EQ(TextRendering::GetIndexAtWidth(impl, abc, 3, 16, 0, a - 0.5f), 0);
    EXPECT_EQ(TextRendering::GetIndexAtWidth(impl, abc, 3, 16, 0, 1000.0f), 3);
    EXPECT_EQ(TextRendering::GetIndexAtWidth(impl, abc, 0, 16, 0, 0.0f), 0);
    const uint16_t missing[] = {'a', 0xE000};
    EXPECT_EQ(TextRendering::GetIndexAtWidth(impl, missing, 2, 16, 0, 1000.0f), -1);

    // Its request runs with immediate destruction off, as every request of the text code does.
    static uint32_t s_SeenDuringRebuild;
    s_SeenDuringRebuild = 0;
    ScopedSlotInstall<FontTextureRebuiltFunction> rebuilt(
        gFontTextureRebuilt, +[](TextRendering::Font&) { s_SeenDuringRebuild = GetExecutionRestrictions(); });
    FontImpl& large = *MakeDynamicFont(64)->GetImpl(); // too many glyphs for its first texture
    std::vector<uint16_t> letters;
    for (uint16_t c = 'A'; c <= 'Z'; ++c)
        letters.push_back(c);
    for (uint16_t c = 'a'; c <= 'z'; ++c)
        letters.push_back(c);
    TextRendering::GetIndexAtWidth(large, letters.data(), int32_t(letters.size()), 64, 0, 1.0f);
    EXPECT_EQ(s_SeenDuringRebuild, uint32_t(kDisableImmediateDestruction));
    EXPECT_EQ(GetExecutionRestrictions(), 0u);
}

TEST_F(CachedTextMeshTest, ModuleInstallsItsHooksOnceAndTakesThemOutAgain)
{
    ScopedSlotInstall<ITextRendering> emptySlot(gITextRendering, nullptr);
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    ScopedSlotInstall<void()> emptyHook(table.cleanupCachedData, nullptr);
    ScopedSlotInstall<void()> emptyCleanup(gCleanupTextRendering, nullptr);
    CleanupTextRenderingModule(); // without initialising: nothing
    InitializeTextRenderingModule();
    InitializeTextRenderingModule();
    ASSERT_NE(GetITextRendering(), nullptr);
    EXPECT_EQ(table.cleanupCachedData.Get(), &PurgeTextMeshCache);
    EXPECT_NE(gCleanupTextRendering.Get(), nullptr);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    EXPECT_TRUE(callbacks.levelLoaded.IsRegistered(&TextRendering::ClearTextMeshCache));
    EXPECT_TRUE(callbacks.graphicsResourcesReinitialized.IsRegistered(&RefreshFontsAndTextMeshes));

    // Through the interface: the default font stands in for none, and a scene load flushes.
    TextMeshRequest request;
    CachedTextMesh* entry = GetITextRendering()->GetTextMesh(U16("x"), font, request);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->font, font->GetInstanceID());
    callbacks.levelLoaded.Invoke();
    EXPECT_TRUE(GetTextMeshCache().empty());

    CleanupTextRenderingModule();
    EXPECT_EQ(GetITextRendering(), nullptr);
    EXPECT_EQ(table.cleanupCachedData.Get(), nullptr);
    EXPECT_EQ(gCleanupTextRendering.Get(), nullptr);
    EXPECT_FALSE(callbacks.levelLoaded.IsRegistered(&TextRendering::ClearTextMeshCache));
    EXPECT_FALSE(callbacks.graphicsResourcesReinitialized.IsRegistered(&RefreshFontsAndTextMeshes));
}

TEST_F(CachedTextMeshTest, AStaticFontSharesOneEntryAcrossSizesAndWarnsOnce)
{
    Font* baked = Make<Font>();
    baked->GetImpl()->AddCharacterInfo('x', Rectf{0, 0, 0.1f, 0.1f}, Rectf{0, 0, 8, 8}, false, 0, 0, 8, 1.0f);
    baked->GetImpl()->RebuildCharacterLookup();
    ScopedLogCapture log;
    TextMeshRequest request;
    request.size = 20;
    CachedTextMesh* first = GetTextMesh(U16("x"), baked->GetImpl(), request);
    request.size = 30;
    CachedTextMesh* second = GetTextMesh(U16("x"), baked->GetImpl(), request);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->size, 0);
    EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1);
}
// A full texture is rebuilt with the glyphs used this frame: one found again this frame, though
// added on an earlier one, is among them.
TEST_F(CachedTextMeshTest, AGlyphFoundAgainThisFrameSurvivesTheRebuildOfAFullTexture)
{
    Font* big = MakeDynamicFont(64);
    FontImpl& impl = *big->GetImpl();
    const uint16_t q = 'Q';
    ASSERT_TRUE(impl.RequestCharacters(&q, 1, 0, 0, nullptr, 1.0f));
    NextFrame();
    ASSERT_TRUE(impl.RequestCharacters(&q, 1, 0, 0, nullptr, 1.0f));
    const uint32_t before = impl.m_TextureWidth * impl.m_TextureHeight;
    std::vector<uint16_t> codes;
    for (uint16_t c = 'a'; c <= 'z'; ++c)
        codes.push_back(c);
    for (uint16_t c = '0'; c <= '9'; ++c)
        codes.push_back(c);
    for (uint16_t c = 'A'; c <= 'P'; ++c)
        codes.push_back(c);
    ASSERT_TRUE(impl.RequestCharacters(codes.data(), int32_t(codes.size()), 0, 0, nullptr, 1.0f));
    ASSERT_GT(impl.m_TextureWidth * impl.m_TextureHeight, before); // rebuilt larger
    EXPECT_TRUE(impl.HasCharacterInTexture('Q', 0, 0, nullptr, 1.0f));
    EXPECT_EQ(impl.m_CharacterRects.size(), codes.size() + 1);
}
} // namespace cachedtextmeshtests
