// The managed text generator over the engine's text layout: when a layout is reused, which
// settings a non-dynamic font refuses, the result lists and the font notifications.
#include "Managed/Engine/Canvas/Tests/CanvasManagedTestSupport.h"
#include "Managed/Engine/TextRendering/TextRendering.h"
#include "Modules/TextRendering/Public/TextRenderingServices.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"

namespace canvastests
{
namespace
{
vexrt::String* S(const char* text) { return vexrt::NewStringUTF8(text); }

class TextGeneratorManagedTest : public TextTest
{
protected:
    static void SetUpTestSuite() { StartEngineForCanvasModules(); }
    VE::Font* Managed(TextRendering::Font& font)
    {
        auto* managed = static_cast<vexrt::Object*>(Scripting::ScriptingWrapperFor(&font));
        EXPECT_TRUE(managed != nullptr && managed->GetClass() == vexrt::ClassOf<VE::Font>());
        return static_cast<VE::Font*>(managed);
    }
    VE::TextGenerationSettings Settings(VE::Font* font)
    {
        VE::TextGenerationSettings s{};
        s.font = font;
        s.color = {1, 1, 1, 1};
        s.lineSpacing = 1;
        s.scaleFactor = 1;
        s.generationExtents = {500, 100};
        s.richText = true;
        return s;
    }
    // Whether the last populate laid out again: a layout forgets the fetched vertex list.
    bool LaidOut(VE::TextGenerator* g) { return !g->verticesFetched; }
    VE::TextGenerator* Generator()
    {
        auto* g = vexrt::New<VE::TextGenerator>();
        g->Ctor();
        return g;
    }
};

TEST_F(TextGeneratorManagedTest, ALayoutIsReusedUntilTextOrAComparedSettingChanges)
{
    VE::TextGenerator* g = Generator();
    VE::TextGenerationSettings s = Settings(Managed(*MakeDynamicFont(16)));
    ASSERT_TRUE(g->Populate(S("Hello"), s));
    EXPECT_EQ(g->get_verts()->get_Count(), 24); // five quads and the final newline's
    struct Case
    {
        const char* what;
        void (*change)(VE::TextGenerationSettings&);
        bool laysOut;
    } cases[] = {
        {"nothing", [](VE::TextGenerationSettings&) {}, false},
        {"generateOutOfBounds", [](VE::TextGenerationSettings& t) { t.generateOutOfBounds = !t.generateOutOfBounds; }, false},
        {"colour by 1e-9", [](VE::TextGenerationSettings& t) { t.color.r -= 1e-9f; }, false},
        {"fontSize by 1", [](VE::TextGenerationSettings& t) { t.fontSize += 1; }, true},
        {"pivot", [](VE::TextGenerationSettings& t) { t.pivot.x = 0.5f; }, true},
        {"font", [](VE::TextGenerationSettings& t) { t.font = nullptr; }, true},
    };
    for (const Case& c : cases)
    {
        VE::TextGenerationSettings changed = s;
        c.change(changed);
        g->get_verts();
        g->PopulateWithError(S("Hello"), changed);
        EXPECT_EQ(LaidOut(g), c.laysOut) << c.what;
        g->PopulateWithError(S("Hello"), s); // back to the first layout
    }
    g->get_verts();
    g->PopulateWithError(S("Hellp"), s);
    EXPECT_TRUE(LaidOut(g));
    g->get_verts();
    g->Invalidate();
    g->PopulateWithError(S("Hellp"), s);
    EXPECT_TRUE(LaidOut(g));
}

TEST_F(TextGeneratorManagedTest, ANonDynamicFontDropsSizeAndStyleWithOneWarningAndKeepsTheAskedSettings)
{
    TextRendering::Font* native = Make<TextRendering::Font>();
    native->SetName("Pixel");
    VE::Font* font = Managed(*native);
    ASSERT_FALSE(font->get_dynamic());
    VE::TextGenerator* g = Generator();
    VE::TextGenerationSettings s = Settings(font);
    s.fontSize = 14;
    s.fontStyle = VE::FontStyle::Bold;
    {
        ScopedLogCapture log;
        g->PopulateWithError(S("abc"), s);
        EXPECT_EQ(log.Count("Font 'Pixel' is not dynamic"), 1);
        EXPECT_EQ(log.Count("dynamic"), 1);
    }
    EXPECT_EQ(g->lastSettings.fontSize, 14);
    EXPECT_EQ(g->lastSettings.fontStyle, VE::FontStyle::Bold);
    {
        ScopedLogCapture log;
        g->PopulateWithError(S("abc"), s); // the cache answers: no second warning
        EXPECT_EQ(log.Count("dynamic"), 0);
    }
    s.fontSize = 0;
    s.fontStyle = VE::FontStyle::Normal;
    s.resizeTextForBestFit = true;
    ScopedLogCapture log;
    g->PopulateWithError(S("abc"), s);
    EXPECT_EQ(log.Count("BestFit is only supported for dynamic fonts. Font 'Pixel' is not dynamic."), 1);
}

TEST_F(TextGeneratorManagedTest, ANullFontFailsQuietlyAndADisposedGeneratorRaises)
{
    VE::TextGenerator* g = Generator();
    EXPECT_EQ(g->get_characterCountVisible(), -1);
    // The default caches are sized for 50 characters.
    EXPECT_EQ(g->vertices->get_Capacity(), 204);
    EXPECT_EQ(g->characters->get_Capacity(), 51);
    EXPECT_EQ(g->lines->get_Capacity(), 20);
    {
        ScopedLogCapture log;
        EXPECT_FALSE(g->PopulateWithErrors(S("x"), Settings(nullptr), nullptr));
        EXPECT_EQ(g->lastError, VE::TextGenerationError::NoFont);
        EXPECT_EQ(log.lines.size(), 0u);
    }
    vexrt::Exception* raised = Raised([&] { g->GetLines(nullptr); });
    EXPECT_EQ(ClassName(raised), "System.ArgumentException");
    EXPECT_EQ(Ascii(raised->get_Message()), "The lines list cannot be null");
    // A list of other records is not written as lines.
    auto* wrong = reinterpret_cast<VE::UILineInfoList*>(VE::UICharInfoList::Create(4));
    EXPECT_EQ(ClassName(Raised([&] { g->GetLines(wrong); })), "System.ArgumentException");
    g->Dispose();
    g->Dispose();
    EXPECT_EQ(g->nativeHandle, nullptr);
    raised = Raised([&] { g->get_lineCount(); });
    EXPECT_EQ(ClassName(raised), "System.ArgumentNullException");
    EXPECT_EQ(Ascii(static_cast<vexrt::ArgumentException*>(raised)->get_ParamName()), "_vexal_self");
}

TEST_F(TextGeneratorManagedTest, PreferredWidthIsTheUnwrappedAdvancesWhileHeightKeepsWrapping)
{
    ReferenceFace reference;
    ASSERT_TRUE(reference.Loaded());
    VE::TextGenerator* g = Generator();
    VE::TextGenerationSettings s = Settings(Managed(*MakeDynamicFont(16)));
    float advances = 0;
    for (char c : std::string("Hello world"))
        advances += reference.Advance(uint32_t(c), 16);
    s.generationExtents = {advances - 1, 100};
    EXPECT_NEAR(g->GetPreferredWidth(S("Hello world"), s), advances, 0.5f + 1e-4f);
    EXPECT_EQ(g->get_lineCount(), 1);
    EXPECT_EQ(s.horizontalOverflow, VE::HorizontalWrapMode::Wrap); // the caller's copy is left alone
    // A pixel short of the line, the height wraps the two words onto two lines.
    const float twoLines = g->GetPreferredHeight(S("Hello world"), s);
    EXPECT_EQ(g->get_lineCount(), 2);
    s.generationExtents = {500, 100};
    const float oneLine = g->GetPreferredHeight(S("Hello world"), s);
    EXPECT_EQ(g->get_lineCount(), 1);
    EXPECT_GT(twoLines, oneLine);
}

int32_t gListenerCalls = 0, gOwnCalls = 0;
VE::Font* gSeen = nullptr;

TEST_F(TextGeneratorManagedTest, ARebuiltFontTellsTheListenersThenItsOwnCallback)
{
    gListenerCalls = gOwnCalls = 0;
    gSeen = nullptr;
    TextRendering::Font* native = MakeDynamicFont(16);
    VE::Font* font = Managed(*native);
    auto* listener = VE::FontRebuilt::Create(nullptr, [](vexrt::Object*, VE::Font* f) {
        gSeen = f;
        ++gListenerCalls;
    });
    VE::Font::add_textureRebuilt(listener);
    font->textureRebuildCallback = VE::FontTextureRebuildCallback::Create(nullptr, [](vexrt::Object*) { gOwnCalls = gListenerCalls; });
    // As the engine calls it after a rebuild: by name, through the module's table.
    ASSERT_NE(TextRendering::gFontTextureRebuilt.Get(), nullptr);
    TextRendering::gFontTextureRebuilt.Get()(*native);
    EXPECT_EQ(gSeen, font);
    EXPECT_EQ(gOwnCalls, 1); // after the listener
    // A null font reaches the listeners, then raises.
    EXPECT_EQ(ClassName(Raised([] { VE::Font::InvokeTextureRebuilt_Internal(nullptr); })), "System.NullReferenceException");
    EXPECT_EQ(gListenerCalls, 2);
    VE::Font::remove_textureRebuilt(listener);
    EXPECT_EQ(VE::Font::textureRebuilt, nullptr);
}
} // namespace
} // namespace canvastests
