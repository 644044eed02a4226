#pragma once
// The copies of a sprite's mesh handed to managed code: positions, triangle indices and UVs as
// new managed arrays, each read under a reference to the mesh.
#include "Runtime/Scripting/ScriptingTypes.h"

class Sprite;

namespace SpriteAccessLegacy
{
// Vector2 per vertex: x and y of its position.
ScriptingArrayPtr GetSpriteVertices(const Sprite& sprite);
// UInt16 per index, in order.
ScriptingArrayPtr GetSpriteIndices(const Sprite& sprite);
// Vector2 per vertex: its first UV set, brought up to date first.
ScriptingArrayPtr GetSpriteUVs(Sprite& sprite);
} // namespace SpriteAccessLegacy
