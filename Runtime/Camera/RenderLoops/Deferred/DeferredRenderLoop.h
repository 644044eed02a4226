#pragma once
// Deferred shading of one camera's opaque objects: their surfaces go into the G-buffer in one
// geometry pass split into device jobs, reflections and every visible light are then applied
// per pixel, and the lit result lands in the camera target. What cannot draw deferred goes
// back to the driver for forward drawing.
#include <cstdint>
#include "Runtime/Camera/RenderLoops/Deferred/DeferredCommon.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPasses.h"
#include "Runtime/Camera/RenderLoops/RenderPassJobs.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/DynamicArray.h"

class RenderTexture;
struct DeviceStencilState;

enum DeferredLoopFlags : uint8_t
{
    kDeferredLoopReflections = 1 << 0,
    kDeferredLoopDynamicBatching = 1 << 1,
};

enum : int32_t
{
    kMaxGBufferTargets = 5,
    kGBufferFirstTemporary = 10,
    kGBufferShadowMaskTemporary = 16,
    kDeferredDepthTemporary = 5,
    kDeferredReflectionsTemporary = 14,
};

class DeferredRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    DeferredRenderLoop();
    RenderLoopContext* context = nullptr;
    dynamic_array<RenderObjectData> objects{kMemTempJobAlloc};
    // Per entry of objectOrder; bit 0: drawn forward.
    dynamic_array<uint8_t> forwardFlags{kMemTempJobAlloc};
    ReceiverBounds receiverBounds;
    uint8_t forwardReceivesShadows = 0;
    dynamic_array<RenderObjectData>* forwardObjects = nullptr;
    dynamic_array<uint32_t> objectOrder{kMemTempJobAlloc};
    LightLayerChannels layerChannels;
    Vector4f lightmapDecodeValues{1, 1, 0, 0};
    Vector4f realtimeLightmapDecodeValues{1, 1, 0, 0};
    uint8_t flags = kDeferredLoopDynamicBatching;
};

class DeferredRenderLoopScratch : public RangedPassScratch
{
public:
    using RangedPassScratch::RangedPassScratch;
    const DeviceStencilState* stencilState = nullptr;
    // 0 none; 1 the shadow mask goes into target 4; 2 objects that need one draw forward.
    int32_t shadowMaskMode = 0;
    uint8_t mainLightBaked = 0;
};

// What the loop leaves for the lights and the final pass.
struct DeferredGBuffer
{
    RenderTexture* targets[kMaxGBufferTargets] = {};
    int32_t count = 0;
    bool hdr = false;
};

// The whole loop; the outputs as the driver expects them.
void DoDeferredRenderLoop(RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& opaque,
                          dynamic_array<RenderObjectData>& forwardObjects, DeferredPassOutput& output);
void RenderDeferredGBuffer(DeferredRenderLoop& loop, DeferredGBuffer& gbuffer, JobFence& classifyFence, const DeferredRenderLoopScratch& main,
                           RenderSurfaceBase* depthOverride);
void DeferredGBufferJob(GfxDeviceAsyncCommandArgScratch* scratch, const void* loop);
// Sorts `objects` and fills the forward list, the flags, the receiver bounds and the channels.
void ClassifyDeferredObjects(DeferredRenderLoop& loop, const DeferredRenderLoopScratch& main, uint32_t excludedLayers);
void DeferredFinalPass(DeferredRenderLoop& loop, RenderTexture* lightBuffer, RenderSurfaceBase* depthOverride);
// The "Deferred Depth" copy on the OpenGL ES 3 and desktop GL levels; null elsewhere.
RenderTexture* ResolveDeferredDepth(GfxDevice& device, Camera& camera);
// Temporary `type` of the current camera stack.
RenderTexture* CreateDeferredTemporary(int32_t type, const char* name, int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                       int32_t readWrite, uint32_t flags);

void InstallDeferredRenderLoops();
void UninstallDeferredRenderLoops();
