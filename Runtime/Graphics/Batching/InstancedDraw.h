#pragma once
// Instanced draw submission: cuts instances into chunks that fit a layout, obtains each chunk's
// constant-buffer blocks from the device, packs them on a job, hands them with the job's fence
// to the device and issues the draws. Renderer batches, explicit instance arrays, and the
// one-instance fill of default values.
#include <cstdint>
#include "Runtime/Graphics/Batching/InstancedPacking.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"

class GfxDevice;
struct GfxDrawArgs;
struct RenderNode;

// A run of instances drawn with one draw; offset 0 starts a new chunk.
struct InstancedRun
{
    uint32_t first;
    uint32_t count;
    uint32_t offset;
    bool propertiesChanged;
};

// Sizes and obtains the blocks of a chunk of `instanceCount`; `keys` start as the layout's
// buffers and are updated in place when the array size is chosen at draw time.
void PrepareInstancingBuffers(const InstancingLayoutState& layout, GfxDevice& device, void** blocks, uint64_t* keys, uint32_t* sizes,
                              uint32_t instanceCount);

// The geometry and draw range of a run, from its first instance's node and sub-mesh (the
// records' second word); false skips the run's draws.
typedef bool InstancedRunSetup(const RenderNode& node, void* userData, uint32_t subMesh, MeshDrawBuffers& geometry, GfxDrawArgs& range);

// `records` are InstanceRecords, several per instance as the layout's built-ins need.
void DrawInstancedNodes(const InstancingLayoutState& layout, GfxDevice& device, RenderNodeQueue& queue, const InstanceRecord* records,
                        uint32_t recordCount, void* userData, InstancedRunSetup* setup);
// How many records each instance needs under the layout, and where the extra ones sit.
InstancingNodeBatch MakeInstancingNodeBatch(const InstancingLayoutState& layout, const RenderNodeQueue& queue, const InstanceRecord* records);
// The runs `DrawInstancedNodes` draws; exposed for its callers' checks.
void CutInstancedRuns(const InstancingLayoutState& layout, const RenderNodeQueue& queue, const InstancingNodeBatch& batch, uint32_t instanceCount,
                      dynamic_array<InstancedRun>& runs);

// Instance matrices in the sheet's "vexal_ObjectToWorldArray"; nothing drawn without it. The
// caller has prepared the geometry.
void DrawInstancedArrays(const InstancingLayoutState& layout, GfxDevice& device, ShaderPropertySheet& instanceSheet, const float (*shA)[4],
                         const float (*shB)[4], const float* occlusion, const MeshDrawBuffers& geometry, const GfxDrawArgs& range);
// One instance of defaults uploaded; false (nothing done) without run-time array sizing.
bool FillInstancingDefaults(const InstancingLayoutState& layout, GfxDevice& device);
