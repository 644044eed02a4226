#include "Runtime/Graphics/SpriteFrame/SpriteRendererNodes.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/GfxDevice/Batching/MeshBatch.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderHelpers.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/RenderNodePageAllocator.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// What the dynamic buffer gets per sprite vertex: position, colour, first UV.
constexpr uint32_t kSpriteVertexChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
constexpr uint32_t kSpriteVertexSize = 24;
constexpr uint32_t kBatchVertexLimit = 300;
constexpr uint32_t kBatchAttributeLimit = 900;
constexpr uint32_t kBatchIndexLimit = 32000;
constexpr uint32_t kBatchTotalVertexLimit = 65535;
StaticVertexFormat s_SpriteVertexFormat(kSpriteVertexChannels);

FastPropertyName s_RendererColor, s_Flip;
RuntimeInitCleanupNode s_SpriteNodePropertiesNode;
void ResolveNodeProperties(void*)
{
    s_RendererColor = ResolveFastPropertyName("_RendererColor");
    s_Flip = ResolveFastPropertyName("_Flip");
}

const SpriteRendererNodeData* DataOf(const RenderNode& node) { return static_cast<const SpriteRendererNodeData*>(node.nodeData); }

uint32_t IndexCountOf(const SharedMeshData& mesh) { return uint32_t(mesh.indexBuffer.size() / mesh.GetIndexSize()); }

uint32_t PackedColor(const float c[4])
{
    const ColorRGBA32 color = GammaToActiveColorSpaceRGBA32(ColorRGBAf(c[0], c[1], c[2], c[3]));
    uint32_t word;
    std::memcpy(&word, &color, sizeof(word));
    return word;
}

// The sheet the two per-draw values go to the device in; one per drawing thread.
struct DrawValuesSheet
{
    ShaderPropertySheet* sheet = VX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    ~DrawValuesSheet() { sheet->Release(); }
};

void ApplyRendererColorAndFlip(GfxDevice& device, const Vector4f& color, const Vector4f& flip)
{
    thread_local DrawValuesSheet values;
    values.sheet->SetVector(s_RendererColor, color, 0);
    values.sheet->SetVector(s_Flip, flip, 0);
    device.SetShaderPropertiesCopied(*values.sheet);
}

void ApplyMaskInteraction(GfxDevice& device, int32_t interaction)
{
    if (interaction == kSpriteMaskInteractionVisibleInside || interaction == kSpriteMaskInteractionVisibleOutside)
        SetSpriteMaskStencilState(device, SpriteRenderer::GetMaskInteractionStencil(interaction));
}

VertexDeclaration* SpriteDeclaration(GfxDevice& device, uint32_t channels)
{
    MeshVertexFormat* format = s_SpriteVertexFormat.GetVertexFormat();
    return format != nullptr ? format->GetVertexDeclaration(device, channels != 0 ? channels & kSpriteVertexChannels : kSpriteVertexChannels) : nullptr;
}

// Where a mesh's positions and first UVs are; found once for a run of nodes on one mesh.
struct SpriteVertexSource
{
    const SharedMeshData* mesh = nullptr;
    StrideIterator<Vector3f> p;
    StrideIterator<Vector2f> uv;

    void Use(const SharedMeshData& nodeMesh)
    {
        if (&nodeMesh == mesh)
            return;
        mesh = &nodeMesh;
        p = nodeMesh.vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        uv = nodeMesh.vertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
    }
};

// Position (mirrored by the flips, then through `matrix`), the colour, the first UV.
void WriteSpriteVertices(uint8_t* out, const Matrix4x4f& matrix, const SpriteRendererNodeData& data, SpriteVertexSource& source)
{
    source.Use(*data.mesh);
    const StrideIterator<Vector3f>& p = source.p;
    const StrideIterator<Vector2f>& uv = source.uv;
    uint64_t flags = kEmitConstantValue | TransformVerticesConstant(PackedColor(data.shared.color));
    flags |= data.shared.flipX ? uint64_t(kMirrorX) : 0;
    flags |= data.shared.flipY ? uint64_t(kMirrorY) : 0;
    if (!uv)
        flags |= kEmitZeroPadding;
    TransformVertices(out, matrix, data.mesh->vertexData.GetVertexCount(), p.pointer, p.stride, uv.pointer, uv.stride, uv ? 8 : 0, flags);
}

void WriteSpriteIndices(uint16_t* out, const SharedMeshData& mesh, uint32_t base)
{
    const uint32_t count = IndexCountOf(mesh);
    if (mesh.indexFormat == kIndexFormat32)
    {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(mesh.indexBuffer.data());
        for (uint32_t i = 0; i < count; ++i)
            out[i] = uint16_t(in[i] + base);
        return;
    }
    const uint16_t* in = reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data());
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint16_t(in[i] + base);
}

bool Drawable(const SpriteRendererNodeData* data)
{
    return data != nullptr && data->mesh != nullptr && data->mesh->vertexData.GetVertexCount() != 0 &&
           data->mesh->vertexData.GetVertexCount() <= kBatchTotalVertexLimit && data->mesh->vertexData.HasChannel(kShaderChannelVertex);
}

// Every channel of the widened set from channel 3 up has the same format and dimension, and
// the two meshes hold the same channels of it.
bool SameBatchLayout(const SharedMeshData& a, const SharedMeshData& b, uint32_t widened)
{
    if (&a == &b)
        return true;
    if ((a.vertexData.GetChannelMask() & widened) != (b.vertexData.GetChannelMask() & widened))
        return false;
    for (int c = kShaderChannelColor; c < kShaderChannelCount; ++c)
        if ((widened >> c & 1) != 0)
        {
            const ChannelInfo& x = a.vertexData.GetChannel(c);
            const ChannelInfo& y = b.vertexData.GetChannel(c);
            if (x.format != y.format || x.GetComponentCount() != y.GetComponentCount())
                return false;
        }
    return true;
}

void DrawSpriteNodesBatched(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channels,
                            uint32_t vertexTotal, uint32_t indexTotal)
{
    DynamicVBO* vbo = GetDynamicVBO(device);
    void* vertices = nullptr;
    void* indices = nullptr;
    if (vbo == nullptr || !vbo->GetChunkWith16BitIndices(kSpriteVertexSize, vertexTotal, indexTotal, kPrimitiveTriangles, &vertices, &indices))
        return;
    uint8_t* v = static_cast<uint8_t*>(vertices);
    uint16_t* i = static_cast<uint16_t*>(indices);
    uint32_t base = 0;
    SpriteVertexSource source;
    for (int32_t e = 0; e < count; ++e)
    {
        const RenderNode& node = queue.nodes[entries[e].nodeIndex];
        const SpriteRendererNodeData& data = *DataOf(node);
        WriteSpriteVertices(v, node.transform.worldMatrix, data, source);
        WriteSpriteIndices(i, *data.mesh, base);
        const uint32_t n = data.mesh->vertexData.GetVertexCount();
        v += size_t(n) * kSpriteVertexSize;
        i += IndexCountOf(*data.mesh);
        base += n;
    }
    vbo->ReleaseChunk(vertexTotal, indexTotal);
    device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    vbo->DrawChunk(SpriteDeclaration(device, channels));
    GfxFrameStats& stats = device.GetFrameStats();
    stats.dynamicBatches += 1;
    stats.dynamicBatchedMeshes += uint32_t(count);
    stats.dynamicBatchedVertices += vertexTotal;
    stats.dynamicBatchedPrimitives += indexTotal / 3;
}

template <bool kMainThread>
void PrepareNodes(RenderNodePrepareJob& job)
{
    RenderNodeQueue& queue = *job.header->queue;
    // Jobs share sprites: each job adds its nodes' references in bulk rather than contending
    // on the counts per node. The main thread takes them one by one, as readiness there may
    // copy a shared mesh, which reads the count.
    SpriteReferenceBatch references;
    SpriteReferenceBatch* batch = kMainThread ? nullptr : &references;
    for (; job.position < job.end; ++job.position)
    {
        const SceneNode& node = job.CurrentSceneNode();
        if (node.renderer->GetRendererType() != kRendererSprite)
            break;
        SpriteRenderer& renderer = static_cast<SpriteRenderer&>(static_cast<Renderer&>(*node.renderer));
        if (node.IsRemoved() || renderer.GetCachedSprite() == nullptr)
            continue;
        if (!kMainThread && (!renderer.PrepareForDraw(true) || !AreMaterialsLoaded(renderer)))
        {
            job.DeferToMainThread();
            continue;
        }
        if (kMainThread && !renderer.PrepareForDraw(false))
            continue;
        if (FillSpriteRendererNode(renderer, queue, MakeAddRenderNodeArgs(job, node), kMainThread, true, batch) != -1)
            ++job.nextNode;
    }
    references.Flush();
}
} // namespace
// After the property-name registry (order 0) exists.
REGISTER_RUNTIME_INIT_CLEANUP(s_SpriteNodePropertiesNode, ResolveNodeProperties, nullptr, 1, nullptr);

FastPropertyName GetSpriteRendererColorProperty() { return s_RendererColor; }
FastPropertyName GetSpriteFlipProperty() { return s_Flip; }

void SpriteRenderer::PrepareRenderNodesMainThread(RenderNodePrepareJob& job) { PrepareNodes<true>(job); }
void SpriteRenderer::PrepareRenderNodesJob(RenderNodePrepareJob& job) { PrepareNodes<false>(job); }

uint32_t RegisterSpriteRendererPrepareCallbacks()
{
    RegisterPrepareRenderNodesCallbacks(kRendererSprite, &SpriteRenderer::PrepareRenderNodesMainThread, &SpriteRenderer::PrepareRenderNodesJob);
    RegisterRenderNodeRunCleanup(&CleanupSpriteNode, &CleanupSpriteNodes);
    return kRendererSprite;
}

// ---- bounds ----

void SetNodeLocalBounds(RenderNode& node, const AABB& local)
{
    node.transform.localAABB = local;
    const Matrix4x4f& m = node.transform.worldMatrix;
    const Vector3f c = m.MultiplyPoint3(local.center);
    Vector3f e;
    for (int r = 0; r < 3; ++r)
        e[r] = std::fabs(m.Get(r, 0)) * local.extent.x + std::fabs(m.Get(r, 1)) * local.extent.y + std::fabs(m.Get(r, 2)) * local.extent.z;
    node.transform.worldAABB = AABB(c, e);
}

void SetNodeBoundsAroundPivot(RenderNode& node, const Sprite& sprite, bool flipX, bool flipY) { SetNodeLocalBounds(node, sprite.GetBounds(flipX, flipY, true)); }

void SetNodeBoundsAroundPivotForSize(RenderNode& node, const AABB& drawBounds, const Vector2f& pivot, bool flipX, bool flipY)
{
    const float px = flipX ? 1.0f - pivot.x : pivot.x, py = flipY ? 1.0f - pivot.y : pivot.y;
    const Vector3f& c = drawBounds.center;
    const Vector3f& e = drawBounds.extent;
    const Vector3f center(c.x + (2.0f * px - 1.0f) * e.x, c.y + (2.0f * py - 1.0f) * e.y, c.z);
    const Vector3f extent((std::fabs(px - 0.5f) + 0.5f) * e.x, (std::fabs(py - 0.5f) + 0.5f) * e.y, e.z);
    SetNodeLocalBounds(node, AABB(center, extent));
}

// ---- preparation ----

void SpriteReferenceBatch::Add(SharedMeshData* nodeMesh, MeshBuffers* nodeBuffers)
{
    if (nodeMesh != mesh || nodeBuffers != buffers)
    {
        Flush();
        mesh = nodeMesh;
        buffers = nodeBuffers;
    }
    ++count;
}

void SpriteReferenceBatch::Flush()
{
    if (count != 0)
    {
        mesh->refCount.fetch_add(count, std::memory_order_relaxed);
        buffers->refCount.fetch_add(count, std::memory_order_relaxed);
    }
    mesh = nullptr;
    buffers = nullptr;
    count = 0;
}

int32_t FillSpriteRendererNode(SpriteRenderer& renderer, RenderNodeQueue& queue, const AddRenderNodeArgs& args, bool mainThread, bool prepared,
                               SpriteReferenceBatch* batch)
{
    const SpriteRenderData* rd = renderer.GetRenderDataToDraw();
    Sprite* sprite = renderer.GetCachedSprite();
    if (rd == nullptr || sprite == nullptr)
        return -1;
    // With a batch the render data's own references keep the mesh alive until the batch adds the node's.
    SharedMeshData* mesh = batch != nullptr ? const_cast<SharedMeshData*>(&rd->GetMesh()) : rd->AcquireSharedMesh();
    auto drop = [&] {
        if (batch == nullptr)
            mesh->Release();
    };
    if (mesh->subMeshes.size() != 1 || mesh->indexBuffer.empty())
    {
        drop();
        if (prepared)
            LogMessageAt("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.", __FILE__, __LINE__, kLogModeAssert, renderer.GetInstanceID());
        return -1;
    }
    if (mesh->vertexData.GetVertexCount() == 0)
    {
        drop();
        return -1;
    }
    RenderNode& node = queue.nodes[args.nodeIndex];
    renderer.FillNodeCommonData(node, args, mainThread);
    if (renderer.GetSpriteSortPoint() == 1)
    {
        if (renderer.GetDrawMode() != kSpriteDrawModeSimple || renderer.HasExplicitBounds())
            SetNodeBoundsAroundPivotForSize(node, renderer.GetDrawBounds(), sprite->GetPivot(), renderer.GetFlipX(), renderer.GetFlipY());
        else
            SetNodeBoundsAroundPivot(node, *sprite, renderer.GetFlipX(), renderer.GetFlipY());
    }
    if (!prepared)
        ResetProbeData(node);
    // The sprite's ID orders sprites that tie on everything else, so batches stay together.
    node.batchingMeshKey = sprite->GetSpriteID();
    node.nodeData = nullptr;
    // A node of deformed vertices would draw from its buffers, unbatched; nothing deforms sprites yet.
    node.drawCallback = &DrawSpriteNodeDynamic;
    node.cleanupCallback = &CleanupSpriteNode;
    node.batchDrawCallback = prepared ? &DrawSpriteNodeRun : nullptr;
    node.drawKind = prepared ? kSpriteNodeBatchable : kSpriteNodeDrawAlone;
    // Without room for its record the node draws nothing but still gives its common data back.
    void* memory = RenderNodePageAllocator::Allocate(*args.cursor, sizeof(SpriteRendererNodeData));
    if (memory == nullptr)
    {
        drop();
        return int32_t(args.nodeIndex);
    }
    SpriteRendererNodeData* data = new (memory) SpriteRendererNodeData();
    const ColorRGBAf& color = renderer.GetColor();
    data->shared.color[0] = color.r, data->shared.color[1] = color.g, data->shared.color[2] = color.b, data->shared.color[3] = color.a;
    data->shared.flipX = renderer.GetFlipX() ? 1 : 0;
    data->shared.flipY = renderer.GetFlipY() ? 1 : 0;
    data->maskInteraction = renderer.GetMaskInteraction();
    if (batch != nullptr)
    {
        data->buffers = const_cast<MeshBuffers*>(&rd->GetBuffers());
        batch->Add(mesh, data->buffers);
    }
    else
        data->buffers = rd->AcquireBuffers();
    data->mesh = mesh;
    data->deformed = nullptr;
    node.nodeData = data;
    return int32_t(args.nodeIndex);
}

void ReleaseSpriteNodeReferences(MeshBuffers*& buffers, SharedMeshData*& mesh)
{
    if (mesh != nullptr)
        mesh->Release();
    if (buffers != nullptr)
        buffers->Release();
    mesh = nullptr;
    buffers = nullptr;
}

void CleanupSpriteNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.nodes[nodeIndex];
    if (SpriteRendererNodeData* data = static_cast<SpriteRendererNodeData*>(node.nodeData))
        ReleaseSpriteNodeReferences(data->buffers, data->mesh);
    node.nodeData = nullptr;
}

void CleanupSpriteNodes(RenderNodeQueue& queue, uint32_t first, uint32_t count)
{
    SharedMeshData* mesh = nullptr;
    MeshBuffers* buffers = nullptr;
    int32_t held = 0;
    auto drop = [&] {
        if (mesh != nullptr)
            mesh->Release(held);
        if (buffers != nullptr)
            buffers->Release(held);
    };
    for (uint32_t i = first; i < first + count; ++i)
    {
        RenderNode& node = queue.nodes[i];
        if (SpriteRendererNodeData* data = static_cast<SpriteRendererNodeData*>(node.nodeData))
        {
            if (data->mesh != mesh || data->buffers != buffers)
            {
                drop();
                mesh = data->mesh;
                buffers = data->buffers;
                held = 0;
            }
            ++held;
            data->mesh = nullptr;
            data->buffers = nullptr;
        }
        node.nodeData = nullptr;
    }
    drop();
}

// ---- draws ----

bool CanStartSpriteBatch(const SharedMeshData& mesh, uint32_t channelCount)
{
    const uint32_t vertices = mesh.vertexData.GetVertexCount();
    return vertices <= kBatchVertexLimit && vertices * channelCount <= kBatchAttributeLimit && !mesh.indexBuffer.empty() &&
           IndexCountOf(mesh) < kBatchIndexLimit;
}

void DrawSpriteNodeDynamic(const RenderNode& node, int32_t subMesh, void* pass)
{
    const SpriteRendererNodeData* data = DataOf(node);
    GfxDevice* device = GetUncheckedGfxDevice();
    DynamicVBO* vbo = device != nullptr ? GetDynamicVBO(*device) : nullptr;
    if (!Drawable(data) || vbo == nullptr)
        return;
    const uint32_t vertexCount = data->mesh->vertexData.GetVertexCount(), indexCount = IndexCountOf(*data->mesh);
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!vbo->GetChunkWith16BitIndices(kSpriteVertexSize, vertexCount, indexCount, kPrimitiveTriangles, &vertices, &indices))
        return;
    SpriteVertexSource source;
    WriteSpriteVertices(static_cast<uint8_t*>(vertices), Matrix4x4f::identity, *data, source);
    WriteSpriteIndices(static_cast<uint16_t*>(indices), *data->mesh, 0);
    vbo->ReleaseChunk(vertexCount, indexCount);
    SetSubMeshCustomProperties(*device, node, subMesh);
    ApplyMaskInteraction(*device, data->maskInteraction);
    // Colour and flips are in the vertices already.
    ApplyRendererColorAndFlip(*device, Vector4f(1, 1, 1, 1), Vector4f(1, 1, 0, 0));
    vbo->DrawChunk(SpriteDeclaration(*device, pass != nullptr ? static_cast<const MeshNodePass*>(pass)->channels : 0));
}

bool FillSpriteDrawBuffers(GfxDevice& device, const SharedMeshData* mesh, const MeshBuffers* buffers, uint32_t channels, MeshDrawBuffers& geometry,
                           GfxDrawArgs& range)
{
    if (mesh == nullptr || buffers == nullptr || mesh->subMeshes.empty())
        return false;
    if (!FillMeshDrawBuffers(device, geometry, *mesh, nullptr, *buffers, nullptr, channels != 0 ? channels : kSpriteVertexChannels))
        return false;
    range = GetSubMeshDrawRange(mesh->subMeshes[0], false);
    range.instanceCount = 1;
    return true;
}

bool SetupSpriteInstance(const RenderNode& node, void* userData, uint32_t, MeshDrawBuffers& geometry, GfxDrawArgs& range)
{
    const SpriteRendererNodeData* data = DataOf(node);
    GfxDevice* device = GetUncheckedGfxDevice();
    const uint32_t channels = userData != nullptr ? *static_cast<const uint32_t*>(userData) : 0;
    if (device == nullptr || data == nullptr || !FillSpriteDrawBuffers(*device, data->mesh, data->buffers, channels, geometry, range))
        return false;
    if (data->deformed != nullptr)
    {
        geometry.streams[0] = data->deformed;
        geometry.streamCount = std::max(geometry.streamCount, 1u);
    }
    return true;
}

void DrawSpriteNodeBuffers(const RenderNode& node, int32_t subMesh, void* pass)
{
    const SpriteRendererNodeData* data = DataOf(node);
    GfxDevice* device = GetUncheckedGfxDevice();
    uint32_t channels = pass != nullptr ? static_cast<const MeshNodePass*>(pass)->channels : 0;
    MeshDrawBuffers geometry;
    GfxDrawArgs range;
    if (device == nullptr || data == nullptr || !SetupSpriteInstance(node, &channels, uint32_t(subMesh), geometry, range))
        return;
    SetSubMeshCustomProperties(*device, node, subMesh);
    // The colour as the vertices would carry it: in the active colour space, 8 bits a channel.
    const ColorRGBA32 c = GammaToActiveColorSpaceRGBA32(ColorRGBAf(data->shared.color[0], data->shared.color[1], data->shared.color[2], data->shared.color[3]));
    ApplyRendererColorAndFlip(*device, Vector4f(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f),
                              Vector4f(data->shared.flipX ? -1.0f : 1.0f, data->shared.flipY ? -1.0f : 1.0f, 0, 0));
    ApplyMaskInteraction(*device, data->maskInteraction);
    const int32_t indexFormat = geometry.indexBuffer != nullptr ? geometry.indexBuffer->indexFormat : int32_t(kGfxIndexFormat16);
    device->DrawBuffers(geometry.indexBuffer, indexFormat, geometry.streams, geometry.strides, int32_t(geometry.streamCount), &range, 1, geometry.declaration);
}

void DrawSpriteNodeRun(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channelMask,
                       const RenderNodeBatchPass& pass)
{
    if (count <= 0)
        return;
    if (pass.instancing != nullptr && pass.instancing->IsUsable())
    {
        uint32_t channels = channelMask;
        DrawInstancedEntries(*pass.instancing, device, queue, entries, count, &channels, &SetupSpriteInstance);
        return;
    }
    SetSubMeshCustomProperties(device, queue.nodes[entries[0].nodeIndex], int32_t(entries[0].subMesh));
    ApplyRendererColorAndFlip(device, Vector4f(1, 1, 1, 1), Vector4f(1, 1, 0, 0));
    const uint32_t widened = WidenBatchChannelMask(channelMask);
    const uint32_t channelCount = uint32_t(std::popcount(widened));
    for (int32_t i = 0; i < count;)
    {
        const RenderNode& node = queue.nodes[entries[i].nodeIndex];
        const SpriteRendererNodeData* first = DataOf(node);
        if (pass.allowsBatching && Drawable(first) && CanStartSpriteBatch(*first->mesh, channelCount))
        {
            uint32_t vertexTotal = first->mesh->vertexData.GetVertexCount(), indexTotal = IndexCountOf(*first->mesh);
            int32_t end = i + 1;
            for (; end < count; ++end)
            {
                const SpriteRendererNodeData* next = DataOf(queue.nodes[entries[end].nodeIndex]);
                if (!Drawable(next) || !CanStartSpriteBatch(*next->mesh, channelCount) || next->maskInteraction != first->maskInteraction ||
                    !SameBatchLayout(*first->mesh, *next->mesh, widened))
                    break;
                const uint32_t v = next->mesh->vertexData.GetVertexCount(), n = IndexCountOf(*next->mesh);
                if (vertexTotal + v > kBatchTotalVertexLimit || indexTotal + n > kBatchIndexLimit)
                    break;
                vertexTotal += v;
                indexTotal += n;
            }
            ApplyMaskInteraction(device, first->maskInteraction);
            DrawSpriteNodesBatched(device, queue, entries + i, end - i, widened, vertexTotal, indexTotal);
            i = end;
            continue;
        }
        device.SetWorldMatrixAndType(node.transform.worldMatrix, node.transform.transformType);
        if (node.drawCallback != nullptr)
            node.drawCallback(node, int32_t(entries[i].subMesh), pass.drawContext);
        ++i;
    }
}
