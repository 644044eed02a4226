// 10k sprite-sized quads of four materials through the forward loop to the recording device
// (items, sort job, batched draws), against a baseline that sorts the same items with std::sort
// and draws each one: the pass applied when the material changes, then its matrix and its draw.
// Each node draw and each batch draw issues one device draw; the draws per frame are reported.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <random>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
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

Shader* QuadShader()
{
    Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
    SerializedShader& form = *shader->GetParsedForm();
    form.m_Name = "Bench/Quad";
    SerializedPass& pass = form.m_SubShaders.emplace_back().m_Passes.emplace_back();
    pass.m_State.stencilOp.comp = pass.m_State.stencilOpFront.comp = pass.m_State.stencilOpBack.comp = SerializedShaderFloatValue(8.0f);
    for (int stage : {1, 2})
    {
        SerializedSubProgram& record = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        record.m_GpuProgramType = 23;      // programs the recording device makes
        record.m_Channels.m_SourceMap = 1; // positions
        pass.m_ProgramMask |= 1u << stage;
    }
    shader->Parse();
    shader->AnalyseRuntimeShader();
    return shader;
}

struct QuadScene
{
    RecordingGfxDevice device;
    SharedRendererScene* scene = nullptr;
    Camera* camera = nullptr;
    std::vector<SharedMaterialData*> materials;
    std::vector<MaterialEntry> entries;
    CullResults results;
    RenderLoopContext* context = nullptr;

    QuadScene()
    {
        InitializeObjectModel();
        AssignTypeIndices();
        ExecuteRuntimeInitializations();
        device.SetRenderer(kGfxRendererMetal);
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        InitializeJobSystem(2);
        Transform::InstallGameObjectHierarchy();
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->AddComponentInternal(CreateObjectFromCode<Transform>());
        camera = CreateObjectFromCode<Camera>();
        go->AddComponentInternal(camera);

        Shader* shader = QuadShader();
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
            const Vector3f p(unit(random), unit(random), 0.0f);
            n.transform.worldMatrix = Matrix4x4f::identity;
            n.transform.worldMatrix.Get(0, 3) = p.x;
            n.transform.worldMatrix.Get(1, 3) = p.y;
            n.transform.worldAABB = AABB(p, Vector3f(0.05f, 0.05f, 0.0f));
            n.rendererData.lightmapIndex = n.rendererData.dynamicLightmapIndex = 0xFFFF;
            n.lightProbeProxyVolumeIndex = -1;
            n.drawCallback = &DrawNode;
            n.batchDrawCallback = &DrawNodes;
            entries[size_t(i)] = MaterialEntry{materials[size_t(random() % kMaterials)], -1};
            n.materials = &entries[size_t(i)];
            n.materialCount = 1;
        }
        queue.nodeCount = kQuads;
    }

    // What both sides start from each frame: the camera's records of its visible nodes.
    void BuildRecords()
    {
        CreateRenderLoopContext(camera, *scene, context);
        BuildRenderObjectLists(*context, results);
    }
};

QuadScene& Scene()
{
    static QuadScene* scene = new QuadScene;
    return *scene;
}

void ForwardLoop10kQuads_Vx(benchmark::State& state)
{
    QuadScene& s = Scene();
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

void ForwardLoop10kQuads_Base(benchmark::State& state)
{
    QuadScene& s = Scene();
    ShaderStateContext passContext;
    std::vector<ForwardPassItem> items;
    int64_t draws = 0;
    for (auto _ : state)
    {
        s.device.ClearLog();
        s_Draws = 0;
        s.BuildRecords();
        const dynamic_array<RenderObjectData>& records = s.context->opaqueObjects;
        const RenderNodeQueue& queue = s.scene->renderNodeQueue;
        items.resize(records.size());
        for (size_t i = 0; i < records.size(); ++i)
            items[i] = ForwardPassItem{int32_t(i), kPassItemFirstPass};
        const ForwardSortInput input{records.data(), queue.nodes.data(), true};
        std::sort(items.begin(), items.end(), [&](const ForwardPassItem& a, const ForwardPassItem& b) { return ForwardOpaqueLess(input, a, b); });
        const SharedMaterialData* applied = nullptr;
        for (const ForwardPassItem& item : items)
        {
            const RenderObjectData& r = records[size_t(item.recordIndex)];
            const RenderNode& node = queue.nodes[size_t(r.nodeIndex)];
            SharedMaterialData* material = node.materials[0].sharedData;
            if (material != applied)
            {
                ShaderLabPass& pass = *material->shader->GetShaderLabShader()->GetPass(0, 0);
                pass.ApplyPass(material->stateKey, &material->properties, passContext, material->shader, 0, nullptr, nullptr);
                applied = material;
            }
            s.device.SetWorldMatrixAndType(node.transform.worldMatrix, node.transform.transformType);
            node.drawCallback(node, r.subMeshIndex, nullptr);
        }
        draws = s_Draws;
    }
    state.counters["draws"] = double(draws);
}
} // namespace

BENCHMARK(ForwardLoop10kQuads_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(ForwardLoop10kQuads_Base)->Unit(benchmark::kMillisecond);
