#pragma once
// The scripting runtime and a scripting manager over the given images, as the player's start-up
// makes them: the main engine assembly first, each image a module (type 2).
#include <initializer_list>
#include "Host/ManagedRuntime/Metadata.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoManager.h"

inline MonoManager& StartScriptingManager(std::initializer_list<const char*> images)
{
    InitializeScriptingRuntime("Data/Managed", "Data/Managed", 0, nullptr);
    auto* manager = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(manager);
    SetGlobalManager(kMonoManagerSlot, manager);
    for (const char* name : images)
    {
        manager->GetAssemblyNames().push_back(core::string(name));
        manager->GetAssemblyTypes().push_back(2);
    }
    manager->InitAfterLoad(0);
    // No class is declared in the main assembly, so the wrapper classes are found only once it
    // has an image; made after start-up so the start-up hooks run as for the player.
    vexrt::GetOrCreateImage("VexalEngine.dll");
    manager->LoadAssemblies();
    manager->RebuildClassTables();
    return *manager;
}
