#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Director/Core/PlayableBindings.h"
#include "Runtime/Director/Core/PlayableScripting.h"
#include "Runtime/Director/Core/Tests/PlayableTestSupport.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

namespace playablescripttests
{
using namespace vexrt;
using Object = vexrt::Object;

inline std::vector<std::string> gJournal;

#define VX_MEMBERS_PlayableHandle(F, S, M, X) \
    F(void*, m_Handle, FieldAttr::Assembly) \
    F(uint32_t, m_Version, FieldAttr::Assembly)
struct PlayableHandle
{
    VX_STRUCT(PlayableHandle, "VexalEngine.Playables", "PlayableHandle", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_FrameData(F, S, M, X) \
    F(uint64_t, m_FrameID, FieldAttr::Assembly) \
    F(double, m_DeltaTime, FieldAttr::Assembly) \
    F(float, m_Weight, FieldAttr::Assembly) \
    F(float, m_EffectiveWeight, FieldAttr::Assembly) \
    F(double, m_EffectiveParentDelay, FieldAttr::Assembly) \
    F(float, m_EffectiveParentSpeed, FieldAttr::Assembly) \
    F(float, m_EffectiveSpeed, FieldAttr::Assembly) \
    F(int32_t, m_Flags, FieldAttr::Assembly) \
    F(int32_t, m_Padding, FieldAttr::Assembly) \
    F(PlayableHandle, m_Output, FieldAttr::Assembly)
struct FrameData
{
    VX_STRUCT(FrameData, "VexalEngine.Playables", "FrameData", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
static_assert(sizeof(FrameData) == sizeof(FrameInfo), "the managed record is the native one");

// Its own methods are never called back.
#define VX_MEMBERS_PlayableBehaviour(F, S, M, X) \
    M("PrepareFrame", &PlayableBehaviour::PrepareFrame, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnGraphStart", &PlayableBehaviour::OnGraphStart, MethodAttr::Public | MethodAttr::Virtual)
class PlayableBehaviour : public Object
{
    VX_CLASS(PlayableBehaviour, Object, "VexalEngine.Playables", "PlayableBehaviour", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void PrepareFrame(PlayableHandle, FrameData) { gJournal.push_back("base PrepareFrame"); }
    void OnGraphStart(PlayableHandle) { gJournal.push_back("base OnGraphStart"); }
};

#define VX_MEMBERS_JournalBehaviour(F, S, M, X) \
    M("OnPlayableCreate", &JournalBehaviour::OnPlayableCreate, MethodAttr::Public) \
    M("OnGraphStart", &JournalBehaviour::OnGraphStart, MethodAttr::Public) \
    M("OnGraphStop", &JournalBehaviour::OnGraphStop, MethodAttr::Public) \
    M("OnBehaviourPlay", &JournalBehaviour::OnBehaviourPlay, MethodAttr::Public) \
    M("OnBehaviourPause", &JournalBehaviour::OnBehaviourPause, MethodAttr::Public) \
    M("OnBehaviourDelay", &JournalBehaviour::OnBehaviourDelay, MethodAttr::Public) \
    M("PrepareFrame", &JournalBehaviour::PrepareFrame, MethodAttr::Public) \
    M("ProcessFrame", &JournalBehaviour::ProcessFrame, MethodAttr::Public) \
    M("OnPlayableDestroy", &JournalBehaviour::OnPlayableDestroy, MethodAttr::Public)
class JournalBehaviour : public PlayableBehaviour
{
    VX_CLASS(JournalBehaviour, PlayableBehaviour, "Game", "JournalBehaviour", "PlayableTests.dll", TypeAttr::Public)
    void OnPlayableCreate(PlayableHandle) { gJournal.push_back("OnPlayableCreate"); }
    void OnGraphStart(PlayableHandle) { gJournal.push_back("OnGraphStart"); }
    void OnGraphStop(PlayableHandle) { gJournal.push_back("OnGraphStop"); }
    void OnBehaviourPlay(PlayableHandle, FrameData) { gJournal.push_back("OnBehaviourPlay"); }
    void OnBehaviourPause(PlayableHandle, FrameData) { gJournal.push_back("OnBehaviourPause"); }
    void OnBehaviourDelay(PlayableHandle, FrameData) { gJournal.push_back("OnBehaviourDelay"); }
    void PrepareFrame(PlayableHandle, FrameData info) { gJournal.push_back("PrepareFrame " + std::to_string(int(info.m_DeltaTime * 1000 + 0.5))); }
    void ProcessFrame(PlayableHandle, FrameData, Object* userData) { gJournal.push_back(userData ? "ProcessFrame with data" : "ProcessFrame"); }
    void OnPlayableDestroy(PlayableHandle) { gJournal.push_back("OnPlayableDestroy"); }
};

#define VX_MEMBERS_ProcessOnly(F, S, M, X) M("ProcessFrame", &ProcessOnly::ProcessFrame, MethodAttr::Public)
class ProcessOnly : public PlayableBehaviour
{
    VX_CLASS(ProcessOnly, PlayableBehaviour, "Game", "ProcessOnly", "PlayableTests.dll", TypeAttr::Public)
    void ProcessFrame(PlayableHandle, FrameData, Object*) { gJournal.push_back("ProcessOnly"); }
};

#define VX_MEMBERS_Quiet(F, S, M, X)
class Quiet : public PlayableBehaviour
{
    VX_CLASS(Quiet, PlayableBehaviour, "Game", "Quiet", "PlayableTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Inner(F, S, M, X) \
    F(double, x, FieldAttr::Public) \
    F(float, y, FieldAttr::Public)
struct Inner
{
    VX_STRUCT(Inner, "Game", "Inner", "PlayableTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Animated(F, S, M, X) \
    F(int32_t, count, FieldAttr::Public) \
    F(bool, on, FieldAttr::Public) \
    F(Inner, inner, FieldAttr::Public)
class Animated : public Quiet
{
    VX_CLASS(Animated, Quiet, "Game", "Animated", "PlayableTests.dll", TypeAttr::Public)
};
} // namespace playablescripttests

namespace
{
using namespace playabletests;
using namespace playablescripttests;

ScriptingClassPtr ClassFor(vexrt::Class* klass) { return reinterpret_cast<ScriptingClassPtr>(klass); }

class PlayableScriptTest : public PlayableTest
{
protected:
    void SetUp() override
    {
        GetBindingsTestMonoManager();
        GetCoreModuleScriptingClassTable();
        PlayableTest::SetUp();
        gJournal.clear();
    }
    template <class T>
    Playable& Scripted(PlayableGraph& graph)
    {
        Playable& p = Plain(graph);
        p.SetScriptInstance(vexrt::New<T>());
        return p;
    }
};

TEST_F(PlayableScriptTest, ABehaviourHearsItsWholeLifeInOrder)
{
    PlayableGraph& graph = NewGraph();
    Playable& p = Scripted<JournalBehaviour>(graph);
    EXPECT_FALSE(graph.HasFlag(kGraphIsJobSafe)) << "a playable with callbacks runs on the main thread";
    ScriptPlayableOutput& output = OutputFrom(graph, p);
    output.SetUserData(vexrt::New<Quiet>());
    PlayNow(graph);
    Frame(0.25f);
    p.Pause();
    Frame(0.25f);
    p.Play();
    Frame(0.5f);
    PlayableGraph::Stop(graph);
    Manager().ProcessPendingOperations();
    Manager().DestroyGraph(graph.GetHandle());
    Manager().ProcessPendingOperations();
    const std::vector<std::string> expected = {
        "OnPlayableCreate",
        "OnGraphStart",
        "OnBehaviourPlay", // the start evaluation
        "PrepareFrame 250",
        "ProcessFrame with data", // a playing frame
        "OnBehaviourPause",       // paused: nothing processed
        "OnBehaviourPlay",
        "PrepareFrame 500",
        "ProcessFrame with data",
        "OnBehaviourPause",
        "OnGraphStop", // the stop evaluation
        "OnPlayableDestroy",
    };
    EXPECT_EQ(gJournal, expected);
}

TEST_F(PlayableScriptTest, AnExplicitEvaluationOfAStoppedGraphStartsItsBehavioursOnce)
{
    PlayableGraph& graph = NewGraph();
    Playable& p = Scripted<JournalBehaviour>(graph);
    OutputFrom(graph, p);
    gJournal.clear();
    PlayableGraph::EvaluateNow(graph, 0, 0, 0.25);
    PlayableGraph::EvaluateNow(graph, 0, 0, 0.25);
    EXPECT_EQ(std::count(gJournal.begin(), gJournal.end(), "OnGraphStart"), 1);
    EXPECT_EQ(std::count(gJournal.begin(), gJournal.end(), "PrepareFrame 250"), 2);
}

TEST_F(PlayableScriptTest, APlayableDestroyedWhilePlayingHearsGraphStopBeforeDestroy)
{
    PlayableGraph& graph = NewGraph();
    Playable& p = Scripted<JournalBehaviour>(graph);
    OutputFrom(graph, p);
    PlayNow(graph);
    HPlayable handle = p.GetHandle();
    gJournal.clear();
    PlayableGraph::DestroyPlayable(graph, handle);
    PlayableGraph::DestroyPendingPlayables(graph);
    EXPECT_EQ(gJournal, (std::vector<std::string>{"OnGraphStop", "OnPlayableDestroy"}));
    EXPECT_FALSE(IsValidHandle(handle));
}

TEST_F(PlayableScriptTest, OnlyTheMethodsBelowPlayableBehaviourAreTaken)
{
    int16_t index = Manager().ResolveScriptCallbacks(ClassFor(vexrt::ClassOf<ProcessOnly>()));
    ASSERT_GT(index, 0);
    const PlayableScriptCallbacks& callbacks = Manager().GetScriptCallbacks(index);
    for (int i = 0; i < PlayableScriptCallbacks::kMethodCount; ++i)
        EXPECT_EQ(callbacks.methods[i] != nullptr, i == PlayableScriptCallbacks::kProcessFrame) << "method " << i;
    EXPECT_EQ(Manager().ResolveScriptCallbacks(ClassFor(vexrt::ClassOf<ProcessOnly>())), index) << "resolved once";
}

TEST_F(PlayableScriptTest, AClassWithoutCallbacksIsCachedAsNoneAndClearingTheCacheStalesOldIndexes)
{
    EXPECT_EQ(Manager().ResolveScriptCallbacks(ClassFor(vexrt::ClassOf<Quiet>())), -1);
    PlayableGraph& graph = NewGraph();
    Playable& quiet = Scripted<Quiet>(graph);
    EXPECT_FALSE(quiet.CanEvaluateInJob());

    int16_t index = Manager().ResolveScriptCallbacks(ClassFor(vexrt::ClassOf<JournalBehaviour>()));
    ASSERT_NE(Manager().GetScriptCallbacks(index).methods[PlayableScriptCallbacks::kPrepareFrame], nullptr);
    Manager().ClearScriptCallbacks();
    EXPECT_EQ(Manager().GetScriptCallbacks(index).methods[PlayableScriptCallbacks::kPrepareFrame], nullptr);
    int16_t again = Manager().ResolveScriptCallbacks(ClassFor(vexrt::ClassOf<JournalBehaviour>()));
    EXPECT_NE(again, index) << "a new generation";
    EXPECT_NE(Manager().GetScriptCallbacks(again).methods[PlayableScriptCallbacks::kPrepareFrame], nullptr);
}

TEST_F(PlayableScriptTest, SettingANullInstanceReleasesTheOldOneAndCallsNoCreate)
{
    PlayableGraph& graph = NewGraph();
    Playable& p = Scripted<JournalBehaviour>(graph);
    gJournal.clear();
    p.SetScriptInstance(nullptr);
    EXPECT_EQ(p.GetScriptInstance(), nullptr);
    EXPECT_TRUE(gJournal.empty());
}

TEST_F(PlayableScriptTest, AScriptOutputProcessesNothingBelowAPausedOrDelayedSource)
{
    PlayableGraph& graph = NewGraph();
    Playable& child = Scripted<ProcessOnly>(graph);
    Playable& root = Plain(graph);
    ASSERT_TRUE(Playable::Connect(&child, &root, 0, -1));
    OutputFrom(graph, root);
    PlayNow(graph);
    Frame(0.1f);
    EXPECT_EQ(gJournal, (std::vector<std::string>{"ProcessOnly"}));
    gJournal.clear();
    root.Pause();
    Frame(0.1f);
    root.delay = 1.0;
    Frame(0.1f);
    EXPECT_TRUE(gJournal.empty());
}

TEST_F(PlayableScriptTest, AScriptOutputOfALateGraphIsProcessedInTheUpdatePhase)
{
    PlayableGraph& graph = NewGraph();
    graph.updatePhase = kDirectorLateUpdate;
    Playable& p = Scripted<ProcessOnly>(graph);
    OutputFrom(graph, p);
    PlayNow(graph);
    Manager().SampleTime(1.0f, 0.2f, 0.2f);
    Manager().RunPhase(kDirectorLateUpdate);
    EXPECT_TRUE(gJournal.empty());
    Manager().RunPhase(kDirectorUpdate);
    EXPECT_EQ(gJournal, (std::vector<std::string>{"ProcessOnly"}));
}

// The pass of script outputs skips a table whose graphs are all quiet until something could have
// woken one: each change below must reach the graph's next pass.
TEST_F(PlayableScriptTest, AScriptOutputPassSkippedForQuietGraphsSeesEachChangeThatWakesOne)
{
    struct Case
    {
        const char* name;
        // Makes a change after the quiet frames; answers how many passes the woken graph has had.
        std::function<std::function<int()>(PlayableGraph& quiet, Playable& root, PlayableGraph& waiting)> wake;
    };
    const Case cases[] = {
        {"a script instance given to a quiet playable",
         [](PlayableGraph&, Playable& root, PlayableGraph&) {
             root.SetScriptInstance(vexrt::New<ProcessOnly>());
             return std::function<int()>([] { return int(std::count(gJournal.begin(), gJournal.end(), "ProcessOnly")); });
         }},
        {"a playable with callbacks connected below a quiet one",
         [](PlayableGraph& quiet, Playable& root, PlayableGraph&) {
             RecordingPlayable& busy = PlayableTest::Recording(quiet);
             EXPECT_TRUE(Playable::Connect(&busy, &root, 0, -1));
             return std::function<int()>([&busy] { return busy.processFrames; });
         }},
        {"a graph with callbacks whose order is built joining the played graphs",
         [](PlayableGraph&, Playable&, PlayableGraph& waiting) {
             PlayableGraph::Play(waiting);
             GetPlayableManager().ProcessPendingOperations();
             RecordingPlayable& busy = *static_cast<RecordingPlayable*>(waiting.playablesFirst);
             return std::function<int()>([&busy] { return busy.processFrames; });
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DestroyPlayableManager();
        CreatePlayableManager();
        gJournal.clear();
        // Evaluated in a later phase than its script output's pass, so that no walk of it
        // rebuilds its order ahead of the pass: only the topology epoch tells the pass of a change.
        PlayableGraph& quiet = NewGraph();
        quiet.updatePhase = kDirectorLateUpdate;
        Playable& root = Plain(quiet);
        ASSERT_TRUE(Playable::Connect(&Plain(quiet), &root, 0, -1));
        OutputFrom(quiet, root);
        PlayNow(quiet);
        PlayableGraph::EvaluateNow(quiet, 0, 0, 0.1);
        // Built and evaluated once while stopped: its playing adds it to the lists with its order
        // current, and no topology moves on.
        PlayableGraph& waiting = NewGraph();
        OutputFrom(waiting, Recording(waiting));
        PlayableGraph::EvaluateNow(waiting, 0, 0, 0.1);
        Frame(0.1f);
        Frame(0.1f);
        std::function<int()> passes = c.wake(quiet, root, waiting);
        const int before = passes();
        Frame(0.1f);
        EXPECT_EQ(passes(), before + 1);
        Frame(0.1f);
        EXPECT_EQ(passes(), before + 2);
    }
}

TEST_F(PlayableScriptTest, FieldPathsBindFloatsDoublesAndBooleansOnly)
{
    Animated* animated = vexrt::New<Animated>();
    ManagedFieldBinding binding{};
    ASSERT_TRUE(ResolveManagedFieldPath("inner.y", animated, binding));
    binding.SetValue(animated, 2.5);
    EXPECT_EQ(animated->inner.y, 2.5f);
    ASSERT_TRUE(ResolveManagedFieldPath("inner.x", animated, binding));
    binding.SetValue(animated, 0.125);
    EXPECT_EQ(animated->inner.x, 0.125);
    ASSERT_TRUE(ResolveManagedFieldPath("on", animated, binding));
    binding.SetValue(animated, 0.0005);
    EXPECT_FALSE(animated->on);
    binding.SetValue(animated, -0.5);
    EXPECT_TRUE(animated->on);
    EXPECT_FALSE(ResolveManagedFieldPath("count", animated, binding)) << "an integer does not bind";
    EXPECT_FALSE(ResolveManagedFieldPath("inner.z", animated, binding));
    EXPECT_FALSE(ResolveManagedFieldPath("missing", animated, binding));
}

// ---- The scripting interface ----

class PlayableBindingsTest : public PlayableScriptTest
{
};

TEST_F(PlayableBindingsTest, HandlesAreCheckedWithTheTextsScriptsSee)
{
    PlayableGraph& graph = NewGraph();
    Playable& p = Plain(graph);
    HPlayable live = p.GetHandle();
    HPlayable oddBit{live.m_Handle, live.m_Version | 1u};
    HPlayable stale{live.m_Handle, live.m_Version + 2};
    EXPECT_EQ(RaisedBy([&] { PlayableInternalCalls::PlayableHandle_Play_Injected(&oddBit); }), nullptr);
    vexrt::Exception* invalid = RaisedBy([&] { PlayableInternalCalls::PlayableHandle_Play_Injected(&stale); });
    EXPECT_EQ(ExceptionClassName(invalid), "System.ArgumentException");
    EXPECT_EQ(ExceptionMessage(invalid), "The Playable is invalid. It has either been Disposed or was never created.");

    HPlayableGraph nullGraph{nullptr, 0};
    vexrt::Exception* null = RaisedBy([&] { PlayableInternalCalls::PlayableGraph_GetPlayableCount_Injected(&nullGraph); });
    EXPECT_EQ(ExceptionClassName(null), "System.NullReferenceException");
    EXPECT_EQ(ExceptionMessage(null), "The PlayableGraph is null.");

    HPlayable nullPlayable{nullptr, 0};
    vexrt::Exception* missing = RaisedBy([&] { PlayableInternalCalls::PlayableHandle_GetTime_Injected(&nullPlayable); });
    EXPECT_EQ(ExceptionClassName(missing), "System.ArgumentNullException");
    EXPECT_EQ(ExceptionParamName(missing), "The Playable is null.");
    EXPECT_EQ(PlayableInternalCalls::PlayableHandle_IsValid_Injected(&stale), 0);
    EXPECT_EQ(PlayableInternalCalls::PlayableHandle_IsValid_Injected(&oddBit), 1);
}

TEST_F(PlayableBindingsTest, ConnectAppendsAnEmptyPortForANullSourceAndRefusesAnotherGraphsPlayable)
{
    PlayableGraph& graph = NewGraph();
    PlayableGraph& other = NewGraph();
    HPlayableGraph handle = graph.GetHandle();
    HPlayable destination = Plain(graph).GetHandle();
    HPlayable none{nullptr, 0};
    EXPECT_EQ(PlayableInternalCalls::PlayableGraph_ConnectInternal_Injected(&handle, &none, 0, &destination, -1), 1);
    Playable& d = *HandleTarget<Playable>(destination);
    ASSERT_EQ(d.GetInputCount(), 1);
    EXPECT_EQ(d.GetInput(0), nullptr);
    EXPECT_FLOAT_EQ(d.GetInputWeight(0), 1.0f);

    HPlayable foreign = Plain(other).GetHandle();
    EXPECT_EQ(RaisedBy([&] { EXPECT_EQ(PlayableInternalCalls::PlayableGraph_ConnectInternal_Injected(&handle, &none, 0, &foreign, -1), 0); }), nullptr);
    vexrt::Exception* nullDestination = RaisedBy([&] { PlayableInternalCalls::PlayableGraph_ConnectInternal_Injected(&handle, &none, 0, &none, -1); });
    EXPECT_EQ(ExceptionClassName(nullDestination), "System.ArgumentNullException");

    d.restrictions = kPlayableInputsLocked;
    CapturedBindingLog log;
    EXPECT_EQ(PlayableInternalCalls::PlayableGraph_ConnectInternal_Injected(&handle, &none, 0, &destination, -1), 0);
    EXPECT_EQ(log.Count("Cannot change inputs on playables where canChangeInputs is false."), 1);
}

TEST_F(PlayableBindingsTest, LockedWeightsRefuseTheIndexFormButNotTheHandleForm)
{
    PlayableGraph& graph = NewGraph();
    Playable& mixer = Plain(graph);
    Playable& input = Plain(graph);
    ASSERT_TRUE(Playable::Connect(&input, &mixer, 0, -1));
    mixer.restrictions = kPlayableWeightsLocked;
    HPlayable m = mixer.GetHandle();
    HPlayable i = input.GetHandle();
    CapturedBindingLog log;
    PlayableInternalCalls::PlayableHandle_SetInputWeightFromIndex_Injected(&m, 0, 0.25f);
    EXPECT_EQ(log.Count("Cannot change weights on playables where canSetWeights is false."), 1);
    EXPECT_FLOAT_EQ(mixer.GetInputWeight(0), 1.0f);
    PlayableInternalCalls::PlayableHandle_SetInputWeight_Injected(&m, &i, 0.25f);
    EXPECT_FLOAT_EQ(mixer.GetInputWeight(0), 0.25f);

    HPlayable result{};
    PlayableInternalCalls::PlayableHandle_GetInputHandle_Injected(&m, -1, &result);
    EXPECT_EQ(result.m_Handle, nullptr);
    PlayableInternalCalls::PlayableHandle_GetInputHandle_Injected(&m, 0, &result);
    EXPECT_EQ(HandleTarget<Playable>(result), &input);
}

TEST_F(PlayableBindingsTest, StaleOutputsAnswerMinusOneAndANegativeInputCountRaises)
{
    PlayableGraph& graph = NewGraph();
    HPlayableGraph g = graph.GetHandle();
    HPlayableOutput output{};
    ASSERT_EQ(PlayableInternalCalls::PlayableGraph_CreateScriptOutputInternal_Injected(&g, nullptr, &output), 1);
    EXPECT_EQ(PlayableInternalCalls::PlayableOutputHandle_GetSourceOutputPort_Injected(&output), 0);
    HPlayableOutput stale{output.m_Handle, output.m_Version + 2};
    vexrt::Exception* raised = RaisedBy([&] { PlayableInternalCalls::PlayableOutputHandle_GetSourceOutputPort_Injected(&stale); });
    EXPECT_EQ(ExceptionClassName(raised), "System.ArgumentException");
    EXPECT_EQ(ExceptionMessage(raised), "The PlayableOutput is invalid. It has either been Disposed or was never created.");
    ScriptingExceptionPtr slot = nullptr;
    EXPECT_EQ(PlayableOutputHandleBindings::GetSourceOutputPort(stale, &slot), -1) << "the binding's neutral answer";
    EXPECT_NE(slot, nullptr);

    HPlayable p{};
    ASSERT_EQ(PlayableInternalCalls::PlayableGraph_CreatePlayableHandle_Injected(&g, &p), 1);
    vexrt::Exception* negative = RaisedBy([&] { PlayableInternalCalls::PlayableHandle_SetInputCount_Injected(&p, -1); });
    EXPECT_EQ(ExceptionMessage(negative), "Playable Input Count cannot be a negative number.");
    EXPECT_EQ(PlayableInternalCalls::PlayableGraph_GetPlayableCount_Injected(&g), 1);
    EXPECT_EQ(PlayableInternalCalls::PlayableGraph_GetRootPlayableCount_Injected(&g), 1);
}

TEST_F(PlayableBindingsTest, EveryHandleCheckRaisesItsOwnTypeAndText)
{
    PlayableGraph& graph = NewGraph();
    HPlayableGraph liveGraph = graph.GetHandle();
    HPlayable live = Plain(graph).GetHandle();
    HPlayableOutput liveOutput{};
    ASSERT_EQ(PlayableInternalCalls::PlayableGraph_CreateScriptOutputInternal_Injected(&liveGraph, nullptr, &liveOutput), 1);
    // The slot moved on by one still matches: only bit 0 differs.
    HandleSlot* slot = SlotOf(live);
    slot->version += 1;
    EXPECT_EQ(PlayableInternalCalls::PlayableHandle_IsValid_Injected(&live), 1);
    EXPECT_EQ(RaisedBy([&] { PlayableInternalCalls::PlayableHandle_GetTime_Injected(&live); }), nullptr);
    slot->version -= 1;

    HPlayable destroyed = Plain(graph).GetHandle();
    PlayableGraph::DestroyPlayable(graph, destroyed);
    PlayableGraph::DestroyPendingPlayables(graph);
    HPlayableGraph nullGraph{nullptr, 0};
    HPlayableGraph staleGraph{liveGraph.m_Handle, liveGraph.m_Version + 2};
    HPlayable nullPlayable{nullptr, 0};
    HPlayableOutput nullOutput{nullptr, 0};
    HPlayableOutput staleOutput{liveOutput.m_Handle, liveOutput.m_Version + 2};
    HPlayableOutput pointerlessOutput{nullptr, 2};

    const char* const kInvalidPlayable = "The Playable is invalid. It has either been Disposed or was never created.";
    const char* const kInvalidOutput = "The PlayableOutput is invalid. It has either been Disposed or was never created.";
    struct Check
    {
        const char* what;
        std::function<void()> call;
        const char* type;
        const char* text; // the message, or the parameter name of an ArgumentNullException
    };
    const Check checks[] = {
        {"null graph", [&] { PlayableInternalCalls::PlayableGraph_IsPlaying_Injected(&nullGraph); }, "System.NullReferenceException", "The PlayableGraph is null."},
        {"stale graph", [&] { PlayableInternalCalls::PlayableGraph_GetRootPlayableCount_Injected(&staleGraph); }, "System.ArgumentException",
         "The PlayableGraph is invalid. It has either been Disposed or was never created."},
        {"null playable", [&] { PlayableInternalCalls::PlayableHandle_SetSpeed_Injected(&nullPlayable, 2.0); }, "System.ArgumentNullException", "The Playable is null."},
        {"destroyed playable", [&] { PlayableInternalCalls::PlayableHandle_GetTime_Injected(&destroyed); }, "System.ArgumentException", kInvalidPlayable},
        {"destroyed input", [&] { PlayableInternalCalls::PlayableHandle_SetInputWeight_Injected(&live, &destroyed, 0.5f); }, "System.ArgumentException", kInvalidPlayable},
        {"destroyed source", [&] { PlayableInternalCalls::PlayableOutputHandle_SetSourcePlayable_Injected(&liveOutput, &destroyed); }, "System.ArgumentException",
         kInvalidPlayable},
        {"null output", [&] { PlayableInternalCalls::PlayableOutputHandle_SetWeight_Injected(&nullOutput, 1.0f); }, "System.NullReferenceException", "The PlayableOutput is null."},
        {"stale output", [&] { PlayableInternalCalls::PlayableOutputHandle_GetSourceOutputPort_Injected(&staleOutput); }, "System.ArgumentException", kInvalidOutput},
        {"output without a node", [&] { PlayableInternalCalls::PlayableOutputHandle_GetPlayableOutputType_Injected(&pointerlessOutput); }, "System.ArgumentException",
         kInvalidOutput},
    };
    for (const Check& c : checks)
    {
        vexrt::Exception* raised = RaisedBy(c.call);
        ASSERT_NE(raised, nullptr) << c.what;
        EXPECT_EQ(ExceptionClassName(raised), c.type) << c.what;
        bool byParameter = std::string(c.type) == "System.ArgumentNullException";
        EXPECT_EQ(byParameter ? ExceptionParamName(raised) : ExceptionMessage(raised), c.text) << c.what;
    }
    // IsValid never raises, and the script instance of a destroyed playable is null, not a read of it.
    EXPECT_EQ(RaisedBy([&] { EXPECT_EQ(PlayableInternalCalls::PlayableHandle_IsValid_Injected(&destroyed), 0); }), nullptr);
    EXPECT_EQ(RaisedBy([&] { EXPECT_EQ(PlayableInternalCalls::PlayableHandle_GetScriptInstance_Injected(&destroyed), nullptr); }), nullptr);
    EXPECT_EQ(RaisedBy([&] { EXPECT_EQ(PlayableInternalCalls::PlayableGraph_IsValid_Injected(&staleGraph), 0); }), nullptr);
}

TEST_F(PlayableBindingsTest, AStaleSourceConnectsAnEmptyPortAndInputHandlesOutsideThePortsAreNull)
{
    PlayableGraph& graph = NewGraph();
    HPlayableGraph g = graph.GetHandle();
    HPlayable destination = Plain(graph).GetHandle();
    HPlayable source = Plain(graph).GetHandle();
    PlayableGraph::DestroyPlayable(graph, source);
    PlayableGraph::DestroyPendingPlayables(graph);
    EXPECT_EQ(PlayableInternalCalls::PlayableGraph_ConnectInternal_Injected(&g, &source, 0, &destination, -1), 1);
    Playable& d = *HandleTarget<Playable>(destination);
    ASSERT_EQ(d.GetInputCount(), 1);
    EXPECT_EQ(d.GetInput(0), nullptr);

    for (int32_t index : {-1, 1})
    {
        HPlayable result{destination.m_Handle, 99};
        EXPECT_EQ(RaisedBy([&] { PlayableInternalCalls::PlayableHandle_GetInputHandle_Injected(&destination, index, &result); }), nullptr) << index;
        EXPECT_EQ(result.m_Handle, nullptr) << index;
        EXPECT_EQ(result.m_Version, 0u) << index;
    }
}
} // namespace
