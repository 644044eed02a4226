#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPasses.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Transform/Transform.h"

RenderLoopPasses& GetRenderLoopPasses()
{
    static RenderLoopPasses s_Passes;
    return s_Passes;
}

namespace
{
constexpr int32_t kStereoCubemapKeyword = 31;

// The device's wireframe flag as it was, also when a pass throws.
struct WireframeScope
{
    GfxDevice& device;
    bool saved;
    explicit WireframeScope(GfxDevice& d) : device(d), saved(d.GetWireframe()) {}
    ~WireframeScope() { device.SetWireframe(saved); }
};

int32_t ShaderQueue(const Shader* shader)
{
    const ShaderLabShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    return runtime != nullptr ? runtime->renderQueue : 2000;
}

void RunForwardOrEvents(RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& objects, const ForwardPassOptions& options)
{
    if (ForwardRenderPassFunction* forward = GetRenderLoopPasses().forward)
    {
        forward(context, results, objects, options);
        return;
    }
    // Without the forward loop the camera still clears and runs the loop's events.
    Camera& camera = *context.camera;
    camera.ExecuteCommandBuffers(options.opaque ? 10 : 16, GetRenderPassContext(), *context.nodes);
    if (options.clearTarget)
        camera.ClearTarget(false);
    camera.ExecuteCommandBuffers(options.opaque ? 11 : 17, GetRenderPassContext(), *context.nodes);
}
} // namespace

uint32_t NodeCustomPropertiesHash(const RenderNode& node, int32_t material)
{
    if (node.HasCustomPropsArray())
        return static_cast<const CustomPropsEntry*>(node.customProperties)[material].hash;
    return node.customPropertiesHash;
}

ShaderStateContext& GetRenderPassContext()
{
    static ShaderStateContext fallback;
    ShaderStateContext* global = ShaderStateContext::GetGlobal();
    return global != nullptr ? *global : fallback;
}

RenderLoopContext::RenderLoopContext(MemLabelId label) : ThreadSharedObject<RenderLoopContext>(label) {}

RenderLoopContext::~RenderLoopContext()
{
    if (scene != nullptr)
        scene->Release();
    scene = nullptr;
}

RenderLoopContext* CreateRenderLoopContext(Camera* camera, SharedRendererScene& scene, RenderLoopContext*& slot)
{
    RenderLoopContext* context = VX_NEW(RenderLoopContext, kMemTempJobAlloc, kMemTempJobAlloc);
    context->camera = camera;
    scene.AddRef();
    context->scene = &scene;
    context->nodes = &scene.renderNodeQueue;
    context->sceneCommandData = &scene.commandBufferNodeQueue;
    context->owner = &slot;
    context->stereoEyeMode = 0;
    ReleaseRenderLoopContext(slot);
    slot = context;
    return context;
}

void ReleaseRenderLoopContext(RenderLoopContext*& slot)
{
    if (slot != nullptr)
        slot->Release();
    slot = nullptr;
}

void CalculateSortDistance(const RenderLoopContext& context, const Vector3f& p, float bias, float& distance, float& viewDepth)
{
    const Matrix4x4f& m = context.worldToCamera;
    const float viewZ = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
    switch (context.transparencySortMode)
    {
        case kTransparencySortPerspective:
        {
            const float d2 = SqrMagnitude(p - context.cameraPosition);
            if (bias == 0.0f)
                distance = -d2;
            else
            {
                const float s = std::sqrt(d2) + bias;
                distance = -(s * s * (s < 0.0f ? -1.0f : 1.0f));
            }
            break;
        }
        case kTransparencySortOrthographic:
            distance = viewZ - bias;
            break;
        case kTransparencySortCustomAxis:
            distance = -(Dot(p, context.transparencySortAxis) + bias);
            break;
        default:
            return;
    }
    viewDepth = viewZ;
}

void InitRenderLoopCameraState(RenderLoopContext& context, Camera& camera)
{
    context.worldToCamera = camera.GetWorldToCameraMatrix();
    Transform* t = camera.GetCameraTransform();
    context.cameraPosition = t != nullptr ? t->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    context.targetRect = camera.GetCameraTargetRect();
    const CameraState& s = camera.GetState();
    context.cameraType = s.m_CameraKind;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (s.m_SortSettingsFromGraphics && settings != nullptr)
    {
        context.transparencySortMode = settings->GetTransparencySortMode();
        context.transparencySortAxis = settings->GetTransparencySortAxis();
    }
    else
    {
        context.transparencySortMode = s.m_TransparencySortMode;
        context.transparencySortAxis = s.m_TransparencySortAxis;
    }
    if (context.transparencySortMode == kTransparencySortDefault)
        context.transparencySortMode = camera.GetOrthographic() ? kTransparencySortOrthographic : kTransparencySortPerspective;
}

int32_t GetReplacementSubShaderIndex(const Shader& replacement, uint32_t tag, const Shader* materialShader, const SharedMaterialData* material)
{
    const ShaderLabShader* runtime = replacement.GetShaderLabShader();
    if (runtime == nullptr || runtime->subShaders.empty())
        return -1;
    if (tag == 0)
        return 0;
    ShaderTag value = 0;
    if (material != nullptr)
    {
        const auto& overrides = material->tagOverrides;
        const auto found = std::lower_bound(overrides.begin(), overrides.end(), ShaderTag(tag), [](const auto& entry, ShaderTag key) { return entry.first < key; });
        if (found != overrides.end() && found->first == ShaderTag(tag))
            value = found->second;
    }
    const ShaderLabShader* own = materialShader != nullptr ? materialShader->GetShaderLabShader() : nullptr;
    if (value <= 0)
        value = own != nullptr ? own->FindTagValue(ShaderTag(tag), false) : 0;
    if (value <= 0)
        return -1;
    return runtime->FindSubShaderWithTag(ShaderTag(tag), value);
}

void BuildRenderObjectLists(RenderLoopContext& context, const CullResults& results)
{
    const RenderNodeQueue& queue = *context.nodes;
    const Shader* replacement = results.replacementShader != 0 ? dynamic_cast<Shader*>(Object::IDToPointer(results.replacementShader)) : nullptr;
    const SortingGroupRecord* groups = context.scene != nullptr ? context.scene->sortingGroups.data() : nullptr;
    const size_t groupCount = context.scene != nullptr ? context.scene->sortingGroups.size() : 0;
    for (int32_t i = 0; i < queue.nodeCount; ++i)
    {
        const RenderNode& node = queue.nodes[size_t(i)];
        const RendererData& data = node.rendererData;
        if (((data.flags & kRendererCastShadowsMask) >> kRendererCastShadowsShift) == kShadowCastingShadowsOnly)
            continue;
        // A node of a sorting group sorts where its group is, moved by the node's own bias.
        Vector3f position = node.transform.worldAABB.center;
        uint32_t sortingKey = data.sortingKey;
        if (const uint32_t group = data.sortingGroupWord >> 12; group != kNoSortingGroupID && group < groupCount)
        {
            position = groups[group].position;
            sortingKey = groups[group].sortKey;
        }
        float distance = 0.0f, viewDepth = 0.0f;
        CalculateSortDistance(context, position, node.sortingFudge, distance, viewDepth);
        for (int32_t j = 0; j < node.materialCount; ++j)
        {
            const MaterialEntry& entry = node.materials[j];
            const SharedMaterialData* material = entry.sharedData;
            const Shader* materialShader = material != nullptr ? material->shader : nullptr;
            int16_t subShader = -1;
            int32_t queueValue;
            if (replacement != nullptr)
            {
                const int32_t found = GetReplacementSubShaderIndex(*replacement, results.replacementTagHash, materialShader, material);
                if (found < 0)
                    continue;
                subShader = int16_t(found);
                queueValue = replacement->GetShaderLabShader()->GetSubShaderQueue(found);
            }
            else
                queueValue = ShaderQueue(materialShader);
            if (entry.customRenderQueue >= 0)
                queueValue = entry.customRenderQueue;
            const bool instancing = material != nullptr && (material->flags & kMaterialInstancing) != 0;
            const int32_t materialID = material != nullptr ? material->ownerMaterialID : 0;
            RenderObjectData o;
            o.shader = const_cast<Shader*>(replacement != nullptr ? replacement : materialShader);
            o.materialKey = (uint32_t(materialID) << 20) | (instancing ? 0u : (NodeCustomPropertiesHash(node, j) >> 1) & 0xFFFFFu);
            o.nodeIndex = i;
            o.renderQueue = int16_t(queueValue);
            uint32_t subMesh = uint32_t(data.staticBatchFirstSubMesh) + uint32_t(j);
            if (data.staticBatchSubMeshCount != 0 && j >= data.staticBatchSubMeshCount)
                subMesh = uint32_t(data.staticBatchFirstSubMesh) + data.staticBatchSubMeshCount - 1;
            o.subMeshIndex = uint16_t(subMesh);
            o.subShaderIndex = subShader;
            o.rendererPriority = data.rendererPriority;
            o.materialIndex = uint16_t(j << 1);
            o.sortDistance = distance;
            o.negViewDepth = -viewDepth;
            o.instancingKey = instancing ? (node.batchingMeshKey << 16) | o.subMeshIndex : 0u;
            o.sortingKey = sortingKey;
            o.sortingGroupWord = data.sortingGroupWord;
            (queueValue <= kLastOpaqueQueue ? context.opaqueObjects : context.transparentObjects).push_back(o);
        }
    }
}

void SetCameraPassMatrices(Camera& camera, bool useJitteredProjection)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f projection = useJitteredProjection ? camera.GetProjectionMatrix() : camera.GetNonJitteredProjectionMatrix();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
}

void RenderCameraHalos(const CullResults& results, Camera& camera)
{
    IHaloRendering* halos = GetRenderLoopPasses().halos;
    if (halos == nullptr || !halos->HasHalos() || results.replacementShader != 0)
        return;
    halos->RenderHalos(camera.GetWorldToCameraMatrix());
}

void RenderImageEffectsWithEvents(Camera& camera, CameraRenderLoop& loop, bool opaqueOnly)
{
    ShaderStateContext& passContext = GetRenderPassContext();
    const bool cubemap = passContext.keywords.IsEnabled(kStereoCubemapKeyword);
    passContext.keywords.Disable(kStereoCubemapKeyword);
    RenderNodeQueue queue(kMemTempJobAlloc);
    camera.ExecuteCommandBuffers(opaqueOnly ? 12 : 18, passContext, queue);
    if (ImageEffectsFunction* effects = GetRenderLoopPasses().cameraImageEffects)
        camera.SetCurrentTargetFromStack(effects(camera, loop, opaqueOnly));
    camera.SetupRender(passContext, kRenderFlagSetRenderTarget);
    camera.ExecuteCommandBuffers(opaqueOnly ? 13 : 19, passContext, queue);
    if (cubemap)
        passContext.keywords.Enable(kStereoCubemapKeyword);
}

void AddObjectsToCameraDepthTextures(RenderLoopContext& context, Object* depthTexture, Object* depthNormalsTexture,
                                     const dynamic_array<RenderObjectData>& objects, bool singleTarget, bool skipDepth, bool keepMatrices,
                                     ShaderStateContext& passContext)
{
    (void)singleTarget;
    if (depthTexture == nullptr || objects.empty())
        return;
    Camera& camera = *context.camera;
    const int32_t setup = keepMatrices ? 4 : 36;
    const int32_t mode = camera.GetDepthTextureMode();
    if (!skipDepth && GetGraphicsCaps().hasDepthTextures && (mode & kDepthTextureDepth) != 0)
        if (ObjectsPassFunction* depth = GetRenderLoopPasses().depthPassForObjects)
        {
            depth(context, objects, context.noReplacement, passContext);
            camera.SetupRender(passContext, setup);
        }
    if (depthNormalsTexture != nullptr && (mode & kDepthTextureDepthNormals) != 0)
        if (ObjectsPassFunction* replacement = GetRenderLoopPasses().replacementPassForObjects)
        {
            replacement(context, objects, context.noReplacement, passContext);
            camera.SetupRender(passContext, setup);
        }
}

void RenderForwardOnlyObjects(int32_t path, RenderLoopContext& context, CullResults& results, bool singleTarget, Object* depthTexture,
                              Object* depthNormalsTexture, const dynamic_array<RenderObjectData>& objects)
{
    if (objects.empty())
        return;
    // Over deferred shading the forward-only objects draw without fog; the scene's setting
    // comes back afterwards.
    RenderSettings* settings = path == kRenderPathDeferred ? GetRenderSettingsPtr() : nullptr;
    const bool fog = settings != nullptr && settings->GetUseFog();
    if (fog)
        settings->SetUseFog(false);
    if (ForwardRenderPassFunction* forward = GetRenderLoopPasses().forward)
        forward(context, results, objects, ForwardPassOptions{true, true, false, kNoXRViewportNotification});
    AddObjectsToCameraDepthTextures(context, depthTexture, depthNormalsTexture, objects, singleTarget, true, true, GetRenderPassContext());
    if (fog)
        settings->SetUseFog(true);
}

void DoRenderLoop(CameraRenderLoop& loop, int32_t renderingPath, CullResults& results, LightShadowCache* lightShadowCache)
{
    RenderLoopContext* context = loop.context;
    if (context == nullptr)
        return;
    Camera& camera = *context->camera;
    context->cameraState = camera.GetState();
    context->lightShadowCache = lightShadowCache;
    // The renderers' transform-update index: nodes stamped with it moved this frame.
    const RendererUpdateTable* updates = GetRendererUpdateTableIfExists();
    context->transformUpdateFrame = updates != nullptr ? updates->GetRenderFrame() : 0;
    GfxDevice& device = GetGfxDevice();
    WireframeScope wireframe(device);
    InitRenderLoopCameraState(*context, camera);
    context->hasReplacementShader = results.replacementShader != 0;
    BuildRenderObjectLists(*context, results);

    DeferredRenderPassFunction* deferred = renderingPath == kRenderPathDeferred         ? GetRenderLoopPasses().deferred
                                           : renderingPath == kRenderPathLegacyDeferred ? GetRenderLoopPasses().legacyDeferred
                                                                                        : nullptr;
    DeferredPassOutput output;
    if (deferred != nullptr)
    {
        dynamic_array<RenderObjectData> forwardOnly(renderingPath == kRenderPathDeferred ? kMemTempJobAlloc : kMemTempAlloc);
        deferred(*context, results, context->opaqueObjects, forwardOnly, output);
        RenderForwardOnlyObjects(renderingPath, *context, results, output.singleTarget, output.depthTexture, output.depthNormalsTexture, forwardOnly);
    }
    else
        // A deferred path whose loop is not there draws forward.
        RunForwardOrEvents(*context, results, context->opaqueObjects, ForwardPassOptions{true, false, true, 0});

    if (camera.GetClearFlags() == kCameraClearSkybox && camera.GetSkyboxMaterial() != nullptr)
        camera.RenderSkybox(GetRenderPassContext());
    if (ContextPassFunction* motion = GetRenderLoopPasses().motionVectors)
        motion(*context, results);
    RenderCameraHalos(results, camera);
    SetRenderBufferStereoMode(camera.IsStereoEnabled() ? (device.GetSinglePassStereo() != 0 ? 2 : 1) : 0);
    RenderImageEffectsWithEvents(camera, loop, true);
    SetRenderBufferStereoMode(0);
    SetCameraPassMatrices(camera, camera.GetUseJitteredForTransparent());
    RunForwardOrEvents(*context, results, context->transparentObjects, ForwardPassOptions{false, false, false, 0});
    AddObjectsToCameraDepthTextures(*context, output.depthTexture, output.depthNormalsTexture, context->transparentObjects, output.singleTarget, false,
                                    false, GetRenderPassContext());
    SetCameraPassMatrices(camera, true);
}
