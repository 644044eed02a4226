// Where content sits in a rectangle: three rows of left, centre and right, from the top.
#pragma once
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace VexalEngine
{
#define VX_VALUES_TextAnchor(V) \
    V(UpperLeft, 0) \
    V(UpperCenter, 1) \
    V(UpperRight, 2) \
    V(MiddleLeft, 3) \
    V(MiddleCenter, 4) \
    V(MiddleRight, 5) \
    V(LowerLeft, 6) \
    V(LowerCenter, 7) \
    V(LowerRight, 8)
VX_ENUM(TextAnchor, int32_t, "VexalEngine", "TextAnchor", "VexalEngine.CoreModule.dll")
} // namespace VexalEngine
