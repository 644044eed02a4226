// The forward loop over a camera's nodes on the recording device: the items it makes of each
// object's passes, and what its draw job hands to the nodes' draws, with real shader passes
// and nodes whose draws log what reaches them; and what the passes read of the active lightmap
// settings.
#include <gtest/gtest.h>
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/RenderLoops/Tests/RecordedNodeDraws.h"
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumes.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderLoops/SceneLightmapData.h"
#include "Runtime/Camera/RenderLoops/Tests/FakeXRCameraDevice.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabProgram.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"
#include "Runtime/Transform/Transform.h"

namespace
{
using namespace recorded_draws;

class ForwardRenderLoopTest : public ShaderSystemTest
{
protected:
    SharedRendererScene* scene = nullptr;
    RenderLoopContext* context = nullptr;
    CullResults results;
    Camera* camera = nullptr;
    std::vector<SharedMaterialData*> materials;
    std::vector<ShaderPropertySheet*> sheets;
    std::vector<MaterialEntry> entries;
    Shader* lastShader = nullptr;

    void SetUp() override
    {
        SetUpWithoutStartUpNodes();
        InitializeJobSystem(2);
        s_Draws.clear();
        Transform::InstallGameObjectHierarchy();
        GameObject* go = CreateObjectFromCode<GameObject>();
        Transform* t = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(t);
        camera = CreateObjectFromCode<Camera>();
        go->AddComponentInternal(camera);
        made.insert(made.end(), {go, t, camera});
        scene = VX_NEW(SharedRendererScene, kMemTempJobAlloc, kMemTempJobAlloc);
        entries.reserve(64);
    }
    void TearDown() override
    {
        ReleaseRenderLoopContext(context);
        // The test releases the sheets and materials it gave the nodes itself.
        scene->renderNodeQueue.nodeCount = 0;
        scene->renderNodeQueue.nodes.clear();
        scene->Release();
        for (SharedMaterialData* m : materials)
            m->Release();
        for (ShaderPropertySheet* s : sheets)
            s->Release();
        CleanupJobSystem();
        ShaderSystemTest::TearDown();
    }

    // A shader with one sub-shader whose passes have the given light modes, and a vertex
    // variant of those keywords besides the keyword-less one when given; the passes may say
    // they have a procedural instancing variant.
    SharedMaterialData* MakeMaterial(std::initializer_list<const char*> lightModes, const char* vertexVariant = nullptr, bool procedural = false)
    {
        Shader* s = NewShader("Test/Forward");
        for (const char* mode : lightModes)
        {
            SerializedPass& pass = AddPass(s, mode);
            pass.m_State.m_Tags.tags[kShaderTagLightMode] = ShaderTagRegistry::Intern(mode);
            pass.m_HasProceduralInstancingVariant = procedural;
            if (vertexVariant != nullptr)
                AddVariant(pass, 1, vertexVariant);
            for (SerializedSubProgram& program : pass.m_Programs[1].m_SubPrograms)
                program.m_Channels.m_SourceMap = 1; // positions
        }
        Parse(s);
        lastShader = s;
        Material* m = Material::CreateMaterial(s, 0);
        made.push_back(m);
        materials.push_back(m->AcquireSharedMaterialData());
        return materials.back();
    }
    // Whether the first pass's vertex variant with (or without) its keyword was made.
    bool VertexVariantMade(bool withKeyword) const
    {
        const ShaderLabProgram& vertex = *lastShader->GetShaderLabShader()->subShaders[0]->passes[0]->state.programs[1];
        for (const ShaderLabSubProgram* v : vertex.GetVariants())
            if (v->GetKeywordSet().IsEmpty() != withKeyword)
                return v->GetGpuProgram() != nullptr;
        return false;
    }
    RenderNode& AddNode(SharedMaterialData* material)
    {
        const float i = float(scene->renderNodeQueue.nodes.size());
        RenderNode& n = AddRecordedNode(scene->renderNodeQueue, entries, material, AABB(Vector3f(i, 0, 5), Vector3f(0.5f, 0.5f, 0)));
        n.rendererData.lightmapIndex = n.rendererData.dynamicLightmapIndex = 0xFFFF;
        n.lightProbeProxyVolumeIndex = -1;
        return n;
    }
    // A property block of its own: another custom-properties hash.
    void GiveColour(RenderNode& node, float red)
    {
        ShaderPropertySheet* sheet = VX_NEW(ShaderPropertySheet, kMemTempAlloc, kMemTempAlloc);
        sheet->SetVector(Property("_Color"), Vector4f(red, 0, 0, 1), 0);
        sheets.push_back(sheet);
        node.customProperties = sheet;
        node.customPropertiesHash = sheet->ComputeHash() & ~1u;
    }
    void Render()
    {
        CreateRenderLoopContext(camera, *scene, context);
        BuildRenderObjectLists(*context, results);
        RenderForwardObjects(*context, results, context->opaqueObjects, ForwardPassOptions{true, false, false, 0});
    }
};

TEST_F(ForwardRenderLoopTest, AnOpaquePassHandsAnXRDeviceTheCamerasViewportUnlessItsFlagsSayNot)
{
    AddNode(MakeMaterial({"Always"}));
    camera->SetNormalizedViewportRect(Rectf{0.25f, 0.0f, 0.5f, 1.0f});
    FakeXRCameraDevice xr(false);
    ScopedSlotInstall<IXRCameraDevice> install(gXRCameraDevice, &xr);
    CreateRenderLoopContext(camera, *scene, context);
    BuildRenderObjectLists(*context, results);
    RenderForwardObjects(*context, results, context->opaqueObjects, ForwardPassOptions{true, false, false, 0});
    ASSERT_EQ(xr.viewports.size(), 1u);
    EXPECT_EQ(xr.viewports[0].x, 0.25f);
    EXPECT_EQ(xr.viewports[0].width, 0.5f);
    EXPECT_EQ(xr.viewports[0].height, 1.0f);
    RenderForwardObjects(*context, results, context->opaqueObjects, ForwardPassOptions{true, false, false, kNoXRViewportNotification});
    RenderForwardObjects(*context, results, context->transparentObjects, ForwardPassOptions{false, false, false, 0});
    EXPECT_EQ(xr.viewports.size(), 1u) << "neither the flagged nor the transparent pass tells it";
}

TEST_F(ForwardRenderLoopTest, TenNodesOfOneMaterialAreOneBatchAndAPropertyBlockSplitsIt)
{
    SharedMaterialData* m = MakeMaterial({"Always"});
    for (int i = 0; i < 10; ++i)
        AddNode(m);
    Render();
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"batch 0 1 2 3 4 5 6 7 8 9"}));

    s_Draws.clear();
    ReleaseRenderLoopContext(context);
    GiveColour(scene->renderNodeQueue.nodes[4], 0.5f);
    Render();
    ASSERT_EQ(s_Draws.size(), 2u) << "the coloured quad leaves the run";
    std::vector<std::string> sorted = s_Draws;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"batch 0 1 2 3 5 6 7 8 9", "single 4"}));
}

void DrawCallbackNode(const RenderNode& node, int32_t, void* passContext)
{
    s_Draws.push_back("callback " + std::to_string(node.layer) + (passContext != nullptr ? "" : " without a context"));
}

TEST_F(ForwardRenderLoopTest, QueueCallbackNodesRunBetweenTheItemsOfTheirQueuesAndThePassRunsTheRestOfItsRange)
{
    SharedMaterialData* m = MakeMaterial({"Always"});
    AddNode(m);
    AddNode(m);
    entries.back().customRenderQueue = 2450;
    RenderNodeQueue& queue = scene->renderNodeQueue;
    // After the renderer nodes: callbacks at queues 1000, 2200, 2500 and 3000 (named 100-103).
    const int32_t queues[] = {1000, 2200, 2500, 3000};
    for (int32_t i = 0; i < 4; ++i)
    {
        RenderNode& n = queue.nodes.emplace_back();
        n = RenderNode{};
        n.nodeKind = kProjectorRenderNode;
        n.layer = uint32_t(100 + i);
        n.drawCallback = &DrawCallbackNode;
        queue.SetCallbackNodeQueue(queue.nodeCount + i, queues[i]);
    }
    ASSERT_EQ(queue.GetCallbackNodeEnd(), 6);
    CreateRenderLoopContext(camera, *scene, context);
    BuildRenderObjectLists(*context, results);
    RenderForwardObjects(*context, results, context->opaqueObjects, ForwardPassOptions{true, false, false, 0});
    // 1000 before the queue-2000 item, 2200 before the 2450 one, 2500 after the last item;
    // 3000 is past the opaque range.
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"callback 100", "single 0", "callback 101", "single 1", "callback 102"}));
    s_Draws.clear();
    RenderForwardObjects(*context, results, context->transparentObjects, ForwardPassOptions{false, false, false, 0});
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"callback 103"})) << "a pass without items still runs its range's callbacks";
}

TEST_F(ForwardRenderLoopTest, ItemsFollowThePassFilterAndMarkTheFirstPass)
{
    SharedMaterialData* lit = MakeMaterial({"ForwardBase", "ForwardAdd", "ShadowCaster", "Always"});
    SharedMaterialData* disabled = MakeMaterial({"ForwardBase", "Always"});
    disabled->disabledPasses.push_back(gLightModeTags[kLightModeForwardBase]);
    SharedMaterialData* vertexOnly = MakeMaterial({"Vertex"});
    SharedMaterialData* none = MakeMaterial({"Meta"});
    AddNode(lit);
    AddNode(disabled);
    AddNode(vertexOnly);
    AddNode(none);
    CreateRenderLoopContext(camera, *scene, context);
    BuildRenderObjectLists(*context, results);
    ForwardShaderRenderLoop* loop = VX_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc);
    loop->context = context;
    loop->records.assign(context->opaqueObjects.begin(), context->opaqueObjects.end());
    BuildForwardItems(*loop, 1, 4);

    std::vector<std::string> items;
    for (const ForwardPassItem& item : loop->items)
    {
        const RenderObjectData& r = loop->records[size_t(item.recordIndex)];
        items.push_back(std::to_string(r.nodeIndex) + ":" + std::to_string(item.flags & 0xFF) + ":" +
                        std::to_string((item.flags >> kForwardItemLightModeShift) & 0xFF) + ((item.flags & kPassItemFirstPass) ? " first" : "") +
                        ((item.flags & kForwardItemMultiPass) ? " multi" : ""));
    }
    const std::string base = std::to_string(kLightModeForwardBase), always = std::to_string(kLightModeAlways),
                      vertex = std::to_string(kLightModeVertex);
    EXPECT_EQ(items, (std::vector<std::string>{
                         "0:0:" + base + " first multi", // no additional light: no add pass, the caster is no forward pass
                         "0:3:" + always + " multi",
                         "1:1:" + always + " first", // the disabled base pass leaves the always pass first
                         "2:0:" + vertex + " first", // no forward sub-shader: drawn vertex-lit
                     }));
    loop->Release();
}

TEST_F(ForwardRenderLoopTest, AnAdditionalPixelLightDrawsTheAddPassAloneInsideItsScissor)
{
    SharedMaterialData* lit = MakeMaterial({"ForwardBase", "ForwardAdd"});
    AddNode(lit);
    AddNode(lit);
    // One important point light in node 0's list: a per-pixel light whatever the light count.
    SharedLightData* data = VX_NEW(SharedLightData, kMemTempAlloc, kMemTempAlloc);
    data->type = kLightPoint;
    ActiveLight& light = scene->activeLights.lights.emplace_back();
    light.lightData = data;
    light.lightType = kLightPoint;
    light.renderMode = kLightRenderImportant;
    light.screenRects[0] = Rectf{0.25f, 0.25f, 0.5f, 0.5f};
    scene->activeLights.counts[kOnscreenPointLights] = 1;
    NodeLightProbeLists& lists = scene->nodeLightProbeLists;
    lists.lightEntries.push_back(LightListEntry{0, 1.0f});
    for (uint32_t offset : {0u, 1u, 1u})
        lists.lightOffsets.push_back(offset);
    device.SetViewport(RectInt{0, 0, 200, 100});
    device.ClearLog();
    Render();

    // The first passes first: the base passes, apart because their lights differ, then node 0's
    // add pass, alone; node 1 has no add pass.
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"single 0", "single 1", "single 0"}));
    const std::vector<std::string> scissors = device.Table({"SetScissorRect", "DisableScissor"});
    ASSERT_GE(scissors.size(), 2u);
    EXPECT_EQ(scissors[0], "SetScissorRect({50,25,100,50})") << "the light's quarter of the 200 x 100 view";
    EXPECT_EQ(scissors.back().rfind("DisableScissor", 0), 0u) << "restored after the light";
}

TEST_F(ForwardRenderLoopTest, AReplacementSubShaderFollowsTheMaterialsOverrideThenItsShadersTag)
{
    const ShaderTag renderType = ShaderTagRegistry::Intern("RenderType");
    Shader* replacement = NewShader("Test/Replacement");
    for (const char* value : {"Opaque", "Transparent"})
    {
        const int sub = int(replacement->GetParsedForm()->m_SubShaders.size());
        AddPass(replacement, value, sub);
        replacement->GetParsedForm()->m_SubShaders[size_t(sub)].m_Tags.tags[renderType] = ShaderTagRegistry::Intern(value);
    }
    Parse(replacement);
    Shader* opaque = NewShader("Test/Opaque");
    AddPass(opaque, "P");
    opaque->GetParsedForm()->m_SubShaders[0].m_Tags.tags[renderType] = ShaderTagRegistry::Intern("Opaque");
    Parse(opaque);
    Shader* untagged = NewShader("Test/Untagged");
    AddPass(untagged, "P");
    Parse(untagged);

    SharedMaterialData material(kMemTempAlloc);
    EXPECT_EQ(GetReplacementSubShaderIndex(*replacement, uint32_t(renderType), opaque, &material), 0);
    material.tagOverrides.push_back({ShaderTag(1), ShaderTagRegistry::Intern("Opaque")}); // another tag, sorted first
    material.tagOverrides.push_back({renderType, ShaderTagRegistry::Intern("Transparent")});
    EXPECT_EQ(GetReplacementSubShaderIndex(*replacement, uint32_t(renderType), opaque, &material), 1) << "the override wins";
    EXPECT_EQ(GetReplacementSubShaderIndex(*replacement, uint32_t(renderType), untagged, nullptr), -1) << "neither has the tag: not drawn";
    EXPECT_EQ(GetReplacementSubShaderIndex(*replacement, 0, untagged, nullptr), 0) << "no tag: the first sub-shader";
}
// The built-in lightmap textures the draw of a node sees.
void DrawSeeingLightmaps(const RenderNode& node, int32_t, void*)
{
    const BuiltinParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    s_Draws.push_back(std::to_string(node.layer) + " lightmap " + std::to_string(values.textures[12].words[0]) + " directional " +
                      std::to_string(values.textures[13].words[0]));
}

// The reflection cube and its weight the draw of a node sees.
void DrawSeeingReflection(const RenderNode& node, int32_t, void*)
{
    const BuiltinParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    s_Draws.push_back(std::to_string(node.layer) + " cube " + std::to_string(values.textures[kBuiltinTexSpecCube0].words[0]) + " weight " +
                      std::to_string(values.vectors[kBuiltinVecSpecCube0HDR + 2].w));
}

TEST_F(ForwardRenderLoopTest, EachNodeDrawsWithItsBlendedProbeOrTheDefaultReflection)
{
    SharedMaterialData* m = MakeMaterial({"ForwardBase"});
    for (int i = 0; i < 3; ++i)
    {
        RenderNode& node = AddNode(m);
        node.drawCallback = &DrawSeeingReflection;
        node.batchDrawCallback = nullptr;
        node.forcedReflectionProbeIndex = -1;
        node.probeAnchorBounds = AABB(Vector3f(float(i) * 10, 0, 0), Vector3f(1, 1, 1));
        node.rendererData.flags |= (i == 2 ? 0u : 2u) << kRendererReflectionProbeShift;
    }
    // Half of node 0's box lies in the probe; node 1 is out of its reach, node 2 uses no probes.
    VisibleReflectionProbe probe;
    probe.bounds = AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
    probe.probeData.textureID = 5;
    probe.probeData.localToWorld = Matrix4x4f::identity;
    scene->visibleProbes.push_back(probe);
    for (ReflectionProbeSlot& slot : scene->reflectionProbes.m_DefaultReflectionData.probes)
        slot.cubeTexture = 9;
    ScheduleNodeReflectionProbeLists(scene->renderNodeQueue, scene->visibleProbes, scene->nodeLightProbeLists);
    Render();
    std::vector<std::string> draws = s_Draws;
    std::sort(draws.begin(), draws.end());
    EXPECT_EQ(draws, (std::vector<std::string>{"0 cube 5 weight 0.500000", "1 cube 9 weight 0.000000", "2 cube 9 weight 0.000000"}));
}

// The batcher takes the node's batch flags as its renderer flags: a particle mesh node with GPU
// instancing (flags 13) gets the pass's procedural instancing variant, a plain node does not.
TEST_F(ForwardRenderLoopTest, ANodesBatchFlagsChooseTheProceduralInstancingVariant)
{
    const uint32_t support = InstancingSupportFlags;
    InstancingSupportFlags |= kInstancingSupported;
    SharedMaterialData* m = MakeMaterial({"Always"}, "PROCEDURAL_INSTANCING_ON", true);
    AddNode(m).drawKind = kBatchRendererMayBatch;
    Render();
    EXPECT_TRUE(VertexVariantMade(false));
    EXPECT_FALSE(VertexVariantMade(true)) << "a node without the procedural bit";

    scene->renderNodeQueue.nodes[0].drawKind = kBatchRendererMayBatch | kBatchRendererProcedural | 8u;
    ReleaseRenderLoopContext(context);
    Render();
    EXPECT_TRUE(VertexVariantMade(true));
    InstancingSupportFlags = support;
}

TEST_F(ForwardRenderLoopTest, ALightmappedNodeBindsTheActiveSettingsLightmapAndTurnsItsKeywordOn)
{
    Object* previous = GetGlobalManagerPtr(kLightmapSettingsSlot);
    SetGlobalManager(kLightmapSettingsSlot, nullptr);
    SharedMaterialData* m = MakeMaterial({"ForwardBase"}, "LIGHTMAP_ON");
    ASSERT_EQ(lastShader->GetShaderLabShader()->subShaders[0]->passes[0]->state.programs[1]->GetVariants().size(), 2u);
    RenderNode& node = AddNode(m);
    node.rendererData.lightmapIndex = 1;
    node.drawCallback = &DrawSeeingLightmaps;
    node.batchDrawCallback = nullptr;

    Render();
    EXPECT_EQ(s_Draws, (std::vector<std::string>{"0 lightmap 0 directional 0"})) << "without lightmap settings no lightmap is bound";

    Texture2D* textures[3];
    for (Texture2D*& t : textures)
    {
        t = CreateObjectFromCode<Texture2D>();
        made.push_back(t);
    }
    LightmapSettings* settings = CreateObjectFromCode<LightmapSettings>();
    made.push_back(settings);
    dynamic_array<LightmapData> lightmaps;
    lightmaps.resize_initialized(2);
    lightmaps[1].m_Lightmap = textures[0];
    lightmaps[1].m_DirLightmap = textures[1];
    settings->SetLightmaps(lightmaps);
    SetGlobalManager(kLightmapSettingsSlot, settings);
    const auto expected = [&](const Texture2D* colour) {
        return std::vector<std::string>{"0 lightmap " + std::to_string(colour->GetTextureID().m_ID) + " directional " +
                                        std::to_string(textures[1]->GetTextureID().m_ID)};
    };
    s_Draws.clear();
    ReleaseRenderLoopContext(context);
    Render();
    EXPECT_EQ(s_Draws, expected(textures[0])) << "lightmap 1 of the settings";
    EXPECT_TRUE(VertexVariantMade(true));
    EXPECT_FALSE(VertexVariantMade(false)) << "the pass was never applied without the keyword";

    // The settings' next table reaches the next render.
    lightmaps[1].m_Lightmap = textures[2];
    settings->SetLightmaps(lightmaps);
    s_Draws.clear();
    ReleaseRenderLoopContext(context);
    Render();
    EXPECT_EQ(s_Draws, expected(textures[2]));

    SetGlobalManager(kLightmapSettingsSlot, previous);
    RefreshPassLightmapData(); // lets go of the settings' block
}
// Counts for whatever object the settings name as their light probes.
TEST_F(ForwardRenderLoopTest, TheProxyVolumesSeeWhetherTheActiveSettingsLightProbesHaveProbes)
{
    Object* previous = GetGlobalManagerPtr(kLightmapSettingsSlot);
    LightmapSettings* settings = CreateObjectFromCode<LightmapSettings>();
    LightProbes* asset = CreateObjectFromCode<LightProbes>();
    made.insert(made.end(), {asset, settings});
    settings->SetLightProbes(asset);
    SetGlobalManager(kLightmapSettingsSlot, settings);

    EXPECT_FALSE(GetCurrentProxyVolumeSupport().lightProbeDataInUse) << "an asset without probes";
    LightProbeData four;
    four.m_Positions.resize_initialized(4, Vector3f(0, 0, 0));
    dynamic_array<SphericalHarmonicsL2> coefficients(4, kMemTempAlloc);
    dynamic_array<LightProbeOcclusion> occlusion(4, kMemTempAlloc);
    asset->SetBakedData(four, coefficients, occlusion);
    ASSERT_EQ(asset->GetData().GetProbeCount(), 4);
    EXPECT_TRUE(GetCurrentProxyVolumeSupport().lightProbeDataInUse);
    settings->SetLightProbes(nullptr);
    EXPECT_FALSE(GetCurrentProxyVolumeSupport().lightProbeDataInUse) << "the settings name none";
    settings->SetLightProbes(asset);
    SetGlobalManager(kLightmapSettingsSlot, nullptr);
    EXPECT_FALSE(GetCurrentProxyVolumeSupport().lightProbeDataInUse) << "no active settings";

    SetGlobalManager(kLightmapSettingsSlot, previous);
    RefreshPassLightmapData();
}
} // namespace

namespace
{
ActiveLight MakeLight(SharedLightData& data, int32_t type, const Vector3f& position, float range)
{
    data.type = type;
    data.range = range;
    data.localToWorld.Get(0, 3) = position.x;
    data.localToWorld.Get(1, 3) = position.y;
    data.localToWorld.Get(2, 3) = position.z;
    ActiveLight light;
    light.lightData = &data;
    light.lightType = type;
    light.position = position;
    light.range = range;
    light.castsShadows = true;
    return light;
}

TEST(ForwardShadowReceivers, BoundsGrowPerLightAndLightsOutOfReachAreLeftOut)
{
    SharedLightData sun(kMemTempAlloc), lamp(kMemTempAlloc);
    const ActiveLight directional = MakeLight(sun, kLightDirectional, Vector3f(0, 0, 0), 10);
    ActiveLight point = MakeLight(lamp, kLightPoint, Vector3f(0, 0, -20), 2);
    dynamic_array<ForwardShadowLight> lights(kMemTempAlloc);
    const Vector3f camera(0, 0, 0), view(0, 0, 1);
    AddShadowReceiverBounds(AABB(Vector3f(1, 0, 5), Vector3f(1, 1, 1)), directional, camera, view, 10, lights);
    AddShadowReceiverBounds(AABB(Vector3f(-3, 0, 5), Vector3f(1, 1, 1)), directional, camera, view, 10, lights);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].receivers.min.x, -4.0f);
    EXPECT_EQ(lights[0].receivers.max.x, 2.0f);
    EXPECT_EQ(lights[0].shadowMap.m_ID, 0) << "no map until the shadow code gives one";

    // 20 behind the camera with a range of 2: -20 + 10 is below -2, out of reach.
    AddShadowReceiverBounds(AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)), point, camera, view, 10, lights);
    EXPECT_EQ(lights.size(), 1u);
    point.position = Vector3f(0, 0, -11); // -11 + 10 reaches past -2
    AddShadowReceiverBounds(AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)), point, camera, view, 10, lights);
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[1].light, &point);
}

} // namespace
