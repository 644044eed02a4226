#pragma once
// The lights of a deferred camera render, drawn into the light buffer: per light its shader
// values and shadow map, then one pass of the lighting material over exactly the pixels the
// light reaches - a screen quad within the light's rectangle for directional lights and for
// volumes that cut both clip planes, else a sphere or pyramid volume, with a stencil test that
// leaves out background, baked and excluded-layer pixels and, from outside the volume, a
// two-sided marking pass that keeps only pixels inside it. The screen-rectangle quads serve
// the reflection pass too.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Camera/RenderLoops/ScreenRectQuad.h"
#include "Runtime/Transform/RectTransform.h"

class Camera;
class GfxDevice;
class Material;
class RenderTexture;
struct ActiveLight;
struct LightLayerChannels;
struct RenderLoopContext;
struct RenderSurfaceBase;
struct ShaderStateContext;
struct ShadowPreparation;
struct ShadowPreparationList;
struct DeviceStencilState;

// What every light of one light pass is drawn with.
struct DeferredLightPass
{
    RenderLoopContext* context = nullptr;
    Material* material = nullptr;
    // The legacy path picks its pass by HDR and leaves the blend factors to the pass.
    bool legacy = false;
    bool hdr = false;
    RenderTexture* lightBuffer = nullptr; // null: the camera target
    RenderSurfaceBase* depth = nullptr;   // null: the camera target's
    Vector4f lightmapFade{0, 0, 0, 0};
    const LightLayerChannels* layerChannels = nullptr;
    bool forwardReceivesShadows = false;
    ShaderStateContext* passContext = nullptr;
    int32_t qualityShadows = 0;
    int32_t shadowProjection = 1;
    int32_t shadowmaskMode = 0;
    bool userBackfaceMode = false;
    const DeviceStencilState* disabledStencil = nullptr;
    // Called before the first light draws (the legacy path makes its light buffer there).
    void (*beforeFirstLight)(DeferredLightPass& pass) = nullptr;
    void* user = nullptr;
    bool anyLightDrawn = false;
};

// Camera events 6 and 7 around every entry of the list, then the main light.
void RenderDeferredLights(DeferredLightPass& pass, const ShadowPreparationList& lights);
void RenderDeferredLight(DeferredLightPass& pass, const ShadowPreparation& entry);

// Applies the stencil-write material's marking pass with the marking states; the pass's
// channels (~0u when it failed).
uint32_t BeginLightVolumeMarking(GfxDevice& device, ShaderStateContext& passContext, uint32_t excludedBits, uint32_t baseReference);
void EndLightVolumeMarking(GfxDevice& device);
void DrawLightGeometry(GfxDevice& device, Camera& camera, const ActiveLight& light, bool asQuad, uint32_t channels);
void EnsureLightVolumeMeshes();
// The instance IDs of the sphere, low sphere and pyramid volumes (0 when missing).
void GetLightVolumeMeshes(int32_t out[3]);
// "_LightTexture0": the light's cookie, else the render settings' spot cookie.
void SetLightCookieTexture(const ActiveLight& light, ShaderStateContext& passContext);
// The light's "vexal_WorldToLight" by type; area lights leave it.
bool DeferredWorldToLight(const ActiveLight& light, Matrix4x4f& out);
