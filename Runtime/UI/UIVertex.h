#pragma once
// The vertex of UI geometry: what the text generator writes, canvas renderers take and managed code
// sees as a 76-byte value, so its layout is fixed.

#include <cstddef>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct UIVertex
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, -1.0f};
    Vector4f tangent{1.0f, 0.0f, 0.0f, -1.0f};
    ColorRGBA32 color{255, 255, 255, 255};
    Vector2f uv0;
    Vector2f uv1;
    Vector2f uv2;
    Vector2f uv3;
};
static_assert(sizeof(UIVertex) == 76, "managed code reads UIVertex as a 76-byte value");
static_assert(offsetof(UIVertex, color) == 40 && offsetof(UIVertex, uv0) == 44, "managed field offsets");
