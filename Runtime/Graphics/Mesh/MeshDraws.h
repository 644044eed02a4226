#pragma once
// Drawing a mesh: one submesh or all with its device buffers, with an object matrix, the
// data and callbacks of mesh render nodes, and the conversion of triangle strips into lists.
#include <cstdint>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/SlotTable.h"

class GfxDevice;
class Mesh;
class MeshRenderingData;
struct GpuProgramParamTable;
struct MeshDrawBuffers;
struct SharedMeshData;
class ShaderPropertySheet;

// What a mesh node's draw needs of the pass being drawn: the vertex channels it reads.
struct MeshNodePass
{
    uint32_t channels;
};

void DrawMeshSubmesh(const MeshDrawBuffers& buffers, const Mesh& mesh, int32_t subMesh);
void DrawMeshWithChannels(uint32_t channels, Mesh& mesh, int32_t subMesh, Mesh* extraStreams = nullptr);
// Submesh -1 draws every submesh in order; the device's world matrix is restored afterwards.
void DrawMeshWithMatrix(uint32_t channels, Mesh& mesh, int32_t subMesh, const Matrix4x4f& matrix, uint32_t transformType = 1);

// The data of a mesh render node: what the batched draws compare, and the references that keep
// the mesh's buffers alive while the node is drawn.
struct MeshNodeData
{
    const SharedMeshData* sharedMesh = nullptr;        // null: nothing to draw
    const SharedMeshData* additionalStreams = nullptr; // the additional-vertex-streams mesh
    const MeshRenderingData* renderingData = nullptr;  // the device buffers of both; released by the clean-up
    int32_t staticBatchId = 0;                         // read when the renderer is statically batched
    uint8_t flags = 0;
};

enum : uint8_t
{
    kMeshNodeNoDynamicBatching = 1u << 2,
    kMeshNodeLightmapped = 1u << 3, // lightmap-relevant: static runs never mix it
};

// The node's sheet for a submesh: its entry when it holds one per material, else its one sheet.
void SetSubMeshCustomProperties(GfxDevice& device, const RenderNode& node, int32_t subMesh);
// Node callbacks of every node whose data is a MeshNodeData; `pass` is a MeshNodePass.
void MeshNodeDraw(const RenderNode& node, int32_t subMesh, void* pass);
void MeshNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex);

// The batching library's draws of mesh nodes, in one slot it fills. Absent, mesh nodes are
// drawn one by one and instanced draws of loose meshes draw nothing.
struct MeshBatchingDraws
{
    // The device's standard batch draw of mesh nodes, which mesh renderers put into their nodes.
    RenderNodeBatchDrawCallback* batchDraw = nullptr;
    // An instanced draw of a mesh node's submesh: one instance per matrix of the sheet's
    // per-instance matrix array, packed as the instancing buffers of the stage programs a pass
    // chose (by stage slot, absent stages null) lay them out; the batching library owns those layouts.
    void (*instancedArraysDraw)(const RenderNode& node, int32_t subMesh, uint32_t channels, const GpuProgramParamTable* const* stages,
                                ShaderPropertySheet& instances) = nullptr;
};
extern Slot<const MeshBatchingDraws> gMeshBatchingDraws;
// Whether the node is drawn in batches by the standard mesh batch draw.
bool IsMeshBatchFunction(const RenderNode& node);

// Triangles of a strip whose three indices all differ; 0 for fewer than 3 indices.
uint32_t CountStripTriangles(const uint16_t* indices, uint32_t count);
uint32_t CountStripTriangles(const uint32_t* indices, uint32_t count);
// One triangle per counted position, odd positions with their first two indices swapped so
// every triangle keeps the strip's winding.
void ConvertStripToList(const uint16_t* indices, uint32_t count, uint32_t* out);
void ConvertStripToList(const uint32_t* indices, uint32_t count, uint32_t* out);
void AppendStripAsList(const uint16_t* indices, uint32_t count, dynamic_array<uint32_t>& out);
void AppendStripAsList(const uint32_t* indices, uint32_t count, dynamic_array<uint32_t>& out);
