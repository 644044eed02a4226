#pragma once
// The render-loop benchmarks' scene: the engine started once, a camera, and 10k sprite-sized
// quads of four materials whose every node draw and batch draw issues one device draw on the
// recording device, counted in s_QuadDraws.
#include <initializer_list>
#include <random>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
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
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace quadbench
{
constexpr int32_t kQuads = 10000, kMaterials = 4;
inline int64_t s_QuadDraws = 0;

inline void DrawNode(const RenderNode&, int32_t, void*)
{
    ++s_QuadDraws;
    GetGfxDevice().DrawNullGeometry(0, 6, 1);
}
inline void DrawNodes(GfxDevice& device, RenderNodeQueue&, const RenderNodeBatchEntry*, int32_t, uint32_t, const RenderNodeBatchPass&)
{
    ++s_QuadDraws;
    device.DrawNullGeometry(0, 6, 1);
}

// One pass of positions only per light mode; a null mode is a pass without the tag.
inline Shader* QuadShader(const char* name, std::initializer_list<const char*> lightModes)
{
    Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
    SerializedShader& form = *shader->GetParsedForm();
    form.m_Name = name;
    SerializedSubShader& sub = form.m_SubShaders.emplace_back();
    for (const char* mode : lightModes)
    {
        SerializedPass& pass = sub.m_Passes.emplace_back();
        if (mode != nullptr)
            pass.m_State.m_Tags.tags[kShaderTagLightMode] = ShaderTagRegistry::Intern(mode);
        pass.m_State.stencilOp.comp = pass.m_State.stencilOpFront.comp = pass.m_State.stencilOpBack.comp = SerializedShaderFloatValue(8.0f);
        for (int stage : {1, 2})
        {
            SerializedSubProgram& record = pass.m_Programs[stage].m_SubPrograms.emplace_back();
            record.m_GpuProgramType = 23;      // programs the recording device makes
            record.m_Channels.m_SourceMap = 1; // positions
            pass.m_ProgramMask |= 1u << stage;
        }
    }
    shader->Parse();
    shader->AnalyseRuntimeShader();
    return shader;
}

struct QuadSceneOptions
{
    const char* shaderName;
    std::initializer_list<const char*> lightModes;
    // The deferred loop's needs: the render manager and temporary buffers, the device's
    // deferred shading, the quads in front of the camera on eight layers.
    bool deferred;
};

struct QuadScene
{
    RecordingGfxDevice device;
    SharedRendererScene* scene = nullptr;
    Camera* camera = nullptr;
    std::vector<SharedMaterialData*> materials;
    std::vector<MaterialEntry> entries;
    CullResults results;
    RenderLoopContext* context = nullptr;
    bool deferred = false;

    explicit QuadScene(const QuadSceneOptions& options) : deferred(options.deferred)
    {
        InitializeObjectModel();
        AssignTypeIndices();
        ExecuteRuntimeInitializations();
        if (deferred)
        {
            RenderBufferManager::Initialize();
            CreateRenderManager();
        }
        device.SetRenderer(kGfxRendererMetal);
        if (deferred)
            device.Caps().supportsDeferredShading = true;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        InitializeJobSystem(2);
        Transform::InstallGameObjectHierarchy();
        GameObject* go = CreateObjectFromCode<GameObject>();
        go->AddComponentInternal(CreateObjectFromCode<Transform>());
        camera = CreateObjectFromCode<Camera>();
        go->AddComponentInternal(camera);

        Shader* shader = QuadShader(options.shaderName, options.lightModes);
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
            const Vector3f p(unit(random), unit(random), deferred ? 5.0f : 0.0f);
            n.transform.worldMatrix = Matrix4x4f::identity;
            n.transform.worldMatrix.Get(0, 3) = p.x;
            n.transform.worldMatrix.Get(1, 3) = p.y;
            n.transform.worldAABB = AABB(p, Vector3f(0.05f, 0.05f, 0.0f));
            n.rendererData.lightmapIndex = n.rendererData.dynamicLightmapIndex = 0xFFFF;
            n.lightProbeProxyVolumeIndex = -1;
            if (deferred)
                n.layer = uint32_t(i % 8);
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
        if (deferred)
            context->cameraState = camera->GetState();
        BuildRenderObjectLists(*context, results);
    }

    // The forward loop's opaque pass over the records; the draws it issued.
    int64_t RenderForwardOpaque()
    {
        device.ClearLog();
        s_QuadDraws = 0;
        BuildRecords();
        RenderForwardObjects(*context, results, context->opaqueObjects, ForwardPassOptions{true, false, false, 0});
        return s_QuadDraws;
    }
};
} // namespace quadbench
