#include <gtest/gtest.h>
#include <algorithm>
#include <optional>
#include "Runtime/Scripting/ScriptObjectServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/LifeCycleTestFixture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
using namespace behaviourtests;

std::vector<int32_t> s_Destroyed;
void RecordDestroy(Object* object, bool) { s_Destroyed.push_back(object->GetInstanceID()); }
bool s_AllowDestroy = true;
bool AllowDestroy(Object*) { return s_AllowDestroy; }

long CountOf(const char* event) { return std::count(Events().begin(), Events().end(), event); }

class ScriptObjectServicesTest : public MonoBehaviourTest
{
protected:
    void SetUp() override
    {
        MonoBehaviourTest::SetUp();
        s_Destroyed.clear();
        s_AllowDestroy = true;
        m_Destroy.emplace(gDestroyObjectHighLevel, &RecordDestroy);
        m_CanDestroy.emplace(gCanDestroyObjectNow, &AllowDestroy);
        Frame(); // past the time manager's first frame, so frame times follow the clock
    }
    void TearDown() override
    {
        for (::MonoBehaviour* host : m_Hosts)
            DeleteObjectInternal(host);
        m_CanDestroy.reset();
        m_Destroy.reset();
        MonoBehaviourTest::TearDown();
    }
    GameObject& MakeChild(const char* name, GameObject& parent)
    {
        GameObject& child = MakeWithTransform(name);
        EXPECT_TRUE(static_cast<Transform*>(child.QueryTransform())->SetParent(static_cast<Transform*>(parent.QueryTransform())));
        return child;
    }
    GameObject& MakeWithTransform(const char* name)
    {
        GameObject& go = MakeGameObject(name, false);
        go.AddComponentInternal(CreateObjectFromCode<Transform>());
        go.Activate();
        return go;
    }
    static ScriptingObjectPtr TypeOf(const char* name) { return ScriptingClassGetTypeObject(FindScriptingClass("LifeCycleTests.dll", "Game", name)); }
    ::MonoBehaviour* HostOf(ScriptingObjectPtr instance)
    {
        ::MonoBehaviour* host = static_cast<::MonoBehaviour*>(GetCachedPtrFromScriptingWrapper(instance));
        if (host)
            m_Hosts.push_back(host);
        return host;
    }
    static ScriptingObjectPtr Int(int32_t value) { return ScriptingBoxValue(GetCommonScriptingClasses().system_Int32, &value); }

    std::vector<::MonoBehaviour*> m_Hosts;
    std::optional<ScopedSlotInstall<bool(Object*)>> m_CanDestroy;
    std::optional<ScopedSlotInstall<DestroyObjectHighLevelFunction>> m_Destroy;
};

// ---- messages by name ----

TEST_F(ScriptObjectServicesTest, SendMessageReachesEveryScriptWithTheMethod)
{
    GameObject& go = MakeGameObject("target", true);
    Attach(go, "Recorder");
    Attach(go, "Messenger");
    Attach(go, "Messenger", false); // disabled receivers get named messages too
    ScriptLogCapture log;
    Events().clear();
    EXPECT_TRUE(SendMessageToScripts(go, "Hit", Int(3)));
    EXPECT_EQ(Events(), (Log{"Messenger:Hit 3", "Messenger:Hit 3"}));

    Events().clear();
    EXPECT_FALSE(SendMessageToScripts(go, "NoSuchMethod", nullptr));
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(log.entries.empty());

    GameObject& asleep = MakeGameObject("asleep", false);
    Attach(asleep, "Messenger");
    EXPECT_FALSE(SendMessageToScripts(asleep, "Hit", Int(1)));
    EXPECT_TRUE(Events().empty());
}

TEST_F(ScriptObjectServicesTest, SendMessageStopsOnceTheGameObjectIsDestroyed)
{
    GameObject& go = MakeGameObject("bomb", true);
    Attach(go, "Messenger");
    Attach(go, "Messenger");
    Events().clear();
    EXPECT_TRUE(SendMessageToScripts(go, "Explode", nullptr));
    EXPECT_EQ(CountOf("Messenger:Explode"), 1);
}

TEST_F(ScriptObjectServicesTest, SendMessageDuringAwakeWarnsAndStillDelivers)
{
    ScriptLogCapture log;
    GameObject& go = MakeGameObject("early", true);
    Attach(go, "Messenger");
    Events().clear();
    {
        ExecutionRestrictionScope restrict(kDisableSendMessage);
        EXPECT_TRUE(SendMessageToScripts(go, "Tick", nullptr));
    }
    EXPECT_EQ(log.Count("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate."), 1);
    EXPECT_EQ(Events(), (Log{"Messenger:Tick"}));
}

// ---- delayed calls by name ----

TEST_F(ScriptObjectServicesTest, InvokeRunsAfterTheDelayAndRepeatsUntilCancelled)
{
    GameObject& go = MakeGameObject("clock", true);
    ::MonoBehaviour& b = Attach(go, "Messenger");
    Events().clear();
    InvokeDelayedByName(b, "Tick", 0.5f, 0.0f);
    EXPECT_TRUE(IsInvokingByName(b, "Tick"));
    EXPECT_FALSE(IsInvokingByName(b, "Tock"));
    EXPECT_TRUE(IsInvokingAny(b));
    Frame(0.3);
    EXPECT_TRUE(Events().empty());
    Frame(0.3);
    EXPECT_EQ(Events(), (Log{"Messenger:Tick"}));
    EXPECT_FALSE(IsInvokingAny(b));

    Events().clear();
    InvokeDelayedByName(b, "Tick", 0.25f, 1.0f);
    for (int i = 0; i < 5; ++i)
        Frame(0.5);
    EXPECT_EQ(CountOf("Messenger:Tick"), 3); // 0.25, 1.25 and 2.25 seconds after queuing
    CancelInvokeByName(b, "Tock");
    EXPECT_TRUE(IsInvokingByName(b, "Tick"));
    CancelInvokeByName(b, "Tick");
    EXPECT_FALSE(IsInvokingAny(b));

    InvokeDelayedByName(b, "Tick", 5.0f, 0.0f);
    InvokeDelayedByName(b, "Hit", 5.0f, 0.0f);
    CancelAllInvokes(b);
    EXPECT_FALSE(IsInvokingAny(b));
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0u);
}

// ---- destruction ----

TEST_F(ScriptObjectServicesTest, DestroyWithoutDelaySwitchesOffBehavioursOneLevelDown)
{
    GameObject& root = MakeWithTransform("root");
    GameObject& child = MakeChild("child", root);
    GameObject& grandchild = MakeChild("grandchild", child);
    ::MonoBehaviour& onRoot = Attach(root, "Messenger");
    ::MonoBehaviour& onChild = Attach(child, "Messenger");
    ::MonoBehaviour& onGrandchild = Attach(grandchild, "Messenger");

    DestroyObjectFromScript(root.GetInstanceID(), 0.0f);
    EXPECT_FALSE(onRoot.GetEnabled());
    EXPECT_FALSE(onChild.GetEnabled());
    EXPECT_TRUE(onGrandchild.GetEnabled());
    EXPECT_TRUE(s_Destroyed.empty());
    Frame();
    EXPECT_EQ(s_Destroyed, (std::vector<int32_t>{root.GetInstanceID()}));
}

TEST_F(ScriptObjectServicesTest, DelayedOrRefusedDestroy)
{
    GameObject& go = MakeWithTransform("later");
    ::MonoBehaviour& b = Attach(go, "Messenger");
    DestroyObjectFromScript(b.GetInstanceID(), 1.0f);
    EXPECT_TRUE(b.GetEnabled()); // a positive delay disables nothing yet
    Frame(0.5);
    EXPECT_TRUE(s_Destroyed.empty());
    Frame(0.6);
    EXPECT_EQ(s_Destroyed, (std::vector<int32_t>{b.GetInstanceID()}));

    s_Destroyed.clear();
    s_AllowDestroy = false;
    DestroyObjectFromScript(go.GetInstanceID(), 0.0f);
    ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(&go);
    DestroyObjectImmediateFromScript(&go, false, &exception);
    EXPECT_EQ(exception, nullptr);
    Frame();
    EXPECT_TRUE(s_Destroyed.empty());
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0u);

    s_AllowDestroy = true;
    DestroyObjectImmediateFromScript(&go, false, &exception);
    EXPECT_EQ(s_Destroyed, (std::vector<int32_t>{go.GetInstanceID()}));
    DestroyObjectFromScript(0, 0.0f); // a null wrapper
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0u);
}

// ---- scriptable objects ----

TEST_F(ScriptObjectServicesTest, ScriptableObjectsFromTypeAndFromNew)
{
    ScriptLogCapture log;
    Events().clear();
    ScriptingObjectPtr made = CreateScriptableObjectFromType(TypeOf("Settings"), true);
    ASSERT_NE(made, nullptr);
    ::MonoBehaviour* host = HostOf(made);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(Object::IDToPointer(host->GetInstanceID()), host);
    EXPECT_EQ(Events(), (Log{"Settings:Awake", "Settings:OnEnable"}));
    EXPECT_EQ(CreateScriptableObjectFromType(nullptr, true), nullptr);

    Events().clear();
    ScriptingObjectPtr fromNew = vexrt::New<lifecycletests::Settings>();
    CreateScriptableObjectForNew(fromNew);
    ASSERT_NE(HostOf(fromNew), nullptr);
    EXPECT_EQ(log.Count("Game.Settings must be instantiated using the ScriptableObject.CreateInstance method instead of new Settings."), 1);
    EXPECT_EQ(Events(), (Log{"Settings:Awake", "Settings:OnEnable"}));
    CreateScriptableObjectForNew(fromNew); // already bound
    EXPECT_EQ(log.Count("must be instantiated"), 1);
}

// ---- finding objects ----

TEST_F(ScriptObjectServicesTest, FindObjectsOfTypeSkipsInactiveAndPersistentObjects)
{
    GameObject& active = MakeGameObject("active", true);
    ::MonoBehaviour& enabled = Attach(active, "Messenger");
    ::MonoBehaviour& disabled = Attach(active, "Messenger", false);
    GameObject& asleep = MakeGameObject("asleep", false);
    Attach(asleep, "Messenger");
    GameObject& stored = MakeGameObject("stored", true);
    Attach(stored, "Messenger").SetIsPersistent(true);
    Attach(active, "Recorder");
    ScriptingObjectPtr settings = CreateScriptableObjectFromType(TypeOf("Settings"), true);
    HostOf(settings);

    ScriptingArrayPtr found = FindAllObjectsOfType(TypeOf("Messenger"), 1);
    ASSERT_EQ(GetScriptingArraySize(found), 2);
    std::vector<ScriptingObjectPtr> got{*ScriptingArrayElementPtrOf<ScriptingObjectPtr>(found, 0), *ScriptingArrayElementPtrOf<ScriptingObjectPtr>(found, 1)};
    EXPECT_NE(std::find(got.begin(), got.end(), enabled.GetInstance()), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), disabled.GetInstance()), got.end());
    EXPECT_EQ(ScriptingObjectGetClass(found), ScriptingObjectGetClass(ScriptingArrayNew(enabled.GetClass(), 8, 0)));

    ScriptingArrayPtr scriptables = FindAllObjectsOfType(TypeOf("Settings"), 1);
    ASSERT_EQ(GetScriptingArraySize(scriptables), 1);
    EXPECT_EQ(*ScriptingArrayElementPtrOf<ScriptingObjectPtr>(scriptables, 0), settings);
}

TEST_F(ScriptObjectServicesTest, FindObjectsOfTypeRefusesClassesWithoutEngineType)
{
    ScriptLogCapture log;
    EXPECT_EQ(FindAllObjectsOfType(TypeOf("Plain"), 1), nullptr);
    EXPECT_EQ(log.Count("FindAllObjectsOfType: The type has to be derived from VexalEngine.Object. Type is Plain."), 1);
    EXPECT_EQ(FindAllObjectsOfType(nullptr, 1), nullptr);
    EXPECT_EQ(log.Count("FindAllObjectsOfType: Invalid Type"), 1);
}
} // namespace
