#pragma once
// Renders a probe through the hidden probes camera: the camera set up from the probe, the
// faces of a mask drawn into texture 1 of the probe's working pair, and the mip filtering of
// the pair. The cube-map rendering, filtering and blending of cameras are reached through
// their slot.
#include <cstdint>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Utilities/Slot.h"

class ReflectionProbe;
class RenderTexture;
class Texture;
struct ReflectionProbeRenderState;

class IReflectionProbeCubemaps
{
public:
    virtual ~IReflectionProbeCubemaps() = default;
    // The camera's view into the faces of the mask of a cube render texture; true when rendered.
    virtual bool RenderToCubemap(Camera& camera, RenderTexture& target, int32_t faceMask, CubemapFaceHook* hook, void* hookData) = 0;
    // Convolves the mips first..last (-1: up to the last) of `source`, with `partner` as scratch.
    virtual void FilterCubemapMips(RenderTexture& source, RenderTexture& partner, int32_t mode, int32_t faceMask, int32_t firstMip, int32_t lastMip,
                                   bool finalPass) = 0;
    // destination = lerp(b, a, factor) for every face and mip; `b` may be null.
    virtual void CubemapBlend(Texture& a, Texture* b, RenderTexture& destination, float factor) = 0;
    // Renders the camera once into its target (card probes).
    virtual void RenderCamera(Camera& camera, int32_t renderFlags) = 0;
};
extern Slot<IReflectionProbeCubemaps> gReflectionProbeCubemaps;

// How deep probe renders are nested right now.
int32_t GetReflectionProbeRenderDepth();

void RenderProbeFaces(ReflectionProbeRenderState& state, ReflectionProbe* probe, int32_t faceMask, bool occlusionCulling);
void RenderProbeCube(ReflectionProbe* probe, RenderTexture& target, int32_t faceMask, bool occlusionCulling);
void RenderProbeCard(ReflectionProbe& probe, RenderTexture& target, bool occlusionCulling);
void FilterProbeMips(ReflectionProbeRenderState& state, int32_t mode, int32_t faceMask, int32_t firstMip, int32_t lastMip, bool finalPass);
