#pragma once
// A quad over a rectangle of the camera's viewport at a depth in front of it, each corner carrying
// its world point as the normal: what full-screen and light-rectangle passes draw.
#include <cstdint>
#include "Runtime/Transform/RectTransform.h"

class Camera;
class GfxDevice;

// One quad per eye in single-pass stereo, else one; `rect` in viewport units. Channels ~0u (a pass
// that failed to apply) draws nothing.
void DrawScreenRectQuad(GfxDevice& device, Camera& camera, uint32_t channels, const Rectf& rect, float depth);
// Eye 0 or 1, or 2 for a non-stereo quad.
void DrawScreenRectQuadForEye(GfxDevice& device, Camera& camera, uint32_t channels, const Rectf& rect, int32_t eye, float depth);
