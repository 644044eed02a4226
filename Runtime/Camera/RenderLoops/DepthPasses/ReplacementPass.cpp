#include "Runtime/Camera/RenderLoops/DepthPasses/ReplacementPass.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/DepthPass.h"
#include "Runtime/Camera/RenderLoops/PerObjectShadingState.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
ReplacementPass* MakeReplacementPass(SharedRendererScene& scene, size_t reserve)
{
    ReplacementPass* pass = VX_NEW(ReplacementPass, kMemTempJobAlloc, scene);
    const BuildSettings* build = GetBuildSettingsPtr();
    pass->allowDynamicBatching = build == nullptr || build->enableDynamicBatching ? 1 : 0;
    pass->worldToCamera = GetGfxDevice().GetViewMatrix();
    pass->items.reserve(reserve);
    return pass;
}

ReplacementShaderInfo MakeInfo(Shader& replacement, const char* tagName)
{
    ReplacementShaderInfo info;
    info.shader = &replacement;
    info.tag = tagName != nullptr && tagName[0] != '\0' ? uint32_t(ShaderTagRegistry::Intern(tagName)) : 0u;
    return info;
}
} // namespace

void AddReplacementPassItem(ReplacementPass& pass, const RenderNode& node, uint32_t nodeIndex, int32_t materialIndex, float viewDepth,
                            const ReplacementShaderInfo& replacement)
{
    const SharedMaterialData* material = node.materials[materialIndex].sharedData;
    const int32_t subShader = ChooseDepthPassSubShader(replacement, material);
    if (subShader < 0 || replacement.shader == nullptr)
        return;
    ReplacementPassItem item;
    item.sortKey = MakeDepthPassSortKey(node, material, viewDepth, subShader);
    item.nodeIndex = nodeIndex;
    item.subShaderIndex = subShader;
    item.shader = replacement.shader;
    item.materialIndex = materialIndex;
    item.lodFade = node.lodFade;
    item.nodeSortWords = uint64_t(node.rendererData.sortingKey) | uint64_t(node.rendererData.sortingGroupWord) << 32;
    item.nodeOrderWord = uint16_t(node.secondTypeValue);
    pass.items.push_back(item);
}

void RenderReplacementPassAllNodes(SharedRendererScene& scene, Shader& replacement, const char* tagName, ShaderStateContext& passContext)
{
    const RenderNodeQueue& queue = scene.renderNodeQueue;
    if (queue.nodeCount == 0)
        return;
    const ReplacementShaderInfo info = MakeInfo(replacement, tagName);
    ReplacementPass* pass = MakeReplacementPass(scene, size_t(queue.nodeCount));
    for (int32_t i = 0; i < queue.nodeCount; ++i)
    {
        const RenderNode& node = queue.nodes[size_t(i)];
        const float z = NodeViewDepth(pass->worldToCamera, node);
        for (int32_t m = 0; m < node.materialCount; ++m)
            AddReplacementPassItem(*pass, node, uint32_t(i), m, z, info);
    }
    SortAndRunItemPass<ReplacementPassItem, ReplacementPassLess>(*pass, &ReplacementPassDrawJob, passContext);
    pass->Release();
}

void RenderReplacementPassForObjects(const dynamic_array<RenderObjectData>& objects, SharedRendererScene& scene, Shader& replacement, const char* tagName,
                                     ShaderStateContext& passContext)
{
    if (objects.empty())
        return;
    const ReplacementShaderInfo info = MakeInfo(replacement, tagName);
    ReplacementPass* pass = MakeReplacementPass(scene, objects.size());
    const RenderNodeQueue& queue = scene.renderNodeQueue;
    for (const RenderObjectData& o : objects)
        AddReplacementPassItem(*pass, queue.nodes[size_t(o.nodeIndex)], uint32_t(o.nodeIndex), o.materialIndex >> 1, o.sortDistance, info);
    SortAndRunItemPass<ReplacementPassItem, ReplacementPassLess>(*pass, &ReplacementPassDrawJob, passContext);
    pass->Release();
}

void ReplacementPassDrawJob(GfxDeviceAsyncCommandArgScratch* base, const void* argument)
{
    DepthOrReplacementPassScratch& scratch = *static_cast<DepthOrReplacementPassScratch*>(base);
    const ReplacementPass& pass = *static_cast<const ReplacementPass*>(argument);
    RenderNodeQueue& queue = pass.scene->renderNodeQueue;
    ShaderStateContext& passContext = scratch.passContext;
    GfxDevice& device = GetGfxDevice();
    BatchRenderer batch;
    batch.Init(scratch.properties, queue, pass.allowDynamicBatching != 0, true, false);
    device.SetViewMatrix(pass.worldToCamera);
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    LODFadeState lodFade;
    ResetLODFade(lodFade, &batch, builtins);
    for (int32_t i = scratch.firstItem; i < scratch.firstItem + scratch.itemCount; ++i)
    {
        const ReplacementPassItem& item = pass.items[size_t(i)];
        const RenderNode& node = queue.nodes[size_t(item.nodeIndex)];
        const ShaderLabShader* form = item.shader->GetShaderLabShader();
        if (form == nullptr || size_t(item.subShaderIndex) >= form->subShaders.size())
            continue;
        ApplyLODFade(lodFade, item.lodFade);
        SetLODCrossFadeKeyword(passContext, item.lodFade > 0.0f);
        SetWorldTransformSign(device, (node.transform.transformType & kOddNegativeScaleTransform) != 0);
        const ShaderLabSubShader& sub = *form->subShaders[size_t(item.subShaderIndex)];
        const SharedMaterialData* material = node.materials[item.materialIndex].sharedData;
        const int32_t subMesh = DepthPassSubMesh(node, item.materialIndex);
        for (size_t p = 0; p < sub.passes.size(); ++p)
            batch.ApplyPassAndDrawSingle(passContext, BatchPassKey{material, item.shader, sub.passes[p], int32_t(p)}, int32_t(item.nodeIndex), subMesh, false);
    }
    batch.FlushAll();
    SetInstancingKeyword(passContext.keywords, kInstancingKeywordsOff);
}
