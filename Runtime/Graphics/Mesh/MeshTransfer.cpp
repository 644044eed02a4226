// How a mesh is stored: the current form in every back end, the older forms the converting
// reader upgrades, and the compressed form.
#include <cstring>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Graphics/Mesh/AABBTransfer.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"

template <class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(firstByte);
    TRANSFER(indexCount);
    TRANSFER(topology);
    TRANSFER(baseVertex);
    TRANSFER(firstVertex);
    TRANSFER(vertexCount);
    TRANSFER(localAABB);
    if (transfer.IsOldVersion(1))
    {
        uint32_t isTriStrip = 0;
        TRANSFER(isTriStrip);
        topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
    }
}
INSTANTIATE_TEMPLATE_TRANSFER(SubMesh)

template <class TransferFunction>
void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    TRANSFER(vertex);
    TRANSFER(normal);
    TRANSFER(tangent);
    TRANSFER(index);
}
INSTANTIATE_TEMPLATE_TRANSFER(BlendShapeVertex)

template <class TransferFunction>
void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    TRANSFER(firstVertex);
    TRANSFER(vertexCount);
    TRANSFER(hasNormals);
    TRANSFER(hasTangents);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(MeshBlendShape)

template <class TransferFunction>
void MeshBlendShapeChannel::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    TRANSFER(nameHash);
    TRANSFER(frameIndex);
    TRANSFER(frameCount);
}
INSTANTIATE_TEMPLATE_TRANSFER(MeshBlendShapeChannel)

template <class TransferFunction>
void BlendShapeData::Transfer(TransferFunction& transfer)
{
    TRANSFER(vertices);
    transfer.Align();
    TRANSFER(shapes);
    transfer.Align();
    TRANSFER(channels);
    transfer.Align();
    TRANSFER(fullWeights);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(BlendShapeData)

template <class TransferFunction>
void BoneWeights4::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(weight[0], "weight[0]");
    transfer.Transfer(weight[1], "weight[1]");
    transfer.Transfer(weight[2], "weight[2]");
    transfer.Transfer(weight[3], "weight[3]");
    transfer.Transfer(boneIndex[0], "boneIndex[0]");
    transfer.Transfer(boneIndex[1], "boneIndex[1]");
    transfer.Transfer(boneIndex[2], "boneIndex[2]");
    transfer.Transfer(boneIndex[3], "boneIndex[3]");
}
INSTANTIATE_TEMPLATE_TRANSFER(BoneWeights4)

namespace
{
// The separate arrays meshes stored before they kept vertex data.
struct LegacyMeshArrays
{
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<Vector2f> uv{kMemTempAlloc}, uv1{kMemTempAlloc};
    dynamic_array<Vector4f> tangents{kMemTempAlloc};
    dynamic_array<Vector3f> normals{kMemTempAlloc};
    dynamic_array<ColorRGBA32> colors{kMemTempAlloc};

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(uv1, "m_UV1");
        transfer.Transfer(tangents, "m_Tangents");
        transfer.Transfer(normals, "m_Normals");
        transfer.Transfer(colors, "m_Colors");
    }

    template <class T>
    static void CopyInto(VertexData& data, int channel, const dynamic_array<T>& values)
    {
        uint32_t stride;
        uint8_t* p = VertexData::GetChannelPointer(data.GetChannels(), data.GetStreams(), data.GetDataPtr(), channel, 0, &stride);
        const uint32_t count = std::min<uint32_t>(data.GetVertexCount(), uint32_t(values.size()));
        const size_t size = std::min<size_t>(sizeof(T), data.GetChannel(channel).GetSize());
        for (uint32_t v = 0; p != nullptr && v < count; ++v, p += stride)
            std::memcpy(p, &values[v], size);
    }

    void Apply(Mesh& mesh) const
    {
        uint32_t mask = 0;
        auto add = [&mask](int channel, bool present) { mask |= present ? 1u << channel : 0; };
        add(kShaderChannelVertex, !vertices.empty());
        add(kShaderChannelNormal, !normals.empty());
        add(kShaderChannelTangent, !tangents.empty());
        add(kShaderChannelTexCoord0, !uv.empty());
        add(kShaderChannelTexCoord0 + 1, !uv1.empty());
        add(kShaderChannelColor, !colors.empty());
        mesh.ResizeVertices(uint32_t(vertices.size()), mask);
        VertexData& data = mesh.GetVertexDataForWriting();
        CopyInto(data, kShaderChannelVertex, vertices);
        CopyInto(data, kShaderChannelNormal, normals);
        CopyInto(data, kShaderChannelTangent, tangents);
        CopyInto(data, kShaderChannelTexCoord0, uv);
        CopyInto(data, kShaderChannelTexCoord0 + 1, uv1);
        CopyInto(data, kShaderChannelColor, colors);
    }
};

template <class TransferFunction>
constexpr bool IsConverting()
{
    return std::is_same_v<TransferFunction, ConvertingBinaryRead>;
}
} // namespace

template <class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    UnshareMeshData();
    transfer.SetVersion(9);
    SharedMeshData& shared = *m_Shared;

    transfer.Transfer(shared.subMeshes, "m_SubMeshes");
    transfer.Align();
    TRANSFER(m_Shapes);
    transfer.Transfer(shared.bindPose, "m_BindPose");
    transfer.Align();
    TRANSFER(m_BoneNameHashes);
    transfer.Align();
    TRANSFER(m_RootBoneNameHash);
    TRANSFER(m_MeshCompression);
    TRANSFER(m_IsReadable);
    TRANSFER(m_KeepVertices);
    TRANSFER(m_KeepIndices);
    transfer.Align();

    const bool uncompressedData = (transfer.GetFlags() & kTransferUncompressedMeshData) != 0;
    const bool storeCompressed = m_MeshCompression != 0 && !uncompressedData;
    const bool legacyVersion = IsConverting<TransferFunction>() && transfer.IsVersionSmallerOrEqual(5);
    const bool skinVersion = IsConverting<TransferFunction>() && transfer.IsVersionSmallerOrEqual(8);

    transfer.Transfer(shared.indexFormat, "m_IndexFormat");
    dynamic_array<BoneWeights4> legacySkin(kMemTempAlloc);
    LegacyMeshArrays legacy;
    if constexpr (TransferFunction::IsReading())
    {
        if (!storeCompressed)
        {
            transfer.Transfer(shared.indexBuffer, "m_IndexBuffer");
            transfer.Align();
            if (skinVersion)
                transfer.Transfer(legacySkin, "m_Skin");
            if (legacyVersion)
                legacy.Transfer(transfer);
            else
                transfer.Transfer(shared.vertexData, "m_VertexData");
        }
        else
        {
            dynamic_array<uint8_t> discardedIndices(kMemTempAlloc);
            VertexData discardedVertices(kMemTempAlloc);
            transfer.Transfer(discardedIndices, "m_IndexBuffer");
            transfer.Align();
            if (skinVersion)
                transfer.Transfer(legacySkin, "m_Skin");
            transfer.Transfer(discardedVertices, "m_VertexData");
        }
    }
    else if (storeCompressed && !TransferFunction::IsTypeTreeBuilding())
    {
        dynamic_array<uint8_t> emptyIndices(kMemTempAlloc);
        VertexData emptyVertices(kMemTempAlloc);
        transfer.Transfer(emptyIndices, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(emptyVertices, "m_VertexData");
    }
    else
    {
        transfer.Transfer(shared.indexBuffer, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(shared.vertexData, "m_VertexData");
    }
    transfer.Align();

    CompressedMesh compressed;
    if constexpr (TransferFunction::IsWriting())
        if (storeCompressed)
            compressed.Compress(*this, MeshCompressionSettings::ForLevel(m_MeshCompression));
    transfer.Transfer(compressed, "m_CompressedMesh");

    transfer.Transfer(m_LocalAABB, "m_LocalAABB");
    TRANSFER(m_MeshUsageFlags);
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc), bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh");
    transfer.Align();
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh");
    transfer.Align();
    transfer.Transfer(m_MeshMetrics[0], "m_MeshMetrics[0]");
    transfer.Transfer(m_MeshMetrics[1], "m_MeshMetrics[1]");
    transfer.Align();
    transfer.TransferStreamingInfo("m_StreamData", m_StreamData);

    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.ConvertEndianess() && !storeCompressed)
            SwapIndexBufferEndianness();
        if (legacyVersion && !storeCompressed)
            legacy.Apply(*this);
        if (storeCompressed)
        {
            if (IsConverting<TransferFunction>() && shared.indexFormat != kIndexFormat16 && shared.indexFormat != kIndexFormat32)
                m_Shared->indexFormat = kIndexFormat16;
            compressed.Decompress(*this);
        }
        else if (!legacySkin.empty())
        {
            if (legacySkin.size() == GetVertexCount())
                SetBoneWeights(legacySkin.data(), uint32_t(legacySkin.size()));
            else
                ErrorString("Serialized bone weights have unexpected size");
        }
        if (!bakedConvex.empty() || !bakedTriangles.empty())
            if (ICollisionMeshCooking* cooking = gCollisionMeshCooking.Get())
                cooking->AdoptBakedMeshes(m_CollisionData, bakedConvex.data(), bakedConvex.size(), bakedTriangles.data(), bakedTriangles.size());
        ValidateLoadedData();
        m_StateFlags |= kVerticesChanged | kIndicesChanged;
    }
}
IMPLEMENT_OBJECT_SERIALIZE(Mesh)
// Beside the stored form, so that registering the class links its transfers.
VX_IMPLEMENT_OBJECT(Mesh, Mesh, kTypeFlagsNone);
