// Sprites, sprite renderers and atlases through their managed wrappers over the engine's natives.
#include "Managed/Engine/Sprite.h"
#include "Managed/Engine/SpriteAtlas.h"
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"

using namespace managedtests;

namespace
{
class SpriteOnEngineNatives : public EngineNativeTest
{
protected:
    static ::Sprite& NativeOf(VexalEngine::Sprite* sprite) { return *static_cast<::Sprite*>(sprite->GetCachedPtr()); }
};

TEST_F(SpriteOnEngineNatives, GeometryReadsTheSpritesFieldsWithThePivotInPixels)
{
    VexalEngine::Sprite* sprite = Bound<VexalEngine::Sprite, ::Sprite>();
    ::Sprite& native = NativeOf(sprite);
    native.SetRect(Rectf{4, 8, 64, 32});
    native.SetPivot(Vector2f(0.5f, 0.25f));
    native.SetBorder(Vector4f(10, 4, 6, 2));
    native.SetPixelsToUnits(32.0f);
    native.GetRenderData().textureRect = Rectf{1, 2, 64, 32};

    EXPECT_EQ(sprite->get_pivot().x, 32.0f);
    EXPECT_EQ(sprite->get_pivot().y, 8.0f);
    EXPECT_EQ(sprite->get_rect().y, 8.0f);
    EXPECT_EQ(sprite->get_rect().width, 64.0f);
    EXPECT_EQ(sprite->get_border().z, 6.0f);
    EXPECT_EQ(sprite->get_pixelsPerUnit(), 32.0f);
    EXPECT_EQ(sprite->get_textureRect().x, 1.0f);
    EXPECT_EQ(sprite->get_texture(), nullptr);
}

TEST_F(SpriteOnEngineNatives, PackingIsReadFromTheSettingsBits)
{
    VexalEngine::Sprite* sprite = Bound<VexalEngine::Sprite, ::Sprite>();
    uint32_t& settings = NativeOf(sprite).GetRenderData().settingsRaw;
    NativeOf(sprite).GetRenderData().textureRect = Rectf{1, 2, 3, 4};
    struct Case
    {
        uint32_t bits;
        bool packed;
        VexalEngine::SpritePackingMode mode;
        float rectWidth; // a tightly packed sprite has no rectangle
    };
    for (const Case& c : {Case{0, false, VexalEngine::SpritePackingMode::Tight, 3.0f}, Case{kSpriteSettingPacked, true, VexalEngine::SpritePackingMode::Tight, 0.0f},
                          Case{kSpriteSettingPacked | kSpriteSettingPackingMode | (3u << kSpriteSettingRotationShift), true,
                               VexalEngine::SpritePackingMode::Rectangle, 3.0f}})
    {
        settings = c.bits;
        EXPECT_EQ(sprite->get_packed(), c.packed) << c.bits;
        EXPECT_EQ(sprite->get_packingMode(), c.mode) << c.bits;
        EXPECT_EQ(sprite->get_textureRect().width, c.rectWidth) << c.bits;
    }
}

TEST_F(SpriteOnEngineNatives, RendererColourAndAtlasCallsTakeNullSprites)
{
    auto* renderer = Bound<VexalEngine::SpriteRenderer, ::SpriteRenderer>();
    renderer->set_color(VexalEngine::Color{0.25f, 0.5f, 0.75f, 0.5f});
    EXPECT_EQ(renderer->get_color().b, 0.75f);
    EXPECT_EQ(static_cast<::SpriteRenderer*>(renderer->GetCachedPtr())->GetColor().a, 0.5f);

    auto* atlas = Bound<VexalEngine::U2D::SpriteAtlas, ::SpriteAtlas>();
    EXPECT_FALSE(atlas->CanBindTo(nullptr));
    EXPECT_FALSE(atlas->CanBindTo(Bound<VexalEngine::Sprite, ::Sprite>())); // packs nothing
    EXPECT_EQ(RaisedBy([] { VexalEngine::U2D::SpriteAtlasManager::Register(nullptr); }), nullptr);
}

// The calls no managed member reaches yet, bound by signature as their wrappers will be.
namespace unwrapped
{
vexrt::InternalCall<void (*)(ScriptingObjectPtr, AABB*)> get_bounds{"VexalEngine.Sprite::get_bounds_Injected(VexalEngine.Bounds&)"};
vexrt::InternalCall<ScriptingObjectPtr (*)(ScriptingObjectPtr)> get_alphaTexture{"VexalEngine.Sprite::get_associatedAlphaSplitTexture()"};
vexrt::InternalCall<ScriptingArrayPtr (*)(ScriptingObjectPtr)> get_vertices{"VexalEngine.Sprite::get_vertices()"};
vexrt::InternalCall<ScriptingArrayPtr (*)(ScriptingObjectPtr)> get_triangles{"VexalEngine.Sprite::get_triangles()"};
vexrt::InternalCall<ScriptingArrayPtr (*)(ScriptingObjectPtr)> get_uv{"VexalEngine.Sprite::get_uv()"};
} // namespace unwrapped

TEST_F(SpriteOnEngineNatives, BoundsTexturesAndMeshCopiesOfASpriteWithoutMesh)
{
    VexalEngine::Sprite* sprite = Bound<VexalEngine::Sprite, ::Sprite>();
    NativeOf(sprite).SetRect(Rectf{0, 0, 64, 32});
    NativeOf(sprite).SetPixelsToUnits(16.0f);
    AABB bounds;
    unwrapped::get_bounds(sprite, &bounds);
    EXPECT_EQ(bounds.extent.x, 2.0f); // 64 pixels at 16 a unit, halved
    EXPECT_EQ(bounds.extent.y, 1.0f);
    EXPECT_EQ(unwrapped::get_alphaTexture(sprite), nullptr);
    for (auto* call : {&unwrapped::get_vertices, &unwrapped::get_triangles, &unwrapped::get_uv})
    {
        ScriptingArrayPtr copy = (*call)(sprite);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(GetScriptingArraySizeUInt32(copy), 0u);
    }
}
} // namespace
