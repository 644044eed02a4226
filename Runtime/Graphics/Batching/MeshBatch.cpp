#include "Runtime/Graphics/Batching/MeshBatch.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Batching/DynamicBatchJobs.h"
#include "Runtime/Graphics/Batching/InstancedDraw.h"
#include "Runtime/Graphics/Batching/RenderNodeData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

TestHook<bool(GfxDevice& device, const MeshNodeData& mesh, uint32_t channelMask, MeshDrawBuffers& out)> gPrepareMeshDrawBuffersHook;

namespace
{
bool PrepareFromRenderingData(GfxDevice& device, const MeshNodeData& mesh, uint32_t channelMask, MeshDrawBuffers& out)
{
    return mesh.renderingData != nullptr && mesh.renderingData->GetBuffers(device, out, channelMask);
}
RuntimeInitCleanupNode s_MeshBatchNode;
void InstallAtStartup(void*) { InstallMeshBatching(); }
void UninstallAtShutdown(void*) { UninstallMeshBatching(); }

bool PrepareBuffers(GfxDevice& device, const MeshNodeData& mesh, uint32_t channelMask, MeshDrawBuffers& out)
{
    auto* prepare = gPrepareMeshDrawBuffersHook.Resolve(&PrepareFromRenderingData);
    return prepare != nullptr && prepare(device, mesh, channelMask, out);
}

const MeshNodeData* MeshDataOf(const RenderNode& node)
{
    const uint32_t type = node.rendererData.flags & kRendererTypeMask;
    if (type != kRendererMesh && type < kRendererIntermediate)
        return nullptr;
    const auto* data = static_cast<const MeshNodeData*>(node.nodeData);
    return data != nullptr && data->sharedMesh != nullptr ? data : nullptr;
}

bool IsStaticallyBatched(const RenderNode& node) { return node.rendererData.staticBatchSubMeshCount != 0; }

const SubMesh& ClampedSubMesh(const SharedMeshData& mesh, uint32_t index) { return mesh.subMeshes[std::min<size_t>(index, mesh.subMeshes.size() - 1)]; }

uint32_t IndexCountOf(const SubMesh& s) { return s.indexCount + (s.topology == kPrimitiveTriangleStrip ? 1 : 0); }

// One entry's prepared state for the run tests.
struct PreparedEntry
{
    const RenderNode* node = nullptr;
    const MeshNodeData* mesh = nullptr;
    const SubMesh* subMesh = nullptr;
    MeshDrawBuffers buffers;
};

bool Prepare(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry& entry, uint32_t channelMask, PreparedEntry& out)
{
    out.node = &queue.nodes[entry.nodeIndex];
    out.mesh = MeshDataOf(*out.node);
    if (out.mesh == nullptr || out.mesh->sharedMesh->subMeshes.empty() || !PrepareBuffers(device, *out.mesh, channelMask, out.buffers))
        return false;
    out.subMesh = &ClampedSubMesh(*out.mesh->sharedMesh, entry.subMesh);
    return true;
}

bool DynamicBatchEligible(const PreparedEntry& e, const RenderNodeBatchPass& pass, uint32_t channelMask)
{
    return e.buffers.indexBuffer != nullptr && e.mesh->additionalStreams == nullptr && e.subMesh->topology != kPrimitiveLineStrip &&
           IndexCountOf(*e.subMesh) < kDynamicBatchIndexLimit && pass.allowsBatching && (e.mesh->flags & kMeshNodeNoDynamicBatching) == 0 &&
           CanDynamicBatch(*e.mesh->sharedMesh, channelMask, e.subMesh->vertexCount, 0);
}

bool SameFormats(const SharedMeshData& a, const SharedMeshData& b, uint32_t channelMask)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((channelMask >> c & 1) != 0)
        {
            const ChannelInfo& x = a.vertexData.GetChannel(c);
            const ChannelInfo& y = b.vertexData.GetChannel(c);
            if (x.format != y.format || x.GetComponentCount() != y.GetComponentCount())
                return false;
        }
    return true;
}

bool DrawInstancedRun(const RenderNode& node, void* userData, uint32_t subMesh, MeshDrawBuffers& geometry, GfxDrawArgs& range)
{
    const auto& context = *static_cast<const std::pair<GfxDevice*, uint32_t>*>(userData);
    const MeshNodeData* mesh = MeshDataOf(node);
    if (mesh == nullptr || mesh->sharedMesh->subMeshes.empty() || !PrepareBuffers(*context.first, *mesh, context.second, geometry))
        return false;
    const bool tessellation = context.first->IsShaderActive(4) || context.first->IsShaderActive(5);
    range = GetSubMeshDrawRange(ClampedSubMesh(*mesh->sharedMesh, subMesh), tessellation);
    return true;
}

void RenderInstanced(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channelMask,
                     const RenderNodeBatchPass& pass)
{
    std::pair<GfxDevice*, uint32_t> context(&device, channelMask);
    DrawInstancedEntries(*pass.instancing, device, queue, entries, count, pass.instanceBuiltins, &context, &DrawInstancedRun);
}
} // namespace

void DrawInstancedEntries(const InstancingLayoutState& layout, GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count,
                          const RenderNodeInstanceBuiltins* builtins, void* userData, InstancedRunSetup* setup)
{
    const InstancingNodeBatch shape = MakeInstancingNodeBatch(layout, queue, nullptr);
    const uint32_t r = shape.recordsPerInstance;
    dynamic_array<InstanceRecord> records(size_t(count) * r, kMemTempJobAlloc);
    const Vector4f ones(1, 1, 1, 1);
    for (int32_t i = 0; i < count; ++i)
    {
        InstanceRecord* row = &records[size_t(i) * r];
        row[0] = {{entries[i].nodeIndex, entries[i].subMesh, 0, 0}};
        if (builtins != nullptr)
        {
            const float(*values)[4] = builtins[i].vectors;
            if (shape.shOffset != 0)
                std::memcpy(&row[shape.shOffset], values[RenderNodeInstanceBuiltins::kSH], 7 * sizeof(InstanceRecord));
            if (shape.occlusionOffset != 0)
                std::memcpy(&row[shape.occlusionOffset], values[RenderNodeInstanceBuiltins::kProbeOcclusion], sizeof(InstanceRecord));
            if (shape.lightmapOffset != 0)
                std::memcpy(&row[shape.lightmapOffset], values[RenderNodeInstanceBuiltins::kLightmapST], 2 * sizeof(InstanceRecord));
            continue;
        }
        const RenderNode& node = queue.nodes[entries[i].nodeIndex];
        // Without light-probe data the nodes take the system's default coefficients.
        if (shape.shOffset != 0)
            std::memcpy(&row[shape.shOffset], gDefaultSHConstants, 7 * sizeof(Vector4f));
        if (shape.occlusionOffset != 0)
            std::memcpy(&row[shape.occlusionOffset], &ones, sizeof(ones));
        if (shape.lightmapOffset != 0)
        {
            std::memcpy(&row[shape.lightmapOffset], &node.rendererData.lightmapST, sizeof(Vector4f));
            std::memcpy(&row[shape.lightmapOffset + 1], &node.rendererData.dynamicLightmapST, sizeof(Vector4f));
        }
    }
    DrawInstancedNodes(layout, device, queue, records.data(), uint32_t(records.size()), userData, setup);
    // The packing jobs read the records: they must be done before the records go.
    queue.WaitForJobs();
}

namespace
{
// A loose mesh drawn once per matrix of an instance sheet (a command buffer's instanced draw):
// the layout comes from the programs the pass just applied.
void DrawMeshInstancedArrays(const RenderNode& node, int32_t subMesh, uint32_t channels, const GpuProgramParamTable* const* stages,
                             ShaderPropertySheet& instances)
{
    const auto* mesh = static_cast<const MeshNodeData*>(node.nodeData);
    if (mesh == nullptr || mesh->renderingData == nullptr)
        return;
    InstancingLayoutState layout;
    BuildInstancingLayoutForStages(layout, stages, nullptr);
    if (!layout.IsUsable())
        return;
    GfxDevice& device = GetGfxDevice();
    MeshDrawBuffers geometry;
    GfxDrawArgs range;
    if (!mesh->renderingData->GetBuffersWithRange(device, geometry, range, channels, uint32_t(subMesh)))
        return;
    DrawInstancedArrays(layout, device, instances, nullptr, nullptr, nullptr, geometry, range);
}
} // namespace

namespace
{
const MeshBatchingDraws kMeshBatchingDraws = {&RenderMeshBatch, &DrawMeshInstancedArrays};
}

void InstallMeshBatching() { gMeshBatchingDraws.Install(&kMeshBatchingDraws); }

void UninstallMeshBatching() { gMeshBatchingDraws.Uninstall(&kMeshBatchingDraws); }

uint32_t WidenBatchChannelMask(uint32_t mask)
{
    const uint32_t middle = mask & 0xFF8u;
    if (middle == 0)
        return mask;
    const int low = std::countr_zero(middle), high = 31 - std::countl_zero(middle);
    return (mask & 7u) | (mask & ~0xFFFu) | (((2u << high) - 1) & ~((1u << low) - 1));
}

bool IsVertexLayoutBatchable(const VertexChannelsInfo& layout, uint32_t channelMask)
{
    static const uint8_t kDimensions[3] = {3, 3, 4};
    uint32_t offset = 0;
    for (int c = 0; c < 3; ++c)
    {
        const VertexChannelsInfo::Channel& ch = layout.channels[c];
        if ((ch.dimension & 0xF) == 0)
            continue;
        if (ch.stream != 0 || ch.format != 0 || (ch.dimension & 0xF) != kDimensions[c] || ch.offset != offset)
            return false;
        offset += 4u * kDimensions[c];
    }
    bool first = true;
    uint32_t tail = 0, next = 0;
    for (int c = 3; c < 14; ++c)
    {
        const VertexChannelsInfo::Channel& ch = layout.channels[c];
        if ((channelMask >> c & 1) == 0 || (ch.dimension & 0xF) == 0)
            continue;
        if (ch.stream != 0 || (!first && ch.offset != next))
            return false;
        const uint32_t size = GetVertexFormatSize(ch.format) * (ch.dimension & 0xFu);
        next = ch.offset + size;
        tail += size;
        first = false;
    }
    return tail % 4 == 0;
}

bool CanDynamicBatch(const SharedMeshData& mesh, uint32_t channelMask, uint32_t vertexCount, uint32_t subMeshFlag)
{
    if (vertexCount > 300 || mesh.indexBuffer.empty() || vertexCount * uint32_t(std::popcount(channelMask)) > 900 || subMeshFlag != 0)
        return false;
    VertexChannelsInfo layout;
    static_assert(sizeof(VertexChannelsInfo::Channel) == sizeof(ChannelInfo));
    std::memcpy(static_cast<void*>(layout.channels), mesh.vertexData.GetChannels(), sizeof(layout.channels));
    return IsVertexLayoutBatchable(layout, mesh.vertexData.GetChannelMask());
}

void DrawStaticBatch(GfxDevice& device, const Matrix4x4f& worldMatrix, const SubMesh* subMeshes, const MeshDrawBuffers& buffers, const RenderNodeBatchEntry* entries,
                     int32_t count)
{
    device.SetWorldMatrixAndType(worldMatrix, 0);
    const bool tessellation = device.IsShaderActive(4) || device.IsShaderActive(5);
    GfxDrawArgs stack[2000 / sizeof(GfxDrawArgs)];
    dynamic_array<GfxDrawArgs> heap(kMemTempAlloc);
    GfxDrawArgs* records = stack;
    if (size_t(count) > std::size(stack))
    {
        heap.resize_uninitialized(size_t(count));
        records = heap.data();
    }
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const SubMesh& sub = subMeshes[entries[i].subMesh];
        const GfxDrawArgs range = GetSubMeshDrawRange(sub, tessellation);
        if (used > 0)
        {
            GfxDrawArgs& prev = records[used - 1];
            if (range.topology == prev.topology && (range.topology == kPrimitiveTriangles || range.topology == kPrimitiveQuads) &&
                range.firstIndexByte == prev.firstIndexByte + 2 * prev.indexCount)
            {
                const uint32_t end = std::max(prev.firstVertex + prev.vertexCount, range.firstVertex + range.vertexCount);
                prev.indexCount += range.indexCount;
                prev.firstVertex = std::min(prev.firstVertex, range.firstVertex);
                prev.vertexCount = end - prev.firstVertex;
                continue;
            }
        }
        records[used++] = range;
    }
    device.DrawBuffersWithIndexFormat(buffers.indexBuffer, buffers.streams, buffers.strides, int32_t(buffers.streamCount), records, used, buffers.declaration);
}

void RenderMeshBatch(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channelMask,
                     const RenderNodeBatchPass& pass)
{
    if (count <= 0)
        return;
    if (pass.instancing != nullptr && pass.instancing->IsUsable())
    {
        RenderInstanced(device, queue, entries, count, channelMask, pass);
        return;
    }
    channelMask = WidenBatchChannelMask(channelMask);
    for (int32_t i = 0; i < count;)
    {
        PreparedEntry first;
        if (!Prepare(device, queue, entries[i], channelMask, first))
        {
            ++i;
            continue;
        }
        uint32_t indexTotal = IndexCountOf(*first.subMesh);
        int32_t end = i + 1;
        if (IsStaticallyBatched(*first.node))
        {
            for (; end < count; ++end)
            {
                PreparedEntry next;
                if (!Prepare(device, queue, entries[end], channelMask, next) || !IsStaticallyBatched(*next.node) ||
                    next.mesh->staticBatchId != first.mesh->staticBatchId || next.mesh->sharedMesh != first.mesh->sharedMesh ||
                    next.buffers.indexBuffer != first.buffers.indexBuffer || next.subMesh->topology != first.subMesh->topology ||
                    (next.mesh->flags & kMeshNodeLightmapped) != (first.mesh->flags & kMeshNodeLightmapped))
                    break;
                const uint32_t added = IndexCountOf(*next.subMesh) + (next.subMesh->topology == kPrimitiveTriangleStrip ? 3 : 0);
                if (indexTotal + added > kStaticBatchIndexLimit)
                    break;
                indexTotal += added;
            }
            DrawStaticBatch(device, first.node->transform.worldMatrix, first.mesh->sharedMesh->subMeshes.data(), first.buffers, entries + i, end - i);
            i = end;
            continue;
        }
        if (DynamicBatchEligible(first, pass, channelMask))
        {
            uint32_t vertexTotal = first.subMesh->vertexCount;
            for (; end < count; ++end)
            {
                PreparedEntry next;
                if (!Prepare(device, queue, entries[end], channelMask, next) || IsStaticallyBatched(*next.node) ||
                    !DynamicBatchEligible(next, pass, channelMask) ||
                    next.subMesh->topology != first.subMesh->topology || !SameFormats(*next.mesh->sharedMesh, *first.mesh->sharedMesh, channelMask) ||
                    next.mesh->sharedMesh->vertexData.GetChannelMask() != first.mesh->sharedMesh->vertexData.GetChannelMask())
                    break;
                const uint32_t indices = IndexCountOf(*next.subMesh) + (next.subMesh->topology == kPrimitiveTriangleStrip ? 3 : 0);
                if (vertexTotal + next.subMesh->vertexCount > kDynamicBatchVertexLimit || indexTotal + indices > kDynamicBatchIndexLimit)
                    break;
                vertexTotal += next.subMesh->vertexCount;
                indexTotal += indices;
            }
            if (end - i > 1)
            {
                DrawDynamicBatchesOnJobs(device, queue, entries + i, end - i, channelMask, first.mesh->sharedMesh->vertexData.GetChannelMask(),
                                         first.subMesh->topology);
                i = end;
                continue;
            }
        }
        const RenderNode& node = *first.node;
        device.SetWorldMatrixAndType(node.transform.worldMatrix, node.transform.transformType);
        if (node.drawCallback != nullptr)
            node.drawCallback(node, int32_t(entries[i].subMesh), pass.drawContext);
        i = i + 1;
    }
}

REGISTER_RUNTIME_INIT_CLEANUP(s_MeshBatchNode, &InstallAtStartup, &UninstallAtShutdown, 0, nullptr);
