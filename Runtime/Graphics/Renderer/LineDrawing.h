#pragma once
// What line and trail renderers share: their counted copy-on-write point blocks, the draw
// record render nodes copy, the per-view job run that writes every visible renderer's strip
// into one transient vertex buffer, and the two draw callbacks of their render nodes.
#include <atomic>
#include <cstdint>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/DynamicArray.h"

struct RenderNode;
struct RenderNodeQueue;
struct PageAllocationCursor;

// A counted array shared with geometry jobs in flight; writers unshare first.
template <class T>
struct SharedPointBlock
{
    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    dynamic_array<T> items;

    explicit SharedPointBlock(MemLabelId memLabel) : label(memLabel), items(memLabel) {}
    SharedPointBlock(const SharedPointBlock& other) : label(other.label), items(other.items, other.label) {}

    static SharedPointBlock* Create(MemLabelId label) { return VX_NEW(SharedPointBlock, label, label); }
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (refCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
            return;
        const MemLabelId memLabel = label;
        VX_DELETE(this, memLabel);
    }
    // The block itself when held once, else a private copy held once; the caller's hold on
    // the old block is given up.
    static SharedPointBlock* Unshare(SharedPointBlock* block)
    {
        if (block->refCount.load(std::memory_order_acquire) == 1)
            return block;
        SharedPointBlock* copy = VX_NEW(SharedPointBlock, block->label, *block);
        block->Release();
        return copy;
    }
};

typedef SharedPointBlock<Vector3f> LinePositions;

// Written by each view's preparation, copied into the renderer's render node.
struct LineDrawData
{
    int32_t fence = -1;
    DynamicBufferRef buffer;
    int32_t byteOffset = 0;
    uint8_t lit = 0;
    int64_t vertexCount = 0; // 0: nothing to draw
};

// Vertex bytes one renderer may take in a view.
inline constexpr uint64_t kMaxLineVertexBytes = 104857600;

// One renderer's job record: its write pointer arrives in `geometry` before the job runs.
struct LineGeometryRun
{
    // `count` renderers; `jobData` holds count records of `jobDataSize` bytes each.
    static LineGeometryRun* Create(int32_t count, size_t jobDataSize);
    ForEachGeometryItem* items = nullptr;
    uint8_t* jobData = nullptr;
    LineDrawData** draws = nullptr; // the draw record of each filled record
    int32_t count = 0;              // records made room for
    int32_t used = 0;               // records filled
    uint32_t totalBytes = 0;
    size_t jobDataSize = 0;

    // The next record for a renderer of this many vertices; its draw data takes the slice.
    void* Add(LineDrawData& draw, int64_t vertexCount, bool lit);
    // Runs perItem for every record on the device's geometry jobs into one transient buffer
    // (the run frees itself afterwards) and gives each draw record the buffer and the fence.
    void Schedule(JobForEachFunc* perItem);
    static LineGeometryRun* FromItems(void* items);
    static void Free(void* items);
};

// A job's destination (null when the device had no memory for it) and its job data.
template <class JobData>
JobData& GetLineJob(void* items, unsigned index, uint8_t*& destination)
{
    LineGeometryRun* run = LineGeometryRun::FromItems(items);
    destination = static_cast<uint8_t*>(run->items[index].vertexWrite);
    return *reinterpret_cast<JobData*>(run->jobData + run->jobDataSize * index);
}

// The view matrix lines are aligned to (orthographic views moved to the near plane) and its
// inverse.
void GetLineViewMatrices(const RendererViewContext& context, Matrix4x4f& view, Matrix4x4f& inverseView);

// The inverse of the 3x3 part of `m` computed on axes normalised by their mean length; zero
// for a matrix with no scale.
Matrix4x4f InverseLinearPart(const Matrix4x4f& m);

// The declaration of the 24-byte (lit: 52-byte) strip vertices for the pass's channels; 0
// takes the layout's own.
VertexDeclaration* GetLineVertexDeclaration(GfxDevice& device, bool lit, uint32_t channelMask);

// Gives a node the shared steps have filled the draw record, kind, key and callbacks.
void FinishLineRenderNode(RenderNode& node, const LineDrawData& draw, uint32_t drawKeyBase, PageAllocationCursor& cursor);

void DrawLineNode(const RenderNode& node, int32_t subMesh, void* pass);
// One dynamic-buffer draw for a run of line or trail nodes sharing a buffer; `channelMask` 0
// takes each layout's own channels.
void DrawLineNodesBatched(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channelMask,
                          const RenderNodeBatchPass& pass);
