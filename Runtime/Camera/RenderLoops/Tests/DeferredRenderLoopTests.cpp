// The deferred paths on the recording device: the light-layer stencil channels and the draw
// keys both paths break batches by, the states each light is drawn with, how the G-buffer is
// created and cleared, the legacy path's base, depth and final passes and its light buffers,
// what both paths leave after lighting, and the reflection probes' draw order.
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/Deferred/DeferredCommon.h"
#include "Runtime/Camera/RenderLoops/Deferred/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/Deferred/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/Deferred/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/Deferred/PrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/Deferred/ShadowPreparation.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/DepthPass.h"
#include "Runtime/Camera/RenderLoops/Tests/RecordedNodeDraws.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/SuiteJobSystem.h"

namespace
{
std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%02X", v);
    return text;
}

TEST(DeferredLightLayers, TheFirstFourExcludedLayersGetChannelsThreeToZeroAndTheFifthNone)
{
    LightLayerChannels channels;
    const uint32_t layers = (1u << 2) | (1u << 5) | (1u << 9) | (1u << 20) | (1u << 31);
    BuildLightLayerChannels(channels, layers);
    EXPECT_EQ(channels.count, 5);
    EXPECT_EQ(channels.mask, layers);
    EXPECT_EQ(channels.channels[2], 3);
    EXPECT_EQ(channels.channels[5], 2);
    EXPECT_EQ(channels.channels[9], 1);
    EXPECT_EQ(channels.channels[20], 0);
    EXPECT_EQ(channels.channels[31], -1) << "the fifth layer gets no channel";
    EXPECT_EQ(channels.channels[0], -1);

    EXPECT_EQ(GetLightLayerStencilBits(~0u, channels), 0u) << "a light of every layer excludes nothing";
    EXPECT_EQ(GetLightLayerStencilBits(~(1u << 5), channels), 0x04u) << "layer 5 has channel 2";
    EXPECT_EQ(GetLightLayerStencilBits(~((1u << 2) | (1u << 31) | (1u << 7)), channels), 0x08u) << "layers without a channel add nothing";
    // The G-buffer reference of an object on layer 9 that is neither lightmapped nor probe-lit.
    EXPECT_EQ(GetDeferredStencilReference(1, 0xFFFF, 9, channels), 0xC2u);
    EXPECT_EQ(GetDeferredStencilReference(2, 0xFFFF, 0, channels), 0x80u) << "probe-lit: bit 6 stays clear";
    EXPECT_EQ(GetDeferredStencilReference(0, 3, 31, channels), 0x80u) << "lightmapped, layer without a channel";
}

TEST(DeferredLightLayers, LayersExcludedByLightsIgnoreLightsOfNoLayer)
{
    ActiveLights lights;
    EXPECT_EQ(GetLayersExcludedByLights(lights), 0u);
    lights.lights.emplace_back().cullingMask = ~(1u << 3);
    lights.lights.emplace_back().cullingMask = 0;
    lights.lights.emplace_back().cullingMask = ~(1u << 8);
    EXPECT_EQ(GetLayersExcludedByLights(lights), (1u << 3) | (1u << 8));
    lights.lights.clear();
}

TEST(DeferredDrawKeys, ReasonsFollowTheFirstDifference)
{
    int material = 0, other = 0, pass = 0;
    const DrawKey base{&material, &pass, 3, 0xFFFF, 0x81};
    struct Case
    {
        const char* what;
        DrawKey key;
        int32_t draw, deferred;
    };
    const Case cases[] = {
        {"equal", base, 0, 0},
        {"material", DrawKey{&other, &pass, 3, 0xFFFF, 0x81}, kBatchBreakMaterial, kBatchBreakMaterial},
        {"pass", DrawKey{&material, &other, 3, 0xFFFF, 0x81}, kBatchBreakPass, kBatchBreakPass},
        {"mirrored", DrawKey{&material, &pass, 3 | kDrawKeyMirrored, 0xFFFF, 0x81}, kBatchBreakMirroredTransform, kBatchBreakMirroredTransform},
        {"shadow receiving", DrawKey{&material, &pass, 3 | kDrawKeyShadowReceiving, 0xFFFF, 0x81}, kBatchBreakShadowReceiving,
         kBatchBreakShadowReceiving},
        {"LOD fade", DrawKey{&material, &pass, 3 | kDrawKeyLODFade, 0xFFFF, 0x81}, kBatchBreakGeneric, kBatchBreakGeneric},
        {"sub-shader", DrawKey{&material, &pass, 4, 0xFFFF, 0x81}, kBatchBreakGeneric, kBatchBreakGeneric},
        {"lightmap", DrawKey{&material, &pass, 3, 2, 0x81}, kBatchBreakLightmapScaleOffset, kBatchBreakLightmapScaleOffset},
        {"layer channel", DrawKey{&material, &pass, 3, 0xFFFF, 0x82}, 0, 8},
        {"lightmapped bit", DrawKey{&material, &pass, 3, 0xFFFF, 0xC1}, 0, kBatchBreakGeneric},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CompareDrawKeys(c.key, base), c.draw) << c.what;
        EXPECT_EQ(CompareDeferredDrawKeys(c.key, base), c.deferred) << c.what;
    }
}

TEST(DeferredReceiverBounds, StayEmptyUntilGrownAndPadOnlyThen)
{
    ReceiverBounds bounds;
    bounds.Pad();
    EXPECT_TRUE(bounds.IsEmpty()) << "an empty box is not grown";
    bounds.Grow(Vector3f(0, 1, 2), Vector3f(1, 2, 3));
    bounds.Pad();
    float box[6];
    bounds.Get(box);
    EXPECT_FLOAT_EQ(box[0], -0.01f);
    EXPECT_FLOAT_EQ(box[4], 2.01f);
}

// Keeps the description of every state it makes, as text.
class StateRecordingDevice : public RecordingGfxDevice
{
public:
    struct Stencil : DeviceStencilState
    {
        std::string text;
    };
    struct Raster : DeviceRasterState
    {
        int32_t cull;
    };
    struct Depth : DeviceDepthState
    {
        int32_t func;
    };
    DeviceStencilState* CreateStencilState(const GfxStencilState& d) override
    {
        RecordingGfxDevice::CreateStencilState(d);
        auto s = std::make_unique<Stencil>();
        s->text = std::string(d.enabled ? "on" : "off") + " read " + Hex(d.readMask) + " write " + Hex(d.writeMask) + " ops " + std::to_string(d.front[0]) +
                  "/" + std::to_string(d.front[1]) + "/" + std::to_string(d.front[2]) + "/" + std::to_string(d.front[3]);
        stencils.push_back(std::move(s));
        return stencils.back().get();
    }
    DeviceRasterState* CreateRasterState(const GfxRasterState& d) override
    {
        RecordingGfxDevice::CreateRasterState(d);
        rasters.push_back(std::make_unique<Raster>());
        rasters.back()->cull = d.cullMode;
        return rasters.back().get();
    }
    DeviceDepthState* CreateDepthState(const GfxDepthState& d) override
    {
        RecordingGfxDevice::CreateDepthState(d);
        depths.push_back(std::make_unique<Depth>());
        depths.back()->func = d.depthFunc;
        return depths.back().get();
    }
    void SetStencilState(const DeviceStencilState* state, int32_t reference) override
    {
        RecordingGfxDevice::SetStencilState(state, reference);
        if (state != nullptr)
            applied.push_back("stencil " + static_cast<const Stencil*>(state)->text + " ref " + Hex(uint32_t(reference)));
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        RecordingGfxDevice::SetRasterState(state);
        if (state != nullptr)
            applied.push_back("cull " + std::to_string(static_cast<const Raster*>(state)->cull));
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        RecordingGfxDevice::SetDepthState(state);
        if (state != nullptr)
            applied.push_back("depth " + std::to_string(static_cast<const Depth*>(state)->func));
    }

    std::vector<std::unique_ptr<Stencil>> stencils;
    std::vector<std::unique_ptr<Raster>> rasters;
    std::vector<std::unique_ptr<Depth>> depths;
    std::vector<std::string> applied;
};

// Temporaries as plain render textures, each remembered with its descriptor.
class TemporaryTargets : public ICameraTargets
{
public:
    Object* ResolveRenderTexture(int32_t id) override { return dynamic_cast<RenderTexture*>(Object::IDToPointer(id)); }
    void GetSize(Object& t, bool, int32_t& w, int32_t& h) override
    {
        w = static_cast<RenderTexture&>(t).GetDataWidth();
        h = static_cast<RenderTexture&>(t).GetDataHeight();
    }
    bool IsDynamicallyScalable(Object&) override { return false; }
    void Create(Object&) override {}
    RenderSurfaceBase* GetColorSurface(Object&) override { return nullptr; }
    RenderSurfaceBase* GetDepthSurface(Object&) override { return nullptr; }
    void Release(Object&) override {}
    int32_t GetColorFormat(Object& t) override { return static_cast<RenderTexture&>(t).GetDescriptor().colorFormat; }
    int32_t GetSampleCount(Object&) override { return 1; }
    bool IsHDRFormat(int32_t format) override { return format == 2; }
    bool IsDepthFormat(int32_t format) override { return format == 1; }
    int32_t ChooseCameraFormat(bool hdr, bool) override { return hdr ? 2 : 0; }
    Object* GetTemporary(const RenderTextureDescriptor& d) override
    {
        RenderTexture* t = CreateObjectFromCode<RenderTexture>();
        t->SetDescriptor(d);
        made.push_back(t);
        return t;
    }
    void ReleaseTemporary(Object&) override {}
    Object* GetActive() override { return nullptr; }

    std::vector<Object*> made;
};

class DeferredLoopTest : public ShaderSystemTest
{
protected:
    static void SetUpTestSuite() { SuiteJobSystem::Start(2); }
    static void TearDownTestSuite() { SuiteJobSystem::Stop(); }

    void SetUp() override
    {
        SetUpWithoutStartUpNodes();
        // The loop marks the passes' global sheet: every case starts from the empty one the
        // first case found.
        GetRenderPassContext().properties.Clear(false);
        entries.reserve(16);
        recorded_draws::s_Draws.clear();
        states.SetRenderer(kGfxRendererMetal);
        SetGfxDevice(&states);
        SetRealGfxDevice(&states);
        Transform::InstallGameObjectHierarchy();
        GameObject* go = CreateObjectFromCode<GameObject>();
        Transform* t = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(t);
        camera = CreateObjectFromCode<Camera>();
        go->AddComponentInternal(camera);
        made.insert(made.end(), {go, t, camera});
        scene = VX_NEW(SharedRendererScene, kMemTempJobAlloc, kMemTempJobAlloc);
        CreateRenderLoopContext(camera, *scene, context);
        context->cameraState = camera->GetState();
        targetsInstall.emplace(gCameraTargetsHook, &targets);
    }
    void TearDown() override
    {
        ReleaseRenderLoopContext(context);
        scene->renderNodeQueue.nodeCount = 0;
        scene->Release();
        for (SharedMaterialData* m : materials)
            m->Release();
        if (mapper != nullptr)
        {
            ResetCombineDepthNormalsMaterial();
            SetGlobalManager(kScriptMapperSlot, nullptr);
            DeleteObjectInternal(mapper);
        }
        camera->SetDepthTextureMode(0);
        targetsInstall.reset();
        for (Object* t : targets.made)
            DeleteObjectInternal(t);
        for (SharedLightData* d : lightData)
            d->Release();
        SetGlobalManager(kGraphicsSettingsSlot, nullptr);
        DestroyMade();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        ShaderSystemTest::TearDown();
    }

    // A material of `passes` plain passes, as the built-in shader setting `kind`.
    Material* MakeSettingMaterial(int32_t kind, int passes)
    {
        Shader* shader = NewShader("Hidden/Deferred");
        for (int p = 0; p < passes; ++p)
            AddPass(shader, "P").m_Programs[1].m_SubPrograms[0].m_Channels.m_SourceMap = 1;
        Parse(shader);
        if (settings == nullptr)
        {
            settings = CreateObjectFromCode<GraphicsSettings>();
            made.push_back(settings);
            SetGlobalManager(kGraphicsSettingsSlot, settings);
        }
        settings->GetBuiltinShaderSetting(kind).m_Shader = shader->GetInstanceID();
        Material* material = Material::CreateMaterial(shader, 0);
        made.push_back(material);
        return material;
    }
    ActiveLight MakeLight(int32_t type)
    {
        SharedLightData* data = VX_NEW(SharedLightData, kMemTempAlloc, kMemTempAlloc);
        data->type = type;
        data->range = 5;
        lightData.push_back(data);
        ActiveLight light;
        light.lightData = data;
        light.lightType = type;
        light.screenRects[0] = Rectf{0.25f, 0.25f, 0.5f, 0.5f};
        return light;
    }
    // A light list of one entry.
    struct OneLight
    {
        ShadowPreparation entry;
        ShadowPreparationList list;
        explicit OneLight(const ActiveLight& light)
        {
            entry.light = &light;
            list.count = 1;
            list.entries = &entry;
        }
    };
    // The states one light is drawn with, after those its set-up applies.
    std::vector<std::string> DrawLight(const ActiveLight& light, const LightLayerChannels* channels = nullptr)
    {
        DeferredLightPass pass;
        pass.context = context;
        pass.material = MakeSettingMaterial(kBuiltinShaderDeferredShading, 2);
        pass.passContext = &passContext;
        pass.layerChannels = channels;
        OneLight one(light);
        RenderDeferredLights(pass, one.list);
        std::vector<std::string> drawn;
        for (const std::string& s : states.applied)
            if (s.rfind("stencil off", 0) != 0)
                drawn.push_back(s);
        return drawn;
    }

    // The shader that makes depth-normals out of the normals target.
    void InstallCombineDepthNormals()
    {
        Shader* combine = NewShader("Hidden/Internal-CombineDepthNormals");
        AddPass(combine, "Combine");
        Parse(combine);
        mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::GetTypeStatic(), ScriptMapper::GetTypeStatic(), 0, kMemBaseObject,
                                                            CreationMode::Default));
        mapper->AddShader(combine, "Hidden/Internal-CombineDepthNormals");
        SetGlobalManager(kScriptMapperSlot, mapper);
        ResetCombineDepthNormalsMaterial();
    }
    // A material whose one sub-shader has passes of these light modes.
    SharedMaterialData* MakeObjectMaterial(std::initializer_list<const char*> lightModes)
    {
        Shader* shader = NewShader("Test/Object");
        for (const char* mode : lightModes)
        {
            SerializedPass& pass = AddPass(shader, mode);
            pass.m_State.m_Tags.tags[kShaderTagLightMode] = ShaderTagRegistry::Intern(mode);
            pass.m_Programs[1].m_SubPrograms[0].m_Channels.m_SourceMap = 1;
        }
        Parse(shader);
        Material* material = Material::CreateMaterial(shader, 0);
        made.push_back(material);
        materials.push_back(material->AcquireSharedMaterialData());
        shaders.push_back(shader);
        return materials.back();
    }
    // A node drawn by the recorded draws, named by its layer, and its opaque object.
    RenderNode& AddObject(SharedMaterialData* material, uint16_t lightmapIndex = 0xFFFF)
    {
        const size_t i = scene->renderNodeQueue.nodes.size();
        RenderNode& n = recorded_draws::AddRecordedNode(scene->renderNodeQueue, entries, material, AABB(Vector3f(float(i), 0, 5), Vector3f(0.5f, 0.5f, 0)));
        n.rendererData.lightmapIndex = lightmapIndex;
        n.rendererData.dynamicLightmapIndex = 0xFFFF;
        n.lightProbeProxyVolumeIndex = -1;
        RenderObjectData o{};
        o.shader = shaders.back();
        for (size_t m = 0; m < materials.size(); ++m)
            if (materials[m] == material)
                o.shader = shaders[m], o.materialKey = uint32_t(m);
        o.nodeIndex = int32_t(i);
        o.subShaderIndex = -1;
        o.renderQueue = 2000;
        opaque.push_back(o);
        return n;
    }
    DeferredPassOutput RunPrePass(dynamic_array<RenderObjectData>& forward)
    {
        CullResults results;
        DeferredPassOutput output;
        DoPrePassRenderLoop(*context, results, opaque, forward, output);
        return output;
    }

    StateRecordingDevice states;
    TemporaryTargets targets;
    ScriptMapper* mapper = nullptr;
    std::vector<SharedMaterialData*> materials;
    std::vector<Shader*> shaders;
    std::vector<MaterialEntry> entries;
    dynamic_array<RenderObjectData> opaque{kMemTempJobAlloc};
    std::optional<ScopedTestHook<ICameraTargets>> targetsInstall;
    GraphicsSettings* settings = nullptr;
    SharedRendererScene* scene = nullptr;
    RenderLoopContext* context = nullptr;
    Camera* camera = nullptr;
    ShaderStateContext passContext;
    std::vector<SharedLightData*> lightData;
};

TEST_F(DeferredLoopTest, APointLightCuttingTheNearPlaneDrawsBackFacesWithDepthGreaterAndNoMarking)
{
    ActiveLight light = MakeLight(kLightPoint);
    light.intersectsNear = true;
    EXPECT_EQ(DrawLight(light), (std::vector<std::string>{"stencil on read 80 write FF ops 3/0/0/0 ref 80", "cull 1", "depth 5"}));
}

TEST_F(DeferredLoopTest, APointLightAwayFromThePlanesIsMarkedFirstAndLitInsideItsVolume)
{
    const ActiveLight light = MakeLight(kLightPoint);
    EXPECT_EQ(DrawLight(light), (std::vector<std::string>{// both faces, depth-fail inverts the volume bit
                                                          "stencil on read FF write 10 ops 8/0/0/5 ref C0", "cull 0", "depth 4",
                                                          // lit where the bit is set, which the light clears
                                                          "stencil on read 90 write 10 ops 3/1/1/1 ref 90", "cull 2", "depth 4"}));
}

TEST_F(DeferredLoopTest, ALightOfBakeStateOneLightsOnlyUnlightmappedPixelsWithoutMarking)
{
    ActiveLight light = MakeLight(kLightPoint);
    light.effectiveBakeType = 1;
    EXPECT_EQ(DrawLight(light), (std::vector<std::string>{"stencil on read C0 write FF ops 3/0/0/0 ref C0", "cull 2", "depth 4"}));
}

TEST_F(DeferredLoopTest, ExcludedLayersJoinTheReadMaskAndADirectionalLightIsAQuadWithoutMarking)
{
    LightLayerChannels channels;
    BuildLightLayerChannels(channels, (1u << 4) | (1u << 6));
    ActiveLight light = MakeLight(kLightDirectional);
    light.cullingMask = ~(1u << 6);
    EXPECT_EQ(DrawLight(light, &channels), (std::vector<std::string>{"stencil on read 84 write FF ops 3/0/0/0 ref 80", "cull 2", "depth 4"}));
    EXPECT_EQ(states.Count("ImmediateBegin"), 1) << "one screen quad";
    EXPECT_EQ(states.Count("ImmediateVertex"), 4);
}

TEST_F(DeferredLoopTest, LightsBlendAdditivelyInHDRAndMultiplyInLDR)
{
    const ActiveLight light = MakeLight(kLightDirectional);
    for (bool hdr : {true, false})
    {
        DeferredLightPass pass;
        pass.context = context;
        pass.material = MakeSettingMaterial(kBuiltinShaderDeferredShading, 2);
        pass.passContext = &passContext;
        pass.hdr = hdr;
        ShadowPreparation entry;
        entry.light = &light;
        RenderDeferredLight(pass, entry);
        EXPECT_EQ(pass.material->GetFloat(ResolveFastPropertyName("_SrcBlend")), hdr ? 1.0f : 2.0f);
        EXPECT_EQ(pass.material->GetFloat(ResolveFastPropertyName("_DstBlend")), hdr ? 1.0f : 0.0f);
    }
}

TEST_F(DeferredLoopTest, ClearModeNothingClearsOnlyTheGBufferColour)
{
    CameraStackScope stack(*camera);
    for (uint32_t mode : {uint32_t(kCameraClearNothing), uint32_t(kCameraClearSolidColor), uint32_t(kCameraClearDepth)})
    {
        camera->SetClearFlags(mode);
        states.ClearLog();
        DeferredRenderLoop* loop = VX_NEW(DeferredRenderLoop, kMemTempJobAlloc);
        loop->context = context;
        DeferredRenderLoopScratch* main = VX_NEW(DeferredRenderLoopScratch, kMemTempJobAlloc, kMemTempJobAlloc, passContext, context);
        DeferredGBuffer gbuffer;
        JobFence none;
        RenderDeferredGBuffer(*loop, gbuffer, none, *main, nullptr);
        const std::vector<std::string> clears = states.Table({"Clear"});
        ASSERT_FALSE(clears.empty()) << mode;
        const std::string expected = mode == kCameraClearNothing ? "Clear(1, (0,0,0,0), 1, 0)" : "Clear(7, (0,0,0,0), 1, 0)";
        EXPECT_EQ(clears.back(), expected) << "clear mode " << mode;
        main->Release();
        loop->Release();
    }
}

TEST_F(DeferredLoopTest, AnHDRCameraMakesNoTemporaryLightBuffer)
{
    for (bool hdr : {false, true})
    {
        CameraStackScope stack(*camera);
        DeferredRenderLoop* loop = VX_NEW(DeferredRenderLoop, kMemTempJobAlloc);
        loop->context = context;
        DeferredRenderLoopScratch* main = VX_NEW(DeferredRenderLoopScratch, kMemTempJobAlloc, kMemTempJobAlloc, passContext, context);
        DeferredGBuffer gbuffer;
        gbuffer.hdr = hdr;
        JobFence none;
        RenderDeferredGBuffer(*loop, gbuffer, none, *main, nullptr);
        EXPECT_EQ(gbuffer.count, 4);
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(stack.GetState().builtinTemporaries[kGBufferFirstTemporary + i], nullptr) << i;
        EXPECT_EQ(stack.GetState().builtinTemporaries[kGBufferFirstTemporary + 3] != nullptr, !hdr) << "hdr " << hdr;
        EXPECT_EQ(gbuffer.targets[3], hdr ? nullptr : stack.GetState().builtinTemporaries[kGBufferFirstTemporary + 3]);
        EXPECT_EQ(stack.GetState().builtinTemporaries[kGBufferShadowMaskTemporary], nullptr) << "no shadow mask";
        main->Release();
        loop->Release();
    }
}

TEST_F(DeferredLoopTest, AnEmptyListStillMakesTheGBufferAndAnHDRCameraRunsNoFinalPass)
{
    MakeSettingMaterial(kBuiltinShaderDeferredShading, 2);
    CullResults results;
    const FastPropertyName finalPassMark = ResolveFastPropertyName("_StencilNonBackground");
    for (bool hdr : {true, false})
    {
        camera->SetHDR(hdr);
        CameraStackScope stack(*camera);
        stack.GetState().hdr = hdr;
        states.ClearLog();
        dynamic_array<RenderObjectData> none(kMemTempJobAlloc), forward(kMemTempJobAlloc);
        DeferredPassOutput output;
        DoDeferredRenderLoop(*context, results, none, forward, output);
        EXPECT_NE(stack.GetState().builtinTemporaries[kGBufferFirstTemporary], nullptr) << "hdr " << hdr;
        EXPECT_EQ(output.depthTexture, stack.GetState().builtinTemporaries[kGBufferFirstTemporary]) << "G-buffer target 0 holds the depth";
        EXPECT_EQ(stack.GetState().builtinTemporaries[kGBufferFirstTemporary + 3] == nullptr, hdr);
        EXPECT_FALSE(states.Table({"Clear"}).empty());
        // Events 6 to 9 run either way; only LDR draws the final pass, which marks the background.
        EXPECT_EQ(GetRenderPassContext().properties.HasProperty(finalPassMark), !hdr) << "hdr " << hdr;
    }
}

using DeferredLoopFunction = void(RenderLoopContext&, CullResults&, const dynamic_array<RenderObjectData>&, dynamic_array<RenderObjectData>&,
                                  DeferredPassOutput&);

TEST_F(DeferredLoopTest, ACameraAskingForDepthNormalsGetsThemCombinedOnBothPaths)
{
    MakeSettingMaterial(kBuiltinShaderDeferredShading, 2);
    MakeSettingMaterial(kBuiltinShaderLegacyDeferred, 2);
    InstallCombineDepthNormals();
    CullResults results;
    for (DeferredLoopFunction* loop : {&DoDeferredRenderLoop, &DoPrePassRenderLoop})
        for (int32_t mode : {int32_t(kDepthTextureDepth), int32_t(kDepthTextureDepthNormals)})
        {
            const bool legacy = loop == &DoPrePassRenderLoop;
            camera->SetDepthTextureMode(mode);
            CameraStackScope stack(*camera);
            dynamic_array<RenderObjectData> none(kMemTempJobAlloc), forward(kMemTempJobAlloc);
            DeferredPassOutput output;
            loop(*context, results, none, forward, output);
            if (mode == kDepthTextureDepth)
                EXPECT_EQ(output.depthNormalsTexture, nullptr) << "depth only: no depth-normals; legacy " << legacy;
            else
            {
                auto* texture = dynamic_cast<RenderTexture*>(output.depthNormalsTexture);
                ASSERT_NE(texture, nullptr) << "legacy " << legacy;
                EXPECT_STREQ(texture->GetName(), "Camera DepthNormals");
            }
        }
}

TEST_F(DeferredLoopTest, BothPathsClearTheStencilAfterLightingOnlyWhenTheCameraAsks)
{
    MakeSettingMaterial(kBuiltinShaderDeferredShading, 2);
    MakeSettingMaterial(kBuiltinShaderLegacyDeferred, 2);
    CullResults results;
    for (DeferredLoopFunction* loop : {&DoDeferredRenderLoop, &DoPrePassRenderLoop})
        for (bool clear : {false, true})
        {
            camera->SetClearStencilAfterLightingPass(clear);
            CameraStackScope stack(*camera);
            states.ClearLog();
            dynamic_array<RenderObjectData> none(kMemTempJobAlloc), forward(kMemTempJobAlloc);
            DeferredPassOutput output;
            loop(*context, results, none, forward, output);
            const std::vector<std::string> clears = states.Table({"Clear"});
            EXPECT_EQ(std::count(clears.begin(), clears.end(), "Clear(4, (0,0,0,0), 1, 0)"), clear ? 1 : 0)
                << "legacy " << (loop == &DoPrePassRenderLoop) << " clear " << clear;
        }
}

TEST_F(DeferredLoopTest, WithoutLightsTheLegacyPathReadsASixteenSquareFakeLightBuffer)
{
    MakeSettingMaterial(kBuiltinShaderLegacyDeferred, 2);
    CullResults results;
    for (bool hdr : {false, true})
    {
        CameraStackScope stack(*camera);
        states.ClearLog();
        PrePassRenderLoop loop;
        loop.context = context;
        loop.hdr = hdr;
        ShadowPreparationList lights;
        RenderTexture* buffer = RenderPrePassLighting(loop, lights, nullptr, nullptr, Vector4f(0, 0, 0, 0));
        ASSERT_NE(buffer, nullptr);
        EXPECT_STREQ(buffer->GetName(), "Fake Light Buffer");
        EXPECT_EQ(buffer->GetDataWidth(), 16);
        EXPECT_EQ(buffer->GetDataHeight(), 16);
        EXPECT_EQ(states.Table({"Clear"}).back(), hdr ? "Clear(1, (0,0,0,0), 1, 0)" : "Clear(1, (1,1,1,1), 1, 0)");
    }
}

TEST_F(DeferredLoopTest, TheLegacyLightBufferOfAnHDRCameraTakesTheDevicesHDRFormat)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat savedFormat = caps.defaultHDRFormat;
    caps.defaultHDRFormat = kFormatR32G32B32A32_SFloat;
    MakeSettingMaterial(kBuiltinShaderLegacyDeferred, 2);
    const ActiveLight light = MakeLight(kLightDirectional);
    for (bool hdr : {false, true})
    {
        CameraStackScope stack(*camera);
        PrePassRenderLoop loop;
        loop.context = context;
        loop.hdr = hdr;
        OneLight one(light);
        RenderTexture* buffer = RenderPrePassLighting(loop, one.list, nullptr, nullptr, Vector4f(0, 0, 0, 0));
        ASSERT_NE(buffer, nullptr);
        EXPECT_STREQ(buffer->GetName(), "Light Buffer");
        EXPECT_EQ(buffer->GetDescriptor().colorFormat, hdr ? int32_t(GetRenderTextureFormatFromGraphicsFormat(kFormatR32G32B32A32_SFloat)) : 0)
            << "hdr " << hdr;
    }
    caps.defaultHDRFormat = savedFormat;
}

// The objects a deferred path hands to forward join the depth: for the main light's shadows
// only those that receive them, for a camera's depth texture every one.
TEST_F(DeferredLoopTest, BothPathsDrawTheirForwardObjectsIntoTheDepthForReceiversOrTheDepthTexture)
{
    MakeSettingMaterial(kBuiltinShaderDeferredShading, 2);
    MakeSettingMaterial(kBuiltinShaderLegacyDeferred, 2);
    SharedMaterialData* forwardOnly = MakeObjectMaterial({"ForwardBase", "ShadowCaster"});
    AddObject(forwardOnly).rendererData.flags |= kRendererReceiveShadows; // layer 0
    AddObject(forwardOnly);                                               // layer 1: receives none
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool savedDepthTextures = caps.hasDepthTextures;
    caps.hasDepthTextures = true;
    ActiveLight& main = scene->activeLights.lights.emplace_back();
    main.lightType = kLightDirectional;
    main.castsShadows = true;
    scene->activeLights.hasMainLight = true;
    CullResults results;
    for (DeferredLoopFunction* loop : {&DoDeferredRenderLoop, &DoPrePassRenderLoop})
        for (int32_t mode : {0, int32_t(kDepthTextureDepth)})
        {
            SCOPED_TRACE(testing::Message() << "legacy " << (loop == &DoPrePassRenderLoop) << " depth mode " << mode);
            camera->SetDepthTextureMode(mode);
            CameraStackScope stack(*camera);
            recorded_draws::s_Draws.clear();
            dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
            DeferredPassOutput output;
            loop(*context, results, opaque, forward, output);
            ASSERT_EQ(forward.size(), 2u);
            const std::vector<std::string> expected =
                mode == 0 ? std::vector<std::string>{"single 0"} : std::vector<std::string>{"single 0", "single 1"};
            EXPECT_EQ(recorded_draws::s_Draws, expected);
        }
    caps.hasDepthTextures = savedDepthTextures;
}

TEST_F(DeferredLoopTest, TheLegacyBasePassStencilsItsObjectsAndHandsTheRestToForward)
{
    MakeSettingMaterial(kBuiltinShaderLegacyDeferred, 2);
    SharedMaterialData* legacy = MakeObjectMaterial({"PrepassBase", "PrepassFinal"});
    SharedMaterialData* forwardOnly = MakeObjectMaterial({"ForwardBase"});
    AddObject(legacy);      // layer 0: not lightmapped
    AddObject(forwardOnly); // layer 1
    AddObject(legacy, 0);   // layer 2: lightmapped, sorts first
    CameraStackScope stack(*camera);
    states.ClearLog();
    dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
    const DeferredPassOutput output = RunPrePass(forward);
    ASSERT_EQ(forward.size(), 1u);
    EXPECT_EQ(forward[0].nodeIndex, 1) << "no legacy sub-shader: drawn forward";
    // Base pass, then final pass, each over the two legacy objects in sort order.
    EXPECT_EQ(recorded_draws::s_Draws, (std::vector<std::string>{"single 2", "single 0", "single 2", "single 0"}));
    std::vector<std::string> references;
    for (const std::string& s : states.applied)
        if (s.rfind("stencil on read FF write CF", 0) == 0)
            references.push_back(s.substr(s.rfind(' ') + 1));
    EXPECT_EQ(references, (std::vector<std::string>{"80", "C0"})) << "covered; and not lightmapped";
    auto* normals = dynamic_cast<RenderTexture*>(output.depthTexture);
    ASSERT_NE(normals, nullptr);
    EXPECT_STREQ(normals->GetName(), "Deferred NormalsSpec");
    EXPECT_FALSE(output.singleTarget);
}

TEST_F(DeferredLoopTest, OnTheES2LevelTheBasePassIsDrawnAgainIntoADepthTargetOfItsOwn)
{
    // Only the loop sees the ES 2 level: the test passes' programs are made for the real device.
    device.SetRenderer(kGfxRendererMetal);
    SetRealGfxDevice(&device);
    states.SetRenderer(kGfxRendererOpenGLES20);
    MakeSettingMaterial(kBuiltinShaderLegacyDeferred, 2);
    SharedMaterialData* legacy = MakeObjectMaterial({"PrepassBase", "PrepassFinal"});
    AddObject(legacy);
    AddObject(MakeObjectMaterial({"ForwardBase"}));
    CameraStackScope stack(*camera);
    dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
    const DeferredPassOutput output = RunPrePass(forward);
    auto* depth = dynamic_cast<RenderTexture*>(output.depthTexture);
    ASSERT_NE(depth, nullptr);
    EXPECT_STREQ(depth->GetName(), "Deferred BasePassDepth");
    EXPECT_EQ(depth->GetDescriptor().colorFormat, int32_t(kRTFormatDepth));
    EXPECT_TRUE(output.singleTarget);
    EXPECT_EQ(recorded_draws::s_Draws, (std::vector<std::string>{"single 0", "single 0", "single 0"})) << "base, base depth, final";
}

TEST(DeferredSortOrder, OnlyTheLegacyOrderBreaksFullTiesByTheLargerNodeSortingWord)
{
    RenderNode nodes[2] = {};
    nodes[0].secondTypeValue = 3;
    nodes[1].secondTypeValue = int16_t(uint16_t(0x8000)); // unsigned: larger
    RenderObjectData a{}, b{};
    a.nodeIndex = 0;
    b.nodeIndex = 1;
    for (bool legacy : {false, true})
    {
        const DeferredSortOrder order{nodes, true, legacy};
        EXPECT_EQ(order(b, a), legacy) << "legacy " << legacy;
        EXPECT_FALSE(order(a, b));
    }
}

TEST_F(DeferredLoopTest, ProbesOfEqualImportanceDrawTheLargerFirst)
{
    ReflectionProbe* small = CreateObjectFromCode<ReflectionProbe>();
    ReflectionProbe* large = CreateObjectFromCode<ReflectionProbe>();
    ReflectionProbe* important = CreateObjectFromCode<ReflectionProbe>();
    made.insert(made.end(), {small, large, important});
    small->m_Importance = large->m_Importance = 1;
    important->m_Importance = 2;
    small->m_BoxSize = Vector3f(2, 2, 2);
    large->m_BoxSize = Vector3f(4, 1, 4);
    important->m_BoxSize = Vector3f(100, 100, 100);
    std::vector<ReflectionProbe*> probes{important, small, large};
    std::stable_sort(probes.begin(), probes.end(), &CompareReflectionProbes);
    EXPECT_EQ(probes, (std::vector<ReflectionProbe*>{large, small, important})) << "lower importance first, then the larger box";
}
} // namespace
