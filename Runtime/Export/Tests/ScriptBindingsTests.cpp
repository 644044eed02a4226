#include <gtest/gtest.h>
#include <functional>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Export/ScriptBindings.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Scripting/MonoBehaviour.h"

namespace
{
class ScriptBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetBindingsTestMonoManager();
        go = CreateObjectFromCode<GameObject>();
        go->SetName("Sleeper"); // never activated
        script = CreateObjectFromCode<MonoBehaviour>();
        go->AddComponentInternal(script);
        goWrapper = Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineGameObject>(), go);
        scriptWrapper = Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::MonoBehaviour>(), script);
    }
    void TearDown() override { DestroyObjectHighLevel(go); }

    GameObject* go = nullptr;
    MonoBehaviour* script = nullptr;
    ScriptingObjectPtr goWrapper = nullptr;
    ScriptingObjectPtr scriptWrapper = nullptr;
};

TEST_F(ScriptBindingsTest, ScriptCallsCheckTheirTargetAndReadTheScript)
{
    ScriptingObjectPtr destroyed = vexrt::New<fakeengine::MonoBehaviour>();
    for (auto call : std::initializer_list<std::function<void()>>{
             [&] { MonoBehaviourBindings::StopAllCoroutines(destroyed); },
             [&] { MonoBehaviourBindings::InvokeDelayed(destroyed, nullptr, 1, 0); },
             [&] { MonoBehaviourBindings::IsObjectMonoBehaviour(nullptr); },
             [&] { MonoBehaviourBindings::StartCoroutineManaged2(destroyed, nullptr); },
         })
    {
        vexrt::Exception* e = RaisedBy(call);
        EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
    }

    EXPECT_EQ(MonoBehaviourBindings::IsObjectMonoBehaviour(scriptWrapper), 1);
    EXPECT_EQ(MonoBehaviourBindings::IsObjectMonoBehaviour(goWrapper), 0);
    EXPECT_EQ(MonoBehaviourBindings::get_useGUILayout(scriptWrapper), 1);
    MonoBehaviourBindings::set_useGUILayout(scriptWrapper, 4);
    EXPECT_EQ(MonoBehaviourBindings::get_useGUILayout(scriptWrapper), 1);
    MonoBehaviourBindings::set_useGUILayout(scriptWrapper, 0);
    EXPECT_EQ(MonoBehaviourBindings::get_useGUILayout(scriptWrapper), 0);
    EXPECT_EQ(MonoBehaviourBindings::Internal_IsInvokingAll(scriptWrapper), 0);

    // An inactive game object starts no coroutine.
    CapturedBindingLog log;
    EXPECT_EQ(MonoBehaviourBindings::StartCoroutineManaged2(scriptWrapper, vexrt::New<fakeengine::EngineObject>()), nullptr);
    EXPECT_EQ(log.Count("Coroutine couldn't be started because the the game object 'Sleeper' is inactive!"), 1);
}

int s_Steps = 0;
vexrt::Coroutine TwoSteps()
{
    ++s_Steps;
    co_yield nullptr;
    ++s_Steps;
}

// The collected handle's finaliser, bound by the name the managed Coroutine binds.
void FinalizeCoroutineHandle(ScriptingObjectPtr handle)
{
    static vexrt::InternalCall<void (*)(void*)> release{"VexalEngine.Coroutine::ReleaseCoroutine(System.IntPtr)"};
    release(GetCoroutineFromManaged(handle));
}

TEST_F(ScriptBindingsTest, ACollectedCoroutineHandleLeavesItRunningAndAnEndedOneFreesItsRecord)
{
    TimeManager* time = CreateObjectFromCode<TimeManager>();
    SetGlobalManager(kTimeManagerSlot, time);
    DelayedCallManager* calls = CreateObjectFromCode<DelayedCallManager>();
    SetGlobalManager(kDelayedCallManagerSlot, calls);
    go->Activate();
    auto nextFrame = [&] {
        time->Update();
        calls->Update(DelayedCallDynamicFrameRate);
    };
    auto start = [&] { return MonoBehaviourBindings::StartCoroutineManaged2(scriptWrapper, reinterpret_cast<ScriptingObjectPtr>(static_cast<vexrt::Object*>(TwoSteps().enumerator))); };
    CapturedBindingLog log;

    const int32_t liveBefore = GetLiveCoroutineRecordCount();
    s_Steps = 0;
    ScriptingObjectPtr running = start();
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(s_Steps, 1);
    FinalizeCoroutineHandle(running);
    nextFrame();
    EXPECT_EQ(s_Steps, 2) << "the coroutine runs on without its handle";
    EXPECT_EQ(script->CoroutineListHead(), nullptr);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), liveBefore) << "freed when it ended";

    // Ended first, then released: the record goes with the handle.
    s_Steps = 0;
    ScriptingObjectPtr ended = start();
    ASSERT_NE(ended, nullptr);
    nextFrame();
    ASSERT_EQ(s_Steps, 2);
    ASSERT_TRUE(GetCoroutineFromManaged(ended)->finished);
    EXPECT_EQ(GetCoroutineFromManaged(ended)->refCount, 0);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), liveBefore + 1) << "held by its handle";
    FinalizeCoroutineHandle(ended);
    EXPECT_EQ(GetLiveCoroutineRecordCount(), liveBefore);
    EXPECT_EQ(calls->GetQueuedCallCount(), 0u);
    EXPECT_EQ(log.Count("Coroutine continue failure"), 0);
    EXPECT_EQ(log.Count("coroutine->IsInList()"), 0);

    go->Deactivate(DeactivateNormal);
    SetGlobalManager(kDelayedCallManagerSlot, nullptr);
    DestroyObjectHighLevel(calls);
    SetGlobalManager(kTimeManagerSlot, nullptr);
    DestroyObjectHighLevel(time);
}

TEST_F(ScriptBindingsTest, ScenesByHandleAndIndex)
{
    EXPECT_EQ(SceneBindings::GetNameInternal(0), nullptr);
    EXPECT_EQ(SceneBindings::GetBuildIndexInternal(0), -1);

    int32_t count = SceneManagerBindings::get_sceneCount();
    int32_t handle = 77;
    vexrt::Exception* e = RaisedBy([&] { SceneManagerBindings::GetSceneAt_Injected(count, &handle); });
    EXPECT_EQ(ExceptionClassName(e), "System.IndexOutOfRangeException");
    EXPECT_EQ(ExceptionMessage(e), "Scene index \"" + std::to_string(count) + "\" is out of range.");
    EXPECT_EQ(handle, 0); // written before the exception is raised
    e = RaisedBy([&] { SceneManagerBindings::GetSceneAt_Injected(-1, &handle); });
    EXPECT_EQ(ExceptionMessage(e), "Scene index \"-1\" is out of range.");

    AsyncOperationBindings::InternalDestroy(nullptr); // nothing to release
}
} // namespace
