// Visible particle renderers as render nodes: each node carries a copy of its renderer's frame
// data, and a batch of nodes is one device draw over many ranges of the pass's shared buffers.
#include "Runtime/ParticleSystem/Rendering/ParticleRenderNodes.h"
#include <algorithm>
#include <new>
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Renderer/LineDrawing.h"
#include "Runtime/Graphics/Renderer/LineGeometry.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderHelpers.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/RenderNodePageAllocator.h"
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
FastPropertyName gMainTex, gUVShiftData, gUseMeshColors, gInstanceData, gBaseInstanceID;
// Index: the mask interaction; made with each device and set by the mask variants' draws.
const DeviceStencilState* gMaskStencilStates[3] = {};

// One renderer's instanced meshes: each mesh with instances drawn once per its run of records,
// the shader told where the run starts.
void DrawInstancedMeshParticles(GfxDevice& device, const ParticleRenderFrameData& frame, uint32_t channelMask)
{
    const ParticleInstanceDraw& draw = frame.instancing;
    if (draw.instanceBuffer == nullptr)
        return;
    FinishGeometryJob(device, draw.instanceJobFence);
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.Reserve(4);
    sheet.SetVector(gUVShiftData, Vector4f(draw.uvShiftData[0], draw.uvShiftData[1], draw.uvShiftData[2], draw.uvShiftData[3]), 0);
    sheet.SetFloat(gUseMeshColors, 0, draw.useMeshColors ? 1.0f : 0.0f);
    sheet.SetBuffer(gInstanceData, draw.instanceBuffer->GetDeviceBuffer() != nullptr ? draw.instanceBuffer->GetBufferID() : 0u, 0);
    uint32_t base = 0;
    for (int32_t k = 0; k < draw.meshCount && k < 4; ++k)
    {
        const uint32_t count = uint32_t(std::max(draw.instanceCounts[k], 0));
        if (count == 0 || draw.meshes[k] == nullptr)
            continue;
        MeshDrawBuffers buffers;
        GfxDrawArgs range;
        if (!draw.meshes[k]->GetBuffersWithRange(device, buffers, range, channelMask, 0))
            continue;
        // No base-instance draw on every device: the shader adds the run's start itself.
        sheet.SetFloat(gBaseInstanceID, 0, float(base) + 0.5f);
        device.SetShaderPropertiesCopied(sheet);
        range.instanceCount = count;
        range.spare = base;
        const int32_t indexFormat = buffers.indexBuffer != nullptr ? buffers.indexBuffer->indexFormat : int32_t(kGfxIndexFormat16);
        device.DrawBuffers(buffers.indexBuffer, indexFormat, buffers.streams, buffers.strides, int32_t(buffers.streamCount), &range, 1, buffers.declaration);
        base += count;
    }
}

template <bool kMesh, int kMask>
void DrawBatch(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channelMask,
               const RenderNodeBatchPass& pass)
{
    (void)pass;
    DrawParticleNodes(device, queue, entries, count, channelMask, kMesh, kMask);
}

template <bool kMesh, int kMask>
void DrawSingle(const RenderNode& node, int32_t subMesh, void* pass)
{
    // The single form draws a one-item batch of this node.
    const RenderNode* nodes[1] = {&node};
    const RenderNodeBatchEntry entry{0, uint32_t(subMesh)};
    const uint32_t channels = pass != nullptr ? static_cast<const MeshNodePass*>(pass)->channels : 0;
    DrawParticleNodeList(GetGfxDevice(), nodes, &entry, 1, channels, kMesh, kMask);
}

struct CallbackPair
{
    RenderNodeDrawCallback* single;
    RenderNodeBatchDrawCallback* batch;
};
// Index: 0 + mask mesh particles, 3 + mask the other modes.
const CallbackPair kDrawCallbacks[6] = {
    {&DrawSingle<true, 0>, &DrawBatch<true, 0>},
    {&DrawSingle<true, 1>, &DrawBatch<true, 1>},
    {&DrawSingle<true, 2>, &DrawBatch<true, 2>},
    {&DrawSingle<false, 0>, &DrawBatch<false, 0>},
    {&DrawSingle<false, 1>, &DrawBatch<false, 1>},
    {&DrawSingle<false, 2>, &DrawBatch<false, 2>},
};

template <bool kMainThread>
void PrepareNodes(RenderNodePrepareJob& job)
{
    RenderNodeQueue& queue = *job.header->queue;
    while (job.position < job.end)
    {
        const SceneNode& node = job.CurrentSceneNode();
        if (job.CurrentRendererType() != kRendererParticleSystem)
            return;
        ParticleSystemRenderer& renderer = static_cast<ParticleSystemRenderer&>(static_cast<Renderer&>(*node.renderer));
        if (!kMainThread && !AreMaterialsLoaded(renderer))
            job.DeferToMainThread();
        else if (renderer.FillNode(queue, MakeAddRenderNodeArgs(job, node), kMainThread) != -1)
            ++job.nextNode;
        ++job.position;
    }
}

void PrepareForRendering(BaseRenderer* const* renderers, int32_t count, const RendererViewContext* view)
{
    ParticleRenderContext context;
    MakeParticleRenderContext(*view, context);
    ParticleSystemRenderer::PrepareGeometryJobs(renderers, count, context);
}

void ApplySpriteTexture(GfxDevice& device, const ParticleRenderFrameData& frame)
{
    if (frame.spriteTextureID == 0)
        return;
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.Reserve(3);
    sheet.SetTextureFromId(gMainTex, TextureID{int32_t(frame.spriteTextureID)}, kTexDim2D, 0);
    device.SetShaderPropertiesCopied(sheet);
}
} // namespace

uint32_t ParticleBatchKey(uint32_t activeStreamsHash, int32_t trailLightingKey, uint32_t spriteTextureID, uint32_t lastWord)
{
    uint32_t k = activeStreamsHash * 33u;
    k ^= uint32_t(trailLightingKey);
    k = k * 33u ^ spriteTextureID;
    return k * 33u ^ lastWord;
}

void CollectParticleDrawRanges(const ParticleNodeData* const* items, const uint32_t* subsets, int32_t count, bool mesh, dynamic_array<GfxDrawArgs>& trails,
                               dynamic_array<GfxDrawArgs>& particles)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const ParticleRenderFrameData& f = items[i]->frame;
        if (subsets[i] == 1)
        {
            if (f.particleCount != 0 && f.trailVertexCount != 0)
            {
                const uint32_t s = f.trailLit ? 52 : 24;
                GfxDrawArgs range;
                range.topology = kPrimitiveTriangleStrip;
                range.firstVertex = (f.trailVertexOffset + s - 1) / s;
                range.vertexCount = f.trailVertexCount;
                trails.push_back(range);
            }
            continue;
        }
        if (f.particleCount == 0)
            continue;
        const uint32_t d = f.vertexStride != 0 ? f.vertexStride : 1;
        if (mesh)
        {
            if (f.totalIndexCount == 0 || f.useInstancing)
                continue;
            GfxDrawArgs range;
            range.topology = kPrimitiveTriangles;
            range.firstIndexByte = f.indexOffset;
            range.indexCount = f.totalIndexCount;
            range.baseVertex = (f.vertexOffset + d - 1) / d;
            range.vertexCount = f.totalVertexCount;
            particles.push_back(range);
            continue;
        }
        if (EffectiveRenderMode(uint16_t(items[i]->renderMode)) == kParticleRenderNone || items[i]->renderMode == kParticleRenderMesh)
            continue;
        uint32_t offset = f.vertexOffset;
        for (uint32_t left = f.particleCount; left > 0;)
        {
            const uint32_t m = left < kMaxParticlesPerDraw ? left : kMaxParticlesPerDraw;
            GfxDrawArgs range;
            range.topology = kPrimitiveTriangles;
            range.firstIndexByte = f.indexOffset;
            range.indexCount = 6 * m;
            range.baseVertex = (offset + d - 1) / d;
            range.vertexCount = 4 * m;
            particles.push_back(range);
            offset += 4 * m * d;
            left -= m;
        }
    }
}

void DrawParticleNodes(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channelMask, bool mesh,
                       int mask)
{
    if (count <= 0)
        return;
    dynamic_array<const RenderNode*> nodes(kMemTempAlloc);
    nodes.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        nodes[size_t(i)] = &queue.nodes[entries[i].nodeIndex];
    DrawParticleNodeList(device, nodes.data(), entries, count, channelMask, mesh, mask);
}

void DrawParticleNodeList(GfxDevice& device, const RenderNode* const* nodes, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channelMask,
                          bool mesh, int mask)
{
    device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    if (mask == kParticleMaskVisibleInside || mask == kParticleMaskVisibleOutside)
        SetSpriteMaskStencilState(device, gMaskStencilStates[mask]);
    SetSubMeshCustomProperties(device, *nodes[0], int32_t(entries[0].subMesh));
    // Nodes whose layouts differ never share one draw: each run of equal keys is drawn alone.
    for (int32_t first = 0; first < count;)
    {
        int32_t last = first + 1;
        while (last < count && nodes[last]->drawKey == nodes[first]->drawKey)
            ++last;
        dynamic_array<const ParticleNodeData*> items(kMemTempAlloc);
        dynamic_array<uint32_t> subsets(kMemTempAlloc);
        for (int32_t i = first; i < last; ++i)
            if (const ParticleNodeData* data = static_cast<const ParticleNodeData*>(nodes[i]->nodeData))
            {
                items.push_back(data);
                subsets.push_back(entries[i].subMesh);
                if (entries[i].subMesh != 1)
                    ApplySpriteTexture(device, data->frame);
            }
        if (mesh)
            for (size_t i = 0; i < items.size(); ++i)
                if (subsets[i] != 1 && items[i]->frame.useInstancing && items[i]->frame.particleCount != 0)
                    DrawInstancedMeshParticles(device, items[i]->frame, channelMask);
        dynamic_array<GfxDrawArgs> trails(kMemTempAlloc), particles(kMemTempAlloc);
        trails.reserve(items.size());
        particles.reserve(items.size() * 2);
        CollectParticleDrawRanges(items.data(), subsets.data(), int32_t(items.size()), mesh, trails, particles);
        const ParticleRenderFrameData* t0 = nullptr;
        for (size_t i = 0; i < items.size() && t0 == nullptr; ++i)
            if (subsets[i] == 1 && items[i]->frame.particleCount != 0 && items[i]->frame.trailVertexCount != 0)
                t0 = &items[i]->frame;
        if (!trails.empty() && t0 != nullptr && t0->trailVertexBuffer.buffer != nullptr)
        {
            const GfxGeometryRange vertices{ResolveSharedBufferRef(t0->trailVertexBuffer), nullptr, 0};
            device.DrawDynamicBuffers(vertices, t0->trailLit ? kLitLineVertexSize : kLineVertexSize, GfxGeometryRange{}, kGfxIndexFormat16,
                                      int32_t(t0->trailJobFence), trails.data(), int32_t(trails.size()), GetLineVertexDeclaration(device, t0->trailLit, channelMask));
        }
        const ParticleRenderFrameData* f0 = nullptr;
        for (size_t i = 0; i < items.size() && f0 == nullptr; ++i)
            if (subsets[i] != 1 && items[i]->frame.particleCount != 0)
                f0 = &items[i]->frame;
        if (!particles.empty() && f0 != nullptr && f0->vertexBuffer.buffer != nullptr && f0->vertexFormat != nullptr)
        {
            VertexDeclaration* declaration = f0->vertexFormat->GetVertexDeclaration(device, channelMask != 0 ? channelMask : f0->vertexFormat->GetAvailableChannels());
            const GfxGeometryRange vertices{ResolveSharedBufferRef(f0->vertexBuffer), nullptr, 0};
            const GfxGeometryRange indices{ResolveSharedBufferRef(f0->indexBuffer), nullptr, 0};
            const int32_t indexFormat = mesh && f0->indexFormat == 1 ? kGfxIndexFormat32 : kGfxIndexFormat16;
            device.DrawDynamicBuffers(vertices, f0->vertexStride != 0 ? f0->vertexStride : 1, indices, indexFormat, int32_t(f0->geometryJobFence), particles.data(),
                                      int32_t(particles.size()), declaration);
        }
        first = last;
    }
}

int32_t ParticleSystemRenderer::FillNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args, bool mainThread)
{
    RenderNode& node = queue.nodes[args.nodeIndex];
    FillCommonNodeData(node, args, mainThread);
    void* memory = RenderNodePageAllocator::Allocate(*args.cursor, sizeof(ParticleNodeData));
    node.nodeData = memory != nullptr ? new (memory) ParticleNodeData{m_FrameData, uint32_t(m_RenderMode)} : nullptr;
    const int32_t mask = EffectiveMaskInteraction(m_MaskInteraction);
    const CallbackPair& callbacks = kDrawCallbacks[(EffectiveRenderMode(m_RenderMode) == kParticleRenderMesh ? 0 : 3) + mask];
    node.drawCallback = callbacks.single;
    node.batchDrawCallback = callbacks.batch;
    node.cleanupCallback = nullptr;
    node.sortingFudge = m_SortingFudge;
    node.drawKey = ParticleBatchKey(m_ActiveStreamsHash, m_TrailLightingKey, m_FrameData.spriteTextureID, m_FrameData.lastWord);
    node.drawKind = kBatchRendererMayBatch;
    // Mesh nodes with 32-bit indices never batch; with GPU instancing on they take the
    // procedural instancing variant.
    if (EffectiveRenderMode(m_RenderMode) == kParticleRenderMesh)
    {
        const uint32_t batching = m_FrameData.indexFormat != 0 ? 0u : kBatchRendererMayBatch;
        node.drawKind = m_EnableGPUInstancing ? batching | kBatchRendererProcedural | kBatchRendererInstancingAlone : batching;
    }
    return int32_t(args.nodeIndex);
}

int32_t ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) { return FillNode(queue, args, true); }

void CreateMaskStencilStates()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || IsNullGraphicsDevice())
        return;
    for (int32_t i = 0; i < 3; ++i)
        gMaskStencilStates[i] = CreateSpriteMaskStencilState(*device, i);
}

// The device owns the states; only the pointers are dropped.
void ForgetMaskStencilStates()
{
    for (const DeviceStencilState*& state : gMaskStencilStates)
        state = nullptr;
}

const DeviceStencilState* GetMaskStencilState(int32_t mask) { return mask >= 0 && mask < 3 ? gMaskStencilStates[mask] : nullptr; }

void RegisterParticleRenderNodes()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (!callbacks.afterGraphicsInitialized.IsRegistered(&CreateMaskStencilStates))
        callbacks.afterGraphicsInitialized.Register(&CreateMaskStencilStates);
    if (!callbacks.gfxDeviceInitialized.IsRegistered(&CreateMaskStencilStates))
        callbacks.gfxDeviceInitialized.Register(&CreateMaskStencilStates);
    if (!callbacks.gfxDeviceCleanup.IsRegistered(&ForgetMaskStencilStates))
        callbacks.gfxDeviceCleanup.Register(&ForgetMaskStencilStates);
    gMainTex.Init("_MainTex");
    gUVShiftData.Init("vexal_ParticleUVShiftData");
    gUseMeshColors.Init("vexal_ParticleUseMeshColors");
    gInstanceData.Init("vexal_ParticleInstanceData");
    gBaseInstanceID.Init("vexal_BaseInstanceID");
    RegisterPrepareRenderNodesCallbacks(kRendererParticleSystem, &PrepareNodes<true>, &PrepareNodes<false>);
    GetRendererTypeCallbacks(kRendererParticleSystem).Register(&PrepareForRendering);
}

void UnregisterParticleRenderNodes()
{
    GlobalCallbacks::Get().gfxDeviceInitialized.Unregister(&CreateMaskStencilStates);
    GlobalCallbacks::Get().gfxDeviceCleanup.Unregister(&ForgetMaskStencilStates);
    ClearPrepareRenderNodesCallbacks(kRendererParticleSystem);
    GetRendererTypeCallbacks(kRendererParticleSystem).Unregister(&PrepareForRendering);
}
