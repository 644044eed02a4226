#pragma once
// The batch-draw function of mesh renderers: a run of draw entries that share a material pass is
// drawn instanced when the pass has instancing data, else as merged draws of statically batched
// geometry, as dynamic batches built on worker jobs, or one entry at a time through the node's
// own draw.
#include <cstdint>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Graphics/Batching/InstancedDraw.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
struct MeshDrawBuffers;
struct RenderNodeQueue;
struct SharedMeshData;
struct SubMesh;

enum : uint32_t
{
    kStaticBatchIndexLimit = 0x60000,
    kDynamicBatchIndexLimit = 32000,
    kDynamicBatchVertexLimit = 0xFFFF,
};

// The mesh nodes' batch draw and its buffer preparation into their slots; start-up does it.
void InstallMeshBatching();
void UninstallMeshBatching();

// A run of entries drawn instanced: one record row per entry with the built-ins collected for
// it (without them, default light probes and the nodes' lightmap values), the geometry from
// `setup`; waits for the packing jobs.
void DrawInstancedEntries(const InstancingLayoutState& layout, GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count,
                          const RenderNodeInstanceBuiltins* builtins, void* userData, InstancedRunSetup* setup);
void RenderMeshBatch(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channelMask,
                     const RenderNodeBatchPass& pass);
void DrawStaticBatch(GfxDevice& device, const Matrix4x4f& worldMatrix, const SubMesh* subMeshes, const MeshDrawBuffers& buffers,
                     const RenderNodeBatchEntry* entries, int32_t count);
bool CanDynamicBatch(const SharedMeshData& mesh, uint32_t channelMask, uint32_t vertexCount, uint32_t subMeshFlag);
// Positions, normals and tangents as float 3/3/4 packed from offset 0 of stream 0, the other
// channels of the mask packed after each other in stream 0, to a multiple of 4 bytes.
bool IsVertexLayoutBatchable(const VertexChannelsInfo& layout, uint32_t channelMask);
// The mask widened to every texture-coordinate and colour channel between the lowest and the
// highest requested one (bits 3 to 11), the low three bits kept.
uint32_t WidenBatchChannelMask(uint32_t channelMask);
