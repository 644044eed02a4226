#pragma once
// What renderers attach to their render nodes (`RenderNode::nodeData`) for the batched and
// instanced draws, and the sprite renderer's draw function by which its nodes are told apart.
// The sprite and mesh renderers own these records and fill them; the draws here only read them.
#include <cstdint>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Utilities/Slot.h"

class GfxDevice;
class MeshRenderingData;
struct MeshDrawBuffers;
struct SharedMeshData;

struct SpriteNodeData
{
    float color[4]; // r, g, b, a
    uint8_t flipX;  // 0 or 1
    uint8_t flipY;
};

// The draw function sprite renderers put into their nodes; installed by the sprite renderer.
extern Slot<RenderNodeDrawCallback> gSpriteRenderNodeDraw;

struct MeshNodeData
{
    const SharedMeshData* sharedMesh = nullptr;        // null: nothing to draw
    const SharedMeshData* additionalStreams = nullptr; // the additional-vertex-streams mesh
    const MeshRenderingData* renderingData = nullptr;  // the device buffers of both
    int32_t staticBatchId = 0;                         // read when the renderer is statically batched
    uint8_t flags = 0;
};

// The device buffers of a mesh node for the requested channels; false when it cannot be drawn.
// Installed with the batching library over the meshes' rendering data.
extern Slot<bool(GfxDevice& device, const MeshNodeData& mesh, uint32_t channelMask, MeshDrawBuffers& out)> gPrepareMeshDrawBuffers;

enum : uint8_t
{
    kMeshNodeNoDynamicBatching = 1u << 2,
    kMeshNodeLightmapped = 1u << 3, // lightmap-relevant: static runs never mix it
};
