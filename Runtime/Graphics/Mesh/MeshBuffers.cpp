#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t Bit(int channel) { return 1u << channel; }
// The caps word's compute-skinning bits: skinning, and blend shapes applied by compute.
constexpr uint32_t kComputeSkinning = 1, kComputeBlendShapes = 2;
constexpr uint32_t kSkinnedStreamChannels =
    Bit(kShaderChannelVertex) | Bit(kShaderChannelNormal) | Bit(kShaderChannelTangent) | Bit(kShaderChannelBlendWeight) | Bit(kShaderChannelBlendIndices);
constexpr uint32_t kBlendShapeStreamChannels = Bit(kShaderChannelVertex) | Bit(kShaderChannelNormal) | Bit(kShaderChannelTangent);
constexpr uint32_t kComputeRawTarget = 0x10, kBlendShapeTarget = 4;

bool CanRefillInPlace(const GfxBuffer* buffer, const GfxBufferDesc& desc)
{
    return buffer->desc == desc && (desc.usage == 1 || desc.usage == 2 || desc.usage == 4);
}

void DeleteMeshBuffer(GfxDevice& device, GfxBuffer*& buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->desc.computeBufferId != 0)
        device.FreeComputeBufferID(buffer->desc.computeBufferId);
    device.DeleteBuffer(buffer);
    buffer = nullptr;
}

// Refills `buffer` in place when its description allows it; otherwise replaces it by a new
// buffer holding the bytes.
void WriteMeshBuffer(GfxDevice& device, GfxBuffer*& buffer, GfxBufferDesc desc, const void* data, const char* name)
{
    if (buffer != nullptr)
    {
        if (CanRefillInPlace(buffer, desc))
        {
            device.UpdateBufferData(buffer, data, 0, desc.size);
            return;
        }
        DeleteMeshBuffer(device, buffer);
    }
    buffer = device.CreateBuffer(desc);
    if (buffer == nullptr)
        return;
    if (desc.target == kGfxBufferTargetIndex)
        buffer->indexFormat = desc.stride == 4 ? kGfxIndexFormat32 : kGfxIndexFormat16;
    device.UpdateBuffer(buffer, data, desc.size);
    device.SetBufferName(buffer, name);
}

template <class Index>
void AppendListForms(dynamic_array<uint8_t>& indices, SubMesh* subMeshes, uint32_t subMeshCount)
{
    for (uint32_t s = 0; s < subMeshCount; ++s)
    {
        SubMesh& sub = subMeshes[s];
        const bool quads = sub.topology == kPrimitiveQuads && sub.indexCount >= 4;
        const bool strip = sub.topology == kPrimitiveTriangleStrip && sub.indexCount >= 3;
        if (!quads && !strip)
            continue;
        // Copied out first: appending may move the array.
        dynamic_array<Index> source(kMemTempAlloc);
        source.resize_uninitialized(sub.indexCount);
        std::memcpy(source.data(), indices.data() + sub.firstByte, size_t(sub.indexCount) * sizeof(Index));
        dynamic_array<Index> out(kMemTempAlloc);
        if (quads)
        {
            for (uint32_t q = 0; q + 3 < sub.indexCount; q += 4)
            {
                const Index* g = source.data() + q;
                const Index t[6] = {g[0], g[1], g[2], g[0], g[2], g[3]};
                out.insert(out.end(), t, t + 6);
            }
        }
        else
        {
            for (uint32_t j = 0; j + 2 < sub.indexCount; ++j)
            {
                const Index a = source[j], b = source[j + 1], c = source[j + 2];
                if (a == b || b == c || a == c)
                    continue;
                const Index t[3] = {(j & 1) ? b : a, (j & 1) ? a : b, c};
                out.insert(out.end(), t, t + 3);
            }
        }
        sub.convertedFirstByte = uint32_t(indices.size());
        sub.convertedIndexCount = uint32_t(out.size());
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(out.data());
        indices.insert(indices.end(), bytes, bytes + out.size() * sizeof(Index));
    }
}
} // namespace

// ---- MeshBuffers ----

MeshBuffers::MeshBuffers(MemLabelId allocatedWith, const MeshBuffers& source) : label(allocatedWith)
{
    indexBuffer = source.indexBuffer;
    for (int i = 0; i < kMaxVertexStreams; ++i)
        streams[i] = source.streams[i];
    vertexFormat = source.vertexFormat;
}

void MeshBuffers::Release(int32_t count)
{
    if (refCount.fetch_sub(count, std::memory_order_acq_rel) == count)
    {
        const MemLabelId l = label;
        VX_DELETE(this, l);
    }
}

void MeshBuffers::ReleaseBuffers(GfxDevice& device)
{
    ReleaseIndexBuffer(device);
    for (int i = 0; i < kMaxVertexStreams; ++i)
        ReleaseVertexStream(device, i);
    vertexFormat = nullptr;
}

void MeshBuffers::ReleaseIndexBuffer(GfxDevice& device) { DeleteMeshBuffer(device, indexBuffer); }

void MeshBuffers::ReleaseVertexStream(GfxDevice& device, int slot)
{
    DeleteMeshBuffer(device, streams[slot].buffer);
    streams[slot].stride = 0;
}

namespace
{
// A buffer of the same description is refilled whatever its usage.
void RefillOrReplace(GfxDevice& device, GfxBuffer*& buffer, const GfxBufferDesc& desc, const void* data, const char* name)
{
    if (buffer != nullptr && buffer->desc == desc)
        device.UpdateBufferData(buffer, data, 0, desc.size);
    else
    {
        DeleteMeshBuffer(device, buffer);
        WriteMeshBuffer(device, buffer, desc, data, name);
    }
}
} // namespace

void MeshBuffers::SetIndexBuffer(GfxDevice& device, const GfxBufferDesc& desc, const void* data, const char* name)
{
    RefillOrReplace(device, indexBuffer, desc, data, name);
}

void MeshBuffers::SetVertexStream(GfxDevice& device, int slot, const GfxBufferDesc& desc, const void* data, const char* name)
{
    RefillOrReplace(device, streams[slot].buffer, desc, data, name);
    streams[slot].stride = streams[slot].buffer != nullptr ? desc.stride : 0;
}

void AppendTriangleListForms(dynamic_array<uint8_t>& indices, SubMesh* subMeshes, uint32_t subMeshCount, int32_t indexFormat)
{
    if (indexFormat == kIndexFormat32)
        AppendListForms<uint32_t>(indices, subMeshes, subMeshCount);
    else
        AppendListForms<uint16_t>(indices, subMeshes, subMeshCount);
}

void Mesh::ConvertQuadsAndStripsToTriangles(dynamic_array<uint8_t>& indices, SubMesh* subMeshes, uint32_t subMeshCount, int32_t indexFormat)
{
    AppendTriangleListForms(indices, subMeshes, subMeshCount, indexFormat);
}

// ---- the upload ----

void Mesh::UnshareMeshBuffers()
{
    if (m_MeshBuffers->refCount.load(std::memory_order_acquire) == 1)
        return;
    MeshBuffers* copy = VX_NEW(MeshBuffers, m_MeshBuffers->label, m_MeshBuffers->label, *m_MeshBuffers);
    m_MeshBuffers->Release();
    m_MeshBuffers = copy;
}

MeshBuffers* Mesh::AcquireMeshBuffers() const
{
    m_MeshBuffers->AddRef();
    return m_MeshBuffers;
}

void Mesh::CreateMeshBuffers()
{
    const Vector3f& center = m_LocalAABB.center;
    const float lengthSquared = center.x * center.x + center.y * center.y + center.z * center.z;
    if (!std::isfinite(lengthSquared))
    {
        const Vector3f lo = m_LocalAABB.GetMin(), hi = m_LocalAABB.GetMax();
        ErrorStringObject(Format("Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to errors exporting.\n"
                                 "Mesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, %.2f, %.2f). Please make sure the mesh is exported without any errors.",
                                 GetName(), double(lo.x), double(lo.y), double(lo.z), double(hi.x), double(hi.y), double(hi.z))
                              .c_str(),
                          GetInstanceID());
        m_LocalAABB = AABB(Vector3f(), Vector3f());
        Clear(true);
        return;
    }

    const bool indicesChanged = (m_StateFlags & kIndicesChanged) != 0;
    const bool verticesChanged = (m_StateFlags & kVerticesChanged) != 0;
    dynamic_array<uint8_t> listForms(kMemTempAlloc);
    bool hasListForms = false;
    if (indicesChanged && !m_Shared->indexBuffer.empty())
    {
        bool needed = false;
        for (const SubMesh& sub : m_Shared->subMeshes)
            needed |= sub.topology == kPrimitiveQuads || sub.topology == kPrimitiveTriangleStrip;
        if (needed)
        {
            listForms.assign(m_Shared->indexBuffer.begin(), m_Shared->indexBuffer.end());
            UnshareMeshData();
            AppendTriangleListForms(listForms, m_Shared->subMeshes.data(), uint32_t(m_Shared->subMeshes.size()), m_Shared->indexFormat);
            hasListForms = true;
        }
    }

    GfxDevice& device = GetGfxDevice();
    SharedMeshData* held = AcquireSharedMeshData();
    UnshareMeshBuffers();
    MeshBuffers& buffers = *m_MeshBuffers;
    const uint32_t usage = (m_StateFlags & kBufferUsageA) ? 1 : 0;
    const uint32_t secondFlag = (m_StateFlags & kBufferUsageB) ? 1 : 0;
    const char* name = GetName();

    if (verticesChanged)
    {
        const VertexData& data = held->vertexData;
        const uint32_t vertexCount = data.GetVertexCount();
        const GraphicsCaps& caps = GetGraphicsCaps();
        const bool skinned = data.HasChannel(kShaderChannelBlendIndices);
        const bool blendShapes = !m_Shapes.channels.empty() && !m_Shapes.vertices.empty();
        for (int i = 0; i < kMaxVertexStreams; ++i)
        {
            const StreamInfo& stream = data.GetStream(i);
            MeshBuffers::Stream& entry = buffers.streams[i];
            if (stream.channelMask == 0 || vertexCount == 0 || data.GetDataPtr() == nullptr)
            {
                DeleteMeshBuffer(device, entry.buffer);
                entry.stride = 0;
                continue;
            }
            GfxBufferDesc desc;
            desc.size = stream.stride * vertexCount;
            desc.target = kGfxBufferTargetVertex;
            desc.usage = usage;
            desc.flags = secondFlag;
            desc.stride = stream.stride;
            if (entry.buffer != nullptr && entry.buffer->desc.computeBufferId != 0)
            {
                desc.target = kGfxBufferTargetVertex | kComputeRawTarget;
                desc.computeBufferId = entry.buffer->desc.computeBufferId;
            }
            if (entry.buffer == nullptr || !CanRefillInPlace(entry.buffer, desc))
            {
                DeleteMeshBuffer(device, entry.buffer);
                desc.target = kGfxBufferTargetVertex;
                desc.computeBufferId = 0;
                if (skinned && (caps.gpuSkinningCaps & kComputeSkinning) != 0 && (stream.channelMask & kSkinnedStreamChannels) != 0)
                {
                    desc.target |= kComputeRawTarget;
                    desc.computeBufferId = device.CreateComputeBufferID();
                }
                if (blendShapes && (caps.gpuSkinningCaps & kComputeBlendShapes) != 0 && (stream.channelMask & kBlendShapeStreamChannels) != 0)
                    desc.target |= kBlendShapeTarget;
            }
            WriteMeshBuffer(device, entry.buffer, desc, data.GetDataPtr() + stream.offset, name);
            entry.stride = entry.buffer != nullptr ? stream.stride : 0;
        }
        buffers.vertexFormat = GetMeshVertexFormatManager().GetVertexFormat(data.GetChannels());
    }

    if (indicesChanged)
    {
        const uint32_t indexSize = held->GetIndexSize();
        const dynamic_array<uint8_t>& source = hasListForms ? listForms : held->indexBuffer;
        const uint32_t indexCount = uint32_t(source.size() / indexSize);
        if (held->indexBuffer.empty() || indexCount == 0)
            DeleteMeshBuffer(device, buffers.indexBuffer);
        else
        {
            GfxBufferDesc desc;
            desc.size = indexCount * indexSize;
            desc.target = kGfxBufferTargetIndex;
            desc.usage = usage;
            desc.flags = secondFlag;
            desc.stride = indexSize;
            WriteMeshBuffer(device, buffers.indexBuffer, desc, source.data(), name);
        }
    }

    device.ReleaseSharedMeshData(held);
    ClearChangeFlags();
}

void Mesh::ReleaseDeviceResources()
{
    if (m_MeshBuffers == nullptr || !IsGfxDeviceCreated())
        return;
    m_MeshBuffers->ReleaseBuffers(GetGfxDevice());
}

// ---- draws ----

bool FillMeshDrawBuffers(GfxDevice& device, MeshDrawBuffers& out, const SharedMeshData& shared, const SharedMeshData* additionalShared,
                         const MeshBuffers& buffers, const MeshBuffers* additionalBuffers, uint32_t requestedChannels)
{
    out = MeshDrawBuffers();
    MeshVertexFormat* format = buffers.vertexFormat;
    if (format == nullptr || shared.vertexData.GetVertexCount() == 0)
        return false;
    out.indexBuffer = buffers.indexBuffer;
    for (const MeshBuffers::Stream& stream : buffers.streams)
    {
        if (stream.buffer == nullptr)
            break;
        out.streams[out.streamCount] = stream.buffer;
        out.strides[out.streamCount] = stream.stride;
        out.streamCount += 1;
    }
    uint32_t available = format->GetAvailableChannels();
    const MeshVertexFormat* joined = nullptr;
    if (additionalBuffers != nullptr && additionalShared != nullptr && additionalBuffers->vertexFormat != nullptr)
    {
        const uint32_t used = format->GetStreamCount(requestedChannels);
        out.streamCount = used;
        uint32_t appended = 0;
        if (used <= 3)
            for (const MeshBuffers::Stream& stream : additionalBuffers->streams)
            {
                if (stream.buffer == nullptr || out.streamCount >= kMaxVertexStreams)
                    break;
                out.streams[out.streamCount] = stream.buffer;
                out.strides[out.streamCount] = stream.stride;
                out.streamCount += 1;
                ++appended;
            }
        if (appended > 0)
        {
            available |= additionalBuffers->vertexFormat->GetAvailableChannels();
            joined = additionalBuffers->vertexFormat;
        }
    }
    AddDefaultChannelStream(device, out, shared.vertexData.GetVertexCount(), requestedChannels, available);
    out.declaration = format->GetVertexDeclaration(device, requestedChannels, joined);
    return out.indexBuffer != nullptr || out.streamCount > 0;
}

bool Mesh::GetMeshBuffers(MeshDrawBuffers& out, uint32_t requestedChannels, Mesh* additionalStreams)
{
    for (Mesh* mesh : {this, additionalStreams})
        if (mesh != nullptr && (mesh->m_IsReadable || mesh->m_KeepVertices) && (mesh->m_StateFlags & (kVerticesChanged | kIndicesChanged)) != 0 &&
            IsGfxDeviceCreated())
            mesh->CreateMeshBuffers();
    if (!IsGfxDeviceCreated())
    {
        out = MeshDrawBuffers();
        return false;
    }
    return FillMeshDrawBuffers(GetGfxDevice(), out, *m_Shared, additionalStreams != nullptr ? additionalStreams->m_Shared : nullptr, *m_MeshBuffers,
                               additionalStreams != nullptr ? additionalStreams->m_MeshBuffers : nullptr, requestedChannels);
}

GfxDrawArgs GetSubMeshDrawRange(const SubMesh& sub, bool tessellationActive)
{
    GfxDrawArgs range;
    range.topology = uint32_t(sub.topology);
    range.firstIndexByte = sub.firstByte;
    range.indexCount = sub.indexCount;
    range.baseVertex = sub.baseVertex;
    range.firstVertex = sub.firstVertex;
    range.vertexCount = sub.vertexCount;
    if ((tessellationActive && sub.topology == kPrimitiveTriangleStrip) || (!tessellationActive && sub.topology == kPrimitiveQuads))
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = sub.convertedFirstByte;
        range.indexCount = sub.convertedIndexCount;
    }
    return range;
}

GfxDrawArgs Mesh::GetSubMeshDrawRange(uint32_t subMesh, bool tessellationActive) const
{
    return ::GetSubMeshDrawRange(m_Shared->subMeshes[subMesh], tessellationActive);
}

// ---- MeshRenderingData ----

MeshRenderingData::MeshRenderingData(Mesh& mesh, Mesh* additionalStreams)
    : m_Shared(mesh.AcquireSharedMeshData()), m_Buffers(mesh.AcquireMeshBuffers())
{
    if (additionalStreams != nullptr)
    {
        m_AdditionalShared = additionalStreams->AcquireSharedMeshData();
        m_AdditionalBuffers = additionalStreams->AcquireMeshBuffers();
    }
}

MeshRenderingData::~MeshRenderingData()
{
    m_Shared->Release();
    m_Buffers->Release();
    if (m_AdditionalShared != nullptr)
        m_AdditionalShared->Release();
    if (m_AdditionalBuffers != nullptr)
        m_AdditionalBuffers->Release();
}

bool MeshRenderingData::GetBuffers(GfxDevice& device, MeshDrawBuffers& out, uint32_t requestedChannels) const
{
    return FillMeshDrawBuffers(device, out, *m_Shared, m_AdditionalShared, *m_Buffers, m_AdditionalBuffers, requestedChannels);
}

bool MeshRenderingData::GetBuffersWithRange(GfxDevice& device, MeshDrawBuffers& out, GfxDrawArgs& range, uint32_t requestedChannels, uint32_t subMesh) const
{
    if (!GetBuffers(device, out, requestedChannels) || m_Shared->subMeshes.empty())
        return false;
    const uint32_t last = uint32_t(m_Shared->subMeshes.size()) - 1;
    const bool tessellation = device.IsShaderActive(4) || device.IsShaderActive(5);
    range = GetSubMeshDrawRange(m_Shared->subMeshes[subMesh < last ? subMesh : last], tessellation);
    return true;
}

// ---- the device's vertex formats ----

static_assert(GraphicsCaps::kVertexFormatMaskCount == kVertexFormatCount, "one capability mask per vertex format");

VertexFormatCaps GetDeviceVertexFormatCaps()
{
    VertexFormatCaps caps = VertexFormatCaps::AllSupported();
    if (!IsGfxDeviceCreated())
        return caps;
    const GraphicsCaps& graphics = GetGraphicsCaps();
    bool detected = false;
    for (int f = 0; f < kVertexFormatCount; ++f)
        detected |= graphics.vertexFormatMasks[f] != 0;
    if (detected)
        for (int f = 0; f < kVertexFormatCount; ++f)
            caps.supportedDimensions[f] = graphics.vertexFormatMasks[f];
    return caps;
}
