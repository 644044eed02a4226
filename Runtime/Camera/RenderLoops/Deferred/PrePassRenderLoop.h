#pragma once
// Legacy deferred lighting (a light pre-pass) on the main thread: the objects' normals and
// specular power go into "Deferred NormalsSpec", every light accumulates into a light buffer
// with the deferred light geometry, and the objects are drawn again reading that buffer.
#include <cstdint>
#include "Runtime/Camera/RenderLoops/Deferred/DeferredCommon.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPasses.h"
#include "Runtime/Utilities/DynamicArray.h"

class RenderTexture;
struct ShadowPreparationList;

enum : int32_t
{
    kBasePassDepthTemporary = 6,
    kNormalsSpecTemporary = 7,
    kLightBufferTemporary = 8,
    kFakeLightBufferSize = 16,
};

struct PrePassRenderLoop
{
    RenderLoopContext* context = nullptr;
    dynamic_array<RenderObjectData> objects{kMemTempAlloc};
    dynamic_array<uint32_t> objectOrder{kMemTempAlloc};
    LightLayerChannels layerChannels;
    ReceiverBounds receiverBounds;
    uint8_t forwardReceivesShadows = 0;
    bool hdr = false;
};

void DoPrePassRenderLoop(RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& opaque,
                         dynamic_array<RenderObjectData>& forwardObjects, DeferredPassOutput& output);
RenderTexture* RenderPrePassBase(PrePassRenderLoop& loop, dynamic_array<RenderObjectData>& forwardObjects);
// The base pass again into a depth target of its own, for devices whose normals target cannot
// share the camera depth as a texture.
RenderTexture* RenderPrePassBaseDepth(PrePassRenderLoop& loop);
// The light buffer the final pass reads: the accumulated one, the 16 x 16 stand-in when no light
// drew, null without the lighting shader. The lights' shadow maps were prepared by the caller.
RenderTexture* RenderPrePassLighting(PrePassRenderLoop& loop, ShadowPreparationList& lights, RenderTexture* normalsSpec, RenderTexture* depthTexture,
                                     const Vector4f& lightmapFade);
void RenderPrePassFinal(PrePassRenderLoop& loop, RenderTexture* lightBuffer);
// The neutral light value: 0 where lights add (HDR), 1 where they multiply.
float PrePassLightBufferNeutral(bool hdr);
