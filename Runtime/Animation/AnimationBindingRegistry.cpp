#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
AnimationBindingRegistry* s_Registry = nullptr;

// Script tables hold class handles and field offsets of the loaded assemblies.
void FreeTablesOfTheGlobalRegistry()
{
    if (s_Registry)
        FreePropertyTables(*s_Registry);
}

void CreateGlobalRegistry(void*) { StartAnimationBindingRegistry(); }

void DestroyGlobalRegistry(void*)
{
    GetDidLoadScriptingClassesCallbacks().Unregister(&FreeTablesOfTheGlobalRegistry);
    DestroyAnimationBindingRegistry(s_Registry);
    s_Registry = nullptr;
}

RuntimeInitCleanupNode gAnimationBindingRegistryNode;
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(gAnimationBindingRegistryNode, CreateGlobalRegistry, DestroyGlobalRegistry, 0, nullptr);

AnimationBindingRegistry* GetAnimationBindingRegistry() { return s_Registry; }

void StartAnimationBindingRegistry()
{
    // Started directly, it stays with the bindings registered in it, whichever start-up scope is open.
    MarkRuntimeNodeInitialised(gAnimationBindingRegistryNode);
    if (s_Registry)
        return;
    s_Registry = CreateAnimationBindingRegistry();
    GetDidLoadScriptingClassesCallbacks().Register(&FreeTablesOfTheGlobalRegistry);
}

AnimationBindingRegistry* CreateAnimationBindingRegistry()
{
    AnimationBindingRegistry* registry = VX_NEW(AnimationBindingRegistry, kMemAnimation);
    registry->nativeTables.resize_initialized(GetRuntimeTypeCount(), nullptr);
    registry->customBindings.resize_initialized(AnimationBindingRegistry::kCustomBindingCount, nullptr);
    registry->isActiveHash = ComputeCrc32("m_IsActive", 10);
    return registry;
}

void DestroyAnimationBindingRegistry(AnimationBindingRegistry* registry)
{
    if (!registry)
        return;
    FreePropertyTables(*registry);
    VX_DELETE(registry, kMemAnimation);
}

void FreePropertyTables(AnimationBindingRegistry& registry)
{
    for (PropertyTable*& table : registry.nativeTables)
    {
        VX_FREE(kMemAnimation, table);
        table = nullptr;
    }
    for (PropertyTable* table : registry.scriptTables)
        VX_FREE(kMemAnimation, table);
    registry.scriptTables.clear();
}

void RegisterCustomBinding(AnimationBindingRegistry& registry, const RuntimeTypeInfo* type, int32_t customIndex, IAnimationBinding* binding)
{
    if (customIndex < 0 || customIndex >= AnimationBindingRegistry::kCustomBindingCount)
    {
        ErrorString(Format("An animation binding index must lie below %d; %d is not registered.", AnimationBindingRegistry::kCustomBindingCount, customIndex)
                        .c_str());
        return;
    }
    registry.customTypes.push_back(AnimationBindingRegistry::CustomType{type, customIndex});
    registry.customBindings[customIndex] = binding;
}

IAnimationBinding* GetCustomBinding(const AnimationBindingRegistry& registry, uint32_t customIndex)
{
    return customIndex < registry.customBindings.size() ? registry.customBindings[customIndex] : nullptr;
}
