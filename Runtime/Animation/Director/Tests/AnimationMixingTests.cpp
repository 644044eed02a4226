// Clip sampling, the weighted mixer, the layer mixer's masks and blend modes, the pose and
// offset playables and the clip's event windows, each checked against values worked out from
// the clips' curves and the weights.
#include <algorithm>
#include <cstring>
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Director/AnimationRootPlayables.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableFixture.h"
#include "Runtime/Animation/Human/Tests/HumanFixture.h"
#include "Runtime/BaseClasses/AnimationEvent.h"

using namespace animtests;

namespace
{
struct AnimationMixingTest : AnimationGraphTest
{
    TwoBoneSet set;
    AnimationClip* a = nullptr; // A (4, 0, 0), f 2
    AnimationClip* b = nullptr; // A (0, 8, 0), f 6

    void SetUp() override
    {
        AnimationGraphTest::SetUp();
        a = set.Linear("a", {4, 0, 0, 2}, {4, 0, 0, 2});
        b = set.Linear("b", {0, 8, 0, 6}, {0, 8, 0, 6});
    }
    AnimationClipPlayable& Clip(AnimationClip* clip, double time = 0.0)
    {
        auto& playable = New<AnimationClipPlayable>();
        playable.SetClip(clip);
        playable.SetTime(time);
        return playable;
    }
    // A pose source (the humanoid tests' below) writing `value` in every muscle.
    template <class Source>
    Source& PoseOf(float value)
    {
        auto& source = New<Source>();
        source.value = value;
        return source;
    }
    template <class Mixer>
    Mixer& Mix(std::vector<std::pair<Playable*, float>> inputs)
    {
        auto& mixer = New<Mixer>();
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            Playable::Connect(inputs[i].first, &mixer, 0, -1);
            mixer.SetInputWeight(int32_t(i), inputs[i].second);
        }
        return mixer;
    }
};

void ExpectNear(const float4& actual, const float4& expected, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
}
} // namespace

TEST_F(AnimationMixingTest, AClipSamplesItsCurvesAtThePlayablesTime)
{
    AnimationClip* walk = set.Linear("walk", {0, 0, 0, 0}, {2, 4, 6, 1});
    Evaluation e(set.constant);
    for (double t : {0.0, 0.25, 1.0, 3.0})
    {
        auto& clip = Clip(walk, t);
        e.Run(clip);
        const float u = float(std::min(t, 1.0)); // a clip that does not loop holds its end
        ExpectNear(e.A(), float4(2 * u, 4 * u, 6 * u, 0), "A");
        EXPECT_FLOAT_EQ(e.F(), u);
        EXPECT_TRUE(e.node->m_ValuesMask->m_PositionValues[1]) << "the default written for B";
    }
    auto& unbound = Clip(nullptr);
    unbound.SetWriteDefaults(true);
    e.Run(unbound);
    EXPECT_FALSE(e.node->m_ValuesMask->m_FloatValues[0]) << "without a clip nothing is written";
}

TEST_F(AnimationMixingTest, AMixerAddsTheDefaultsForTheWeightItsInputsLeave)
{
    struct Case
    {
        float wa, wb;
        bool additive;
        float f;
        float4 A;
    };
    // f and A.x, A.y: weighted clip values plus (1 - sum) x the defaults (f 10, A zero), none
    // for additive inputs.
    for (const Case& c : {Case{0.25f, 0.25f, false, 0.25f * 2 + 0.25f * 6 + 0.5f * 10, float4(1, 2, 0, 0)},
                          Case{0.25f, 0.25f, true, 0.25f * 2 + 0.25f * 6, float4(1, 2, 0, 0)}, Case{0.999f, 0, false, 0.999f * 2 + 0.001f * 10, float4(3.996f, 0, 0, 0)},
                          Case{1.0f, 0, false, 2.0f, float4(4, 0, 0, 0)}, Case{0, 0, false, 10.0f, float4(0, 0, 0, 0)}})
    {
        auto& mixer = Mix<AnimationMixerPlayable>({{&Clip(a), c.wa}, {&Clip(b), c.wb}});
        Evaluation e(set.constant);
        e.input.additive = c.additive;
        e.Run(mixer);
        if (c.wa == 0 && c.wb == 0)
        {
            EXPECT_FALSE(e.node->m_ValuesMask->m_FloatValues[0]) << "no active input: the mask is cleared";
            continue;
        }
        EXPECT_NEAR(e.F(), c.f, 1e-5f) << c.wa << "/" << c.wb << (c.additive ? " additive" : "");
        ExpectNear(e.A(), c.A, "A");
    }
}

// Bound for a tree of lone inputs, a mixer and a pose make no records; a mixer that must mix
// after all makes its own and gives what a mixer bound in full gives.
TEST_F(AnimationMixingTest, AMixerBoundForALoneInputMakesNoRecordsUntilItMustMix)
{
    AnimationPlayableEvaluationConstant lone = set.constant;
    lone.loneInputs = true;
    auto& pose = New<AnimationPosePlayable>();
    auto& mixer = Mix<AnimationMixerPlayable>({{&Clip(a), 1.0f}, {&Clip(b), 0.0f}});
    for (AnimationPlayable* p : {static_cast<AnimationPlayable*>(&mixer), static_cast<AnimationPlayable*>(&pose)})
    {
        tessik::memory::SizingAllocator sizer;
        p->Rebind(lone, sizer);
        EXPECT_TRUE(p->IsBound());
        EXPECT_EQ(sizer.GetSize(), 0u);
        p->ReleaseBindings();
    }
    // As an animator binds it: from a block laid out for the records of then.
    tessik::memory::ChainedAllocator block{kMemAnimation, 16};
    mixer.Rebind(lone, block);
    Evaluation e(lone);
    e.Run(mixer);
    EXPECT_FLOAT_EQ(e.F(), 2.0f) << "the lone input's value";
    ExpectNear(e.A(), float4(4, 0, 0, 0), "A");
    // f: the clips' values by their weights, plus the defaults (10) for the weight they leave.
    mixer.SetInputWeight(0, 0.25f);
    mixer.SetInputWeight(1, 0.25f);
    e.Run(mixer);
    EXPECT_NEAR(e.F(), 0.25f * 2 + 0.25f * 6 + 0.5f * 10, 1e-5f);
    ExpectNear(e.A(), float4(1, 2, 0, 0), "mixed A");
    EXPECT_FALSE(mixer.BindsFrom(block)) << "the mixing records are the mixer's own";
    mixer.ReleaseBindings();

    // A lone layer keeps no copy of its output; made additive, it blends with outputs of its own.
    auto& layers = Mix<AnimationLayerMixerPlayable>({{&Clip(a), 1.0f}});
    layers.Rebind(lone, block);
    e.Run(layers);
    EXPECT_EQ(layers.GetLayerOutput(0), nullptr);
    EXPECT_FLOAT_EQ(e.F(), 2.0f);
    auto& reference = Mix<AnimationLayerMixerPlayable>({{&Clip(a), 1.0f}});
    for (AnimationLayerMixerPlayable* p : {&layers, &reference})
        p->SetLayerAdditive(0, true);
    e.Run(layers);
    ASSERT_NE(layers.GetLayerOutput(0), nullptr);
    EXPECT_FALSE(layers.BindsFrom(block));
    Evaluation full(set.constant);
    full.Run(reference);
    EXPECT_EQ(e.F(), full.F()) << "as a layer bound in full";
    ExpectNear(e.A(), full.A(), "additive A");
    layers.ReleaseBindings();
}

TEST_F(AnimationMixingTest, AnInputStillInItsStartDelayIsLeftOut)
{
    auto& late = Clip(b);
    late.delay = 1.0;
    auto& mixer = Mix<AnimationMixerPlayable>({{&Clip(a), 0.25f}, {&late, 0.25f}});
    Evaluation e(set.constant);
    e.Run(mixer);
    EXPECT_NEAR(e.F(), 0.25f * 2 + 0.75f * 10, 1e-5f);
}

TEST_F(AnimationMixingTest, LayersOverrideOrAddWithinTheirTransformMasks)
{
    struct Case
    {
        bool additive;
        float weight;
        const char* maskPath; // nullptr: no transform mask
        float4 A;
        float f;
    };
    for (const Case& c : {Case{false, 1.0f, nullptr, float4(0, 8, 0, 0), 6}, Case{false, 0.5f, nullptr, float4(2, 4, 0, 0), 4},
                          Case{true, 0.5f, nullptr, float4(4, 4, 0, 0), 2 + 0.5f * 6}, Case{false, 1.0f, "B", float4(4, 0, 0, 0), 6},
                          Case{false, 1.0f, "A", float4(0, 8, 0, 0), 6}})
    {
        auto& layers = Mix<AnimationLayerMixerPlayable>({{&Clip(a), 1.0f}, {&Clip(b), c.weight}});
        layers.SetLayerAdditive(1, c.additive);
        if (c.maskPath)
        {
            SkeletonMaskElement elements[] = {{Hash(c.maskPath), 1.0f}, {Hash("other"), 0.0f}};
            SkeletonMask mask;
            mask.m_Count = 2;
            mask.m_Data.Set(elements);
            layers.SetLayerMask(1, HumanPoseMask::Full(), &mask);
        }
        Evaluation e(set.constant);
        e.Run(layers);
        ExpectNear(e.A(), c.A, c.maskPath ? c.maskPath : "unmasked");
        EXPECT_NEAR(e.F(), c.f, 1e-5f) << "floats pass every transform mask";
        if (!c.additive)
            ExpectNear(e.B(), float4(5, 5, 5, 0), "B");
    }
}

TEST_F(AnimationMixingTest, AMaskSetAfterBindingTakesEffectAtTheNextRebind)
{
    auto& layers = Mix<AnimationLayerMixerPlayable>({{&Clip(a), 1.0f}, {&Clip(b), 1.0f}});
    Evaluation e(set.constant);
    e.Run(layers);
    ExpectNear(e.A(), float4(0, 8, 0, 0), "unmasked: the top layer's A");
    SkeletonMaskElement elements[] = {{Hash("B"), 1.0f}};
    SkeletonMask mask;
    mask.m_Count = 1;
    mask.m_Data.Set(elements);
    layers.SetLayerMask(1, HumanPoseMask::Full(), &mask);
    EXPECT_TRUE(layers.AreBindingsDirty());
    e.Run(layers);
    ExpectNear(e.A(), float4(4, 0, 0, 0), "A is outside the new mask");
}

TEST_F(AnimationMixingTest, ASingleBaseLayerEvaluatesStraightIntoTheOutputAndKeepsACopyForPoses)
{
    auto& layers = Mix<AnimationLayerMixerPlayable>({{&Clip(a), 1.0f}});
    Evaluation e(set.constant);
    e.Run(layers);
    EXPECT_FLOAT_EQ(e.F(), 2.0f);
    const AnimationNodeOutput* copy = layers.GetLayerOutput(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->m_Values->m_FloatValues[0], 2.0f);
    ExpectNear(copy->m_Values->m_PositionValues[0], float4(4, 0, 0, 0), "the layer's copy");

    auto& pose = New<AnimationPosePlayable>();
    e.Bind(pose);
    pose.SetCaptureRequested(true);
    pose.CapturePose(set.constant, copy);
    EXPECT_FALSE(pose.IsCaptureRequested());
    Evaluation held(set.constant);
    held.Run(pose);
    EXPECT_FLOAT_EQ(held.F(), 2.0f) << "the captured pose plays on";
    ExpectNear(held.A(), float4(4, 0, 0, 0), "captured A");
}

TEST_F(AnimationMixingTest, AnOffsetWithNoRootCurvesBelowWritesItsOwnPositionAndRotation)
{
    AnimationPlayableEvaluationConstant constant = set.constant;
    constant.rootPositionIndex = 1; // bone B is the root here
    auto& offset = New<AnimationOffsetPlayable>();
    offset.SetPosition(1, 2, 3);
    offset.SetRotation(float4(0, 0, 2, 0));
    EXPECT_EQ(offset.GetRotation(), float4(0, 0, 1, 0)) << "read back normalised";
    offset.SetRotation(float4(0, 0, 0, 0));
    EXPECT_EQ(offset.GetRotation(), kQuatIdentity);
    offset.SetRotation(float4(0, 0, 1, 0));
    Evaluation e(constant);
    ValueArrayMaskSetAll(*e.node->m_ValuesMask, false);
    e.input.evaluateGenericValues = false;
    offset.ProcessRootMotion(constant, e.input, e.output);
    EXPECT_EQ(e.B(), float4(1, 2, 3, 0));
    EXPECT_TRUE(e.node->m_ValuesMask->m_PositionValues[1]);

    e.node->m_Values->m_PositionValues[1] = float4(1, 0, 0, 0);
    auto& inner = New<AnimationOffsetPlayable>();
    Playable::Connect(&inner, &offset, 0, -1);
    offset.ProcessRootMotion(constant, e.input, e.output);
    // The inner offset (at the origin, unturned) keeps (1, 0, 0); the outer one turns it half
    // round z to (-1, 0, 0) and moves it by (1, 2, 3).
    ExpectNear(e.B(), float4(0, 2, 3, 0), "offset of the inner root");
}

TEST_F(AnimationMixingTest, EventWindowsStartJustBeforeTheirTimeAndStopOnceWithWeightZero)
{
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Step";
    a->SetEvents(&event, 1);
    auto& clip = Clip(a, 0.2);
    Evaluation e(set.constant);
    e.Bind(clip);
    dynamic_array<AnimationEventWindow> windows(kMemTempAlloc);

    clip.SetTime(0.4);
    clip.CollectAnimationEvents(windows, 1.0f);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_FLOAT_EQ(windows[0].fromTime, 0.2f - 1e-6f) << "starting";
    EXPECT_FLOAT_EQ(windows[0].toTime, 0.4f);
    EXPECT_EQ(windows[0].clipInstanceID, a->GetInstanceID());
    EXPECT_FLOAT_EQ(windows[0].direction, 1.0f);

    clip.SetTime(0.6);
    clip.CollectAnimationEvents(windows, 0.5f);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_FLOAT_EQ(windows[1].fromTime, 0.4f) << "playing on: no shift";
    EXPECT_FLOAT_EQ(windows[1].weight, 0.5f);

    clip.CollectAnimationEvents(windows, 0.0f);
    ASSERT_EQ(windows.size(), 3u) << "stopping reports one last window";
    EXPECT_FLOAT_EQ(windows[2].weight, 0.0f);
    clip.CollectAnimationEvents(windows, 0.0f);
    EXPECT_EQ(windows.size(), 3u) << "and then nothing";
}

// An event window carries the product of the connection weights above its clip; a layer mixer
// leaves out a layer whose own weight is 0 whatever its connection weight.
TEST_F(AnimationMixingTest, EventWindowsCarryTheConnectionWeightsAboveAndSkipLayersOfWeightZero)
{
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Step";
    a->SetEvents(&event, 1);
    b->SetEvents(&event, 1);
    auto& base = Clip(a, 0.6);
    auto& top = Clip(b, 0.6);
    auto& mixer = Mix<AnimationMixerPlayable>({{&base, 0.5f}});
    auto& layers = Mix<AnimationLayerMixerPlayable>({{&mixer, 0.8f}, {&top, 0.25f}});
    Evaluation e(set.constant);
    e.Bind(layers);
    struct Case
    {
        float topLayerWeight;
        std::vector<std::pair<AnimationClip*, float>> windows;
    };
    for (const Case& c : {Case{1.0f, {{a, 0.8f * 0.5f}, {b, 0.25f}}}, Case{0.0f, {{a, 0.8f * 0.5f}}}})
    {
        layers.SetLayerWeight(1, c.topLayerWeight);
        EXPECT_EQ(layers.GetInputWeight(1), 0.25f) << "the layer's weight is its own";
        dynamic_array<AnimationEventWindow> windows(kMemTempAlloc);
        layers.CollectAnimationEvents(windows, 1.0f);
        ASSERT_EQ(windows.size(), c.windows.size()) << "layer weight " << c.topLayerWeight;
        for (size_t i = 0; i < windows.size(); ++i)
        {
            EXPECT_EQ(windows[i].clipInstanceID, c.windows[i].first->GetInstanceID());
            EXPECT_FLOAT_EQ(windows[i].weight, c.windows[i].second);
        }
    }
}

TEST_F(AnimationMixingTest, AClipOfLengthZeroHasNormalizedTimesZero)
{
    AnimationClip* flat = set.Linear("flat", {0, 0, 0, 0}, {0, 0, 0, 0});
    const_cast<ClipMuscleConstant*>(flat->GetMuscleClip())->m_StopTime = 0.0f;
    auto& clip = Clip(flat, 2.0);
    Evaluation e(set.constant);
    e.Bind(clip);
    ClipMuscleInput input;
    EXPECT_EQ(clip.GetClipInput(e.input, input), 0.0f);
    EXPECT_EQ(input.m_Time, 0.0f);
    EXPECT_EQ(clip.GetTimeOverride()[0], -1.0f) << "a script clip is never time-driven";
}

// The loop-pose correction adds (start - stop) * t; an additive clip first takes away its
// reference pose (here its start). Curves A.x 0 -> 4 and f 2 -> 6, loop poses A.x 0 / 2 and
// f 1 / 3. The same values come whether the root pass runs first or inside the values pass,
// and frame after frame.
TEST_F(AnimationMixingTest, ALoopBlendedOrAdditiveClipCorrectsItsValuesInEitherPassOrder)
{
    AnimationClip* walk = set.Linear("walk", {0, 0, 0, 2}, {4, 0, 0, 6});
    auto* muscle = const_cast<ClipMuscleConstant*>(walk->GetMuscleClip());
    muscle->m_LoopTime = muscle->m_LoopBlend = true;
    muscle->m_ValueArrayDelta[0] = ValueDelta{0.0f, 2.0f};
    muscle->m_ValueArrayDelta[3] = ValueDelta{1.0f, 3.0f};
    struct Case
    {
        bool additive;
        double time;
        float ax, f;
    };
    for (bool inline_ : {false, true})
    {
        auto& clip = Clip(walk);
        Evaluation e(set.constant);
        for (const Case& c : {Case{false, 0.25, 1 - 2 * 0.25f, 3 - 2 * 0.25f}, Case{false, 0.75, 3 - 2 * 0.75f, 5 - 2 * 0.75f},
                              Case{true, 0.25, 1 - 0 - 2 * 0.25f, 3 - 1 - 2 * 0.25f}, Case{true, 0.75, 3 - 0 - 2 * 0.75f, 5 - 1 - 2 * 0.75f},
                              Case{false, 0.25, 1 - 2 * 0.25f, 3 - 2 * 0.25f}})
        {
            clip.SetTime(c.time);
            e.input.additive = c.additive;
            if (inline_)
            {
                e.Bind(clip);
                clip.ProcessAnimation(e.constant, e.input, e.output);
            }
            else
                e.Run(clip);
            const char* order = inline_ ? "root pass inside the values pass" : "root pass first";
            EXPECT_NEAR(e.A().x, c.ax, 1e-5f) << order << " at " << c.time << (c.additive ? " additive" : "");
            EXPECT_NEAR(e.F(), c.f, 1e-5f) << order << " at " << c.time << (c.additive ? " additive" : "");
            EXPECT_TRUE(e.node->m_ValuesMask->m_FloatValues[0]);
        }
    }
}

// A root pass's sample serves the values pass of its own frame; one whose values pass never
// came (the animator was culled) gives way to a fresh sample. Curve A.x goes 0 -> 4 in a second.
TEST_F(AnimationMixingTest, TheValuesPassReusesOnlyItsOwnFramesRootPassSample)
{
    AnimationClip* walk = set.Linear("walk", {0, 0, 0, 2}, {4, 0, 0, 6});
    auto& clip = Clip(walk);
    Evaluation e(set.constant);
    e.Bind(clip);
    e.input.frame = 1;
    clip.SetTime(0.25);
    clip.ProcessRootMotion(e.constant, e.input, e.output);
    clip.SetTime(0.5);
    clip.ProcessAnimation(e.constant, e.input, e.output);
    EXPECT_NEAR(e.A().x, 4 * 0.25f, 1e-5f) << "the same frame takes the root pass's sample";

    e.input.frame = 2;
    clip.SetTime(0.25);
    clip.ProcessRootMotion(e.constant, e.input, e.output);
    e.input.frame = 3;
    clip.SetTime(0.75);
    clip.ProcessAnimation(e.constant, e.input, e.output);
    EXPECT_NEAR(e.A().x, 4 * 0.75f, 1e-5f) << "a later frame samples afresh";
    EXPECT_NEAR(e.F(), 2 + 4 * 0.75f, 1e-5f);
}

TEST_F(AnimationMixingTest, CompletingATransitionSwapsTheStatesAndEmptiesTheOldOne)
{
    auto& mixer = New<AnimationStateMachineMixerPlayable>();
    auto& current = New<AnimationBlendTreePlayable>();
    auto& next = New<AnimationBlendTreePlayable>();
    for (AnimationBlendTreePlayable* tree : {&current, &next})
    {
        tree->CreateClipInputs(*graph, 2);
        Playable::Connect(&New<AnimationPosePlayable>(), tree, 0, -1);
        AnimationPlayable::ConnectInternal(tree, &mixer, 0, -1);
    }
    AnimationPlayable::ConnectInternal(&New<AnimationPosePlayable>(), &mixer, 0, -1);
    mixer.SetPoseInputIndex(2);
    current.GetClipInput(0)->SetClip(a);
    current.SetInputWeight(0, 1.0f);
    EXPECT_EQ(mixer.StatePlayable(1), &current);
    EXPECT_EQ(mixer.StatePlayable(0), &next);

    mixer.CompleteTransition();
    EXPECT_EQ(mixer.StatePlayable(1), &next);
    EXPECT_EQ(mixer.StatePlayable(0), &current);
    EXPECT_EQ(current.GetClipInput(0)->GetClip(), nullptr);
    EXPECT_EQ(current.GetInputWeight(0), 0.0f);
    EXPECT_EQ(mixer.GetInputWeight(1), 0.0f);
    EXPECT_FALSE(mixer.HasTopologyChanged()) << "the swap is no topology change";

    AnimationPosePlayable* pose = mixer.PosePlayable();
    mixer.Interrupt(true, true);
    EXPECT_EQ(mixer.GetPoseInputIndex(), 0);
    EXPECT_EQ(mixer.GetInput(0), pose);
    EXPECT_EQ(mixer.GetInput(2), &next) << "the interrupted current state waits at input 2";
    EXPECT_TRUE(pose->GetIKOnFeet());
    EXPECT_TRUE(mixer.InterruptedStateHadNoWeightedMotion());
    mixer.CompleteTransition();
    EXPECT_EQ(mixer.GetPoseInputIndex(), 2);
    EXPECT_EQ(mixer.GetInput(0), &current) << "the next state becomes current";
    EXPECT_EQ(mixer.GetInput(2), pose);
    EXPECT_FALSE(pose->GetIKOnFeet());
}

TEST_F(AnimationMixingTest, RemovingScaleDividesTheRootMotionByTheHumanScale)
{
    AnimationPlayableEvaluationConstant constant = set.constant;
    constant.isHuman = true;
    SkeletonNode node;
    uint32_t id = 0;
    Skeleton skeleton;
    skeleton.m_Count = 1;
    skeleton.m_Node.Set(&node);
    skeleton.m_ID.Set(&id);
    Human human{};
    human.m_Skeleton.Set(&skeleton);
    human.m_Scale = 2.0f;
    AvatarConstant avatar;
    avatar.m_Human.Set(&human);
    constant.avatar = &avatar;
    auto& remove = New<AnimationRemoveScalePlayable>();
    Evaluation e(constant);
    e.input.rootMotion = true;
    e.node->m_MotionOutput->m_DX = float4(2, 4, 6, 0);
    e.node->m_MotionOutput->m_GroundFollowWeight = 1.0f;
    remove.ProcessRootMotion(constant, e.input, e.output);
    EXPECT_EQ(e.node->m_MotionOutput->m_DX, float4(1, 2, 3, 0));
    EXPECT_EQ(e.node->m_MotionOutput->m_GroundFollowWeight, 0.0f);

    // An absolute root divides its position instead (by the scale times the object's, 1 here)
    // and leaves the motion.
    constant.rootPositionIndex = 0;
    e.input.absoluteRoot = true;
    e.node->m_Values->m_PositionValues[0] = float4(2, 4, 6, 0);
    e.node->m_ValuesMask->m_PositionValues[0] = true;
    e.node->m_MotionOutput->m_GroundFollowWeight = 1.0f;
    remove.ProcessRootMotion(constant, e.input, e.output);
    EXPECT_EQ(e.node->m_Values->m_PositionValues[0], float4(1, 2, 3, 0));
    EXPECT_EQ(e.node->m_MotionOutput->m_DX, float4(1, 2, 3, 0));
    EXPECT_EQ(e.node->m_MotionOutput->m_GroundFollowWeight, 0.0f);
}

TEST_F(AnimationMixingTest, MotionToDeltaPlayablesShareOneHiddenRootClip)
{
    auto& first = New<AnimationMotionXToDeltaPlayable>();
    auto& second = New<AnimationMotionXToDeltaPlayable>();
    EXPECT_TRUE(first.IsAbsoluteMotion());
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    first.CollectAnimationClips(clips);
    second.CollectAnimationClips(clips);
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0], clips[1]);
    EXPECT_EQ(clips[0]->GetHideFlags(), 61u);
    EXPECT_EQ(clips[0]->GetPositionCurves().size(), 1u);
    EXPECT_EQ(clips[0]->GetRotationCurves().size(), 1u);
    AnimationMotionXToDeltaPlayable::ReleaseSharedRootClip();
}

TEST_F(AnimationMixingTest, AnAvatarMaskBecomesTheLayersBodyAndTransformMasks)
{
    AvatarMask* mask = CreateObjectFromCode<AvatarMask>();
    TransformMaskElement element;
    element.m_Path = "B";
    element.m_Weight = 1.0f;
    mask->GetElements().push_back(element);
    auto& layers = Mix<AnimationLayerMixerPlayable>({{&Clip(a), 1.0f}, {&Clip(b), 1.0f}});
    layers.SetLayerMaskFromAvatarMask(1, *mask);
    ASSERT_NE(layers.GetLayer(1).transformMask, nullptr);
    ASSERT_EQ(layers.GetLayer(1).transformMask->m_Count, 1u);
    EXPECT_EQ(layers.GetLayer(1).transformMask->m_Data[0].m_PathHash, Hash("B"));
    EXPECT_EQ(layers.GetLayer(1).bodyMask.word0, mask->GetHumanPoseMask().word0);
    Evaluation e(set.constant);
    e.Run(layers);
    ExpectNear(e.A(), float4(4, 0, 0, 0), "A is outside the mask");
    EXPECT_FLOAT_EQ(e.F(), 6.0f);
    DeleteObjectInternal(mask);
}

namespace
{
// A root position (ID 0, as the root slots are), a bone "A" and an int "i": clips of seven
// curves [root.xyz, A.xyz, i]. Clip `a` is the base layer, clip `b` the layer above.
struct LayerSet : ValueSet
{
    static constexpr int16_t kPositionMap[2] = {0, 3};
    static constexpr int16_t kIntMap[1] = {6};
    LayerSet()
        : ValueSet({ValueConstant{0, kPositionType, 0}, ValueConstant{Hash("A"), kPositionType, 1}, ValueConstant{Hash("i"), kIntType, 0}},
                   Maps(kPositionMap, nullptr, kIntMap))
    {
        defaults->m_PositionValues[0] = float4(9, 9, 9, 0);
        defaults->m_PositionValues[1] = float4(5, 5, 5, 0);
        defaults->m_IntValues[0] = 7;
        a = Linear("a", {1, 0, 0, 2, 0, 0, 1}, {1, 0, 0, 2, 0, 0, 1});
        b = Linear("b", {0, 3, 0, 0, 4, 0, 2}, {0, 3, 0, 0, 4, 0, 2});
        constant.rootPositionIndex = 0;
    }
    AnimationClip* a = nullptr;
    AnimationClip* b = nullptr;
};

// Copies `elements` into the layer's transform mask (null: none).
void MaskLayer(AnimationLayerMixerPlayable& layers, int32_t index, std::vector<SkeletonMaskElement> elements)
{
    SkeletonMask mask;
    mask.m_Count = uint32_t(elements.size());
    mask.m_Data.Set(elements.data());
    layers.SetLayerMask(index, HumanPoseMask::Full(), elements.empty() ? nullptr : &mask);
}
} // namespace

TEST_F(AnimationMixingTest, ATransformMaskPassesTheRootToAnyWeightedElementAndHoldsBackUnlistedInts)
{
    struct Case
    {
        std::vector<SkeletonMaskElement> mask;
        float4 root, A;
        int32_t i;
    };
    // Layer 1 overrides with weight 1 where its mask lets a value through; clip a's values
    // stay elsewhere.
    const uint32_t A = Hash("A"), I = Hash("i"), other = Hash("other");
    for (const Case& c : {Case{{{A, 1.0f}}, float4(0, 3, 0, 0), float4(0, 4, 0, 0), 1}, Case{{{other, 0.0f}, {A, 0.5f}}, float4(0, 3, 0, 0), float4(0, 4, 0, 0), 1},
                          Case{{{A, 0.0f}, {other, 0.0f}}, float4(1, 0, 0, 0), float4(2, 0, 0, 0), 1},
                          Case{{{I, 1.0f}}, float4(0, 3, 0, 0), float4(2, 0, 0, 0), 2}, Case{{}, float4(0, 3, 0, 0), float4(0, 4, 0, 0), 2}})
    {
        LayerSet set;
        auto& layers = Mix<AnimationLayerMixerPlayable>({{&Clip(set.a), 1.0f}, {&Clip(set.b), 1.0f}});
        MaskLayer(layers, 1, c.mask);
        Evaluation e(set.constant);
        e.Run(layers);
        const std::string what = "mask of " + std::to_string(c.mask.size()) + (c.mask.empty() ? "" : ", first weight " + std::to_string(c.mask[0].m_Weight));
        ExpectNear(e.node->m_Values->m_PositionValues[0], c.root, ("root, " + what).c_str());
        ExpectNear(e.node->m_Values->m_PositionValues[1], c.A, ("A, " + what).c_str());
        EXPECT_EQ(e.node->m_Values->m_IntValues[0], c.i) << what;
    }
}

// An overriding layer blends its motion in by its weight; an additive one moves nothing.
TEST_F(AnimationMixingTest, AnOverridingLayerBlendsItsRootMotionByItsWeightAndAnAdditiveOneGivesNone)
{
    static constexpr int16_t kNoFloat[1] = {-1};
    ValueSet motion({ValueConstant{Hash("f"), kFloatType, 0}}, ValueSet::Maps(nullptr, kNoFloat));
    // Seven motion curves: x goes from 0 to 1 over the second, the rotation stays.
    AnimationClip* walk = motion.Linear("walk", {0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 1});
    AnimationClip* still = motion.Linear("still", {0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 1});
    auto* muscle = const_cast<ClipMuscleConstant*>(walk->GetMuscleClip());
    for (int32_t channel = 0; channel < 7; ++channel)
        muscle->m_IndexArray[channel] = channel;
    for (bool additive : {false, true})
    {
        auto& top = Clip(walk, 0.25);
        auto& layers = Mix<AnimationLayerMixerPlayable>({{&Clip(still), 1.0f}, {&top, 0.5f}});
        layers.SetLayerAdditive(1, additive);
        Evaluation e(motion.constant);
        e.input.rootMotion = true;
        e.input.evaluateGenericValues = false;
        e.Bind(layers);
        top.SetTime(0.5);
        layers.ProcessRootMotion(motion.constant, e.input, e.output);
        // Half of the top layer's step of 0.25 over a still base.
        ExpectNear(e.node->m_MotionOutput->m_DX, float4(additive ? 0.0f : 0.125f, 0, 0, 0), additive ? "additive" : "override");
    }
}

TEST_F(AnimationMixingTest, OnlyLayersThatCarryTheRootMotionBoneWriteAnAbsoluteRoot)
{
    // A generic avatar whose root motion bone is node 0, "R".
    const uint32_t R = Hash("R"), A = Hash("A");
    uint32_t ids[1] = {R};
    SkeletonNode node;
    Skeleton skeleton;
    skeleton.m_Count = 1;
    skeleton.m_Node.Set(&node);
    skeleton.m_ID.Set(ids);
    AvatarConstant avatar;
    avatar.m_AvatarSkeleton.Set(&skeleton);
    avatar.m_RootMotionBoneIndex = 0;
    struct Case
    {
        bool genericRootBone;
        std::vector<SkeletonMaskElement> base, top;
        float4 root; // clip a's (1, 0, 0) or clip b's (0, 3, 0)
    };
    for (const Case& c : {
             Case{false, {{A, 1.0f}}, {{A, 0.0f}}, float4(1, 0, 0, 0)}, // the base layer always carries root motion
             Case{false, {}, {{A, 1.0f}}, float4(1, 0, 0, 0)},          // no root motion bone: a masked layer none
             Case{false, {}, {}, float4(0, 3, 0, 0)},                   // an unmasked layer does
             Case{true, {}, {{A, 1.0f}, {R, 0.0f}}, float4(1, 0, 0, 0)},
             Case{true, {}, {{A, 1.0f}, {R, 0.5f}}, float4(0, 3, 0, 0)},
             Case{true, {}, {{A, 1.0f}}, float4(1, 0, 0, 0)}, // the bone is not listed
         })
    {
        LayerSet set;
        set.constant.hasRootMotion = true;
        if (c.genericRootBone)
        {
            set.constant.avatar = &avatar;
            set.constant.rootMotionBoneIndex = 0;
        }
        auto& layers = Mix<AnimationLayerMixerPlayable>({{&Clip(set.a), 1.0f}, {&Clip(set.b), 1.0f}});
        MaskLayer(layers, 0, c.base);
        MaskLayer(layers, 1, c.top);
        Evaluation e(set.constant);
        e.input.absoluteRoot = true;
        e.input.evaluateGenericValues = false;
        e.Bind(layers);
        layers.ProcessRootMotion(set.constant, e.input, e.output);
        const std::string what = std::string(c.genericRootBone ? "root bone, " : "") + std::to_string(c.base.size()) + "/" + std::to_string(c.top.size()) + " elements";
        EXPECT_TRUE(e.node->m_ValuesMask->m_PositionValues[0]) << what;
        ExpectNear(e.node->m_Values->m_PositionValues[0], c.root, what.c_str());
    }
}

namespace
{
// Writes a human pose of one value in every body and finger muscle, as a humanoid clip does.
class HumanPoseSource final : public AnimationPlayable
{
public:
    explicit HumanPoseSource(int32_t outputType) : AnimationPlayable(outputType) {}
    float value = 0.0f;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant&, const AnimationPlayableEvaluationInput&, AnimationPlayableEvaluationOutput& output) override
    {
        HumanPose& pose = *output.nodeOutput->m_HumanPose;
        for (float& dof : pose.m_DoFArray)
            dof = value;
        for (HandPose* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
            for (float& dof : hand->m_DoFArray)
                dof = value;
        output.nodeOutput->m_HumanWritten = 1;
    }
};

// The constant of `values` on a humanoid avatar.
AnimationPlayableEvaluationConstant OnAvatar(const AnimationPlayableEvaluationConstant& values, const TestAvatar& avatar)
{
    AnimationPlayableEvaluationConstant constant = values;
    constant.isHuman = true;
    constant.avatar = avatar.constant;
    return constant;
}
} // namespace

// A layer moves a hand's fingers only when the avatar has that hand; without it the fingers keep
// the cleared pose, whatever the layers' body masks let through.
TEST_F(AnimationMixingTest, LayersMoveTheFingersOnlyOfTheHandsTheAvatarHas)
{
    struct Case
    {
        bool leftHand, rightHand, additive;
        float left, right;
    };
    // Base 0.2 at weight 1, then 0.8 at weight 0.5: override 0.2 + (0.8 - 0.2) * 0.5 = 0.5,
    // additive 0.2 + 0.8 * 0.5 = 0.6; a hand the avatar lacks stays at 0.
    for (const Case& c : {Case{true, true, false, 0.5f, 0.5f}, Case{true, false, false, 0.5f, 0.0f}, Case{false, true, false, 0.0f, 0.5f},
                          Case{false, false, false, 0.0f, 0.0f}, Case{true, false, true, 0.6f, 0.0f}})
    {
        TestAvatar avatar(c.leftHand, c.rightHand);
        ASSERT_NE(avatar.constant, nullptr);
        const AnimationPlayableEvaluationConstant constant = OnAvatar(set.constant, avatar);
        auto& layers = Mix<AnimationLayerMixerPlayable>({{&PoseOf<HumanPoseSource>(0.2f), 1.0f}, {&PoseOf<HumanPoseSource>(0.8f), 0.5f}});
        layers.SetLayerAdditive(1, c.additive);
        Evaluation e(constant);
        e.Bind(layers);
        layers.ProcessAnimation(constant, e.input, e.output);
        const std::string what = std::string(c.leftHand ? "left " : "") + (c.rightHand ? "right " : "") + (c.additive ? "additive" : "override");
        const HumanPose& pose = *e.node->m_HumanPose;
        EXPECT_NEAR(pose.m_LeftHandPose.m_DoFArray[0], c.left, 1e-6f) << what;
        EXPECT_NEAR(pose.m_LeftHandPose.m_DoFArray[19], c.left, 1e-6f) << what;
        EXPECT_NEAR(pose.m_RightHandPose.m_DoFArray[0], c.right, 1e-6f) << what;
        EXPECT_NEAR(pose.m_DoFArray[0], c.additive ? 0.6f : 0.5f, 1e-6f) << what << ": a body muscle";
    }
}

// The mixer's humanoid side: the poses of its inputs summed by weight over a zeroed output, with
// no default pose filling the weight they leave.
TEST_F(AnimationMixingTest, AMixerSumsTheHumanPosesOfItsInputsByTheirWeights)
{
    TestAvatar avatar(true, true);
    ASSERT_NE(avatar.constant, nullptr);
    const AnimationPlayableEvaluationConstant constant = OnAvatar(set.constant, avatar);
    auto& mixer = Mix<AnimationMixerPlayable>({{&PoseOf<HumanPoseSource>(0.2f), 0.25f}, {&PoseOf<HumanPoseSource>(0.8f), 0.25f}});
    Evaluation e(constant);
    e.Bind(mixer);
    e.node->m_HumanPose->m_DoFArray[0] = 9.0f; // what an earlier evaluation left
    e.node->m_HumanWritten = 0;
    mixer.ProcessAnimation(constant, e.input, e.output);
    // 0.25 * 0.2 + 0.25 * 0.8
    EXPECT_NEAR(e.node->m_HumanPose->m_DoFArray[0], 0.25f, 1e-6f);
    EXPECT_NEAR(e.node->m_HumanPose->m_LeftHandPose.m_DoFArray[3], 0.25f, 1e-6f);
    EXPECT_NE(e.node->m_HumanWritten, 0u);
}

// The animation pass keeps the mask of the floats the root-motion pass wrote (a gravity weight)
// where its inputs write none of them.
TEST_F(AnimationMixingTest, TheAnimationPassKeepsTheFloatsTheRootMotionPassMarked)
{
    static constexpr int16_t kPositions[1] = {0};
    static constexpr int16_t kNoFloat[1] = {-1};
    ValueSet gravity({ValueConstant{Hash("A"), kPositionType, 0}, ValueConstant{Hash("GravityWeight"), kFloatType, 0}}, ValueSet::Maps(kPositions, kNoFloat));
    gravity.defaults->m_FloatValues[0] = 1.0f;
    AnimationClip* left = gravity.Linear("left", {2, 0, 0}, {2, 0, 0});
    AnimationClip* right = gravity.Linear("right", {0, 4, 0}, {0, 4, 0});
    auto& mixer = Mix<AnimationMixerPlayable>({{&Clip(left), 0.5f}, {&Clip(right), 0.5f}});
    Evaluation e(gravity.constant);
    e.Bind(mixer);
    e.node->m_Values->m_FloatValues[0] = 0.25f;
    e.node->m_ValuesMask->m_FloatValues[0] = true;
    e.input.bindingMask->m_FloatValues[0] = false; // the animation pass leaves the gravity weight alone
    mixer.ProcessAnimation(gravity.constant, e.input, e.output);
    ExpectNear(e.node->m_Values->m_PositionValues[0], float4(1, 2, 0, 0), "A");
    EXPECT_TRUE(e.node->m_ValuesMask->m_FloatValues[0]);
    EXPECT_FLOAT_EQ(e.node->m_Values->m_FloatValues[0], 0.25f);
}

// The root-motion pass mixes motion by the weights as they are, over a cleared motion, and
// divides the gravity weight by their sum.
TEST_F(AnimationMixingTest, AMixerAddsItsInputsMotionByWeightAndAveragesTheirGravityWeight)
{
    static constexpr int16_t kNoFloat[1] = {-1};
    ValueSet motion({ValueConstant{Hash("f"), kFloatType, 0}}, ValueSet::Maps(nullptr, kNoFloat));
    // Seven motion curves: x goes from 0 to 1 over the second, the rotation stays.
    AnimationClip* walk = motion.Linear("walk", {0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 1});
    AnimationClip* still = motion.Linear("still", {0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 1});
    for (AnimationClip* clip : {walk, still})
    {
        auto* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
        for (int32_t channel = 0; channel < 7; ++channel)
            muscle->m_IndexArray[channel] = channel;
    }
    auto& walking = Clip(walk, 0.25);
    auto& standing = Clip(still, 0.25);
    auto& mixer = Mix<AnimationMixerPlayable>({{&walking, 0.5f}, {&standing, 0.25f}});
    Evaluation e(motion.constant);
    e.input.rootMotion = true;
    e.input.evaluateGenericValues = false;
    e.Bind(mixer);
    walking.SetTime(0.5);
    standing.SetTime(0.5);
    e.node->m_MotionOutput->m_DX = float4(9, 9, 9, 0); // what an earlier evaluation left
    e.node->m_RootMotionWritten = false;
    mixer.ProcessRootMotion(motion.constant, e.input, e.output);
    // Half of the walk's step of 0.25; each clip's gravity weight is 1: (0.5 + 0.25) / 0.75.
    ExpectNear(e.node->m_MotionOutput->m_DX, float4(0.125f, 0, 0, 0), "motion");
    EXPECT_FLOAT_EQ(e.node->m_MotionOutput->m_GravityWeight, 1.0f);
    EXPECT_TRUE(e.node->m_RootMotionWritten);
}

// A pose playable keeps what it captured, the root slots marked as written, and plays it back:
// motion and root values in the root-motion pass (the defaults when asked), the rest, the human
// pose within the body mask and its foot IK in the animation pass.
TEST_F(AnimationMixingTest, APosePlayableReplaysItsCapturedMotionRootAndHumanPose)
{
    LayerSet values;
    TestAvatar avatar;
    ASSERT_NE(avatar.constant, nullptr);
    AnimationPlayableEvaluationConstant constant = values.constant;
    constant.isHuman = true;
    constant.avatar = avatar.constant;
    constant.hasRootMotion = true;
    Evaluation source(constant);
    source.node->m_Values->m_PositionValues[0] = float4(1, 2, 3, 0);
    source.node->m_Values->m_PositionValues[1] = float4(4, 5, 6, 0);
    source.node->m_ValuesMask->m_PositionValues[1] = true; // the root is not marked
    source.node->m_MotionOutput->m_DX = float4(0.5f, 0, 0, 0);
    source.node->m_HumanPose->m_DoFArray[0] = 0.7f;
    source.node->m_HumanPose->m_LeftHandPose.m_DoFArray[0] = 0.3f;

    auto& pose = New<AnimationPosePlayable>();
    source.Bind(pose);
    pose.SetCaptureRequested(true);
    pose.SetIKOnFeet(true);
    pose.CapturePose(constant, source.node);

    Evaluation e(constant);
    e.input.rootMotion = true;
    e.input.bodyMask = HumanPoseMask::Full();
    pose.ProcessRootMotion(constant, e.input, e.output);
    ExpectNear(e.node->m_MotionOutput->m_DX, float4(0.5f, 0, 0, 0), "motion");
    EXPECT_TRUE(e.node->m_RootMotionWritten);
    EXPECT_TRUE(e.node->m_ValuesMask->m_PositionValues[0]) << "capture marks the root";
    ExpectNear(e.node->m_Values->m_PositionValues[0], float4(1, 2, 3, 0), "root");

    e.input.bodyMask.Set(human::kMaskLeftHand, false);
    pose.ProcessAnimation(constant, e.input, e.output);
    EXPECT_FALSE(e.node->m_ValuesMask->m_PositionValues[0]) << "the root belongs to the root-motion pass";
    EXPECT_TRUE(e.node->m_ValuesMask->m_PositionValues[1]);
    ExpectNear(e.node->m_Values->m_PositionValues[1], float4(4, 5, 6, 0), "A");
    EXPECT_FLOAT_EQ(e.node->m_HumanPose->m_DoFArray[0], 0.7f);
    EXPECT_FLOAT_EQ(e.node->m_HumanPose->m_LeftHandPose.m_DoFArray[0], 0.0f) << "outside the body mask";
    EXPECT_NE(e.node->m_HumanWritten, 0u);
    EXPECT_TRUE(e.output.applyFootIK);

    pose.SetUseDefaultValues(true);
    pose.ProcessRootMotion(constant, e.input, e.output);
    ExpectNear(e.node->m_Values->m_PositionValues[0], float4(9, 9, 9, 0), "root from the defaults");
}

// Floats that read the clip's dense curves in order, here curves 1 to 3 of four, take their
// samples straight from the frames in a values pass of their own; the two passes together,
// and a binding mask that holds one back, take the general road to the same bits.
TEST_F(AnimationMixingTest, FloatsReadingTheDenseCurvesInOrderGiveTheFramesBlendInEitherRoad)
{
    static constexpr int16_t kNone[1] = {-1};
    static constexpr int16_t kFloats[3] = {1, 2, 3};
    ValueSet floats({ValueConstant{Hash("p"), kFloatType, 0}, ValueConstant{Hash("q"), kFloatType, 1}, ValueConstant{Hash("r"), kFloatType, 2}},
                    ValueSet::Maps(kNone, kFloats));
    const float from[4] = {9, 0, 2, 4}, to[4] = {9, 8, 6, -3};
    AnimationClip* walk = floats.Linear("walk", {from[0], from[1], from[2], from[3]}, {to[0], to[1], to[2], to[3]});
    Evaluation valuesOnly(floats.constant), bothPasses(floats.constant), heldBack(floats.constant);
    heldBack.input.bindingMask->m_FloatValues[1] = false;
    for (double t : {0.0, 0.3, 0.75, 2.5})
    {
        // A clip that does not loop holds its last frame.
        const float u = float(std::min(t, 1.0));
        auto& clip = Clip(walk, t);
        valuesOnly.Bind(clip);
        valuesOnly.input.frame = bothPasses.input.frame = heldBack.input.frame = uint32_t(t * 4) + 1;
        clip.ProcessAnimation(floats.constant, valuesOnly.input, valuesOnly.output);
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(valuesOnly.node->m_Values->m_FloatValues[i], from[i + 1] + u * (to[i + 1] - from[i + 1])) << "value " << i << " at " << t;
            EXPECT_TRUE(valuesOnly.node->m_ValuesMask->m_FloatValues[i]) << "value " << i << " at " << t;
        }
        bothPasses.Run(clip);
        EXPECT_EQ(std::memcmp(valuesOnly.node->m_Values->m_FloatValues.Get(), bothPasses.node->m_Values->m_FloatValues.Get(), 3 * sizeof(float)), 0) << "at " << t;
        EXPECT_EQ(std::memcmp(valuesOnly.node->m_ValuesMask->m_FloatValues.Get(), bothPasses.node->m_ValuesMask->m_FloatValues.Get(), 3), 0) << "at " << t;
        heldBack.node->m_ValuesMask->m_FloatValues[1] = false;
        clip.ProcessAnimation(floats.constant, heldBack.input, heldBack.output);
        EXPECT_FALSE(heldBack.node->m_ValuesMask->m_FloatValues[1]) << "at " << t;
        for (uint32_t i : {0u, 2u})
            EXPECT_EQ(std::memcmp(&heldBack.node->m_Values->m_FloatValues[i], &valuesOnly.node->m_Values->m_FloatValues[i], sizeof(float)), 0) << "at " << t;
    }
}
