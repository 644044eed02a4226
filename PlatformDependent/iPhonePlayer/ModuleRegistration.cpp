#include "PlatformDependent/iPhonePlayer/ModuleRegistration.h"

namespace
{
bool gSharedInitialized = false;
const ModuleSpec kSharedSpec{};

void RegisterModule_Placeholder(ModuleRegistry&) {}

void RegisterModule_Shared(ModuleRegistry& registry)
{
    RegisterModule(registry, &kSharedSpec, [] {}, [] { gSharedInitialized = true; }, [] { gSharedInitialized = false; });
}

const char* const kModuleNames[] = {
#define VX_MODULE(name) #name,
#include "PlatformDependent/iPhonePlayer/RegisteredModules.def"
#undef VX_MODULE
};
} // namespace

void RegisterModuleList(ModuleRegistry& registry)
{
    RegisterModule_Placeholder(registry);
    RegisterModule_Shared(registry);
    // A module that is not linked into this build has no registration to run.
#define VX_MODULE(name) \
    if (RegisterModule_##name) \
        RegisterModule_##name(registry);
#include "PlatformDependent/iPhonePlayer/RegisteredModules.def"
#undef VX_MODULE
}

const char* const* GetRegisteredModuleNames() { return kModuleNames; }
int GetRegisteredModuleCount() { return int(sizeof kModuleNames / sizeof kModuleNames[0]); }
bool IsSharedModuleInitialized() { return gSharedInitialized; }
