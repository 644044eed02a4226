#pragma once
// Drawing one light's shadow map from its prepared job header: a temporary "Shadowmap"
// texture, the light's caster constants, and per split, cube face or spot view the matrices,
// viewport and the light's command buffers around the caster jobs. The caster jobs sort their
// casters by a 64-bit key and draw them through the batcher with a fixed depth bias.
#include <cstdint>
#include "Runtime/Camera/RenderLoops/RenderPassJobs.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapJob.h"

class RenderTexture;

class ShadowMapJobHeaderScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    ShadowMapJobHeaderScratch(MemLabelId label, const ShaderStateContext& passContext) : GfxDeviceAsyncCommand::ArgScratch(label, passContext) {}

    bool done = false;
    const ShadowCasterEntry* casterEntries = nullptr;
    const uint8_t* casterVisibility = nullptr;
    int32_t casterCount = 0;
    const ShadowCasterEntry* extraEntries = nullptr;
    int32_t extraCount = 0;
    bool dynamicBatching = false;
    int32_t splitIndex = 0;
};

enum : int32_t
{
    kMaxShadowCastersPerJob = 128,
    // Light command-buffer pass masks.
    kLightPassMaskSpot = 0x400,
    kLightPassMaskCascades = 0x3C0,
    kLightPassMaskFirstCascade = 0x40,
    kLightPassMaskCubeFaces = 0x3F,
};

// Null when no texture could be made; the caller gives the texture back to the pool.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderStateContext& passContext, uint32_t renderTargetFlags);
void InitShadowCasterScratches(ShadowMapJobHeaderScratch* const* scratches, int32_t count, const ShaderStateContext& passContext);
void RenderShadowCastersJob(GfxDeviceAsyncCommandArgScratch* scratch, const void* header);

// One draw of a caster pass, sorted ascending by its key.
struct ShadowDrawItem
{
    uint64_t sortKey;
    int32_t nodeIndex;
    int32_t passItemIndex;
};

// Bits 0-15 depth or first static-batch sub-mesh, 16-23 sub-mesh, 24-38 batching word,
// 39 odd negative scale, 40-61 material, 62 instancing, 63 two-sided; 39-63 form the batch key.
uint64_t MakeShadowCasterSortKey(const RenderNode& node, const ShadowCasterPassItem& pass, const Matrix4x4f& worldToClip);
void AddShadowCasterDrawItems(const ShadowCasterEntry& entry, const RenderNodeQueue& nodes, const dynamic_array<ShadowCasterPassItem>& passes,
                              const Matrix4x4f& worldToClip, int32_t& itemCount, ShadowDrawItem* items, bool instancing);
void RenderShadowCasters(int32_t splitIndex, const ShadowCullData& camera, ShaderStateContext& passContext, const ShadowCasterEntry* entries,
                         const uint8_t* visibility, int32_t entryCount, const ShadowCasterEntry* extraEntries, int32_t extraCount,
                         const dynamic_array<ShadowCasterPassItem>& passes, RenderNodeQueue& nodes, bool dynamicBatching);

// The forward loop's shadow maps, made and freed with the render loops.
void InstallForwardShadowMaps();
void UninstallForwardShadowMaps();
