#include "Modules/VexalConnect/AnalyticsSessionService.h"
#include "Runtime/Misc/ModuleRegistry.h"

namespace
{
const ModuleSpec kVexalConnectModuleSpec{};

// The session service lives with the module, before and after anything that listens to it.
void InitializeVexalConnectModule() { AnalyticsSessionService::Create(); }
void CleanupVexalConnectModule() { AnalyticsSessionService::Destroy(); }
} // namespace

VX_REGISTER_MODULE(VexalConnect)
{
    RegisterModule(
        registry, &kVexalConnectModuleSpec, [] {}, &InitializeVexalConnectModule, &CleanupVexalConnectModule);
}
