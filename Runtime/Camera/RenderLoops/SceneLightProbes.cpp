// The scene's lightmap settings and its light-probe asset live in libraries that do not see
// each other: the settings name the probes, the probes tell the settings their counts.
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class SceneLightProbes : public ILightmapLightProbes, public ILightProbeCounts
{
public:
    LightProbes* GetLightProbes() override
    {
        const LightmapSettings* settings = GetLightmapSettings();
        return settings != nullptr ? dynamic_cast<LightProbes*>(settings->GetLightProbes()) : nullptr;
    }
    // The shared lighting data's default; only a realtime GI runtime would change it.
    float GetRealtimeProbeIntensity() override { return 1.0f; }
    void* AcquireSharedLightmapData() override
    {
        LightmapSettings* settings = GetLightmapSettings();
        return settings != nullptr ? &settings->AcquireSharedData() : nullptr;
    }
    void ReleaseSharedLightmapData(void* block) override { LightmapSettings::ReleaseSharedData(*static_cast<LightmapSettings::SharedData*>(block)); }
    bool IsRealtimeGIEnabled() override
    {
        const LightmapSettings* settings = GetLightmapSettings();
        return settings != nullptr && GISettings::IsRealtimeGIEnabled(settings->GetSharedData().gi);
    }

    int32_t GetProbeCount(Object& probes) override
    {
        const LightProbes* asset = dynamic_cast<LightProbes*>(&probes);
        return asset != nullptr ? asset->GetData().GetProbeCount() : 0;
    }
    int32_t GetTetrahedronCount(Object& probes) override
    {
        const LightProbes* asset = dynamic_cast<LightProbes*>(&probes);
        return asset != nullptr ? int32_t(asset->GetData().m_Tetrahedralization.m_Tetrahedra.size()) : 0;
    }
};

SceneLightProbes s_SceneLightProbes;
RuntimeInitCleanupNode s_SceneLightProbesNode;
void InstallSceneLightProbes(void*)
{
    gLightmapLightProbes.Install(&s_SceneLightProbes);
    gLightProbeCounts.Install(&s_SceneLightProbes);
}
void UninstallSceneLightProbes(void*)
{
    gLightProbeCounts.Uninstall(&s_SceneLightProbes);
    gLightmapLightProbes.Uninstall(&s_SceneLightProbes);
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_SceneLightProbesNode, InstallSceneLightProbes, UninstallSceneLightProbes, 0, nullptr);
