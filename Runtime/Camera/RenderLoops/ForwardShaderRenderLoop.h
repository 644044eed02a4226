#pragma once
// The forward loop: for each object of a list it picks the sub-shader and the passes to draw,
// builds the object's light block, sorts one item per pass on a job, and draws the items in
// order through the batcher, applying a pass once for a run of items that share all pass state.
#include <cfloat>
#include <cstdint>
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPasses.h"
#include "Runtime/Camera/RenderLoops/RenderObjectSort.h"
#include "Runtime/Camera/RenderLoops/RenderPassJobs.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/GrabPass.h"
#include "Runtime/Utilities/DynamicArray.h"

class SharedMaterialData;

enum ForwardItemFlags : uint32_t
{
    kForwardItemLightModeShift = 8, // bits 8-15
    kForwardItemMultiPass = 1u << 25,
    kForwardItemGrabPass = 1u << 26,
};

enum ForwardLoopFlags : uint8_t
{
    kForwardLoopShadows = 1 << 0,
    kForwardLoopDynamicBatching = 1 << 1,
    kForwardLoopInstancing = 1 << 2,
    kForwardLoopSoftShadows = 1 << 3,
    kForwardLoopOneRange = 1 << 4,
};

// What the forward loop reads of the scene's render settings: their ambient push, ambient probe
// and spot cookie (light probes come with the camera's snapshot). The render settings install
// it; without it the ambient is black.
class IForwardEnvironment
{
public:
    virtual ~IForwardEnvironment() = default;
    virtual void SetupAmbient() = 0;
    virtual void GetAmbientProbe(SphericalHarmonicsL2& out) = 0;
    virtual const TextureBindingRecord* GetDefaultSpotCookie() = 0;
};
// Null until the environment's start-up node has run.
IForwardEnvironment* GetForwardEnvironment();

// One shadowed light of the pass, with the bounds of the objects that receive its shadow.
struct ForwardShadowLight
{
    const ActiveLight* light = nullptr;
    TextureID shadowMap{0};
    int32_t width = 0, height = 0;
    Matrix4x4f worldToShadow = Matrix4x4f::identity;
    // The map is the light's screen-space shadow mask, sampled with SHADOWS_SCREEN.
    bool screenSpace = false;
    MinMaxAABB receivers{Vector3f(FLT_MAX, FLT_MAX, FLT_MAX), Vector3f(-FLT_MAX, -FLT_MAX, -FLT_MAX)};
};

// The shadow maps of the forward loop's shadowed lights, from the camera's shadow cache or
// rendered for the receivers. Without it, or when it gives no map, the light draws unshadowed.
class IForwardShadowMaps
{
public:
    virtual ~IForwardShadowMaps() = default;
    // Fills the map, its size and the light's world-to-shadow matrix; false for none.
    virtual bool RenderLightShadow(RenderLoopContext& context, CullResults& results, ForwardShadowLight& light) = 0;
    // After the pass: what it took for the maps goes back.
    virtual void ReleaseShadowResources(RenderLoopContext& context) = 0;
};
// The shadow-map code's, null while the render loops are not started.
IForwardShadowMaps* GetForwardShadowMaps();

// Grows the light's receiver bounds, adding the light when it has no entry yet; a light that
// is not directional is not added for bounds wholly beyond its reach seen from the camera.
void AddShadowReceiverBounds(const AABB& bounds, const ActiveLight& light, const Vector3f& cameraPosition, const Vector3f& viewDirection,
                             float shadowDistance, dynamic_array<ForwardShadowLight>& shadowLights);
// The receiver constants of a shadowed light; false without a shadow map.
bool SetupShadowReceiverConstants(const ActiveLight& light, const ForwardShadowLight& shadow, ShaderStateContext& passContext);

class ForwardShaderRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    ForwardShaderRenderLoop();
    RenderLoopContext* context = nullptr;
    CullResults* cullResults = nullptr;
    const ActiveLight* mainLight = nullptr;
    const TextureBindingRecord* defaultSpotCookie = nullptr;
    const TextureBindingRecord* defaultAttenuation = nullptr;
    dynamic_array<RenderObjectData> records{kMemTempJobAlloc};
    dynamic_array<uint32_t> lightBlockOffsets{kMemTempJobAlloc};
    dynamic_array<uint8_t> lightBlocks{kMemTempJobAlloc};
    dynamic_array<ForwardPassItem> items{kMemTempJobAlloc};
    dynamic_array<int16_t> itemQueues{kMemTempJobAlloc};
    TextureBindingRecord attenuation{};
    // The main light's shadow, the other shadowed lights, and per record whether it receives
    // the main light's shadow.
    ForwardShadowLight mainShadow;
    dynamic_array<ForwardShadowLight> shadowLights{kMemTempJobAlloc};
    dynamic_array<uint8_t> receivesMainShadow{kMemTempJobAlloc};
    int32_t shadowProjection = 1;
    // Taken while the items are built. The draw job marks the copies; a loop holding a grab
    // runs as one range, so only one job touches it.
    mutable GrabPassList grabPasses;
    // The pass's queue range: [0, 2501) opaque, [2501, 5000) transparent; the queue-callback
    // nodes in it run between the items.
    int32_t firstQueue = 0;
    int32_t queueEnd = 2501;
    bool hasProbePositions = false;
    uint8_t flags = 0;

    const ForwardLightsBlock& GetLightBlock(int32_t record) const
    {
        return *reinterpret_cast<const ForwardLightsBlock*>(lightBlocks.data() + lightBlockOffsets[size_t(record)]);
    }
};

// The pass filter: soft vegetation, the vertex-lit or forward light modes, and the material's
// disabled passes.
bool ShouldRenderForwardPass(bool softVegetation, uint32_t passOptions, int32_t lightMode, bool lightmapped, bool vertexLit,
                             bool hasAdditionalPixelLights, const SharedMaterialData* material);

// Builds the pass over the objects and draws it (the forward entry of the pass table).
void RenderForwardObjects(RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& objects,
                          const ForwardPassOptions& options);
// The items and light blocks of the objects, before sorting; exposed for the tests.
// With `shadows`, the receivers of each shadowed light are gathered as well.
void BuildForwardItems(ForwardShaderRenderLoop& loop, int32_t renderingPath, int32_t pixelLightCount, bool shadows = false, bool localShadows = false);

void InstallForwardRenderLoop();
void UninstallForwardRenderLoop();
