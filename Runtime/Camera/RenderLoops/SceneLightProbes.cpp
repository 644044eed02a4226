// What light probes need of the scene's lightmap settings, which live in a library above the
// probes': the probes the settings name, their shared block and whether realtime GI is on.
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class SceneLightProbes : public ILightmapLightProbes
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
};

SceneLightProbes s_SceneLightProbes;
RuntimeInitCleanupNode s_SceneLightProbesNode;
void InstallSceneLightProbes(void*)
{
    gLightmapLightProbes.Install(&s_SceneLightProbes);
}
void UninstallSceneLightProbes(void*)
{
    gLightmapLightProbes.Uninstall(&s_SceneLightProbes);
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_SceneLightProbesNode, InstallSceneLightProbes, UninstallSceneLightProbes, 0, nullptr);
