#pragma once
// The rect transform queries of the managed UI package: whether a screen point falls inside a
// rect transform, and the snapping of points and rects to the pixel grid of a pixel-perfect
// canvas; and the UI profiler's entry points, which record nothing here.
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/RectTransform.h"

class Camera;
class Object;

namespace UI
{
class Canvas;

namespace RectTransformUtility
{
// Without a camera (an overlay canvas) the test is in screen space; points on an edge are inside.
bool PointInRectangle(const Vector2f& screenPoint, RectTransform* rect, Camera* camera);
// The point of the element's space snapped to the pixel grid of its canvas; unchanged without
// snapping (no element or canvas, world space, scale factor 0, pixel perfect off, or a space
// that cannot be inverted).
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas);
Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas);
} // namespace RectTransformUtility

namespace SystemProfilerApi
{
void BeginSample(int32_t kind);
void EndSample(int32_t kind);
void AddMarker(const char* name, Object* object);
} // namespace SystemProfilerApi
} // namespace UI
