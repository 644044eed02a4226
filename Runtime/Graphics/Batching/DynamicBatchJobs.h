#pragma once
// Dynamic batches built on worker jobs: runs of small meshes transformed to world space and
// written straight into the shared geometry buffers, one job per batch, drawn as one draw per
// group of batches.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;
struct RenderNodeBatchEntry;
struct RenderNodeQueue;

struct DynamicBatchItem
{
    Matrix4x4f worldMatrix;
    const uint8_t* indices; // the sub-mesh's, null when out of range
    const uint8_t* vertices;
    uint32_t indexCount;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint64_t streamLayout;
    uint32_t channelMask;
};

enum
{
    kDynamicBatchMaxItems = 64,
    kDynamicBatchesPerGroup = 88,
    kDynamicBatchVertexBudget = 32000,
    kDynamicBatchMinVertexBudget = 4000,
};

struct DynamicBatchJob
{
    int32_t topology;
    int32_t indexOffset; // vertices of the group written before this batch
    int32_t channelFlags;
    int32_t vertexStride;
    int32_t itemCount;
    VertexChannelsInfo channels;
    DynamicBatchItem items[kDynamicBatchMaxItems];
};

// Vertices a batch may hold: the budget shared by the workers, never below the floor.
uint32_t DynamicBatchVertexBudget(uint32_t workerCount);
// Indices an item adds after conversion: strips gain connecting indices (not the batch's first
// item), quads become two triangles each.
uint32_t ConvertedBatchIndexCount(int32_t topology, uint32_t indexCount, bool firstOfBatch);

void DrawDynamicBatchesOnJobs(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channelMask,
                              uint32_t meshChannelFlags, int32_t topology);
// The job functions; `items` heads the group's block.
void FillDynamicBatch(void* items, unsigned batchIndex);
void FreeDynamicBatches(void* items);
