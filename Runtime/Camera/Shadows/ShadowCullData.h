#pragma once
// What shadow culling needs of one camera: its matrices, planes, position and projection, the
// caster-culling view-projection that ends at the shadow distance, the shadow sphere of stable
// fit and the layer distances. Made by the camera's cull, read by caster culling, the
// shadow-map jobs and the render loops' shadow fade; jobs only read it.
#include <cstdint>
#include "Runtime/BaseClasses/TagManager.h" // kLayerCount
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"

struct SceneCullingParameters;

struct ShadowCullData
{
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    Matrix4x4f inverseViewProjection = Matrix4x4f::identity;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    Matrix4x4f viewProjection = Matrix4x4f::identity;
    Matrix4x4f stereoEyeViewProjection[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f cameraProjection = Matrix4x4f::identity;
    Matrix4x4f shadowCullInverseViewProj = Matrix4x4f::identity;
    Matrix4x4f cullingMatrix = Matrix4x4f::identity;
    uint32_t cullingMask = ~0u;
    Vector3f position{0, 0, 0};
    Vector3f viewDirection{0, 0, 1};
    bool stereo = false;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    int32_t pixelWidth = 0, pixelHeight = 0;
    // The far plane's distance term without the far distance (the planar layer-cull base).
    float planeOffset = 0;
    Plane cameraPlanes[6];
    float farPlaneDistance = 0;
    Plane shadowCullPlanes[6];
    Vector3f shadowSphereCentre{0, 0, 0};
    float shadowSphereRadius = 0;
    float shadowSphereSqrRadius = 0;
    bool hasShadowSphere = false;
    float shadowDistance = 0;
    float projectionNear = 0.3f, projectionFar = 1000.0f;
    float nearClip = 0.3f, farClip = 1000.0f;
    float fieldOfView = 60.0f, aspect = 1.0f;
    float shadowCullFar = 0;
    float layerCullDistances[kLayerCount] = {};
    // Layer distances from the camera position, else from its far plane.
    bool useSphereCulling = false;
    bool perspectiveValid = true;
    // The camera projects by its settings (no explicit matrix).
    bool implicitProjection = true;
    Vector3f sphereCentre{0, 0, 0};
    int32_t replacementShader = 0;
    uint32_t replacementTagHash = 0;
    const SceneCullingParameters* sceneCullParameters = nullptr;
};

// What the camera's cull hands to SetupShadowCullData.
struct CameraCullingParameters
{
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    Matrix4x4f cullingMatrix = Matrix4x4f::identity;
    Matrix4x4f stereoEyeViewProjection[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Plane cullingPlanes[6];
    Plane shadowCullPlanes[6];
    float planeOffset = 0;
    uint32_t cullingMask = ~0u;
    Vector3f position{0, 0, 0};
    Vector3f viewDirection{0, 0, 1};
    bool stereo = false;
    bool orthographic = false;
    bool implicitProjection = true;
    float orthographicSize = 5.0f;
    int32_t pixelWidth = 0, pixelHeight = 0;
    float nearClip = 0.3f, farClip = 1000.0f;
    float projectionNear = 0.3f, projectionFar = 1000.0f;
    float fieldOfView = 60.0f, aspect = 1.0f;
    float layerCullDistances[kLayerCount] = {};
    bool layerCullSpherical = false;
};
