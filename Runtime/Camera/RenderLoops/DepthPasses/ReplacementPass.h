#pragma once
// The replacement-shader pass: every node and material drawn with the sub-shader of another
// shader whose tag value matches the material's, every pass of it; nodes without a match are
// skipped. A render pass device command like the depth pass, sharing its scratch.
#include <cstdint>
#include "Runtime/Camera/RenderLoops/DepthPasses/DepthPass.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderObjectSort.h"
#include "Runtime/Camera/RenderLoops/RenderPassJobs.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"

class Shader;
class SharedMaterialData;
class SharedRendererScene;
struct RenderNode;

class ReplacementPass : public SceneItemPass<ReplacementPassItem>
{
public:
    using SceneItemPass::SceneItemPass;
    uint8_t allowDynamicBatching = 0;
};

// `tagName` ("RenderType") is turned into its tag id here.
void RenderReplacementPassAllNodes(SharedRendererScene& scene, Shader& replacement, const char* tagName, ShaderStateContext& passContext);
void RenderReplacementPassForObjects(const dynamic_array<RenderObjectData>& objects, SharedRendererScene& scene, Shader& replacement, const char* tagName,
                                     ShaderStateContext& passContext);
void AddReplacementPassItem(ReplacementPass& pass, const RenderNode& node, uint32_t nodeIndex, int32_t materialIndex, float viewDepth,
                            const ReplacementShaderInfo& replacement);
void ReplacementPassDrawJob(GfxDeviceAsyncCommandArgScratch* scratch, const void* pass);
