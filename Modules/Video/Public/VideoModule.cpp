#include "Modules/Video/Public/VideoModule.h"
#include "Modules/Video/Platform/iOS/VideoDecodePasses.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleRegistry.h"

namespace
{
bool s_Initialized = false;
const ModuleSpec kVideoModuleSpec{};
} // namespace

void InitializeVideoModule()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (!callbacks.beforeCleanupAllObjects.IsRegistered(&ReleaseVideoDecodeMaterials))
        callbacks.beforeCleanupAllObjects.Register(&ReleaseVideoDecodeMaterials);
}

void CleanupVideoModule()
{
    if (!s_Initialized)
        return;
    s_Initialized = false;
    GlobalCallbacks::Get().beforeCleanupAllObjects.Unregister(&ReleaseVideoDecodeMaterials);
}

bool IsVideoModuleInitialized() { return s_Initialized; }

VX_REGISTER_MODULE(Video)
{
    RegisterModule(
        registry, &kVideoModuleSpec, [] {}, &InitializeVideoModule, &CleanupVideoModule);
}
