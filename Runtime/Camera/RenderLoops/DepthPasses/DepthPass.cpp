#include "Runtime/Camera/RenderLoops/DepthPasses/DepthPass.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ImageEffects/GraphicsBlit.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderLoops/PerObjectShadingState.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
enum : int32_t
{
    kVecLightShadowBias = 53,
    kStackScratchCount = 249,
    kItemsPerJob = 256,
    kDepthNormalsTemporary = 4,
    kHideAndDontSave = 61,
};
constexpr uint32_t kFlagMirrored = 1u << 15;
constexpr uint32_t kFlagLODFade = 1u << 16;

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

int32_t MaterialQueue(const MaterialEntry& entry)
{
    if (entry.customRenderQueue >= 0)
        return entry.customRenderQueue;
    const Shader* shader = entry.sharedData != nullptr ? entry.sharedData->shader : nullptr;
    const ShaderLabShader* form = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    return form != nullptr ? form->renderQueue : 2000;
}

bool AllowDynamicBatching(bool noDynamicBatching)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return (build == nullptr || build->enableDynamicBatching) && !noDynamicBatching;
}

DepthPass* MakeDepthPass(SharedRendererScene& scene, bool noDynamicBatching, size_t reserve)
{
    DepthPass* pass = VX_NEW(DepthPass, kMemTempJobAlloc, scene);
    const QualitySettings* quality = GetQualitySettingsPtr();
    pass->shadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 1;
    pass->allowDynamicBatching = AllowDynamicBatching(noDynamicBatching) ? 1 : 0;
    pass->allowInstancing = 1;
    pass->items.reserve(reserve);
    return pass;
}

// What decides whether a node joins the running batch.
struct DepthDrawKey
{
    const SharedMaterialData* material = nullptr;
    const Shader* shader = nullptr;
    const ShaderLabPass* pass = nullptr;
    uint32_t flags = 0;
    uint32_t customProperties = 0;
};

// 0 when a node may join the batch, else why it may not.
BatchBreakReason CompareDepthDrawKeys(const DepthDrawKey& a, const DepthDrawKey& b, bool& same)
{
    same = false;
    if (a.material != b.material)
        return kBatchBreakMaterial;
    if (a.pass != b.pass || a.shader != b.shader)
        return kBatchBreakPass;
    if (a.flags != b.flags)
        return ((a.flags ^ b.flags) & kFlagMirrored) != 0 ? kBatchBreakMirroredTransform : kBatchBreakGeneric;
    if (a.customProperties != b.customProperties)
        return kBatchBreakGeneric;
    same = true;
    return kBatchBreakGeneric;
}

int32_t s_CombineMaterial = 0;
FastTexturePropertyName s_DepthNormalsName, s_LastDepthNormalsName;

Material* GetCombineDepthNormalsMaterial()
{
    if (Material* m = s_CombineMaterial != 0 ? dynamic_cast<Material*>(Object::IDToPointer(s_CombineMaterial)) : nullptr)
        return m;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-CombineDepthNormals") : nullptr;
    Material* material = shader != nullptr ? Material::CreateMaterial(shader, kHideAndDontSave) : nullptr;
    s_CombineMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}
} // namespace

DepthOrReplacementPassScratch::DepthOrReplacementPassScratch(MemLabelId label, const ShaderStateContext& passContext)
    : GfxDeviceAsyncCommand::ArgScratch(label, passContext)
{
    contextIsShared = 0;
}

void DepthOrReplacementPassScratch::Reset()
{
    device = nullptr;
    itemCount = 0;
}

uint64_t MakeDepthPassSortKey(const RenderNode& node, const SharedMaterialData* material, float viewDepth, int32_t subShader)
{
    const RendererData& data = node.rendererData;
    const uint32_t materialKey = material != nullptr ? uint32_t(material->ownerMaterialID) : 0u;
    const uint32_t low = (node.batchingMeshKey & 0xFFFFu) | (uint32_t(data.staticBatchFirstSubMesh) & 0xFFu) << 16 | ((materialKey >> 1) & 0xFFu) << 24;
    const uint32_t batched = data.staticBatchSubMeshCount != 0 ? node.batchingMeshKey & 0x3FFFu : 0x3FFFu;
    const uint32_t high = (FloatBits(viewDepth) >> 22 & 0x3FFu) | batched << 10 | (uint32_t(subShader) & 0xFFu) << 24;
    return uint64_t(high) << 32 | low;
}

float NodeViewDepth(const Matrix4x4f& m, const RenderNode& node)
{
    const Vector3f& c = node.transform.worldAABB.center;
    return m.Get(2, 0) * c.x + m.Get(2, 1) * c.y + m.Get(2, 2) * c.z + m.Get(2, 3);
}

int32_t DepthPassSubMesh(const RenderNode& node, int32_t materialIndex)
{
    const RendererData& data = node.rendererData;
    int32_t index = materialIndex;
    if (data.staticBatchSubMeshCount != 0)
        index = std::min(index, int32_t(data.staticBatchSubMeshCount) - 1);
    return int32_t(data.staticBatchFirstSubMesh) + index;
}

int32_t ChooseDepthPassSubShader(const ReplacementShaderInfo& replacement, const SharedMaterialData* material)
{
    const Shader* own = material != nullptr ? material->shader : nullptr;
    if (replacement.shader != nullptr)
        return GetReplacementSubShaderIndex(*replacement.shader, replacement.tag, own, material);
    const ShaderLabShader* form = own != nullptr ? own->GetShaderLabShader() : nullptr;
    return form != nullptr && !form->subShaders.empty() ? form->activeSubShader : -1;
}

void RunDepthOrReplacementJobs(int32_t count, GfxRenderJobFunc job, const GfxDeviceAsyncCommand::Arg& pass, JobFence& sortFence,
                               const ShaderStateContext& passContext)
{
    GfxDevice& device = GetGfxDevice();
    const int32_t jobs = std::max(1, std::min(device.GetGraphicsJobSplitCount(), count / kItemsPerJob + 1));
    DepthOrReplacementPassScratch* stack[kStackScratchCount];
    DepthOrReplacementPassScratch** scratches =
        jobs <= kStackScratchCount ? stack
                                   : static_cast<DepthOrReplacementPassScratch**>(VX_MALLOC(kMemTempAlloc, sizeof(DepthOrReplacementPassScratch*) * size_t(jobs)));
    const int32_t per = count / jobs;
    for (int32_t i = 0; i < jobs; ++i)
    {
        DepthOrReplacementPassScratch* scratch = VX_NEW(DepthOrReplacementPassScratch, kMemTempJobAlloc, kMemTempJobAlloc, passContext);
        scratch->firstItem = i * per;
        scratch->itemCount = i == jobs - 1 ? count - i * per : per;
        scratches[i] = scratch;
    }
    // The device takes the scratches by their common base.
    GfxDeviceAsyncCommandArgScratch* baseStack[kStackScratchCount];
    GfxDeviceAsyncCommandArgScratch** bases =
        jobs <= kStackScratchCount ? baseStack
                                   : static_cast<GfxDeviceAsyncCommandArgScratch**>(VX_MALLOC(kMemTempAlloc, sizeof(GfxDeviceAsyncCommandArgScratch*) * size_t(jobs)));
    for (int32_t i = 0; i < jobs; ++i)
        bases[i] = scratches[i];
    device.ExecuteRenderJobs(jobs, job, bases, &pass, &sortFence);
    if (sortFence.HasGroup())
        SyncJobFence(sortFence);
    ClearJobFence(sortFence);
    for (int32_t i = 0; i < jobs; ++i)
        scratches[i]->Release();
    if (bases != baseStack)
        VX_FREE(kMemTempAlloc, bases);
    if (scratches != stack)
        VX_FREE(kMemTempAlloc, scratches);
}

void AddDepthPassItem(DepthPass& pass, const RenderNode& node, uint32_t nodeIndex, int32_t materialIndex, float viewDepth,
                      const ReplacementShaderInfo& replacement)
{
    const MaterialEntry& entry = node.materials[materialIndex];
    const SharedMaterialData* material = entry.sharedData;
    if (material == nullptr || material->shader == nullptr || MaterialQueue(entry) > kLastOpaqueQueue)
        return;
    const int32_t subShader = ChooseDepthPassSubShader(replacement, material);
    if (subShader < 0)
        return;
    Shader* shader = replacement.shader != nullptr ? replacement.shader : material->shader;
    int32_t passIndex = 0;
    if (shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
        return;
    pass.items.push_back(DepthPassItem{MakeDepthPassSortKey(node, material, viewDepth, subShader), nodeIndex, subShader, shader, materialIndex});
}

void RenderDepthPassAllNodes(SharedRendererScene& scene, const ReplacementShaderInfo& replacement, bool noDynamicBatching, ShaderStateContext& passContext)
{
    const RenderNodeQueue& queue = scene.renderNodeQueue;
    if (queue.nodeCount == 0)
        return;
    DepthPass* pass = MakeDepthPass(scene, noDynamicBatching, size_t(queue.nodeCount));
    pass->worldToCamera = GetGfxDevice().GetViewMatrix();
    for (int32_t i = 0; i < queue.nodeCount; ++i)
    {
        const RenderNode& node = queue.nodes[size_t(i)];
        const uint32_t casting = (node.rendererData.flags & kRendererCastShadowsMask) >> kRendererCastShadowsShift;
        if (casting == kShadowCastingShadowsOnly || node.materialCount == 0)
            continue;
        const float z = NodeViewDepth(pass->worldToCamera, node);
        for (int32_t m = 0; m < node.materialCount; ++m)
            AddDepthPassItem(*pass, node, uint32_t(i), m, z, replacement);
    }
    SortAndRunItemPass<DepthPassItem, DepthPassLess>(*pass, &DepthPassDrawJob, passContext);
    pass->Release();
}

void RenderDepthPassForObjects(const dynamic_array<RenderObjectData>& objects, SharedRendererScene& scene, const ReplacementShaderInfo& replacement,
                               bool noDynamicBatching, ShaderStateContext& passContext)
{
    if (objects.empty())
        return;
    DepthPass* pass = MakeDepthPass(scene, noDynamicBatching, objects.size());
    pass->worldToCamera = GetGfxDevice().GetViewMatrix();
    const RenderNodeQueue& queue = scene.renderNodeQueue;
    for (const RenderObjectData& o : objects)
        AddDepthPassItem(*pass, queue.nodes[size_t(o.nodeIndex)], uint32_t(o.nodeIndex), o.materialIndex >> 1, -o.negViewDepth, replacement);
    SortAndRunItemPass<DepthPassItem, DepthPassLess>(*pass, &DepthPassDrawJob, passContext);
    pass->Release();
}

void DepthPassDrawJob(GfxDeviceAsyncCommandArgScratch* base, const void* argument)
{
    DepthOrReplacementPassScratch& scratch = *static_cast<DepthOrReplacementPassScratch*>(base);
    const DepthPass& pass = *static_cast<const DepthPass*>(argument);
    RenderNodeQueue& queue = pass.scene->renderNodeQueue;
    ShaderStateContext& passContext = scratch.passContext;
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(pass.worldToCamera);
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    builtins.vectors[kVecLightShadowBias] = Vector4f(0, 0, 0, 0);
    builtins.changed = 1;
    SetLightShadowKeywords(passContext, kLightDirectional, 1, pass.shadowProjection, false, 0);

    BatchRenderer batch;
    batch.Init(scratch.properties, queue, pass.allowDynamicBatching != 0, pass.allowInstancing != 0, false);
    LODFadeState lodFade;
    ResetLODFade(lodFade, &batch, builtins);
    DepthDrawKey last;
    bool first = true;
    for (int32_t i = scratch.firstItem; i < scratch.firstItem + scratch.itemCount; ++i)
    {
        const DepthPassItem& item = pass.items[size_t(i)];
        const RenderNode& node = queue.nodes[size_t(item.nodeIndex)];
        int32_t passIndex = 0;
        ShaderLabPass* caster = item.shader->GetShadowCasterPass(item.subShaderIndex, passIndex);
        DepthDrawKey key;
        key.material = node.materials[item.materialIndex].sharedData;
        key.shader = item.shader;
        key.pass = caster;
        key.flags = (uint32_t(item.subShaderIndex) & 0x7FFFu) | ((node.transform.transformType & kOddNegativeScaleTransform) != 0 ? kFlagMirrored : 0u) |
                    (node.lodFade > 0.0f ? kFlagLODFade : 0u);
        key.customProperties = NodeCustomPropertiesHash(node, item.materialIndex);
        ApplyLODFade(lodFade, node.lodFade);
        bool same = false;
        const BatchBreakReason reason = first ? kBatchBreakGeneric : CompareDepthDrawKeys(key, last, same);
        if (!same)
        {
            batch.Flush(reason);
            last = key;
            SetLODCrossFadeKeyword(passContext, (key.flags & kFlagLODFade) != 0);
            SetWorldTransformSign(device, (key.flags & kFlagMirrored) != 0);
            batch.ApplyShaderPass(passContext, BatchPassKey{key.material, item.shader, caster, passIndex}, 0, false, false);
        }
        first = false;
        batch.Add(int32_t(item.nodeIndex), DepthPassSubMesh(node, item.materialIndex));
    }
    batch.FlushAll();
    SetInstancingKeyword(passContext.keywords, kInstancingKeywordsOff);
}

void RenderForwardObjectsDepth(RenderLoopContext& context, Object* colorTarget, const dynamic_array<RenderObjectData>& objects,
                               RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface, bool cameraWantsDepthTexture)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasDepthTextures || context.scene == nullptr)
        return;
    const ActiveLights& lights = context.scene->activeLights;
    const bool shadowedMain = lights.hasMainLight && !lights.lights.empty() && lights.lights[0].lightType == kLightDirectional && lights.lights[0].castsShadows;
    if (!cameraWantsDepthTexture && !shadowedMain)
        return;
    const RenderNodeQueue& queue = *context.nodes;
    dynamic_array<RenderObjectData> kept(kMemTempAlloc);
    const dynamic_array<RenderObjectData>* drawn = &objects;
    if (!cameraWantsDepthTexture)
    {
        for (const RenderObjectData& o : objects)
        {
            const ShaderLabShader* form = o.shader != nullptr ? o.shader->GetShaderLabShader() : nullptr;
            if ((queue.nodes[size_t(o.nodeIndex)].rendererData.flags & kRendererReceiveShadows) != 0 && form != nullptr && form->bestSubShader[2] != -1)
                kept.push_back(o);
        }
        drawn = &kept;
    }
    if (drawn->empty())
        return;
    RenderTexture* texture = dynamic_cast<RenderTexture*>(colorTarget);
    const int32_t mode = context.camera != nullptr ? context.camera->GetSinglePassStereoMode() : 0;
    SetActiveRenderTextureMRT(1, &colorSurface, depthSurface, &texture, 0, -1, mode == 2 || mode == 3 ? -1 : 0, 0);
    GfxDevice& device = GetGfxDevice();
    if (caps.depthPassNeedsBias)
        device.SetGlobalDepthBias(1.0f, 0.0f);
    RenderDepthPassForObjects(*drawn, *context.scene, context.noReplacement, true, GetRenderPassContext());
    device.SetGlobalDepthBias(0.0f, 0.0f);
}

RenderTexture* CombineDepthNormals(RenderLoopContext& context)
{
    Material* material = GetCombineDepthNormalsMaterial();
    if (material == nullptr)
        return nullptr;
    RenderManager* manager = GetRenderManagerPtr();
    CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
    RenderTexture* texture =
        stack != nullptr ? dynamic_cast<RenderTexture*>(CreateBuiltinTemporary(*stack, kDepthNormalsTemporary, -1, -1, 0, kRTFormatARGB32, 0, 0, 1)) : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->GetSettingsForWriting().m_FilterMode = kTexFilterNearest;
    texture->ApplySettings();
    texture->SetName("Camera DepthNormals");
    SetActiveRenderTexture(texture, 0, -1, 0, 0);
    GraphicsHelper::Clear(kClearTargetColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0, nullptr);
    ShaderStateContext& passContext = GetRenderPassContext();
    BlitWithMaterial(passContext, nullptr, texture, 0, *material, -1, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    if (!s_DepthNormalsName.name.IsValid())
    {
        s_DepthNormalsName = FastTexturePropertyName(ResolveFastPropertyName("_CameraDepthNormalsTexture"));
        s_LastDepthNormalsName = FastTexturePropertyName(ResolveFastPropertyName("_LastCameraDepthNormalsTexture"));
    }
    passContext.properties.SetTexture(s_DepthNormalsName, texture);
    passContext.properties.SetTexture(s_LastDepthNormalsName, texture);
    (void)context;
    return texture;
}

void ResetCombineDepthNormalsMaterial() { s_CombineMaterial = 0; }
