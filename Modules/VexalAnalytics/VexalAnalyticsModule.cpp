#include "Modules/VexalConnect/AnalyticsSessionService.h"
#include "Modules/VexalAnalytics/CoreStats/AnalyticsCoreStats.h"
#include "Modules/VexalAnalytics/RemoteSettings/RemoteSettings.h"
#include "Runtime/Misc/ModuleRegistry.h"

namespace
{
const ModuleSpec kVexalAnalyticsModuleSpec{};
bool s_Initialized = false;

// The core reads the session service from its construction to its destruction, so the service
// is made before it and destroyed after it.
void InitializeVexalAnalyticsModule()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    AnalyticsSessionService::Create();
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
    AnalyticsSessionService::Destroy();
}
} // namespace

VX_REGISTER_MODULE(VexalAnalytics)
{
    RegisterModule(
        registry, &kVexalAnalyticsModuleSpec, [] {}, &InitializeVexalAnalyticsModule, &CleanupVexalAnalyticsModule);
}
