#include <gtest/gtest.h>
#include <cmath>
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/Tests/IMGUITestAssembly.h"
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Camera/RenderLoops/GUI/GUITexture.h"
#include "Runtime/Graphics/Mesh/Tests/MeshDeviceTestSupport.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

namespace guistyletests
{
class Screen1080 : public ScreenManager
{
public:
    int32_t GetWidth() override { return 1920; }
    int32_t GetHeight() override { return 1080; }
};

// Clip space of a GUI point through a projection.
Vector2f ToClip(const Matrix4x4f& p, float x, float y)
{
    const float cx = p.Get(0, 0) * x + p.Get(0, 1) * y + p.Get(0, 3);
    const float cy = p.Get(1, 0) * x + p.Get(1, 1) * y + p.Get(1, 3);
    const float w = p.Get(3, 0) * x + p.Get(3, 1) * y + p.Get(3, 3);
    return Vector2f(cx / w, cy / w);
}

class GUIClipTest : public MeshDeviceTest
{
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        InitializeGUIManager();
    }
    void TearDown() override
    {
        CleanupGUIManager();
        DestroyGUIGlobalState();
        MeshDeviceTest::TearDown();
    }
    InputEvent Event(InputEvent::Type type, float x, float y, float dx = 0, float dy = 0)
    {
        InputEvent e(0);
        e.rawType = type;
        e.mousePosition = Vector2f(x, y);
        e.delta = Vector2f(dx, dy);
        return e;
    }
    GUIClipState& Clip() { return GetGUIStateByIndex(0)->m_CanvasGUIState.m_GUIClipState; }
};

TEST_F(GUIClipTest, TheClipTextureMatrixMapsTheRectangleOntoTheInnerTexels)
{
    const Matrix4x4f m = GUIClipTextureMatrix(Rectf{10, 20, 100, 50});
    const Vector3f topLeft = m.MultiplyPoint3(Vector3f(10, 20, 0)), bottomRight = m.MultiplyPoint3(Vector3f(110, 70, 0));
    EXPECT_FLOAT_EQ(topLeft.x, 0.0625f);
    EXPECT_FLOAT_EQ(topLeft.y, 0.0625f);
    EXPECT_FLOAT_EQ(bottomRight.x, 0.9375f);
    EXPECT_FLOAT_EQ(bottomRight.y, 0.9375f);
    EXPECT_EQ(m.Get(2, 2), 0.0f);
    EXPECT_EQ(m.Get(2, 3), 1.0f);
    EXPECT_EQ(m.Get(3, 3), 1.0f);
    // A flat rectangle gives an infinite factor, never a division by zero.
    EXPECT_TRUE(std::isinf(GUIClipTextureMatrix(Rectf{0, 0, 0, 10}).Get(0, 0)));
}

TEST_F(GUIClipTest, TheClipTextureIsOpaqueInsideATransparentOneTexelBorder)
{
    Texture2D* texture = GetGUIClipTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(GetGUIClipTexture(), texture);
    EXPECT_STREQ(texture->GetName(), "VexalGUIClip");
    EXPECT_EQ(texture->GetDataWidth(), 16);
    EXPECT_EQ(texture->GetDataHeight(), 16);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(texture->GetSettings().m_WrapU, int32_t(kTexWrapClamp));
    ASSERT_NE(texture->GetImageData(), nullptr);
    const uint8_t* bytes = texture->GetImageData()->GetImage(0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(bytes[y * 16 + x], (x == 0 || y == 0 || x == 15 || y == 15) ? 0 : 255) << x << "," << y;
    ForgetGUIClipTexture();
    DeleteObjectInternal(texture);
}

TEST_F(GUIClipTest, ARepaintMapsGUIPixelsOntoTheWholeTarget)
{
    Screen1080 screen;
    ScopedSlotInstall<ScreenManager> installed(gScreenManagerInstance, &screen);
    InputEvent repaint = Event(InputEvent::kRepaint, 0, 0);
    device.ClearLog();
    GUIClip::BeginOnGUI(Clip(), repaint);
    EXPECT_EQ(device.Table({"SetViewport"}), (std::vector<std::string>{"SetViewport({0,0,1920,1080})"}));
    const Matrix4x4f& p = device.GetProjectionMatrix();
    const Vector2f origin = ToClip(p, 0, 0), corner = ToClip(p, 1920, 1080);
    EXPECT_FLOAT_EQ(origin.x, -1.0f);
    EXPECT_FLOAT_EQ(origin.y, 1.0f);
    EXPECT_FLOAT_EQ(corner.x, 1.0f);
    EXPECT_FLOAT_EQ(corner.y, -1.0f);
    // The visible area is the screen clip, whose clip texture matrix the device now holds.
    EXPECT_EQ(Clip().visibleRect, (Rectf{-10000, -10000, 40000, 40000}));
    const Matrix4x4f& clip = device.GetBuiltinParamValues().matrices[14];
    EXPECT_FLOAT_EQ(clip.Get(0, 0), 0.875f / 40000.0f);
    EXPECT_FLOAT_EQ(clip.Get(0, 3), 0.0625f + 10000.0f * 0.875f / 40000.0f);
    // Pixel alignment is on inside the call and off after it.
    Vector2f pixel;
    EXPECT_EQ(SnapGUIPointToPixel(Vector2f(10.3f, 20.7f), pixel).x, 10.0f);
    GUIClip::EndOnGUI(Clip(), repaint);
    EXPECT_EQ(SnapGUIPointToPixel(Vector2f(10.3f, 20.7f), pixel).x, 10.3f);
}

TEST_F(GUIClipTest, MousePositionsDeltasAndInsideFollowTheScreenClip)
{
    InputEvent down = Event(InputEvent::kMouseDown, 100, 50);
    GUIClip::BeginOnGUI(Clip(), down);
    EXPECT_EQ(down.mousePosition, Vector2f(100, 50));
    EXPECT_EQ(down.delta, Vector2f(0, 0));
    EXPECT_EQ(Clip().mouseInside, -1);
    down.mousePosition = Vector2f(3, 3);
    GUIClip::EndOnGUI(Clip(), down);
    EXPECT_EQ(down.mousePosition, Vector2f(100, 50));

    InputEvent scroll = Event(InputEvent::kScrollWheel, 10, 10, 0, 3);
    GUIClip::BeginOnGUI(Clip(), scroll);
    EXPECT_EQ(scroll.delta, Vector2f(0, 3));

    InputEvent locked = Event(InputEvent::kMouseDown, -10000, -10000);
    GUIClip::BeginOnGUI(Clip(), locked);
    EXPECT_EQ(Clip().mouseInside, -1);
    EXPECT_EQ(GUIEvent::GetType(*GetGUIStateByIndex(0), locked), InputEvent::kMouseDown);
    InputEvent outside = Event(InputEvent::kMouseDown, 30000, 5);
    GUIClip::BeginOnGUI(Clip(), outside);
    EXPECT_EQ(Clip().mouseInside, 0);
    EXPECT_EQ(GUIEvent::GetType(*GetGUIStateByIndex(0), outside), InputEvent::kIgnore);
    InputEvent key = Event(InputEvent::kKeyDown, 30000, 5);
    EXPECT_EQ(GUIEvent::GetType(*GetGUIStateByIndex(0), key), InputEvent::kKeyDown);
}

// ---- styles ----

// The text rendering module's place, holding one entry of a chosen size.
class FixedSizeText : public TextRendering::ITextRendering
{
public:
    TextRendering::CachedTextMesh mesh;
    int requests = 0;
    float lastWrapWidth = 0;
    TextRendering::CachedTextMesh* GetTextMesh(const UTF16String&, TextRendering::Font*, const TextRendering::TextMeshRequest& request) override
    {
        ++requests;
        lastWrapWidth = request.wrapWidth;
        return &mesh;
    }
    Vector2f GetCaretPosition(TextRendering::CachedTextMesh&, const Rectf&, int32_t) override { return Vector2f(0, 0); }
    int32_t GetCaretIndex(TextRendering::CachedTextMesh&, const Rectf&, Vector2f) override { return 0; }
    void ClearTextMeshCache() override {}
    int32_t GetIndexAtWidth(TextRendering::Font&, const uint16_t*, int32_t, int32_t, int32_t, float) override { return 0; }
};

class GUIStyleTest : public MeshDeviceTest
{
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        InitializeGUIManager();
        background = CreateObjectFromCode<Texture2D>();
        image = CreateObjectFromCode<Texture2D>();
        image->InitTexture(40, 20, kTexFormatRGBA32, 0, 1, 1, nullptr, 2);
        font = CreateObjectFromCode<TextRendering::Font>();
        font->m_LineSpacing = 18;
        font->m_FontSize = 16;
        text.mesh.bounds.width = 50;
        text.mesh.bounds.height = 12;
    }
    void TearDown() override
    {
        for (Object* o : std::initializer_list<Object*>{background, image, font})
            DeleteObjectInternal(o);
        CleanupGUIManager();
        DestroyGUIGlobalState();
        MeshDeviceTest::TearDown();
    }
    GUIContent Content(const char* t, bool withImage)
    {
        GUIContent c;
        c.m_Text = UTF16String(t, kMemTempAlloc);
        c.m_Image = withImage ? image->GetInstanceID() : 0;
        return c;
    }
    GUIState& State() { return *GetGUIStateByIndex(0); }

    Texture2D* background = nullptr;
    Texture2D* image = nullptr;
    TextRendering::Font* font = nullptr;
    FixedSizeText text;
};

TEST_F(GUIStyleTest, StateSelectionFollowsTheFlagsAndTheStatesThatHaveABackground)
{
    // Which states have a background, the flags (hover, active, on, focus), the state drawn.
    struct Case
    {
        std::vector<int> withBackground;
        bool hover, active, on, focus;
        int expected;
    };
    const Case cases[] = {
        {{}, true, true, false, true, GUIStyle::kNormal},
        {{GUIStyle::kHover}, true, false, false, false, GUIStyle::kHover},
        {{GUIStyle::kHover}, false, false, false, false, GUIStyle::kNormal},
        // Focused without a background of its own: hover is drawn, mouse over it or not.
        {{GUIStyle::kHover}, false, false, false, true, GUIStyle::kHover},
        {{GUIStyle::kHover, GUIStyle::kFocused}, true, false, false, true, GUIStyle::kFocused},
        {{GUIStyle::kHover, GUIStyle::kActive}, true, true, false, false, GUIStyle::kActive},
        {{GUIStyle::kActive}, false, true, false, false, GUIStyle::kNormal},
        {{GUIStyle::kOnNormal}, false, false, true, false, GUIStyle::kOnNormal},
        {{GUIStyle::kOnHover}, true, false, true, false, GUIStyle::kOnHover},
        // On without an on-normal background falls back to normal.
        {{}, false, false, true, false, GUIStyle::kNormal},
        {{GUIStyle::kHover}, true, false, true, false, GUIStyle::kNormal},
    };
    for (const Case& c : cases)
    {
        GUIStyle style;
        for (int s : c.withBackground)
            style.m_States[s].m_Background = background;
        const GUIStyleState& drawn = style.SelectState(c.hover, c.active, c.on, c.focus);
        EXPECT_EQ(&drawn - style.m_States, c.expected) << c.hover << c.active << c.on << c.focus;
    }
}

TEST_F(GUIStyleTest, ContentLayoutPlacesImageAndTextByPositionAndAlignment)
{
    struct Case
    {
        int position, alignment;
        Rectf R;
        Vector2f image, text;
        Rectf imageRect, textRect;
        Vector2f size;
    };
    const Rectf R{10, 20, 200, 100};
    const Case cases[] = {
        // Image left, upper left: the text one pixel right of the image, both centred on the taller.
        {0, 0, R, {40, 20}, {50, 12}, {10, 20, 40, 20}, {51, 24, 50, 12}, {90, 20}},
        // Image above, middle centre.
        {1, 4, R, {40, 20}, {50, 12}, {90, 54, 40, 20}, {85, 74, 50, 12}, {50, 32}},
        // Image only, lower right.
        {2, 8, R, {40, 20}, {50, 12}, {170, 100, 40, 20}, {}, {40, 20}},
        // Text only, upper centre.
        {3, 1, R, {40, 20}, {50, 12}, {}, {85, 20, 50, 12}, {50, 12}},
        // Image left in a rectangle narrower than the text: the image shrinks to nothing.
        {0, 0, {0, 0, 30, 100}, {40, 20}, {50, 12}, {}, {0, 0, 50, 12}, {50, 12}},
    };
    for (const Case& c : cases)
    {
        const GUIContentLayout layout = LayoutGUIContent(c.R, c.image, c.text, c.position, c.alignment, Vector2f(0, 0));
        EXPECT_EQ(layout.hasImage ? layout.imageRect : Rectf{}, c.imageRect) << c.position << " " << c.alignment;
        EXPECT_EQ(layout.hasText ? layout.textRect : Rectf{}, c.textRect) << c.position << " " << c.alignment;
        EXPECT_EQ(layout.contentSize, c.size) << c.position << " " << c.alignment;
    }
}

TEST_F(GUIStyleTest, CalcSizeAddsPaddingToTheTextAndImageOrTakesTheFixedSize)
{
    ScopedSlotInstall<TextRendering::ITextRendering> installed(gITextRendering, &text);
    struct Case
    {
        int position;
        const char* text;
        bool withImage;
        float fixedWidth, fixedHeight;
        Vector2f expected;
    };
    // Padding 2 left, 3 right, 4 top, 5 bottom; text 50 x 12, image 40 x 20, line height 18.
    const Case cases[] = {
        {0, "hi", true, 0, 0, {50 + 40 + 5, 20 + 9}},
        {1, "hi", true, 0, 0, {50 + 5, 32 + 9}},
        {2, "hi", true, 0, 0, {40 + 5, 20 + 9}},
        {3, "hi", true, 0, 0, {50 + 5, 12 + 9}},
        {0, "", false, 0, 0, {5, 18 + 9}},
        {0, "hi", false, 100, 20, {100, 20}},
        {3, "hi", false, 80, 0, {80, 12 + 9}},
    };
    for (const Case& c : cases)
    {
        GUIStyle style;
        style.m_Font = font;
        style.m_Padding = RectOffset{2, 3, 4, 5};
        style.m_ImagePosition = c.position;
        style.m_FixedWidth = c.fixedWidth;
        style.m_FixedHeight = c.fixedHeight;
        EXPECT_EQ(style.CalcSize(State(), Content(c.text, c.withImage)), c.expected) << c.position << " " << c.text;
    }
    // Measuring asks for the text with a zero rectangle: the wrap width is minus the padding.
    GUIStyle wrapping;
    wrapping.m_WordWrap = true;
    wrapping.m_Padding = RectOffset{2, 3, 0, 0};
    wrapping.m_Font = font;
    wrapping.CalcSize(State(), Content("hi", false));
    EXPECT_EQ(text.lastWrapWidth, -5.0f);
}

TEST_F(GUIStyleTest, LineHeightScalesTheFontsSpacingToTheStylesSize)
{
    GUIStyle style;
    style.m_Font = font;
    EXPECT_EQ(style.GetLineHeight(), 18.0f);
    style.m_FontSize = 32;
    EXPECT_EQ(style.GetLineHeight(), 36.0f);
    style.m_FontSize = 1000; // capped at 500
    EXPECT_EQ(style.GetLineHeight(), 500.0f * 18.0f / 16.0f);
}

TEST_F(GUIStyleTest, AStyleWithoutItsFontUsesTheGUIDefaultFont)
{
    GUIStyle style;
    TextRendering::Font* other = CreateObjectFromCode<TextRendering::Font>();
    style.m_Font = other;
    GUIStyle::SetDefaultFont(font);
    EXPECT_EQ(style.GetFont(), other);
    DeleteObjectInternal(other);
    EXPECT_EQ(style.GetFont(), font);
    GUIStyle::SetDefaultFont(nullptr);
}

TEST_F(GUIStyleTest, WithoutAnyFontOrSkinEachLookupSaysSoAndFindsNone)
{
    // No built-in resources here: no built-in font and no default skin.
    GUIStyle style;
    ScopedLogCapture log;
    EXPECT_EQ(style.GetFont(), nullptr);
    EXPECT_EQ(style.GetFont(), nullptr);
    EXPECT_EQ(log.Count("Couldn't load default font or font material!"), 2) << "every lookup that fails says so";
    EXPECT_EQ(GetDefaultSkin(), nullptr);
    EXPECT_EQ(log.Count("Failed to find default skin in editor resources!"), 1);
    GUIStyle::SetDefaultFont(font);
    EXPECT_EQ(style.GetFont(), font);
    GUIStyle::SetDefaultFont(nullptr);
}

TEST_F(GUIStyleTest, IntersectKeepsTheOverlapAndNeverANegativeSize)
{
    Rectf a{0, 0, 100, 50};
    IntersectRect(a, Rectf{50, 25, 100, 100});
    EXPECT_EQ(a, (Rectf{50, 25, 50, 25}));
    Rectf b{0, 0, 10, 10};
    IntersectRect(b, Rectf{20, 20, 5, 5});
    EXPECT_EQ(b, (Rectf{20, 20, 0, 0}));
}

TEST_F(GUIStyleTest, TemporaryContentsCopyTheManagedStringsAndRotateThroughFour)
{
    GetBindingsTestMonoManager();
    imguitests::GUIContent* managed = vexrt::New<imguitests::GUIContent>();
    managed->m_Text = vexrt::NewStringUTF8("label");
    managed->m_Tooltip = vexrt::NewStringUTF8("tip");
    GUIContent& first = GUIContent::TempFromManaged(reinterpret_cast<ScriptingObjectPtr>(static_cast<vexrt::Object*>(managed)));
    ASSERT_EQ(first.m_Text.length(), 5);
    EXPECT_EQ(first.m_Text[0], 'l');
    EXPECT_TRUE(first.m_Text.owns());
    EXPECT_TRUE(first.m_Tooltip.owns());
    EXPECT_EQ(first.m_Tooltip.length(), 3);
    EXPECT_EQ(first.m_Image, 0);
    ScopedLogCapture log;
    for (int i = 0; i < 3; ++i)
        GUIContent::TempFromManaged(nullptr);
    EXPECT_EQ(log.Count("GUIContent is null. Use GUIContent.none."), 3);
    // The fifth conversion reuses the first slot.
    GUIContent& fifth = GUIContent::TempFromManaged(nullptr);
    EXPECT_EQ(&fifth, &first);
    EXPECT_TRUE(fifth.m_Text.empty());
}

TEST_F(GUIStyleTest, WindowQueriesFindNoWindow)
{
    EXPECT_EQ(GUILayoutUtility::GetWindowRect(State(), 7), (Rectf{0, 0, 0, 0}));
}
} // namespace guistyletests
