// Scenes as scripts see them: the scene handle, the load parameters, and the scene manager's
// loads, queries and the notifications the native scene manager raises.
#pragma once
#include "Managed/Engine/Component.h"
#include "Managed/Engine/Events.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Runtime/Export/ScriptBindings.h"

namespace VexalEngine::SceneManagement
{
#define VX_VALUES_LoadSceneMode(V) V(Single, 0) V(Additive, 1)
VX_ENUM(LoadSceneMode, int32_t, "VexalEngine.SceneManagement", "LoadSceneMode", "VexalEngine.CoreModule.dll")

#define VX_VALUES_LocalPhysicsMode(V) V(None, 0) V(Physics2D, 1) V(Physics3D, 2)
VX_ENUM(LocalPhysicsMode, int32_t, "VexalEngine.SceneManagement", "LocalPhysicsMode", "VexalEngine.CoreModule.dll")
} // namespace VexalEngine::SceneManagement

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Scene_GetNameInternal, "VexalEngine.SceneManagement.Scene::GetNameInternal(System.Int32)", ScriptingStringPtr (*)(int32_t));
VX_MANAGED_ICALL(Scene_GetBuildIndexInternal, "VexalEngine.SceneManagement.Scene::GetBuildIndexInternal(System.Int32)", int32_t (*)(int32_t));
VX_MANAGED_ICALL(SceneManager_get_sceneCount, "VexalEngine.SceneManagement.SceneManager::get_sceneCount()", int32_t (*)());
VX_MANAGED_ICALL(SceneManager_GetActiveScene_Injected, "VexalEngine.SceneManagement.SceneManager::GetActiveScene_Injected(VexalEngine.SceneManagement.Scene&)",
                 void (*)(int32_t*));
VX_MANAGED_ICALL(SceneManager_GetSceneAt_Injected,
                 "VexalEngine.SceneManagement.SceneManager::GetSceneAt_Injected(System.Int32,VexalEngine.SceneManagement.Scene&)", void (*)(int32_t, int32_t*));
VX_MANAGED_ICALL(SceneManager_LoadSceneAsyncNameIndexInternal_Injected,
                 "VexalEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal_Injected(System.String,System.Int32,"
                 "VexalEngine.SceneManagement.LoadSceneParameters&,System.Boolean)",
                 ScriptingObjectPtr (*)(ScriptingStringPtr, int32_t, const LoadSceneParametersMirror*, ScriptingBool));
} // namespace VexalEngine::icalls

namespace VexalEngine::SceneManagement
{
// Handle 0 names no scene.
#define VX_MEMBERS_Scene(F, S, M, X) \
    F(int32_t, m_Handle, FieldAttr::Private) \
    M("get_handle", &Scene::get_handle, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_name", &Scene::get_name, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_buildIndex", &Scene::get_buildIndex, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetHashCode", &Scene::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", &Scene::Equals, MethodAttr::Public | MethodAttr::Virtual)
struct Scene
{
    VX_STRUCT(Scene, "VexalEngine.SceneManagement", "Scene", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    int32_t get_handle() const { return m_Handle; }
    vexrt::String* get_name() const { return FromScripting(icalls::Scene_GetNameInternal(m_Handle)); }
    int32_t get_buildIndex() const { return icalls::Scene_GetBuildIndexInternal(m_Handle); }
    int32_t GetHashCode() const { return m_Handle; }
    bool Equals(vexrt::Object* other) const;
};
static_assert(sizeof(Scene) == 4, "a scene is its handle");

#define VX_MEMBERS_LoadSceneParameters(F, S, M, X) \
    F(LoadSceneMode, m_LoadSceneMode, FieldAttr::Private) \
    F(LocalPhysicsMode, m_LocalPhysicsMode, FieldAttr::Private) \
    M(".ctor", &LoadSceneParameters::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_loadSceneMode", &LoadSceneParameters::get_loadSceneMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_loadSceneMode", &LoadSceneParameters::set_loadSceneMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_localPhysicsMode", &LoadSceneParameters::get_localPhysicsMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_localPhysicsMode", &LoadSceneParameters::set_localPhysicsMode, MethodAttr::Public | MethodAttr::SpecialName)
struct LoadSceneParameters
{
    VX_STRUCT(LoadSceneParameters, "VexalEngine.SceneManagement", "LoadSceneParameters", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor(LoadSceneMode mode)
    {
        m_LoadSceneMode = mode;
        m_LocalPhysicsMode = LocalPhysicsMode::None;
    }
    LoadSceneMode get_loadSceneMode() const { return m_LoadSceneMode; }
    void set_loadSceneMode(LoadSceneMode value) { m_LoadSceneMode = value; }
    LocalPhysicsMode get_localPhysicsMode() const { return m_LocalPhysicsMode; }
    void set_localPhysicsMode(LocalPhysicsMode value) { m_LocalPhysicsMode = value; }
};
static_assert(sizeof(LoadSceneParameters) == sizeof(LoadSceneParametersMirror), "the parameters cross to the engine by address");

using SceneLoadedCallback = Events::VexalEventCallback<Scene, LoadSceneMode>;
using SceneUnloadedCallback = Events::VexalEventCallback<Scene>;
using ActiveSceneChangedCallback = Events::VexalEventCallback<Scene, Scene>;

#define VX_MEMBERS_SceneManager(F, S, M, X) \
    S(SceneLoadedCallback*, sceneLoaded, FieldAttr::Private) \
    S(SceneUnloadedCallback*, sceneUnloaded, FieldAttr::Private) \
    S(ActiveSceneChangedCallback*, activeSceneChanged, FieldAttr::Private) \
    M("get_sceneCount", &SceneManager::get_sceneCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetActiveScene", &SceneManager::GetActiveScene, MethodAttr::Public) \
    M("GetSceneAt", &SceneManager::GetSceneAt, MethodAttr::Public) \
    M("LoadScene", &SceneManager::LoadSceneByName, MethodAttr::Public) \
    M("LoadScene", &SceneManager::LoadSceneByNameWith, MethodAttr::Public) \
    M("LoadScene", &SceneManager::LoadSceneByIndex, MethodAttr::Public) \
    M("LoadScene", &SceneManager::LoadSceneByIndexWith, MethodAttr::Public) \
    M("LoadSceneAsync", &SceneManager::LoadSceneAsyncByIndex, MethodAttr::Public) \
    M("LoadSceneAsync", &SceneManager::LoadSceneAsyncByIndexWith, MethodAttr::Public) \
    M("LoadSceneAsync", &SceneManager::LoadSceneAsyncByName, MethodAttr::Public) \
    M("LoadSceneAsync", &SceneManager::LoadSceneAsyncByNameWith, MethodAttr::Public) \
    M("LoadSceneAsyncNameIndexInternal", &SceneManager::LoadSceneAsyncNameIndexInternal, MethodAttr::Private) \
    M("add_sceneLoaded", &SceneManager::add_sceneLoaded, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_sceneLoaded", &SceneManager::remove_sceneLoaded, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Internal_SceneLoaded", &SceneManager::Internal_SceneLoaded, MethodAttr::Private) \
    M("Internal_SceneUnloaded", &SceneManager::Internal_SceneUnloaded, MethodAttr::Private) \
    M("Internal_ActiveSceneChanged", &SceneManager::Internal_ActiveSceneChanged, MethodAttr::Private)
class SceneManager : public vexrt::Object
{
    VX_CLASS(SceneManager, vexrt::Object, "VexalEngine.SceneManagement", "SceneManager", "VexalEngine.CoreModule.dll", TypeAttr::Public)

    static int32_t get_sceneCount() { return icalls::SceneManager_get_sceneCount(); }
    static Scene GetActiveScene();
    static Scene GetSceneAt(int32_t index);

    // Synchronous loads complete during the next frame; they answer the last scene of the list.
    static Scene LoadSceneByName(vexrt::String* sceneName) { return LoadScene(sceneName, -1, Parameters(LoadSceneMode::Single)); }
    static Scene LoadSceneByNameWith(vexrt::String* sceneName, LoadSceneParameters parameters) { return LoadScene(sceneName, -1, parameters); }
    static Scene LoadSceneByIndex(int32_t sceneBuildIndex) { return LoadScene(nullptr, sceneBuildIndex, Parameters(LoadSceneMode::Single)); }
    static Scene LoadSceneByIndexWith(int32_t sceneBuildIndex, LoadSceneParameters parameters) { return LoadScene(nullptr, sceneBuildIndex, parameters); }

    static AsyncOperation* LoadSceneAsyncByIndex(int32_t sceneBuildIndex)
    {
        return LoadSceneAsyncNameIndexInternal(nullptr, sceneBuildIndex, Parameters(LoadSceneMode::Single), false);
    }
    static AsyncOperation* LoadSceneAsyncByIndexWith(int32_t sceneBuildIndex, LoadSceneParameters parameters)
    {
        return LoadSceneAsyncNameIndexInternal(nullptr, sceneBuildIndex, parameters, false);
    }
    static AsyncOperation* LoadSceneAsyncByName(vexrt::String* sceneName)
    {
        return LoadSceneAsyncNameIndexInternal(sceneName, -1, Parameters(LoadSceneMode::Single), false);
    }
    static AsyncOperation* LoadSceneAsyncByNameWith(vexrt::String* sceneName, LoadSceneParameters parameters)
    {
        return LoadSceneAsyncNameIndexInternal(sceneName, -1, parameters, false);
    }
    static AsyncOperation* LoadSceneAsyncNameIndexInternal(vexrt::String* sceneName, int32_t sceneBuildIndex, LoadSceneParameters parameters,
                                                           bool mustCompleteNextFrame);

    static void add_sceneLoaded(SceneLoadedCallback* value);
    static void remove_sceneLoaded(SceneLoadedCallback* value);

    // Called by the native scene manager by name.
    static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode);
    static void Internal_SceneUnloaded(Scene scene);
    static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene);

private:
    static LoadSceneParameters Parameters(LoadSceneMode mode)
    {
        LoadSceneParameters parameters{};
        parameters.Ctor(mode);
        return parameters;
    }
    static Scene LoadScene(vexrt::String* sceneName, int32_t sceneBuildIndex, LoadSceneParameters parameters);
};

} // namespace VexalEngine::SceneManagement
