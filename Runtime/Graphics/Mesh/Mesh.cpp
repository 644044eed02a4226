#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Threads/IndexFreeList.h"
#include "Runtime/Utilities/IntrusiveRing.h"
#include "Runtime/Utilities/LazyStatic.h"
#include "Runtime/Utilities/Word.h"

Slot<ICollisionMeshCooking> gCollisionMeshCooking("ICollisionMeshCooking", SlotUse::kExpected);

namespace
{
LazyStaticObject<IndexFreeList> s_MeshIDGenerator(kMemDefault, "Rendering", "MeshIDGenerator");

constexpr uint32_t Bit(int channel) { return 1u << channel; }
constexpr uint32_t kColorAndTexCoords = 0xFF8; // channels 3 to 11
constexpr uint32_t kSkinChannels = Bit(kShaderChannelBlendWeight) | Bit(kShaderChannelBlendIndices);

MemLabelId SharedLabel(MemLabelId label) { return GetMemoryManager().RemapLabel(label); }
} // namespace

IndexFreeList& GetMeshIDGenerator() { return *s_MeshIDGenerator.Get(); }

// ---- SharedMeshData ----

SharedMeshData::SharedMeshData(MemLabelId l)
    : label(l), vertexData(l), indexBuffer(l), subMeshes(l), bindPose(l), influences1(l), influences2(l), influences4(l)
{
    subMeshes.resize_initialized(1);
}

SharedMeshData* SharedMeshData::CopyFrom(const SharedMeshData& source)
{
    SharedMeshData* copy = VX_NEW(SharedMeshData, source.label, source.label);
    copy->vertexData.~VertexData();
    new (&copy->vertexData) VertexData(source.vertexData);
    copy->indexBuffer.assign(source.indexBuffer.begin(), source.indexBuffer.end());
    copy->subMeshes.assign(source.subMeshes.begin(), source.subMeshes.end());
    copy->bindPose.assign(source.bindPose.begin(), source.bindPose.end());
    copy->influences1.assign(source.influences1.begin(), source.influences1.end());
    copy->influences2.assign(source.influences2.begin(), source.influences2.end());
    copy->influences4.assign(source.influences4.begin(), source.influences4.end());
    copy->indexFormat = source.indexFormat;
    return copy;
}

void SharedMeshData::Release(int32_t count)
{
    if (refCount.fetch_sub(count, std::memory_order_acq_rel) == count)
    {
        const MemLabelId l = label;
        VX_DELETE(this, l);
    }
}

void BlendShapeData::Clear()
{
    vertices.clear_dealloc();
    shapes.clear_dealloc();
    channels.clear_dealloc();
    fullWeights.clear_dealloc();
}

void MeshUserNode::Unlink() { RingUnlink(*this); }

void MeshBoundsListenerNode::Unlink() { RingUnlink(*this); }

// ---- construction and destruction ----

Mesh::Mesh(MemLabelId label, CreationMode mode)
    : NamedObject(label, mode), m_BoneNameHashes(label), m_DerivedDataCache(label), m_StreamData()
{
    m_Shared = VX_NEW(SharedMeshData, SharedLabel(label), SharedLabel(label));
    m_MeshBuffers = VX_NEW(MeshBuffers, SharedLabel(label), SharedLabel(label));
    RingInit(m_Users);
    RingInit(m_BoundsListeners);
}

Mesh::~Mesh()
{
    if (m_Shared != nullptr)
        m_Shared->Release();
    if (m_MeshBuffers != nullptr)
        m_MeshBuffers->Release();
}

void Mesh::CleanupBeforeDestroy()
{
    if (m_StreamedLoad != nullptr)
        CompleteStreamedLoad(); // the read, job and upload may still use the mesh
    NotifyUsers(kDidModifyMeshDelete);
    while (m_Users.next != &m_Users)
        m_Users.next->Unlink();
    while (m_BoundsListeners.next != &m_BoundsListeners)
        m_BoundsListeners.next->Unlink();
    m_CollisionData.Cleanup();
    if (IMeshDeviceUpload* device = GetMeshDeviceUpload())
        device->ReleaseMeshResources(*this);
    m_StateFlags |= kVerticesChanged | kIndicesChanged;
    if (m_Shared != nullptr)
    {
        m_Shared->Release();
        m_Shared = nullptr;
    }
    if (m_MeshBuffers != nullptr)
    {
        m_MeshBuffers->Release();
        m_MeshBuffers = nullptr;
    }
    if (m_MeshID != 0)
    {
        GetMeshIDGenerator().Release(m_MeshID);
        m_MeshID = 0;
    }
}

void Mesh::InitAfterLoadOnLoadingThread()
{
    if (!m_StreamData.path.empty())
    {
        StartStreamedLoad(); // the vertex data goes from the side file into device buffers
        return;
    }
    if ((m_MeshUsageFlags & 0x18) != 0)
        m_CollisionData.CookIfNeeded(*this);
}

void Mesh::InitAfterLoad(int32_t)
{
    if (m_Shared == nullptr)
        return;
    m_CollisionData.InitAfterLoad();
    if (m_StreamedLoad != nullptr)
        CompleteStreamedLoad();
    else if (m_StreamData.path.empty())
        UploadMeshData(!m_IsReadable);
    if (m_MeshID == 0)
        m_MeshID = GetMeshIDGenerator().Acquire();
}

void Mesh::FreeDerivedData()
{
    m_DerivedDataCache.clear_dealloc();
    m_Shared->influences1.clear_dealloc();
    m_Shared->influences2.clear_dealloc();
    // The 4-bone form too: kept, it would outlive the weights it was built from.
    m_Shared->influences4.clear_dealloc();
    m_DerivedValue = -1;
}

void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    UnshareMeshData();
    FreeDerivedData();

    IMeshDeviceUpload* device = GetMeshDeviceUpload();
    const VertexFormatCaps caps = device ? device->GetVertexFormatCaps() : VertexFormatCaps::AllSupported();
    ChannelFormat formats[kShaderChannelCount];
    uint32_t changed = 0;
    VertexData& data = m_Shared->vertexData;
    GetDeviceCompatibleChannelFormats(caps, data, formats, changed);
    if (changed != 0)
        data.Resize(data.GetVertexCount(), changed, 0, GetStreamsLayoutFor(data.GetChannelMask()), formats);

    if ((m_StateFlags & (kVerticesChanged | kIndicesChanged)) && device != nullptr)
        device->UploadMesh(*this);

    if (m_IsReadable || data.HasChannel(kShaderChannelBlendIndices))
        return;
    UnshareMeshData();
    if (!m_KeepVertices)
        m_Shared->vertexData.ReleaseBlock();
    if (!m_KeepIndices)
        m_Shared->indexBuffer.clear_dealloc();
}

// ---- copy on write and layout ----

void Mesh::UnshareMeshData()
{
    if (m_Shared->refCount.load(std::memory_order_acquire) == 1)
        return;
    SharedMeshData* copy = SharedMeshData::CopyFrom(*m_Shared);
    m_Shared->Release();
    m_Shared = copy;
}

VertexStreamsLayout Mesh::GetStreamsLayoutFor(uint32_t mask) const
{
    if (!(mask & Bit(kShaderChannelBlendIndices)) && m_Shapes.channels.empty())
        return m_Shared->vertexData.GetStreamsLayout();
    // Skinning rewrites positions, normals and tangents: they keep a stream of their own.
    const bool colorOrUV = (mask & kColorAndTexCoords) != 0;
    VertexStreamsLayout layout{};
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        int stream = 0;
        if (i >= kShaderChannelColor && i <= kShaderChannelTexCoord7)
            stream = colorOrUV ? 1 : 0;
        else if (i >= kShaderChannelBlendWeight)
            stream = colorOrUV ? 2 : 1;
        layout.channels[i] = uint8_t(stream * 16 + i);
    }
    return layout;
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channelMask) { ResizeVertices(vertexCount, channelMask, nullptr); }

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channelMask, const ChannelFormat* formats)
{
    VertexData& data = m_Shared->vertexData;
    if (vertexCount == data.GetVertexCount() && channelMask == data.GetChannelMask() && formats == nullptr)
        return;
    UnshareMeshData();
    VertexData& own = m_Shared->vertexData;
    uint32_t explicitChannels = 0;
    if (formats != nullptr)
        for (int i = 0; i < kShaderChannelCount; ++i)
            if ((channelMask & Bit(i)) && formats[i].dimension != 0)
                explicitChannels |= Bit(i);
    const uint32_t added = explicitChannels | (channelMask & ~own.GetChannelMask());
    const uint32_t removed = own.GetChannelMask() & ~channelMask;
    own.Resize(vertexCount, added, removed, GetStreamsLayoutFor(channelMask), formats ? formats : kDefaultChannelFormats);
    m_StateFlags |= kVerticesChanged;
}

void Mesh::AddChannels(uint32_t channels)
{
    UnshareMeshData();
    VertexData& data = m_Shared->vertexData;
    data.Resize(data.GetVertexCount(), channels, 0, GetStreamsLayoutFor(data.GetChannelMask() | channels), kDefaultChannelFormats);
}

void Mesh::SetChannelFormat(int channel, ChannelFormat format)
{
    UnshareMeshData();
    VertexData& data = m_Shared->vertexData;
    ChannelFormat formats[kShaderChannelCount] = {};
    formats[channel] = format;
    data.Resize(data.GetVertexCount(), Bit(channel), 0, GetStreamsLayoutFor(data.GetChannelMask() | Bit(channel)), formats);
}

void Mesh::RemoveChannels(uint32_t channels)
{
    UnshareMeshData();
    VertexData& data = m_Shared->vertexData;
    if ((data.GetChannelMask() & channels) == 0)
        return;
    data.Resize(data.GetVertexCount(), 0, channels, GetStreamsLayoutFor(data.GetChannelMask() & ~channels), kDefaultChannelFormats);
}

// ---- change notification ----

void Mesh::AddUser(MeshUserNode& node) { RingPushBack(m_Users, node); }

void Mesh::AddBoundsListener(MeshBoundsListenerNode& node) { RingPushBack(m_BoundsListeners, node); }

void Mesh::NotifyUsers(const EngineMessage& message)
{
    for (MeshUserNode* node = m_Users.next; node != &m_Users;)
    {
        // The user may unlink its own node while it handles the message.
        MeshUserNode* next = node->next;
        if (node->object != nullptr)
        {
            MessageData data = MessageData::ObjectData(this);
            SendMessageAny(*node->object, message, data);
        }
        node = next;
    }
}

void Mesh::CallBoundsListeners()
{
    for (MeshBoundsListenerNode* node = m_BoundsListeners.next; node != &m_BoundsListeners;)
    {
        MeshBoundsListenerNode* next = node->next;
        if (node->listener != nullptr)
            node->listener->OnMeshBoundsChanged();
        node = next;
    }
}

void Mesh::SetChannelsDirty(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        m_StateFlags |= kVerticesChanged;
    if (indicesChanged)
        m_StateFlags |= kIndicesChanged;
    if (indicesChanged || (channelMask & Bit(kShaderChannelVertex)))
    {
        m_CollisionData.MarkDirty();
        m_DerivedDataCache.clear_dealloc();
    }
    NotifyUsers(kDidModifyMesh);
}

// ---- vertices and channels ----

namespace
{
// Calls f(index + baseVertex) for every stored index of a submesh whose range lies in the buffer.
template <class F>
void ForEachStoredIndex(const SharedMeshData& shared, const SubMesh& s, F f)
{
    const uint32_t size = shared.GetIndexSize();
    if (uint64_t(s.firstByte) + uint64_t(s.indexCount) * size > shared.indexBuffer.size())
        return;
    const uint8_t* p = shared.indexBuffer.data() + s.firstByte;
    for (uint32_t i = 0; i < s.indexCount; ++i)
    {
        uint32_t value;
        if (size == 2)
        {
            uint16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            value = v;
        }
        else
            std::memcpy(&value, p + 4 * i, 4);
        f(value);
    }
}
} // namespace

void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    const uint32_t old = GetVertexCount();
    if (old > count)
    {
        bool tooSmall = false;
        for (const SubMesh& s : m_Shared->subMeshes)
            ForEachStoredIndex(*m_Shared, s, [&](uint32_t index) { tooSmall |= uint64_t(index) + s.baseVertex >= count; });
        if (tooSmall)
        {
            ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.", GetInstanceID());
            return;
        }
    }
    UnshareMeshData();
    if (count != old)
    {
        const uint32_t others = GetChannelMask() & ~Bit(kShaderChannelVertex);
        ResizeVertices(count, GetChannelMask() | Bit(kShaderChannelVertex));
        if (old > 0 && old < count && others != 0)
            m_Shared->vertexData.InitChannels(old, count - old, others);
    }
    AddChannels(Bit(kShaderChannelVertex));
    uint32_t stride;
    VertexData& data = m_Shared->vertexData;
    uint8_t* p = VertexData::GetChannelPointer(data.GetChannels(), data.GetStreams(), data.GetDataPtr(), kShaderChannelVertex, 0, &stride);
    if (p != nullptr && positions != nullptr)
        for (uint32_t v = 0; v < std::min(data.GetVertexCount(), count); ++v, p += stride)
            std::memcpy(p, positions + v, sizeof(Vector3f));
    m_StateFlags |= kVerticesChanged;
    m_CollisionData.MarkDirty();
    m_DerivedDataCache.clear_dealloc();
    NotifyUsers(kDidModifyMesh);
    if (count != old)
        RecalculateBounds();
}

template <class T>
void Mesh::SetChannelValues(int channel, ChannelFormat format, const T* values, uint32_t count, size_t elementSize)
{
    UnshareMeshData();
    if (values != nullptr && count > 0)
    {
        if (count != GetVertexCount())
        {
            ErrorString(Format("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", GetShaderChannelDisplayName(channel)).c_str());
            return;
        }
        if (format == kDefaultChannelFormats[channel])
            AddChannels(Bit(channel));
        else
            SetChannelFormat(channel, format);
        VertexData& data = m_Shared->vertexData;
        uint32_t stride;
        uint8_t* p = VertexData::GetChannelPointer(data.GetChannels(), data.GetStreams(), data.GetDataPtr(), channel, 0, &stride);
        const uint8_t* src = reinterpret_cast<const uint8_t*>(values);
        if (p != nullptr)
            for (uint32_t v = 0; v < count; ++v, p += stride, src += elementSize)
                std::memcpy(p, src, elementSize);
    }
    else
        RemoveChannels(Bit(channel));
    if (channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord7)
        SetChannelsDirty(Bit(channel), false);
    else
    {
        m_StateFlags |= kVerticesChanged;
        NotifyUsers(kDidModifyMesh);
    }
}

void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    SetChannelValues(kShaderChannelNormal, {kVertexFormatFloat, 3}, normals, count, sizeof(Vector3f));
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    SetChannelValues(kShaderChannelTangent, {kVertexFormatFloat, 4}, tangents, count, sizeof(Vector4f));
}

void Mesh::SetUVs(int set, const float* values, int dimension, uint32_t count)
{
    if (set < 0 || set > 7 || dimension < 1 || dimension > 4)
        return;
    SetChannelValues(kShaderChannelTexCoord0 + set, {kVertexFormatFloat, uint8_t(dimension)}, values, count, sizeof(float) * dimension);
}

void Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    SetChannelValues(kShaderChannelColor, {kVertexFormatFloat, 4}, colors, count, sizeof(ColorRGBAf));
}

void Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    SetChannelValues(kShaderChannelColor, {kVertexFormatColor, 4}, colors, count, sizeof(ColorRGBA32));
}

// ---- indices and submeshes ----

void Mesh::RecomputeSubMeshVertexRange(SubMesh& s) const
{
    if (s.indexCount == 0)
    {
        s.baseVertex = s.firstVertex = s.vertexCount = 0;
        return;
    }
    uint32_t lo = m_Shared->indexFormat == kIndexFormat32 ? 0x7FFFFFFFu : 0xFFFFu;
    uint32_t hi = 0;
    bool any = false;
    ForEachStoredIndex(*m_Shared, s, [&](uint32_t index) {
        lo = std::min(lo, index);
        hi = std::max(hi, index);
        any = true;
    });
    s.firstVertex = any ? lo : 0;
    s.vertexCount = any ? hi - lo + 1 : 0;
}

bool Mesh::SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool recalculateBounds, uint32_t baseVertex)
{
    UnshareMeshData();
    if (indices == nullptr && count > 0)
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", GetInstanceID());
        return false;
    }
    const uint32_t vertexCount = GetVertexCount();
    const bool sixteenBit = m_Shared->indexFormat != kIndexFormat32;
    for (uint32_t i = 0; i < count; ++i)
    {
        // A 16-bit buffer cannot hold an index above 65535: refused rather than truncated.
        const uint64_t sum = uint64_t(indices[i]) + baseVertex;
        if (sum >= vertexCount || (sixteenBit && indices[i] > 0xFFFF))
        {
            ErrorStringObject(Format("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d", int(count), int(vertexCount)).c_str(),
                              GetInstanceID());
            return false;
        }
    }

    dynamic_array<uint8_t>& buffer = m_Shared->indexBuffer;
    dynamic_array<SubMesh>& subMeshes = m_Shared->subMeshes;
    SubMesh& s = subMeshes[subMesh];
    const uint32_t size = m_Shared->GetIndexSize();
    const size_t start = std::min<size_t>(s.firstByte, buffer.size());
    const size_t oldLength = std::min<size_t>(size_t(size) * s.indexCount, buffer.size() - start);
    const size_t newLength = size_t(size) * count;
    if (newLength <= oldLength)
        buffer.erase(buffer.begin() + start, buffer.begin() + start + (oldLength - newLength));
    else
    {
        dynamic_array<uint8_t> zeros(kMemTempAlloc);
        zeros.resize_initialized(newLength - oldLength);
        buffer.insert(buffer.begin() + start + oldLength, zeros.begin(), zeros.end());
    }
    s.firstByte = uint32_t(start);
    s.indexCount = count;
    s.topology = topology;
    for (size_t k = subMesh + 1; k < subMeshes.size(); ++k)
        subMeshes[k].firstByte = subMeshes[k - 1].firstByte + size * subMeshes[k - 1].indexCount;
    uint8_t* out = buffer.data() + start;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (sixteenBit)
        {
            const uint16_t v = uint16_t(indices[i]);
            std::memcpy(out + 2 * i, &v, 2);
        }
        else
            std::memcpy(out + 4 * i, indices + i, 4);
    }
    s.baseVertex = baseVertex;
    RecomputeSubMeshVertexRange(s);
    if (recalculateBounds)
        RecalculateSubMeshBounds(subMesh);
    m_CollisionData.MarkDirty();
    m_StateFlags |= kIndicesChanged;
    m_DerivedDataCache.clear_dealloc();
    NotifyUsers(kDidModifyMesh);
    return true;
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBoundsOnGrowth)
{
    UnshareMeshData();
    dynamic_array<SubMesh>& subMeshes = m_Shared->subMeshes;
    dynamic_array<uint8_t>& buffer = m_Shared->indexBuffer;
    if (count == 0)
    {
        buffer.clear_dealloc();
        subMeshes.clear_dealloc();
        return;
    }
    if (count < subMeshes.size())
    {
        buffer.resize_uninitialized(std::min<size_t>(subMeshes[count].firstByte, buffer.size()));
        subMeshes.resize_uninitialized(count);
        return;
    }
    if (count > subMeshes.size())
    {
        SubMesh fresh;
        fresh.firstByte = uint32_t(buffer.size());
        while (subMeshes.size() < count)
            subMeshes.push_back(fresh);
        if (recalculateBoundsOnGrowth)
            RecalculateBounds();
    }
}

void Mesh::SetIndexFormat(int32_t format)
{
    UnshareMeshData();
    m_Shared->indexFormat = format;
}

void Mesh::ResizeIndexBuffer(uint32_t indexCount)
{
    UnshareMeshData();
    const size_t bytes = size_t(indexCount) * m_Shared->GetIndexSize();
    if (bytes != m_Shared->indexBuffer.size())
        m_Shared->indexBuffer.resize_uninitialized(bytes);
}

void Mesh::SwapIndexBufferEndianness()
{
    dynamic_array<uint8_t>& buffer = m_Shared->indexBuffer;
    const size_t size = m_Shared->GetIndexSize();
    for (size_t i = 0; i + size <= buffer.size(); i += size)
        std::reverse(buffer.begin() + i, buffer.begin() + i + size);
}

// ---- skinning data ----

void Mesh::SetBoneWeights(const BoneWeights4* weights, uint32_t count)
{
    UnshareMeshData();
    FreeDerivedData();
    if (count == 0)
    {
        RemoveChannels(kSkinChannels);
        return;
    }
    AddChannels(kSkinChannels);
    VertexData& data = m_Shared->vertexData;
    if (data.GetDataPtr() == nullptr)
        return;
    const StreamInfo& stream = data.GetStream(data.GetChannel(kShaderChannelBlendWeight).stream);
    // Weights then indices fill a stream of their own, 32 bytes a vertex.
    const size_t bytes = size_t(std::min(count, data.GetVertexCount())) * sizeof(BoneWeights4);
    if (stream.stride == sizeof(BoneWeights4))
        std::memcpy(data.GetDataPtr() + stream.offset, weights, bytes);
}

bool Mesh::GetBoneWeights(dynamic_array<BoneWeights4>& out) const
{
    out.clear();
    const VertexData& data = m_Shared->vertexData;
    if (!data.HasChannel(kShaderChannelBlendWeight) || !data.HasChannel(kShaderChannelBlendIndices))
        return false;
    out.resize_initialized(data.GetVertexCount());
    dynamic_array<float> w(kMemTempAlloc);
    dynamic_array<int32_t> b(kMemTempAlloc);
    w.resize_initialized(size_t(data.GetVertexCount()) * 4);
    b.resize_initialized(size_t(data.GetVertexCount()) * 4);
    ExtractChannel(kShaderChannelBlendWeight, {kVertexFormatFloat, 4}, w.data());
    ExtractChannel(kShaderChannelBlendIndices, {kVertexFormatSInt32, 4}, b.data());
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        for (int k = 0; k < 4; ++k)
            out[v].weight[k] = w[v * 4 + k], out[v].boneIndex[k] = b[v * 4 + k];
    return true;
}

void Mesh::SetBindPoses(const Matrix4x4f* poses, uint32_t count)
{
    UnshareMeshData();
    m_Shared->bindPose.assign(poses, poses + count);
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    const uint32_t previousChannels = GetChannelMask();
    m_Shared->subMeshes.clear_dealloc();
    m_Shared->subMeshes.resize_initialized(1);
    m_Shapes.Clear();
    m_Shared->indexBuffer.clear_dealloc();
    if (GetVertexCount() > 0)
    {
        if (keepVertexLayout)
            ResizeVertices(0, GetChannelMask());
        else
            m_Shared->vertexData.Reset();
        m_StateFlags |= kVerticesChanged;
    }
    FreeDerivedData();
    SetChannelsDirty(previousChannels, true);
}

// ---- loaded data ----

bool AreMeshIndicesSound(const SharedMeshData& shared)
{
    if (shared.indexFormat != kIndexFormat16 && shared.indexFormat != kIndexFormat32)
        return false;
    const uint32_t size = shared.GetIndexSize();
    const uint32_t vertexCount = shared.vertexData.GetVertexCount();
    bool sound = true;
    for (const SubMesh& s : shared.subMeshes)
    {
        if (uint64_t(s.firstByte) + uint64_t(s.indexCount) * size > shared.indexBuffer.size())
            return false;
        ForEachStoredIndex(shared, s, [&](uint32_t index) { sound &= uint64_t(index) + s.baseVertex < vertexCount; });
        if (!sound)
            return false;
    }
    return true;
}

void Mesh::ValidateLoadedData()
{
    SharedMeshData& shared = *m_Shared;
    // A streamed mesh stores its layout only: its bytes come from the side file.
    const bool streamed = !m_StreamData.path.empty() && shared.vertexData.GetDataSize() == 0;
    if (streamed)
    {
        shared.vertexData.ReleaseBlock();
        shared.vertexData.UpdateStreams();
    }
    // A streamed layout is backed by the side file's bytes the stored record names.
    const bool backed = !streamed || shared.vertexData.GetDataSize() <= m_StreamData.size;
    if (!backed || !IsVertexDataLayoutSound(shared.vertexData, !streamed))
    {
        ErrorString(Format("Mesh '%s' has vertex data that does not match its channel layout; its vertices are dropped.", GetName()).c_str());
        shared.vertexData.Reset();
    }
    if (shared.indexFormat != kIndexFormat16 && shared.indexFormat != kIndexFormat32)
        return; // reported where the indices are unpacked
    if (!AreMeshIndicesSound(shared))
    {
        ErrorString(Format("Mesh '%s' has submeshes outside its index buffer or indices past its vertices; its indices are dropped.", GetName()).c_str());
        shared.indexBuffer.clear_dealloc();
        for (SubMesh& s : shared.subMeshes)
            s.firstByte = s.indexCount = s.baseVertex = s.firstVertex = s.vertexCount = 0;
    }
}

float Mesh::GetMeshMetric(int uvSetIndex) const
{
    if (uint32_t(uvSetIndex) >= 2)
    {
        ErrorString(Format("Invalid uvSetIndex %d for GetMeshMetric on %s", uvSetIndex, GetName()).c_str());
        return 1.0f;
    }
    return m_MeshMetrics[uvSetIndex];
}

// ---- scripting ----

namespace MeshScripting
{
Mesh* CreateMesh(ScriptingObjectPtr wrapper)
{
    Mesh* mesh = static_cast<Mesh*>(ProduceObjectOfClass<Mesh>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(mesh);
    mesh->ResetToDefaults();
    if (wrapper != nullptr)
        Scripting::ConnectScriptingWrapperToObject(wrapper, mesh);
    mesh->InitAfterLoad(kInitAfterLoadInstantiate);
    return mesh;
}
} // namespace MeshScripting

bool SetMeshIndicesFromScript(Mesh& mesh, int subMesh, int32_t topology, const uint32_t* indices, uint32_t count, bool calculateBounds, uint32_t baseVertex)
{
    if (subMesh == -1)
    {
        mesh.SetSubMeshCount(1, true);
        subMesh = 0;
    }
    return mesh.SetIndices(indices, count, uint32_t(subMesh), topology, calculateBounds, baseVertex);
}
