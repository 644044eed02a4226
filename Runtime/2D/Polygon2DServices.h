#pragma once
// What Polygon2D asks of the classes above it: a sprite's physics shape and outline (the
// sprite subsystem provides it) and the first renderer's bounds (the renderers provide it).
// Without them Polygon2D takes its nothing-found paths.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class Sprite;
class GameObject;

class ISpriteOutlines
{
public:
    typedef dynamic_array<dynamic_array<Vector2f>> Paths;
    // The paths of the sprite's physics shape; false when it carries none.
    virtual bool GetPhysicsShape(const Sprite& sprite, Paths& out) = 0;
    // The sprite's outline in sprite units: from its mesh, else traced from its texture's alpha.
    virtual void GenerateOutline(const Sprite& sprite, float detail, uint8_t alphaTolerance, bool holeDetection, float extrusion, Paths& out) = 0;

protected:
    ~ISpriteOutlines() = default;
};

// Absent is a normal state for the callers: they use their own default shape.
extern Slot<ISpriteOutlines> gSpriteOutlines;

// The game object's first renderer, with its transform information brought up to date.
struct RendererBoundsInfo
{
    AABB localBounds;
    Matrix4x4f rendererWorldMatrix;
    Matrix4x4f transformWorldToLocal; // of the transform the renderer uses
};
// False when the game object has no renderer.
typedef bool FirstRendererBoundsQuery(GameObject& gameObject, RendererBoundsInfo& out);
extern Slot<FirstRendererBoundsQuery> gFirstRendererBounds;
