#include <gtest/gtest.h>
#include <algorithm>
#include <optional>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/MonoBehaviourCallbacks.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Scripting/Tests/LifeCycleTestFixture.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tests/Fixtures/NullServices.h"
#include "Tests/Fixtures/RecordingAnimationModule.h"

namespace
{
using namespace behaviourtests;

// What the fake camera, render manager, IMGUI and audio modules were asked.
struct ModuleLog
{
    std::vector<ImageFilter> filters;
    MonoBehaviourListNode renderObjects;
    MonoBehaviourListNode guiBehaviours;
    std::vector<std::string> calls;
    int guiStates = 0;
};
ModuleLog* s_Log = nullptr;

int s_Filter;

// The camera and render manager, IMGUI, audio and physics modules as fakes that log to s_Log.
class FakeRenderManager : public NullRenderManager
{
public:
    const RuntimeTypeInfo* GetCameraType() override { return ScriptTestWidget::GetTypeStatic(); }
    void AddImageFilter(Vexal::Component&, const ImageFilter& filter) override { s_Log->filters.push_back(filter); }
    void RemoveImageFilter(Vexal::Component&, const ImageFilter& filter) override
    {
        auto& f = s_Log->filters;
        f.erase(std::remove_if(f.begin(), f.end(), [&](const ImageFilter& e) { return e.behaviour == filter.behaviour && e.callback == filter.callback; }),
                f.end());
    }
    void AddRenderObjectReceiver(MonoBehaviourListNode& node) override { s_Log->renderObjects.push_back(node); }
};

class FakeIMGUI : public IIMGUI
{
public:
    int32_t GetGUIClassValue(ScriptingClassPtr) override { return 6; }
    ScriptingClassPtr GetGUIStyleClass() override { return nullptr; }
    void AddGUIBehaviour(MonoBehaviourListNode& node) override { s_Log->guiBehaviours.push_back(node); }
    void* CreateGUIState(GUIStateDestroyer& destroy) override
    {
        ++s_Log->guiStates;
        destroy = [](void* state) {
            --s_Log->guiStates;
            delete static_cast<int*>(state);
        };
        return new int(0);
    }
    bool RunOnGUI(int32_t display, void* state, int32_t layout, int32_t skin, ScriptingMethodPtr method, int32_t) override
    {
        s_Log->calls.push_back("gui " + std::to_string(display) + " " + std::to_string(layout) + " " + std::to_string(skin) + " " +
                               ScriptingMethodGetName(method));
        ++*static_cast<int*>(state);
        return true;
    }
};

class FakeAudio : public NullAudio
{
public:
    void* CreateAudioCustomFilter(::MonoBehaviour&) override
    {
        s_Log->calls.push_back("create filter");
        return &s_Filter;
    }
    void DestroyAudioCustomFilter(void*) override { s_Log->calls.push_back("destroy filter"); }
    void* GetOrCreateFilterDSP(void* filter) override { return filter; }
    int SetDSPBypass(void*, bool bypass) override
    {
        s_Log->calls.push_back(bypass ? "bypass on" : "bypass off");
        return 0;
    }
};

class FakePhysics : public IPhysics
{
public:
    ScriptingObjectPtr CreateManagedCollision(const Collision&) override { return vexrt::New<fakeengine::Collision>(); }
    Vector3f GetGravity() const override { return Vector3f(0, -9.81f, 0); }
};

// The fakes, installed for one test.
struct FakeModules
{
    FakeRenderManager render;
    FakeIMGUI gui;
    FakeAudio audio;
    FakePhysics physics;
};
struct InstalledFakes
{
    explicit InstalledFakes(FakeModules& fakes)
        : render(gRenderManager, &fakes.render), gui(gIIMGUI, &fakes.gui), audio(gIAudio, &fakes.audio), physics(gIPhysics, &fakes.physics)
    {
    }
    ScopedSlotInstall<IRenderManager> render;
    ScopedSlotInstall<IIMGUI> gui;
    ScopedSlotInstall<IAudio> audio;
    ScopedSlotInstall<IPhysics> physics;
};

long CountOf(const char* event) { return std::count(Events().begin(), Events().end(), event); }

class MonoBehaviourCallbackTest : public MonoBehaviourTest
{
protected:
    void SetUp() override
    {
        MonoBehaviourTest::SetUp();
        s_Log = &m_Log;
        m_Modules.emplace(m_Fakes);
    }
    void TearDown() override
    {
        MonoBehaviourTest::TearDown();
        m_Modules.reset();
        s_Log = nullptr;
    }
    // A game object with a fake camera and a Messenger.
    ::MonoBehaviour& MessengerWithCamera(bool enabled = true)
    {
        GameObject& go = MakeGameObject("camera", false);
        go.AddComponentInternal(CreateObjectFromCode<ScriptTestWidget>());
        ::MonoBehaviour& b = Attach(go, "Messenger", enabled);
        go.Activate();
        return b;
    }
    static void Send(::MonoBehaviour& b, const EngineMessage& message, MessageData data = MessageData())
    {
        GetMessageHandlerTable().HandleMessage(b.GetRuntimeTypeIndex(), static_cast<Object*>(&b), message.messageIndex, data);
    }

    ModuleLog m_Log;
    FakeModules m_Fakes;
    // Outlives the base fixture's tear-down: destroying behaviours frees their GUI state and filter.
    std::optional<InstalledFakes> m_Modules;
};

// ---- engine messages ----

TEST_F(MonoBehaviourCallbackTest, MessagesPassTheirArgumentByParameterType)
{
    ::MonoBehaviour& b = MessengerWithCamera();
    Events().clear();
    Send(b, kApplicationPause, MessageData::Bool(true));
    Send(b, kJointBreak, MessageData::Float(2.5f));
    MessageData contact;
    contact.type = &MessageParameterTypes::Collision;
    contact.pointerValue = &contact; // the fake physics reads no record
    Send(b, kCollisionEnter, contact);
    Send(b, kParticleCollisionEvent, MessageData::ObjectData(b.GetGameObjectPtr()));
    EXPECT_EQ(Events(), (Log{"Messenger:pause true", "Messenger:break 2.500000", "Messenger:collision", "Messenger:particle from object"}));
    EXPECT_TRUE(GetMessageHandlerTable().WillHandleMessage(b.GetRuntimeTypeIndex(), static_cast<Object*>(&b), kApplicationPause));
    EXPECT_FALSE(GetMessageHandlerTable().WillHandleMessage(b.GetRuntimeTypeIndex(), static_cast<Object*>(&b), kApplicationFocus));
}

TEST_F(MonoBehaviourCallbackTest, OnlyEnabledMessagesSkipDisabledBehaviours)
{
    ::MonoBehaviour& b = MessengerWithCamera(false);
    Events().clear();
    Send(b, kOnWillRenderObject); // options 13: only to enabled behaviours
    Send(b, kApplicationPause, MessageData::Bool(false));
    EXPECT_EQ(Events(), (Log{"Messenger:pause false"}));
    b.SetEnabled(true);
    Send(b, kOnWillRenderObject);
    EXPECT_EQ(CountOf("Messenger:OnWillRenderObject"), 1);
}

TEST_F(MonoBehaviourCallbackTest, MessageReturningAnEnumeratorContinuesAsACoroutine)
{
    ::MonoBehaviour& b = MessengerWithCamera();
    Events().clear();
    Send(b, kTransformParentChanged);
    EXPECT_EQ(Events(), (Log{"Messenger:parent begin"}));
    Frame();
    EXPECT_EQ(Events(), (Log{"Messenger:parent begin", "Messenger:parent end"}));
}

// A message that arrives while its game object switches off cannot start its coroutine.
TEST_F(MonoBehaviourCallbackTest, MessageCoroutineIsRefusedWhileItsGameObjectSwitchesOff)
{
    GameObject& go = MakeGameObject("leaving", false);
    Attach(go, "DisableNotifier");
    ::MonoBehaviour& messenger = Attach(go, "Messenger");
    go.Activate();
    static ::MonoBehaviour* s_Messenger;
    s_Messenger = &messenger;
    lifecycletests::gWhileDisabling = [](::MonoBehaviour&) { Send(*s_Messenger, kTransformParentChanged); };
    ScriptLogCapture log;
    go.Deactivate(DeactivateNormal);
    lifecycletests::gWhileDisabling = nullptr;
    EXPECT_EQ(log.Count("Coroutine 'OnTransformParentChanged' couldn't be started because the game object 'leaving' is being deactivated!"), 1);
    EXPECT_EQ(messenger.CoroutineListHead(), nullptr);
    go.Activate();
    Frame();
    EXPECT_EQ(CountOf("Messenger:parent end"), 0);
}

TEST_F(MonoBehaviourCallbackTest, ManagedObjectOfTheWrongClassIsRefused)
{
    ScriptLogCapture log;
    ::MonoBehaviour& b = MessengerWithCamera();
    Events().clear();
    MessageData data;
    data.type = &MessageParameterTypes::MonoObject;
    data.scriptingObject = vexrt::New<lifecycletests::WaitForFixedUpdate>();
    Send(b, kCollisionEnter, data);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(log.Count("OnCollisionEnter couldn't be called because the expected parameter Collision doesn't match WaitForFixedUpdate."), 1);
    data.scriptingObject = vexrt::New<fakeengine::Collision>();
    Send(b, kCollisionEnter, data);
    EXPECT_EQ(Events(), (Log{"Messenger:collision"}));
}

TEST_F(MonoBehaviourCallbackTest, SupportedMessagesCountOnlyMaskMessagesWithMethods)
{
    ::MonoBehaviour& b = MessengerWithCamera();
    const uint32_t mask = b.GetSupportedMessages();
    EXPECT_NE(mask & (1u << (kCollisionEnter.messageIndex % 32)), 0u);
    EXPECT_NE(mask & (1u << (kOnWillRenderObject.messageIndex % 32)), 0u);
    EXPECT_EQ(mask & (1u << (kCollisionExit.messageIndex % 32)), 0u);
    ::MonoBehaviour* bare = CreateObjectFromCode<::MonoBehaviour>();
    EXPECT_EQ(bare->GetSupportedMessages(), 0u);
    DeleteObjectInternal(bare);
}

// ---- render, GUI and audio ----

TEST_F(MonoBehaviourCallbackTest, RenderCallbacksJoinAndLeaveTheirLists)
{
    ::MonoBehaviour& b = MessengerWithCamera();
    ASSERT_EQ(m_Log.filters.size(), 1u);
    const ImageFilter filter = m_Log.filters[0];
    EXPECT_EQ(filter.behaviour, &b);
    EXPECT_EQ(filter.placement, kImageFilterAfterOpaque); // opaque wins over after-scale
    EXPECT_EQ(filter.transformsToLDR, 0);
    EXPECT_TRUE(b.GetRenderObjectNode().IsInList());
    EXPECT_EQ(m_Log.renderObjects.begin()->GetOwner(), &b);

    Events().clear();
    filter.callback(&b, &b, &b);
    b.CallOnRenderObject();
    // The first render call starts the behaviour; Messenger has no Start, so only the calls show.
    EXPECT_EQ(Events(), (Log{"Messenger:image", "Messenger:OnRenderObject"}));
    EXPECT_TRUE(b.DidStart());

    b.SetEnabled(false);
    EXPECT_TRUE(m_Log.filters.empty());
    EXPECT_FALSE(b.GetRenderObjectNode().IsInList());
}

TEST_F(MonoBehaviourCallbackTest, GUIPassRunsThroughTheModuleWithItsOwnState)
{
    ::MonoBehaviour& b = MessengerWithCamera();
    EXPECT_EQ(b.GetGUIClassValue(), 6);
    EXPECT_TRUE(b.GetGUINode().IsInList());
    EXPECT_EQ(b.GetGUIState(), nullptr);
    EXPECT_TRUE(b.DoGUI(1, 2, 3));
    EXPECT_TRUE(b.DoGUI(1, 2, 3));
    EXPECT_EQ(m_Log.calls, (std::vector<std::string>{"create filter", "bypass off", "gui 3 1 2 OnGUI", "gui 3 1 2 OnGUI"}));
    ASSERT_NE(b.GetGUIState(), nullptr);
    EXPECT_EQ(*static_cast<int*>(b.GetGUIState()), 2); // one state for both passes
    EXPECT_EQ(m_Log.guiStates, 1);
    DestroyGameObjectNow(b.GetGameObject());
    EXPECT_EQ(m_Log.guiStates, 0);

    // The module's interface gone before the behaviour: its state is freed all the same.
    ::MonoBehaviour& late = MessengerWithCamera();
    EXPECT_TRUE(late.DoGUI(1, 2, 3));
    EXPECT_EQ(m_Log.guiStates, 1);
    {
        ScopedSlotInstall<IIMGUI> noGUI(gIIMGUI, nullptr);
        DestroyGameObjectNow(late.GetGameObject());
    }
    EXPECT_EQ(m_Log.guiStates, 0);

    GameObject& plain = MakeGameObject("plain", true);
    ::MonoBehaviour& recorder = Attach(plain, "Recorder");
    EXPECT_FALSE(recorder.DoGUI(0, 0, 0)); // no OnGUI
}

TEST_F(MonoBehaviourCallbackTest, AudioFilterIsBypassedWhileDisabledAndReleasedWithTheBehaviour)
{
    ::MonoBehaviour& b = MessengerWithCamera();
    EXPECT_NE(b.GetAudioFilter(), nullptr);
    b.SetEnabled(false);
    b.SetEnabled(true);
    DestroyGameObjectNow(b.GetGameObject());
    EXPECT_EQ(m_Log.calls, (std::vector<std::string>{"create filter", "bypass off", "bypass on", "bypass off", "bypass on", "destroy filter"}));

    m_Log.calls.clear();
    GameObject& plain = MakeGameObject("plain", true);
    ::MonoBehaviour& recorder = Attach(plain, "Recorder");
    EXPECT_EQ(recorder.GetOrCreateAudioFilter(), nullptr); // no OnAudioFilterRead
    EXPECT_TRUE(m_Log.calls.empty());
}

// ---- animation of "m_Enabled" ----

TEST_F(MonoBehaviourCallbackTest, EnabledBindingReadsAndWritesWithATolerance)
{
    MonoBehaviourPropertyBinding binding;
    GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true, generic));
    EXPECT_FALSE(binding.GenerateBinding("m_Name", false, generic));
    ASSERT_TRUE(binding.GenerateBinding("m_Enabled", false, generic));
    EXPECT_EQ(generic.attribute, ComputeCrc32("m_Enabled", 9));
    GameObject& go = MakeGameObject("animated", true);
    ::MonoBehaviour& b = Attach(go, "Recorder");
    BoundCurve bound;
    ASSERT_EQ(binding.BindValue(b, generic, bound), &MessageParameterTypes::Bool);
    EXPECT_EQ(bound.targetObject, &b);
    struct Case
    {
        float value;
        bool enabled;
    } cases[] = {{0.0005f, false}, {-0.5f, true}, {0.0f, false}, {0.002f, true}, {-0.0009f, false}};
    for (const Case& c : cases)
    {
        binding.SetFloatValue(bound, c.value);
        EXPECT_EQ(b.GetEnabled(), c.enabled) << c.value;
        EXPECT_EQ(binding.GetFloatValue(bound), c.enabled ? 1.0f : 0.0f);
    }
}

TEST_F(MonoBehaviourCallbackTest, EnabledBindingIsMadeOnlyWithTheAnimationModule)
{
    EXPECT_EQ(GetMonoBehaviourPropertyBinding(), nullptr); // no module when the type started
    RecordingAnimationModule animation;
    ScopedSlotInstall<IAnimation> installed(gIAnimation, &animation);
    InitializeMonoBehaviourCallbacks(); // as the type's start-up does
    EXPECT_EQ(animation.types[24], ::MonoBehaviour::GetTypeStatic());
    ASSERT_NE(animation.bindings[24], nullptr);
    EXPECT_EQ(GetMonoBehaviourPropertyBinding(), animation.bindings[24]);
    CleanupMonoBehaviourCallbacks();
    EXPECT_EQ(GetMonoBehaviourPropertyBinding(), nullptr);
}

TEST_F(MonoBehaviourCallbackTest, IsObjectMonoBehaviourTestsTheRuntimeType)
{
    GameObject& go = MakeGameObject("typed", true);
    EXPECT_TRUE(IsObjectMonoBehaviour(&Attach(go, "Recorder")));
    EXPECT_FALSE(IsObjectMonoBehaviour(&go));
    EXPECT_FALSE(IsObjectMonoBehaviour(nullptr));
}
} // namespace
