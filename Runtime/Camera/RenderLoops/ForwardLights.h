#pragma once
// A forward-rendered object's lights for one pass, chosen from its scored light list: the main
// directional light, the per-pixel lights (one add pass each), up to four vertex lights, the
// rest folded into its spherical-harmonics lighting, with the two cross-fades that hide a light
// changing class and one baked-occlusion factor per chosen light.
#include <cstdint>
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/NodeLightLists.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/TestHook.h"

struct LightProbeContext;
struct RenderNode;
class ShaderPropertySheet;

// The fixed part; P + V light pointers and then P + V occlusion floats follow it in the buffer.
struct ForwardLightsBlock
{
    Vector4f shVectors[SphericalHarmonicsL2::kShaderConstantCount];
    int32_t lightingMode;
    const ActiveLight* mainLight;
    float mainLightOcclusion;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    float pixelToVertexFade;
    float vertexToSHFade;

    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
    const float* GetOcclusion() const { return reinterpret_cast<const float*>(GetLights() + pixelLightCount + vertexLightCount); }
    // Rounded up so that the next block's pointers stay aligned.
    size_t GetTotalSize() const
    {
        const size_t size = sizeof(ForwardLightsBlock) + size_t(pixelLightCount + vertexLightCount) * (sizeof(void*) + sizeof(float));
        return (size + alignof(ForwardLightsBlock) - 1) & ~(alignof(ForwardLightsBlock) - 1);
    }
};

enum ForwardLightFlags : uint8_t
{
    kForwardLightmapped = 1 << 0,
    kForwardVertexLitPass = 1 << 1,
    kForwardLightingModeShift = 2, // bits 2-4
    kForwardNoPixelLights = 1 << 5,
    kForwardNoLights = 1 << 6,
};

// The render's light probes as the selection reads them.
struct ForwardLightProbes
{
    const LightProbeContext* context = nullptr;
    SphericalHarmonicsL2 ambientProbe{}; // none until the render sets the scene's
    bool hasTetrahedra = false;
};

struct ForwardLightSettings
{
    uint8_t flags = 0;
    int32_t maxPixelLights = 4;
    ForwardLightProbes probes;
};

// The light-probe sampling the selection asks for (without it blended probes add nothing and
// probe occlusion is 1).
class IForwardLightProbeSampling
{
public:
    virtual ~IForwardLightProbeSampling() = default;
    virtual void InterpolateProbes(const ForwardLightProbes& probes, const RenderNode& node, int32_t lightingMode, SphericalHarmonicsL2& inOut) = 0;
    virtual float GetLightOcclusion(const ForwardLightProbes& probes, const RenderNode& node, int32_t occlusionLightIndex) = 0;
};
// The render's light-probe context's sampling, or the tests' stand-in (none: null).
IForwardLightProbeSampling* GetForwardLightProbeSampling();
extern TestHook<IForwardLightProbeSampling> gForwardLightProbeSamplingHook;

// A proxy-volume record as the forward loop's lookup gives it.
struct ForwardProxyVolumeRecord
{
    bool probeFallback = true;
};

void BuildForwardLightsBlock(dynamic_array<uint8_t>& buffer, const LightListEntry* slice, int32_t count, const ActiveLights& lights,
                             const RenderNode& node, const ShaderPropertySheet* customProperties, bool dropSecondGroup,
                             const ForwardLightSettings& settings, float shadowFade, const ForwardProxyVolumeRecord* proxyVolumes);
void AddLightToSH(const AABB& bounds, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight);
