// The forward light selection's light-probe sampling: a node's blended probes and the baked
// occlusion of its lights, through the render's light-probe context.
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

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
RuntimeInitCleanupNode s_SamplingNode;
void InstallSampling(void*) { gForwardLightProbeSampling.Install(&s_Sampling); }
void UninstallSampling(void*) { gForwardLightProbeSampling.Uninstall(&s_Sampling); }
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_SamplingNode, InstallSampling, UninstallSampling, 0, nullptr);
