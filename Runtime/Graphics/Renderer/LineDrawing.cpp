#include "Runtime/Graphics/Renderer/LineDrawing.h"
#include <algorithm>
#include <cmath>
#include <new>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Renderer/LineGeometry.h"
#include "Runtime/Memory/BatchAllocator.h"
#include "Runtime/Memory/RenderNodePageAllocator.h"

namespace
{
constexpr uint32_t kPlainChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
constexpr uint32_t kLitChannels = kPlainChannels | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
StaticVertexFormat s_PlainLineFormat(kPlainChannels);
StaticVertexFormat s_LitLineFormat(kLitChannels);

// The run's head sits right before its records, so a job finds it from the records alone.
struct alignas(16) RunHeader
{
    LineGeometryRun run;
};

uint32_t StrideOf(bool lit) { return lit ? kLitLineVertexSize : kLineVertexSize; }
uint32_t RoundUp(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

VertexDeclaration* DeclarationFor(GfxDevice& device, bool lit, const void* pass)
{
    return GetLineVertexDeclaration(device, lit, pass != nullptr ? static_cast<const MeshNodePass*>(pass)->channels : 0);
}

// The frame's sync point waits for the strips before this frame's transient buffers go back.
void AddFrameFence(ForEachGeometryItem*, const JobFence& fence)
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->AddPendingJobFence(fence);
}

GfxDrawArgs DrawRecordFor(const LineDrawData& draw)
{
    const uint32_t stride = StrideOf(draw.lit != 0);
    GfxDrawArgs record;
    record.topology = kPrimitiveTriangleStrip;
    record.firstVertex = (uint32_t(draw.byteOffset) + stride - 1) / stride;
    record.vertexCount = uint32_t(draw.vertexCount);
    return record;
}
} // namespace

VertexDeclaration* GetLineVertexDeclaration(GfxDevice& device, bool lit, uint32_t channelMask)
{
    MeshVertexFormat* format = (lit ? s_LitLineFormat : s_PlainLineFormat).GetVertexFormat();
    const uint32_t channels = channelMask != 0 ? channelMask : (lit ? kLitChannels : kPlainChannels);
    return format != nullptr ? format->GetVertexDeclaration(device, channels) : nullptr;
}

LineGeometryRun* LineGeometryRun::Create(int32_t count, size_t jobDataSize)
{
    // The header, then descriptors, job records and draw records in one block freed with it;
    // the descriptors follow the header directly, which is how `FromItems` finds it.
    LineGeometryRun run;
    run.count = count;
    run.jobDataSize = (jobDataSize + 15) & ~size_t(15);
    void* block = nullptr;
    BatchAllocator plan;
    plan.AllocateField(reinterpret_cast<uintptr_t>(&block), -1, sizeof(RunHeader), 1, alignof(RunHeader));
    plan.AllocateField(run.items, size_t(count), 8);
    plan.AllocateField(reinterpret_cast<uintptr_t>(&run.jobData), -1, run.jobDataSize, size_t(count), 16);
    plan.AllocateField(run.draws, size_t(count));
    plan.Commit(kMemTempJobAlloc);
    if (block == nullptr)
        return nullptr;
    RunHeader* header = new (block) RunHeader{run};
    for (int32_t i = 0; i < count; ++i)
        new (&header->run.items[i]) ForEachGeometryItem();
    return &header->run;
}

LineGeometryRun* LineGeometryRun::FromItems(void* items)
{
    return &reinterpret_cast<RunHeader*>(static_cast<uint8_t*>(items) - sizeof(RunHeader))->run;
}

void LineGeometryRun::Free(void* items) { VX_FREE(kMemTempJobAlloc, reinterpret_cast<RunHeader*>(FromItems(items))); }

void* LineGeometryRun::Add(LineDrawData& draw, int64_t vertexCount, bool lit)
{
    const uint32_t stride = StrideOf(lit);
    ForEachGeometryItem& item = items[used];
    item.vertexCount = uint32_t(vertexCount);
    item.indexCount = 0;
    item.vertexStride = stride;
    item.indexStride = 2;
    const uint32_t offset = RoundUp(totalBytes, stride);
    totalBytes = offset + uint32_t(vertexCount) * stride;
    draw.byteOffset = int32_t(offset);
    draw.lit = lit ? 1 : 0;
    draw.vertexCount = vertexCount;
    draws[used] = &draw;
    return jobData + jobDataSize * size_t(used++);
}

void LineGeometryRun::Schedule(JobForEachFunc* perItem)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    DynamicBufferRef buffer;
    if (device != nullptr && used > 0)
        buffer = AcquireTransientGeometryBuffer(*device, kGfxBufferTargetVertex, totalBytes);
    if (used == 0 || device == nullptr || buffer.buffer == nullptr)
    {
        // No job will run: the records still hold their references.
        for (int32_t i = 0; i < used; ++i)
        {
            items[i].vertexWrite = nullptr;
            perItem(items, unsigned(i));
            draws[i]->vertexCount = 0;
        }
        Free(items);
        return;
    }
    const int32_t fence = int32_t(AllocateGeometryJobFence());
    for (int32_t i = 0; i < used; ++i)
    {
        draws[i]->fence = fence;
        draws[i]->buffer = buffer;
    }
    const GfxGeometryRange vertices{ResolveSharedBufferRef(buffer), buffer.mapped, 0};
    const GfxGeometryRange indices{};
    device->ScheduleGeometryJobsWithCallbacks(fence, perItem, &LineGeometryRun::Free, &AddFrameFence, items, used, vertices, indices);
}

void GetLineViewMatrices(const RendererViewContext& context, Matrix4x4f& view, Matrix4x4f& inverseView)
{
    view = context.viewMatrix;
    if (context.orthographic)
    {
        Matrix4x4f translation;
        translation.MakeTranslation(Vector3f(0, 0, context.nearClip));
        view = translation.MultiplyInPlace(view);
    }
    if (!InvertMatrixAffine(view, inverseView))
        inverseView = Matrix4x4f::identity;
}

Matrix4x4f InverseLinearPart(const Matrix4x4f& m)
{
    const Vector3f x = m.GetAxisX(), y = m.GetAxisY(), z = m.GetAxisZ();
    const float meanSquare = (Dot(x, x) + Dot(y, y) + Dot(z, z)) / 3.0f;
    Matrix4x4f zero = Matrix4x4f::identity;
    if (meanSquare < 1e-30f)
    {
        for (int i = 0; i < 3; ++i)
            zero.Get(i, i) = 0.0f;
        return zero;
    }
    const float scale = 1.0f / std::sqrt(meanSquare);
    Matrix4x4f normalised;
    normalised.SetFromColumnAxes(x * scale, y * scale, z * scale);
    Matrix4x4f inverse;
    if (!InvertMatrixGeneral(normalised, inverse))
    {
        for (int i = 0; i < 3; ++i)
            zero.Get(i, i) = 0.0f;
        return zero;
    }
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            inverse.Get(r, c) *= scale;
    inverse.Get(0, 3) = inverse.Get(1, 3) = inverse.Get(2, 3) = 0.0f;
    return inverse;
}

void FinishLineRenderNode(RenderNode& node, const LineDrawData& draw, uint32_t drawKeyBase, PageAllocationCursor& cursor)
{
    void* memory = RenderNodePageAllocator::Allocate(cursor, sizeof(LineDrawData));
    node.nodeData = memory != nullptr ? new (memory) LineDrawData(draw) : nullptr;
    node.drawKind = 1;
    node.drawKey = uint32_t(draw.lit) | drawKeyBase;
    node.drawCallback = &DrawLineNode;
    node.batchDrawCallback = &DrawLineNodesBatched;
    node.cleanupCallback = nullptr;
}

void DrawLineNode(const RenderNode& node, int32_t subMesh, void* pass)
{
    const LineDrawData* draw = static_cast<const LineDrawData*>(node.nodeData);
    if (draw == nullptr || draw->vertexCount == 0 || draw->buffer.buffer == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    SetSubMeshCustomProperties(device, node, subMesh);
    const GfxDrawArgs record = DrawRecordFor(*draw);
    const GfxGeometryRange vertices{ResolveSharedBufferRef(draw->buffer), nullptr, 0};
    device.DrawDynamicBuffers(vertices, StrideOf(draw->lit != 0), GfxGeometryRange{}, kGfxIndexFormat16, draw->fence, &record, 1,
                              DeclarationFor(device, draw->lit != 0, pass));
}

void DrawLineNodesBatched(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channelMask,
                          const RenderNodeBatchPass&)
{
    if (count <= 0)
        return;
    const LineDrawData* first = static_cast<const LineDrawData*>(queue.nodes[entries[0].nodeIndex].nodeData);
    if (first == nullptr || first->buffer.buffer == nullptr)
        return;
    device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    GfxDrawArgs stack[63];
    GfxDrawArgs* records = count < 63 ? stack : static_cast<GfxDrawArgs*>(VX_MALLOC(kMemTempAlloc, sizeof(GfxDrawArgs) * size_t(count)));
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.nodes[entries[i].nodeIndex];
        const LineDrawData* draw = static_cast<const LineDrawData*>(node.nodeData);
        if (draw == nullptr || draw->vertexCount == 0)
            continue;
        SetSubMeshCustomProperties(device, node, 0);
        records[used++] = DrawRecordFor(*draw);
    }
    const GfxGeometryRange vertices{ResolveSharedBufferRef(first->buffer), nullptr, 0};
    if (used > 0)
    {
        const MeshNodePass channels{channelMask};
        device.DrawDynamicBuffers(vertices, StrideOf(first->lit != 0), GfxGeometryRange{}, kGfxIndexFormat16, first->fence, records, used,
                                  DeclarationFor(device, first->lit != 0, channelMask != 0 ? &channels : nullptr));
    }
    if (records != stack)
        VX_FREE(kMemTempAlloc, records);
}
