// The forward light selection's light-probe sampling: a node's blended probes and the baked
// occlusion of its lights, through the render's light-probe context.
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/RenderLoops/ForwardLights.h"

namespace
{
class ForwardProbeSampling : public IForwardLightProbeSampling
{
public:
    void InterpolateProbes(const ForwardLightProbes& probes, const RenderNode& node, int32_t lightingMode, SphericalHarmonicsL2& inOut) override
    {
        if (probes.context == nullptr)
            return;
        SphericalHarmonicsL2 blended;
        probes.context->InterpolateProbes(GetNodeProbeCoordinates(node), lightingMode, blended);
        inOut.Add(blended);
    }
    float GetLightOcclusion(const ForwardLightProbes& probes, const RenderNode& node, int32_t occlusionLightIndex) override
    {
        return probes.context != nullptr ? probes.context->GetLightOcclusion(GetNodeProbeCoordinates(node), occlusionLightIndex) : 1.0f;
    }
};

ForwardProbeSampling s_Sampling;
} // namespace

TestHook<IForwardLightProbeSampling> gForwardLightProbeSamplingHook;

IForwardLightProbeSampling* GetForwardLightProbeSampling() { return gForwardLightProbeSamplingHook.Resolve(&s_Sampling); }
