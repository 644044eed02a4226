#pragma once
// ScriptableCullingParameters: everything a cull of one camera reads, built-in or scriptable.
// Managed code reads the record through its proxy, so field order and widths are fixed.
#include <cstdint>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

enum ScriptableCullingFlags : uint32_t
{
    kCullingFlagsAlways = (1u << 2) | (1u << 3),
    kCullingFlagStereo = 1u << 4,
    kCullingFlagShadowCasters = 1u << 6,
};

struct ScriptableCullingParameters
{
    SceneCullingParameters scene;
    Vector3f position{0, 0, 0};
    float farDistance = 0;
    uint32_t flags = 0;
    int32_t reserved0 = 0;
    float screenRect[4] = {};
    Vector3f viewDirection{0, 0, 0};
    float projectionNear = 0, projectionFar = 0, cameraNear = 0, cameraFar = 0, aspect = 0;
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    Matrix4x4f clipToWorld = Matrix4x4f::identity;
    Matrix4x4f cameraWorldToClip = Matrix4x4f::identity;
    Matrix4x4f implicitProjection = Matrix4x4f::identity;
    Matrix4x4f stereoWorldToClip[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    Vector3f up{0, 0, 0}, right{0, 0, 0}, forward{0, 0, 0};
    Vector3f eulerAngles{0, 0, 0};
    Vector3f velocity{0, 0, 0};
    float frustumWidth = 0;
    Plane shadowCullingPlanes[6] = {};
    Plane cameraCullingPlanes[6] = {};
    float planeValues[4] = {};
    float layerCullDistances[32] = {};
    int32_t layerCullSpherical = 0;
    uint32_t cullingMask = 0;
    int32_t cameraInstanceID = 0;
    int32_t reserved1 = 0;
    int32_t cameraType = 0;
    int32_t hasObliqueProjection = 0;
    int32_t projectionNotExplicit = 0;
    float minusOne = -1.0f;
    Matrix4x4f stereoCullingView = Matrix4x4f::identity;
    Matrix4x4f stereoCullingProjection = Matrix4x4f::identity;
    float stereoSeparation = 0;
};
