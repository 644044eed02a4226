// Animation events reaching script methods: the method is found by name on every script of the
// receiver's game object and called with the event's argument in the form its one parameter takes.
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventDispatch.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableFixture.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Animation/TessikAnimation.h"
#include "Runtime/BaseClasses/AnimationEvent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/TransferProgram.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"
#include "Tests/Fixtures/ScriptingManagerStartup.h"

namespace animationeventtests
{
using namespace vexrt;

inline std::vector<std::string> gCalls;

// The animation module's two classes a script class is marked by.
#define VX_MEMBERS_StateMachineBehaviour(F, S, M, X)
class StateMachineBehaviour : public fakeengine::ScriptableObject
{
    VX_CLASS(StateMachineBehaviour, fakeengine::ScriptableObject, "VexalEngine", "StateMachineBehaviour", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_SharedBetweenAnimatorsAttribute(F, S, M, X)
class SharedBetweenAnimatorsAttribute : public vexrt::Object
{
    VX_CLASS(SharedBetweenAnimatorsAttribute, vexrt::Object, "VexalEngine", "SharedBetweenAnimatorsAttribute", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_SharedState(F, S, M, X) X(vexrt::WithAttribute<SharedBetweenAnimatorsAttribute>)
class SharedState : public StateMachineBehaviour
{
    VX_CLASS(SharedState, StateMachineBehaviour, "Game", "SharedState", "AnimationEventTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_OwnState(F, S, M, X)
class OwnState : public StateMachineBehaviour
{
    VX_CLASS(OwnState, StateMachineBehaviour, "Game", "OwnState", "AnimationEventTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_AnimatorStateInfo(F, S, M, X) \
    F(int32_t, m_Name, FieldAttr::Private) \
    F(int32_t, m_Path, FieldAttr::Private) \
    F(int32_t, m_FullPath, FieldAttr::Private) \
    F(float, m_NormalizedTime, FieldAttr::Private) \
    F(float, m_Length, FieldAttr::Private) \
    F(float, m_Speed, FieldAttr::Private) \
    F(float, m_SpeedMultiplier, FieldAttr::Private) \
    F(int32_t, m_Tag, FieldAttr::Private) \
    F(int32_t, m_Loop, FieldAttr::Private)
struct AnimatorStateInfo
{
    VX_STRUCT(AnimatorStateInfo, "VexalEngine", "AnimatorStateInfo", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_AnimatorClipInfo(F, S, M, X) \
    F(int32_t, m_ClipInstanceID, FieldAttr::Private) \
    F(float, m_Weight, FieldAttr::Private)
struct AnimatorClipInfo
{
    VX_STRUCT(AnimatorClipInfo, "VexalEngine", "AnimatorClipInfo", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
};
// The event record scripts receive, with the animation module's fields in their order.
#define VX_MEMBERS_ManagedEvent(F, S, M, X) \
    F(float, m_Time, FieldAttr::Assembly) \
    F(vexrt::String*, m_FunctionName, FieldAttr::Assembly) \
    F(vexrt::String*, m_StringParameter, FieldAttr::Assembly) \
    F(vexrt::Object*, m_ObjectReferenceParameter, FieldAttr::Assembly) \
    F(float, m_FloatParameter, FieldAttr::Assembly) \
    F(int32_t, m_IntParameter, FieldAttr::Assembly) \
    F(int32_t, m_MessageOptions, FieldAttr::Assembly) \
    F(int32_t, m_Source, FieldAttr::Assembly) \
    F(vexrt::Object*, m_StateSender, FieldAttr::Assembly) \
    F(AnimatorStateInfo, m_AnimatorStateInfo, FieldAttr::Assembly) \
    F(AnimatorClipInfo, m_AnimatorClipInfo, FieldAttr::Assembly)
class ManagedEvent : public vexrt::Object
{
    VX_CLASS(ManagedEvent, vexrt::Object, "VexalEngine", "AnimationEvent", "VexalEngine.AnimationModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};

// A script whose fields clips animate through the generic road; an event may name one too.
#define VX_VALUES_Gait(V) V(Walk, 0) V(Run, 1) V(Sprint, 2)
VX_ENUM(Gait, int32_t, "Game", "Gait", "AnimationEventTests.dll")

inline fakeengine::EngineObject* gAimedAt = nullptr;

#define VX_MEMBERS_Footsteps(F, S, M, X) \
    M("Step", &Footsteps::Step, MethodAttr::Public) \
    M("Pace", &Footsteps::Pace, MethodAttr::Public) \
    M("Aim", &Footsteps::Aim, MethodAttr::Public) \
    M("Follow", &Footsteps::Follow, MethodAttr::Public) \
    M("Hear", &Footsteps::Hear, MethodAttr::Public) \
    M("Land", &Footsteps::Land, MethodAttr::Public) \
    M("Count", &Footsteps::Count, MethodAttr::Public) \
    M("Say", &Footsteps::Say, MethodAttr::Public) \
    M("Pair", &Footsteps::Pair, MethodAttr::Public) \
    M("Vector", &Footsteps::Vector, MethodAttr::Public)
class Footsteps : public fakeengine::MonoBehaviour
{
    VX_CLASS(Footsteps, fakeengine::MonoBehaviour, "Game", "Footsteps", "AnimationEventTests.dll", TypeAttr::Public)
    void Step() { gCalls.push_back("Step"); }
    void Pace(Gait gait) { gCalls.push_back("Pace " + std::to_string(int32_t(gait))); }
    void Aim(fakeengine::EngineObject* target)
    {
        gAimedAt = target;
        gCalls.push_back(target ? "Aim" : "Aim nothing");
    }
    void Hear(ManagedEvent* e)
    {
        char function[32] = {}, text[32] = {};
        StringToUTF8(e->m_FunctionName, function, sizeof(function));
        StringToUTF8(e->m_StringParameter, text, sizeof(text));
        gCalls.push_back(std::string("Hear ") + function + " " + text + " " + std::to_string(e->m_Time) + " " + std::to_string(e->m_FloatParameter) + " " +
                         std::to_string(e->m_IntParameter) + " " + std::to_string(e->m_Source));
    }
    // Only a component may be followed.
    void Follow(fakeengine::EngineComponent*) { gCalls.push_back("Follow"); }
    void Land(float height) { gCalls.push_back("Land " + std::to_string(height)); }
    void Count(int32_t n) { gCalls.push_back("Count " + std::to_string(n)); }
    void Say(String* text)
    {
        char utf8[64] = {};
        if (text)
            StringToUTF8(text, utf8, sizeof(utf8));
        gCalls.push_back(std::string("Say ") + utf8);
    }
    void Pair(int32_t, int32_t) { gCalls.push_back("Pair"); }
    void Vector(ArrayOf<float>*) { gCalls.push_back("Vector"); }
};

// A script playable's object whose fields a clip animates.
#define VX_MEMBERS_Faded(F, S, M, X) \
    F(float, alpha, FieldAttr::Public) \
    F(bool, visible, FieldAttr::Public) \
    F(int32_t, count, FieldAttr::Public)
class Faded : public vexrt::Object
{
    VX_CLASS(Faded, vexrt::Object, "Game", "Faded", "AnimationEventTests.dll", TypeAttr::Public)
};

// Another class whose first field sits where Faded's alpha does.
#define VX_MEMBERS_Tally(F, S, M, X) F(int32_t, tally, FieldAttr::Public)
class Tally : public vexrt::Object
{
    VX_CLASS(Tally, vexrt::Object, "Game", "Tally", "AnimationEventTests.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Mover(F, S, M, X) \
    F(float, speed, FieldAttr::Public) \
    F(int32_t, steps, FieldAttr::Public) \
    F(Gait, gait, FieldAttr::Public) \
    F(bool, running, FieldAttr::Public) \
    F(fakeengine::EngineGameObject*, target, FieldAttr::Public)
class Mover : public fakeengine::MonoBehaviour
{
    VX_CLASS(Mover, fakeengine::MonoBehaviour, "Game", "Mover", "AnimationEventTests.dll", TypeAttr::Public)
};

// What the state-machine behaviours see of the animator: its class and the state record.
#define VX_MEMBERS_Animator(F, S, M, X)
class Animator : public fakeengine::EngineComponent
{
    VX_CLASS(Animator, fakeengine::EngineComponent, "VexalEngine", "Animator", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
};

// Logs each state message with the state's name hash and the layer.
#define VX_MEMBERS_StateLogger(F, S, M, X) \
    X(vexrt::WithAttribute<SharedBetweenAnimatorsAttribute>) \
    M("OnStateEnter", &StateLogger::OnStateEnter, MethodAttr::Public) \
    M("OnStateUpdate", &StateLogger::OnStateUpdate, MethodAttr::Public) \
    M("OnStateExit", &StateLogger::OnStateExit, MethodAttr::Public)
class StateLogger : public StateMachineBehaviour
{
    VX_CLASS(StateLogger, StateMachineBehaviour, "Game", "StateLogger", "AnimationEventTests.dll", TypeAttr::Public)
    static void Log(const char* what, Animator* animator, const AnimatorStateInfo& info, int32_t layer)
    {
        gCalls.push_back(std::string(what) + " " + std::to_string(uint32_t(info.m_Name)) + " " + std::to_string(layer) + (animator ? "" : " no animator"));
    }
    void OnStateEnter(Animator* a, AnimatorStateInfo info, int32_t layer) { Log("Enter", a, info, layer); }
    void OnStateUpdate(Animator* a, AnimatorStateInfo info, int32_t layer) { Log("Update", a, info, layer); }
    void OnStateExit(Animator* a, AnimatorStateInfo info, int32_t layer) { Log("Exit", a, info, layer); }
};

// The controller playable a four-parameter state method receives: the handle's two fields.
#define VX_MEMBERS_ControllerPlayable(F, S, M, X) \
    F(void*, m_Handle, FieldAttr::Assembly) \
    F(uint32_t, m_Version, FieldAttr::Assembly)
struct ControllerPlayable
{
    VX_STRUCT(ControllerPlayable, "VexalEngine.Animations", "AnimatorControllerPlayable", "VexalEngine.AnimationModule.dll", TypeAttr::Public)
};
inline void* gControllerNode = nullptr;
inline bool gEnteredWithDestructionRefused = false;

// Logs "Enter" with the layer and whether the playable it got is the animator's controller.
#define VX_MEMBERS_ControllerLogger(F, S, M, X) \
    X(vexrt::WithAttribute<SharedBetweenAnimatorsAttribute>) \
    M("OnStateEnter", &ControllerLogger::OnStateEnter, MethodAttr::Public)
class ControllerLogger : public StateMachineBehaviour
{
    VX_CLASS(ControllerLogger, StateMachineBehaviour, "Game", "ControllerLogger", "AnimationEventTests.dll", TypeAttr::Public)
    void OnStateEnter(Animator*, AnimatorStateInfo, int32_t layer, ControllerPlayable playable)
    {
        gEnteredWithDestructionRefused = (GetExecutionRestrictions() & kDisableImmediateDestruction) != 0;
        gCalls.push_back("Enter4 " + std::to_string(layer) + (playable.m_Handle == gControllerNode ? " own" : " other"));
    }
};
} // namespace animationeventtests

namespace
{
using animationeventtests::gAimedAt;
using animationeventtests::gCalls;

class AnimationEventScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        static MonoManager& scripts = StartScriptingManager({"VexalEngine.dll", "VexalEngine.CoreModule.dll", "VexalEngine.AnimationModule.dll", "AnimationEventTests.dll"});
        (void)scripts;
        gCalls.clear();
        go = CreateObjectFromCode<GameObject>();
        behaviour = CreateObjectFromCode<MonoBehaviour>();
        ScriptingClassPtr klass = FindScriptingClass("AnimationEventTests.dll", "Game", "Footsteps");
        ASSERT_NE(klass, nullptr);
        behaviour->GetManagedReference().SetScriptFromClass(*behaviour, klass, nullptr);
        go->AddComponentInternal(behaviour);
        go->Activate();
    }
    void TearDown() override
    {
        DeleteObjectInternal(behaviour);
        DeleteObjectInternal(go);
    }
    static AnimationEvent Event(const char* function)
    {
        AnimationEvent e;
        e.functionName = function;
        e.time = 0.25f;
        e.floatParameter = 1.5f;
        e.intParameter = 7;
        e.data = "boom";
        return e;
    }

    GameObject* go = nullptr;
    MonoBehaviour* behaviour = nullptr;
};
} // namespace

TEST_F(AnimationEventScriptTest, TheNamedMethodReceivesTheArgumentItsParameterAsksFor)
{
    const struct
    {
        const char* function;
        const char* call;
    } cases[] = {{"Step", "Step"}, {"Land", "Land 1.500000"}, {"Count", "Count 7"}, {"Say", "Say boom"}, {"Pace", "Pace 7"}, {"Aim", "Aim nothing"}, {"Hear", "Hear Hear boom 0.250000 1.500000 7 0"}};
    for (const auto& c : cases)
    {
        gCalls.clear();
        AnimationEvent e = Event(c.function);
        EXPECT_TRUE(FireAnimationEvent(e, *behaviour, nullptr, nullptr, nullptr)) << c.function;
        EXPECT_EQ(gCalls, std::vector<std::string>{c.call}) << c.function;
    }
}

TEST_F(AnimationEventScriptTest, AnObjectArgumentReachesAParameterOfItsClassOnly)
{
    AnimationEvent aim = Event("Aim");
    aim.objectReferenceParameter = PPtr<Object>(go);
    gAimedAt = nullptr;
    EXPECT_TRUE(FireAnimationEvent(aim, *behaviour, nullptr, nullptr, nullptr));
    EXPECT_EQ(gCalls, std::vector<std::string>{"Aim"});
    EXPECT_EQ(static_cast<ScriptingObjectPtr>(gAimedAt), Scripting::ScriptingWrapperFor(go)) << "the game object's own wrapper";

    // A game object is no component: the call is refused with the signature message.
    gCalls.clear();
    ScopedLogCapture log;
    AnimationEvent follow = Event("Follow");
    follow.objectReferenceParameter = PPtr<Object>(go);
    FireAnimationEvent(follow, *behaviour, nullptr, nullptr, nullptr);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(log.Count("Failed to call AnimationEvent Follow of class Footsteps.\nThe function must have either 0 or 1 parameters and the parameter can only be: "
                        "string, float, int, enum, Object and AnimationEvent."),
              1);
}

TEST_F(AnimationEventScriptTest, AMethodOfAnotherSignatureIsNotCalledAndTheErrorNamesEventAndClass)
{
    for (const char* function : {"Pair", "Vector"})
    {
        ScopedLogCapture log;
        AnimationEvent e = Event(function);
        FireAnimationEvent(e, *behaviour, nullptr, nullptr, nullptr);
        EXPECT_TRUE(gCalls.empty()) << function;
        const std::string expected = std::string("Failed to call AnimationEvent ") + function +
                                     " of class Footsteps.\nThe function must have either 0 or 1 parameters and the parameter can only be: string, float, "
                                     "int, enum, Object and AnimationEvent.";
        EXPECT_EQ(log.Count(expected), 1) << function;
    }
}

TEST_F(AnimationEventScriptTest, NoMethodOfThatNameAndAnInactiveObjectCallNothing)
{
    ScopedLogCapture log;
    AnimationEvent missing = Event("Jump");
    EXPECT_TRUE(FireAnimationEvent(missing, *behaviour, nullptr, nullptr, nullptr));
    go->Deactivate(DeactivateNormal);
    AnimationEvent step = Event("Step");
    EXPECT_FALSE(FireAnimationEvent(step, *behaviour, nullptr, nullptr, nullptr));
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(AnimationEventScriptTest, CachedScriptClassesAreMarkedAsStateMachineBehavioursAndSharedOnes)
{
    const struct
    {
        const char* name;
        bool stateMachineBehaviour, shared;
    } cases[] = {{"SharedState", true, true}, {"OwnState", true, false}, {"Footsteps", false, false}};
    for (const auto& c : cases)
    {
        MonoScriptCache cache;
        cache.klass = FindScriptingClass("AnimationEventTests.dll", "Game", c.name);
        ASSERT_NE(cache.klass, nullptr) << c.name;
        MarkAnimationScriptClass(&cache);
        EXPECT_EQ(cache.isStateMachineBehaviour, c.stateMachineBehaviour) << c.name;
        EXPECT_EQ(cache.isSharedBetweenAnimators, c.shared) << c.name;
    }
}

TEST_F(AnimationEventScriptTest, APropertyEvaluatorWritesTheClipsFloatAndBoolFieldsOfItsObject)
{
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    AnimationCurve held;
    held.AddKey(Keyframe(0.0f, 0.25f));
    AnimationCurve rise;
    rise.AddKey(Keyframe(0.0f, 0.0f));
    rise.AddKey(Keyframe(1.0f, 1.0f));
    clip->AddFloatCurve(held, "", nullptr, "alpha", 0);
    clip->AddFloatCurve(rise, "", nullptr, "visible", 0);
    clip->AddFloatCurve(rise, "", nullptr, "count", 0);   // an int: not a field the resolver takes
    clip->AddFloatCurve(rise, "", nullptr, "missing", 0); // no such field
    auto* faded = vexrt::New<animationeventtests::Faded>();
    IAnimatedPropertyEvaluator* evaluator = CreateAnimatedPropertyEvaluator(clip, faded);
    ASSERT_NE(evaluator, nullptr);
    EXPECT_EQ(static_cast<AnimatedPropertyEvaluator*>(evaluator)->GetItems().size(), 2u);
    evaluator->Evaluate(faded, 0.0005);
    EXPECT_EQ(faded->alpha, 0.25f) << "one key: its value";
    EXPECT_FALSE(faded->visible) << "0.0005 lies inside the dead zone";
    evaluator->Evaluate(faded, 0.5);
    EXPECT_TRUE(faded->visible);
    EXPECT_EQ(faded->count, 0);
    evaluator->Evaluate(nullptr, 0.0); // nothing to write into
    DestroyAnimatedPropertyEvaluator(&evaluator);
    EXPECT_EQ(evaluator, nullptr);
    DestroyAnimatedPropertyEvaluator(&evaluator); // a cleared pointer stays cleared
    EXPECT_EQ(CreateAnimatedPropertyEvaluator(go, faded), nullptr) << "no animation clip";
    EXPECT_EQ(CreateAnimatedPropertyEvaluator(nullptr, faded), nullptr);
    DeleteObjectInternal(clip);
}

// A playable given a clip of animated properties has its script instance's fields written from
// the clip at the playable's own time, before each PrepareFrame; without callbacks it is not quiet.
TEST_F(AnimationEventScriptTest, AScriptPlayablesFieldsFollowItsAnimatedPropertiesFromFrameToFrame)
{
    TessikAnimation module;
    ScopedSlotInstall<IAnimation> install(gIAnimation, &module);
    CreatePlayableManager();
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    AnimationCurve rise;
    rise.AddKey(Keyframe(0.0f, 0.0f));
    rise.AddKey(Keyframe(1.0f, 1.0f));
    clip->AddFloatCurve(rise, "", nullptr, "alpha", 0);
    PlayableGraph& graph = *PlayableGraph::Create("animated");
    graph.timeUpdateMode = kDirectorUpdateGameTime;
    Playable& playable = *PlayableGraph::CreatePlayable(graph, kOutputAny, nullptr);
    auto* faded = vexrt::New<animationeventtests::Faded>();
    playable.SetScriptInstance(faded);
    ScriptPlayableOutput::Create(graph, "out")->SetSourcePlayable(&playable);
    playable.BindAnimatedProperties(clip);
    ASSERT_NE(playable.animationObject, nullptr);
    PlayableGraph::Play(graph);
    GetPlayableManager().ProcessPendingOperations();
    auto frame = [](float delta) {
        GetPlayableManager().SampleTime(1.0f, delta, delta);
        GetPlayableManager().RunPhase(kDirectorUpdate);
    };
    frame(0.25f);
    EXPECT_FLOAT_EQ(faded->alpha, float(rise.Evaluate(float(playable.GetTime()))));
    EXPECT_GT(faded->alpha, 0.0f);
    frame(0.5f);
    EXPECT_FLOAT_EQ(faded->alpha, float(rise.Evaluate(float(playable.GetTime()))));
    EXPECT_GT(faded->alpha, 0.5f);
    playable.BindAnimatedProperties(nullptr);
    EXPECT_EQ(playable.animationObject, nullptr) << "no clip: the evaluator goes";
    faded->alpha = -1.0f;
    frame(0.1f);
    EXPECT_EQ(faded->alpha, -1.0f);
    playable.BindAnimatedProperties(clip);
    playable.SetScriptInstance(faded);
    EXPECT_NE(playable.animationObject, nullptr) << "the same instance keeps its evaluator";
    auto* tally = vexrt::New<animationeventtests::Tally>();
    tally->tally = 7;
    playable.SetScriptInstance(tally);
    EXPECT_EQ(playable.animationObject, nullptr) << "another instance: the old class's offsets go";
    frame(0.25f);
    EXPECT_EQ(tally->tally, 7) << "no float of the clip written over the other class's field";
    playable.BindAnimatedProperties(clip);
    GetPlayableManager().DestroyGraph(graph.GetHandle()); // releases the evaluator with the playable
    GetPlayableManager().ProcessPendingOperations();
    DeleteObjectInternal(clip);
    DestroyPlayableManager();
}

// State-machine behaviours on the states of an animator's controller, called by the update.
namespace
{
// "Idle" and "Grow" (Idle goes to Grow on the trigger "Dash"); each state runs one behaviour per
// class name of the test assembly, in order.
struct LoggedController
{
    explicit LoggedController(std::vector<const char*> scripts)
    {
        using namespace animtests;
        controller = CreateObjectFromCode<AnimatorController>();
        controller->SetName("Logged");
        ConstantBuilder b(controller->GetAllocator());
        const uint32_t dash = Hash("Dash");
        idle = b.State("Idle", nullptr, {b.Transition(1, {b.Condition(1, dash)}, 0.0f)});
        StateConstant* grow = b.State("Grow", nullptr);
        controller->SetControllerConstant(b.Controller({b.Machine({idle, grow})}, {{dash, kTriggerType}}), 1);
        StateMachineBehaviourVectorDescription& ranges = controller->GetStateMachineBehaviourVectorDescriptionForEdit();
        for (StateConstant* state : {idle, grow})
        {
            StateMachineBehaviourVectorDescription::Entry entry;
            entry.first.m_StateID = state->m_FullPathID;
            entry.first.m_LayerIndex = 0;
            entry.second.m_StartIndex = 0;
            entry.second.m_Count = uint32_t(scripts.size());
            ranges.m_StateMachineBehaviourRanges.push_back(entry);
        }
        std::sort(ranges.m_StateMachineBehaviourRanges.begin(), ranges.m_StateMachineBehaviourRanges.end(),
                  [](const auto& x, const auto& y) { return x.first.m_StateID < y.first.m_StateID; });
        for (const char* script : scripts)
        {
            MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
            behaviour->GetManagedReference().SetScriptFromClass(*behaviour, FindScriptingClass("AnimationEventTests.dll", "Game", script), nullptr);
            ranges.m_StateMachineBehaviourIndices.push_back(uint32_t(behaviours.size()));
            controller->GetStateMachineBehavioursForEdit().push_back(PPtr<MonoBehaviour>(behaviour));
            behaviours.push_back(behaviour);
        }
        controller->InitAfterLoad(0);
    }
    ~LoggedController()
    {
        DeleteObjectInternal(controller);
        for (MonoBehaviour* behaviour : behaviours)
            DeleteObjectInternal(behaviour);
    }
    AnimatorController* controller = nullptr;
    StateConstant* idle = nullptr;
    std::vector<MonoBehaviour*> behaviours;
};

void AnimationFrames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        GetPlayableManager().SampleTime(1.0f, 1.0f / 30.0f, 1.0f / 30.0f);
        GetPlayableManager().RunPhase(kDirectorUpdateAnimationBegin);
        GetPlayableManager().RunPhase(kDirectorUpdateAnimationEnd);
    }
}
} // namespace

TEST_F(AnimationEventScriptTest, StateBehavioursHearEnterUpdateAndExitInTheStepsOrder)
{
    RegisterStateMachineBehaviourMethods();
    CreatePlayableManager();
    {
        LoggedController logged({"StateLogger"});
        const char* classes[] = {"Transform", "Animator", nullptr};
        GameObject& hero = CreateGameObject("Hero", classes);
        ::Animator& animator = *hero.QueryComponent<::Animator>();
        animator.SetRuntimeAnimatorController(logged.controller);
        ASSERT_TRUE(animator.HasStateMachineBehaviours());
        gCalls.clear();
        AnimationFrames(2);
        animator.SetTrigger(animtests::Hash("Dash"));
        AnimationFrames(2);
        const std::string idle = std::to_string(animtests::Hash("Idle")), grow = std::to_string(animtests::Hash("Grow"));
        // Frame 1 enters the default state, frame 2 updates it; the trigger's frame leaves it before
        // entering the next, which frame 4 updates. Each call got the animator.
        EXPECT_EQ(gCalls, (std::vector<std::string>{"Enter " + idle + " 0", "Update " + idle + " 0", "Exit " + idle + " 0", "Enter " + grow + " 0",
                                                    "Update " + grow + " 0"}));
        DestroyObjectHighLevel(&hero);
    }
    DestroyPlayableManager();
}

// A state message goes to each enabled behaviour of the state's range in order, with the
// controller playable appended for a method that takes it; an unknown message ID is refused.
TEST_F(AnimationEventScriptTest, AStateMessageSkipsDisabledBehavioursAndHandsTheControllerToAMethodThatTakesIt)
{
    RegisterStateMachineBehaviourMethods();
    CreatePlayableManager();
    {
        auto setUp = std::make_unique<ScopedLogCapture>();
        LoggedController logged({"StateLogger", "ControllerLogger", "StateLogger"});
        EXPECT_EQ(setUp->Count("Script error"), 0) << "the four-parameter form is one of the two";
        setUp.reset();
        const char* classes[] = {"Transform", "Animator", nullptr};
        GameObject& hero = CreateGameObject("Hero", classes);
        ::Animator& animator = *hero.QueryComponent<::Animator>();
        animator.SetRuntimeAnimatorController(logged.controller);
        AnimationFrames(1);
        EXPECT_TRUE(animationeventtests::gEnteredWithDestructionRefused) << "the update's messages refuse immediate destruction";
        AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
        ASSERT_NE(playable, nullptr);
        animationeventtests::gControllerNode = playable->GetHandle().m_Handle;
        StateMachineBehaviourContext& context = playable->GetBehaviourContext();
        logged.behaviours[0]->SetEnabled(false);
        AnimatorStateInfo info;
        info.nameID = animtests::Hash("Idle");
        info.fullPathID = logged.idle->m_FullPathID;
        gCalls.clear();
        EXPECT_TRUE(SendStateMessage(context, info, 0, 1));
        const std::string idle = std::to_string(info.nameID);
        EXPECT_EQ(gCalls, (std::vector<std::string>{"Enter4 0 own", "Enter " + idle + " 0"}));

        gCalls.clear();
        {
            ScopedLogCapture log;
            EXPECT_FALSE(SendStateMessage(context, info, 0, 3));
            EXPECT_EQ(log.Count("Unknow Message ID: 3"), 1);
        }
        AnimatorStateInfo elsewhere = info;
        elsewhere.fullPathID = animtests::Hash("Base.Nowhere");
        EXPECT_FALSE(SendStateMessage(context, elsewhere, 0, 1));
        EXPECT_FALSE(SendStateMessage(context, info, 1, 1)) << "no range on layer 1";
        for (MonoBehaviour* behaviour : logged.behaviours)
            behaviour->SetEnabled(false);
        EXPECT_FALSE(SendStateMessage(context, info, 0, 1)) << "no behaviour ran";
        EXPECT_TRUE(gCalls.empty());
        DestroyObjectHighLevel(&hero);
    }
    DestroyPlayableManager();
}

namespace
{
// A one-second scale clip on the root with `events` at their times.
AnimationClip* EventClip(std::vector<AnimationEvent> events)
{
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    clip->SetSampleRate(30.0f);
    AnimationCurveVec3 curve;
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 1, 1)));
    curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(2, 2, 2)));
    clip->AddScaleCurve(curve, "");
    clip->GetSettings().m_StopTime = 1.0f;
    clip->SetEvents(events.data(), int32_t(events.size()));
    clip->GenerateMuscleClip();
    return clip;
}

// A controller of one state playing `clip`.
AnimatorController* PlayingController(AnimationClip* clip)
{
    using namespace animtests;
    AnimatorController* controller = CreateObjectFromCode<AnimatorController>();
    {
        ConstantBuilder b(controller->GetAllocator());
        controller->SetControllerConstant(b.Controller({b.Machine({b.State("Play", b.SingleLeaf(0))})}, {}), 1);
    }
    controller->GetAnimationClipsForEdit().push_back(PPtr<AnimationClip>(clip));
    controller->InitAfterLoad(0);
    return controller;
}

// "Hero" with an animator and the Footsteps script.
GameObject& Hero()
{
    const char* classes[] = {"Transform", "Animator", nullptr};
    GameObject& hero = CreateGameObject("Hero", classes);
    MonoBehaviour* steps = CreateObjectFromCode<MonoBehaviour>();
    steps->GetManagedReference().SetScriptFromClass(*steps, FindScriptingClass("AnimationEventTests.dll", "Game", "Footsteps"), nullptr);
    hero.AddComponentInternal(steps);
    return hero;
}

} // namespace

// A clip's events reach the scripts on the animator's game object, in time order, once each.
TEST_F(AnimationEventScriptTest, AnAnimatorFiresItsClipsEventsInOrderWithTheirArguments)
{
    CreatePlayableManager();
    AnimationEvent events[3] = {Event("Step"), Event("Count"), Event("Land")};
    events[0].time = 0.05f;
    events[1].time = 0.1f;
    events[2].time = 0.5f;
    AnimationClip* clip = EventClip({events[0], events[1], events[2]});
    AnimatorController* controller = PlayingController(clip);
    GameObject& hero = Hero();
    ::Animator& animator = *hero.QueryComponent<::Animator>();
    animator.SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator.HasAnimationEvents());
    gCalls.clear();
    // Four frames of 1/30 s cross 0.05 and 0.1 but not 0.5.
    AnimationFrames(4);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Step", "Count 7"}));
    animator.SetFireEvents(false);
    AnimationFrames(20);
    EXPECT_EQ(gCalls.size(), 2u) << "no event while firing is off";
    DestroyObjectHighLevel(&hero);
    DeleteObjectInternal(controller);
    DeleteObjectInternal(clip);
    DestroyPlayableManager();
}

// A script graph's output on the animator, listed before the animator's own: in a frame where
// both clips cross an event, the controller's comes first.
TEST_F(AnimationEventScriptTest, TheOwnControllersEventsComeBeforeAnotherOutputsOfTheSameAnimator)
{
    CreatePlayableManager();
    AnimationEvent step = Event("Step"), land = Event("Land");
    step.time = land.time = 0.05f;
    AnimationClip* own = EventClip({step});
    AnimationClip* scripted = EventClip({land});
    AnimatorController* controller = PlayingController(own);
    PlayableGraph* script = PlayableGraph::Create("script");
    PlayableGraph::SetUpdatePhase(*script, kDirectorUpdateAnimationBegin);
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*script, "extra");
    auto& clipPlayable = *CreateAnimationPlayable<AnimationClipPlayable>(*script);
    clipPlayable.SetClip(scripted);
    output->SetSourcePlayable(&clipPlayable);
    PlayableGraph::Play(*script);

    GameObject& hero = Hero();
    ::Animator& animator = *hero.QueryComponent<::Animator>();
    output->SetAnimationTarget(&animator);
    animator.SetRuntimeAnimatorController(controller);
    ASSERT_EQ(animator.GetBoundOutputs().size(), 2u);
    gCalls.clear();
    AnimationFrames(1);
    EXPECT_TRUE(gCalls.empty());
    // The second frame takes the controller from 1/30 to 2/30 s and the script clip, set by
    // hand, from 0 to 0.1 s: both cross 0.05.
    clipPlayable.SetTime(0.1);
    AnimationFrames(1);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"Step", "Land 1.500000"}));
    GetPlayableManager().DestroyGraph(script->GetHandle());
    DestroyObjectHighLevel(&hero);
    DeleteObjectInternal(controller);
    DeleteObjectInternal(scripted);
    DeleteObjectInternal(own);
    DestroyPlayableManager();
}

TEST_F(AnimationEventScriptTest, ScriptFieldsBindByTheirOffsetsAndAReferenceTakesOnlyTheClassItsFieldHolds)
{
    // What the scripting layer's start-up sets up: script fields' transfers and the behaviour as their host.
    const bool tablesBuilt = GetFieldTransferTable(kTransferKindTypeTreeBuild) != nullptr;
    if (!tablesBuilt)
        BuildFieldTransferTables();
    const bool hostKnown = IsManagedObjectHostType(MonoBehaviour::GetTypeStatic());
    if (!hostKnown)
        RegisterManagedObjectHostType(MonoBehaviour::GetTypeStatic(), [](Object& o) -> IManagedObjectHost* { return static_cast<MonoBehaviour*>(&o); });
    GameObject* owner = CreateObjectFromCode<GameObject>();
    Transform* transform = CreateObjectFromCode<Transform>();
    owner->AddComponentInternal(transform);
    MonoScript* monoScript = CreateObjectFromCode<MonoScript>(2);
    monoScript->Init(core::string("Mover"), core::string("Game"), core::string("AnimationEventTests"), 0);
    monoScript->InitAfterLoad(0);
    AddScriptToScriptList(monoScript->GetInstanceID());
    MonoBehaviour* mover = CreateObjectFromCode<MonoBehaviour>();
    mover->GetManagedReference().SetScript(*mover, monoScript->GetInstanceID(), nullptr);
    owner->AddComponentInternal(mover);
    owner->Activate();
    const int32_t script = mover->GetManagedReference().GetScriptInstanceID();
    ASSERT_EQ(script, monoScript->GetInstanceID());
    auto* fields = static_cast<animationeventtests::Mover*>(mover->GetInstance());
    ASSERT_NE(fields, nullptr);
    AnimationBindingRegistry& registry = *CreateAnimationBindingRegistry();
    auto binding = [&](const char* attribute, bool pptr) {
        GenericBinding b;
        CreateGenericBinding(registry, "", MonoBehaviour::GetTypeStatic(), script, attribute, pptr, b);
        return b;
    };

    BoundCurve speed, steps, gait, running, target, missing;
    EXPECT_EQ(BindCurve(registry, binding("speed", false), *transform, speed), &MessageParameterTypes::Float);
    EXPECT_EQ(BindCurve(registry, binding("steps", false), *transform, steps), &MessageParameterTypes::Int);
    const GenericBinding gaitBinding = binding("gait", false);
    EXPECT_EQ(gaitBinding.isIntCurve, 1) << "the script's enum field makes an int curve";
    EXPECT_EQ(binding("steps", false).isIntCurve, 0);
    EXPECT_EQ(BindCurve(registry, gaitBinding, *transform, gait), &MessageParameterTypes::Int);
    EXPECT_EQ(BindCurve(registry, binding("running", false), *transform, running), &MessageParameterTypes::Bool);
    EXPECT_EQ(BindCurve(registry, binding("nothing", false), *transform, missing), nullptr);
    EXPECT_EQ(BindPPtrCurve(registry, binding("target", true), *transform, target), GameObject::GetTypeStatic());

    SetBoundCurveFloatValue(speed, 2.25f);
    SetBoundCurveFloatValue(steps, 2.5f);
    SetBoundCurveFloatValue(gait, 1.4f);
    SetBoundCurveFloatValue(running, 0.002f);
    EXPECT_EQ(fields->speed, 2.25f);
    EXPECT_EQ(fields->steps, 3);
    EXPECT_EQ(int32_t(fields->gait), 1);
    EXPECT_TRUE(fields->running);
    EXPECT_EQ(GetBoundCurveFloatValue(speed), 2.25f);

    // A game object fits the field; a behaviour named by its instance ID does not.
    EXPECT_TRUE(SetBoundCurveIntValue(target, go->GetInstanceID()));
    EXPECT_EQ(GetBoundCurveIntValue(target), go->GetInstanceID());
    SetBoundCurveIntValue(target, behaviour->GetInstanceID());
    EXPECT_EQ(GetBoundCurveIntValue(target), go->GetInstanceID());

    DeleteObjectInternal(mover);
    DeleteObjectInternal(transform);
    DeleteObjectInternal(owner);
    monoScript->CleanupBeforeDestroy();
    DeleteObjectInternal(monoScript);
    DestroyAnimationBindingRegistry(&registry);
    if (!hostKnown)
        UnregisterManagedObjectHostType(MonoBehaviour::GetTypeStatic());
    if (!tablesBuilt)
        DestroyFieldTransferTables();
}
