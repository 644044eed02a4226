#pragma once
// The reflection a renderer samples: two probe slots and the weight of the first, in the
// layout the shading state writes to the built-in probe values (31 floats).
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct ReflectionProbeSlot
{
    Vector3f boxCenter;
    Vector3f boxExtents;
    uint32_t cubeTexture;
    Vector4f hdrDecode;
    Vector4f position; // w: box projection
};
struct ReflectionProbeBlendData
{
    ReflectionProbeSlot probes[2];
    float weight0;
};
static_assert(sizeof(ReflectionProbeBlendData) == 31 * 4, "31 floats");
typedef ReflectionProbeBlendData ReflectionProbeBlendInfo;
