// The G-buffer pass over 10k quads of four materials on the recording device (classification,
// the stencil and draw keys, batched draws through the device's render jobs) against the forward
// loop's opaque pass over the same scene: both from the camera's records of its nodes, each
// material with a forward base pass and a deferred pass.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/Deferred/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/SerializedShader.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
constexpr int32_t kQuads = 10000, kMaterials = 4;
int64_t s_Draws = 0;

void DrawNode(const RenderNode&, int32_t, void*)
{
    ++s_Draws;
    GetGfxDevice().DrawNullGeometry(0, 6, 1);
}
void DrawNodes(GfxDevice& device, RenderNodeQueue&, const RenderNodeBatchEntry*, int32_t, uint32_t, const RenderNodeBatchPass&)
{
    ++s_Draws;
    device.DrawNullGeometry(0, 6, 1);
}

// A forward base pass and a deferred pass, both of positions only.
Shader* LitShader()
{
    Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
    SerializedShader& form = *shader->GetParsedForm();
    form.m_Name = "Bench/Lit";
    SerializedSubShader& sub = form.m_SubShaders.emplace_back();
    for (const char* mode : {"ForwardBase", "Deferred"})
    {
        SerializedPass& pass = sub.m_Passes.emplace_back();
        pass.m_State.m_Tags.tags[kShaderTagLightMode] = ShaderTagRegistry::Intern(mode);
        pass.m_State.stencilOp.comp = pass.m_State.stencilOpFront.comp = pass.m_State.stencilOpBack.comp = SerializedShaderFloatValue(8.0f);
        for (int stage : {1, 2})
        {
            SerializedSubProgram& record = pass.m_Programs[stage].m_SubPrograms.emplace_back();
            record.m_GpuProgramType = 23; // programs the recording device makes
            record.m_Channels.m_SourceMap = 1;
            pass.m_ProgramMask |= 1u << stage;
        }
    }
    shader->Parse();
    shader->AnalyseRuntimeShader();
    return shader;
}

struct LitScene
{
    RecordingGfxDevice device;
    SharedRendererScene* scene = nullptr;
    Camera* camera = nullptr;
    std::vector<SharedMaterialData*> materials;
    std::vector<MaterialEntry> entries;
    CullResults results;
    RenderLoopContext* context = nullptr;

    LitScene()
    {
        InitializeObjectModel();
        AssignTypeIndices();
        ExecuteRuntimeInitializations();
        RenderBufferManager::Initialize();
        CreateRenderManager();
        device.SetRenderer(kGfxRendererMetal);
        device.Caps().supportsDeferredShading = true;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        InitializeJobSystem(2);
        Transform::InstallGameObjectHierarchy();
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->AddComponentInternal(CreateObjectFromCode<Transform>());
        camera = CreateObjectFromCode<Camera>();
        go->AddComponentInternal(camera);

        Shader* shader = LitShader();
        for (int m = 0; m < kMaterials; ++m)
            materials.push_back(Material::CreateMaterial(shader, 0)->AcquireSharedMaterialData());
        scene = VX_NEW(SharedRendererScene, kMemTempJobAlloc, kMemTempJobAlloc);
        RenderNodeQueue& queue = scene->renderNodeQueue;
        queue.nodes.resize_initialized(kQuads);
        entries.resize(kQuads);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(-5.0f, 5.0f);
        for (int32_t i = 0; i < kQuads; ++i)
        {
            RenderNode& n = queue.nodes[size_t(i)];
            n = RenderNode{};
            const Vector3f p(unit(random), unit(random), 5.0f);
            n.transform.worldMatrix = Matrix4x4f::identity;
            n.transform.worldMatrix.Get(0, 3) = p.x;
            n.transform.worldMatrix.Get(1, 3) = p.y;
            n.transform.worldAABB = AABB(p, Vector3f(0.05f, 0.05f, 0.0f));
            n.rendererData.lightmapIndex = n.rendererData.dynamicLightmapIndex = 0xFFFF;
            n.lightProbeProxyVolumeIndex = -1;
            n.layer = uint32_t(i % 8);
            n.drawCallback = &DrawNode;
            n.batchDrawCallback = &DrawNodes;
            entries[size_t(i)] = MaterialEntry{materials[size_t(random() % kMaterials)], -1};
            n.materials = &entries[size_t(i)];
            n.materialCount = 1;
        }
        queue.nodeCount = kQuads;
    }

    void BuildRecords()
    {
        CreateRenderLoopContext(camera, *scene, context);
        context->cameraState = camera->GetState();
        BuildRenderObjectLists(*context, results);
    }
};

LitScene& Scene()
{
    static LitScene* scene = new LitScene;
    return *scene;
}

void GBufferPass10kQuads_Vx(benchmark::State& state)
{
    LitScene& s = Scene();
    CameraStackScope stack(*s.camera);
    ShaderStateContext passContext;
    dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
    int64_t draws = 0;
    for (auto _ : state)
    {
        s.device.ClearLog();
        s_Draws = 0;
        s.BuildRecords();
        DeferredRenderLoop* loop = VX_NEW(DeferredRenderLoop, kMemTempJobAlloc);
        loop->context = s.context;
        forward.clear();
        loop->forwardObjects = &forward;
        loop->objects.assign(s.context->opaqueObjects.begin(), s.context->opaqueObjects.end());
        loop->objectOrder.resize_uninitialized(loop->objects.size());
        for (size_t i = 0; i < loop->objects.size(); ++i)
            loop->objectOrder[i] = uint32_t(i);
        DeferredRenderLoopScratch* main = VX_NEW(DeferredRenderLoopScratch, kMemTempJobAlloc, kMemTempJobAlloc, passContext, s.context);
        std::stable_sort(loop->objects.begin(), loop->objects.end(), DeferredSortOrder{s.scene->renderNodeQueue.nodes.data(), true, false});
        ClassifyDeferredObjects(*loop, *main, 0);
        DeferredGBuffer gbuffer;
        JobFence none;
        RenderDeferredGBuffer(*loop, gbuffer, none, *main, nullptr);
        main->Release();
        loop->Release();
        draws = s_Draws;
    }
    state.counters["draws"] = double(draws);
}

void GBufferPass10kQuads_Base(benchmark::State& state)
{
    LitScene& s = Scene();
    int64_t draws = 0;
    for (auto _ : state)
    {
        s.device.ClearLog();
        s_Draws = 0;
        s.BuildRecords();
        RenderForwardObjects(*s.context, s.results, s.context->opaqueObjects, ForwardPassOptions{true, false, false, 0});
        draws = s_Draws;
    }
    state.counters["draws"] = double(draws);
}
} // namespace

BENCHMARK(GBufferPass10kQuads_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(GBufferPass10kQuads_Base)->Unit(benchmark::kMillisecond);
