#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
ModuleRegistry* s_Registry = nullptr;

void CleanupModuleRegistry(void*) { DestroyModuleRegistry(); }
RuntimeInitCleanupNode s_CleanupNode;
REGISTER_RUNTIME_INIT_CLEANUP(s_CleanupNode, nullptr, &CleanupModuleRegistry, 0, nullptr);
}

ModuleRegistry& GetModuleRegistry()
{
    if (s_Registry == nullptr)
    {
        void* memory = VX_MALLOC_ALIGNED(kMemManager, sizeof(ModuleRegistry), 16);
        s_Registry = new (memory) ModuleRegistry();
    }
    return *s_Registry;
}

void DestroyModuleRegistry()
{
    if (s_Registry == nullptr)
        return;
    s_Registry->~ModuleRegistry();
    MemFree(s_Registry, kMemManager);
    s_Registry = nullptr;
}

void RegisterModule(ModuleRegistry& registry, const ModuleSpec* description, CallbackArray::FunctionType loaded, CallbackArray::FunctionType initialize,
                    CallbackArray::FunctionType cleanup)
{
    registry.moduleSpecs.push_back(description);
    registry.moduleLoadedCallbacks.Register(loaded);
    registry.initializeCallbacks.Register(initialize);
    registry.cleanupCallbacks.Register(cleanup);
}

Slot<ModuleRegistrationFunction> gTlsModuleRegistration("TlsModuleRegistration");
Slot<ModuleRegistrationFunction> gCoreModuleRegistration("CoreModuleRegistration");
Slot<ModuleRegistrationFunction> gModuleListRegistration("ModuleListRegistration");

void RegisterAllModules(ModuleRegistry& registry)
{
    if (registry.registered)
        return;
    // The TLS module comes first because others need it while registering; the full
    // list names it again and its callbacks guard themselves.
    for (ModuleRegistrationFunction* registration : {gTlsModuleRegistration.Get(), gCoreModuleRegistration.Get(), gModuleListRegistration.Get()})
    {
        if (registration != nullptr)
            registration(registry);
    }
    ExecuteRuntimeInitializations();
    registry.registeredCallbacks.Invoke(registry);
    registry.registered = true;
}
