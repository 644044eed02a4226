#pragma once
// A camera's light culling: the lights of the light manager it can see are gathered on the main
// thread, tested against the culling planes with a fade band on jobs (screen rectangles only
// for lights that pass), and turned into ActiveLight records with the main directional light
// first. Installed into the cull step's light slot.
#include <cstdint>
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

struct CullResults;
struct SceneCullingParameters;
class Light;

struct LightCullingContext
{
    uint32_t cullingMask = ~0u;
    Vector3f position{0, 0, 0};
    Vector3f viewDirection{0, 0, -1};
    bool stereo = false;
    Matrix4x4f viewProjection = Matrix4x4f::identity;
    Matrix4x4f eyeViewProjection[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    bool fullViewportRects = false;
    float shadowDistance = 0;
    float nearDistance = 0.3f;
    float farDistance = 1000.0f;
    bool hasShadowSphere = false;
    Vector3f shadowSphereCentre{0, 0, 0};
    float shadowSphereRadius = 0;
    uint64_t sceneCullingMask = ~uint64_t(0);
};

// The lights of one gathering; every data pointer holds one reference until destruction.
struct GatheredLights
{
    GatheredLights() = default;
    ~GatheredLights();
    GatheredLights(const GatheredLights&) = delete;
    GatheredLights& operator=(const GatheredLights&) = delete;

    dynamic_array<SharedLightData*> directional{kMemTempJobAlloc};
    dynamic_array<Vector4f> spheres{kMemTempJobAlloc}; // centre, radius
    dynamic_array<SharedLightData*> lightData{kMemTempJobAlloc};
    dynamic_array<uint8_t> shadowBytes{kMemTempJobAlloc};
    // The extra-lights callbacks' spot (0) and point (1) records, each holding a reference.
    dynamic_array<ActiveLight> extra[2] = {dynamic_array<ActiveLight>(kMemTempJobAlloc), dynamic_array<ActiveLight>(kMemTempJobAlloc)};
};

// The culling job's results, indices into the gathered spot and point lights.
struct LightCullingOutput
{
    dynamic_array<int32_t> visible{kMemTempJobAlloc};
    dynamic_array<int32_t> faded{kMemTempJobAlloc};
    dynamic_array<float> fades{kMemTempJobAlloc};
    // Per gathered light: two rectangles and the mask of eyes it is on screen for.
    dynamic_array<Rectf> screenRects{kMemTempJobAlloc};
    dynamic_array<uint8_t> eyeMasks{kMemTempJobAlloc};
};

enum
{
    kMinimumLightsPerCullJob = 16,
};

// The camera's view plane and what the records need beside it.
struct CameraPlane
{
    Vector3f normal{0, 0, -1};
    float distance = 0;
    float farDistance = 0;
    bool shadowsReachPastNear = false;
    uint32_t cullingMask = ~0u;
};

namespace LightCulling
{
CameraPlane GetCameraPlane(const LightCullingContext& context);
bool IsLightCullable(const SharedLightData& light, uint32_t cullingMask);
// The manager's lights the cull sees: cullable for its layers and in one of its scenes.
void GatherLights(const LightCullingContext& context, GatheredLights& out);
// Asks the extra-lights callbacks (main thread) for the spot and point lights this cull sees.
void GatherProviderLights(const CullResults& results, const LightCullingContext& context, GatheredLights& out);
// Whether a spot or point light reaches the camera: inside the culling planes and on screen for
// an eye. When it does, `out` is its on-screen record, without a reference of its own.
bool ComputeLightVisibility(SharedLightData& light, const Plane* planes, int32_t planeCount, const LightCullingContext& context, ActiveLight& out);
// Nothing when there are no spot or point lights.
void ScheduleCullJob(JobFence& fence, JobFence dependency, const Plane* planes, int32_t planeCount, const GatheredLights& lights,
                     const LightCullingContext& context, LightCullingOutput& out);
int32_t FindMainLight(SharedLightData* const* directional, int32_t count);
void SetupDirectionalLights(const GatheredLights& lights, ActiveLights& out);
void SetupSpotAndPointLights(const GatheredLights& lights, const LightCullingOutput& culled, const LightCullingContext& context,
                             ActiveLights& out);
// Screen rectangle of a spot or point light for one view-projection; empty (all 0) off screen.
Rectf ComputeScreenRect(const SharedLightData& light, const Matrix4x4f& viewProjection);
// The lights of the manager of type directional (among those cullable with all layers when
// asked) whose game object's scene mask meets the given one, and the main one among them.
Light* FindSceneMainLight(bool onlyCullable, uint64_t sceneCullingMask);
} // namespace LightCulling

// The context of a cull from its parameters and the quality settings' shadow distance.
LightCullingContext MakeLightCullingContext(const SceneCullingParameters& parameters);
// The cull step's light slot: gathers the lights and fills the directional records, schedules
// the visibility jobs, the directional casters' culling (its slot) and, after both, the job that
// adds the spot and point records and starts their casters' culling: results.activeLights is
// complete once results.lightListFence is done.
void CullSceneLights(CullResults& results);
void InstallLightCulling();
void UninstallLightCulling();
