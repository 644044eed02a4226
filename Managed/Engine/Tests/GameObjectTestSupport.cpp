#include "Managed/Engine/Tests/GameObjectTestSupport.h"
#include <mutex>
#include "Managed/Engine/Object.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/ObjectBindings.h"
#include "Runtime/Export/SceneManagerBindings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/ScriptingManagerStartup.h"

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
        StartScriptingManager({"VexalEngine.dll", "VexalEngine.CoreModule.dll"});
        InstallSceneManagerScriptEvents();
    });
}

::GameObject* NativeOf(vexrt::Object* managed)
{
    auto* object = static_cast<VexalEngine::Object*>(managed);
    return object ? static_cast<::GameObject*>(object->m_CachedPtr) : nullptr;
}
} // namespace managedtests
