#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>
#include "Managed/Engine/SceneManagement.h"
#include "Managed/Engine/Tests/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/SceneManager/SceneManager.h"

using namespace managedtests;
using namespace VexalEngine::SceneManagement;

namespace scenetests
{
// A loaded list of handles 100, 101, ...; every accepted load appends one at once, as the
// engine lists a scene before its contents arrive.
struct FakeScenes
{
    int32_t count = 1;
    int32_t active = 0;
    bool refuse = false;
    std::vector<std::string> loads;
};
FakeScenes& Fake()
{
    static FakeScenes fake;
    return fake;
}

int32_t SceneCount() { return Fake().count; }
void ActiveScene(int32_t* ret) { *ret = Fake().active; }
void SceneAt(int32_t index, int32_t* ret)
{
    if (index < 0 || index >= Fake().count)
        vexrt::Raise<vexrt::IndexOutOfRangeException>("out of range");
    *ret = 100 + index;
}
ScriptingObjectPtr LoadInternal(ScriptingStringPtr name, int32_t index, const LoadSceneParametersMirror* p, ScriptingBool nextFrame)
{
    Fake().loads.push_back((name ? Utf8(VexalEngine::FromScripting(name)) : std::string("null")) + "," + std::to_string(index) + "," +
                           std::to_string(p->loadSceneMode) + "," + std::to_string(p->localPhysicsMode) + "," + std::to_string(nextFrame));
    if (Fake().refuse)
        return nullptr;
    ++Fake().count;
    return vexrt::New<VexalEngine::AsyncOperation>();
}
ScriptingStringPtr SceneName(int32_t handle) { return handle == 100 ? VexalEngine::ToScripting(vexrt::NewStringUTF8("Menu")) : nullptr; }
int32_t SceneBuildIndex(int32_t handle) { return handle == 100 ? 0 : -1; }

std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}
void OnLoaded(vexrt::Object* tag, Scene scene, LoadSceneMode mode)
{
    Heard().push_back(Utf8(static_cast<vexrt::String*>(tag)) + " loaded " + std::to_string(scene.get_handle()) + " " + std::to_string(int32_t(mode)));
}

class ManagedSceneManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            InstallFakeNatives();
            vexrt::RegisterInternalCall("VexalEngine.SceneManagement.SceneManager::get_sceneCount", &SceneCount);
            vexrt::RegisterInternalCall("VexalEngine.SceneManagement.SceneManager::GetActiveScene_Injected", &ActiveScene);
            vexrt::RegisterInternalCall("VexalEngine.SceneManagement.SceneManager::GetSceneAt_Injected", &SceneAt);
            vexrt::RegisterInternalCall("VexalEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal_Injected", &LoadInternal);
            vexrt::RegisterInternalCall("VexalEngine.SceneManagement.Scene::GetNameInternal", &SceneName);
            vexrt::RegisterInternalCall("VexalEngine.SceneManagement.Scene::GetBuildIndexInternal", &SceneBuildIndex);
        });
        Fake() = FakeScenes{};
        Heard().clear();
        SceneManager::sceneLoaded = nullptr;
        SceneManager::sceneUnloaded = nullptr;
        SceneManager::activeSceneChanged = nullptr;
    }
    static SceneLoadedCallback* Listener(const char* tag) { return SceneLoadedCallback::Create(vexrt::NewStringUTF8(tag), &OnLoaded); }
    static LoadSceneParameters Additive2D()
    {
        LoadSceneParameters p{};
        p.Ctor(LoadSceneMode::Additive);
        p.set_localPhysicsMode(LocalPhysicsMode::Physics2D);
        return p;
    }
};

TEST_F(ManagedSceneManagerTest, EachLoadFormPassesItsNameIndexParametersAndFrameFlag)
{
    vexrt::String* level = vexrt::NewStringUTF8("Level1");
    struct Case
    {
        void (*load)(vexrt::String*, LoadSceneParameters);
        const char* expected;
    } cases[] = {
        {[](vexrt::String* n, LoadSceneParameters) { SceneManager::LoadSceneByName(n); }, "Level1,-1,0,0,1"},
        {[](vexrt::String* n, LoadSceneParameters p) { SceneManager::LoadSceneByNameWith(n, p); }, "Level1,-1,1,1,1"},
        {[](vexrt::String*, LoadSceneParameters) { SceneManager::LoadSceneByIndex(3); }, "null,3,0,0,1"},
        {[](vexrt::String*, LoadSceneParameters p) { SceneManager::LoadSceneByIndexWith(3, p); }, "null,3,1,1,1"},
        {[](vexrt::String*, LoadSceneParameters) { SceneManager::LoadSceneAsyncByIndex(4); }, "null,4,0,0,0"},
        {[](vexrt::String*, LoadSceneParameters p) { SceneManager::LoadSceneAsyncByIndexWith(4, p); }, "null,4,1,1,0"},
        {[](vexrt::String* n, LoadSceneParameters) { SceneManager::LoadSceneAsyncByName(n); }, "Level1,-1,0,0,0"},
        {[](vexrt::String* n, LoadSceneParameters p) { SceneManager::LoadSceneAsyncByNameWith(n, p); }, "Level1,-1,1,1,0"},
    };
    for (const Case& c : cases)
    {
        Fake().loads.clear();
        c.load(level, Additive2D());
        ASSERT_EQ(Fake().loads.size(), 1u);
        EXPECT_EQ(Fake().loads[0], c.expected);
    }
}

TEST_F(ManagedSceneManagerTest, SynchronousLoadAnswersTheLastListedSceneEvenWhenRefused)
{
    Scene loaded = SceneManager::LoadSceneByName(vexrt::NewStringUTF8("Level1"));
    EXPECT_EQ(SceneManager::get_sceneCount(), 2);
    EXPECT_EQ(loaded.get_handle(), 101);

    Fake().refuse = true;
    EXPECT_EQ(SceneManager::LoadSceneByIndex(9).get_handle(), 101);
    EXPECT_EQ(SceneManager::LoadSceneAsyncByIndex(9), nullptr);
    Fake().refuse = false;
    EXPECT_NE(SceneManager::LoadSceneAsyncByIndex(2), nullptr);
}

TEST_F(ManagedSceneManagerTest, SceneQueriesAndEquality)
{
    Scene menu = SceneManager::GetSceneAt(0);
    EXPECT_EQ(Utf8(menu.get_name()), "Menu");
    EXPECT_EQ(menu.get_buildIndex(), 0);
    Scene none = SceneManager::GetActiveScene();
    EXPECT_EQ(none.get_handle(), 0);
    EXPECT_EQ(none.get_name(), nullptr);
    EXPECT_EQ(none.get_buildIndex(), -1);
    EXPECT_EQ(menu.GetHashCode(), 100);

    Scene other{};
    other.m_Handle = 7;
    EXPECT_TRUE(menu.Equals(vexrt::Box(menu)));
    EXPECT_FALSE(menu.Equals(vexrt::Box(other)));
    EXPECT_FALSE(menu.Equals(nullptr));
    EXPECT_FALSE(menu.Equals(vexrt::Box(int32_t(100))));
    EXPECT_EQ(ClassNameOf(RaisedBy([] { SceneManager::GetSceneAt(1); })), "System.IndexOutOfRangeException");
}

TEST_F(ManagedSceneManagerTest, LoadedHandlersRunInSubscriptionOrderUntilRemoved)
{
    SceneManager::Internal_SceneLoaded(Scene{}, LoadSceneMode::Single); // nobody listens: nothing happens
    SceneManager::Internal_SceneUnloaded(Scene{});
    SceneManager::Internal_ActiveSceneChanged(Scene{}, Scene{});

    SceneLoadedCallback* first = Listener("first");
    SceneManager::add_sceneLoaded(first);
    SceneManager::add_sceneLoaded(Listener("second"));
    Scene scene{};
    scene.m_Handle = 42;
    SceneManager::Internal_SceneLoaded(scene, LoadSceneMode::Additive);
    SceneManager::remove_sceneLoaded(first);
    SceneManager::Internal_SceneLoaded(scene, LoadSceneMode::Single);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"first loaded 42 1", "second loaded 42 1", "second loaded 42 0"}));
}

TEST_F(ManagedSceneManagerTest, UnloadedAndActiveChangedReachTheirFields)
{
    SceneManager::sceneUnloaded = SceneUnloadedCallback::Create(nullptr, [](vexrt::Object*, Scene s) { Heard().push_back("unloaded " + std::to_string(s.m_Handle)); });
    SceneManager::activeSceneChanged = ActiveSceneChangedCallback::Create(
        nullptr, [](vexrt::Object*, Scene a, Scene b) { Heard().push_back("active " + std::to_string(a.m_Handle) + " " + std::to_string(b.m_Handle)); });
    Scene a{}, b{};
    a.m_Handle = 5;
    b.m_Handle = 6;
    SceneManager::Internal_SceneUnloaded(a);
    SceneManager::Internal_ActiveSceneChanged(a, b);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"unloaded 5", "active 5 6"}));
}

// The engine's own scene manager raises the notifications by name through the core module.
TEST_F(ManagedSceneManagerTest, NativeSceneManagerNotificationsReachManagedSubscribers)
{
    StartEngineForGameObjects();
    SceneManager::add_sceneLoaded(Listener("script"));
    SceneManager::activeSceneChanged = ActiveSceneChangedCallback::Create(
        nullptr, [](vexrt::Object*, Scene a, Scene b) { Heard().push_back("active " + std::to_string(a.m_Handle) + (b.m_Handle ? " new" : " none")); });

    ASSERT_EQ(GetRuntimeSceneManager(), nullptr);
    CreateRuntimeSceneManager();
    RuntimeSceneManager& scenes = *GetRuntimeSceneManager();
    RuntimeScene* scene = scenes.CreateEmptyScene();
    scenes.PushIntegratingScene(scene);
    scenes.FinishSceneLoad(scene, kSceneLoadAdditive);
    const std::string handle = std::to_string(scene->handle);
    DestroyRuntimeSceneManager();
    // The empty scene installed its level managers (render settings among them): none outlives the case.
    for (int32_t slot = kFirstLevelManagerSlot; slot < kManagerSlotCount; ++slot)
        if (::Object* manager = GetGlobalManagerPtr(slot))
        {
            SetGlobalManager(slot, nullptr);
            DeleteObjectInternal(manager);
        }

    // The first active scene follows no scene (handle 0).
    EXPECT_EQ(Heard(), (std::vector<std::string>{"active 0 new", "script loaded " + handle + " 1"}));
}
} // namespace scenetests
