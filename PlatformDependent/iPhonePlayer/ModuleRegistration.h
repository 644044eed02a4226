#pragma once
// The build's list of engine modules, run once at start-up by the module registry.
#include "Runtime/Misc/ModuleRegistry.h"

// Each optional module's own registration; null (weak) when the module is not linked.
#define VX_MODULE(name) void RegisterModule_##name(ModuleRegistry& registry) __attribute__((weak));
#include "PlatformDependent/iPhonePlayer/RegisteredModules.def"
#undef VX_MODULE

// The placeholder first entry, the shared module whose callbacks only track its own state,
// then every module of RegisteredModules.def in order.
void RegisterModuleList(ModuleRegistry& registry);

// The module names of the list, in order, and how many there are.
const char* const* GetRegisteredModuleNames();
int GetRegisteredModuleCount();
bool IsSharedModuleInitialized();
