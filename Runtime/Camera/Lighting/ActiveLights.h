#pragma once
// What light culling leaves for one camera: a record per light that reaches the view (each
// holding a reference to the light's data) and the counts that split the records into
// consecutive ranges: directional lights (the main light first), on-screen spot and point
// lights, then the off-screen spot and point lights kept for their fade.
#include <cstdint>
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Transform/RectTransform.h" // Rectf
#include "Runtime/Utilities/DynamicArray.h"

struct ActiveLight
{
    SharedLightData* lightData = nullptr; // one reference held
    LightBakingOutput bakingOutput;
    int32_t shadowIndex = -1;
    bool castsShadows = false;
    bool visibleOnScreen = false;
    int32_t effectiveBakeType = 0;
    uint32_t cullingMask = ~0u;
    bool intersectsNear = false;
    bool intersectsFar = false;
    AABB bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    Rectf screenRects[2] = {};
    bool twoEyes = false;
    bool hasCookie = false;
    LightCookieDescription cookie;
    int32_t renderMode = kLightRenderAuto;
    int32_t lightType = kLightPoint;
    Vector4f boundingSphere{0, 0, 0, 0};
    Vector3f position{0, 0, 0};
    float range = 0;
    float importance = 0;
    bool offScreen = false;
    // The colour multiplier: 1 for lights taken whole, less in the fade band.
    float fade = 1.0f;
};

enum ActiveLightRange : int32_t
{
    kDirectionalLights = 0,
    kOnscreenSpotLights,
    kOnscreenPointLights,
    kOffscreenSpotLights,
    kOffscreenPointLights,
    kActiveLightRangeCount,
};

struct ActiveLights
{
    ActiveLights() = default;
    ~ActiveLights() { Clear(); }
    ActiveLights(const ActiveLights&) = delete;
    ActiveLights& operator=(const ActiveLights&) = delete;

    // Drops every record's reference.
    void Clear();
    // A copy of every record, with its own references.
    void CopyFrom(const ActiveLights& other);
    int32_t RangeStart(int32_t range) const;

    dynamic_array<ActiveLight> lights{kMemTempJobAlloc};
    bool hasMainLight = false;
    int32_t counts[kActiveLightRangeCount] = {};
    bool hasDirectionalShadows = false;
    bool hasMixedDirectionalSubtractive = false;
    bool hasMixedLocalSubtractive = false;
};

struct CullResults;
struct LightCullingContext;

// What extra-light providers append to: records of one light type that the camera sees; the
// culling takes a reference of its own on each. The cull being run, for the providers' tests.
struct ExtraLightOutput
{
    dynamic_array<ActiveLight> lights{kMemTempAlloc};
    const CullResults* results = nullptr;
    const LightCullingContext* context = nullptr;
};

// intensity x (0.3 r + 0.59 g + 0.11 b) of the light's colour.
float LightImportance(const SharedLightData& light);
