#include "PlatformDependent/iPhonePlayer/ModuleRegistration.h"

namespace
{
bool gSharedInitialized = false;
const ModuleSpec kSharedSpec{};

const char* const kModuleNames[] = {
#include "RegisteredModuleNames.inc"
};
} // namespace

VX_REGISTER_MODULE(Placeholder) {}

VX_REGISTER_MODULE(Shared)
{
    RegisterModule(
        registry, &kSharedSpec, [] {}, [] { gSharedInitialized = true; }, [] { gSharedInitialized = false; });
}

const char* const* GetRegisteredModuleNames() { return kModuleNames; }
int GetRegisteredModuleCount() { return int(sizeof kModuleNames / sizeof kModuleNames[0]); }
bool IsSharedModuleInitialized() { return gSharedInitialized; }
