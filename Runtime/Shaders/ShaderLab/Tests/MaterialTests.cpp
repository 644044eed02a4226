#include <cstring>
#include <string>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/ScriptableRenderPipelineService.h"
#include "Runtime/GfxDevice/ImmediateModePassCache.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Graphics/TextureClasses/GraphicsFormatBindings.h"
#include "Runtime/Shaders/ShaderLab/MaterialBindings.h"
#include "Runtime/Shaders/ShaderLab/PassApplication.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabProgram.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"

namespace
{
class MaterialTest : public ShaderSystemTest
{
protected:
    // "Test/Lit": _Color (white), _Glossiness 0.5 and _ZWrite 1 bound to the pass's depth write.
    Shader* LitShader()
    {
        Shader* s = NewShader("Test/Lit");
        AddProperty(s, "_Color", kSerializedPropertyColor, 1, 1, 1, 1);
        AddProperty(s, "_Glossiness", kSerializedPropertyFloat, 0.5f);
        AddProperty(s, "_ZWrite", kSerializedPropertyFloat, 1.0f);
        SerializedPass& pass = AddPass(s, "Base");
        AddVariant(pass, 1, "FOG_LINEAR");
        Bind(pass.m_State.zWrite, "_ZWrite");
        Parse(s);
        return s;
    }
    Material* Made(Material* m)
    {
        made.push_back(m);
        return m;
    }
    static Material* Blank()
    {
        return static_cast<Material*>(Object::Produce(Material::GetTypeStatic(), Material::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
    }
};
} // namespace

TEST_F(MaterialTest, ANewMaterialHasTheDefaults)
{
    Material* m = Made(Material::Produce());
    EXPECT_EQ(m->GetCustomRenderQueue(), -1);
    EXPECT_EQ(m->GetLightmapFlags(), 4u);
    EXPECT_FALSE(m->GetEnableInstancingVariants());
    EXPECT_FALSE(m->GetDoubleSidedGI());
    EXPECT_EQ(m->GetShaderInstanceID(), 0);
    ASSERT_NE(m->GetSharedMaterialData(), nullptr);
    EXPECT_EQ(m->GetSharedMaterialData()->GetRefCount(), 1);
}

TEST_F(MaterialTest, BuildingTakesTheShaderDefaultsAndTheSavedValues)
{
    Shader* s = LitShader();
    Material* m = Made(Material::CreateMaterial(s, 0));
    EXPECT_STREQ(m->GetName(), "Test/Lit");
    EXPECT_FLOAT_EQ(m->GetFloat(Property("_Glossiness")), 0.5f);
    EXPECT_EQ(m->GetSavedProperties().m_Floats.count(Property("_Glossiness")), 1u) << "the defaults join the saved properties";
    EXPECT_EQ(m->GetSavedProperties().m_Colors.count(Property("_Color")), 1u);

    // A texture joins as an environment of the identity scale and offset; its companions are
    // no colours of their own.
    Shader* textured = NewShader("Test/Textured");
    AddProperty(textured, "_MainTex", kSerializedPropertyTexture, 0);
    AddPass(textured, "Base");
    Parse(textured);
    const SavedProperties& saved = Made(Material::CreateMaterial(textured, 0))->GetSavedProperties();
    ASSERT_EQ(saved.m_TexEnvs.count(Property("_MainTex")), 1u);
    EXPECT_EQ(saved.m_TexEnvs.at(Property("_MainTex")).m_Scale, Vector2f(1, 1));
    EXPECT_EQ(saved.m_TexEnvs.at(Property("_MainTex")).m_Offset, Vector2f(0, 0));
    EXPECT_EQ(saved.m_Colors.size(), 0u) << "no _ST, _TexelSize or _HDR colour";

    // A value the saved properties lack changes the sheet only.
    m->SetFloat(Property("_Unsaved"), 3.0f);
    EXPECT_FLOAT_EQ(m->GetFloat(Property("_Unsaved")), 3.0f);
    EXPECT_EQ(m->GetSavedProperties().m_Floats.count(Property("_Unsaved")), 0u);
    m->SetFloat(Property("_Glossiness"), 0.75f);
    EXPECT_FLOAT_EQ(m->GetSavedProperties().m_Floats.at(Property("_Glossiness")), 0.75f);
}

TEST_F(MaterialTest, AHeldSharedDataIsCopiedBeforeAChange)
{
    Material* m = Made(Material::CreateMaterial(LitShader(), 0));
    SharedMaterialData* held = m->AcquireSharedMaterialData();
    ASSERT_EQ(held->GetRefCount(), 2);
    const int index = held->properties.FindPropertyIndex(Property("_Color"), kShaderPropVector);
    ASSERT_GE(index, 0);

    m->SetColor(Property("_Color"), ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    EXPECT_NE(m->GetSharedMaterialData(), held) << "the material works on a private copy";
    EXPECT_EQ(held->GetRefCount(), 1) << "the material let go of the old data";
    EXPECT_EQ(held->properties.GetVector(index), Vector4f(1, 1, 1, 1)) << "the holder sees the data it took";
    EXPECT_EQ(m->GetColor(Property("_Color")), ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    held->Release();

    // Unheld data is changed in place.
    const SharedMaterialData* own = m->GetSharedMaterialData();
    m->SetColor(Property("_Color"), ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(m->GetSharedMaterialData(), own);
}

TEST_F(MaterialTest, KeywordsAreKeptSortedAndAnEnabledOneChangesNothing)
{
    Material* m = Made(Material::CreateMaterial(LitShader(), 0));
    m->EnableKeyword("_EMISSION");
    m->EnableKeyword("FOG_LINEAR");
    EXPECT_EQ(std::string(m->GetShaderKeywords().c_str()), "FOG_LINEAR _EMISSION");
    EXPECT_TRUE(m->IsKeywordEnabled("FOG_LINEAR"));
    EXPECT_FALSE(m->IsSharedMaterialDataReady()) << "keywords make the state stale";
    SharedMaterialData* data = m->AcquireSharedMaterialData();
    data->Release();
    EXPECT_TRUE(m->IsSharedMaterialDataReady());
    m->EnableKeyword("FOG_LINEAR");
    EXPECT_TRUE(m->IsSharedMaterialDataReady()) << "an enabled keyword changes nothing";
    m->DisableKeyword("_EMISSION");
    EXPECT_EQ(std::string(m->GetShaderKeywords().c_str()), "FOG_LINEAR");
}

TEST_F(MaterialTest, SetShaderResetsTheQueueAndDropsRenderTypeButKeepsKeywords)
{
    Shader* s = LitShader();
    Material* m = Made(Material::CreateMaterial(s, 0));
    const ShaderTag renderType = ShaderTagRegistry::Intern("RenderType"), queue = ShaderTagRegistry::Intern("Queue");
    m->SetTagOverride(renderType, ShaderTagRegistry::Intern("Transparent"));
    m->SetTagOverride(queue, ShaderTagRegistry::Intern("Overlay"));
    m->SetCustomRenderQueue(3000);
    m->EnableKeyword("FOG_LINEAR");
    m->SetShader(s);
    EXPECT_EQ(m->GetCustomRenderQueue(), -1);
    const auto& overrides = m->GetSharedMaterialData()->tagOverrides;
    ASSERT_EQ(overrides.size(), 1u);
    EXPECT_EQ(overrides[0].first, queue);
    EXPECT_EQ(std::string(m->GetShaderKeywords().c_str()), "FOG_LINEAR");
    EXPECT_TRUE(m->GetSharedMaterialData()->keywords.IsEnabled(ShaderKeywordRegistry::RegisterUserKeyword("FOG_LINEAR")));
}

TEST_F(MaterialTest, MissingPropertiesAreErrorsOnlyWithAUsableShader)
{
    Material* m = Made(Material::CreateMaterial(LitShader(), 0));
    EXPECT_EQ(m->GetColor(Property("_Nope")), ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(CountLogged("Material doesn't have a color property '_Nope'"), 1);
    EXPECT_FLOAT_EQ(m->GetFloat(Property("_Nope")), 0.0f);
    EXPECT_EQ(CountLogged("Material doesn't have a float or range property '_Nope'"), 1);
    EXPECT_EQ(m->GetTextureScaleAndOffset(Property("_NoTex")), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(CountLogged("Material doesn't have a texture property '_NoTex'"), 1);

    Material* unassigned = Made(Material::Produce());
    unassigned->GetColor(Property("_Other"));
    EXPECT_EQ(CountLogged("_Other"), 0);
}

TEST_F(MaterialTest, AnInstanceForARendererIsMadeOnce)
{
    Material* m = Made(Material::CreateMaterial(LitShader(), 0));
    m->EnableKeyword("FOG_LINEAR");
    Material* renderer = Made(Material::Produce()); // any object stands for the renderer
    Material* instance = Made(Material::GetInstanceForRenderer(m, *renderer));
    ASSERT_NE(instance, m);
    EXPECT_STREQ(instance->GetName(), "Test/Lit (Instance)");
    EXPECT_EQ(instance->GetOwnerRendererID(), renderer->GetInstanceID());
    EXPECT_EQ(instance->GetSharedMaterialData()->ownerMaterialID, instance->GetInstanceID());
    EXPECT_EQ(std::string(instance->GetShaderKeywords().c_str()), "FOG_LINEAR");
    EXPECT_EQ(Material::GetInstanceForRenderer(instance, *renderer), instance);
}

namespace
{
// A pipeline asset's stand-in that answers one default material.
struct AnsweringPipeline : IScriptableRenderPipeline
{
    int32_t material = 0;
    bool IsActive() override { return false; }
    void RenderCameras(const dynamic_array<Camera*>&) override {}
    int32_t GetDefaultMaterialID(int32_t kind) override { return kind == kDefaultMaterial ? material : 0; }
};
} // namespace

TEST_F(MaterialTest, TheDefaultMaterialIsThePipelinesWhenItAnswersWithAMaterial)
{
    Material* standard = Made(Material::GetStandardMaterial());
    AnsweringPipeline pipeline;
    ScopedSlotInstall<IScriptableRenderPipeline> install(gScriptableRenderPipeline, &pipeline);
    EXPECT_EQ(Material::GetDefaultMaterial(), standard) << "no answer";
    Material* own = Made(Material::CreateMaterial(LitShader(), 0));
    pipeline.material = own->GetInstanceID();
    EXPECT_EQ(Material::GetDefaultMaterial(), own);
    pipeline.material = own->GetShaderInstanceID();
    EXPECT_EQ(Material::GetDefaultMaterial(), standard) << "an answer that is no material";
}

TEST_F(MaterialTest, SetPassAppliesTheMaterialKeywordsAndRestoresTheContext)
{
    Shader* s = LitShader();
    Material* m = Made(Material::CreateMaterial(s, 0));
    m->EnableKeyword("FOG_LINEAR");
    ShaderStateContext context;
    context.keywords = Set("SHADOWS_SCREEN");
    const ShaderKeywordSet before = context.keywords;
    EXPECT_EQ(m->SetPass(1, context, 0), 0xFFFFFFFFu) << "pass index out of range";
    EXPECT_EQ(m->SetPass(0, context, 1), 0xFFFFFFFFu) << "sub-shader index out of range";
    EXPECT_EQ(device.Count("AddSetPassCallStat"), 0);

    EXPECT_NE(m->SetPass(0, context, 0), 0xFFFFFFFFu);
    EXPECT_EQ(context.keywords, before);
    ShaderLabProgram& vertex = *s->GetShaderLabShader()->subShaders[0]->passes[0]->state.programs[1];
    ShaderLabSubProgram* fog = vertex.FindBestVariant(Set("FOG_LINEAR"));
    ASSERT_NE(fog, nullptr);
    EXPECT_NE(fog->GetGpuProgram(), nullptr) << "the material's keyword chose the variant";
}

TEST_F(MaterialTest, AStatePropertyChangeGivesANewKeyAndStateObjects)
{
    Shader* s = LitShader();
    Material* m = Made(Material::CreateMaterial(s, 0));
    const uint32_t first = m->GetSharedMaterialData()->stateKey;
    EXPECT_NE(first, 0u);
    m->SetFloat(Property("_Glossiness"), 0.1f);
    EXPECT_TRUE(m->IsSharedMaterialDataReady()) << "not a state property";
    m->SetFloat(Property("_ZWrite"), 0.0f);
    EXPECT_FALSE(m->IsSharedMaterialDataReady());
    SharedMaterialData* data = m->AcquireSharedMaterialData();
    EXPECT_NE(data->stateKey, first);
    const auto& objects = static_cast<ShaderLabPassRenderState*>(s->GetShaderLabShader()->subShaders[0]->passes[0]->state.renderState)->objects;
    ASSERT_EQ(objects.size(), 3u) << "key 0 at load, then the material's two keys";
    EXPECT_EQ(objects[2].key, data->stateKey);
    data->Release();
}

TEST_F(MaterialTest, DestroyingTheShaderLeavesMaterialsWithoutIt)
{
    Shader* s = LitShader();
    Material* m = Made(Material::CreateMaterial(s, 0));
    ASSERT_EQ(m->GetSharedMaterialData()->shader, s);
    s->CleanupBeforeDestroy();
    EXPECT_EQ(m->GetSharedMaterialData()->shader, nullptr) << "no error shader was ever loaded";
}

TEST_F(MaterialTest, AVersion6MaterialLaidOutByHandReadsAndWritesBackByteExact)
{
    // Registered in another order than the names sort, so the write must sort by name.
    for (const char* name : {"_MainTex", "_Glossiness", "_Cutoff", "_Color"})
        Property(name);
    HandLaidBytes b;
    b.Text("Mat");
    b.U32(0).U32(0).U32(0);                                          // m_Shader: file 0, path 0
    b.Text("FOG_LINEAR _EMISSION");                                  // m_ShaderKeywords
    b.U32(4).U8(1).U8(0).Align();                                    // lightmap flags, instancing, double-sided GI
    b.U32(3000);                                                     // m_CustomRenderQueue
    b.U32(2).Text("RenderType").Text("Opaque").Text("Zed").Text(""); // stringTagMap
    b.U32(1).Text("Outline").Align();                                // disabledShaderPasses (a name no built-in tag spells otherwise)
    b.U32(1).Text("_MainTex").U32(0).U32(0).U32(0).F32(2).F32(3).F32(0.5f).F32(0.25f);
    b.U32(2).Text("_Cutoff").F32(0.5f).Text("_Glossiness").F32(0.25f);
    b.U32(1).Text("_Color").F32(1).F32(0).F32(0).F32(1);

    Material* m = Made(Blank());
    ASSERT_EQ(ReadDirectBytes(*m, b.data.data(), b.data.size()), b.data.size());
    EXPECT_STREQ(m->GetName(), "Mat");
    EXPECT_EQ(std::string(m->GetShaderKeywords().c_str()), "FOG_LINEAR _EMISSION");
    EXPECT_EQ(m->GetLightmapFlags(), 4u);
    EXPECT_TRUE(m->GetEnableInstancingVariants());
    EXPECT_EQ(m->GetCustomRenderQueue(), 3000);
    const SharedMaterialData& data = *m->GetSharedMaterialData();
    ASSERT_EQ(data.tagOverrides.size(), 2u);
    for (const auto& [key, value] : data.tagOverrides)
        EXPECT_EQ(value, key == ShaderTagRegistry::Intern("Zed") ? 0 : ShaderTagRegistry::Intern("Opaque")) << "an empty value is kept as 0";
    ASSERT_EQ(data.disabledPasses.size(), 1u);
    EXPECT_EQ(data.disabledPasses[0], ShaderTagRegistry::Intern("OUTLINE")) << "tags ignore case";
    const SavedProperties& saved = m->GetSavedProperties();
    EXPECT_EQ(saved.m_TexEnvs.at(Property("_MainTex")).m_Scale, Vector2f(2, 3));
    EXPECT_EQ(saved.m_TexEnvs.at(Property("_MainTex")).m_Offset, Vector2f(0.5f, 0.25f));
    EXPECT_FLOAT_EQ(saved.m_Floats.at(Property("_Glossiness")), 0.25f);
    EXPECT_EQ(saved.m_Colors.at(Property("_Color")), ColorRGBAf(1, 0, 0, 1));

    ExpectBytes(*m, b);
}

TEST_F(MaterialTest, AVersion3MaterialLoadsWithoutItsStoredKeywords)
{
    HandLaidBytes b;
    b.Text("Old").U32(0).U32(0).U32(0).Text("FOG_LINEAR").U32(4).U8(0).U8(0).Align().U32(0xFFFFFFFFu);
    b.U32(0).U32(0).Align();
    b.U32(0).U32(0).U32(0);
    for (const int16_t version : {int16_t(3), int16_t(4)})
    {
        Material* layout = Made(Blank());
        TypeTree tree;
        BuildTypeTree(*layout, tree);
        tree.GetNode(0).m_Version = version;
        Material* m = Made(Blank());
        ReadConverting(*m, tree, b.data.data(), b.data.size());
        EXPECT_EQ(std::string(m->GetShaderKeywords().c_str()), version == 3 ? "" : "FOG_LINEAR") << version;
        EXPECT_EQ(m->GetCustomRenderQueue(), -1) << version;
    }
}

TEST_F(MaterialTest, TheFirstOfTwoEqualPropertyNamesWins)
{
    HandLaidBytes b;
    b.Text("Twice").U32(0).U32(0).U32(0).Text("").U32(4).U8(0).U8(0).Align().U32(0xFFFFFFFFu);
    b.U32(0).U32(0).Align();
    b.U32(0).U32(2).Text("_Cutoff").F32(0.5f).Text("_Cutoff").F32(0.9f).U32(0);
    Material* m = Made(Blank());
    ASSERT_EQ(ReadDirectBytes(*m, b.data.data(), b.data.size()), b.data.size());
    ASSERT_EQ(m->GetSavedProperties().m_Floats.size(), 1u);
    EXPECT_FLOAT_EQ(m->GetSavedProperties().m_Floats.at(Property("_Cutoff")), 0.5f);
}

namespace
{
// The material behind a fresh managed wrapper, or null.
Material* BoundMaterial(ScriptingObjectPtr wrapper) { return static_cast<Material*>(GetCachedPtrFromScriptingWrapper(wrapper)); }
} // namespace

TEST_F(MaterialTest, ScriptSetPassRefusesPassesOutsideTheShaderAndRecordsTheAppliedOne)
{
    const bool madeContext = ShaderStateContext::GetGlobal() == nullptr;
    if (madeContext)
        ShaderStateContext::CreateGlobal();
    Shader* s = LitShader();
    Material* m = Made(Material::CreateMaterial(s, 0));
    m->SetName("Glass");
    ScriptingObjectPtr self = Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineObject>(), m);
    GetImmediateModePassCache() = ImmediateModePassCache{};
    for (const int32_t pass : {-1, 1})
    {
        EXPECT_EQ(MaterialBindings::SetPass(self, pass), 0);
        EXPECT_EQ(CountLogged("Trying to access pass " + std::to_string(pass) + ", but material 'Glass' subshader (0) has only 1 valid passes."), 1);
    }
    EXPECT_EQ(GetImmediateModePassCache().shaderInstanceID, 0) << "a refused pass records nothing";
    EXPECT_EQ(device.Count("AddSetPassCallStat"), 0);

    {
        // A pass the quality level excludes is refused without a message.
        ScopedSlotInstall<PassUsableAtQualityFunction> refuse(gPassUsableAtQuality, [](const Material&, int32_t) { return false; });
        EXPECT_EQ(MaterialBindings::SetPass(self, 0), 0);
        EXPECT_EQ(device.Count("AddSetPassCallStat"), 0);
    }
    EXPECT_EQ(MaterialBindings::SetPass(self, 0), 1);
    EXPECT_EQ(GetImmediateModePassCache().shaderInstanceID, s->GetInstanceID());
    EXPECT_NE(GetImmediateModePassCache().passResult, -1);
    GetImmediateModePassCache() = ImmediateModePassCache{};
    if (madeContext)
        ShaderStateContext::DestroyGlobal();
}

TEST_F(MaterialTest, ScriptCreationBindsANewMaterialEveryWay)
{
    Shader* s = LitShader();
    ScriptingObjectPtr withShader = vexrt::New<fakeengine::EngineObject>();
    MaterialBindings::CreateWithShader(withShader, Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineObject>(), s));
    Material* first = Made(BoundMaterial(withShader));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetShader(), s);
    EXPECT_STREQ(first->GetName(), "Test/Lit");
    first->SetFloat(Property("_Glossiness"), 0.25f);

    ScriptingObjectPtr copy = vexrt::New<fakeengine::EngineObject>();
    MaterialBindings::CreateWithMaterial(copy, withShader);
    Material* second = Made(BoundMaterial(copy));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FLOAT_EQ(second->GetFloat(Property("_Glossiness")), 0.25f);

    ScriptingObjectPtr fromString = vexrt::New<fakeengine::EngineObject>();
    MaterialBindings::CreateWithString(fromString);
    Material* third = Made(BoundMaterial(fromString));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetShader(), GetErrorShader());
    EXPECT_EQ(CountLogged("Trying to create a material from string - this is no longer supported."), 1);
}

TEST(MaterialPropertyBlockBindings, DestroyDropsOneReference)
{
    auto* block = VX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    block->AddRef();
    MaterialPropertyBlockBindings::DestroyImpl(block);
    EXPECT_EQ(block->GetRefCount(), 1);
    MaterialPropertyBlockBindings::DestroyImpl(block); // the last reference frees it under its label
    MaterialPropertyBlockBindings::DestroyImpl(nullptr);
}

TEST(GraphicsFormatUtilityBindings, TheSRGBColumnFallsBackToTheLinearOne)
{
    EXPECT_EQ(GraphicsFormatUtilityBindings::GetGraphicsFormat_Native_TextureFormat(kTexFormatRGBA32, 1), kFormatR8G8B8A8_SRGB);
    EXPECT_EQ(GraphicsFormatUtilityBindings::GetGraphicsFormat_Native_TextureFormat(kTexFormatRGBA32, 0), kFormatR8G8B8A8_UNorm);
    // Alpha8 has no sRGB entry.
    EXPECT_EQ(GraphicsFormatUtilityBindings::GetGraphicsFormat_Native_TextureFormat(kTexFormatAlpha8, 1),
              GraphicsFormatUtilityBindings::GetGraphicsFormat_Native_TextureFormat(kTexFormatAlpha8, 0));
    EXPECT_NE(GraphicsFormatUtilityBindings::GetGraphicsFormat_Native_TextureFormat(kTexFormatAlpha8, 0), kFormatNone);
}

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Shaders/ShaderLab/ShaderBlob.h"

TEST_F(MaterialTest, ABuiltinFeatureMaterialFollowsItsSettingsShader)
{
    Shader* twoPasses = NewShader("Hidden/TwoPasses");
    AddPass(twoPasses, "A");
    AddPass(twoPasses, "B");
    Parse(twoPasses);
    Shader* onePass = NewShader("Hidden/OnePass");
    AddPass(onePass, "A");
    Parse(onePass);

    BuiltinShaderSettings setting;
    PPtr<Material> slot;
    setting.GetMaterial(slot, 1);
    EXPECT_EQ(slot.GetInstanceID(), 0) << "no shader: the slot stays empty";

    setting.m_Shader = twoPasses->GetInstanceID();
    setting.GetMaterial(slot, 2);
    Material* material = Made(slot.Get());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), twoPasses);
    EXPECT_EQ(material->GetHideFlags(), 61u);
    setting.GetMaterial(slot, 2);
    EXPECT_EQ(slot.Get(), material) << "a material already in step is kept";

    ScopedLogCapture log;
    setting.m_Shader = onePass->GetInstanceID();
    setting.GetMaterial(slot, 3);
    EXPECT_EQ(log.Count("This custom render path shader needs to have at least 3 passes."), 1);
    EXPECT_EQ(slot.Get(), material);
    EXPECT_EQ(material->GetShader(), twoPasses) << "a shader with too few passes changes nothing";

    setting.GetMaterial(slot, 1);
    EXPECT_EQ(slot.Get(), material) << "the same material, switched to the new shader";
    EXPECT_EQ(material->GetShader(), onePass);
}

TEST_F(MaterialTest, GraphicsStartUpTakesTheRunningDevicesDefines)
{
    GraphicsSettings* settings = CreateObjectFromCode<GraphicsSettings>();
    SetGlobalManager(kGraphicsSettingsSlot, settings);
    auto entry = [](int32_t platform, uint32_t first) {
        PlatformShaderDefines defines;
        defines.shaderPlatform = platform;
        defines.defines[0] = first;
        return defines;
    };
    // The fixture's device is Metal, whose compiler platform is 14; of two entries the first wins.
    settings->GetShaderDefinesPerShaderCompiler().push_back(entry(11, 0x1));
    settings->GetShaderDefinesPerShaderCompiler().push_back(entry(14, 0x2));
    settings->GetShaderDefinesPerShaderCompiler().push_back(entry(14, 0x3));
    GlobalCallbacks::Get().afterGraphicsInitialized.Invoke();
    EXPECT_EQ(settings->GetCurrentPlatformDefines().shaderPlatform, 14);
    EXPECT_EQ(settings->GetCurrentPlatformDefines().defines[0], 0x2u);

    device.SetRenderer(13); // OpenGL ES 3: platform 11
    EXPECT_EQ(SelectRunningPlatformDefines(), 11);
    EXPECT_EQ(settings->GetCurrentPlatformDefines().defines[0], 0x1u);
    device.SetRenderer(kGfxRendererNull); // no compiled programs: no entry, the defines stay
    EXPECT_EQ(SelectRunningPlatformDefines(), int32_t(kShaderCompilerPlatformNone));
    EXPECT_EQ(settings->GetCurrentPlatformDefines().defines[0], 0x1u);

    SetGlobalManager(kGraphicsSettingsSlot, nullptr);
    DeleteObjectInternal(settings);
}
