#pragma once
// The grid unit's cell shapes, in cell units: rectangle corners, the cell centre, the hexagon
// corners and the diamond. The grid component itself is not part of this player; its change
// message ("OnGridDimensionsChanged") is one of the engine messages.
#include "Runtime/Math/Vector2.h"

namespace GridCellShapes
{
inline constexpr Vector2f kRectangleCorners[4] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
inline constexpr Vector2f kCellCenterOffset = Vector2f(0.5f, 0.5f);
inline constexpr Vector2f kHexagonCorners[6] = {Vector2f(0, 0.5f), Vector2f(0.5f, 0.25f), Vector2f(0.5f, -0.25f),
                                                Vector2f(0, -0.5f), Vector2f(-0.5f, -0.25f), Vector2f(-0.5f, 0.25f)};
// Twice the diamond, then (0, 0.5) and (0.5, 0).
inline constexpr Vector2f kDiamondCorners[10] = {Vector2f(0, 0), Vector2f(-0.5f, 0.5f), Vector2f(0, 1), Vector2f(0.5f, 0.5f), Vector2f(0, 0),
                                                 Vector2f(-0.5f, 0.5f), Vector2f(0, 1), Vector2f(0.5f, 0.5f), Vector2f(0, 0.5f), Vector2f(0.5f, 0)};
} // namespace GridCellShapes
