#include <gtest/gtest.h>
#include <limits>
#include <algorithm>
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/File/ObjectInstantiation.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/ScriptMethodCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/LifeCycleTestFixture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
using namespace behaviourtests;

TEST_F(MonoBehaviourTest, LifeCycleRunsInOrderFromActivationToDestroy)
{
    GameObject& go = MakeGameObject("hero", true);
    Attach(go, "Recorder");
    EXPECT_EQ(Events(), (Log{"Recorder:Awake", "Recorder:OnEnable"}));
    Events().clear();

    Frame();
    // Start comes before the first per-frame call, whichever that is, and only once.
    EXPECT_EQ(Events(), (Log{"Recorder:Start", "Recorder:FixedUpdate", "Recorder:Update", "Recorder:LateUpdate"}));
    Events().clear();
    Frame();
    EXPECT_EQ(Events(), (Log{"Recorder:FixedUpdate", "Recorder:Update", "Recorder:LateUpdate"}));
    Events().clear();

    go.Deactivate(DeactivateNormal);
    Frame();
    EXPECT_EQ(Events(), (Log{"Recorder:OnDisable"}));
    Events().clear();
    go.Activate();
    EXPECT_EQ(Events(), (Log{"Recorder:OnEnable"})); // awake only once
    Events().clear();

    DestroyGameObjectNow(go);
    EXPECT_EQ(Events(), (Log{"Recorder:OnDisable", "Recorder:OnDestroy"}));
}

TEST_F(MonoBehaviourTest, WrapperOfABehaviourIsItsOwnInstanceOrNone)
{
    ::MonoBehaviour* bare = CreateObjectFromCode<::MonoBehaviour>();
    EXPECT_EQ(Scripting::ScriptingWrapperFor(bare), nullptr); // never instantiated: no stand-in wrapper
    DeleteObjectInternal(bare);
    GameObject& go = MakeGameObject("scripted", true);
    ::MonoBehaviour& b = Attach(go, "Recorder");
    EXPECT_EQ(Scripting::ScriptingWrapperFor(&b), b.GetInstance());
}

TEST_F(MonoBehaviourTest, MainRunsBeforeStartOnceFromTheQueuedStartCall)
{
    GameObject& go = MakeGameObject("main", true);
    Attach(go, "MainStarter");
    EXPECT_TRUE(Events().empty());
    Frame();
    EXPECT_EQ(Events(), (Log{"MainStarter:Main", "MainStarter:Start"}));
    Frame();
    EXPECT_EQ(Events().size(), 2u);
}

TEST_F(MonoBehaviourTest, DisabledBehaviourIsAwokenWithoutEnable)
{
    GameObject& go = MakeGameObject("idle", true);
    ::MonoBehaviour& b = Attach(go, "Recorder", false);
    EXPECT_EQ(Events(), (Log{"Recorder:Awake"}));
    EXPECT_TRUE(b.DidAwake());
    Frame();
    EXPECT_EQ(Events(), (Log{"Recorder:Awake"}));
}

TEST_F(MonoBehaviourTest, InactiveGameObjectGetsNothingUntilActivated)
{
    GameObject& go = MakeGameObject("later", false);
    ::MonoBehaviour& b = Attach(go, "Recorder");
    Frame();
    EXPECT_TRUE(Events().empty());
    DestroyGameObjectNow(go); // never awoken: no OnDisable, no OnDestroy
    EXPECT_TRUE(Events().empty());
    (void)b;
}

TEST_F(MonoBehaviourTest, DisablingInsideAwakeKeepsItOutOfTheLists)
{
    GameObject& go = MakeGameObject("toggle", true);
    ::MonoBehaviour& b = Attach(go, "SelfToggler");
    EXPECT_EQ(Events(), (Log{"SelfToggler:Awake", "SelfToggler:OnDisable"}));
    EXPECT_FALSE(b.GetEnabled());
    Events().clear();
    Frame();
    EXPECT_TRUE(Events().empty());
}

TEST_F(MonoBehaviourTest, ReenablingInsideAwakeUpdatesOncePerFrame)
{
    lifecycletests::SelfToggler::s_Reenable = true;
    GameObject& go = MakeGameObject("toggle", true);
    ::MonoBehaviour& b = Attach(go, "SelfToggler");
    EXPECT_TRUE(b.GetEnabled());
    EXPECT_TRUE(b.IsAddedToManager());
    Events().clear();
    Frame();
    EXPECT_EQ(Events(), (Log{"SelfToggler:Update"}));
}

TEST_F(MonoBehaviourTest, AwakeThatThrowsDisablesBeforeEnable)
{
    ScriptLogCapture log;
    GameObject& go = MakeGameObject("broken", true);
    ::MonoBehaviour& b = Attach(go, "AwakeThrower");
    EXPECT_FALSE(b.GetEnabled());
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(log.Count("no waking"), 1);
}

TEST_F(MonoBehaviourTest, DestroyedDuringStartIsNotUpdatedAndOthersAre)
{
    GameObject& doomed = MakeGameObject("doomed", true);
    const int32_t doomedID = doomed.GetInstanceID(); // the object is gone after the frame
    Attach(doomed, "StartDestroyer");
    GameObject& other = MakeGameObject("other", true);
    Attach(other, "Recorder");
    Events().clear();
    Frame();
    EXPECT_EQ(Object::IDToPointer(doomedID), nullptr);
    const Log& events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "StartDestroyer:Start"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "StartDestroyer:OnDestroy"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "StartDestroyer:Update"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "Recorder:Update"), 1);
    Events().clear();
    Frame();
    EXPECT_EQ(Events(), (Log{"Recorder:FixedUpdate", "Recorder:Update", "Recorder:LateUpdate"}));
}

TEST_F(MonoBehaviourTest, ExceptionInUpdateIsLoggedWithStackAndNextBehaviourRuns)
{
    ScriptLogCapture log;
    GameObject& a = MakeGameObject("a", true);
    ::MonoBehaviour& thrower = Attach(a, "UpdateThrower");
    GameObject& b = MakeGameObject("b", true);
    Attach(b, "Recorder");
    Events().clear();
    UpdateOnly();
    EXPECT_EQ(Events(), (Log{"UpdateThrower:Update", "Recorder:Start", "Recorder:Update"}));
    ASSERT_EQ(log.Count("jump failed"), 1);
    for (const CapturedLogEntry& e : log.entries)
        if (e.message.find("jump failed") != std::string::npos)
        {
            EXPECT_NE(e.stackTrace.find("at Game.Player.Jump()"), std::string::npos);
            EXPECT_EQ(e.instanceID, thrower.GetInstanceID());
        }
    EXPECT_TRUE(thrower.GetEnabled()); // only Awake's exception disables
}

TEST_F(MonoBehaviourTest, DestroyFromOnDestroyLogsTheGuard)
{
    ScriptLogCapture log;
    GameObject& go = MakeGameObject("twice", true);
    Attach(go, "DestroyAgain");
    DestroyGameObjectNow(go);
    EXPECT_EQ(log.Count("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"), 1);
}

TEST_F(MonoBehaviourTest, OnGUIWithoutTheModuleIsReported)
{
    ScriptLogCapture log;
    GameObject& go = MakeGameObject("gui", true);
    ::MonoBehaviour& b = Attach(go, "GuiUser");
    EXPECT_EQ(log.Count("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n"), 1);
    EXPECT_FALSE(b.GetGUINode().IsInList());
}

// ---- coroutines ----

ScriptingObjectPtr Enumerator(vexrt::Coroutine c) { return reinterpret_cast<ScriptingObjectPtr>(static_cast<vexrt::Object*>(c.enumerator)); }

TEST_F(MonoBehaviourTest, CoroutineWalksEveryWaitAndANestedCoroutine)
{
    using lifecycletests::Waiter;
    GameObject& go = MakeGameObject("waiter", true);
    ::MonoBehaviour& b = Attach(go, "Waiter");
    Events().clear();
    ScriptingObjectPtr handle = StartCoroutineFromEnumerator(b, Enumerator(Waiter::Run()));
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(Events(), (Log{"Waiter:begin"}));
    Frame();
    EXPECT_EQ(Events().back(), "Waiter:after null");
    Frame(0.5);
    EXPECT_EQ(Events().back(), "Waiter:after null"); // one second not yet over
    Frame(0.6);
    EXPECT_EQ(Events().back(), "Waiter:after seconds");
    Frame(); // the fixed step comes first in the frame, the end of the frame last
    EXPECT_EQ(Events(), (Log{"Waiter:begin", "Waiter:after null", "Waiter:after seconds", "Waiter:after fixed", "Waiter:after end of frame",
                             "Child:begin"}));
    Frame();
    EXPECT_EQ(Events().back(), "Waiter:after child");
    EXPECT_EQ(Events()[Events().size() - 2], "Child:end");
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0u);
    EXPECT_EQ(b.CoroutineListHead(), nullptr);
    Coroutine* record = GetCoroutineFromManaged(handle);
    EXPECT_TRUE(record->finished);
    ReleaseManagedCoroutine(record);
}

namespace
{
struct PendingOperation : AsyncOperation
{
    PendingOperation() : AsyncOperation(kMemDefault) {}
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

// An operation and the managed wrapper a coroutine yields.
struct WaitedOperation
{
    PendingOperation* native = VX_NEW(PendingOperation, kMemDefault);
    lifecycletests::AsyncOperationHandle* wrapper = vexrt::New<lifecycletests::AsyncOperationHandle>();
    WaitedOperation() { wrapper->m_Ptr = native; }
    ~WaitedOperation()
    {
        wrapper->m_Ptr = nullptr;
        native->Release();
    }
};
} // namespace

TEST_F(MonoBehaviourTest, CoroutineWaitsForAnAsynchronousOperationToComplete)
{
    using lifecycletests::Waiter;
    GameObject& go = MakeGameObject("loader", true);
    ::MonoBehaviour& b = Attach(go, "Waiter");
    WaitedOperation waited;
    PendingOperation* operation = waited.native;
    vexrt::Object* wrapper = waited.wrapper;
    Events().clear();
    ScriptingObjectPtr first = StartCoroutineFromEnumerator(b, Enumerator(Waiter::AwaitOperation(wrapper)));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(operation->HasCoroutineCallback());
    EXPECT_EQ(operation->GetRefCount(), 2);
    Frame();
    EXPECT_EQ(Events(), (Log{"Waiter:before operation"}));

    // Only one coroutine can wait for it; another goes on next frame.
    ScriptLogCapture log;
    ScriptingObjectPtr second = StartCoroutineFromEnumerator(b, Enumerator(Waiter::AwaitOperation(wrapper)));
    EXPECT_EQ(log.Count("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once."), 1);
    Frame();
    EXPECT_EQ(Events(), (Log{"Waiter:before operation", "Waiter:before operation", "Waiter:after operation"}));

    operation->done = true;
    operation->InvokeCompletionEvent();
    EXPECT_EQ(Events().back(), "Waiter:after operation");
    EXPECT_EQ(Events().size(), 4u);
    EXPECT_FALSE(operation->HasCoroutineCallback());
    EXPECT_EQ(operation->GetRefCount(), 1) << "the finished coroutine let go of it";
    EXPECT_EQ(b.CoroutineListHead(), nullptr);

    // A finished operation continues the next frame.
    Events().clear();
    ScriptingObjectPtr third = StartCoroutineFromEnumerator(b, Enumerator(Waiter::AwaitOperation(wrapper)));
    EXPECT_FALSE(operation->HasCoroutineCallback());
    Frame();
    EXPECT_EQ(Events(), (Log{"Waiter:before operation", "Waiter:after operation"}));
    for (ScriptingObjectPtr handle : {first, second, third})
        ReleaseManagedCoroutine(GetCoroutineFromManaged(handle));
}

TEST_F(MonoBehaviourTest, StoppingACoroutineThatWaitsForAnOperationLetsGoOfIt)
{
    using lifecycletests::Waiter;
    GameObject& go = MakeGameObject("quitter", true);
    ::MonoBehaviour& b = Attach(go, "Waiter");
    WaitedOperation waited;
    PendingOperation* operation = waited.native;
    vexrt::Object* wrapper = waited.wrapper;
    Events().clear();
    ScriptingObjectPtr handle = StartCoroutineFromEnumerator(b, Enumerator(Waiter::AwaitOperation(wrapper)));
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(operation->HasCoroutineCallback());
    StopCoroutineByHandle(b, GetCoroutineFromManaged(handle));
    EXPECT_FALSE(operation->HasCoroutineCallback());
    EXPECT_EQ(operation->GetRefCount(), 1);
    ScriptLogCapture log;
    operation->done = true;
    operation->InvokeCompletionEvent();
    EXPECT_EQ(Events(), (Log{"Waiter:before operation"}));
    EXPECT_TRUE(log.entries.empty());
    ReleaseManagedCoroutine(GetCoroutineFromManaged(handle));
}

TEST_F(MonoBehaviourTest, CoroutinesStopByEnumeratorAndOnDeactivate)
{
    using lifecycletests::Waiter;
    GameObject& go = MakeGameObject("counter", true);
    ::MonoBehaviour& b = Attach(go, "Waiter");
    Events().clear();
    ScriptingObjectPtr first = Enumerator(Waiter::Count());
    ScriptingObjectPtr firstHandle = StartCoroutineFromEnumerator(b, first);
    ScriptingObjectPtr secondHandle = StartCoroutineFromEnumerator(b, Enumerator(Waiter::Count()));
    ASSERT_NE(firstHandle, nullptr);
    ASSERT_NE(secondHandle, nullptr);
    EXPECT_EQ(Events(), (Log{"Counter:tick", "Counter:tick"}));
    StopCoroutineByEnumerator(b, first);
    EXPECT_EQ(b.CoroutineListHead(), GetCoroutineFromManaged(secondHandle));
    Events().clear();
    Frame();
    EXPECT_EQ(Events(), (Log{"Counter:tick"}));

    go.Deactivate(DeactivateNormal);
    EXPECT_EQ(b.CoroutineListHead(), nullptr);
    Events().clear();
    Frame();
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0u);
    ReleaseManagedCoroutine(GetCoroutineFromManaged(firstHandle));
    ReleaseManagedCoroutine(GetCoroutineFromManaged(secondHandle));
}

TEST_F(MonoBehaviourTest, StoppingAParentByItsEnumeratorStopsItsNestedChild)
{
    using lifecycletests::Waiter;
    GameObject& go = MakeGameObject("nest", true);
    ::MonoBehaviour& b = Attach(go, "Waiter");
    Events().clear();
    ScriptingObjectPtr parent = Enumerator(Waiter::Nest());
    ScriptingObjectPtr handle = StartCoroutineFromEnumerator(b, parent);
    ASSERT_NE(handle, nullptr);
    Frame();
    EXPECT_EQ(Events(), (Log{"Counter:tick", "Counter:tick"}));
    StopCoroutineByEnumerator(b, parent);
    Events().clear();
    Frame();
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0u);
    EXPECT_EQ(b.CoroutineListHead(), nullptr);
    ReleaseManagedCoroutine(GetCoroutineFromManaged(handle));
}

TEST_F(MonoBehaviourTest, StoppingByNameEndsEveryCoroutineOfThatMethodAndNoOther)
{
    using lifecycletests::Waiter;
    GameObject& go = MakeGameObject("counters", true);
    ::MonoBehaviour& b = Attach(go, "Waiter");
    ASSERT_NE(StartCoroutineByName(b, "Counter", nullptr), nullptr);
    ASSERT_NE(StartCoroutineByName(b, "Counter", nullptr), nullptr);
    ScriptingObjectPtr unnamed = StartCoroutineFromEnumerator(b, Enumerator(Waiter::Count()));
    Events().clear();
    StopCoroutineByName(b, "Counter");
    EXPECT_EQ(b.CoroutineListHead(), GetCoroutineFromManaged(unnamed));
    EXPECT_EQ(b.CoroutineListHead()->next, nullptr);
    Frame();
    EXPECT_EQ(Events(), (Log{"Counter:tick"}));
    StopAllCoroutines(b);
    EXPECT_EQ(b.CoroutineListHead(), nullptr);
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0u);
    ReleaseManagedCoroutine(GetCoroutineFromManaged(unnamed));
}

TEST_F(MonoBehaviourTest, CoroutineStartFailuresAndFirstStepEnd)
{
    using lifecycletests::Waiter;
    ScriptLogCapture log;
    GameObject& go = MakeGameObject("asleep", false);
    ::MonoBehaviour& b = Attach(go, "Waiter");
    EXPECT_EQ(StartCoroutineByName(b, "Counter", nullptr), nullptr);
    EXPECT_EQ(log.Count("Coroutine 'Counter' couldn't be started because the the game object 'asleep' is inactive!"), 1);
    EXPECT_EQ(StartCoroutineFromEnumerator(b, Enumerator(Waiter::Count())), nullptr);
    EXPECT_EQ(log.Count("Coroutine couldn't be started because the the game object 'asleep' is inactive!"), 1);
    go.Activate();
    EXPECT_EQ(StartCoroutineByName(b, "Nope", nullptr), nullptr);
    EXPECT_EQ(log.Count("Coroutine 'Nope' couldn't be started!"), 1);
    Events().clear();
    EXPECT_EQ(StartCoroutineFromEnumerator(b, Enumerator(Waiter::BlinkOnce())), nullptr); // ended in its first step
    EXPECT_EQ(Events(), (Log{"Blink:once"}));
    EXPECT_EQ(b.CoroutineListHead(), nullptr);
}

TEST_F(MonoBehaviourTest, CoroutineWaitsForeverOnNaNAndOnlyOneWaitsForAnother)
{
    using lifecycletests::Waiter;
    ScriptLogCapture log;
    GameObject& go = MakeGameObject("waiter", true);
    ::MonoBehaviour& b = Attach(go, "Waiter");
    Events().clear();
    ScriptingObjectPtr nan = StartCoroutineFromEnumerator(b, Enumerator(Waiter::WaitNaN()));
    ASSERT_NE(nan, nullptr);
    EXPECT_EQ(log.Count("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time."), 1);

    ScriptingObjectPtr pause = StartCoroutineFromEnumerator(b, Enumerator(Waiter::Pause()));
    vexrt::Object* awaited = reinterpret_cast<vexrt::Object*>(pause);
    ScriptingObjectPtr first = StartCoroutineFromEnumerator(b, Enumerator(Waiter::Await(awaited)));
    EXPECT_EQ(log.Count("Another coroutine is already waiting"), 0);
    ScriptingObjectPtr second = StartCoroutineFromEnumerator(b, Enumerator(Waiter::Await(awaited)));
    EXPECT_EQ(log.Count("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!"), 1);
    EXPECT_EQ(Events(), (Log{"Awaiter:waits", "Awaiter:waits"}));
    Frame();
    // The first waiter resumes within the step that ends the awaited coroutine; the second never does.
    EXPECT_EQ(Events(), (Log{"Awaiter:waits", "Awaiter:waits", "Pause:end", "Awaiter:resumed"}));
    Frame(1000.0);
    EXPECT_EQ(Events().size(), 4u);

    // Waiting for a coroutine that has ended goes on in the same step.
    Events().clear();
    EXPECT_EQ(StartCoroutineFromEnumerator(b, Enumerator(Waiter::Await(awaited))), nullptr);
    EXPECT_EQ(Events(), (Log{"Awaiter:waits", "Awaiter:resumed"}));

    go.Deactivate(DeactivateNormal);
    for (ScriptingObjectPtr handle : {nan, pause, first, second})
        if (handle)
            ReleaseManagedCoroutine(GetCoroutineFromManaged(handle));
}

// ---- calls by name with an argument ----

TEST_F(MonoBehaviourTest, ArgumentsAreConvertedOrRefused)
{
    ScriptLogCapture log;
    GameObject& go = MakeGameObject("calls", true);
    ::MonoBehaviour& b = Attach(go, "Waiter");
    ScriptingClassPtr klass = b.GetClass();
    ScriptingMethodPtr takes = FindMethodCached(klass, "Takes");
    ASSERT_NE(takes, nullptr);
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    Events().clear();
    ScriptingExceptionPtr exception = nullptr;
    const int32_t three = 3;
    CallMethodWithArgument(b, takes, ScriptingBoxValue(common.system_Int32, &three), &exception);
    const float half = 0.5f;
    CallMethodWithArgument(b, takes, ScriptingBoxValue(common.system_Single, &half), &exception);
    EXPECT_EQ(Events(), (Log{"Takes:3.000000", "Takes:0.500000"}));
    EXPECT_EQ(exception, nullptr);

    ScriptingMethodPtr pair = FindMethodCached(klass, "Pair");
    CallMethodWithArgument(b, pair, ScriptingBoxValue(common.system_Int32, &three), &exception);
    EXPECT_EQ(log.Count("Failed to call function Pair of class Waiter\nCalling function Pair with 1 parameter but the function requires 2."), 1);
    CallMethodWithArgument(b, takes, nullptr, &exception);
    EXPECT_EQ(log.Count("Calling function Takes with no parameters but the function requires 1."), 1);
    EXPECT_EQ(std::count(Events().begin(), Events().end(), "Pair:called"), 0);

    // Fractions are cut toward zero; what no integer holds saturates, and NaN passes 0.
    ScriptingMethodPtr takesInt = FindMethodCached(klass, "TakesInt");
    Events().clear();
    for (double value : {2.9, -2.9, 1e20, -1e20, std::numeric_limits<double>::quiet_NaN()})
        CallMethodWithArgument(b, takesInt, ScriptingBoxValue(common.system_Double, &value), &exception);
    EXPECT_EQ(Events(), (Log{"TakesInt:2", "TakesInt:-2", "TakesInt:2147483647", "TakesInt:-2147483648", "TakesInt:0"}));

    // A string fits no integer: the core module's InvokeMember gets the call; an argument for a
    // method without parameters is dropped.
    Events().clear();
    CallMethodWithArgument(b, takesInt, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8("7")), &exception);
    CallMethodWithArgument(b, FindMethodCached(klass, "TakesNothing"), ScriptingBoxValue(common.system_Int32, &three), &exception);
    EXPECT_EQ(Events(), (Log{"InvokeMember:TakesInt with target and argument", "TakesNothing:called"}));
    EXPECT_EQ(exception, nullptr);
}

TEST_F(MonoBehaviourTest, MissingMethodsAreSearchedOnce)
{
    GameObject& go = MakeGameObject("cache", true);
    ScriptingClassPtr klass = Attach(go, "Waiter").GetClass();
    ClearMethodCache();
    const size_t before = GetMethodCacheSearchCount();
    EXPECT_EQ(FindMethodCached(klass, "NoSuchMethod"), nullptr);
    EXPECT_EQ(FindMethodCached(klass, "NoSuchMethod"), nullptr);
    EXPECT_EQ(GetMethodCacheSearchCount() - before, 1u);
}
} // namespace

namespace
{
// ---- Start as a coroutine ----

TEST_F(MonoBehaviourTest, StartReturningAnEnumeratorRunsAsACoroutine)
{
    GameObject& go = MakeGameObject("costart", true);
    ::MonoBehaviour& b = Attach(go, "CoStarter");
    Events().clear();
    Frame();
    EXPECT_EQ(Events(), (Log{"CoStarter:begin"}));
    ASSERT_NE(b.CoroutineListHead(), nullptr);
    Frame();
    EXPECT_EQ(Events(), (Log{"CoStarter:begin", "CoStarter:resumed"}));
    EXPECT_EQ(b.CoroutineListHead(), nullptr);
}

TEST_F(MonoBehaviourTest, MethodReturningAnInterfaceHandsBackTheObject)
{
    ScriptingClassPtr klass = FindScriptingClass("LifeCycleTests.dll", "Game", "Waiter");
    ASSERT_NE(klass, nullptr);
    ScriptingMethodPtr counter = FindScriptingMethodWithFlags(klass, "Counter", kScriptingMethodInstanceOnly);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(ScriptingTypeGetClassOrElementClass(ScriptingMethodGetReturnType(counter)), GetCommonScriptingClasses().system_Collections_IEnumerator);
    ScriptingObjectPtr waiter = ScriptingObjectNew(klass);
    ScriptingExceptionPtr exception = nullptr;
    lifecycletests::Events().clear();
    ScriptingObjectPtr enumerator = ScriptingMethodInvoke(counter, waiter, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(enumerator, nullptr);
    // The result is the enumerator itself: its MoveNext runs the coroutine body.
    ScriptingMethodPtr moveNext = ScriptingObjectGetVirtualMethod(enumerator, GetCommonScriptingClasses().IEnumerator_MoveNext);
    ASSERT_NE(moveNext, nullptr);
    ScriptingObjectPtr more = ScriptingMethodInvoke(moveNext, enumerator, nullptr, &exception);
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(ScriptingObjectUnbox(more)));
    EXPECT_EQ(lifecycletests::Events(), (std::vector<std::string>{"Counter:tick"}));
}
// A behaviour given only its class (no script asset) has nothing in its stored data that names
// its script: its clones run only because instantiation binds each to the source's class.
TEST_F(MonoBehaviourTest, ClonesOfABehaviourRunAnInstanceOfTheirOwn)
{
    GameObject& go = MakeGameObject("hero", false);
    go.AddComponentInternal(CreateObjectFromCode<Transform>());
    ::MonoBehaviour& source = Attach(go, "Recorder");
    go.Activate();
    Frame();
    Events().clear();

    std::vector<::MonoBehaviour*> clones;
    for (int i = 0; i < 2; ++i)
    {
        auto* clone = static_cast<::MonoBehaviour*>(CloneObject(source));
        ASSERT_NE(clone, nullptr);
        m_GameObjects.push_back(clone->GetGameObject().GetInstanceID());
        clones.push_back(clone);
    }
    EXPECT_EQ(Events(), (Log{"Recorder:Awake", "Recorder:OnEnable", "Recorder:Awake", "Recorder:OnEnable"}));
    for (::MonoBehaviour* clone : clones)
    {
        EXPECT_EQ(clone->GetClass(), source.GetClass());
        ASSERT_NE(clone->GetInstance(), nullptr);
        EXPECT_NE(clone->GetInstance(), source.GetInstance());
        EXPECT_EQ(lifecycletests::Native(reinterpret_cast<vexrt::Object*>(clone->GetInstance())).GetInstanceID(), clone->GetInstanceID());
    }
    EXPECT_NE(clones[0]->GetInstance(), clones[1]->GetInstance());
    Events().clear();
    Frame();
    EXPECT_EQ(std::count(Events().begin(), Events().end(), "Recorder:Update"), 3);
}
} // namespace
