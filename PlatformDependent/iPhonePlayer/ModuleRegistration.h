#pragma once
// The build's list of engine modules, run once at start-up by the module registry.
#include "Runtime/Misc/ModuleRegistry.h"

// The placeholder first entry, the shared module whose callbacks only track its own state,
// then every module of the build in the order of Tools/Registration/RegistrationOrder.txt.
// Generated into each executable that links the shell.
void RegisterModuleList(ModuleRegistry& registry);

// The module names of the list, in order, and how many there are.
const char* const* GetRegisteredModuleNames();
int GetRegisteredModuleCount();
bool IsSharedModuleInitialized();
