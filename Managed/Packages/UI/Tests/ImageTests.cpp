// Images of real sprites on a real canvas: the geometry of each drawing type against vertex
// tables worked out from the sprite's numbers, the sizes, the alpha hit test and atlas tracking.
#include <cmath>
#include <mutex>
#include "Managed/Engine/Canvas/RectTransformUtility.h"
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"
#include "Managed/Packages/UI/Core/Image.h"
#include "Managed/Packages/UI/Tests/GraphicTestSupport.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace uitests
{
using VexalEngine::Sprite;
using VexalEngine::Texture2D;
using VexalEngine::UI::FillMethod;
using VexalEngine::UI::ImageType;

// An image whose mesh generation the test can run straight into a builder.
#define VX_MEMBERS_OpenImage(F, S, M, X) M(".ctor", &OpenImage::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class OpenImage : public ui::Image
{
    VX_CLASS(OpenImage, ui::Image, "UITests", "OpenImage", "UITests.dll", TypeAttr::Public)
    void Ctor() { Image::Ctor(); }
    void Populate(ui::VertexHelper* vh) { OnPopulateMesh(vh); }
};

namespace
{
struct Vert
{
    float x, y, u, v;
};

class ImageTest : public GraphicSceneTest
{
protected:
    static void SetUpTestSuite()
    {
        GraphicSceneTest::SetUpTestSuite();
        static std::once_flag once;
        std::call_once(once, [] { managedtests::RegisterEngineNatives({"VexalEngine.Sprite::", "VexalEngine.U2D."}); });
    }
    void SetUp() override
    {
        GraphicSceneTest::SetUp();
        vh = ui::VertexHelper::Create();
    }

    // A sprite of the given pixel rectangle, border and pixels per unit, without a texture.
    static Sprite* MakeSprite(Vector2 size, VexalEngine::Vector4 border = {}, float pixelsPerUnit = 100)
    {
        auto* sprite = vexrt::New<Sprite>();
        auto* native = static_cast<::Sprite*>(ProduceObjectOfClass<::Sprite>(kMemBaseObject, CreationMode::Default));
        RegisterNewObject(native);
        Scripting::ConnectScriptingWrapperToObject(sprite, native);
        native->SetRect(Rectf{0, 0, size.x, size.y});
        native->SetBorder(Vector4f(border.x, border.y, border.z, border.w));
        native->SetPixelsToUnits(pixelsPerUnit);
        native->GetRenderData().textureRect = Rectf{0, 0, size.x, size.y};
        return sprite;
    }
    static ::Sprite& NativeOf(Sprite* sprite) { return *static_cast<::Sprite*>(sprite->m_CachedPtr); }
    // The sprite drawn from a texture of its own size, whose U axis wraps as given.
    static Texture2D* GiveTexture(Sprite* sprite, int32_t wrapMode)
    {
        const Rectf r = NativeOf(sprite).GetRect();
        auto* texture = vexrt::New<Texture2D>();
        auto* native = static_cast<::Texture2D*>(ProduceObjectOfClass<::Texture2D>(kMemBaseObject, CreationMode::Default));
        RegisterNewObject(native);
        EXPECT_TRUE(native->InitTexture(int32_t(r.width), int32_t(r.height), kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
        Scripting::ConnectScriptingWrapperToObject(texture, native);
        native->SetWrapMode(wrapMode);
        NativeOf(sprite).GetRenderData().texture = native;
        return texture;
    }
    OpenImage* MakeImage(Sprite* sprite, Vector2 size, ImageType type = ImageType::Simple)
    {
        auto* image = MakeGraphic<OpenImage>("Image", nullptr, size);
        image->set_sprite(sprite);
        image->set_type(type);
        return image;
    }
    std::vector<Vert> Mesh(OpenImage* image)
    {
        image->Populate(vh);
        std::vector<Vert> verts;
        for (int32_t i = 0; i < vh->get_currentVertCount(); ++i)
        {
            VexalEngine::UIVertex vertex{};
            vh->PopulateUIVertex(vertex, i);
            verts.push_back(Vert{vertex.position.x, vertex.position.y, vertex.uv0.x, vertex.uv0.y});
        }
        return verts;
    }
    // The bounds of quad q: (x min, y min, x max, y max) of its four vertices.
    static std::vector<float> Quad(const std::vector<Vert>& verts, size_t q)
    {
        const Vert& a = verts[q * 4];     // min corner
        const Vert& c = verts[q * 4 + 2]; // max corner
        return {a.x, a.y, c.x, c.y};
    }
    static std::vector<float> QuadUV(const std::vector<Vert>& verts, size_t q)
    {
        const Vert& a = verts[q * 4];
        const Vert& c = verts[q * 4 + 2];
        return {a.u, a.v, c.u, c.v};
    }

    ui::VertexHelper* vh = nullptr;
};

TEST_F(ImageTest, ASimpleImageSkipsTheSpritesPaddingAndCanKeepItsAspect)
{
    // 2 transparent pixels trimmed off the left of a 10-pixel sprite: a fifth of the width.
    Sprite* padded = MakeSprite({10, 10});
    NativeOf(padded).GetRenderData().textureRectOffset = Vector2f(2, 0);
    NativeOf(padded).GetRenderData().textureRect = Rectf{0, 0, 8, 10};
    std::vector<Vert> verts = Mesh(MakeImage(padded, {100, 100}));
    ASSERT_EQ(verts.size(), 4u);
    EXPECT_EQ(Quad(verts, 0), (std::vector<float>{-50 + 20, -50, 50, 50}));
    EXPECT_EQ(QuadUV(verts, 0), (std::vector<float>{0, 0, 1, 1})); // no texture: the whole range

    // 200 x 100 in 100 x 100 around the centre pivot: 100 x 50, moved up by half the 50 lost.
    OpenImage* wide = MakeImage(MakeSprite({200, 100}), {100, 100});
    wide->set_preserveAspect(true);
    EXPECT_EQ(Quad(Mesh(wide), 0), (std::vector<float>{-50, -25, 50, 25}));
    wide->set_preserveAspect(false);
    EXPECT_EQ(Quad(Mesh(wide), 0), (std::vector<float>{-50, -50, 50, 50}));
}

TEST_F(ImageTest, ASlicedImageSmallerThanItsBordersShrinksThemToMeet)
{
    // Borders of 20 a side in a 20-unit square: each scaled by 20 / 40 to 10, meeting at the centre.
    OpenImage* image = MakeImage(MakeSprite({60, 60}, {20, 20, 20, 20}), {20, 20}, ImageType::Sliced);
    std::vector<Vert> verts = Mesh(image);
    ASSERT_EQ(verts.size(), 9u * 4);
    // Column by column from the left, each from the bottom: the first is the corner (-10, -10)..(0, 0).
    EXPECT_EQ(Quad(verts, 0), (std::vector<float>{-10, -10, 0, 0}));
    EXPECT_EQ(Quad(verts, 4), (std::vector<float>{0, 0, 0, 0})); // the centre has no area left
    EXPECT_EQ(Quad(verts, 8), (std::vector<float>{0, 0, 10, 10}));
    // The UVs still split at the border: 20 of 60 pixels.
    EXPECT_FLOAT_EQ(QuadUV(verts, 0)[2], 0); // no texture: inner = outer = 0..1
    image->set_fillCenter(false);
    EXPECT_EQ(Mesh(image).size(), 8u * 4);
    // Without a border the sliced type draws the simple quad.
    image->set_sprite(MakeSprite({60, 60}));
    EXPECT_EQ(Mesh(image).size(), 4u);
}

TEST_F(ImageTest, TilesOfThirtyUnitsInAHundredEndWithAThirdOfATile)
{
    Sprite* sprite = MakeSprite({30, 30});
    GiveTexture(sprite, 1);           // clamped: the tiles are quads
    const float full = 30.0f / 32.0f; // the texture is stored 32 wide
    std::vector<Vert> verts = Mesh(MakeImage(sprite, {100, 30}, ImageType::Tiled));
    ASSERT_EQ(verts.size(), 4u * 4);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Quad(verts, i), (std::vector<float>{-50 + 30.0f * i, -15, -50 + 30.0f * (i + 1), 15})) << i;
        EXPECT_EQ(QuadUV(verts, i), (std::vector<float>{0, 0, full, full})) << i;
    }
    EXPECT_EQ(Quad(verts, 3), (std::vector<float>{40, -15, 50, 15}));
    EXPECT_FLOAT_EQ(QuadUV(verts, 3)[2], full * 10.0f / 30.0f);

    // A repeating texture tiles by itself: one quad whose UVs count the tiles.
    Sprite* repeating = MakeSprite({30, 30});
    GiveTexture(repeating, 0);
    verts = Mesh(MakeImage(repeating, {100, 30}, ImageType::Tiled));
    ASSERT_EQ(verts.size(), 4u);
    EXPECT_EQ(Quad(verts, 0), (std::vector<float>{-50, -15, 50, 15}));
    EXPECT_FLOAT_EQ(QuadUV(verts, 0)[2], full * 100.0f / 30.0f);
    EXPECT_FLOAT_EQ(QuadUV(verts, 0)[3], full);
}

TEST_F(ImageTest, TooManyTilesAreEnlargedAndAnEmptyRegionHasNone)
{
    // 10-unit tiles between borders of 1: 200 x 200 of them would need 163,216 vertices.
    OpenImage* image = MakeImage(MakeSprite({12, 12}, {1, 1, 1, 1}, 100), {2002, 2002}, ImageType::Tiled);
    const std::vector<Vert> verts = Mesh(image);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("\"Image\""), std::string::npos) << errors.back();
    EXPECT_LE(verts.size() / 4, 16250u);
    EXPECT_GT(verts.size() / 4, 15000u);
    const size_t errorCount = errors.size();

    // Borders of 6 a side leave no tile at all: only the four corners, and no NaN anywhere.
    OpenImage* empty = MakeImage(MakeSprite({12, 12}, {6, 6, 6, 6}, 100), {12, 12}, ImageType::Tiled);
    const std::vector<Vert> corners = Mesh(empty);
    ASSERT_EQ(corners.size(), 4u * 4);
    for (const Vert& v : corners)
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v));
    EXPECT_EQ(Quad(corners, 0), (std::vector<float>{-6, -6, 0, 0}));
    EXPECT_EQ(errors.size(), errorCount);
}

TEST_F(ImageTest, FillsDrawTheirShareOfTheQuad)
{
    OpenImage* image = MakeImage(MakeSprite({100, 100}), {100, 100}, ImageType::Filled);
    image->set_fillMethod(FillMethod::Horizontal);
    image->set_fillOrigin(1);
    image->set_fillAmount(0.25f);
    std::vector<Vert> verts = Mesh(image);
    ASSERT_EQ(verts.size(), 4u);
    EXPECT_EQ(Quad(verts, 0), (std::vector<float>{25, -50, 50, 50})); // the right quarter
    EXPECT_EQ(QuadUV(verts, 0), (std::vector<float>{0.75f, 0, 1, 1}));

    // Half a turn clockwise from the top: the two right quadrants, whole.
    image->set_fillMethod(FillMethod::Radial360);
    image->set_fillOrigin(2);
    image->set_fillAmount(0.5f);
    verts = Mesh(image);
    ASSERT_EQ(verts.size(), 8u);
    for (const Vert& v : verts)
        EXPECT_GE(v.x, 0.0f);
    EXPECT_EQ(Quad(verts, 0), (std::vector<float>{0, 0, 50, 50}));
    EXPECT_EQ(Quad(verts, 1), (std::vector<float>{0, -50, 50, 0}));

    // A quarter turn of Radial90 at 1 is the whole quad; the threshold is 0.001.
    struct Case
    {
        FillMethod method;
        float amount;
        size_t vertices;
    };
    for (const Case& c : {Case{FillMethod::Radial90, 1.0f, 4}, Case{FillMethod::Radial90, 0.0005f, 0}, Case{FillMethod::Horizontal, 0.001f, 4},
                          Case{FillMethod::Horizontal, 0.0009f, 0}})
    {
        image->set_fillMethod(c.method);
        image->set_fillAmount(c.amount);
        verts = Mesh(image);
        EXPECT_EQ(verts.size(), c.vertices) << c.amount;
    }
    image->set_fillMethod(FillMethod::Radial90);
    image->set_fillAmount(1.0f);
    EXPECT_EQ(Quad(Mesh(image), 0), (std::vector<float>{-50, -50, 50, 50}));
}

// Partial radial fills of a 100 x 100 image about its centre, clockwise from the bottom: each
// piece is cut about the corner its fill turns about.
TEST_F(ImageTest, PartialRadialFillsCutTheirPieceAboutItsPivot)
{
    OpenImage* image = MakeImage(MakeSprite({100, 100}), {100, 100}, ImageType::Filled);
    image->set_fillOrigin(0);
    image->set_fillClockwise(true);
    const auto expectVerts = [&](std::vector<std::pair<float, float>> expected) {
        const std::vector<Vert> verts = Mesh(image);
        ASSERT_EQ(verts.size(), expected.size());
        for (size_t i = 0; i < verts.size(); ++i)
        {
            EXPECT_NEAR(verts[i].x, expected[i].first, 1e-3f) << i;
            EXPECT_NEAR(verts[i].y, expected[i].second, 1e-3f) << i;
        }
    };
    // A twelfth of a turn: 30 degrees of the bottom-left quadrant, swept from straight down about
    // the centre: the cut edge meets the bottom at 50 tan 30 = 28.8675 left of the centre.
    image->set_fillMethod(FillMethod::Radial360);
    image->set_fillAmount(1.0f / 12.0f);
    expectVerts({{-28.8675f, -50}, {-28.8675f, -50}, {0, 0}, {0, -50}});
    // A sixth of a half turn about the bottom middle, in the left half (50 x 100): a third of its
    // quarter, cut in the half's own unit square at tan 30 = 0.57735 of its height.
    image->set_fillMethod(FillMethod::Radial180);
    image->set_fillAmount(1.0f / 6.0f);
    expectVerts({{-50, -50}, {-50, 7.735f}, {-50, 7.735f}, {0, -50}});
}

TEST_F(ImageTest, RadialCutKeepsTheCornerAndMovesTheSweptEdge)
{
    // A third of a quarter turn (30 degrees) about corner 0 of the unit square: the edge swept from
    // the bottom ends at height tan 30 on the right, so corners 1 and 2 meet at (1, tan 30).
    auto* xy = ui::Vector3Array::New(4);
    auto* uv = ui::Vector3Array::New(4);
    const VexalEngine::Vector3 square[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    for (int32_t i = 0; i < 4; ++i)
        xy->Elements()[i] = uv->Elements()[i] = square[i];
    ASSERT_TRUE(ui::Image::RadialCut(xy, uv, 1.0f / 3.0f, false, 0));
    const float tan30 = 1.0f / std::sqrt(3.0f);
    const VexalEngine::Vector3 wedge[4] = {{0, 0, 0}, {1, tan30, 0}, {1, tan30, 0}, {1, 0, 0}};
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(xy->Elements()[i].x, wedge[i].x, 1e-6f) << i;
        EXPECT_NEAR(xy->Elements()[i].y, wedge[i].y, 1e-6f) << i;
        EXPECT_NEAR(uv->Elements()[i].y, wedge[i].y, 1e-6f) << i;
    }
    EXPECT_FALSE(ui::Image::RadialCut(xy, uv, 0.0009f, false, 0));
}

TEST_F(ImageTest, SettersClampAndOnlyDirtyOnChange)
{
    OpenImage* image = MakeImage(MakeSprite({10, 10}), {100, 100});
    NextFrame();
    image->set_fillAmount(1.5f);
    EXPECT_EQ(image->get_fillAmount(), 1.0f);
    EXPECT_FALSE(image->get_vertsDirty()); // 1.5 clamps to the 1 it had
    image->set_fillAmount(-1.0f);
    EXPECT_EQ(image->get_fillAmount(), 0.0f);
    EXPECT_TRUE(image->get_vertsDirty());

    image->set_fillMethod(FillMethod::Radial360);
    image->set_fillOrigin(3);
    image->set_fillMethod(FillMethod::Horizontal);
    EXPECT_EQ(image->get_fillOrigin(), 0);

    image->set_eventAlphaThreshold(0.25f);
    EXPECT_EQ(image->get_alphaHitTestMinimumThreshold(), 0.75f);

    struct Case
    {
        FillMethod method;
        int32_t origin;
        int32_t after;
    };
    for (const Case& c : {Case{FillMethod::Vertical, 2, 0}, Case{FillMethod::Radial90, 3, 3}, Case{FillMethod::Radial360, 4, 0}, Case{FillMethod::Radial180, -1, 0}})
    {
        image->m_FillMethod = c.method;
        image->m_FillOrigin = c.origin;
        image->OnAfterDeserialize();
        EXPECT_EQ(image->get_fillOrigin(), c.after) << c.origin;
    }
}

TEST_F(ImageTest, SizesComeFromTheSpriteInCanvasUnits)
{
    // 200 sprite pixels a unit over the canvas's 100: 2 pixels a canvas unit.
    OpenImage* image = MakeImage(MakeSprite({64, 32}, {3, 4, 5, 6}, 200), {10, 10});
    EXPECT_EQ(image->get_pixelsPerUnit(), 2.0f);
    EXPECT_EQ(image->get_preferredWidth(), 32.0f);
    EXPECT_EQ(image->get_preferredHeight(), 16.0f);
    image->set_type(ImageType::Sliced);
    EXPECT_EQ(image->get_preferredWidth(), (3.0f + 5.0f) / 2);
    EXPECT_EQ(image->get_preferredHeight(), (4.0f + 6.0f) / 2);
    image->SetNativeSize();
    EXPECT_EQ(image->get_rectTransform()->get_sizeDelta().x, 32.0f);
    EXPECT_EQ(image->get_rectTransform()->get_sizeDelta().y, 16.0f);

    image->set_sprite(nullptr);
    EXPECT_EQ(image->get_preferredWidth(), 0.0f);
    EXPECT_FALSE(image->get_hasBorder());
    EXPECT_EQ(Mesh(image).size(), 4u); // the plain quad of a graphic
}

TEST_F(ImageTest, TheAlphaTestReadsTheTexelUnderThePoint)
{
    // Two texels side by side, alpha 0.4 (102 / 255) on the left and 128 / 255 on the right.
    Sprite* sprite = MakeSprite({2, 1});
    Texture2D* texture = GiveTexture(sprite, 1);
    texture->SetPixel(0, 0, Color{1, 1, 1, 102.0f / 255.0f});
    texture->SetPixel(1, 0, Color{1, 1, 1, 128.0f / 255.0f});
    texture->Apply();
    OpenImage* image = MakeImage(sprite, {100, 50});
    Transform* t = image->get_transform();
    // Over each texel's centre: a quarter and three quarters across.
    const auto screenAt = [&](float x) { return VexalEngine::RectTransformUtility::WorldToScreenPoint(nullptr, t->TransformPoint(Vector3{x, 0, 0})); };
    const Vector2 left = screenAt(-25), right = screenAt(25);
    struct Case
    {
        float threshold;
        bool left, right;
    };
    for (const Case& c : {Case{0.5f, false, true}, Case{0.4f, true, true}, Case{0.0f, true, true}, Case{1.5f, false, false}})
    {
        image->set_alphaHitTestMinimumThreshold(c.threshold);
        EXPECT_EQ(image->IsRaycastLocationValid(left, nullptr), c.left) << c.threshold;
        EXPECT_EQ(image->IsRaycastLocationValid(right, nullptr), c.right) << c.threshold;
    }

    // A texture that keeps no pixels for scripts: an error naming why, and a hit.
    static_cast<::Texture2D*>(texture->m_CachedPtr)->SetIsReadable(false);
    image->set_alphaHitTestMinimumThreshold(0.5f);
    errors.clear();
    EXPECT_TRUE(image->IsRaycastLocationValid(left, nullptr));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("not readable"), std::string::npos) << errors[0];
}

TEST_F(ImageTest, AnImageWhoseSpriteHasNoTextureWaitsForItsAtlasAndIsRebuiltWhenItRegisters)
{
    ui::Image::TrackedImages()->Clear();   // the list is shared by every image of the process
    Sprite* sprite = MakeSprite({10, 10}); // no texture yet
    OpenImage* image = MakeImage(sprite, {10, 10});
    EXPECT_TRUE(image->get_tracked());
    ASSERT_GE(ui::Image::TrackedImages()->IndexOf(image), 0);
    NextFrame();
    EXPECT_FALSE(image->get_vertsDirty());
    image->set_enabled(false);
    EXPECT_EQ(ui::Image::TrackedImages()->IndexOf(image), -1);
    image->set_enabled(true);
    ASSERT_GE(ui::Image::TrackedImages()->IndexOf(image), 0);
    NextFrame();
    // An atlas that cannot bind the sprite leaves the image waiting.
    auto* atlas = vexrt::New<VexalEngine::U2D::SpriteAtlas>();
    auto* native = static_cast<::SpriteAtlas*>(ProduceObjectOfClass<::SpriteAtlas>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(native);
    Scripting::ConnectScriptingWrapperToObject(atlas, native);
    VexalEngine::U2D::SpriteAtlasManager::PostRegisteredAtlas(atlas);
    EXPECT_GE(ui::Image::TrackedImages()->IndexOf(image), 0);
    EXPECT_FALSE(image->get_vertsDirty());
    // Once the atlas packs the sprite, its registration rebuilds the image and drops it.
    native->AddPackedSprite(NativeOf(sprite), SpriteAtlasData{});
    VexalEngine::U2D::SpriteAtlasManager::PostRegisteredAtlas(atlas);
    EXPECT_EQ(ui::Image::TrackedImages()->IndexOf(image), -1);
    EXPECT_TRUE(image->get_vertsDirty());
    EXPECT_TRUE(image->get_materialDirty());
    EXPECT_TRUE(image->get_tracked()); // the flag stays set
}

TEST_F(ImageTest, TheAlphaTestOfASpriteWithoutItsTextureYetIsAHit)
{
    Sprite* sprite = MakeSprite({10, 10}); // its atlas is not loaded: no texture to read
    OpenImage* image = MakeImage(sprite, {10, 10});
    image->set_alphaHitTestMinimumThreshold(0.5f);
    const Vector2 centre = VexalEngine::RectTransformUtility::WorldToScreenPoint(nullptr, image->get_transform()->TransformPoint(Vector3{0, 0, 0}));
    EXPECT_TRUE(image->IsRaycastLocationValid(centre, nullptr));
}
} // namespace
} // namespace uitests
