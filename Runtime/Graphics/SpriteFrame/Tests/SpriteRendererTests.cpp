#include <cmath>
#include "Runtime/2D/ColliderTiling.h"
#include "Runtime/2D/SpriteRendererServices.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderHelpers.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRendererAnimationBinding.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRendererNodes.h"
#include "Runtime/Graphics/SpriteFrame/Tests/SpriteRendererTestSupport.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/RecordingAnimationModule.h"

// Keeps the tiling records its game object hears.
class TilingListener : public Vexal::Component
{
    VX_DECLARE_OBJECT(TilingListener, Vexal::Component)
public:
    TilingListener(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
    static std::vector<SpriteTilingProperty> heard;
};
std::vector<SpriteTilingProperty> TilingListener::heard;

namespace
{
void HearTiling(void*, int32_t, MessageData& data) { TilingListener::heard.push_back(*static_cast<const SpriteTilingProperty*>(data.pointerValue)); }
void RegisterTilingListener()
{
    GetMessageHandlerTable().RegisterHandler(TilingListener::GetTypeStatic(), kOnSpriteTilingPropertyChange, &HearTiling,
                                             &MessageParameterTypes::UnregisteredSpriteTiling);
}
} // namespace
VX_IMPLEMENT_OBJECT_OWN_RECORD(TilingListener, "SpriteTilingListener", 900301, kTypeFlagsNone, info.initCallback = &RegisterTilingListener);

namespace
{
void ExpectBox(const AABB& box, Vector3f center, Vector3f extent)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(box.center[i], center[i]) << "centre " << i;
        EXPECT_FLOAT_EQ(box.extent[i], extent[i]) << "extent " << i;
    }
}
} // namespace

TEST(SpriteRendererClass, RegisteredAsARendererOfTypeThree)
{
    const RuntimeTypeInfo* type = FindTypeByPersistentTypeID(212);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type, FindTypeByName("SpriteRenderer"));
    EXPECT_EQ(type->base, Renderer::GetTypeStatic());
}

TEST_F(SpriteRendererTest, DefaultsAndTheSpriteAsItsUser)
{
    SpriteRenderer& r = MakeRenderer("r", nullptr);
    EXPECT_EQ(r.GetRendererType(), uint32_t(kRendererSprite));
    EXPECT_EQ(r.GetCastShadows(), 0u);
    EXPECT_EQ(r.GetRendererData().flags & kRendererReceiveShadows, 0u);
    EXPECT_EQ(r.GetDrawMode(), kSpriteDrawModeSimple);
    EXPECT_EQ(r.GetSize(), Vector2f(1, 1));
    EXPECT_EQ(r.GetAdaptiveModeThreshold(), 0.5f);
    EXPECT_TRUE(SlicedSpriteRenderData::IsEntered(r.GetTiledRenderData()));

    // A sprite on a renderer without one gives it the sprite's size in units.
    Sprite& a = MakeSprite(32, 16, 8);
    Sprite& b = MakeSprite(16, 16, 8);
    r.SetSprite(a.GetInstanceID());
    EXPECT_EQ(r.GetSize(), Vector2f(4, 2));
    EXPECT_EQ(r.GetSprite(), &a);
    EXPECT_EQ(a.GetFirstUser(), static_cast<const SpriteUser*>(&r));
    EXPECT_TRUE(r.WasSpriteAssigned());
    ExpectBox(r.GetLocalAABB(), Vector3f(0, 0, 0), Vector3f(2, 1, 0.1f));

    // The same sprite again changes nothing; another one moves the renderer's membership but
    // keeps the size it has.
    r.SetSize(Vector2f(3, 3));
    r.SetSprite(a.GetInstanceID());
    EXPECT_EQ(r.GetSize(), Vector2f(3, 3));
    r.SetSprite(b.GetInstanceID());
    EXPECT_EQ(a.GetFirstUser(), nullptr);
    EXPECT_EQ(b.GetFirstUser(), static_cast<const SpriteUser*>(&r));
    EXPECT_EQ(r.GetSize(), Vector2f(3, 3));

    // A sprite going away leaves the renderer without one.
    Destroy(&b);
    EXPECT_EQ(r.GetSprite(), nullptr);
}

TEST_F(SpriteRendererTest, LocalBoundsOfTheDrawModes)
{
    Sprite& centred = MakeSprite(16, 16, 8);
    Sprite& corner = MakeSprite(16, 16, 8, Vector2f(0, 0));
    struct Case
    {
        const char* what;
        Sprite* sprite;
        int32_t mode;
        Vector2f size;
        bool flipX;
        Vector3f center, extent;
    } cases[] = {
        {"simple: the sprite's own", &centred, kSpriteDrawModeSimple, {5, 5}, false, {0, 0, 0}, {1, 1, 0.1f}},
        {"sliced about the pivot", &centred, kSpriteDrawModeSliced, {2, 1}, false, {0, 0, 0}, {1, 0.5f, 0.1f}},
        {"tiled from the corner", &corner, kSpriteDrawModeTiled, {2, 1}, false, {1, 0.5f, 0}, {1, 0.5f, 0.1f}},
        // flipX mirrors the box: x from -2 to 0.
        {"sliced flipped", &corner, kSpriteDrawModeSliced, {2, 1}, true, {-1, 0.5f, 0}, {1, 0.5f, 0.1f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SpriteRenderer& r = MakeRenderer(c.what, c.sprite);
        r.SetFlipX(c.flipX);
        r.SetSize(c.size);
        ExpectBox(r.CalculateLocalBounds(c.mode), c.center, c.extent);
    }
    SpriteRenderer& none = MakeRenderer("none", nullptr);
    ExpectBox(none.CalculateLocalBounds(kSpriteDrawModeSliced), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

TEST_F(SpriteRendererTest, ChangingTheDrawModeKeepsTheDrawnSize)
{
    // 3 x 1 units drawn simple; sliced at size (1, 1) the scale makes up the difference.
    Sprite& wide = MakeSprite(24, 8, 8);
    SpriteRenderer& r = MakeRenderer("wide", &wide);
    r.SetSize(Vector2f(1, 1));
    r.SetDrawMode(kSpriteDrawModeSliced);
    EXPECT_EQ(TransformOf(r).GetLocalScale(), Vector3f(3, 1, 1));

    // An axis whose new extent is 0 has no ratio: its scale stays.
    SpriteRenderer& flat = MakeRenderer("flat", &wide);
    flat.SetSize(Vector2f(0, 1));
    flat.SetDrawMode(kSpriteDrawModeTiled);
    const Vector3f scale = TransformOf(flat).GetLocalScale();
    EXPECT_EQ(scale.x, 1.0f);
    EXPECT_EQ(scale.y, 1.0f);
    EXPECT_TRUE(std::isfinite(scale.x));
}

TEST_F(SpriteRendererTest, TilingATightMeshWarnsThatItMayNotLookRight)
{
    Sprite& full = MakeSprite(16, 16, 8);
    Sprite& tight = MakeSprite(16, 16, 8);
    tight.GetRenderData().settingsRaw |= kSpriteSettingTightMesh;
    ScopedLogCapture log;
    MakeRenderer("full", &full).SetDrawMode(kSpriteDrawModeSliced);
    EXPECT_EQ(log.Count("Sprite Tiling might not appear correctly"), 0);
    SpriteRenderer& r = MakeRenderer("tight", &tight);
    r.SetDrawMode(kSpriteDrawModeTiled);
    EXPECT_EQ(log.Count("Sprite Tiling might not appear correctly because the Sprite used is not generated with Full Rect."), 1);
    r.SetDrawMode(kSpriteDrawModeTiled);
    EXPECT_EQ(log.Count("Sprite Tiling might not appear correctly"), 1) << "an unchanged mode does nothing";
}

TEST_F(SpriteRendererTest, PropertiesCarryTheTextureAndTheMaskInteraction)
{
    Sprite& s = MakeSprite(16, 8, 8);
    SpriteRenderer& r = MakeRenderer("r", &s);
    const FastPropertyName enabled = ResolveFastPropertyName("_MaskInteractionEnabled");
    const FastPropertyName texel = ResolveFastPropertyName("_MainTex_TexelSize");
    for (int32_t interaction : {0, 1, 2})
    {
        r.SetMaskInteraction(interaction);
        const ShaderPropertySheet* sheet = r.GetCustomProperties();
        ASSERT_NE(sheet, nullptr);
        const int index = sheet->FindPropertyIndex(enabled, kShaderPropFloat);
        ASSERT_GE(index, 0);
        EXPECT_EQ(sheet->GetFloat(index), interaction != 0 ? 1.0f : 0.0f) << interaction;
        const Vector4f t = sheet->GetVector(sheet->FindVectorPropertyIndex(texel));
        EXPECT_EQ(t, Vector4f(1.0f / 16, 1.0f / 8, 16, 8));
    }
    // The stencil state of an interaction comes from the current device; no other value has one.
    device.ClearLog();
    SpriteRenderer::GetMaskInteractionStencil(2);
    EXPECT_EQ(device.Count("CreateStencilState"), 1);
    EXPECT_EQ(SpriteRenderer::GetMaskInteractionStencil(3), nullptr);
    EXPECT_EQ(device.Count("CreateStencilState"), 1);
}

// A change between sprites of one texture (a flip-book's frames) leaves the renderer's sheet as
// it is, even while a render node still holds it; a sprite of another texture gives the
// renderer its own copy, with that texture.
TEST_F(SpriteRendererTest, ASpriteOfTheSameTextureLeavesTheSheetANodeHolds)
{
    Sprite& first = MakeSprite(16, 8, 8);
    Sprite& second = MakeSprite(16, 8, 8);
    second.GetRenderData().texture = first.GetRenderData().texture;
    Sprite& other = MakeSprite(32, 8, 8);
    SpriteRenderer& r = MakeRenderer("r", &first);
    ShaderPropertySheet* held = r.GetCustomProperties();
    ASSERT_NE(held, nullptr);
    held->AddRef();
    const uint32_t hash = held->GetContentHash();
    r.SetSprite(second.GetInstanceID());
    EXPECT_EQ(r.GetSprite(), &second);
    EXPECT_EQ(r.GetCustomProperties(), held);
    EXPECT_EQ(held->GetContentHash(), hash);
    r.SetSprite(other.GetInstanceID());
    const ShaderPropertySheet* own = r.GetCustomProperties();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, held);
    const int texture = own->FindTexturePropertyOffset(ResolveFastPropertyName("_MainTex"));
    ASSERT_GE(texture, 0);
    EXPECT_EQ(own->GetValueAt<TexturePropertyValue>(texture).textureID, other.GetRenderData().texture->GetTextureID());
    EXPECT_EQ(own->GetVector(own->FindVectorPropertyIndex(ResolveFastPropertyName("_MainTex_TexelSize"))), Vector4f(1.0f / 32, 1.0f / 8, 32, 8));
    EXPECT_NE(own->GetContentHash(), hash);
    held->Release();
}

TEST_F(SpriteRendererTest, TwoMaterialsAddNoNodeAndNameTheObject)
{
    Sprite& s = MakeSprite(16, 16, 8);
    SpriteRenderer& r = MakeRenderer("Two Materials", &s);
    r.SetMaterialCount(2);
    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.nodes.resize_initialized(1);
    PageAllocationCursor cursor;
    cursor.Begin(queue.pageAllocator);
    ScopedLogCapture log;
    EXPECT_EQ(r.AddAsRenderNode(queue, AddRenderNodeArgs{1.0f, 0, &cursor, nullptr}), -1);
    EXPECT_EQ(log.Count("Two Materials has more than 1 material attached to its SpriteRenderer."), 1);
    r.CheckConsistency();
    EXPECT_EQ(r.GetMaterialCount(), 1);
    EXPECT_EQ(r.AddAsRenderNode(queue, AddRenderNodeArgs{1.0f, 0, &cursor, nullptr}), 0);
    EXPECT_EQ(queue.nodes[0].drawKind, uint32_t(kSpriteNodeDrawAlone));
    EXPECT_EQ(queue.nodes[0].batchDrawCallback, nullptr);
    CleanupSpriteNode(queue, 0);
}

TEST_F(SpriteRendererTest, TheTiledRenderDataIsListedOnce)
{
    const int32_t before = SlicedSpriteRenderData::GetGlobalCount();
    SpriteRenderer& r = MakeRenderer("r", nullptr);
    EXPECT_EQ(SlicedSpriteRenderData::GetGlobalCount(), before + 1);
    ScopedLogCapture log;
    SlicedSpriteRenderData::Enter(const_cast<SlicedSpriteRenderData&>(r.GetTiledRenderData()));
    EXPECT_EQ(log.Count("Attempt to insert 9Slice RenderData twice"), 1);
    EXPECT_EQ(SlicedSpriteRenderData::GetGlobalCount(), before + 1) << "a second entry would dangle after destruction";
    DestroyOwned(r);
    EXPECT_EQ(SlicedSpriteRenderData::GetGlobalCount(), before);
}

TEST_F(SpriteRendererTest, SlicedRenderersDrawTheirOwnMeshOnceTheJobIsDone)
{
    // 16 x 16 pixels at 4 a unit, a 4-pixel border: nine quads at size (6, 4).
    Sprite& s = MakeSprite(16, 16, 4);
    s.SetBorder(Vector4f(4, 4, 4, 4));
    SpriteRenderer& r = MakeRenderer("sliced", &s);
    r.SetSize(Vector2f(6, 4));
    r.SetDrawMode(kSpriteDrawModeSliced);
    EXPECT_TRUE(r.IsTilingJobPending());
    // A job thread starts the job but cannot finish it.
    EXPECT_FALSE(r.PrepareForDraw(true));
    EXPECT_TRUE(r.PrepareForDraw(false));
    EXPECT_FALSE(r.IsTilingJobPending());
    const SpriteRenderData* drawn = r.GetRenderDataToDraw();
    EXPECT_EQ(drawn, &r.GetTiledRenderData());
    EXPECT_EQ(drawn->GetMesh().vertexData.GetVertexCount(), 36u);
    EXPECT_TRUE(drawn->HasGpuBuffers());
    EXPECT_TRUE(r.PrepareForDraw(true));

    // Simple mode draws the sprite's own data again.
    r.SetDrawMode(kSpriteDrawModeSimple);
    EXPECT_EQ(r.GetRenderDataToDraw(), &s.GetRenderData());
}

TEST_F(SpriteRendererTest, CollidersReadTheTiling)
{
    Sprite& s = MakeSprite(16, 16, 4, Vector2f(0, 0));
    s.SetBorder(Vector4f(4, 0, 8, 0));
    SpriteRenderer& r = MakeRenderer("tiled", &s);
    r.SetSize(Vector2f(6, 4));
    r.SetTileMode(1);
    r.SetDrawMode(kSpriteDrawModeTiled);
    ASSERT_TRUE(gSpriteRendererServices.IsInstalled());
    SpriteRendererTiling tiling;
    ASSERT_TRUE(QuerySpriteRendererTiling(r.GetGameObject(), tiling));
    EXPECT_EQ(tiling.sprite, &s);
    EXPECT_EQ(tiling.property.border, Vector4f(1, 0, 2, 0));
    EXPECT_EQ(tiling.property.oldSize, Vector2f(4, 4));
    EXPECT_EQ(tiling.property.newSize, Vector2f(6, 4));
    EXPECT_EQ(tiling.property.drawMode, kSpriteDrawModeTiled);
    EXPECT_TRUE(tiling.property.adaptiveTiling);
    SpriteRendererTiling none;
    EXPECT_FALSE(QuerySpriteRendererTiling(MakeGameObject("no renderer"), none));
}

TEST_F(SpriteRendererTest, TheGameObjectHearsOfEveryTilingChange)
{
    Sprite& s = MakeSprite(16, 16, 4, Vector2f(0.5f, 0));
    s.SetBorder(Vector4f(4, 0, 4, 0));
    GameObject& go = MakeGameObject("tiled");
    AddComponent<TilingListener>(go);
    SpriteRenderer& r = AddComponent<SpriteRenderer>(go);
    TilingListener::heard.clear();
    r.SetSprite(s.GetInstanceID());
    r.SetDrawMode(kSpriteDrawModeTiled);
    r.SetSize(Vector2f(8, 2));
    ASSERT_FALSE(TilingListener::heard.empty());
    const SpriteTilingProperty& last = TilingListener::heard.back();
    EXPECT_EQ(last.border, Vector4f(1, 0, 1, 0));
    EXPECT_EQ(last.pivot, Vector2f(0.5f, 0));
    EXPECT_EQ(last.oldSize, Vector2f(4, 4));
    EXPECT_EQ(last.newSize, Vector2f(8, 2));
    EXPECT_EQ(last.drawMode, kSpriteDrawModeTiled);
    EXPECT_FALSE(last.adaptiveTiling);
    EXPECT_EQ(last.adaptiveTilingThreshold, 0.5f);
}

// Whatever road a change of sprite takes (a drawable sprite, one without a texture, none),
// the renderer ends with that sprite's bounds and is due for the next renderer update.
TEST_F(SpriteRendererTest, ASpriteChangeLeavesItsBoundsAndMarksTheRenderer)
{
    Sprite& wide = MakeSprite(32, 16, 8);
    Sprite& square = MakeSprite(16, 16, 8);
    Sprite& bare = MakeSprite(48, 8, 8);
    bare.GetRenderData().texture = PPtr<Texture2D>();
    SpriteRenderer& r = MakeRenderer("r", &square);
    TransformOf(r).SetLocalPosition(Vector3f(3, 0, 0));
    RendererScene& scene = GetRendererScene();
    scene.UpdateAllRenderers();
    ASSERT_TRUE(r.IsInScene());
    struct Case
    {
        const char* name;
        Sprite* sprite;
        bool assigned;
        Vector3f extent;
    } cases[] = {{"wide", &wide, true, {2, 1, 0.1f}}, {"bare", &bare, false, {3, 0.5f, 0.1f}}, {"square", &square, true, {1, 1, 0.1f}}, {"none", nullptr, false, {0, 0, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetRendererUpdateTable().AdvanceRenderFrame();
        r.SetSprite(c.sprite != nullptr ? c.sprite->GetInstanceID() : 0);
        EXPECT_EQ(r.GetSprite(), c.sprite);
        EXPECT_EQ(r.WasSpriteAssigned(), c.assigned);
        ExpectBox(r.GetLocalAABB(), Vector3f(0, 0, 0), c.extent);
        scene.UpdateAllRenderers();
        ExpectBox(scene.GetBounds()[r.GetSceneHandle()], Vector3f(3, 0, 0), c.extent);
    }
}

// A game object that gains a listener hears the next sprite change; before, nothing is sent.
TEST_F(SpriteRendererTest, AListenerAddedLaterHearsTheNextSpriteChange)
{
    Sprite& a = MakeSprite(16, 16, 4);
    Sprite& b = MakeSprite(32, 16, 8);
    GameObject& go = MakeGameObject("late listener");
    SpriteRenderer& r = AddComponent<SpriteRenderer>(go);
    TilingListener::heard.clear();
    r.SetSprite(a.GetInstanceID());
    EXPECT_TRUE(TilingListener::heard.empty());
    AddComponent<TilingListener>(go);
    r.SetSprite(b.GetInstanceID());
    ASSERT_EQ(TilingListener::heard.size(), 1u);
    EXPECT_EQ(TilingListener::heard[0].oldSize, Vector2f(4, 2));
    EXPECT_EQ(TilingListener::heard[0].newSize, Vector2f(4, 4)) << "the size the first sprite gave";
}

TEST_F(SpriteRendererTest, RectTransformsAskForTheSpritesSizeAndBounds)
{
    Sprite& s = MakeSprite(32, 16, 8, Vector2f(0, 0));
    SpriteRenderer& r = MakeRenderer("r", nullptr);
    bool hasSprite = true;
    Vector2f size;
    Vector3f center, extents;
    ASSERT_TRUE(QuerySpriteRendererForRectTransform(r.GetGameObject(), hasSprite, size, center, extents));
    EXPECT_FALSE(hasSprite);
    r.SetSprite(s.GetInstanceID());
    ASSERT_TRUE(QuerySpriteRendererForRectTransform(r.GetGameObject(), hasSprite, size, center, extents));
    EXPECT_TRUE(hasSprite);
    EXPECT_EQ(size, Vector2f(4, 2));
    EXPECT_EQ(center, Vector3f(0, 0, 0));
    EXPECT_EQ(extents, Vector3f(2, 1, 0.1f));
    EXPECT_FALSE(QuerySpriteRendererForRectTransform(MakeGameObject("none"), hasSprite, size, center, extents));
}

// ---- animation ----

TEST_F(SpriteRendererTest, AnimationSwapsTheSpriteThroughItsBinding)
{
    // Without the animation module there is no binding (the test start-up has none).
    UnregisterSpriteRendererAnimationBinding();
    RegisterSpriteRendererAnimationBinding();
    EXPECT_EQ(GetSpriteRendererAnimationBinding(), nullptr);

    RecordingAnimationModule animation;
    ScopedSlotInstall<IAnimation> installed(gIAnimation, &animation);
    RegisterSpriteRendererAnimationBinding();
    ASSERT_NE(GetSpriteRendererAnimationBinding(), nullptr);
    ASSERT_EQ(animation.bindings.count(23), 1u);
    EXPECT_EQ(animation.types[23], SpriteRenderer::GetTypeStatic());
    const IAnimationBinding& binding = *animation.bindings[23];

    GenericBinding out;
    out.attribute = 7;
    EXPECT_FALSE(binding.GenerateBinding("m_Sprite", false, out)) << "a float curve";
    EXPECT_FALSE(binding.GenerateBinding("m_Color", true, out));
    EXPECT_TRUE(binding.GenerateBinding("m_Sprite", true, out));
    EXPECT_EQ(out.attribute, 0u);

    Sprite& a = MakeSprite(16, 16, 8);
    Sprite& b = MakeSprite(32, 16, 8);
    SpriteRenderer& r = MakeRenderer("animated", &a);
    r.SetSize(Vector2f(5, 5));
    BoundCurve value;
    EXPECT_EQ(binding.BindValue(r, out, value), Sprite::GetTypeStatic());
    EXPECT_EQ(binding.GetPPtrValue(value), a.GetInstanceID());
    binding.SetPPtrValue(value, b.GetInstanceID());
    EXPECT_EQ(r.GetSprite(), &b);
    EXPECT_EQ(binding.GetPPtrValue(value), b.GetInstanceID());
    EXPECT_EQ(r.GetSize(), Vector2f(5, 5));
    UnregisterSpriteRendererAnimationBinding();
    EXPECT_EQ(GetSpriteRendererAnimationBinding(), nullptr);
}

namespace
{
// An assets file holding a 16 x 8 sprite and its texture, neither in memory until asked for:
// how an unused-asset sweep between two scenes leaves them.
class SweptAssetsFile : public IPersistentManager
{
public:
    static constexpr int32_t kSpriteID = 900001, kTextureID = 900003;
    std::vector<int32_t> loads;
    std::vector<Object*> made;

    Object* LoadObject(int32_t id) override
    {
        if (id != kSpriteID && id != kTextureID)
            return nullptr;
        loads.push_back(id);
        Object* object = Object::Produce(Object::GetTypeStatic(), id == kSpriteID ? Sprite::GetTypeStatic() : Texture2D::GetTypeStatic(), id, kMemBaseObject, CreationMode::Default);
        object->SetIsPersistent(true);
        object->ResetToDefaults();
        object->InitAfterLoad(kInitAfterLoadInstantiate);
        made.push_back(object);
        if (id == kTextureID)
        {
            EXPECT_TRUE(static_cast<Texture2D*>(object)->InitTexture(16, 8, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
            return object;
        }
        Sprite& sprite = *static_cast<Sprite*>(object);
        sprite.SetRect(Rectf{0, 0, 16, 8});
        sprite.SetPixelsToUnits(8);
        sprite.SetPivot(Vector2f(0.5f, 0.5f));
        SpriteRenderData& rd = sprite.GetRenderData();
        rd.texture = PPtr<Texture2D>(kTextureID);
        rd.textureRect = Rectf{0, 0, 16, 8};
        rd.uvTransform = Vector4f(8, 8, 8, 4);
        return object;
    }
    Object* FindOrLoadObjectThreaded(int32_t id) override { return FindObjectInMap(id) ? FindObjectInMap(id) : LoadObject(id); }
    Object* FindLoadedOnLoadingThread(int32_t id) override { return FindObjectInMap(id); }
    bool IsObjectAvailable(int32_t id) override { return id == kSpriteID || id == kTextureID; }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    void InstanceIDToSerializedID(int32_t, SerializedObjectIdentifier&) override {}
    void SerializedIDToInstanceID(const SerializedObjectIdentifier&, int32_t& out) override { out = 0; }
    int32_t GetInstanceIDFromPathAndFileID(const char*, int64_t) override { return 0; }
    void LoadObjectsThreaded(const int32_t*, int32_t) override {}
    int32_t LoadFileCompletely(const char*) override { return 1; }
};
} // namespace

// Its objects outlive the renderers, which unlink from the sprite as they go.
class SweptSpriteTest : public SpriteRendererTest
{
protected:
    SweptAssetsFile file;
    void TearDown() override
    {
        SpriteRendererTest::TearDown();
        for (auto it = file.made.rbegin(); it != file.made.rend(); ++it)
        {
            (*it)->CleanupBeforeDestroy();
            DeleteObjectInternal(*it);
        }
    }
};

// A renderer naming a sprite that is on disk but not in memory loads it and the texture it
// names, and draws with that texture: a level reached through a menu whose sweep unloaded them.
TEST_F(SweptSpriteTest, ASweptSpriteAndItsTextureAreLoadedWhenTheRendererNamesThem)
{
    ScopedSlotInstall<IPersistentManager> installed(gPersistentManager, &file);
    SpriteRenderer& r = MakeRenderer("player", nullptr);
    r.SetSprite(SweptAssetsFile::kSpriteID);
    ASSERT_NE(r.GetSprite(), nullptr);
    EXPECT_EQ(r.GetSprite()->GetInstanceID(), SweptAssetsFile::kSpriteID);
    EXPECT_EQ(file.loads, (std::vector<int32_t>{SweptAssetsFile::kSpriteID, SweptAssetsFile::kTextureID}));
    const ShaderPropertySheet* sheet = r.GetCustomProperties();
    ASSERT_NE(sheet, nullptr);
    const Vector4f t = sheet->GetVector(sheet->FindVectorPropertyIndex(ResolveFastPropertyName("_MainTex_TexelSize")));
    EXPECT_EQ(t, Vector4f(1.0f / 16, 1.0f / 8, 16, 8));
}
