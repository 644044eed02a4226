#pragma once
// What the deferred and legacy-deferred loops share: the stencil layout of the G-buffer pass,
// the light-layer stencil channels, the draw keys that decide when a batch breaks, the object
// sort order, the device states of the light and probe volumes, and the camera-level values
// (ambient, shadow fade, the built-in deferred materials) both loops set up.
#include <cfloat>
#include <cstdint>
#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class BatchRenderer;
class Material;
class ShaderLabPass;
class SharedMaterialData;
class RenderTexture;
struct ActiveLights;
struct CullResults;
struct RenderNode;
struct ShaderStateContext;

enum DeferredStencilBits : uint32_t
{
    kStencilDeferredObject = 0x80,
    kStencilNotLightmapped = 0x40,
    kStencilLightVolume = 0x10,
    kStencilLightLayers = 0x0F,
    kStencilGBufferWriteMask = 0xCF,
};

// The light layers that some light leaves out, given stencil channels 3, 2, 1, 0 in increasing
// layer order; later layers get none.
struct LightLayerChannels
{
    uint32_t mask = 0;
    int32_t channels[32];
    int32_t count = 0;
};
void BuildLightLayerChannels(LightLayerChannels& channels, uint32_t mask);
// The channel bits of the layers a light's culling mask leaves out; 0 for a light of every layer.
uint32_t GetLightLayerStencilBits(uint32_t cullingMask, const LightLayerChannels& channels);
// Bit j: some light with a non-zero culling mask leaves layer j out.
uint32_t GetLayersExcludedByLights(const ActiveLights& lights);
// The G-buffer stencil reference of an object: covered, not lightmapped, its layer's channel.
uint32_t GetDeferredStencilReference(int32_t lightingMode, uint16_t lightmapIndex, uint32_t layer, const LightLayerChannels& channels);

// What one draw of a deferred or depth pass needs to apply a pass again.
struct DrawKey
{
    const void* material = nullptr;
    const void* pass = nullptr;
    uint32_t flags = 0; // sub-shader in bits 0-14, mirrored 15, LOD cross-fade 16, shadow receiving 17
    uint32_t lightmap = 0;
    uint32_t stencilReference = 0;
};
enum DrawKeyFlags : uint32_t
{
    kDrawKeyMirrored = 1u << 15,
    kDrawKeyLODFade = 1u << 16,
    kDrawKeyShadowReceiving = 1u << 17,
};
// 0 when the keys match, else the reason the batch ends (the batch renderer's codes).
int32_t CompareDrawKeys(const DrawKey& a, const DrawKey& b);
// As CompareDrawKeys, then 8 for different light-layer stencil bits, 1 for other stencil bits.
int32_t CompareDeferredDrawKeys(const DrawKey& a, const DrawKey& b);
DrawKey MakeNodeDrawKey(const void* material, const void* pass, int32_t subShader, const RenderNode& node, uint32_t stencilReference);
// The keys of one pass walk: Advance gives why the batch breaks before `key`, 0 when it goes on.
struct DrawKeyRun
{
    DrawKey last;
    bool started = false;
    int32_t Advance(const DrawKey& key, bool compareStencil);
};
// Ends the batch for a new key and sets what every deferred pass sets per key: the LOD
// cross-fade keyword and the winding.
void BeginDrawKey(BatchRenderer& batch, ShaderStateContext& passContext, int32_t reason, const DrawKey& key);
// The pass has the light mode and the material leaves it on.
bool IsEnabledPassOfLightMode(const SharedMaterialData& material, const ShaderLabPass& pass, int32_t lightMode);
// The render's light probes and the scene's ambient probe, as the passes' SH writers read them.
ForwardLightProbes GetDeferredLightProbes(const SharedRendererScene* scene);
// The camera's pixel size, at least 1 x 1.
RectInt DeferredCameraSize(Camera& camera);
// Binds the texture to the global property with scale (1, 1) and offset (0, 0); nothing for null.
void BindDeferredTexture(ShaderStateContext& passContext, const char* name, RenderTexture* texture);
// "_CameraDepthTexture" and "_LastCameraDepthTexture": the resolved copy where there is one (the
// lights keep the depth surface bound, so they must not sample it), else the camera target's own
// depth texture when its depth is sampled.
void BindDeferredDepthSource(ShaderStateContext& passContext, RenderTexture* cameraTarget, RenderTexture* resolved);

// The opaque order of both deferred paths; the legacy path breaks the last ties by the node's
// sorting word, larger first.
struct DeferredSortOrder
{
    const RenderNode* nodes = nullptr;
    bool frontToBack = false;
    bool legacyTieBreak = false;
    bool operator()(const RenderObjectData& a, const RenderObjectData& b) const;
};
// The camera's opaque sort mode 1, or 0 on a device without hidden-surface removal.
bool UseFrontToBackSort(int32_t opaqueSortMode);

// Device state descriptions of the light, reflection and G-buffer passes.
GfxStencilState GBufferStencilDescription();
GfxStencilState DisabledStencilDescription();
// The stencil that lights covered pixels; `volumeBit` after a marking pass.
GfxStencilState LightStencilDescription(uint32_t readMask, bool afterMarking);
GfxStencilState MarkingStencilDescription(bool excludesLayers);
GfxBlendState MarkingBlendDescription();
GfxBlendState DefaultBlendDescription();
GfxRasterState VolumeRasterDescription(int32_t cullMode);
GfxDepthState VolumeDepthDescription(int32_t compare);
enum : int32_t
{
    kCompareNever = 1,
    kCompareLess = 2,
    kCompareEqual = 3,
    kCompareLessEqual = 4,
    kCompareGreater = 5,
    kCompareNotEqual = 6,
    kCompareAlways = 8,
    kStencilKeep = 0,
    kStencilZero = 1,
    kStencilReplace = 2,
    kStencilInvert = 5,
};

// An empty box has minimum +infinity and maximum -infinity.
struct ReceiverBounds
{
    float min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool IsEmpty() const;
    void Grow(const Vector3f& lo, const Vector3f& hi);
    // By 0.01 on every side unless empty.
    void Pad();
    void Get(float out[6]) const;
};
// A node receives shadows and lies, seen along the view, within the shadow distance.
bool IsDeferredShadowReceiver(const RenderNode& node, const RenderObjectData& object, const Vector3f& viewDirection, float shadowDistance);

// The material of a built-in deferred shader setting with at least `minPasses` passes; one
// engine material per setting, remade when the shader changes. `enabled` is false when the
// setting's mode is 0.
Material* GetBuiltinDeferredMaterial(int32_t kind, int32_t minPasses, bool* enabled = nullptr);
// "vexal_Ambient" from the render settings' ambient sky colour, linear in linear colour space.
Vector4f DeferredAmbient(const Vector4f& skyColor, bool linear);
void SetDeferredAmbient();
// "vexal_ShadowFadeCenterAndType" and the four fade values of the cull's shadow distance.
void SetupDeferredShadowFade(const CullResults& results, Camera& camera, Vector4f& lightmapFade);

// Built-in indices the deferred passes write.
enum DeferredBuiltin : int32_t
{
    kDeferredVecAmbient = 44,
    kDeferredVecLightmapFade = 45,
    kDeferredVecLightPositionRange = 42,
    kDeferredVecLightProjectionParams = 43,
    kDeferredVecShadowOffsets0 = 48,
    kDeferredVecLightShadowData = 52,
    kDeferredVecShadowFadeCenterAndType = 62,
    kDeferredVecSpecCube0BoxMax = 101,
    kDeferredVecSpecCube0BoxMin = 102,
    kDeferredVecSpecCube0ProbePosition = 103,
    kDeferredVecSpecCube1ProbePosition = 107,
    kDeferredMatWorldToShadow0 = 6,
    kDeferredMatWorldToLight = 15,
};
enum : int32_t
{
    kKeywordStereoCubemapRender = 31,
};

// Makes the colour surfaces (null for the back buffer's) active with a depth surface.
void SetDeferredTargets(int32_t count, RenderTexture* const* colors, RenderSurfaceBase* depth, uint32_t flags);
// The texture's colour surface, made first; null (the back buffer) for none.
RenderSurfaceBase* DeferredColorSurface(RenderTexture* texture);
// The camera target's depth surface (null: the back buffer's).
RenderSurfaceBase* CameraDepthSurface(Camera& camera);
