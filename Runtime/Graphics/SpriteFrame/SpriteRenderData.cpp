#include "Runtime/Graphics/SpriteFrame/SpriteRenderData.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderHelpers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t Bit(int channel) { return 1u << channel; }
constexpr uint32_t kSkinChannels = Bit(kShaderChannelBlendWeight) | Bit(kShaderChannelBlendIndices);
constexpr uint32_t kColorAndTexCoords = 0xFF8; // channels 3 to 11

SharedMeshData* NewSpriteMesh()
{
    SharedMeshData* mesh = VX_NEW(SharedMeshData, kSpriteMeshLabel, kSpriteMeshLabel);
    mesh->indexFormat = kIndexFormat16;
    return mesh;
}

// Buffers nothing else holds may be refilled; a changed description replaces the buffer.
GfxBufferDesc VertexStreamDesc(uint32_t stride, uint32_t vertexCount)
{
    GfxBufferDesc desc;
    desc.size = stride * vertexCount;
    desc.target = kGfxBufferTargetVertex;
    desc.stride = stride;
    return desc;
}
} // namespace

SpriteRenderData::SpriteRenderData() : m_Mesh(NewSpriteMesh()), m_Buffers(VX_NEW(MeshBuffers, kMemSprites, kMemSprites)) {}

SpriteRenderData::~SpriteRenderData() { DropReferences(); }

void SpriteRenderData::DropReferences()
{
    if (IsGfxDeviceCreated())
        m_Buffers->ReleaseBuffers(GetGfxDevice());
    m_Mesh->Release();
    m_Buffers->Release();
}

void SpriteRenderData::Release()
{
    DropReferences();
    // Fresh empty records, so a released render data stays usable until it is destroyed.
    m_Mesh = NewSpriteMesh();
    m_Buffers = VX_NEW(MeshBuffers, kMemSprites, kMemSprites);
}

SharedMeshData* SpriteRenderData::AcquireSharedMesh() const
{
    m_Mesh->AddRef();
    return m_Mesh;
}

SharedMeshData* SpriteRenderData::AcquireUniqueMesh()
{
    UnshareMesh();
    return AcquireSharedMesh();
}

MeshBuffers* SpriteRenderData::AcquireBuffers() const
{
    m_Buffers->AddRef();
    return m_Buffers;
}

void SpriteRenderData::UnshareMesh()
{
    if (m_Mesh->refCount.load(std::memory_order_acquire) == 1)
        return;
    SharedMeshData* copy = SharedMeshData::CopyFrom(*m_Mesh);
    m_Mesh->Release();
    m_Mesh = copy;
}

void SpriteRenderData::UnshareBuffers()
{
    if (m_Buffers->refCount.load(std::memory_order_acquire) == 1)
        return;
    m_Buffers->Release();
    m_Buffers = VX_NEW(MeshBuffers, kMemVertexData, kMemVertexData);
}

void SpriteRenderData::InvalidateGpu()
{
    UnshareBuffers();
    if (IsGfxDeviceCreated())
        m_Buffers->ReleaseBuffers(GetGfxDevice());
    regeneratePending = true;
    uploadPending = true;
}

Texture2D* SpriteRenderData::GetTextureObject() const
{
    Object* object = Object::IDToPointer(texture.GetInstanceID());
    if (object == nullptr || !object->GetRuntimeType()->IsDerivedFrom(Texture2D::GetTypeStatic()))
        return nullptr;
    return static_cast<Texture2D*>(object);
}

void SpriteRenderData::GenerateVertices(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!regeneratePending && !force)
        return;
    Texture2D* textureObject = GetTextureObject();
    if (textureObject == nullptr)
        return;
    if ((settingsRaw & kSpriteSettingKeepUVs) != 0 && !force)
        return;
    settingsRaw &= ~kSpriteSettingKeepUVs;
    SharedMeshData* mesh = AcquireUniqueMesh();
    VertexData& data = mesh->vertexData;
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    const ChannelInfo& uv = data.GetChannel(kShaderChannelTexCoord0);
    // Only float positions and float UV pairs are written; other layouts keep their values.
    const bool writable = data.GetDataPtr() != nullptr && position.format == kVertexFormatFloat && position.GetComponentCount() >= 2 &&
                          uv.format == kVertexFormatFloat && uv.GetComponentCount() >= 2;
    if (writable)
    {
        StrideIterator<Vector2f> uvs = data.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
        StrideIterator<Vector2f> uvEnd = uvs;
        uvEnd.pointer += size_t(uvs.stride) * data.GetVertexCount();
        GenerateSpriteUVs(uvs, uvEnd, data.MakeStrideIterator<Vector2f>(kShaderChannelVertex), float(textureObject->GetDataWidth()),
                          float(textureObject->GetDataHeight()), pivot, rect, *this);
    }
    mesh->Release();
    regeneratePending = false;
    uploadPending = true;
}

void SpriteRenderData::UploadToGpu()
{
    if (!uploadPending)
        return;
    UnshareBuffers();
    GfxDevice& device = GetGfxDevice();
    m_Buffers->ReleaseBuffers(device);
    SharedMeshData* mesh = AcquireSharedMesh();
    BuildGpuBuffers(*mesh, *m_Buffers);
    mesh->Release();
    uploadPending = false;
}

void SpriteRenderData::BuildGpuBuffers(const SharedMeshData& mesh, MeshBuffers& buffers)
{
    GfxDevice& device = GetGfxDevice();
    const VertexData& data = mesh.vertexData;
    const uint32_t vertexCount = data.GetVertexCount();
    for (int i = 0; i < kMaxVertexStreams; ++i)
    {
        const StreamInfo& stream = data.GetStream(i);
        if (stream.channelMask == 0 || vertexCount == 0 || data.GetDataPtr() == nullptr)
        {
            buffers.ReleaseVertexStream(device, i);
            continue;
        }
        buffers.SetVertexStream(device, i, VertexStreamDesc(stream.stride, vertexCount), data.GetDataPtr() + stream.offset, "Sprite-Mesh-VB");
    }
    buffers.vertexFormat = GetMeshVertexFormatManager().GetVertexFormat(data.GetChannels());

    // A 32-bit buffer goes up with 4-byte indices: halving it would draw other vertices.
    const uint32_t indexSize = mesh.GetIndexSize();
    const uint32_t indexCount = uint32_t(mesh.indexBuffer.size() / indexSize);
    if (indexCount == 0)
    {
        buffers.ReleaseIndexBuffer(device);
        return;
    }
    GfxBufferDesc desc;
    desc.size = indexCount * indexSize;
    desc.target = kGfxBufferTargetIndex;
    desc.stride = indexSize;
    buffers.SetIndexBuffer(device, desc, mesh.indexBuffer.data(), "Sprite-Mesh-IB");
}

void SpriteRenderData::SetBoneWeights(const BoneWeights4* weights, int32_t count)
{
    SharedMeshData* mesh = AcquireUniqueMesh();
    VertexData& data = mesh->vertexData;
    if (count <= 0)
        data.Resize(data.GetVertexCount(), 0, data.GetChannelMask() & kSkinChannels, data.GetStreamsLayout(), kDefaultChannelFormats);
    else
    {
        // Positions, normals and tangents first; the other channels next; the weights last.
        const int others = (data.GetChannelMask() & kColorAndTexCoords) != 0 ? 1 : 0;
        VertexStreamsLayout layout{};
        for (int i = 0; i < kShaderChannelCount; ++i)
        {
            int stream = 0;
            if (i >= kShaderChannelColor && i <= kShaderChannelTexCoord7)
                stream = others;
            else if (i >= kShaderChannelBlendWeight)
                stream = others + 1;
            layout.channels[i] = uint8_t(stream * 16 + i);
        }
        const uint32_t vertexCount = std::max(uint32_t(count), data.GetVertexCount());
        data.Resize(vertexCount, kSkinChannels & ~data.GetChannelMask(), 0, layout, kDefaultChannelFormats);
        const StreamInfo& stream = data.GetStream(data.GetChannel(kShaderChannelBlendWeight).stream);
        if (data.GetDataPtr() != nullptr && stream.stride == sizeof(BoneWeights4) && stream.channelMask == kSkinChannels)
            std::memcpy(data.GetDataPtr() + stream.offset, weights, size_t(count) * sizeof(BoneWeights4));
    }
    mesh->Release();
    uploadPending = true;
}

void SpriteRenderData::DropUnsoundMesh(const char* spriteName)
{
    SharedMeshData& mesh = *m_Mesh;
    if (IsVertexDataLayoutSound(mesh.vertexData) && AreMeshIndicesSound(mesh))
        return;
    ErrorString(Format("Sprite '%s' has mesh data outside its buffers or indices past its vertices; its mesh is left empty.", spriteName).c_str());
    UnshareMesh();
    m_Mesh->vertexData.Reset();
    m_Mesh->indexBuffer.clear_dealloc();
    m_Mesh->subMeshes.clear_dealloc();
    m_Mesh->indexFormat = kIndexFormat16;
}
