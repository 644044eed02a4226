// The state-machine step as a controller playable runs it, and the controller playable's
// parameters, queries and sub-graph.
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableFixture.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

using namespace animtests;

namespace
{
const uint32_t kGo = Hash("go"), kAlt = Hash("alt"), kBack = Hash("back"), kJump = Hash("jump"), kReady = Hash("ready"), kSpeed = Hash("speed"),
               kCount = Hash("count");

struct StateMachineTest : AnimationGraphTest
{
    AnimatorController* controller = nullptr;
    ConstantBuilder* b = nullptr;
    AnimatorControllerPlayable* playable = nullptr;

    void SetUp() override
    {
        AnimationGraphTest::SetUp();
        controller = CreateObjectFromCode<AnimatorController>();
        controller->SetName("Hero");
        b = new ConstantBuilder(controller->GetAllocator());
    }
    void TearDown() override
    {
        AnimationGraphTest::TearDown();
        delete b;
        DeleteObjectInternal(controller);
    }
    std::vector<std::pair<uint32_t, uint32_t>> Parameters() const
    {
        return {{kGo, kBoolType}, {kAlt, kBoolType}, {kBack, kBoolType}, {kJump, kTriggerType}, {kReady, kBoolType}, {kSpeed, kFloatType}, {kCount, kIntType}};
    }
    // Three one-second states; `setup` adds their transitions.
    AnimatorControllerPlayable& Start(std::vector<std::vector<TransitionConstant*>> transitions, std::vector<TransitionConstant*> any = {})
    {
        transitions.resize(3);
        std::vector<StateConstant*> states;
        for (int i = 0; i < 3; ++i)
            states.push_back(b->State(("S" + std::to_string(i)).c_str(), b->SingleLeaf(0), transitions[i]));
        return Run(b->Controller({b->Machine(states, any)}, Parameters()));
    }
    AnimatorControllerPlayable& Run(ControllerConstant* constant)
    {
        controller->SetControllerConstant(constant, 1);
        playable = &New<AnimatorControllerPlayable>();
        playable->SetController(controller);
        return *playable;
    }
    StateMachineMemory& Memory() const { return *playable->GetLayerStateMachineMemory(0); }
    void Set(uint32_t id, bool value) { ASSERT_EQ(playable->SetBool(id, value), kParameterDone); }
    TransitionConstant* On(uint32_t destination, uint32_t parameter, float duration = 0.5f, int32_t source = 0, bool ordered = false)
    {
        TransitionConstant* t = b->Transition(destination, {b->Condition(1, parameter)}, duration);
        t->m_InterruptionSource = source;
        t->m_OrderedInterruption = ordered;
        return t;
    }
};

StateMachineTimeContext Times(float p, float t, float s = 1.0f) { return StateMachineTimeContext{t, p, s}; }
} // namespace

TEST(StateMachineTransition, ExitTimesPassOnceInEveryLoopTheyAreCrossed)
{
    TransitionConstant transition;
    transition.m_HasExitTime = true;
    struct Case
    {
        float exit, p, t, s;
        bool passes;
        float pastExit;
    };
    for (const Case& c : {Case{0.75f, 2.7f, 2.8f, 1, true, 0.05f}, Case{0.75f, 2.9f, 3.1f, 1, false, 0}, Case{0.75f, 2.9f, 3.8f, 1, true, 0.05f},
                          Case{0.75f, 2.6f, 3.8f, 1, true, 1.05f}, Case{0.75f, 2.8f, 2.7f, -1, true, -0.05f}, Case{1.5f, 1.4f, 1.6f, 1, true, 0.1f},
                          Case{1.5f, 1.6f, 2.7f, 1, false, 0}, Case{1.5f, 1.6f, 1.4f, -1, true, -0.1f}})
    {
        transition.m_ExitTime = c.exit;
        TransitionResult result;
        StateMachineConditionContext none;
        EXPECT_EQ(EvaluateTransition(transition, Times(c.p, c.t, c.s), result, none), c.passes) << c.exit << ": " << c.p << " -> " << c.t;
        EXPECT_NEAR(c.passes ? result.timePastExit : 0.0f, c.pastExit, 1e-5f) << c.p << " -> " << c.t;
    }
    TransitionConstant noExit;
    TransitionResult result;
    EXPECT_FALSE(EvaluateTransition(noExit, Times(0, 1), result, StateMachineConditionContext{})) << "neither an exit time nor conditions";
}

TEST(StateMachineTransition, ConditionsCompareStrictlyByTheParametersType)
{
    tessik::memory::ChainedAllocator allocator{kMemAnimation};
    ConstantBuilder b(allocator);
    ValueArray* values = nullptr;
    ValueArrayConstant* constant = b.Parameters({{1, kIntType}, {2, kFloatType}, {3, kBoolType}, {4, kTriggerType}, {5, kBoolType}, {6, kTriggerType}}, values);
    values->m_IntValues[0] = 3;
    values->m_FloatValues[0] = 0.5f;
    values->m_BoolValues[0] = true;
    values->m_BoolValues[1] = false;
    values->m_BoolValues[2] = false; // parameter 5
    values->m_BoolValues[3] = true;  // parameter 6, a set trigger
    struct Case
    {
        uint32_t mode, id;
        float threshold;
        bool result;
    };
    for (const Case& c : {Case{6, 1, 3.0f, true}, Case{7, 1, 3.0f, false}, Case{3, 1, 2.0f, true}, Case{3, 1, 3.0f, false}, Case{4, 1, 4.0f, true},
                          Case{1, 1, 3.0f, false}, Case{3, 2, 0.5f, false}, Case{4, 2, 0.6f, true}, Case{6, 2, 0.5f, false}, Case{1, 3, 0, true},
                          Case{2, 3, 0, false}, Case{1, 4, 0, false}, Case{2, 4, 0, false}, Case{0, 3, 0, false}, Case{5, 3, 0, false},
                          Case{1, 99, 0, false}, Case{4, 1, 3.0f, false}, Case{3, 5, 0, false}, Case{7, 5, 0, false}, Case{1, 6, 0, true},
                          Case{2, 6, 0, false}})
    {
        ConditionConstant condition;
        condition.m_ConditionMode = c.mode;
        condition.m_EventID = c.id;
        condition.m_EventThreshold = c.threshold;
        EXPECT_EQ(EvaluateCondition(condition, constant, *values), c.result) << "mode " << c.mode << " on parameter " << c.id;
    }
}

TEST(StateMachineSelectors, AChainOfSelectorsThatLeadsRoundStopsAtStateZeroWithOneError)
{
    tessik::memory::ChainedAllocator allocator{kMemAnimation};
    ConstantBuilder b(allocator);
    StateMachineConstant* machine = b.Machine({b.State("S0", nullptr), b.State("S1", nullptr)});
    std::vector<SelectorStateConstant*> selectors;
    for (uint32_t i = 0; i < 2; ++i)
    {
        SelectorStateConstant* s = b.Make<SelectorStateConstant>();
        SelectorTransitionConstant* t = b.Make<SelectorTransitionConstant>();
        t->m_Destination = kSelectorStateEncodeKey + (1 - i); // each leads to the other
        b.Pointers(s->m_TransitionConstantCount, s->m_TransitionConstantArray, std::vector<SelectorTransitionConstant*>{t});
        s->m_IsEntry = i == 0;
        selectors.push_back(s);
    }
    b.Pointers(machine->m_SelectorStateConstantCount, machine->m_SelectorStateConstantArray, selectors);
    ValueArray* values = nullptr;
    ValueArrayConstant* constant = b.Parameters({}, values);
    StateMachineInput input;
    input.m_ControllerName = "Hero";
    StateMachineMemory memory;
    memory.m_TransitionType = 1;
    StateMachineWorkspace workspace;
    ScopedLogCapture log;
    EXPECT_EQ(ResolveDestination(*machine, constant, *values, kSelectorStateEncodeKey, input, memory, workspace), 0u);
    EXPECT_EQ(log.Count("(Hero)"), 1);
    EXPECT_EQ(memory.m_TransitionType, 1u | 2u | 4u) << "it passed an entry and an exit selector";

    selectors[1]->m_TransitionConstantArray[0]->m_Destination = 1;
    EXPECT_EQ(ResolveDestination(*machine, constant, *values, kSelectorStateEncodeKey, input, memory, workspace), 1u) << "a chain that ends";
}

TEST_F(StateMachineTest, ATransitionToTheCurrentStateIsIgnoredWhileIdleButTakenInATransition)
{
    TransitionConstant* toSelf = On(0, kBack);
    Start({{On(1, kGo, 2.0f, 1), toSelf}});
    Set(kBack, true);
    playable->UpdateStateMachines(0.1f);
    EXPECT_FALSE(Memory().m_InTransition) << "idle";
    toSelf->m_CanTransitionToSelf = true;
    playable->UpdateStateMachines(0.1f);
    EXPECT_TRUE(Memory().m_InTransition);
    EXPECT_EQ(Memory().m_NextStateIndex, 0u) << "allowed to itself";

    toSelf->m_CanTransitionToSelf = false;
    Memory().m_InTransition = false;
    Memory().m_TransitionIndex = -1;
    Set(kBack, false);
    Set(kGo, true);
    playable->UpdateStateMachines(0.1f);
    ASSERT_TRUE(Memory().m_InTransition);
    EXPECT_EQ(Memory().m_NextStateIndex, 1u);
    Set(kGo, false);
    Set(kBack, true);
    playable->UpdateStateMachines(0.1f);
    EXPECT_EQ(Memory().m_NextStateIndex, 0u) << "taken while the transition to S1 runs";
    EXPECT_TRUE(playable->GetStateMachineOutput(0)->m_Interrupted);
    EXPECT_EQ(playable->GetStateMachineOutput(0)->m_InterruptedStateMessages, kStateExitMessages);
    EXPECT_TRUE(Memory().m_InterruptedPoseActive);
}

TEST_F(StateMachineTest, ATriggerIsConsumedOnlyByTheTransitionThatIsTaken)
{
    Start({{b->Transition(1, {b->Condition(1, kJump), b->Condition(1, kReady)})}});
    ASSERT_EQ(playable->SetTrigger(kJump), kParameterDone);
    playable->UpdateStateMachines(0.1f);
    bool jump = false;
    playable->GetBool(kJump, jump);
    EXPECT_TRUE(jump) << "its transition was not taken";
    EXPECT_FALSE(Memory().m_InTransition);
    Set(kReady, true);
    playable->UpdateStateMachines(0.1f);
    EXPECT_TRUE(Memory().m_InTransition);
    playable->GetBool(kJump, jump);
    EXPECT_FALSE(jump) << "cleared after the step that took it";
}

TEST_F(StateMachineTest, ATransitionOfDurationZeroCompletesInTheStepThatStartsIt)
{
    Start({{On(2, kGo, 0.0f)}});
    Set(kGo, true);
    playable->UpdateStateMachines(0.1f);
    const StateMachineOutput& output = *playable->GetStateMachineOutput(0);
    EXPECT_TRUE(output.m_TransitionEnded);
    EXPECT_FALSE(Memory().m_InTransition);
    EXPECT_EQ(Memory().m_CurrentStateIndex, 2u);
    EXPECT_EQ(Memory().m_ExitStateIndex, 0u);
    EXPECT_EQ(output.m_CurrentStateMessages, kStateExitMessages);
    EXPECT_EQ(output.m_NextStateMessages, kStateEnterMessages);
    AnimatorStateInfo info;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kCurrentState, info));
    EXPECT_EQ(info.nameID, Hash("S2"));
    EXPECT_FALSE(playable->GetAnimatorStateInfo(0, kNextState, info)) << "no transition runs";
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kExitState, info));
    EXPECT_EQ(info.nameID, Hash("S0"));

    Set(kGo, false);
    AnimationStateMachineMixerPlayable* mixer = playable->GetStateMixer(0, 0);
    AnimationBlendTreePlayable* s2 = mixer->StatePlayable(0);
    playable->UpdateStateMachines(0.1f);
    EXPECT_EQ(mixer->StatePlayable(1), s2) << "the next step swaps the states";
    EXPECT_FALSE(Memory().m_TransitionEnded);
}

TEST_F(StateMachineTest, InterruptionSourcesChooseWhichTransitionsMayCutARunningOne)
{
    struct Case
    {
        int32_t source;
        bool interrupted;
        int32_t from; // source state of the interrupting transition
    };
    for (const Case& c : {Case{0, false, 0}, Case{1, true, 0}, Case{2, true, 1}, Case{3, true, 0}, Case{4, true, 1}})
    {
        AnimationGraphTest::TearDown();
        AnimationGraphTest::SetUp();
        // S0 -> S1 on go (the running one), S0 -> S2 and S1 -> S2 on alt.
        Start({{On(1, kGo, 5.0f, c.source), On(2, kAlt)}, {On(2, kAlt)}});
        Set(kGo, true);
        playable->UpdateStateMachines(0.1f);
        ASSERT_TRUE(Memory().m_InTransition);
        Set(kGo, false);
        Set(kAlt, true);
        playable->UpdateStateMachines(0.1f);
        EXPECT_EQ(playable->GetStateMachineOutput(0)->m_Interrupted, c.interrupted) << "source " << c.source;
        EXPECT_EQ(Memory().m_NextStateIndex, c.interrupted ? 2u : 1u) << "source " << c.source;
        EXPECT_EQ(Memory().m_TransitionSourceStateIndex, c.interrupted ? c.from : 0) << "source " << c.source;
    }
}

TEST_F(StateMachineTest, AnOrderedInterruptionLetsOnlyEarlierTransitionsOfItsListCut)
{
    for (bool earlier : {true, false})
    {
        AnimationGraphTest::TearDown();
        AnimationGraphTest::SetUp();
        TransitionConstant* running = On(1, kGo, 5.0f, 1, true);
        TransitionConstant* cutting = On(2, kAlt);
        Start({earlier ? std::vector<TransitionConstant*>{cutting, running} : std::vector<TransitionConstant*>{running, cutting}});
        Set(kGo, true);
        playable->UpdateStateMachines(0.1f);
        Set(kGo, false);
        Set(kAlt, true);
        playable->UpdateStateMachines(0.1f);
        EXPECT_EQ(Memory().m_NextStateIndex, earlier ? 2u : 1u) << (earlier ? "earlier" : "later");
    }
}

TEST_F(StateMachineTest, AMachineWithNoStatesOnlyZeroesItsAutoWeights)
{
    Run(b->Controller({b->Machine({}, {}, 2)}, Parameters()));
    Memory().m_SynchronizedLayerAutoWeightArray[1] = 0.7f;
    playable->UpdateStateMachines(0.1f);
    EXPECT_EQ(Memory().m_SynchronizedLayerAutoWeightArray[0], 0.0f);
    EXPECT_EQ(Memory().m_SynchronizedLayerAutoWeightArray[1], 0.0f);
    EXPECT_EQ(playable->GetStateMachineOutput(0)->m_CurrentStateMessages, kStateMachineNoMessage);
}

TEST_F(StateMachineTest, ParametersAnswerWithTheirBitCodes)
{
    Start({});
    float f = -1;
    int32_t i = -1;
    bool flag = true;
    EXPECT_EQ(playable->SetFloat(kSpeed, 2.5f), kParameterDone);
    EXPECT_EQ(playable->GetFloat(kSpeed, f), kParameterDone);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(playable->SetInteger(kCount, 3), kParameterDone);
    EXPECT_EQ(playable->GetInteger(kSpeed, i), kParameterWrongType);
    EXPECT_EQ(i, 0) << "a failed read writes 0";
    EXPECT_EQ(playable->SetFloat(kCount, 1.0f), kParameterWrongType);
    EXPECT_EQ(playable->GetInteger(kCount, i), kParameterDone);
    EXPECT_EQ(i, 3) << "the failed write changed nothing";
    EXPECT_EQ(playable->SetTrigger(kJump), kParameterDone) << "bool access reaches triggers";
    EXPECT_EQ(playable->GetBool(Hash("nothing"), flag), kParameterNotFound);
    EXPECT_FALSE(flag);

    AnimatorControllerPlayable& empty = New<AnimatorControllerPlayable>();
    EXPECT_EQ(empty.SetFloat(kSpeed, 1.0f), kParameterControllerInvalid);
    EXPECT_EQ(empty.GetLayerCount(), 0);
    AnimatorController* broken = CreateObjectFromCode<AnimatorController>();
    broken->SetName("Broken");
    ScopedLogCapture log;
    empty.SetController(broken);
    EXPECT_EQ(log.Count("The Animator Controller (Broken) you have used is not valid. Animations will not play"), 1);
    EXPECT_EQ(empty.SetFloat(kSpeed, 1.0f), kParameterControllerInvalid);
    empty.SetController(nullptr);
    DeleteObjectInternal(broken);
}

TEST_F(StateMachineTest, ACurveDrivenParameterRefusesWritesReadsTheCurvesValueAndRestoresTheSetsDefault)
{
    Start({});
    TwoBoneSet set;
    AnimationClip* ramp = set.Linear("ramp", {0, 0, 0, 0}, {0, 0, 0, 1});
    GenericBinding speedCurve;
    speedCurve.attribute = kSpeed;
    speedCurve.typeID = kAnimatorClassID;
    speedCurve.customType = kBindAnimatorAttribute;
    set.constant.floatBindings = &speedCurve;
    set.constant.floatBindingCount = 1;
    // The state's leaf plays the ramp, whose curve animates float 0: the parameter.
    playable->GetStateMixer(0, 0)->StatePlayable(1)->GetClipInput(0)->SetClip(ramp);
    Evaluation e(set.constant);
    e.Bind(*playable);
    EXPECT_EQ(playable->SetFloat(kSpeed, 9.0f), kParameterDrivenByCurve);
    playable->UpdateStateMachines(0.25f);
    playable->ProcessRootMotion(set.constant, e.input, e.output);
    float value = 0;
    EXPECT_EQ(playable->GetFloat(kSpeed, value), kParameterDone);
    EXPECT_NEAR(value, 0.25f, 1e-5f) << "the ramp a quarter through its second";
    // Restoring the animator's defaults gives the parameter the bound set's default.
    playable->RestoreParameterDefaults(*set.constant.valuesConstant, *set.defaults);
    EXPECT_EQ(playable->GetFloat(kSpeed, value), kParameterDone);
    EXPECT_FLOAT_EQ(value, 10.0f);
}

TEST_F(StateMachineTest, TheSubGraphHasAMixerPerSynchronizedLayerAndTheBaseLayerAlwaysWeighsOne)
{
    StateMachineConstant* machine = b->Machine({b->State("S0", b->SingleLeaf(0), {}, 2)}, {}, 2);
    ControllerConstant* constant = b->Controller({machine}, Parameters(), {0, 0}, {0, 1});
    constant->m_LayerArray[0]->m_DefaultWeight = 0.3f;
    constant->m_LayerArray[1]->m_DefaultWeight = 0.6f;
    Run(constant);
    AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->GetInputCount(), 2);
    EXPECT_NE(playable->GetStateMixer(0, 0), playable->GetStateMixer(0, 1));
    EXPECT_EQ(layers->GetInput(1), playable->GetStateMixer(0, 1));
    playable->UpdateStateMachines(0.1f);
    EXPECT_EQ(layers->GetInputWeight(0), 1.0f) << "whatever the stored weight";
    EXPECT_FLOAT_EQ(layers->GetInputWeight(1), 0.6f) << "its weight times the auto weight of a weighted state";
    EXPECT_FALSE(playable->HasTopologyChanged()) << "building the sub-graph is no topology change";
    EXPECT_TRUE(playable->CanEvaluateInJob());
    EXPECT_EQ(playable->kindWord, 3);
    // Layer mixer, two state mixers, each with two trees of one clip and a pose, and a pose.
    int internal = 0;
    std::vector<Playable*> open{layers};
    while (!open.empty())
    {
        Playable* p = open.back();
        open.pop_back();
        EXPECT_EQ(p->kindWord, 7);
        ++internal;
        for (int32_t i = 0; i < p->GetInputCount(); ++i)
            if (p->GetInput(i) != nullptr)
                open.push_back(p->GetInput(i));
    }
    EXPECT_EQ(internal, 1 + 2 * (1 + 2 * 3 + 1));

    PPtr<MonoBehaviour> unloaded;
    unloaded = 12345;
    controller->GetStateMachineBehavioursForEdit().push_back(unloaded);
    AnimatorControllerPlayable& withBehaviours = New<AnimatorControllerPlayable>();
    withBehaviours.SetController(controller);
    EXPECT_TRUE(withBehaviours.HasBehaviours());
    EXPECT_FALSE(withBehaviours.CanEvaluateInJob()) << "behaviours hear selector messages from inside the step";
    EXPECT_FALSE(graph->HasFlag(kGraphIsJobSafe));
}

TEST_F(StateMachineTest, AFrameWithoutTimeLeavesTheFirstEvaluationMarkAlone)
{
    Start({});
    Playable::Connect(playable, &New<AnimationMixerPlayable>(), 0, -1);
    EvaluationFrame frame;
    PlayableTraversalContext context{&frame, playable, nullptr, 0, 0.0, 1.0f, false, nullptr};
    playable->PrepareFrame(context);
    EXPECT_EQ(playable->GetControllerMemory()->m_FirstEval, 0u);
    frame.deltaTime = 0.1;
    playable->PrepareFrame(context);
    EXPECT_EQ(playable->GetControllerMemory()->m_FirstEval, 1u);
    EXPECT_FLOAT_EQ(Memory().m_CurrentStatePreviousTime, 0.1f);
    playable->EndFirstEvaluation();
    EXPECT_EQ(playable->GetControllerMemory()->m_FirstEval, 2u);
}

TEST_F(StateMachineTest, ClipInfosWeighTheStatesClipsByTheCrossFade)
{
    Start({{On(1, kGo, 1.0f)}});
    TwoBoneSet set;
    AnimationClip* clip = set.Linear("idle", {0, 0, 0, 0}, {1, 1, 1, 1});
    playable->GetStateMixer(0, 0)->StatePlayable(1)->GetClipInput(0)->SetClip(clip);
    Set(kGo, true);
    playable->UpdateStateMachines(0.1f);
    Set(kGo, false);
    playable->UpdateStateMachines(0.25f);
    ASSERT_TRUE(playable->IsInTransition(0));
    EXPECT_FLOAT_EQ(playable->GetStateMixer(0, 0)->GetInputWeight(0), 0.75f) << "a quarter through a one-second fade";
    EXPECT_EQ(playable->GetAnimatorClipInfoCount(0, true), 1);
    dynamic_array<AnimatorClipInfo> infos(kMemTempAlloc);
    ASSERT_TRUE(playable->GetAnimatorClipInfo(0, true, infos));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].clipInstanceID, clip->GetInstanceID());
    EXPECT_FLOAT_EQ(infos[0].weight, 0.75f);
    infos.clear();
    ASSERT_TRUE(playable->GetAnimatorClipInfo(0, false, infos));
    EXPECT_TRUE(infos.empty()) << "the next state's leaf has no clip in this controller";
    ScopedLogCapture log;
    EXPECT_FALSE(playable->IsInTransition(3));
    EXPECT_EQ(log.Count("Invalid Layer Index '3'"), 1);
}

TEST_F(StateMachineTest, ARestoredStateHoldsTheMachinesStill)
{
    Start({{On(1, kGo, 1.0f)}});
    playable->UpdateStateMachines(0.5f);
    tessik::memory::HeapAllocator heap(kMemAnimation);
    size_t size = 0;
    ControllerMemory* saved = CopyControllerMemoryToBlob(*playable->GetControllerMemory(), heap, &size);
    playable->SaveControllerState(heap);
    Set(kGo, true);
    playable->UpdateStateMachines(0.1f);
    ASSERT_TRUE(Memory().m_InTransition);
    playable->RestoreControllerState(*saved, size, heap);
    EXPECT_FALSE(Memory().m_InTransition);
    EXPECT_FLOAT_EQ(Memory().m_CurrentStatePreviousTime, 0.5f);
    EXPECT_TRUE(playable->GetControllerMemory()->m_Restored);
    bool go = true;
    playable->GetBool(kGo, go);
    EXPECT_FALSE(go) << "parameters come back too";
    Playable::Connect(playable, &New<AnimationMixerPlayable>(), 0, -1);
    EvaluationFrame frame;
    frame.deltaTime = 0.1;
    PlayableTraversalContext context{&frame, playable, nullptr, 0, 0.1, 1.0f, false, nullptr};
    playable->PrepareFrame(context);
    EXPECT_FLOAT_EQ(Memory().m_CurrentStatePreviousTime, 0.5f) << "frame steps leave a restored state alone";
    heap.Deallocate(saved);
}
