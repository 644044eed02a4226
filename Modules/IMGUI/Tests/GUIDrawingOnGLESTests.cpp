// The immediate-mode GUI end to end on the OpenGL ES device over the host's GL: a Repaint pass
// draws a style with a bordered background and a label, and a rounded rectangle, through the
// game's own GUI shaders; the pixels read back are worked out here from the rectangles, the
// texture's texels and the glyph FreeType renders.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <cmath>
#include <cstdlib>
#include <vector>
#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FreeTypeLibrary.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Camera/RenderLoops/GUI/GUITexture.h"
#include "Runtime/Camera/RenderLoops/Tests/GameShadersOnGLES.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

#ifdef VX_GAMEDATA_DIR
namespace guidrawingtests
{
constexpr int32_t kWidth = 64, kHeight = 64;
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct RGB
{
    int r, g, b;
};
constexpr RGB kClear{0, 0, 0};
constexpr RGB kRing{200, 60, 40};
constexpr RGB kInside{40, 180, 90};

class ScreenOfTheTarget : public ScreenManager
{
public:
    int32_t GetWidth() override { return kWidth; }
    int32_t GetHeight() override { return kHeight; }
};

// The glyph FreeType renders for `code` at `size` pixels, as glyph rendering asks for it.
struct ReferenceGlyph
{
    int32_t width = 0, rows = 0, left = 0, top = 0;
    float ascent = 0;
    std::vector<uint8_t> coverage;

    ReferenceGlyph(uint32_t code, int32_t size)
    {
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kDejaVuSans, 0, &face) != 0)
            return;
        FT_Set_Pixel_Sizes(face, FT_UInt(size), 0);
        ascent = float(face->ascender) * float(face->size->metrics.y_ppem) / float(face->units_per_EM);
        FT_Set_Char_Size(face, 0, size * 64, 72, 72);
        if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0)
        {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            width = int32_t(bitmap.width), rows = int32_t(bitmap.rows);
            left = face->glyph->bitmap_left, top = face->glyph->bitmap_top;
            for (int32_t y = 0; y < rows; ++y)
                for (int32_t x = 0; x < width; ++x)
                    coverage.push_back(bitmap.buffer[y * bitmap.pitch + x]);
        }
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    // Coverage (0-255) at GUI pixel (x, y) when the glyph's origin is at (ox, baseline).
    int At(int x, int y, int ox, int baseline) const
    {
        const int gx = x - (ox + left), gy = y - (baseline - top);
        return gx >= 0 && gy >= 0 && gx < width && gy < rows ? coverage[size_t(gy * width + gx)] : 0;
    }
};

int Blend(int source, int destination, float alpha) { return int(std::lround(float(source) * alpha + float(destination) * (1.0f - alpha))); }

class GUIDrawingOnGLES : public GameShadersOnGLES
{
protected:
    GUIDrawingOnGLES() : GameShadersOnGLES(kWidth) {}

    ScreenOfTheTarget screen;
    std::optional<ScopedSlotInstall<ScreenManager>> screenInstall;
    TextRendering::TextRenderingModule text;
    std::optional<ScopedSlotInstall<TextRendering::ITextRendering>> textInstall;
    RenderTexture* target = nullptr;

    void SetUp() override
    {
        GameShadersOnGLES::SetUp();
        // Materials and a clip texture an earlier case made live on that case's device: this
        // one makes its own on the GL device.
        ForgetGUIMaterials();
        ResolveGUITexturePropertyNames();
        if (TextRendering::GetFreeTypeLibrary() == nullptr)
            TextRendering::InitializeFontSystem();
        screenInstall.emplace(gScreenManagerInstance, &screen);
        textInstall.emplace(gITextRendering, &text);
        AddGameShader("Hidden/Internal-GUITextureClip", "shaders/Internal-GUI/Internal-GUITextureClip.glsl", {""}, 8.0f, 0.0f, true);
        AddGameShader("Hidden/Internal-GUITextureClipText", "shaders/Internal-GUI/Internal-GUITextureClipText.glsl", {""}, 8.0f, 0.0f, true);
        AddGameShader("Hidden/Internal-GUIRoundedRect", "shaders/Internal-GUI/Internal-GUIRoundedRect.glsl", {""}, 8.0f, 0.0f, true);
        InitializeGUIManager();
        target = MakeTarget(kWidth);
        SetActiveRenderTexture(target, 0, -1, 0, 0);
        gles->device->SetViewport(RectInt{0, 0, kWidth, kHeight});
        gles->device->Clear(kClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    }
    void TearDown() override
    {
        TextRendering::ClearTextMeshCache();
        for (Material* material : {GetGUIBlendMaterial(), GetGUITextMaterial(), GetGUIRoundedRectMaterial()})
            made.push_back(material);
        Texture2D* clip = GetGUIClipTexture();
        ForgetGUIMaterials();
        DeleteObjectInternal(clip);
        CleanupGUIManager();
        DestroyGUIGlobalState();
        textInstall.reset();
        screenInstall.reset();
        GameShadersOnGLES::TearDown();
    }

    // A point-sampled RGBA texture of `size` x `size` texels, `ring` on its outermost texels.
    Texture2D* MakeTexture(int32_t size, RGB ring, RGB inside)
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        made.push_back(t);
        t->InitTexture(size, size, kTexFormatRGBA32, 0, 1, 1, nullptr, 2);
        std::vector<ColorRGBA32> texels;
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
            {
                const RGB c = (x == 0 || y == 0 || x == size - 1 || y == size - 1) ? ring : inside;
                texels.push_back(ColorRGBA32(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255));
            }
        t->SetPixels32(0, texels.data(), int64_t(texels.size()));
        t->SetFilterMode(kTexFilterNearest);
        t->Apply(false, false);
        return t;
    }
    TextRendering::Font* MakeFont(int32_t size)
    {
        TextRendering::Font* font = CreateObjectFromCode<TextRendering::Font>(kInitAfterLoadInstantiate);
        Texture2D* texture = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        made.push_back(font);
        made.push_back(texture);
        font->m_Texture = texture;
        font->m_FontSize = size;
        TextRendering::FontImpl& impl = *font->GetImpl();
        impl.m_ConvertCase = -2;
        std::vector<char> bytes;
        if (FILE* f = std::fopen(kDejaVuSans, "rb"))
        {
            char buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(f);
        }
        impl.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        impl.m_FontNames.push_back(core::string("DejaVu Sans"));
        font->InitAfterLoad(0);
        return font;
    }
    // The target read back, rows from the top as the GUI counts them.
    std::vector<RGB> ReadBack()
    {
        Texture2D* readback = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        made.push_back(readback);
        EXPECT_TRUE(readback->InitTexture(kWidth, kHeight, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
        SetActiveRenderTexture(target, 0, -1, 0, 0);
        EXPECT_TRUE(readback->ReadPixels(0, 0, 0, kWidth, kHeight, 0, 0, false, false));
        std::vector<ColorRGBA32> pixels(size_t(kWidth) * kHeight);
        EXPECT_TRUE(readback->GetPixelsAs32(0, 0, kWidth, kHeight, 0, 0, pixels.data()));
        std::vector<RGB> rows;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                const ColorRGBA32& p = pixels[size_t(kHeight - 1 - y) * kWidth + x];
                rows.push_back(RGB{p.r, p.g, p.b});
            }
        return rows;
    }
    // Pixels further than 2 from what the test worked out, with the first few named.
    static int Mismatches(const std::vector<RGB>& actual, const std::vector<RGB>& expected, std::string& first)
    {
        int wrong = 0;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            const RGB a = actual[i], e = expected[i];
            if (std::abs(a.r - e.r) <= 2 && std::abs(a.g - e.g) <= 2 && std::abs(a.b - e.b) <= 2)
                continue;
            if (++wrong <= 4)
                first += "(" + std::to_string(i % kWidth) + "," + std::to_string(i / kWidth) + ") " + std::to_string(a.r) + "," + std::to_string(a.g) + "," +
                         std::to_string(a.b) + " not " + std::to_string(e.r) + "," + std::to_string(e.g) + "," + std::to_string(e.b) + "; ";
        }
        return wrong;
    }
    InputEvent Repaint()
    {
        InputEvent e(0);
        e.rawType = InputEvent::kRepaint;
        return e;
    }
};

TEST_F(GUIDrawingOnGLES, ARepaintDrawsABorderedBackgroundAndALabelAsWorkedOutFromTheRectangles)
{
    GUIStyle style;
    style.m_States[GUIStyle::kNormal].m_Background = MakeTexture(4, kRing, kInside);
    style.m_States[GUIStyle::kNormal].m_TextColor = ColorRGBAf(0, 0, 1, 1);
    style.m_Border = RectOffset{1, 1, 1, 1};
    style.m_Padding = RectOffset{5, 3, 4, 2};
    style.m_Font = MakeFont(16);
    GUIContent content;
    content.m_Text = UTF16String("T", kMemTempAlloc);
    const Rectf rect{8, 6, 40, 30};

    GUIState& state = *GetGUIStateByIndex(0);
    InputEvent repaint = Repaint();
    GUIClip::BeginOnGUI(state.m_CanvasGUIState.m_GUIClipState, repaint);
    style.Draw(state, rect, content, false, false, false, false);
    GUIClip::EndOnGUI(state.m_CanvasGUIState.m_GUIClipState, repaint);
    const std::vector<RGB> pixels = ReadBack();

    // Background: the texture's outer texels on the rectangle's outer pixels (one-texel borders
    // drawn one pixel wide), its inner texels stretched over the rest. The label: upper left of
    // the padded rectangle, the glyph hanging from the baseline one rounded ascent below its top,
    // blended over the background by its coverage.
    const ReferenceGlyph glyph('T', 16);
    ASSERT_GT(glyph.width, 0);
    const int textX = 8 + 5, textY = 6 + 4;
    const int baseline = textY + int(std::floor(glyph.ascent + 0.5f));
    std::vector<RGB> expected;
    int covered = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            RGB c = kClear;
            if (x >= 8 && x < 48 && y >= 6 && y < 36)
                c = (x == 8 || x == 47 || y == 6 || y == 35) ? kRing : kInside;
            if (const int coverage = glyph.At(x, y, textX, baseline))
            {
                const float a = float(coverage) / 255.0f;
                c = RGB{Blend(0, c.r, a), Blend(0, c.g, a), Blend(255, c.b, a)};
                ++covered;
            }
            expected.push_back(c);
        }
    ASSERT_GT(covered, 20);
    std::string first;
    EXPECT_EQ(Mismatches(pixels, expected, first), 0) << first;
}

TEST_F(GUIDrawingOnGLES, ARoundedRectangleFadesPastItsCornersAndLeavesTheInsideOfItsBorderOpen)
{
    struct Case
    {
        const char* name;
        Vector4f borderWidths, radii;
    };
    const Case cases[] = {
        {"filled, radius 8", Vector4f(0, 0, 0, 0), Vector4f(8, 8, 8, 8)},
        {"border 3, square", Vector4f(3, 3, 3, 3), Vector4f(0, 0, 0, 0)},
        {"border 2, radius 6 top left only", Vector4f(2, 2, 2, 2), Vector4f(6, 0, 0, 0)},
    };
    Texture2D* white = MakeTexture(2, RGB{255, 255, 255}, RGB{255, 255, 255});
    const float x0 = 8, y0 = 6, w = 40, h = 30;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gles->device->Clear(kClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        GUIState& state = *GetGUIStateByIndex(0);
        InputEvent repaint = Repaint();
        GUIClip::BeginOnGUI(state.m_CanvasGUIState.m_GUIClipState, repaint);
        GUITextureDraw draw{};
        draw.screenRect[0] = x0, draw.screenRect[1] = y0, draw.screenRect[2] = w, draw.screenRect[3] = h;
        draw.sourceRect[2] = 1, draw.sourceRect[3] = 1;
        draw.color = ColorRGBA32(40, 180, 90, 255);
        draw.firstVector = c.borderWidths;
        draw.secondVector = c.radii;
        draw.texture = white;
        draw.material = GetGUIRoundedRectMaterial();
        ASSERT_NE(draw.material, nullptr);
        draw.pass = -1;
        DrawGUITexture(draw);
        GUIClip::EndOnGUI(state.m_CanvasGUIState.m_GUIClipState, repaint);
        const std::vector<RGB> pixels = ReadBack();

        // Coverage of a pixel centre by the rounded rectangle: full inside, nothing past the
        // rectangle, a ramp one pixel wide across a corner's arc.
        auto cover = [](float px, float py, float ox, float oy, float sw, float sh, const Vector4f& r) {
            px -= ox, py -= oy;
            if (sw <= 0 || sh <= 0 || px < 0 || py < 0 || px > sw || py > sh)
                return 0.0f;
            const bool left = px < sw * 0.5f, top = py < sh * 0.5f;
            const float radius = top ? (left ? r.x : r.y) : (left ? r.w : r.z);
            const float bx = left ? radius - px : px - (sw - radius), by = top ? radius - py : py - (sh - radius);
            if (radius <= 0 || bx <= 0 || by <= 0)
                return 1.0f;
            return std::clamp(radius - std::sqrt(bx * bx + by * by) + 0.5f, 0.0f, 1.0f);
        };
        const bool filled = c.borderWidths.x == 0 && c.borderWidths.y == 0 && c.borderWidths.z == 0 && c.borderWidths.w == 0;
        const Vector4f b = c.borderWidths;
        const Vector4f inner(std::max(c.radii.x - std::max(b.x, b.y), 0.0f), std::max(c.radii.y - std::max(b.z, b.y), 0.0f),
                             std::max(c.radii.z - std::max(b.z, b.w), 0.0f), std::max(c.radii.w - std::max(b.x, b.w), 0.0f));
        std::vector<RGB> expected;
        int partial = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                float a = cover(px, py, x0, y0, w, h, c.radii);
                if (!filled)
                    a *= 1.0f - cover(px, py, x0 + b.x, y0 + b.y, w - b.x - b.z, h - b.y - b.w, inner);
                partial += a > 0.05f && a < 0.95f;
                expected.push_back(RGB{Blend(kInside.r, 0, a), Blend(kInside.g, 0, a), Blend(kInside.b, 0, a)});
            }
        EXPECT_TRUE(c.radii.x == 0 || partial > 0) << "the arc has pixels part covered";
        EXPECT_EQ(expected[size_t(y0 + h / 2) * kWidth + size_t(x0 + w / 2)].g == 0, !filled) << "a border leaves its inside open";
        std::string first;
        EXPECT_EQ(Mismatches(pixels, expected, first), 0) << first;
    }
}
} // namespace guidrawingtests
#endif
