#pragma once
// What Polygon2D asks of the classes above it: a sprite's physics shape and outline (the
// sprites' services) and the first renderer's bounds (the renderers provide it).
// Without them Polygon2D takes its nothing-found paths.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Interfaces/ISpriteServices.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class Sprite;
class GameObject;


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
