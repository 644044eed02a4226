#pragma once
// What the layers below the sprites ask of them, in one slot the sprite class fills: a
// sprite's physics shape and outline for polygon colliders, and the refresh of every sprite's
// cached render data once textures reload. Absent, polygons keep their own default shape and
// nothing needs refreshing.
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class Sprite;

class ISpriteServices
{
public:
    typedef dynamic_array<dynamic_array<Vector2f>> Paths;
    // The paths of the sprite's physics shape; false when it carries none.
    virtual bool GetPhysicsShape(const Sprite& sprite, Paths& out) = 0;
    // The sprite's outline in sprite units: from its mesh, else traced from its texture's alpha.
    virtual void GenerateOutline(const Sprite& sprite, float detail, uint8_t alphaTolerance, bool holeDetection, float extrusion, Paths& out) = 0;
    // Every loaded sprite marks its cached render data for rebuilding.
    virtual void RebuildAllSpriteRenderData() {}

protected:
    ~ISpriteServices() = default;
};

extern Slot<ISpriteServices> gSpriteServices;
