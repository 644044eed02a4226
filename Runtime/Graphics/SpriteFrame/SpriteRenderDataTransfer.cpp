// How sprite render data is stored: version 3 in every back end, and the older forms the
// converting reader upgrades (version 2's separate skin, version 1's vertex and index lists).
#include <cstring>
#include <type_traits>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderData.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Transform/RectfTransfer.h"

namespace
{
template <class TransferFunction>
constexpr bool IsConverting()
{
    return std::is_same_v<TransferFunction, ConvertingBinaryRead>;
}
} // namespace

template <class TransferFunction>
void SpriteAtlasData::Transfer(TransferFunction& transfer)
{
    TRANSFER(texture);
    TRANSFER(alphaTexture);
    TRANSFER(textureRect);
    TRANSFER(textureRectOffset);
    TRANSFER(atlasRectOffset);
    TRANSFER(uvTransform);
    TRANSFER(downscaleMultiplier);
    TRANSFER(settingsRaw);
}
INSTANTIATE_TEMPLATE_TRANSFER(SpriteAtlasData)

template <class TransferFunction>
void SpriteVertex::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(pos);
    if (transfer.IsOldVersion(1))
        TRANSFER(uv);
}
INSTANTIATE_TEMPLATE_TRANSFER(SpriteVertex)

template <class TransferFunction>
void SpriteRenderData::TransferLegacyGeometry(TransferFunction& transfer)
{
    dynamic_array<SpriteVertex> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(indices, "indices");
    if (vertices.empty() || indices.empty())
        return;
    const uint32_t vertexCount = uint32_t(vertices.size());
    ResizeVertices(vertexCount);
    ResizeIndices(uint32_t(indices.size()));
    SharedMeshData& mesh = *m_Mesh;
    std::memcpy(mesh.indexBuffer.data(), indices.data(), indices.size() * sizeof(uint16_t));
    VertexData& data = mesh.vertexData;
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    const ChannelInfo& uv = data.GetChannel(kShaderChannelTexCoord0);
    if (data.GetDataPtr() != nullptr && position.format == kVertexFormatFloat && position.GetComponentCount() == 3 && uv.format == kVertexFormatFloat &&
        uv.GetComponentCount() == 2)
    {
        StrideIterator<Vector3f> p = data.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        StrideIterator<Vector2f> t = data.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            p[i] = vertices[i].pos;
            t[i] = vertices[i].uv;
        }
    }
    mesh.subMeshes.clear();
    SubMesh& sub = mesh.subMeshes.emplace_back();
    sub.indexCount = uint32_t(indices.size());
    sub.vertexCount = vertexCount;
}

template <class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TRANSFER(texture);
    TRANSFER(alphaTexture);
    if constexpr (TransferFunction::IsReading())
        UnshareMesh();
    SharedMeshData& mesh = *m_Mesh;
    transfer.Transfer(mesh.subMeshes, "m_SubMeshes", kHideInEditorMask);
    transfer.Align();
    bool currentGeometry = true;
    if constexpr (IsConverting<TransferFunction>())
        currentGeometry = !transfer.IsVersionSmallerOrEqual(1) || transfer.DidReadLastProperty();
    if (currentGeometry)
    {
        transfer.Transfer(mesh.indexBuffer, "m_IndexBuffer", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(mesh.vertexData, "m_VertexData", kHideInEditorMask);
        transfer.Transfer(mesh.bindPose, "m_Bindpose", kHideInEditorMask);
        transfer.Align();
        transfer.Align();
        if constexpr (IsConverting<TransferFunction>())
        {
            if (transfer.IsVersionSmallerOrEqual(2))
            {
                dynamic_array<BoneWeights4> skin(kMemTempAlloc);
                transfer.Transfer(skin, "m_SourceSkin");
                SetBoneWeights(skin.data(), int32_t(skin.size()));
            }
        }
    }
    else if constexpr (IsConverting<TransferFunction>())
        TransferLegacyGeometry(transfer);
    TRANSFER(textureRect);
    TRANSFER(textureRectOffset);
    TRANSFER(atlasRectOffset);
    TRANSFER(settingsRaw);
    TRANSFER(uvTransform);
    TRANSFER(downscaleMultiplier);
}
INSTANTIATE_TEMPLATE_TRANSFER(SpriteRenderData)
