#include "Managed/Engine/SceneManagement.h"
#include <atomic>

namespace VexalEngine::SceneManagement
{
bool Scene::Equals(vexrt::Object* other) const
{
    if (!other || other->GetClass() != vexrt::ClassOf<Scene>())
        return false;
    return vexrt::UnboxAs<Scene>(other).m_Handle == m_Handle;
}

Scene SceneManager::GetActiveScene()
{
    Scene scene{};
    icalls::SceneManager_GetActiveScene_Injected(&scene.m_Handle);
    return scene;
}

Scene SceneManager::GetSceneAt(int32_t index)
{
    Scene scene{};
    icalls::SceneManager_GetSceneAt_Injected(index, &scene.m_Handle);
    return scene;
}

AsyncOperation* SceneManager::LoadSceneAsyncNameIndexInternal(vexrt::String* sceneName, int32_t sceneBuildIndex, LoadSceneParameters parameters,
                                                              bool mustCompleteNextFrame)
{
    LoadSceneParametersMirror crossing{int32_t(parameters.m_LoadSceneMode), int32_t(parameters.m_LocalPhysicsMode)};
    ScriptingObjectPtr operation =
        icalls::SceneManager_LoadSceneAsyncNameIndexInternal_Injected(ToScripting(sceneName), sceneBuildIndex, &crossing, mustCompleteNextFrame ? 1 : 0);
    return AsManaged<AsyncOperation>(FromScripting(operation));
}

Scene SceneManager::LoadScene(vexrt::String* sceneName, int32_t sceneBuildIndex, LoadSceneParameters parameters)
{
    // A refused load still answers the last scene of the list.
    LoadSceneAsyncNameIndexInternal(sceneName, sceneBuildIndex, parameters, true);
    return GetSceneAt(get_sceneCount() - 1);
}

namespace
{
// Subscribers may come from several threads; the field only ever holds a whole list.
template <class Callback, class Change>
void UpdateHandlers(Callback*& field, Change change)
{
    std::atomic_ref<Callback*> slot(field);
    Callback* seen = slot.load();
    while (!slot.compare_exchange_weak(seen, change(seen)))
    {
    }
}
} // namespace

void SceneManager::add_sceneLoaded(SceneLoadedCallback* value)
{
    UpdateHandlers(sceneLoaded, [&](SceneLoadedCallback* seen) { return SceneLoadedCallback::Combine(seen, value); });
}

void SceneManager::remove_sceneLoaded(SceneLoadedCallback* value)
{
    UpdateHandlers(sceneLoaded, [&](SceneLoadedCallback* seen) { return SceneLoadedCallback::Remove(seen, value); });
}

void SceneManager::Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
{
    if (SceneLoadedCallback* handlers = sceneLoaded)
        handlers->Invoke(scene, mode);
}

void SceneManager::Internal_SceneUnloaded(Scene scene)
{
    if (SceneUnloadedCallback* handlers = sceneUnloaded)
        handlers->Invoke(scene);
}

void SceneManager::Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
{
    if (ActiveSceneChangedCallback* handlers = activeSceneChanged)
        handlers->Invoke(previousActiveScene, newActiveScene);
}
} // namespace VexalEngine::SceneManagement
