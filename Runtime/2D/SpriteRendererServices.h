#pragma once
// What the colliders and the instanced batching ask of the sprite renderer, in one slot its
// class fills while it is registered. Absent (or a member null), no game object has a sprite
// renderer to tile by and no node is a sprite node.
#include <cstdint>
#include "Runtime/2D/ColliderTiling.h"
#include "Runtime/Utilities/SlotTable.h"

class GameObject;
struct RenderNode;

struct SpriteRendererServices
{
    // False when the game object has no sprite renderer.
    bool (*tiling)(GameObject& gameObject, SpriteRendererTiling& out) = nullptr;
    // The draw function sprite renderers put into their nodes.
    void (*drawNode)(const RenderNode& node, int32_t subMesh, void* pass) = nullptr;
};
extern Slot<const SpriteRendererServices> gSpriteRendererServices;

// The tiling of the game object's sprite renderer; false without one.
bool QuerySpriteRendererTiling(GameObject& gameObject, SpriteRendererTiling& out);
