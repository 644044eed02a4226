#pragma once
// The render nodes of particle renderers and their draws: what a node copies of its renderer,
// the batch key, and the ranges one draw takes over the pass's shared buffers.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ParticleSystem/Rendering/ParticleRenderData.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDevice;
struct RenderNode;
struct RenderNodeQueue;
struct RenderNodeBatchEntry;

// A node's private copy of its renderer's frame data and render mode.
struct ParticleNodeData
{
    ParticleRenderFrameData frame;
    uint32_t renderMode;
};

// Nodes whose layout, trail lighting or sprite texture differ get different keys.
uint32_t ParticleBatchKey(uint32_t activeStreamsHash, int32_t trailLightingKey, uint32_t spriteTextureID, uint32_t lastWord);
// The trail strips of subset-1 items and the particle ranges of the others; billboards in
// chunks of at most 16384 particles, each restarting its base vertex on one index range.
void CollectParticleDrawRanges(const ParticleNodeData* const* items, const uint32_t* subsets, int32_t count, bool mesh, dynamic_array<GfxDrawArgs>& trails,
                               dynamic_array<GfxDrawArgs>& particles);
void DrawParticleNodes(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channelMask, bool mesh, int mask);
void DrawParticleNodeList(GfxDevice& device, const RenderNode* const* nodes, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channelMask,
                          bool mesh, int mask);

// The three mask stencil states (test off, visible inside, visible outside) live from a device's
// creation to its clean-up; none on the null device.
void CreateMaskStencilStates();
void ForgetMaskStencilStates();
const DeviceStencilState* GetMaskStencilState(int32_t mask);

void RegisterParticleRenderNodes();
void UnregisterParticleRenderNodes();
