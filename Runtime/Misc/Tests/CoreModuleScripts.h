#pragma once
// A scripting manager loaded over the core module alone, installed as the process's one.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoManager.h"

inline MonoManager* StartCoreModuleScripts()
{
    MonoManager* scripts = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(scripts);
    scripts->GetAssemblyNames().push_back(core::string("VexalEngine.CoreModule.dll"));
    scripts->GetAssemblyTypes().push_back(2);
    scripts->InitAfterLoad(0);
    SetGlobalManager(kMonoManagerSlot, scripts);
    return scripts;
}
