#pragma once
// The list of engine modules and their start-up and shut-down callbacks, filled once by
// the generated module registrations so the core never names an optional module.
#include <cstdint>
#include "Runtime/BaseClasses/ComponentRequirements.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class ModuleRegistry;

// A module's registration: VX_REGISTER_MODULE(Name) { ... } in the module's sources. The
// build's generated RegisterModuleList (Tools/Registration) calls every one this build has.
#define VX_REGISTER_MODULE(name) extern "C" void VxRegisterModule_##name(ModuleRegistry& registry)

// A module's registration data: its (component, required class) pairs.
typedef ComponentRequirementTable ModuleSpec;

class ModuleRegistry
{
public:
    CallbackArray initializeCallbacks;
    CallbackArray moduleLoadedCallbacks; // filled, never invoked here
    CallbackArray cleanupCallbacks;
    CallbackArray1<ModuleRegistry&> registeredCallbacks;
    dynamic_array<const ModuleSpec*> moduleSpecs{kMemDynamicArray};
    bool registered = false;
};

ModuleRegistry& GetModuleRegistry();
// Frees the registry; the next GetModuleRegistry makes a new, unregistered one.
void DestroyModuleRegistry();

// What one module's registration does, in order: its description, then its loaded,
// initialise and clean-up callbacks.
void RegisterModule(ModuleRegistry& registry, const ModuleSpec* description, CallbackArray::FunctionType loaded, CallbackArray::FunctionType initialize,
                    CallbackArray::FunctionType cleanup);

// The generated registrations, installed by the application: the TLS module's, the core
// module's callbacks, and the list of every module. An absent one registers nothing.
typedef void ModuleRegistrationFunction(ModuleRegistry& registry);
extern Slot<ModuleRegistrationFunction> gTlsModuleRegistration;
extern Slot<ModuleRegistrationFunction> gCoreModuleRegistration;
extern Slot<ModuleRegistrationFunction> gModuleListRegistration;

// Registers every module once, runs the runtime initialisers they added and tells the
// registered callbacks.
void RegisterAllModules(ModuleRegistry& registry);
