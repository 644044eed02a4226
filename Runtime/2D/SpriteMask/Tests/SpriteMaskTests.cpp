#include "Runtime/2D/SpriteMask/SpriteMask.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/SpriteFrame/Tests/SpriteRendererTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"

namespace
{
class SpriteMaskTest : public SpriteRendererTest
{
protected:
    TagManager* tags = nullptr;
    Object* previousTags = nullptr;

    // Sorting layers "Back" (value -1, ID 11), "Default" (0), "Front" (1, ID 22), "Top" (2, ID 33).
    void SetUp() override
    {
        SpriteRendererTest::SetUp();
        previousTags = GetGlobalManagerPtr(kTagManagerSlot);
        tags = CreateObjectFromCode<TagManager>();
        dynamic_array<SortingLayerEntry> layers(kMemTempAlloc);
        layers.push_back(SortingLayerEntry{core::string("Back"), 11});
        layers.push_back(SortingLayerEntry{core::string("Default"), 0});
        layers.push_back(SortingLayerEntry{core::string("Front"), 22});
        layers.push_back(SortingLayerEntry{core::string("Top"), 33});
        tags->ApplyStoredSortingLayers(&layers);
        SetGlobalManager(kTagManagerSlot, tags);
    }
    void TearDown() override
    {
        SpriteRendererTest::TearDown();
        SetGlobalManager(kTagManagerSlot, previousTags);
        DeleteObjectInternal(tags);
    }
    SpriteMask& MakeMask(const char* name, Sprite* sprite)
    {
        SpriteMask& mask = AddComponent<SpriteMask>(MakeGameObject(name));
        if (sprite != nullptr)
            mask.SetSprite(sprite->GetInstanceID());
        return mask;
    }
};
} // namespace

TEST(SpriteMaskClass, RegisteredAsARendererOfTypeNine)
{
    const RuntimeTypeInfo* type = FindTypeByPersistentTypeID(331);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type, FindTypeByName("SpriteMask"));
    EXPECT_EQ(type->base, Renderer::GetTypeStatic());
}

TEST_F(SpriteMaskTest, WithoutACustomRangeTheMaskSpansItsWholeScope)
{
    SpriteMask& mask = MakeMask("m", nullptr);
    EXPECT_EQ(mask.GetRendererType(), uint32_t(kRendererSpriteMask));
    EXPECT_EQ(mask.GetAlphaCutoff(), 0.2f);
    EXPECT_EQ(mask.GetSortingGroupEntryCount(), 2);
    mask.UpdateSortingKey();
    EXPECT_EQ(mask.GetSortingEntry(SpriteMask::kBack), 0xFFFFF00000000000ull);
    EXPECT_EQ(mask.GetSortingEntry(SpriteMask::kFront), 0xFFFFF000FFFFFFFFull);
    EXPECT_EQ(mask.GetSortingGroupID(SpriteMask::kFront), 0xFFFFFu);

    mask.SetCustomRangeActive(true);
    mask.SetSortingLayerID(SpriteMask::kFront, 33);
    mask.SetSortingOrder(SpriteMask::kFront, 7);
    EXPECT_EQ(uint32_t(mask.GetSortingEntry(SpriteMask::kFront)), SpriteMaskSortKey(2, 7));
    EXPECT_EQ(uint32_t(mask.GetSortingEntry(SpriteMask::kBack)), SpriteMaskSortKey(0, 0));
    EXPECT_EQ(SpriteMaskSortKey(2, 7), ((2u + 32768u) << 16) | (7u + 32768u));
}

TEST_F(SpriteMaskTest, TheBackNeverSortsAfterTheFront)
{
    SpriteMask& mask = MakeMask("m", nullptr);
    mask.SetCustomRangeActive(true);
    // Front layer value 1, order -5; back layer value 2: the back comes down to layer 1, then
    // its order to at most -5.
    mask.SetSortingLayerID(SpriteMask::kFront, 22);
    mask.SetSortingOrder(SpriteMask::kFront, -5);
    mask.SetSortingLayerID(SpriteMask::kBack, 33);
    EXPECT_EQ(mask.GetBackSortingLayer(), 1);
    EXPECT_EQ(mask.GetFrontSortingLayer(), 1);
    EXPECT_LE(mask.GetBackSortingOrder(), -5);
    EXPECT_LE(uint32_t(mask.GetSortingEntry(SpriteMask::kBack)), uint32_t(mask.GetSortingEntry(SpriteMask::kFront)));

    // An ID the tag manager does not know changes nothing.
    ScopedLogCapture log;
    mask.SetSortingLayerID(SpriteMask::kFront, 99);
    EXPECT_EQ(log.Count("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list). UniqueID : 99 "
                        "Node : 1"),
              1);
    EXPECT_EQ(mask.GetFrontSortingLayer(), 1);

    mask.SetAlphaCutoff(1.5f);
    mask.CheckConsistency();
    EXPECT_EQ(mask.GetAlphaCutoff(), 1.0f);
}

TEST_F(SpriteMaskTest, ASwappedSpriteMovesTheMaskAndItsBounds)
{
    Sprite& a = MakeSprite(16, 16, 8);
    Sprite& b = MakeSprite(32, 16, 8);
    SpriteMask& mask = MakeMask("m", &a);
    EXPECT_EQ(a.GetFirstUser(), static_cast<const SpriteUser*>(&mask));
    EXPECT_EQ(mask.GetTransformInfo().localAABB.extent, Vector3f(1, 1, 0.1f));
    mask.SetSprite(b.GetInstanceID());
    EXPECT_EQ(a.GetFirstUser(), nullptr);
    EXPECT_EQ(b.GetFirstUser(), static_cast<const SpriteUser*>(&mask));
    EXPECT_EQ(mask.GetTransformInfo().localAABB.extent, Vector3f(2, 1, 0.1f));
    const FastPropertyName cutoff = ResolveFastPropertyName("_Cutoff");
    const ShaderPropertySheet* sheet = mask.GetCustomProperties();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetFloat(sheet->FindPropertyIndex(cutoff, kShaderPropFloat)), 0.2f);
}

TEST_F(SpriteMaskTest, TwoNodesRaiseAndLowerTheStencilAroundTheMaskedRange)
{
    Sprite& s = MakeSprite(16, 16, 8, Vector2f(0, 0));
    SpriteMask& mask = MakeMask("m", &s);
    mask.SetSpriteSortPoint(1);
    mask.UpdateSortingKey();
    SpriteMask& empty = MakeMask("no sprite", nullptr);

    const int32_t handles[2] = {mask.GetSceneHandle(), empty.GetSceneHandle()};
    IndexList lists[kPrepareRenderNodeListCount];
    RendererCullData cullData[kPrepareRenderNodeListCount] = {};
    lists[kDynamicRenderers] = IndexList(const_cast<int32_t*>(handles), 2, 2);
    cullData[kDynamicRenderers] = RendererCullData{GetRendererScene().GetBounds(), GetRendererScene().GetNodes(), GetRendererScene().GetRendererCount()};
    RenderNodeQueue queue(kMemTempJobAlloc);
    RenderNodePrepareHeader* h = PrepareRenderNodesBegin(queue, lists, cullData, nullptr, 0, 0, nullptr);
    ASSERT_NE(h, nullptr);
    PrepareRenderNodesEnd(h, nullptr, 0);
    // Two nodes for one visible mask (a job thread defers them all), none without a sprite.
    ASSERT_EQ(queue.nodeCount, 2);
    EXPECT_EQ(queue.nodes[0].rendererData.sortingKey, 0u) << "the back opens before everything";
    EXPECT_EQ(queue.nodes[1].rendererData.sortingKey, 0xFFFFFFFFu) << "the front closes after everything";
    EXPECT_EQ(queue.nodes[0].rendererData.sortingGroupWord, 0xFFFFF000u);
    EXPECT_EQ(queue.nodes[0].batchDrawCallback, nullptr);
    // Sort point pivot: both boxes are around the sprite's pivot.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(queue.nodes[i].transform.localAABB.extent, Vector3f(2, 2, 0.1f));

    device.ClearLog();
    const MeshNodePass pass{(1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0)};
    for (int i = 0; i < 2; ++i)
        queue.nodes[i].drawCallback(queue.nodes[i], 0, const_cast<MeshNodePass*>(&pass));
    EXPECT_EQ(device.Table({"SetStencilState", "DrawBuffers"}).size(), 4u);
    EXPECT_EQ(device.Count("DrawBuffers"), 2);
    for (const GfxCall& call : device.Calls())
        if (call.name == "SetStencilState")
        {
            EXPECT_EQ(call.args[1], "0") << "masks write with reference 0";
        }
    EXPECT_EQ(s.GetRenderData().GetMesh().refCount.load(), 3);
    for (int i = 0; i < 2; ++i)
        queue.nodes[i].cleanupCallback(queue, uint32_t(i));
    EXPECT_EQ(s.GetRenderData().GetMesh().refCount.load(), 1);
}

// On a device that draws, graphics start makes the masks' material at once (only a device that
// draws nothing puts it off), over the mapper's mask shader.
TEST_F(SpriteMaskTest, OnADeviceThatDrawsGraphicsStartMakesTheMaskMaterial)
{
    // The recording device stands for one that draws.
    struct DrawingDevice : RecordingGfxDevice
    {
        DrawingDevice() { m_Renderer = kGfxRendererOpenGLES3x; }
    } drawing;
    GfxDevice* previousReal = GetUncheckedRealGfxDevice();
    SetRealGfxDevice(&drawing);
    ASSERT_FALSE(GfxDeviceDrawsNothing());
    Object* previousMapper = GetGlobalManagerPtr(kScriptMapperSlot);
    auto* mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::GetTypeStatic(), ScriptMapper::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
    ASSERT_NE(mapper, nullptr);
    SetGlobalManager(kScriptMapperSlot, mapper);
    auto* shader = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(shader->GetParsedForm(), nullptr);
    shader->GetParsedForm()->m_Name = "Sprites/Mask";
    mapper->AddShader(shader, "Sprites/Mask");

    SpriteMask::InitializeGraphics();
    auto* material = dynamic_cast<Material*>(Object::IDToPointer(SpriteMask::GetMaskMaterial()));
    ASSERT_NE(material, nullptr) << "made at graphics start";
    EXPECT_EQ(material->GetShader(), shader);
    SetRealGfxDevice(previousReal);
    EXPECT_EQ(SpriteMask::GetMaskMaterial(), material->GetInstanceID()) << "asked again, the same";

    SetGlobalManager(kScriptMapperSlot, previousMapper);
    DeleteObjectInternal(material);
    DeleteObjectInternal(mapper);
    DeleteObjectInternal(shader);
}
