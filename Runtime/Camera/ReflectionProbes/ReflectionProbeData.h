#pragma once
// What culling and the render loops read of one registered cube probe.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct ReflectionProbeData
{
    uint32_t textureID;
    Vector4f hdrDecode;
    Vector3f boxOffset;
    float blendDistance;
    Matrix4x4f localToWorld;
    int32_t importance;
    int32_t textureInstanceID;
    bool boxProjection;
    bool isAnchor;
    int32_t probeInstanceID;
    uint64_t sceneCullingMask;
    uint32_t layerMask;
};
