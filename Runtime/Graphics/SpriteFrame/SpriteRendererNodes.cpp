#include "Runtime/Graphics/SpriteFrame/SpriteRendererNodes.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Graphics/Batching/MeshBatch.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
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

// The bytes of a renderer colour as a vertex carries it; the colour space is asked once a draw.
uint32_t PackedColor(const float c[4], bool linear)
{
    const ColorRGBAf f(c[0], c[1], c[2], c[3]);
    const ColorRGBA32 color = linear ? GammaToColorSpaceRGBA32(f, true) : PackColorRGBA32(f);
    uint32_t word;
    std::memcpy(&word, &color, sizeof(word));
    return word;
}

// A mesh's positions, first UVs and indices, found once for a run of nodes on one mesh, and
// the writer of a sprite's vertices and indices from them.
struct SpriteVertexSource
{
    const SharedMeshData* mesh = nullptr;
    const uint8_t* positions = nullptr;
    const uint8_t* uvs = nullptr; // null: the UV bytes are zero
    uint32_t positionStride = 0, uvStride = 0;
    uint32_t vertexCount = 0, indexCount = 0;
    const void* indices = nullptr;
    bool wideIndices = false;
    bool linear = GetActiveColorSpace() == 1;

    void Use(const SharedMeshData& nodeMesh)
    {
        if (&nodeMesh == mesh)
            return;
        mesh = &nodeMesh;
        const StrideIterator<Vector3f> p = nodeMesh.vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        const StrideIterator<Vector2f> uv = nodeMesh.vertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
        positions = reinterpret_cast<const uint8_t*>(p.pointer);
        positionStride = p.stride;
        uvs = uv ? reinterpret_cast<const uint8_t*>(uv.pointer) : nullptr;
        uvStride = uv.stride;
        vertexCount = nodeMesh.vertexData.GetVertexCount();
        indexCount = IndexCountOf(nodeMesh);
        indices = nodeMesh.indexBuffer.data();
        wideIndices = nodeMesh.indexFormat == kIndexFormat32;
    }

    // Per vertex: the position (mirrored by the flips, then through `matrix`), the colour and
    // the first UV, 24 bytes. Sums in the order of a plain point transform, so the positions
    // match it to the bit.
    void WriteVertices(uint8_t* out, const Matrix4x4f& matrix, const SpriteRendererNodeData& data) const
    {
        const uint32_t color = PackedColor(data.shared.color, linear);
#if defined(__SSE2__)
        const __m128 signX = _mm_castsi128_ps(_mm_set1_epi32(data.shared.flipX ? int32_t(0x80000000u) : 0));
        const __m128 signY = _mm_castsi128_ps(_mm_set1_epi32(data.shared.flipY ? int32_t(0x80000000u) : 0));
        const __m128 c0 = _mm_xor_ps(_mm_loadu_ps(matrix.m_Data), signX), c1 = _mm_xor_ps(_mm_loadu_ps(matrix.m_Data + 4), signY);
        const __m128 c2 = _mm_loadu_ps(matrix.m_Data + 8), c3 = _mm_loadu_ps(matrix.m_Data + 12);
        const __m128 colour = _mm_castsi128_ps(_mm_set1_epi32(int32_t(color)));
        for (uint32_t v = 0; v < vertexCount; ++v, out += kSpriteVertexSize)
        {
            const float* p = reinterpret_cast<const float*>(positions + size_t(v) * positionStride);
            const __m128 r = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(p[0])), _mm_mul_ps(c1, _mm_set1_ps(p[1]))), _mm_mul_ps(c2, _mm_set1_ps(p[2]))), c3);
            // x, y, z and the colour word in one store.
            _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_shuffle_ps(r, _mm_unpackhi_ps(r, colour), _MM_SHUFFLE(1, 0, 1, 0)));
            uint64_t uv = 0;
            if (uvs != nullptr)
                std::memcpy(&uv, uvs + size_t(v) * uvStride, 8);
            std::memcpy(out + 16, &uv, 8);
        }
#else
        float m[16];
        std::memcpy(m, matrix.m_Data, sizeof(m));
        for (int r = 0; r < 4; ++r)
        {
            m[r] = data.shared.flipX ? -m[r] : m[r];
            m[4 + r] = data.shared.flipY ? -m[4 + r] : m[4 + r];
        }
        for (uint32_t v = 0; v < vertexCount; ++v, out += kSpriteVertexSize)
        {
            const float* p = reinterpret_cast<const float*>(positions + size_t(v) * positionStride);
            const float x = p[0], y = p[1], z = p[2];
            const float w[3] = {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13], m[2] * x + m[6] * y + m[10] * z + m[14]};
            std::memcpy(out, w, 12);
            std::memcpy(out + 12, &color, 4);
            uint64_t uv = 0;
            if (uvs != nullptr)
                std::memcpy(&uv, uvs + size_t(v) * uvStride, 8);
            std::memcpy(out + 16, &uv, 8);
        }
#endif
    }

    void WriteIndices(uint16_t* out, uint32_t base) const
    {
        if (wideIndices)
        {
            const uint32_t* in = static_cast<const uint32_t*>(indices);
            for (uint32_t i = 0; i < indexCount; ++i)
                out[i] = uint16_t(in[i] + base);
            return;
        }
        const uint16_t* in = static_cast<const uint16_t*>(indices);
        for (uint32_t i = 0; i < indexCount; ++i)
            out[i] = uint16_t(in[i] + base);
    }
};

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
    const RenderNode* nodes = queue.nodes.data();
    for (int32_t e = 0; e < count; ++e)
    {
        const RenderNode& node = nodes[entries[e].nodeIndex];
        const SpriteRendererNodeData& data = *DataOf(node);
        source.Use(*data.mesh);
        source.WriteVertices(v, node.transform.worldMatrix, data);
        source.WriteIndices(i, base);
        v += size_t(source.vertexCount) * kSpriteVertexSize;
        i += source.indexCount;
        base += source.vertexCount;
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
        if (job.CurrentRendererType() != kRendererSprite)
            break;
        SpriteRenderer& renderer = static_cast<SpriteRenderer&>(static_cast<Renderer&>(*node.renderer));
        if (renderer.GetCachedSprite() == nullptr)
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
    source.Use(*data->mesh);
    source.WriteVertices(static_cast<uint8_t*>(vertices), Matrix4x4f::identity, *data);
    source.WriteIndices(static_cast<uint16_t*>(indices), 0);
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
        DrawInstancedEntries(*pass.instancing, device, queue, entries, count, pass.instanceBuiltins, &channels, &SetupSpriteInstance);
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
            const uint32_t firstVertices = first->mesh->vertexData.GetVertexCount(), firstIndices = IndexCountOf(*first->mesh);
            uint32_t vertexTotal = firstVertices, indexTotal = firstIndices;
            int32_t end = i + 1;
            for (; end < count; ++end)
            {
                const SpriteRendererNodeData* next = DataOf(queue.nodes[entries[end].nodeIndex]);
                if (next == nullptr || next->maskInteraction != first->maskInteraction)
                    break;
                // A node on the first node's mesh passes the mesh tests as the first did.
                uint32_t v = firstVertices, n = firstIndices;
                if (next->mesh != first->mesh)
                {
                    if (!Drawable(next) || !CanStartSpriteBatch(*next->mesh, channelCount) || !SameBatchLayout(*first->mesh, *next->mesh, widened))
                        break;
                    v = next->mesh->vertexData.GetVertexCount(), n = IndexCountOf(*next->mesh);
                }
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
