#pragma once
// Depth from the shadow casters: a depth pass draws each opaque node's shadow-caster pass (its
// own shader's or a replacement's) into the active depth target, as a render pass device
// command whose items a job sorts and scratch jobs draw. Beside it the deferred paths' two
// helpers: the forward objects' depth in the G-buffer and the combined depth-normals texture.
#include <cstdint>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderObjectSort.h"
#include "Runtime/Camera/RenderLoops/RenderPassJobs.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Utilities/DynamicArray.h"

class Object;
class RenderTexture;
class Shader;
class SharedMaterialData;
struct RenderLoopContext;
struct RenderNode;

// What a depth and a replacement pass share: a counted reference on the camera's scene, the
// items a job sorts on `sortFence`, and the camera's view.
template <class Item>
class SceneItemPass : public GfxDeviceAsyncCommand::Arg
{
public:
    explicit SceneItemPass(SharedRendererScene& s) : GfxDeviceAsyncCommand::Arg(kMemTempJobAlloc), scene(&s) { scene->AddRef(); }
    ~SceneItemPass() override { scene->Release(); }

    SharedRendererScene* scene;
    dynamic_array<Item> items{kMemTempJobAlloc};
    JobFence sortFence;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
};

class DepthPass : public SceneItemPass<DepthPassItem>
{
public:
    using SceneItemPass::SceneItemPass;
    int32_t shadowProjection = 0;
    uint8_t allowDynamicBatching = 0;
    uint8_t allowInstancing = 1;
};

// One job's range of a depth or replacement pass, with its own copy of the pass context.
class DepthOrReplacementPassScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    DepthOrReplacementPassScratch(MemLabelId label, const ShaderStateContext& passContext);
    void Reset() override;

    uint8_t contextIsShared = 0;
    int32_t firstItem = 0;
    int32_t itemCount = 0;
};

// Bits 0-15 batching key, 16-23 first static-batch sub-mesh, 24-31 material key >> 1; high word
// bits 0-9 the view depth's top bits, 10-23 batching key (all ones without static batching),
// 24-31 sub-shader.
uint64_t MakeDepthPassSortKey(const RenderNode& node, const SharedMaterialData* material, float viewDepth, int32_t subShader);
// Third row of the view matrix applied to the centre of the node's world bounds.
float NodeViewDepth(const Matrix4x4f& worldToCamera, const RenderNode& node);
// The node's first static-batch sub-mesh plus the material index, kept within its sub-meshes.
int32_t DepthPassSubMesh(const RenderNode& node, int32_t materialIndex);
// The sub-shader a material's shader draws with: its active one, or the replacement's match.
int32_t ChooseDepthPassSubShader(const ReplacementShaderInfo& replacement, const SharedMaterialData* material);

// Sorts the items on a job into `fence`, then runs the draw job over them.
template <class Item, bool Less(const Item&, const Item&)>
void SortAndRunItemPass(SceneItemPass<Item>& pass, GfxRenderJobFunc job, const ShaderStateContext& passContext);

// Splits `count` sorted items into min(split count, count / 256 + 1) scratches, runs `job` over
// them on the device after `sortFence` and releases them.
void RunDepthOrReplacementJobs(int32_t count, GfxRenderJobFunc job, const GfxDeviceAsyncCommand::Arg& pass, JobFence& sortFence,
                               const ShaderStateContext& passContext);

// Appends the node's item for one material when it is opaque and casts in the chosen sub-shader.
void AddDepthPassItem(DepthPass& pass, const RenderNode& node, uint32_t nodeIndex, int32_t materialIndex, float viewDepth,
                      const ReplacementShaderInfo& replacement);
void RenderDepthPassAllNodes(SharedRendererScene& scene, const ReplacementShaderInfo& replacement, bool noDynamicBatching, ShaderStateContext& passContext);
void RenderDepthPassForObjects(const dynamic_array<RenderObjectData>& objects, SharedRendererScene& scene, const ReplacementShaderInfo& replacement,
                               bool noDynamicBatching, ShaderStateContext& passContext);
void DepthPassDrawJob(GfxDeviceAsyncCommandArgScratch* scratch, const void* pass);

// The deferred paths' forward objects into the G-buffer depth.
void RenderForwardObjectsDepth(RenderLoopContext& context, Object* colorTarget, const dynamic_array<RenderObjectData>& objects,
                               RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface, bool cameraWantsDepthTexture);
// The G-buffer combined into "Camera DepthNormals"; null without its shader.
RenderTexture* CombineDepthNormals(RenderLoopContext& context);
void ResetCombineDepthNormalsMaterial();

template <class Item, bool Less(const Item&, const Item&)>
void SortAndRunItemPass(SceneItemPass<Item>& pass, GfxRenderJobFunc job, const ShaderStateContext& passContext)
{
    struct SortJob
    {
        static void Run(void* userData)
        {
            dynamic_array<Item>& items = *static_cast<dynamic_array<Item>*>(userData);
            IntroSort(items.begin(), items.end(), Less);
        }
    };
    ScheduleJob(pass.sortFence, &SortJob::Run, &pass.items);
    RunDepthOrReplacementJobs(int32_t(pass.items.size()), job, pass, pass.sortFence, passContext);
}
