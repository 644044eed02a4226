#include "Managed/Engine/Tests/GameObjectTestSupport.h"
#include <mutex>
#include "Managed/Engine/Object.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/ObjectBindings.h"
#include "Runtime/Export/SceneManagerBindings.h"
#include "Runtime/Export/ScriptComponentAddition.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace managedtests
{
void StartEngineForGameObjects()
{
    static std::once_flag once;
    std::call_once(once, [] {
        InstallFakeNatives();
        StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        // Only names no fake of this executable registers: a bound wrapper keeps its function.
        vexrt::RegisterInternalCall("VexalEngine.GameObject::Internal_CreateGameObject", &GameObjectBindings::Internal_CreateGameObject);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::CreatePrimitive", &GameObjectBindings::CreatePrimitive);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::GetComponentFastPath", &GameObjectBindings::GetComponentFastPath);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::GetComponentsInternal", &GameObjectBindings::GetComponentsInternal);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::Internal_AddComponentWithType", &GameObjectBindings::Internal_AddComponentWithType);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::get_transform", &GameObjectBindings::get_transform);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::get_layer", &GameObjectBindings::get_layer);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::set_layer", &GameObjectBindings::set_layer);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::SetActive", &GameObjectBindings::SetActive);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::get_activeSelf", &GameObjectBindings::get_activeSelf);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::get_activeInHierarchy", &GameObjectBindings::get_activeInHierarchy);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::SendMessage", &GameObjectBindings::SendMessage);
        vexrt::RegisterInternalCall("VexalEngine.Component::GetComponentFastPath", &ComponentBindings::GetComponentFastPath);
        InitializeScriptingRuntime("Data/Managed", "Data/Managed", 0, nullptr);

        // As the player lists them: the main engine assembly first, which reaches the modules.
        auto* manager = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
        RegisterNewObject(manager);
        SetGlobalManager(kMonoManagerSlot, manager);
        for (const char* name : {"VexalEngine.dll", "VexalEngine.CoreModule.dll"})
        {
            manager->GetAssemblyNames().push_back(core::string(name));
            manager->GetAssemblyTypes().push_back(2);
        }
        manager->InitAfterLoad(0);
        // No class is declared in the main assembly, so the wrapper classes are found only once
        // it has an image; made after start-up so the start-up hooks run as for the other tests.
        vexrt::GetOrCreateImage("VexalEngine.dll");
        manager->LoadAssemblies();
        manager->RebuildClassTables();
        InstallSceneManagerScriptEvents();
        InstallComponentAdditionFromScripting();
    });
}

::GameObject* NativeOf(vexrt::Object* managed)
{
    auto* object = static_cast<VexalEngine::Object*>(managed);
    return object ? static_cast<::GameObject*>(object->m_CachedPtr) : nullptr;
}
} // namespace managedtests
