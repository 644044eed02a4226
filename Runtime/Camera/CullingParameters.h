#pragma once
// What one cull reads and writes: the index lists of visible nodes, the renderer lists handed
// to culling, the LOD data of the LOD group managers and the scene culling parameters a
// camera fills.
#include <cstdint>
#include "Runtime/BaseClasses/TagManager.h" // kLayerCount
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"

struct SceneNode;

// Node indices into one renderer list; culling writes them in place.
struct IndexList
{
    int32_t* indices = nullptr;
    int32_t size = 0;
    int32_t reservedSize = 0;

    IndexList() = default;
    IndexList(int32_t* storage, int32_t count, int32_t reserved) : indices(storage), size(count), reservedSize(reserved) {}
    int32_t& operator[](int32_t i) { return indices[i]; }
    const int32_t& operator[](int32_t i) const { return indices[i]; }
};
typedef IndexList VisibleIndexList;

// One renderer list of the culling input: parallel boxes and nodes.
struct RendererCullData
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    int32_t count = 0;
};

// The main stage's mask: every scene's unless a scene is given one of its own.
constexpr uint64_t kDefaultSceneCullingMask = uint64_t(1) << 63;

enum RendererList : int32_t
{
    kStaticRenderers = 0,
    kDynamicRenderers = 1,
    kSceneIntermediateRenderers = 2,
    kCameraIntermediateRenderers = 3,
    kTerrainRenderers0 = 4,
    kTerrainRenderers1 = 5,
    kRendererListCount = 6,
};

// A LOD group manager's state for one camera, indexed by LOD group.
struct LODDataArray
{
    const uint8_t* activeLODMask = nullptr;
    const float* lodFade = nullptr;
    int32_t count = 0;
};

struct LODParameters
{
    Vector3f cameraPosition{0, 0, 0};
    float fieldOfView = 0;
    bool orthographic = false;
    float orthoSize = 0;
    int32_t cameraPixelHeight = 0;
};

enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

enum
{
    kMaxCullingPlanes = 10,
    kFarCullingPlane = 5,
};

// Called for each renderer list after the built-in tests, with the list's kept indices.
typedef void CustomCullCallback(const RendererCullData& list, IndexList& visible, void* userData);

struct SceneCullingParameters
{
    LODParameters lodParameters;
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = ~0u;
    uint64_t sceneMask = ~uint64_t(0);
    uint64_t secondSceneMask = 0;
    int32_t resetWord = 0;
    // Planar: per layer the far plane's distance term moved to the layer distance.
    // Spherical: the layer distances themselves, 0 for no limit.
    float layerCullDistances[kLayerCount] = {};
    int32_t layerCullMode = kLayerCullNone;
    Matrix4x4f cullingMatrix = Matrix4x4f::identity;
    Vector3f layerCullCentre{0, 0, 0};
    RendererCullData renderers[kRendererListCount];
    const LODDataArray* lodDataArrays = nullptr;
    CustomCullCallback* customCullCallback = nullptr;
    void* customCullUserData = nullptr;
    bool useOcclusionCulling = false;
    bool cullReflectionProbes = false;
    bool stereo = false;
    bool useLightProbes = false;
    bool cullLights = false;
    bool realtimeLightmaps = false;
    int32_t renderingPath = 1;
    uint16_t optionWord = 0;
    // Handed through unchanged from the cull request.
    void* extraPointer = nullptr;
    uint64_t extraWord = 0;
    uint32_t lightCullingMask = ~0u;

    // The caller passes at most kMaxCullingPlanes planes.
    void SetPlanes(const LODParameters& lod, uint32_t mask, uint64_t scenes, const Plane* planes, int32_t count);
};
