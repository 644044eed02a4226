// The animation side of a timeline read back from the graphs it builds: the clip asset's chain,
// duration and features, the animator track's layers, weights and root-motion modes, and the
// weight balancer's renormalisation after an evaluation.
#include <cmath>
#include <limits>
#include "Managed/Packages/Timeline/AnimationOutputWeightBalancer.h"
#include "Managed/Packages/Timeline/AnimatorTrack.h"
#include "Managed/Engine/Playables.h"
#include "Managed/Packages/Timeline/Tests/TimelineTestSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/TessikAnimation.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace timelinetests
{
// A clip's content whose one field the clip's animated parameters drive.
#define VX_MEMBERS_FadingBehaviour(F, S, M, X) F(float, alpha, FieldAttr::Public)
class FadingBehaviour : public P::PlayableBehaviour
{
    VX_CLASS(FadingBehaviour, P::PlayableBehaviour, "TimelineTests", "FadingBehaviour", "TimelineTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_FadingAsset(F, S, M, X)
class FadingAsset : public PlainAsset
{
    VX_CLASS(FadingAsset, PlainAsset, "TimelineTests", "FadingAsset", "TimelineTests.dll", TypeAttr::Public)
    P::Playable CreatePlayable(P::PlayableGraph graph, VexalEngine::GameObject*) override
    {
        return P::BehaviourPlayable<FadingBehaviour>::ToPlayable(P::BehaviourPlayable<FadingBehaviour>::Create(graph));
    }
};
} // namespace timelinetests

namespace
{
using namespace timelinetests;
namespace VA = VexalEngine::Animations;
using T::AnimatorTrack;
using T::TimelineAnimationAsset;
using T::TrackClip;

AnimationCurveVec3 Line(float seconds, Vector3f from, Vector3f to)
{
    AnimationCurveVec3 curve;
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, from));
    curve.AddKey(KeyframeTpl<Vector3f>(seconds, to));
    curve.SetAllLinearSlopes();
    return curve;
}

class AnimationTimelineTest : public TimelineOnEngineNatives
{
protected:
    static void SetUpTestSuite()
    {
        TimelineOnEngineNatives::SetUpTestSuite();
        Animator::InitializeClass();
    }
    void TearDown() override
    {
        for (::Object* o : made)
            DestroyObjectHighLevel(o);
        made.clear();
        TimelineOnEngineNatives::TearDown();
    }

    // A scale clip of the given length (no root transform), or one that also drives root
    // motion through the animator's motion curve.
    VexalEngine::AnimationClip* Clip(float seconds, float rate = 30, bool rootMotion = false, bool loop = false, bool legacy = false)
    {
        ::AnimationClip* clip = CreateObjectFromCode<::AnimationClip>();
        made.push_back(clip);
        clip->SetSampleRate(rate);
        clip->AddScaleCurve(Line(seconds, Vector3f(1, 1, 1), Vector3f(2, 2, 2)), "");
        if (rootMotion)
        {
            AnimationCurve motion;
            motion.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
            motion.AddKey(KeyframeTpl<float>(seconds, 1.0f));
            clip->AddFloatCurve(motion, "", ::Animator::GetTypeStatic(), "MotionT.x", 0);
        }
        clip->GetSettings().m_StopTime = seconds;
        clip->GetSettings().m_LoopTime = loop;
        clip->SetLegacy(legacy);
        clip->GenerateMuscleClip();
        return moduletests::WrapperOf<VexalEngine::AnimationClip>(clip);
    }
    VexalEngine::GameObject* Owner()
    {
        const char* names[] = {"Transform", nullptr};
        ::GameObject& go = CreateGameObject("owner", names);
        made.push_back(&go);
        return moduletests::WrapperOf<VexalEngine::GameObject>(&go);
    }
    TrackClip* AnimationClipOn(AnimatorTrack* track, double start, double duration, VexalEngine::AnimationClip* clip)
    {
        auto* asset = Make<TimelineAnimationAsset>();
        asset->set_clip(clip);
        return ClipWith(track, start, duration, asset);
    }
    static bool Is(P::PlayableHandle h, vexrt::Class* klass) { return h.IsValid() && vexrt::ClassFromTypeObject(h.GetPlayableType()) == klass; }
    template <class Record>
    static bool Is(P::PlayableHandle h)
    {
        return Is(h, vexrt::ClassOf<Record>());
    }

    std::vector<::Object*> made;
};

TEST_F(AnimationTimelineTest, DurationsRoundToWholeFrames)
{
    struct Case
    {
        float length, rate;
        double expected; // frames rounded half to even, over the rate
    } cases[] = {
        {1.0f, 30, 1.0},                // 30 frames
        {1.01f, 30, 1.0},               // 30.3 frames
        {2.5f / 30.0f, 30, 2.0 / 30.0}, // 2.5 frames round to the even 2
        {3.5f / 30.0f, 30, 4.0 / 30.0}, // 3.5 frames round to the even 4
    };
    for (const Case& c : cases)
    {
        auto* asset = Make<TimelineAnimationAsset>();
        asset->set_clip(Clip(c.length, c.rate));
        EXPECT_NEAR(asset->get_duration(), c.expected, 1e-12) << c.length;
    }
    auto* none = Make<TimelineAnimationAsset>();
    EXPECT_TRUE(std::isinf(none->get_duration()));
    auto* rateless = Make<TimelineAnimationAsset>();
    rateless->set_clip(Clip(1.01f, 0));
    EXPECT_EQ(rateless->get_duration(), double(1.01f));
}

TEST_F(AnimationTimelineTest, TheClipSetterRenamesAndFeaturesFollowTheClip)
{
    auto* asset = Make<TimelineAnimationAsset>();
    EXPECT_EQ(asset->get_clipFeatures(), T::kClipFeatureExtrapolation | T::kClipFeatureSpeedMultiplier | T::kClipFeatureBlending); // no clip: no clip-in
    VexalEngine::AnimationClip* clip = Clip(1);
    clip->set_name(vexrt::NewStringUTF8("Walk"));
    asset->set_clip(clip);
    EXPECT_EQ(moduletests::Ascii(asset->get_name()), "Clip of Walk");
    EXPECT_EQ(asset->get_clipFeatures(), 30); // every feature but looping
    asset->set_clip(Clip(1, 30, false, true));
    EXPECT_EQ(asset->get_clipFeatures(), 31);
    ::AnimationClip* bare = CreateObjectFromCode<::AnimationClip>(); // no curves: empty
    made.push_back(bare);
    bare->GenerateMuscleClip();
    asset->set_clip(moduletests::WrapperOf<VexalEngine::AnimationClip>(bare));
    ASSERT_TRUE(asset->get_clip()->get_empty());
    EXPECT_EQ(asset->get_clipFeatures(), 30 & ~T::kClipFeatureClipIn);
    EXPECT_EQ(asset->get_duration(), std::numeric_limits<double>::infinity());
    vexrt::ArrayOf<P::PlayableBinding>* outputs = asset->get_outputs();
    ASSERT_EQ(outputs->Length(), 1u);
    EXPECT_EQ(outputs->Elements()[0].get_sourceObject(), asset);

    // Stored before the Euler field existed: the rotation moves over once.
    asset->SetLegacyRotation(VexalEngine::Quaternion::Euler(0, 90, 0));
    asset->OnAfterDeserialize();
    EXPECT_NEAR(asset->get_eulerAngles().y, 90.0f, 1e-3f);
    asset->OnBeforeSerialize();
    EXPECT_EQ(asset->StoredVersion(), 1);
}

TEST_F(AnimationTimelineTest, TheChainHasTheRemovalAndOffsetItsModeAsks)
{
    ASSERT_TRUE(Clip(1, 30, true)->get_hasRootMotion()) << "the motion curve gives root motion";
    struct Case
    {
        int32_t mode;
        bool rootMotion;
        bool removal, offset;
    } cases[] = {
        {T::kNoRootMotion, true, false, false},
        {T::kLegacySceneOffsets, true, true, false},
        {T::kLegacyTrackOffsets, true, true, true},
        {T::kTrackOffsets, true, false, true},
        {T::kTrackOffsets, false, false, false},
        {T::kLegacyPreviewSceneOffsets, false, true, false},
    };
    for (const Case& c : cases)
    {
        P::Playable head = TimelineAnimationAsset::CreateClipPlayableChain(graph, Clip(1, 30, c.rootMotion), true, c.mode, true, {1, 2, 3}, {0, 0, 0});
        P::PlayableHandle at = head.GetHandle();
        if (c.offset)
        {
            ASSERT_TRUE(Is<VA::AnimationOffsetPlayable>(at)) << c.mode;
            EXPECT_EQ(VA::AnimationOffsetPlayable::Make(at).GetPosition().z, 3.0f);
            EXPECT_EQ(at.GetInputWeight(0), 1.0f);
            at = at.GetInput(0);
        }
        if (c.removal)
        {
            ASSERT_TRUE(Is<VA::AnimationRemoveScalePlayable>(at)) << c.mode;
            EXPECT_EQ(at.GetInputWeight(0), 1.0f);
            at = at.GetInput(0);
        }
        EXPECT_TRUE(Is<VA::AnimationClipPlayable>(at)) << c.mode;
    }
    const int32_t before = graph.GetPlayableCount();
    EXPECT_FALSE(TimelineAnimationAsset::CreateClipPlayableChain(graph, Clip(1, 30, false, false, true), true, 1, true, {}, {}).GetHandle().IsValid());
    EXPECT_EQ(graph.GetPlayableCount(), before) << "a legacy clip makes no clip playable";
}

TEST_F(AnimationTimelineTest, LayersStartAtZeroForClipsAndOneForTheEndlessClip)
{
    VexalEngine::GameObject* owner = Owner();
    auto* parent = Make<AnimatorTrack>();
    AnimationClipOn(parent, 0, 1, Clip(1));
    AnimationClipOn(parent, 2, 1, Clip(1));
    auto* endless = Make<AnimatorTrack>();
    endless->set_curves(Clip(2));
    parent->AddChildTrack(endless);
    auto* empty = Make<AnimatorTrack>(); // no clips, no clip of its own: no layer
    parent->AddChildTrack(empty);

    T::RuntimeElementTree* tree = T::RuntimeElementTree::Create();
    P::Playable top = parent->CreatePlayableGraph(graph, owner, tree);
    P::PlayableHandle layers = top.GetHandle();
    ASSERT_TRUE(Is<VA::AnimationLayerMixerPlayable>(layers)) << "no root motion: no motion-to-delta on top";
    ASSERT_EQ(layers.GetInputCount(), 2);
    EXPECT_EQ(layers.GetInputWeight(0), 0.0f);
    EXPECT_EQ(layers.GetInputWeight(1), 1.0f);
    P::PlayableHandle clips = layers.GetInput(0);
    ASSERT_TRUE(Is<VA::AnimationMixerPlayable>(clips));
    EXPECT_EQ(clips.GetInputCount(), 2);
    EXPECT_TRUE(Is<VA::AnimationClipPlayable>(clips.GetInput(1)));
    P::PlayableHandle own = layers.GetInput(1);
    ASSERT_TRUE(Is<VA::AnimationMixerPlayable>(own));
    EXPECT_EQ(own.GetInputWeight(0), 1.0f);
    EXPECT_TRUE(Is<VA::AnimationClipPlayable>(own.GetInput(0)));
    EXPECT_EQ(tree->EntryCount(), 3); // two clip elements and the endless one

    EXPECT_EQ(endless->GetDuration(), 2.0);
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([&] { endless->CompileClips(graph, owner, tree); })), "System.InvalidOperationException");

    // Only compilable children: the layer mixer holds just theirs.
    auto* holder = Make<AnimatorTrack>();
    auto* child = Make<AnimatorTrack>();
    AnimationClipOn(child, 0, 1, Clip(1));
    holder->AddChildTrack(child);
    EXPECT_TRUE(holder->CanCompile());
    EXPECT_EQ(holder->CreatePlayableGraph(graph, owner, tree).GetHandle().GetInputCount(), 1);
}

TEST_F(AnimationTimelineTest, RootMotionModesFollowTheOffsetModeAndPlayState)
{
    struct Case
    {
        bool rootAnimated;
        int32_t offsetMode;
        bool playing, controller;
        int32_t mode;
    } cases[] = {
        {false, 0, true, false, 0},
        {true, 0, true, false, 1},
        {true, 0, false, true, 1},
        {true, 1, true, false, 2},
        {true, 1, false, false, 5},
        {true, 2, true, false, 3},
        {true, 2, false, false, 3},
        {true, 2, true, true, 4},
        {true, 2, false, true, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnimatorTrack::RootMotionModeFor(c.rootAnimated, c.offsetMode, c.playing, c.controller), c.mode) << c.offsetMode << c.playing << c.controller;
    for (int32_t mode : {0, 2, 4})
        EXPECT_EQ(AnimatorTrack::UsesAbsoluteMotion(mode), mode == 0);

    // Compiled in play with track offsets: motion-to-delta in absolute motion over the layers,
    // and a track offset over the clip mixer.
    auto* track = Make<AnimatorTrack>();
    track->set_position({4, 0, 0});
    AnimationClipOn(track, 0, 1, Clip(1, 30, true));
    P::PlayableHandle top = track->CreatePlayableGraph(graph, Owner(), T::RuntimeElementTree::Create()).GetHandle();
    ASSERT_TRUE(Is<VA::AnimationMotionXToDeltaPlayable>(top));
    EXPECT_TRUE(VA::AnimationMotionXToDeltaPlayable::Make(top).IsAbsoluteMotion());
    P::PlayableHandle offset = top.GetInput(0).GetInput(0);
    ASSERT_TRUE(Is<VA::AnimationOffsetPlayable>(offset));
    EXPECT_EQ(VA::AnimationOffsetPlayable::Make(offset).GetPosition().x, 4.0f);
    EXPECT_TRUE(Is<VA::AnimationMixerPlayable>(offset.GetInput(0)));

    // Scene offsets in play: relative motion-to-delta straight over the layers and clip mixer,
    // no track offset.
    auto* scene = Make<AnimatorTrack>();
    scene->set_position({4, 0, 0});
    scene->set_trackOffset(T::kOffsetsFromScene);
    AnimationClipOn(scene, 0, 1, Clip(1, 30, true));
    P::PlayableHandle sceneTop = scene->CreatePlayableGraph(graph, Owner(), T::RuntimeElementTree::Create()).GetHandle();
    ASSERT_TRUE(Is<VA::AnimationMotionXToDeltaPlayable>(sceneTop));
    EXPECT_FALSE(VA::AnimationMotionXToDeltaPlayable::Make(sceneTop).IsAbsoluteMotion());
    EXPECT_TRUE(Is<VA::AnimationMixerPlayable>(sceneTop.GetInput(0).GetInput(0)));

    // Legacy scene offsets add a motion-to-delta only for a bound animator with root motion;
    // an owner without a director has none.
    EXPECT_FALSE(scene->NeedsMotionToDelta(4, Owner()));
    EXPECT_FALSE(scene->NeedsMotionToDelta(0, Owner()));
    EXPECT_TRUE(scene->NeedsMotionToDelta(6, Owner()));
}

// Child lists that lead back (stored data) end the question instead of asking round for ever.
TEST_F(AnimationTimelineTest, ChildListsLeadingBackAnswerWhetherATrackCompiles)
{
    auto* a = Make<AnimatorTrack>();
    auto* b = Make<AnimatorTrack>();
    a->AddChildTrack(b);
    b->AddChildTrack(a);
    EXPECT_FALSE(a->CanCompile());
    VexalEngine::AnimationClip* clip = Clip(1);
    AnimationClipOn(b, 0, 1, clip);
    EXPECT_TRUE(a->CanCompile());

    // Gathering the clips lists B's once and stops where B's children lead back to A.
    a->set_name(vexrt::NewStringUTF8("A"));
    b->set_name(vexrt::NewStringUTF8("B"));
    auto* clips = vexrt::List<VexalEngine::AnimationClip*>::Create(4);
    Logged();
    a->CollectAnimationClips(clips);
    ASSERT_EQ(clips->get_Count(), 1);
    EXPECT_EQ(clips->get_Item(0), clip);
    EXPECT_EQ(Logged(), "The child tracks of 'B' lead back to track 'A'; it is listed once.");
}

TEST_F(AnimationTimelineTest, UpgradesAndSettersKeepTheirRules)
{
    auto* track = Make<AnimatorTrack>();
    track->set_matchTargetFields(0xFF);
    EXPECT_EQ(track->get_matchTargetFields(), 63);
    track->set_position({1, 2, 3});
    track->SetLegacyRotations(VexalEngine::Quaternion::Euler(0, 0, 30), VexalEngine::Quaternion::Euler(45, 0, 0), false);
    track->OnUpgradeFromVersion(0);
    EXPECT_NEAR(track->get_infiniteClipOffsetEulerAngles().x, 45.0f, 1e-3f);
    EXPECT_EQ(track->get_trackOffset(), T::kOffsetsAutomatic);
    EXPECT_EQ(track->get_position().x, 0.0f) << "without the old apply-offsets flag the offsets go";
    EXPECT_EQ(track->get_eulerAngles().z, 0.0f);

    auto* kept = Make<AnimatorTrack>();
    kept->set_position({1, 2, 3});
    kept->SetLegacyRotations(VexalEngine::Quaternion::Euler(0, 0, 30), VexalEngine::Quaternion::get_identity(), true);
    kept->OnUpgradeFromVersion(0);
    EXPECT_NEAR(kept->get_eulerAngles().z, 30.0f, 1e-3f);
    EXPECT_EQ(kept->get_position().y, 2.0f);

    // A nested track's clips do not extrapolate; a top-level track's hold.
    auto* child = Make<AnimatorTrack>();
    track->AddChildTrack(child);
    TrackClip* top = track->CreateClipFromAnimation(Clip(1.01f));
    TrackClip* nested = child->CreateClipFromAnimation(Clip(1));
    EXPECT_EQ(top->get_postExtrapolationMode(), TrackClip::kExtrapolationHold);
    EXPECT_EQ(nested->get_preExtrapolationMode(), TrackClip::kExtrapolationNone);
    EXPECT_DOUBLE_EQ(top->get_duration(), 1.0) << "the asset's whole-frame duration";
    TrackClip* brief = track->CreateClipFromAnimation(Clip(0.01f, 1000)); // 10 frames, below 1/60 s
    EXPECT_DOUBLE_EQ(brief->get_duration(), TrackClip::kDefaultDuration) << "too short to take the asset's duration";
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([&] { AnimatorTrack::AssignAnimationClip(top, Clip(1, 30, false, false, true)); })),
              "System.InvalidOperationException");
}

// The balancer over a hand-built subtree: output <- layer mixer <- clip mixer <- two clips.
TEST_F(AnimationTimelineTest, TheBalancerRenormalisesMixersLayersAndTheOutput)
{
    struct Case
    {
        float a, b;
        bool targeted;
        float inputA, layerWeight, outputWeight; // worked out from the sums
    } cases[] = {
        {0.25f, 0.25f, true, 0.5f, 1.0f, 0.5f},  // renormalised; the layer gets 0.5 and then 1.0 with the layer mixer
        {0.6f, 0.4f, true, 0.6f, 1.0f, 1.0f},    // sums to 1: untouched
        {0.8f, 0.7f, true, 0.8f, 1.0f, 1.0f},    // above 1: untouched, clamped sum
        {0.0f, 0.0f, true, 0.0f, 0.0f, 0.0f},    // nothing divided
        {0.25f, 0.25f, false, 0.5f, 1.0f, 1.0f}, // no animator: renormalised, the output stays at 1
    };
    const char* names[] = {"Transform", "Animator", nullptr};
    ::GameObject& go = CreateGameObject("animated", names);
    made.push_back(&go);
    auto* animator = moduletests::WrapperOf<VexalEngine::Animator>(go.QueryComponent<::Animator>());
    for (const Case& c : cases)
    {
        P::Playable clipMixer = VA::AnimationMixerPlayable::op_Implicit(VA::AnimationMixerPlayable::Create(graph, 2, false));
        for (int32_t i = 0; i < 2; ++i)
            graph.Connect(VA::AnimationClipPlayable::op_Implicit(VA::AnimationClipPlayable::Create(graph, Clip(1))), 0, clipMixer, i);
        clipMixer.GetHandle().SetInputWeight(0, c.a);
        clipMixer.GetHandle().SetInputWeight(1, c.b);
        P::Playable layers = VA::AnimationLayerMixerPlayable::op_Implicit(VA::AnimationLayerMixerPlayable::Create(graph, 1));
        graph.Connect(clipMixer, 0, layers, 0);
        P::Playable root = P::Playable::Create(graph, 1);
        graph.Connect(layers, 0, root, 0);
        VA::AnimationPlayableOutput output = VA::AnimationPlayableOutput::Create(graph, vexrt::NewStringUTF8("out"), c.targeted ? animator : nullptr);
        output.GetHandle().SetSourcePlayable(root.GetHandle());
        output.GetHandle().SetSourceOutputPort(0);
        ::PlayableOutput* native = NativeOutput(output.GetHandle());

        auto* balancer = T::AnimationOutputWeightBalancer::Create(VA::AnimationPlayableOutput::op_Implicit(output));
        EXPECT_EQ(native->weight, 0.0f) << "made silent until the first balance";
        ASSERT_EQ(balancer->Mixers()->get_Count(), 1);
        balancer->BalanceWeights(true);
        EXPECT_FLOAT_EQ(clipMixer.GetHandle().GetInputWeight(0), c.inputA) << c.a << "," << c.b;
        EXPECT_FLOAT_EQ(layers.GetHandle().GetInputWeight(0), c.layerWeight);
        EXPECT_FLOAT_EQ(native->weight, c.outputWeight);
    }
}
// A clip's animated parameters reach the playable its asset makes: the behaviour's field follows
// the curve at the playable's time whenever the graph evaluates.
// A layer mixer under another keeps its parent's weight as a factor; a pose mixer between the
// motion-to-delta and the layers carries the top weight in edit mode with absolute motion.
TEST_F(AnimationTimelineTest, TheBalancerModulatesNestedLayersAndFeedsThePoseMixer)
{
    const char* names[] = {"Transform", "Animator", nullptr};
    ::GameObject& go = CreateGameObject("animated", names);
    made.push_back(&go);
    auto* animator = moduletests::WrapperOf<VexalEngine::Animator>(go.QueryComponent<::Animator>());
    auto clipMixerOf = [&](float a, float b) {
        P::Playable mixer = VA::AnimationMixerPlayable::op_Implicit(VA::AnimationMixerPlayable::Create(graph, 2, false));
        for (int32_t i = 0; i < 2; ++i)
            graph.Connect(VA::AnimationClipPlayable::op_Implicit(VA::AnimationClipPlayable::Create(graph, Clip(1))), 0, mixer, i);
        mixer.GetHandle().SetInputWeight(0, a);
        mixer.GetHandle().SetInputWeight(1, b);
        return mixer;
    };
    auto outputOver = [&](P::Playable top) {
        P::Playable root = P::Playable::Create(graph, 1);
        graph.Connect(top, 0, root, 0);
        VA::AnimationPlayableOutput output = VA::AnimationPlayableOutput::Create(graph, vexrt::NewStringUTF8("out"), animator);
        output.GetHandle().SetSourcePlayable(root.GetHandle());
        output.GetHandle().SetSourceOutputPort(0);
        return output;
    };

    {
        P::Playable clipMixer = clipMixerOf(0.25f, 0.25f);
        P::Playable inner = VA::AnimationLayerMixerPlayable::op_Implicit(VA::AnimationLayerMixerPlayable::Create(graph, 1));
        graph.Connect(clipMixer, 0, inner, 0);
        P::Playable outer = VA::AnimationLayerMixerPlayable::op_Implicit(VA::AnimationLayerMixerPlayable::Create(graph, 1));
        graph.Connect(inner, 0, outer, 0);
        outer.GetHandle().SetInputWeight(0, 0.8f);
        VA::AnimationPlayableOutput output = outputOver(outer);
        auto* balancer = T::AnimationOutputWeightBalancer::Create(VA::AnimationPlayableOutput::op_Implicit(output));
        ASSERT_EQ(balancer->Mixers()->get_Count(), 2); // the clip mixer, then the inner layers
        balancer->BalanceWeights(true);
        // Clip mixer: sum 0.5, inputs 0.5 each, the inner layer's input 0.5 then 1.0; the outer
        // input 0.8 x 0.5 = 0.4, which the outer mixer renormalises to 1 and hands the output.
        EXPECT_FLOAT_EQ(clipMixer.GetHandle().GetInputWeight(0), 0.5f);
        EXPECT_FLOAT_EQ(inner.GetHandle().GetInputWeight(0), 1.0f);
        EXPECT_FLOAT_EQ(outer.GetHandle().GetInputWeight(0), 1.0f);
        EXPECT_FLOAT_EQ(NativeOutput(output.GetHandle())->weight, 0.4f);
    }
    {
        P::Playable clipMixer = clipMixerOf(0.25f, 0.25f);
        P::Playable layers = VA::AnimationLayerMixerPlayable::op_Implicit(VA::AnimationLayerMixerPlayable::Create(graph, 1));
        graph.Connect(clipMixer, 0, layers, 0);
        P::Playable pose = VA::AnimationMixerPlayable::op_Implicit(VA::AnimationMixerPlayable::Create(graph, 2, false));
        graph.Connect(layers, 0, pose, 0);
        VA::AnimationMotionXToDeltaPlayable motion = VA::AnimationMotionXToDeltaPlayable::Create(graph);
        P::Playable motionPlayable = VA::AnimationMotionXToDeltaPlayable::op_Implicit(motion);
        graph.Connect(pose, 0, motionPlayable, 0);
        motion.SetAbsoluteMotion(true);
        VA::AnimationPlayableOutput output = outputOver(motionPlayable);
        auto* balancer = T::AnimationOutputWeightBalancer::Create(VA::AnimationPlayableOutput::op_Implicit(output));
        ASSERT_TRUE(balancer->PoseMixer().GetHandle().IsValid());
        ::PlayableOutput* native = NativeOutput(output.GetHandle());

        balancer->BalanceWeights(false); // edit mode: top 0.5 and 1 - 0.5 on the pose, the output stays whole
        EXPECT_FLOAT_EQ(pose.GetHandle().GetInputWeight(0), 0.5f);
        EXPECT_FLOAT_EQ(pose.GetHandle().GetInputWeight(1), 0.5f);
        EXPECT_FLOAT_EQ(native->weight, 1.0f);

        clipMixer.GetHandle().SetInputWeight(0, 0.2f);
        clipMixer.GetHandle().SetInputWeight(1, 0.1f);
        layers.GetHandle().SetInputWeight(0, 1.0f);
        balancer->BalanceWeights(false); // top 0.3 (float sum)
        EXPECT_FLOAT_EQ(pose.GetHandle().GetInputWeight(0), 0.2f + 0.1f);
        EXPECT_FLOAT_EQ(pose.GetHandle().GetInputWeight(1), 1.0f - (0.2f + 0.1f));
        EXPECT_FLOAT_EQ(native->weight, 1.0f);

        clipMixer.GetHandle().SetInputWeight(0, 0.2f);
        clipMixer.GetHandle().SetInputWeight(1, 0.1f);
        balancer->BalanceWeights(true); // playing: the pose passes its first input alone
        EXPECT_FLOAT_EQ(pose.GetHandle().GetInputWeight(0), 1.0f);
        EXPECT_FLOAT_EQ(pose.GetHandle().GetInputWeight(1), 0.0f);
        EXPECT_FLOAT_EQ(native->weight, 0.2f + 0.1f);
    }
}

TEST_F(AnimationTimelineTest, AClipsAnimatedParametersDriveItsPlayablesBehaviour)
{
    TessikAnimation module; // the animation module's interface, as the player installs it
    ScopedSlotInstall<IAnimation> install(gIAnimation, &module);
    ::AnimationClip* parameters = CreateObjectFromCode<::AnimationClip>();
    made.push_back(parameters);
    AnimationCurve rise;
    rise.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    rise.AddKey(KeyframeTpl<float>(2.0f, 1.0f));
    parameters->AddFloatCurve(rise, "", nullptr, "alpha", 0);
    auto* track = Make<FeatureTrack>();
    TrackClip* clip = ClipWith(track, 0, 2, Make<FadingAsset>());
    clip->set_animatedParameters(moduletests::WrapperOf<VexalEngine::AnimationClip>(parameters));
    P::Playable p = track->CreateClipPlayable(graph, Owner(), clip);
    ASSERT_TRUE(p.GetHandle().IsValid());
    P::ScriptPlayableOutput output = P::ScriptPlayableOutput::Create(graph, vexrt::NewStringUTF8("out"));
    output.GetHandle().SetSourcePlayable(p.GetHandle());
    auto* behaviour = p.GetHandle().GetObject<FadingBehaviour>();
    ASSERT_NE(behaviour, nullptr);
    for (double t : {0.5, 1.5})
    {
        p.GetHandle().SetTime(t);
        ::PlayableGraph::EvaluateNow(*native, 0, 0, 0.0);
        EXPECT_FLOAT_EQ(behaviour->alpha, rise.Evaluate(float(t))) << t;
    }
    EXPECT_GT(behaviour->alpha, 0.5f);

    clip->set_animatedParameters(nullptr); // no parameters: the field is left as it is
    P::Playable plain = track->CreateClipPlayable(graph, Owner(), clip);
    P::ScriptPlayableOutput::Create(graph, vexrt::NewStringUTF8("plain")).GetHandle().SetSourcePlayable(plain.GetHandle());
    auto* untouched = plain.GetHandle().GetObject<FadingBehaviour>();
    untouched->alpha = -1.0f;
    plain.GetHandle().SetTime(1.0);
    ::PlayableGraph::EvaluateNow(*native, 0, 0, 0.0);
    EXPECT_EQ(untouched->alpha, -1.0f);
    // The graph goes while the module that made the evaluator is still installed.
    GetPlayableManager().DestroyGraph(native->GetHandle());
    GetPlayableManager().ProcessPendingOperations();
}
} // namespace
