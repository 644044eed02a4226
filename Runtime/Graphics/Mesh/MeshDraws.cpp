#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
bool TessellationActive(GfxDevice& device) { return device.IsShaderActive(4) || device.IsShaderActive(5); }

void Draw(GfxDevice& device, const MeshDrawBuffers& buffers, const GfxDrawArgs& range)
{
    const int32_t indexFormat = buffers.indexBuffer != nullptr ? buffers.indexBuffer->indexFormat : int32_t(kGfxIndexFormat16);
    device.DrawBuffers(buffers.indexBuffer, indexFormat, buffers.streams, buffers.strides, int32_t(buffers.streamCount), &range, 1, buffers.declaration);
}

template <class Index>
bool IsTriangle(const Index* i) { return i[0] != i[1] && i[0] != i[2] && i[1] != i[2]; }

template <class Index>
uint32_t CountStrip(const Index* indices, uint32_t count)
{
    uint32_t triangles = 0;
    for (uint32_t i = 0; i + 2 < count; ++i)
        triangles += IsTriangle(indices + i) ? 1 : 0;
    return triangles;
}

template <class Index>
void ConvertStrip(const Index* indices, uint32_t count, uint32_t* out)
{
    for (uint32_t i = 0; i + 2 < count; ++i)
    {
        const Index* t = indices + i;
        if (!IsTriangle(t))
            continue;
        const bool odd = (i & 1) != 0;
        *out++ = odd ? t[1] : t[0];
        *out++ = odd ? t[0] : t[1];
        *out++ = t[2];
    }
}

template <class Index>
void AppendStrip(const Index* indices, uint32_t count, dynamic_array<uint32_t>& out)
{
    const size_t start = out.size();
    out.resize_uninitialized(start + 3 * size_t(CountStrip(indices, count)));
    ConvertStrip(indices, count, out.data() + start);
}
} // namespace

void DrawMeshSubmesh(const MeshDrawBuffers& buffers, const Mesh& mesh, int32_t subMesh)
{
    GfxDevice& device = GetGfxDevice();
    const uint32_t count = mesh.GetSubMeshCount();
    if (count == 0)
        return;
    // A submesh past the last (a negative one too, compared unsigned) draws the last.
    const uint32_t index = std::min(uint32_t(subMesh), count - 1);
    const GfxDrawArgs range = mesh.GetSubMeshDrawRange(index, TessellationActive(device));
    if (range.indexCount != 0)
        Draw(device, buffers, range);
}

void DrawMeshWithChannels(uint32_t channels, Mesh& mesh, int32_t subMesh, Mesh* extraStreams)
{
    MeshDrawBuffers buffers;
    if (mesh.GetMeshBuffers(buffers, channels, extraStreams) && buffers.streamCount != 0)
        DrawMeshSubmesh(buffers, mesh, subMesh);
}

void DrawMeshWithMatrix(uint32_t channels, Mesh& mesh, int32_t subMesh, const Matrix4x4f& matrix, uint32_t transformType)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f saved = device.GetWorldMatrix();
    device.SetWorldMatrixAndType(matrix, transformType);
    if (subMesh == -1)
    {
        for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
            DrawMeshWithChannels(channels, mesh, int32_t(i));
    }
    else
        DrawMeshWithChannels(channels, mesh, subMesh);
    device.SetWorldMatrix(saved);
}

void SetSubMeshCustomProperties(GfxDevice& device, const RenderNode& node, int32_t subMesh)
{
    const ShaderPropertySheet* sheet = nullptr;
    if (node.HasCustomPropsArray())
    {
        const int32_t entry = subMesh - int32_t(node.rendererData.staticBatchFirstSubMesh);
        if (entry >= 0 && entry < node.materialCount)
            sheet = static_cast<const CustomPropsEntry*>(node.customProperties)[entry].sheet;
    }
    else
        sheet = static_cast<const ShaderPropertySheet*>(node.customProperties);
    if (sheet != nullptr)
        device.SetShaderPropertiesShared(*sheet);
}

Slot<const MeshBatchingDraws> gMeshBatchingDraws("MeshBatchingDraws");

bool IsMeshBatchFunction(const RenderNode& node)
{
    return node.batchDrawCallback != nullptr && node.batchDrawCallback == InstalledTableOrEmpty(gMeshBatchingDraws).batchDraw;
}

void MeshNodeDraw(const RenderNode& node, int32_t subMesh, void* pass)
{
    const MeshNodeData* data = static_cast<const MeshNodeData*>(node.nodeData);
    if (data == nullptr || data->renderingData == nullptr || pass == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    MeshDrawBuffers buffers;
    GfxDrawArgs range;
    if (!data->renderingData->GetBuffersWithRange(device, buffers, range, static_cast<const MeshNodePass*>(pass)->channels, uint32_t(subMesh)))
        return;
    SetSubMeshCustomProperties(device, node, subMesh);
    range.instanceCount = 1;
    Draw(device, buffers, range);
}

void MeshNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.nodes[nodeIndex];
    // The data lives in the queue's pages; only its references are dropped here.
    if (MeshNodeData* data = static_cast<MeshNodeData*>(node.nodeData); data != nullptr && data->renderingData != nullptr)
    {
        data->renderingData->~MeshRenderingData();
        data->renderingData = nullptr;
    }
    node.nodeData = nullptr;
}

uint32_t CountStripTriangles(const uint16_t* indices, uint32_t count) { return CountStrip(indices, count); }
uint32_t CountStripTriangles(const uint32_t* indices, uint32_t count) { return CountStrip(indices, count); }
void ConvertStripToList(const uint16_t* indices, uint32_t count, uint32_t* out) { ConvertStrip(indices, count, out); }
void ConvertStripToList(const uint32_t* indices, uint32_t count, uint32_t* out) { ConvertStrip(indices, count, out); }
void AppendStripAsList(const uint16_t* indices, uint32_t count, dynamic_array<uint32_t>& out) { AppendStrip(indices, count, out); }
void AppendStripAsList(const uint32_t* indices, uint32_t count, dynamic_array<uint32_t>& out) { AppendStrip(indices, count, out); }
