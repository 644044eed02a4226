// The animation playable base and its output: inputs resolved through other playables, branch
// roots, topology and asset references, and what the output tells the Animator it drives.
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableFixture.h"
#include "Runtime/Misc/AssetReferenceStorage.h"

using namespace animtests;

namespace
{
struct RecordingTarget : IAnimationOutputTarget
{
    Object* GetTargetObject() override { return object; }
    void AddBoundOutput(AnimationPlayableOutput&) override { calls.push_back("add"); }
    void RemoveBoundOutput(AnimationPlayableOutput&) override { calls.push_back("remove"); }
    void OnOutputTopologyChanged(AnimationPlayableOutput&) override { calls.push_back("topology"); }
    int32_t GetUpdateMode() const override { return mode; }

    Object* object = reinterpret_cast<Object*>(0x10);
    int32_t mode = kAnimatorUpdateNormal;
    std::vector<std::string> calls;
};

using AnimationPlayableTest = AnimationGraphTest;
} // namespace

TEST_F(AnimationPlayableTest, AScriptPlayableBetweenAMixerAndAClipPassesThroughTheInputItsPortNames)
{
    TwoBoneSet set;
    AnimationClip* clip = set.Linear("walk", {0, 0, 0, 0}, {2, 4, 6, 1});
    auto& mixer = New<AnimationMixerPlayable>();
    Playable& script = *PlayableGraph::CreatePlayable(*graph, kOutputAny, nullptr);
    auto& other = New<AnimationClipPlayable>();
    auto& played = New<AnimationClipPlayable>();
    played.SetClip(clip);
    played.SetTime(0.5);
    script.SetOutputCount(2);
    ASSERT_TRUE(Playable::Connect(&other, &script, 0, -1));
    ASSERT_TRUE(Playable::Connect(&played, &script, 0, -1));
    ASSERT_TRUE(Playable::Connect(&script, &mixer, 1, -1)) << "the mixer follows output port 1 of the script playable";

    EXPECT_EQ(AnimationPlayable::GetResolvedInput(mixer, 0), &played);
    EXPECT_EQ(AnimationPlayable::GetResolvedInput(mixer, 1), nullptr) << "no such input";
    mixer.ports->inputs[0].sourcePort = 5;
    EXPECT_EQ(AnimationPlayable::GetResolvedInput(mixer, 0), nullptr) << "a port past the script playable's inputs yields nothing";
    mixer.ports->inputs[0].sourcePort = 1;

    Evaluation e(set.constant);
    e.Run(mixer);
    EXPECT_EQ(e.A(), float4(1, 2, 3, 0)) << "the clip at half its length";
    EXPECT_FLOAT_EQ(e.F(), 0.5f);
    EXPECT_EQ(e.B(), float4(5, 5, 5, 0)) << "a bone the clip does not animate keeps its default";
}

TEST_F(AnimationPlayableTest, BindingsDirtyReachesTheBranchRootOnlyThroughASingleOutputChain)
{
    auto& root = New<AnimationMixerPlayable>();
    auto& middle = New<AnimationMixerPlayable>();
    auto& leaf = New<AnimationClipPlayable>();
    Playable::Connect(&middle, &root, 0, -1);
    Playable::Connect(&leaf, &middle, 0, -1);

    AnimationPlayable::MarkBindingsDirty(leaf);
    EXPECT_TRUE(leaf.AreBindingsDirty());
    EXPECT_TRUE(root.AreSubtreeBindingsDirty());
    EXPECT_FALSE(middle.AreSubtreeBindingsDirty());
    EXPECT_EQ(AnimationPlayable::FindAnimationRoot(leaf, kOutputAnimation), &root);

    root.SetSubtreeBindingsDirty(false);
    AnimationPlayable::MarkBindingsDirty(root);
    EXPECT_TRUE(root.AreBindingsDirty());
    EXPECT_FALSE(root.AreSubtreeBindingsDirty()) << "the root marks only itself";

    auto& second = New<AnimationMixerPlayable>();
    middle.SetOutputCount(2);
    Playable::Connect(&middle, &second, 1, -1);
    AnimationPlayable::MarkBindingsDirty(middle);
    EXPECT_EQ(AnimationPlayable::FindAnimationRoot(middle, kOutputAnimation), nullptr);
    EXPECT_FALSE(root.AreSubtreeBindingsDirty()) << "with two outputs there is no branch root";
    EXPECT_FALSE(second.AreSubtreeBindingsDirty());
}

TEST_F(AnimationPlayableTest, TopologyChangesCountOnlyOutsideTheInternalConnectAndPoseCaptureClearsThem)
{
    auto& root = New<AnimationMixerPlayable>();
    auto& a = New<AnimationClipPlayable>();
    auto& b = New<AnimationClipPlayable>();
    EXPECT_FALSE(root.HasTopologyChanged()) << "no inputs: its own flag";
    AnimationPlayable::ConnectInternal(&a, &root, 0, -1);
    EXPECT_FALSE(root.HasTopologyChanged());
    root.SetInputCount(3);
    EXPECT_FALSE(root.HasTopologyChanged()) << "empty slots are skipped";
    Playable::Connect(&b, &root, 0, 2);
    EXPECT_TRUE(root.HasTopologyChanged());
    EXPECT_EQ(root.kindWord, 3);
    EXPECT_EQ(a.kindWord, 7) << "made for a sub-graph";
    EXPECT_EQ(b.kindWord, 3);
    TwoBoneSet set;
    root.CapturePose(set.constant, nullptr);
    EXPECT_FALSE(root.HasTopologyChanged());

    // A change deep below is reported at the top: a connection into an input of an input.
    auto& inner = New<AnimationMixerPlayable>();
    AnimationPlayable::ConnectInternal(&inner, &root, 0, 1);
    ASSERT_FALSE(root.HasTopologyChanged());
    Playable::Connect(&New<AnimationClipPlayable>(), &inner, 0, -1);
    EXPECT_TRUE(root.HasTopologyChanged());
}

TEST_F(AnimationPlayableTest, TheAssetReferenceIsCountedUntilThePlayableGoes)
{
    TwoBoneSet set;
    AnimationClip* clip = set.Linear("walk", {0, 0, 0, 0}, {1, 1, 1, 1});
    const int32_t id = clip->GetInstanceID();
    auto& a = New<AnimationClipPlayable>();
    auto& b = New<AnimationClipPlayable>();
    AnimationPlayable::SetAssetReference(a, clip);
    AnimationPlayable::SetAssetReference(b, clip);
    EXPECT_EQ(GetAssetReferenceStorage().GetCount(id), 2u);
    AnimationPlayable::SetAssetReference(a, nullptr);
    EXPECT_EQ(a.GetAssetReference(), 0);
    EXPECT_EQ(GetAssetReferenceStorage().GetCount(id), 1u);
    PlayableGraph::DestroyPlayable(*graph, b.GetHandle());
    PlayableGraph::DestroyPendingPlayables(*graph);
    EXPECT_EQ(GetAssetReferenceStorage().GetCount(id), 0u);
}

TEST_F(AnimationPlayableTest, TheOutputFollowsAScriptSourceByItsPortAndDetachesAroundChanges)
{
    auto& clip = New<AnimationClipPlayable>();
    auto& other = New<AnimationClipPlayable>();
    Playable& script = *PlayableGraph::CreatePlayable(*graph, kOutputAny, nullptr);
    Playable::Connect(&other, &script, 0, -1);
    Playable::Connect(&clip, &script, 0, -1);
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*graph, "AnimatorOuput");
    EXPECT_EQ(uint32_t(output->id), Hash("AnimatorOuput"));
    RecordingTarget target;
    output->SetAnimationTarget(&target);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"add"}));

    output->SetSourceOutputPort(1);
    output->SetSourcePlayable(&script);
    EXPECT_EQ(output->GetResolvedSource(), &clip);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"add", "remove", "add", "remove", "add"})) << "detached before each change, attached after";
    output->SetSourceOutputPort(2);
    EXPECT_EQ(output->GetResolvedSource(), nullptr);
    output->SetSourcePlayable(&other);
    EXPECT_EQ(output->GetResolvedSource(), &other);

    target.calls.clear();
    output->OnSourceChanged();
    EXPECT_EQ(target.calls, (std::vector<std::string>{"topology"}));
    output->OnObjectDestroyed(reinterpret_cast<Object*>(0x20));
    EXPECT_EQ(output->GetTarget(), &target) << "another object";
    output->OnObjectDestroyed(target.object);
    EXPECT_EQ(output->GetTarget(), nullptr);
    EXPECT_EQ(target.calls.back(), "remove");
}

TEST_F(AnimationPlayableTest, RingsOfPlayablesResolveToNothingAndHaveNoRoot)
{
    Playable& a = *PlayableGraph::CreatePlayable(*graph, kOutputAny, nullptr);
    Playable& b = *PlayableGraph::CreatePlayable(*graph, kOutputAny, nullptr);
    ASSERT_TRUE(Playable::Connect(&a, &b, 0, -1));
    ASSERT_TRUE(Playable::Connect(&b, &a, 0, -1));
    EXPECT_EQ(AnimationPlayable::GetResolvedInput(a, 0), nullptr);
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*graph, "AnimatorOuput");
    output->SetSourcePlayable(&a);
    EXPECT_EQ(output->GetResolvedSource(), nullptr);

    auto& c = New<AnimationMixerPlayable>();
    auto& d = New<AnimationMixerPlayable>();
    ASSERT_TRUE(Playable::Connect(&c, &d, 0, -1));
    ASSERT_TRUE(Playable::Connect(&d, &c, 0, -1));
    EXPECT_EQ(AnimationPlayable::FindAnimationRoot(c, kOutputAnimation), nullptr) << "a ring has no top";
    EXPECT_TRUE(c.LeadsIntoRing());
    EXPECT_TRUE(d.LeadsIntoRing());
    ASSERT_TRUE(c.DisconnectInput(0));
    EXPECT_FALSE(c.LeadsIntoRing()) << "looked at again after the change";

    // A diamond shares an input without leading back; a plain playable between two animation
    // ones still closes a ring.
    auto& top = New<AnimationMixerPlayable>();
    auto& left = New<AnimationMixerPlayable>();
    auto& right = New<AnimationMixerPlayable>();
    auto& shared = New<AnimationMixerPlayable>();
    ASSERT_TRUE(Playable::Connect(&left, &top, 0, -1));
    ASSERT_TRUE(Playable::Connect(&right, &top, 0, -1));
    shared.SetOutputCount(2);
    ASSERT_TRUE(Playable::Connect(&shared, &left, 0, -1));
    ASSERT_TRUE(Playable::Connect(&shared, &right, 1, -1));
    EXPECT_FALSE(top.LeadsIntoRing());
    Playable& plain = *PlayableGraph::CreatePlayable(*graph, kOutputAny, nullptr);
    ASSERT_TRUE(Playable::Connect(&plain, &shared, 0, -1));
    EXPECT_FALSE(top.LeadsIntoRing());
    ASSERT_TRUE(Playable::Connect(&top, &plain, 0, -1));
    EXPECT_TRUE(top.LeadsIntoRing()) << "top -> left -> shared -> plain -> top";
}

TEST_F(AnimationPlayableTest, TheOutputRunsTheTwoPassesInTheStagesOfItsTargetsUpdateMode)
{
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*graph, "out");
    struct Case
    {
        bool target;
        int32_t mode;
        int32_t first, second;
    };
    for (const Case& c : {Case{false, 0, kDirectorUpdateAnimationBegin, kDirectorUpdateAnimationEnd},
                          Case{true, kAnimatorUpdateNormal, kDirectorUpdateAnimationBegin, kDirectorUpdateAnimationEnd},
                          Case{true, kAnimatorUpdateAnimatePhysics, kDirectorFixedUpdate, kDirectorFixedUpdatePostPhysics},
                          Case{true, kAnimatorUpdateUnscaledTime, kDirectorUpdateAnimationBegin, kDirectorUpdateAnimationEnd}})
    {
        RecordingTarget target;
        target.mode = c.mode;
        output->SetAnimationTarget(c.target ? &target : nullptr);
        dynamic_array<ProcessCallbackRequest> list(kMemTempAlloc);
        output->GetProcessCallbacks(list);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].phase, c.first) << c.mode;
        EXPECT_EQ(list[1].phase, c.second) << c.mode;
        EXPECT_EQ(list[0].callback, &AnimationPlayableOutput::ProcessFirstPass);
        EXPECT_EQ(list[1].callback, &AnimationPlayableOutput::ProcessSecondPass);
        output->SetAnimationTarget(nullptr);
    }
}
