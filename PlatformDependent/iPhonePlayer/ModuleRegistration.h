#pragma once
// The build's list of engine modules, run once at start-up by the module registry.
#include "Runtime/Misc/ModuleRegistry.h"

// A module's registration: VX_REGISTER_MODULE(Name) { ... } in the module's sources. The
// build's generated RegisterModuleList (Tools/Registration) calls every one this build has.
#define VX_REGISTER_MODULE(name) extern "C" void VxRegisterModule_##name(ModuleRegistry& registry)

// The placeholder first entry, the shared module whose callbacks only track its own state,
// then every module of the build in the order of Tools/Registration/RegistrationOrder.txt.
// Generated into each executable that links the shell.
void RegisterModuleList(ModuleRegistry& registry);

// The module names of the list, in order, and how many there are.
const char* const* GetRegisteredModuleNames();
int GetRegisteredModuleCount();
bool IsSharedModuleInitialized();
