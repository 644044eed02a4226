// The controller playable's plain-state plan against its general walk: the same controller run
// both ways over frames gives the same values, flags and state queries to the bit.
#include <cstring>
#include <functional>
#include <map>
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableFixture.h"
#include "Runtime/Animation/Evaluation/StateMachineEvaluation.h"
#include "Runtime/Animation/Evaluation/ValueArrayOperations.h"

using namespace animtests;

namespace
{
const uint32_t kGo = Hash("go"), kSpeed = Hash("speed");

template <class T>
bool SameBits(const T* a, const T* b, uint32_t count)
{
    return count == 0 || std::memcmp(a, b, sizeof(T) * count) == 0;
}

bool SameValues(const ValueArray& a, const ValueArray& b)
{
    return SameBits(a.m_PositionValues.Get(), b.m_PositionValues.Get(), a.m_PositionCount) &&
           SameBits(a.m_QuaternionValues.Get(), b.m_QuaternionValues.Get(), a.m_QuaternionCount) &&
           SameBits(a.m_ScaleValues.Get(), b.m_ScaleValues.Get(), a.m_ScaleCount) && SameBits(a.m_FloatValues.Get(), b.m_FloatValues.Get(), a.m_FloatCount) &&
           SameBits(a.m_IntValues.Get(), b.m_IntValues.Get(), a.m_IntCount) && SameBits(a.m_BoolValues.Get(), b.m_BoolValues.Get(), a.m_BoolCount);
}

bool SameMask(const ValueArrayMask& a, const ValueArrayMask& b)
{
    return SameBits(a.m_PositionValues.Get(), b.m_PositionValues.Get(), a.m_PositionCount) &&
           SameBits(a.m_QuaternionValues.Get(), b.m_QuaternionValues.Get(), a.m_QuaternionCount) &&
           SameBits(a.m_ScaleValues.Get(), b.m_ScaleValues.Get(), a.m_ScaleCount) && SameBits(a.m_FloatValues.Get(), b.m_FloatValues.Get(), a.m_FloatCount) &&
           SameBits(a.m_IntValues.Get(), b.m_IntValues.Get(), a.m_IntCount);
}

// One controller shape: its constant, and what a script does to it before frame `f`.
struct Shape
{
    const char* name;
    std::function<ControllerConstant*(ConstantBuilder&)> build;
    std::function<void(AnimatorControllerPlayable&, int)> script = [](AnimatorControllerPlayable&, int) {};
};

struct ControllerPlanTest : AnimationGraphTest
{
    // The clip of the shape running now, for scripts that make new clip playables.
    static inline AnimationClip* s_Clip = nullptr;

    std::vector<std::pair<uint32_t, uint32_t>> Parameters() const { return {{kGo, kTriggerType}, {kSpeed, kFloatType}}; }

    // Every clip input of every state playable plays `clip`, as a bound animation set would.
    static void GiveClips(AnimatorControllerPlayable& p, AnimationClip* clip)
    {
        for (int32_t layer = 0; layer < p.GetLayerCount(); ++layer)
            for (int32_t k = 0; k < 2; ++k)
                if (AnimationBlendTreePlayable* tree = p.GetStateMixer(uint32_t(layer), 0) ? p.GetStateMixer(uint32_t(layer), 0)->StatePlayable(k) : nullptr)
                    for (int32_t c = 0; c < tree->GetInputCount() - 1; ++c)
                        tree->GetClipInput(c)->SetClip(clip);
    }

    // The queries a script may make, compared field by field.
    static void ExpectSameQueries(const AnimatorControllerPlayable& a, const AnimatorControllerPlayable& b, const std::string& where)
    {
        for (int32_t layer = 0; layer < a.GetLayerCount(); ++layer)
        {
            EXPECT_EQ(a.IsInTransition(layer), b.IsInTransition(layer)) << where;
            for (int32_t which = kCurrentState; which <= kInterruptedState; ++which)
            {
                AnimatorStateInfo x, y;
                const bool hx = a.GetAnimatorStateInfo(layer, which, x), hy = b.GetAnimatorStateInfo(layer, which, y);
                ASSERT_EQ(hx, hy) << where << " layer " << layer << " kind " << which;
                EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << where << " layer " << layer << " kind " << which << ": " << x.normalizedTime << " vs "
                                                            << y.normalizedTime;
            }
            for (bool current : {true, false})
            {
                EXPECT_EQ(a.GetAnimatorClipInfoCount(layer, current), b.GetAnimatorClipInfoCount(layer, current)) << where;
                dynamic_array<AnimatorClipInfo> x(kMemTempAlloc), y(kMemTempAlloc);
                EXPECT_EQ(a.GetAnimatorClipInfo(layer, current, x), b.GetAnimatorClipInfo(layer, current, y)) << where;
                ASSERT_EQ(x.size(), y.size()) << where;
                for (size_t i = 0; i < x.size(); ++i)
                    EXPECT_TRUE(x[i].clipInstanceID == y[i].clipInstanceID && SameBits(&x[i].weight, &y[i].weight, 1)) << where;
            }
            const StateMachineMemory& mx = *a.GetLayerStateMachineMemory(layer);
            const StateMachineMemory& my = *b.GetLayerStateMachineMemory(layer);
            EXPECT_TRUE(SameBits(mx.m_SynchronizedLayerAutoWeightArray.Get(), my.m_SynchronizedLayerAutoWeightArray.Get(), mx.m_SynchronizedLayerCount)) << where;
            EXPECT_TRUE(SameBits(&mx.m_TransitionTime, &my.m_TransitionTime, 1)) << where;
        }
        for (uint32_t m = 0; m < a.GetControllerConstant()->m_StateMachineCount; ++m)
        {
            const StateMachineOutput& ox = *a.GetStateMachineOutput(m);
            const StateMachineOutput& oy = *b.GetStateMachineOutput(m);
            EXPECT_EQ(ox.m_CurrentStateMessages, oy.m_CurrentStateMessages) << where;
            EXPECT_EQ(ox.m_NextStateMessages, oy.m_NextStateMessages) << where;
            EXPECT_EQ(ox.m_TransitionEnded, oy.m_TransitionEnded) << where;
            EXPECT_EQ(ox.m_DefaultPose, oy.m_DefaultPose) << where;
            EXPECT_EQ(ox.m_IKOnFeet, oy.m_IKOnFeet) << where;
        }
        const AnimationLayerMixerPlayable& lx = *a.GetLayerMixer();
        const AnimationLayerMixerPlayable& ly = *b.GetLayerMixer();
        for (int32_t i = 0; i < lx.GetInputCount(); ++i)
        {
            EXPECT_TRUE(SameBits(&lx.GetLayer(i).weight, &ly.GetLayer(i).weight, 1)) << where;
            const float wx = lx.GetInputWeight(i), wy = ly.GetInputWeight(i);
            EXPECT_TRUE(SameBits(&wx, &wy, 1)) << where;
            // Poses capture from the layers' own outputs.
            EXPECT_TRUE(SameValues(*lx.GetLayerOutput(i)->m_Values, *ly.GetLayerOutput(i)->m_Values)) << where << " layer " << i;
            EXPECT_TRUE(SameMask(*lx.GetLayerOutput(i)->m_ValuesMask, *ly.GetLayerOutput(i)->m_ValuesMask)) << where << " layer " << i;
        }
    }
};

TEST_F(ControllerPlanTest, EveryShapeGivesTheGeneralWalksValuesAndQueriesFrameByFrame)
{
    const auto TwoPlainLayers = [](ConstantBuilder& b) {
        ControllerConstant* c = b.Controller({b.Machine({b.State("S0", b.SingleLeaf(0))}), b.Machine({b.State("T0", b.SingleLeaf(0))})},
                                             {{kGo, kTriggerType}, {kSpeed, kFloatType}}, {0, 1});
        c->m_LayerArray[1]->m_DefaultWeight = 0.5f;
        return c;
    };
    const std::vector<Shape> shapes = {
        {"one plain state", [](ConstantBuilder& b) { return b.Controller({b.Machine({b.State("S0", b.SingleLeaf(0))})}, {{kGo, kTriggerType}, {kSpeed, kFloatType}}); }},
        {"two layers, the second at 0.5", TwoPlainLayers},
        {"fast, reversed and stopped states",
         [](ConstantBuilder& b) {
             StateConstant* fast = b.State("F", b.SingleLeaf(0));
             fast->m_Speed = 2.5f;
             StateConstant* back = b.State("R", b.SingleLeaf(0));
             back->m_Speed = -1.0f;
             back->m_IKOnFeet = true;
             StateConstant* still = b.State("Z", b.SingleLeaf(0));
             still->m_Speed = 0.0f;
             return b.Controller({b.Machine({fast}), b.Machine({back}), b.Machine({still})}, {{kGo, kTriggerType}, {kSpeed, kFloatType}}, {0, 1, 2});
         }},
        {"a state that writes no defaults, with a cycle offset",
         [](ConstantBuilder& b) {
             StateConstant* s = b.State("S0", b.SingleLeaf(0));
             s->m_WriteDefaultValues = false;
             s->m_CycleOffset = 0.25f;
             s->m_Mirror = true;
             return b.Controller({b.Machine({s})}, {{kGo, kTriggerType}, {kSpeed, kFloatType}});
         }},
        {"two layers, the second writing no defaults over the first",
         [](ConstantBuilder& b) {
             StateConstant* s = b.State("T0", b.SingleLeaf(0));
             s->m_WriteDefaultValues = false;
             ControllerConstant* c = b.Controller({b.Machine({b.State("S0", b.SingleLeaf(0))}), b.Machine({s})}, {{kGo, kTriggerType}, {kSpeed, kFloatType}}, {0, 1});
             c->m_LayerArray[1]->m_DefaultWeight = 0.75f;
             return c;
         }},
        {"a trigger's transition into a plain state",
         [](ConstantBuilder& b) {
             TransitionConstant* t = b.Transition(1, {b.Condition(1, kGo)}, 0.1f);
             return b.Controller({b.Machine({b.State("S0", b.SingleLeaf(0), {t}), b.State("S1", b.SingleLeaf(0))})}, {{kGo, kTriggerType}, {kSpeed, kFloatType}});
         },
         [](AnimatorControllerPlayable& p, int f) {
             if (f == 3)
                 p.SetTrigger(kGo);
         }},
        {"a restore that moves the machine between plain states of different lengths",
         [](ConstantBuilder& b) {
             BlendTreeConstant* longer = b.SingleLeaf(0);
             longer->m_NodeArray[0]->m_Duration = 2.5f;
             return b.Controller({b.Machine({b.State("S0", b.SingleLeaf(0)), b.State("S1", longer)})}, {{kGo, kTriggerType}, {kSpeed, kFloatType}});
         },
         [](AnimatorControllerPlayable& p, int f) {
             if (f != 6)
                 return;
             static tessik::memory::HeapAllocator heap(kMemAnimation);
             size_t size = 0;
             ControllerMemory* saved = CopyControllerMemoryToBlob(*p.GetControllerMemory(), heap, &size);
             saved->m_StateMachineMemory[0]->m_CurrentStateIndex = 1;
             p.RestoreControllerState(*saved, size, heap);
             heap.Deallocate(saved);
             p.GetControllerMemory()->m_Restored = false;
         }},
        {"a state restored mid-run and the graph grown",
         [](ConstantBuilder& b) {
             TransitionConstant* t = b.Transition(1, {b.Condition(1, kGo)}, 0.2f);
             return b.Controller({b.Machine({b.State("S0", b.SingleLeaf(0), {t}), b.State("S1", b.SingleLeaf(0))})}, {{kGo, kTriggerType}, {kSpeed, kFloatType}});
         },
         [](AnimatorControllerPlayable& p, int f) {
             // Each of the two playables keeps its own saved state.
             static tessik::memory::HeapAllocator heap(kMemAnimation);
             static std::map<const AnimatorControllerPlayable*, std::pair<ControllerMemory*, size_t>> saved;
             if (f == 2)
                 p.SetTrigger(kGo);
             if (f == 9)
             {
                 size_t size = 0;
                 saved[&p] = {CopyControllerMemoryToBlob(*p.GetControllerMemory(), heap, &size), size};
                 p.SaveControllerState(heap);
             }
             if (f == 15)
             {
                 p.RestoreControllerState(*saved[&p].first, saved[&p].second, heap);
                 heap.Deallocate(saved[&p].first);
                 saved.erase(&p);
                 p.GetControllerMemory()->m_Restored = false;
             }
             if (f == 20)
                 CreateAnimationPlayable<AnimationMixerPlayable>(*p.graph);
         }},
        {"a speed parameter changed mid-run",
         [](ConstantBuilder& b) {
             StateConstant* s = b.State("S0", b.SingleLeaf(0));
             s->m_SpeedParamID = kSpeed;
             return b.Controller({b.Machine({s})}, {{kGo, kTriggerType}, {kSpeed, kFloatType}});
         },
         [](AnimatorControllerPlayable& p, int f) {
             if (f == 4)
                 p.SetFloat(kSpeed, 3.0f);
         }},
        {"two layers rebuilt mid-run", TwoPlainLayers,
         [](AnimatorControllerPlayable& p, int f) {
             // New records and a new sub-graph, whose clip playables are then given their clip.
             if (f == 10)
             {
                 p.Rebuild();
                 ControllerPlanTest::GiveClips(p, s_Clip);
             }
         }},
        {"a tree of two leaves", [](ConstantBuilder& b) { return b.Controller({b.Machine({b.State("S0", b.Tree(0, 2))})}, {{kGo, kTriggerType}, {kSpeed, kFloatType}}); }},
    };
    for (const Shape& shape : shapes)
    {
        AnimatorController* controller = CreateObjectFromCode<AnimatorController>();
        {
            ConstantBuilder b(controller->GetAllocator());
            controller->SetControllerConstant(shape.build(b), 1);
        }
        TwoBoneSet set;
        AnimationClip* clip = set.Linear("walk", {0, 1, 2, 3}, {4, 5, 6, 7});
        s_Clip = clip;
        AnimatorControllerPlayable& planned = New<AnimatorControllerPlayable>();
        AnimatorControllerPlayable& walked = New<AnimatorControllerPlayable>();
        walked.SetEvaluationPlanEnabled(false);
        Evaluation ea(set.constant), eb(set.constant);
        for (AnimatorControllerPlayable* p : {&planned, &walked})
        {
            p->SetController(controller);
            GiveClips(*p, clip);
        }
        for (int f = 0; f < 40; ++f)
        {
            const std::string where = std::string(shape.name) + ", frame " + std::to_string(f);
            shape.script(planned, f);
            shape.script(walked, f);
            const float dt = f == 7 ? 0.0f : 0.05f + 0.01f * float(f % 3);
            planned.UpdateStateMachines(dt);
            walked.UpdateStateMachines(dt);
            if (f == 0)
                for (AnimatorControllerPlayable* p : {&planned, &walked})
                    p->GetControllerMemory()->m_FirstEval = 1;
            ea.Run(planned);
            eb.Run(walked);
            EXPECT_TRUE(SameValues(*ea.node->m_Values, *eb.node->m_Values)) << where << ": " << ea.F() << " vs " << eb.F();
            EXPECT_TRUE(SameMask(*ea.node->m_ValuesMask, *eb.node->m_ValuesMask)) << where;
            ExpectSameQueries(planned, walked, where);
            if (HasFailure())
                break;
        }
        PlayableGraph::DestroyAllPlayables(*graph);
        DeleteObjectInternal(controller);
        if (HasFailure())
            return;
    }
}

// A playable given a controller of fewer machines drops the records and sub-graph of the first:
// its steps then run the second's one machine, by plan as by the general walk.
TEST_F(ControllerPlanTest, ASecondControllerOfFewerMachinesStepsAsTheWalk)
{
    AnimatorController* three = CreateObjectFromCode<AnimatorController>();
    AnimatorController* one = CreateObjectFromCode<AnimatorController>();
    {
        ConstantBuilder b(three->GetAllocator());
        three->SetControllerConstant(
            b.Controller({b.Machine({b.State("A", b.SingleLeaf(0))}), b.Machine({b.State("B", b.SingleLeaf(0))}), b.Machine({b.State("C", b.SingleLeaf(0))})}, {}, {0, 1, 2}),
            1);
    }
    {
        ConstantBuilder b(one->GetAllocator());
        one->SetControllerConstant(b.Controller({b.Machine({b.State("S", b.SingleLeaf(0))})}, {}), 1);
    }
    TwoBoneSet set;
    AnimationClip* clip = set.Linear("walk", {0, 1, 2, 3}, {4, 5, 6, 7});
    AnimatorControllerPlayable& planned = New<AnimatorControllerPlayable>();
    AnimatorControllerPlayable& walked = New<AnimatorControllerPlayable>();
    walked.SetEvaluationPlanEnabled(false);
    Evaluation ea(set.constant), eb(set.constant);
    for (int f = 0; f < 12; ++f)
    {
        for (AnimatorControllerPlayable* p : {&planned, &walked})
            if (f == 0 || f == 4)
            {
                p->SetController(f == 0 ? three : one);
                GiveClips(*p, clip);
            }
        planned.UpdateStateMachines(0.1f);
        walked.UpdateStateMachines(0.1f);
        ea.Run(planned);
        eb.Run(walked);
        const std::string where = "frame " + std::to_string(f);
        EXPECT_TRUE(SameValues(*ea.node->m_Values, *eb.node->m_Values)) << where;
        ExpectSameQueries(planned, walked, where);
    }
    EXPECT_EQ(planned.GetLayerCount(), 1);
    AnimatorStateInfo info;
    ASSERT_TRUE(planned.GetAnimatorStateInfo(0, kCurrentState, info));
    // The eight steps of 0.1 s since the switch, through a state of one second.
    EXPECT_NEAR(info.normalizedTime, 0.8f, 1e-5f);
    PlayableGraph::DestroyAllPlayables(*graph);
    DeleteObjectInternal(three);
    DeleteObjectInternal(one);
}

// Only a controller that can play nothing but its one clip on its one layer is bound with lone
// inputs; bound so, its mixers and poses hold no records and it plays what a full binding plays.
TEST_F(ControllerPlanTest, OnlyAControllerOfOneClipOnOneLayerIsBoundForLoneInputs)
{
    struct Case
    {
        const char* name;
        std::function<ControllerConstant*(ConstantBuilder&)> build;
        bool oneClip;
    };
    const auto machineOf = [](ConstantBuilder& b, StateConstant* state) { return b.Controller({b.Machine({state})}, {{kGo, kTriggerType}}); };
    const std::vector<Case> cases = {
        {"one state of one clip", [&](ConstantBuilder& b) { return machineOf(b, b.State("S0", b.SingleLeaf(0))); }, true},
        {"a transition back into itself",
         [&](ConstantBuilder& b) { return machineOf(b, b.State("S0", b.SingleLeaf(0), {b.Transition(0, {b.Condition(1, kGo)}, 0.2f)})); }, false},
        {"a transition from any state",
         [](ConstantBuilder& b) {
             return b.Controller({b.Machine({b.State("S0", b.SingleLeaf(0))}, {b.Transition(0, {b.Condition(1, kGo)}, 0.2f)})}, {{kGo, kTriggerType}});
         },
         false},
        {"a state that writes no defaults",
         [&](ConstantBuilder& b) {
             StateConstant* s = b.State("S0", b.SingleLeaf(0));
             s->m_WriteDefaultValues = false;
             return machineOf(b, s);
         },
         false},
        {"a tree of two leaves", [&](ConstantBuilder& b) { return machineOf(b, b.State("S0", b.Tree(0, 2))); }, false},
        {"a state of no motion", [&](ConstantBuilder& b) { return machineOf(b, b.State("S0", nullptr)); }, false},
        {"two states", [](ConstantBuilder& b) { return b.Controller({b.Machine({b.State("S0", b.SingleLeaf(0)), b.State("S1", b.SingleLeaf(0))})}, {}); }, false},
        {"two layers", [](ConstantBuilder& b) { return b.Controller({b.Machine({b.State("S0", b.SingleLeaf(0))}), b.Machine({b.State("T0", b.SingleLeaf(0))})}, {}, {0, 1}); },
         false},
        {"an additive layer",
         [&](ConstantBuilder& b) {
             ControllerConstant* c = machineOf(b, b.State("S0", b.SingleLeaf(0)));
             c->m_LayerArray[0]->m_LayerBlendingMode = 1;
             return c;
         },
         false},
    };
    // The bytes of every record the tree below `root` binds from `constant`.
    const auto recordBytes = [](AnimationPlayable& root, const AnimationPlayableEvaluationConstant& constant) {
        tessik::memory::SizingAllocator sizer;
        std::function<void(AnimationPlayable&)> walk = [&](AnimationPlayable& p) {
            p.Rebind(constant, sizer);
            for (int32_t i = 0; i < p.GetInputCount(); ++i)
                if (AnimationPlayable* in = AnimationPlayable::GetResolvedInput(p, i))
                    walk(*in);
        };
        walk(root);
        std::function<void(AnimationPlayable&)> release = [&](AnimationPlayable& p) {
            p.ReleaseBindings();
            for (int32_t i = 0; i < p.GetInputCount(); ++i)
                if (AnimationPlayable* in = AnimationPlayable::GetResolvedInput(p, i))
                    release(*in);
        };
        release(root);
        return sizer.GetSize();
    };
    for (const Case& c : cases)
    {
        AnimatorController* controller = CreateObjectFromCode<AnimatorController>();
        {
            ConstantBuilder b(controller->GetAllocator());
            controller->SetControllerConstant(c.build(b), 1);
        }
        EXPECT_EQ(PlaysOneClip(*controller->GetControllerConstant()), c.oneClip) << c.name;
        if (!c.oneClip)
        {
            DeleteObjectInternal(controller);
            continue;
        }
        TwoBoneSet set;
        AnimationClip* clip = set.Linear("walk", {0, 1, 2, 3}, {4, 5, 6, 7});
        AnimationPlayableEvaluationConstant lone = set.constant;
        lone.loneInputs = true;
        AnimatorControllerPlayable& slim = New<AnimatorControllerPlayable>();
        AnimatorControllerPlayable& full = New<AnimatorControllerPlayable>();
        for (AnimatorControllerPlayable* p : {&slim, &full})
        {
            p->SetController(controller);
            GiveClips(*p, clip);
        }
        // The machine's mixer and its two state slots, each a mixer's work output and a pose.
        tessik::memory::SizingAllocator one;
        CreateAnimationNodeOutput(set.constant.valuesConstant, false, false, one);
        EXPECT_GE(recordBytes(full, set.constant) - recordBytes(slim, lone), 6 * one.GetSize()) << c.name;
        Evaluation es(lone), ef(set.constant);
        for (int f = 0; f < 30; ++f)
        {
            const float dt = 0.05f + 0.01f * float(f % 3);
            slim.UpdateStateMachines(dt);
            full.UpdateStateMachines(dt);
            es.Run(slim);
            ef.Run(full);
            const std::string where = std::string(c.name) + ", frame " + std::to_string(f);
            EXPECT_TRUE(SameValues(*es.node->m_Values, *ef.node->m_Values)) << where << ": " << es.F() << " vs " << ef.F();
            EXPECT_TRUE(SameMask(*es.node->m_ValuesMask, *ef.node->m_ValuesMask)) << where;
        }
        EXPECT_TRUE(es.node->m_ValuesMask->m_FloatValues[0]) << "the clip writes f";
        EXPECT_TRUE(es.F() >= 3.0f && es.F() <= 7.0f) << es.F();
        PlayableGraph::DestroyAllPlayables(*graph);
        DeleteObjectInternal(controller);
    }
}

// A controller playable given another controller builds a new sub-graph; the old one's playables
// go at the graph's next operations, so swapping back and forth holds a steady count.
TEST_F(ControllerPlanTest, AControllerSwapFreesTheOldSubgraphAtTheNextOperations)
{
    AnimatorController* two = CreateObjectFromCode<AnimatorController>();
    AnimatorController* one = CreateObjectFromCode<AnimatorController>();
    {
        ConstantBuilder b(two->GetAllocator());
        two->SetControllerConstant(b.Controller({b.Machine({b.State("A", b.SingleLeaf(0))}), b.Machine({b.State("B", b.SingleLeaf(0))})}, {}, {0, 1}), 1);
    }
    {
        ConstantBuilder b(one->GetAllocator());
        one->SetControllerConstant(b.Controller({b.Machine({b.State("S", b.SingleLeaf(0))})}, {}), 1);
    }
    AnimatorControllerPlayable& p = New<AnimatorControllerPlayable>();
    int32_t steady = 0;
    for (int round = 0; round < 4; ++round)
    {
        p.SetController(two);
        GetPlayableManager().ProcessPendingOperations();
        p.SetController(one);
        GetPlayableManager().ProcessPendingOperations();
        if (round == 0)
            steady = graph->playableCount;
        EXPECT_EQ(graph->playableCount, steady) << round;
    }
    PlayableGraph::DestroyAllPlayables(*graph);
    DeleteObjectInternal(two);
    DeleteObjectInternal(one);
}

// A save moves the memory into a blob, and a restore from a larger blob moves it again: the
// steps after each go on from the memory of then. The base layer's state of one second advances
// by its delta; the second layer's input weight is its weight in the memory restored.
TEST_F(ControllerPlanTest, StepsGoOnFromTheMemoryASaveOrARestoreLeaves)
{
    AnimatorController* controller = CreateObjectFromCode<AnimatorController>();
    ConstantBuilder b(controller->GetAllocator());
    ControllerConstant* c = b.Controller({b.Machine({b.State("S0", b.SingleLeaf(0))}), b.Machine({b.State("T0", b.SingleLeaf(0))})}, {}, {0, 1});
    c->m_LayerArray[1]->m_DefaultWeight = 0.5f;
    controller->SetControllerConstant(c, 1);
    TwoBoneSet set;
    AnimationClip* clip = set.Linear("walk", {0, 1, 2, 3}, {4, 5, 6, 7});
    for (bool plan : {true, false})
    {
        AnimatorControllerPlayable& p = New<AnimatorControllerPlayable>();
        p.SetEvaluationPlanEnabled(plan);
        p.SetController(controller);
        GiveClips(p, clip);
        Evaluation e(set.constant);
        auto time = [&p] {
            AnimatorStateInfo info;
            EXPECT_TRUE(p.GetAnimatorStateInfo(0, kCurrentState, info));
            return info.normalizedTime;
        };
        p.UpdateStateMachines(0.125f);
        e.Run(p);
        tessik::memory::HeapAllocator heap(kMemAnimation);
        p.SaveControllerState(heap);
        p.UpdateStateMachines(0.25f);
        e.Run(p);
        EXPECT_FLOAT_EQ(time(), 0.375f) << "plan " << plan;
        size_t size = 0;
        ControllerMemory* blob = CopyControllerMemoryToBlob(*p.GetControllerMemory(), heap, &size);
        // Room beyond the blob makes the playable take a block of its own for it.
        const size_t larger = size + 256;
        void* saved = heap.Allocate(larger, 16);
        std::memset(saved, 0, larger);
        std::memcpy(saved, static_cast<const void*>(blob), size);
        heap.Deallocate(blob);
        ControllerMemory& restored = *static_cast<ControllerMemory*>(saved);
        restored.m_StateMachineMemory[0]->m_CurrentStatePreviousTime = 0.5f;
        restored.m_LayerWeights[1] = 0.25f;
        p.RestoreControllerState(restored, larger, heap);
        heap.Deallocate(saved);
        p.GetControllerMemory()->m_Restored = false;
        p.UpdateStateMachines(0.125f);
        e.Run(p);
        EXPECT_FLOAT_EQ(time(), 0.625f) << "plan " << plan;
        EXPECT_FLOAT_EQ(p.GetLayerMixer()->GetInputWeight(1), 0.25f) << "plan " << plan;
        EXPECT_FLOAT_EQ(p.GetLayerMixer()->GetLayer(1).weight, 0.25f) << "plan " << plan;
        PlayableGraph::DestroyAllPlayables(*graph);
    }
    DeleteObjectInternal(controller);
}

// A state of one one-second clip from 0 to 4 (f) over defaults of 10: after t seconds the base
// layer gives 4t, the second layer at weight w over it (a clip from 8 to 0) gives
// 4t + (8 - 8t - 4t) w, and the unanimated float keeps its default.
TEST_F(ControllerPlanTest, TwoPlainLayersBlendTheSecondOverTheFirstByItsWeight)
{
    AnimatorController* controller = CreateObjectFromCode<AnimatorController>();
    ConstantBuilder b(controller->GetAllocator());
    ControllerConstant* c = b.Controller({b.Machine({b.State("S0", b.SingleLeaf(0))}), b.Machine({b.State("T0", b.SingleLeaf(1))})}, {}, {0, 1});
    c->m_LayerArray[1]->m_DefaultWeight = 0.25f;
    controller->SetControllerConstant(c, 1);
    static constexpr int16_t kPositions[2] = {-1, -1};
    static constexpr int16_t kFloats[2] = {0, -1};
    ValueSet set({ValueConstant{Hash("f"), kFloatType, 0}, ValueConstant{Hash("g"), kFloatType, 1}}, ValueSet::Maps(kPositions, kFloats));
    set.defaults->m_FloatValues[0] = 10.0f;
    set.defaults->m_FloatValues[1] = 10.0f;
    AnimationClip* up = set.Linear("up", {0}, {4});
    AnimationClip* down = set.Linear("down", {8}, {0});
    AnimatorControllerPlayable& p = New<AnimatorControllerPlayable>();
    p.SetController(controller);
    p.GetStateMixer(0, 0)->StatePlayable(1)->GetClipInput(0)->SetClip(up);
    p.GetStateMixer(1, 0)->StatePlayable(1)->GetClipInput(0)->SetClip(down);
    Evaluation e(set.constant);
    float t = 0.0f;
    for (float dt : {0.1f, 0.2f, 0.3f})
    {
        t += dt;
        p.UpdateStateMachines(dt);
        e.Run(p);
        const float base = 4.0f * t, layer = 8.0f - 8.0f * t;
        EXPECT_NEAR(e.node->m_Values->m_FloatValues[0], base + (layer - base) * 0.25f, 1e-5f) << "at " << t;
        EXPECT_EQ(e.node->m_Values->m_FloatValues[1], 10.0f) << "at " << t;
        AnimatorStateInfo info;
        ASSERT_TRUE(p.GetAnimatorStateInfo(1, kCurrentState, info));
        EXPECT_NEAR(info.normalizedTime, t, 1e-6f);
    }
    PlayableGraph::DestroyAllPlayables(*graph);
    DeleteObjectInternal(controller);
}
} // namespace
