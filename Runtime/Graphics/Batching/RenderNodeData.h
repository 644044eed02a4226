#pragma once
// What renderers attach to their render nodes (`RenderNode::nodeData`) for the batched and
// instanced draws, and the sprite renderer's draw function by which its nodes are told apart.
// The sprite and mesh renderers own these records and fill them (the mesh one, MeshNodeData, is
// the meshes'); the draws here only read them.
#include <cstdint>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Utilities/TestHook.h"

class GfxDevice;
struct MeshDrawBuffers;

struct SpriteNodeData
{
    float color[4]; // r, g, b, a
    uint8_t flipX;  // 0 or 1
    uint8_t flipY;
};


// Tests' stand-in for the batching's preparation of a mesh node's device buffers for the requested
// channels (false: it cannot be drawn), which reads the meshes' rendering data.
extern TestHook<bool(GfxDevice& device, const MeshNodeData& mesh, uint32_t channelMask, MeshDrawBuffers& out)> gPrepareMeshDrawBuffersHook;
