#include "Modules/VexalAnalytics/CoreStats/AnalyticsCoreStats.h"
#include "Modules/VexalAnalytics/RemoteSettings/RemoteSettings.h"
#include "Runtime/Misc/ModuleRegistry.h"

namespace
{
const ModuleSpec kVexalAnalyticsModuleSpec{};
bool s_Initialized = false;

// The session service is the cloud module's, made before this and destroyed after it.
void InitializeVexalAnalyticsModule()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    VexalEngine::Analytics::InstallRemoteSettingsDestroyer();
    VexalEngine::Analytics::CreateAnalyticsCore();
}

void CleanupVexalAnalyticsModule()
{
    if (!s_Initialized)
        return;
    s_Initialized = false;
    VexalEngine::Analytics::DestroyAnalyticsCore();
    VexalEngine::Analytics::UninstallRemoteSettingsDestroyer();
}
} // namespace

VX_REGISTER_MODULE(VexalAnalytics)
{
    RegisterModule(
        registry, &kVexalAnalyticsModuleSpec, [] {}, &InitializeVexalAnalyticsModule, &CleanupVexalAnalyticsModule);
}
