#include "Runtime/Graphics/Batching/DynamicBatchJobs.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Batching/MeshBatch.h"
#include "Runtime/Graphics/Batching/RenderNodeData.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
// The block of one group: this head, the job items, then the batches.
struct GroupHead
{
    DynamicBatchJob* batches;
    uint32_t batchCount;
    uint32_t padding[1];
};
static_assert(sizeof(GroupHead) % 16 == 0);

GroupHead& HeadOf(void* items) { return *reinterpret_cast<GroupHead*>(static_cast<uint8_t*>(items) - sizeof(GroupHead)); }

// The batch's vertex layout: positions, normals and tangents as floats, then the mask's other
// channels in their own formats, all in stream 0.
VertexChannelsInfo BatchLayout(const ChannelInfo* source, uint32_t mask, uint32_t& stride)
{
    VertexChannelsInfo out = {};
    stride = 0;
    static const uint8_t kDimensions[3] = {3, 3, 4};
    for (int c = 0; c < 14; ++c)
    {
        if ((mask >> c & 1) == 0 || source[c].GetComponentCount() == 0)
            continue;
        const uint8_t dimension = c < 3 ? kDimensions[c] : uint8_t(source[c].GetComponentCount());
        const uint8_t format = c < 3 ? 0 : source[c].format;
        out.channels[c] = {0, uint8_t(stride), format, dimension};
        stride += GetVertexFormatSize(format) * dimension;
    }
    return out;
}
} // namespace

uint32_t DynamicBatchVertexBudget(uint32_t workers)
{
    return std::max<uint32_t>(kDynamicBatchVertexBudget / std::max<uint32_t>(workers, 1), kDynamicBatchMinVertexBudget);
}

uint32_t ConvertedBatchIndexCount(int32_t topology, uint32_t n, bool firstOfBatch)
{
    if (topology == kPrimitiveTriangleStrip)
        return n + (n & 1) + 2 - (firstOfBatch ? 2 : 0);
    if (topology == kPrimitiveQuads)
        return n / 4 * 6;
    return n;
}

void FillDynamicBatch(void* items, unsigned index)
{
    const auto* geometry = static_cast<ForEachGeometryItem*>(items);
    const DynamicBatchJob& batch = HeadOf(items).batches[index];
    auto* vertexWrite = static_cast<uint8_t*>(geometry[index].vertexWrite);
    auto* indexWrite = static_cast<uint16_t*>(geometry[index].indexWrite);
    if (vertexWrite == nullptr || indexWrite == nullptr)
        return;
    uint32_t largestQuads = 0;
    for (int32_t i = 0; i < batch.itemCount; ++i)
        if (batch.topology == kPrimitiveQuads)
            largestQuads = std::max(largestQuads, batch.items[i].indexCount / 4 * 6);
    uint16_t* triangles = largestQuads != 0 ? static_cast<uint16_t*>(VX_MALLOC(kMemTempAlloc, largestQuads * 2)) : nullptr;
    uint32_t written = 0;
    for (int32_t i = 0; i < batch.itemCount; ++i)
    {
        const DynamicBatchItem& item = batch.items[i];
        const auto* source = reinterpret_cast<const uint16_t*>(item.indices);
        uint32_t n = item.indexCount;
        if (batch.topology == kPrimitiveQuads && source != nullptr)
        {
            for (uint32_t q = 0; q + 3 < n; q += 4)
            {
                uint16_t* t = triangles + q / 4 * 6;
                t[0] = source[q], t[1] = source[q + 1], t[2] = source[q + 2];
                t[3] = source[q], t[4] = source[q + 2], t[5] = source[q + 3];
            }
            source = triangles, n = n / 4 * 6;
        }
        if (source != nullptr)
            indexWrite += CopyBatchIndices(indexWrite, source, 0, n, item.firstVertex, written + uint32_t(batch.indexOffset),
                                           batch.topology == kPrimitiveTriangleStrip && i > 0);
        const uint32_t vertices = TransformBatchVertices(vertexWrite, item.worldMatrix, item.vertices, item.firstVertex, item.vertexCount, item.streamLayout,
                                                         item.channelMask, batch.channels);
        vertexWrite += size_t(vertices) * uint32_t(batch.vertexStride);
        written += vertices;
    }
    if (triangles != nullptr)
        VX_FREE(kMemTempAlloc, triangles);
}

void FreeDynamicBatches(void* items) { VX_FREE(kMemTempJobAlloc, &HeadOf(items)); }

void DrawDynamicBatchesOnJobs(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channelMask,
                              uint32_t meshChannelFlags, int32_t topology)
{
    const auto meshOf = [&](int32_t i) { return static_cast<const MeshNodeData*>(queue.nodes[entries[i].nodeIndex].nodeData); };
    uint32_t stride = 0;
    const uint32_t mask = channelMask & meshChannelFlags;
    const VertexChannelsInfo layout = BatchLayout(meshOf(0)->sharedMesh->vertexData.GetChannels(), mask, stride);
    VertexDeclaration* declaration = device.GetInstancingVertexDeclaration(layout, 1);
    const uint32_t budget = DynamicBatchVertexBudget(uint32_t(GetJobQueueThreadCount()));
    dynamic_array<SharedMeshData*> kept(kMemTempAlloc);

    for (int32_t at = 0; at < count;)
    {
        const uint32_t slots = uint32_t(std::min<int32_t>(kDynamicBatchesPerGroup, count - at));
        const size_t bytes = sizeof(GroupHead) + sizeof(ForEachGeometryItem) * slots + sizeof(DynamicBatchJob) * slots;
        auto* block = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
        auto& head = *reinterpret_cast<GroupHead*>(block);
        auto* items = reinterpret_cast<ForEachGeometryItem*>(block + sizeof(GroupHead));
        head.batches = reinterpret_cast<DynamicBatchJob*>(block + sizeof(GroupHead) + sizeof(ForEachGeometryItem) * slots);
        head.batchCount = 0;
        uint32_t groupVertices = 0, groupIndices = 0;
        DynamicBatchJob* open = nullptr;
        bool groupEnded = false;
        const auto closeBatch = [&] {
            if (open == nullptr)
                return;
            ForEachGeometryItem& item = items[head.batchCount - 1];
            groupVertices += item.vertexCount;
            groupIndices += item.indexCount;
            open = nullptr;
            if (topology == kPrimitiveTriangleStrip || head.batchCount == slots)
                groupEnded = true;
        };
        for (; at < count && !groupEnded; ++at)
        {
            const MeshNodeData* mesh = meshOf(at);
            if (mesh == nullptr || mesh->sharedMesh == nullptr)
                continue;
            auto* shared = const_cast<SharedMeshData*>(mesh->sharedMesh);
            if (kept.empty() || kept.back() != shared)
            {
                shared->AddRef();
                kept.push_back(shared);
            }
            const SharedMeshData& data = *mesh->sharedMesh;
            const SubMesh& sub = data.subMeshes[std::min<size_t>(entries[at].subMesh, data.subMeshes.size() - 1)];
            const uint32_t indices = ConvertedBatchIndexCount(topology, sub.indexCount, open == nullptr || open->itemCount == 0);
            if (sub.vertexCount == 0 || indices == 0)
                continue;
            const uint32_t openIndices = open != nullptr ? items[head.batchCount - 1].indexCount : 0;
            const uint32_t openVertices = open != nullptr ? items[head.batchCount - 1].vertexCount : 0;
            // 16-bit indices address the whole group's vertices.
            if (openIndices + indices >= kDynamicBatchIndexLimit || groupVertices + openVertices + sub.vertexCount > 0xFFFFu)
            {
                closeBatch();
                groupEnded = true;
                break;
            }
            if (open == nullptr)
            {
                open = &head.batches[head.batchCount];
                open->topology = topology, open->indexOffset = int32_t(groupVertices), open->channelFlags = int32_t(mask);
                open->vertexStride = int32_t(stride), open->itemCount = 0, open->channels = layout;
                items[head.batchCount] = ForEachGeometryItem{nullptr, nullptr, 0, 0, stride, 2};
                ++head.batchCount;
            }
            DynamicBatchItem& item = open->items[open->itemCount++];
            item.worldMatrix = queue.nodes[entries[at].nodeIndex].transform.worldMatrix;
            item.indices = sub.firstByte + size_t(sub.indexCount) * 2 <= data.indexBuffer.size() ? data.indexBuffer.data() + sub.firstByte : nullptr;
            item.vertices = data.vertexData.GetDataPtr();
            item.indexCount = sub.indexCount;
            item.firstVertex = sub.firstVertex;
            item.vertexCount = sub.vertexCount;
            item.streamLayout = uint64_t(data.vertexData.GetStream(0).stride) << 48;
            item.channelMask = mask;
            ForEachGeometryItem& geometry = items[head.batchCount - 1];
            geometry.vertexCount += sub.vertexCount;
            geometry.indexCount += indices;
            if (geometry.vertexCount >= budget || open->itemCount == kDynamicBatchMaxItems)
                closeBatch();
        }
        closeBatch();
        if (head.batchCount == 0)
        {
            VX_FREE(kMemTempJobAlloc, block);
            continue;
        }
        GfxSharedGeometryRange* vertexRange = device.ReserveSharedGeometryBuffer(kGfxBufferTargetVertex, stride, groupVertices);
        GfxSharedGeometryRange* indexRange = device.ReserveSharedGeometryBuffer(kGfxBufferTargetIndex, 2, groupIndices);
        if (vertexRange == nullptr || indexRange == nullptr)
        {
            VX_FREE(kMemTempJobAlloc, block);
            continue;
        }
        const GfxGeometryRange vertices{vertexRange->buffer, nullptr, uint32_t(vertexRange->writeOffset)};
        const GfxGeometryRange indexes{indexRange->buffer, nullptr, uint32_t(indexRange->writeOffset)};
        const int32_t job = int32_t(AllocateGeometryJobFence());
        device.ScheduleGeometryJobsWithCallbacks(job, &FillDynamicBatch, &FreeDynamicBatches, nullptr, items, int32_t(head.batchCount), vertices, indexes);
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        GfxDrawArgs record;
        record.topology = topology == kPrimitiveQuads ? uint32_t(kPrimitiveTriangles) : uint32_t(topology);
        record.indexCount = groupIndices;
        record.vertexCount = groupVertices;
        device.DrawDynamicBuffers(vertices, stride, indexes, kGfxIndexFormat16, job, &record, 1, declaration);
    }
    for (SharedMeshData* data : kept)
        device.ReleaseSharedMeshData(data);
}
