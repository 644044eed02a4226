// A timeline compiled and read back: the root behaviour's mixers, inputs and outputs for small
// track trees, what one evaluation enables and disables, and the asset's caches, duration,
// output tracks, root playable and track edits.
#include "Managed/Packages/Timeline/AnimatorTrack.h"
#include "Managed/Packages/Timeline/Tests/TimelineTestSupport.h"
#include "Managed/Packages/Timeline/TimelineRootBehaviour.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"

namespace timelinetests
{
// Compiles to no playable, as a broken track subclass may.
#define VX_MEMBERS_NoMixerTrack(F, S, M, X)
class NoMixerTrack : public FeatureTrack
{
    VX_CLASS(NoMixerTrack, FeatureTrack, "TimelineTests", "NoMixerTrack", "TimelineTests.dll", TypeAttr::Public)
    P::Playable CompileClips(P::PlayableGraph, VexalEngine::GameObject*, T::RuntimeElementTree*) override { return P::Playable::get_Null(); }
};
// A folder of its own kind, declaring nothing: what it allows comes from the folder's attribute.
#define VX_MEMBERS_DerivedFolderTrack(F, S, M, X)
class DerivedFolderTrack : public T::FolderTrack
{
    VX_CLASS(DerivedFolderTrack, T::FolderTrack, "TimelineTests", "DerivedFolderTrack", "TimelineTests.dll", TypeAttr::Public)
};
} // namespace timelinetests

namespace
{
using namespace timelinetests;
using T::TimelineAsset;
using T::TimelineRootBehaviour;
using T::TimelineRootPlayable;
using T::TimelineTrack;
using T::TrackClip;

size_t OutputCount(::PlayableGraph* g)
{
    size_t n = 0;
    for (::PlayableOutput* o = g->outputsFirst; o; o = o->listNext)
        ++n;
    return n;
}

class TimelineRootTest : public TimelineOnEngineNatives
{
protected:
    void TearDown() override
    {
        for (::Object* o : made)
            DestroyObjectHighLevel(o);
        made.clear();
        TimelineOnEngineNatives::TearDown();
    }
    VexalEngine::GameObject* Owner()
    {
        const char* names[] = {"Transform", nullptr};
        ::GameObject& go = CreateGameObject("owner", names);
        made.push_back(&go);
        return moduletests::WrapperOf<VexalEngine::GameObject>(&go);
    }
    template <class Track>
    Track* TrackWithClip(double start, double duration)
    {
        auto* track = Make<Track>();
        ClipWith(track, start, duration, Featuring(T::kClipFeatureBlending));
        return track;
    }
    static vexrt::List<TimelineTrack*>* ListOf(std::initializer_list<TimelineTrack*> tracks)
    {
        auto* list = vexrt::List<TimelineTrack*>::Create();
        for (TimelineTrack* t : tracks)
            list->Add(t);
        return list;
    }
    T::TimelineRootPlayable Compile(std::initializer_list<TimelineTrack*> tracks, bool createOutputs = true)
    {
        return TimelineRootBehaviour::Create(graph, ListOf(tracks), Owner(), false, createOutputs);
    }
    static P::PlayableHandle RootOf(T::TimelineRootPlayable root) { return root.GetHandle(); }

    std::vector<::Object*> made;
};

TEST_F(TimelineRootTest, AFolderChildAttachesToTheRootAndAMutedTrackIsAbsent)
{
    auto* folder = Make<T::FolderTrack>();
    auto* child = TrackWithClip<FeatureTrack>(0, 1);
    folder->AddChildTrack(child);
    auto* muted = TrackWithClip<FeatureTrack>(0, 1);
    muted->set_muted(true);
    T::TimelineRootPlayable root = Compile({child, muted});
    P::PlayableHandle r = RootOf(root);
    ASSERT_EQ(r.GetInputCount(), 1);
    EXPECT_EQ(r.GetInputWeight(0), 1.0f);
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_TRUE(ValidatePlayable(*reinterpret_cast<const HPlayable*>(r.Native()), &exception)->IsPassthrough()) << "each output pulls only its own input";
    T::TrackPlayableMap* built = root.GetBehaviour()->TrackPlayables();
    EXPECT_EQ(built->get_Count(), 1);
    P::Playable childMixer;
    ASSERT_TRUE(built->TryGetValue(child, childMixer));
    EXPECT_TRUE(P::PlayableHandle::op_Equality(r.GetInput(0), childMixer.GetHandle()));
    ASSERT_EQ(OutputCount(native), 1u) << "the muted track makes no output";
    EXPECT_EQ(native->outputsFirst->sourceOutputPort, 0);
    EXPECT_EQ(native->outputsFirst->referenceObject, child->GetInstanceID());
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([&] { TimelineRootBehaviour::Create(graph, nullptr, Owner(), false, true); })),
              "System.ArgumentNullException");
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([&] { Compile({TrackWithClip<NoMixerTrack>(0, 1)}); })), "System.InvalidOperationException");
}

TEST_F(TimelineRootTest, TwoChildrenOfOneParentCompileItOnceAndBecomeTwoOfItsInputs)
{
    auto* parent = TrackWithClip<FeatureTrack>(0, 1);
    auto* a = TrackWithClip<DerivedFeatureTrack>(0, 1);
    auto* b = TrackWithClip<DerivedFeatureTrack>(1, 1);
    parent->AddChildTrack(a);
    parent->AddChildTrack(b);
    T::TimelineRootPlayable root = Compile({a, b}, false);
    P::PlayableHandle r = RootOf(root);
    ASSERT_EQ(r.GetInputCount(), 1) << "the parent once";
    P::PlayableHandle parentMixer = r.GetInput(0);
    ASSERT_EQ(parentMixer.GetInputCount(), 3); // its clip and the two children
    P::Playable aMixer, bMixer;
    ASSERT_TRUE(root.GetBehaviour()->TrackPlayables()->TryGetValue(a, aMixer));
    ASSERT_TRUE(root.GetBehaviour()->TrackPlayables()->TryGetValue(b, bMixer));
    EXPECT_TRUE(P::PlayableHandle::op_Equality(parentMixer.GetInput(1), aMixer.GetHandle()));
    EXPECT_TRUE(P::PlayableHandle::op_Equality(parentMixer.GetInput(2), bMixer.GetHandle()));
    EXPECT_EQ(OutputCount(native), 0u) << "the graph had playables already";
}

// A child of its parent's own type is nested: compiled under the parent, with no output of its own.
TEST_F(TimelineRootTest, ANestedTrackGetsNoOutputOfItsOwn)
{
    auto* parent = TrackWithClip<FeatureTrack>(0, 1);
    auto* nested = TrackWithClip<FeatureTrack>(0, 1);
    parent->AddChildTrack(nested);
    ASSERT_TRUE(nested->IsNestedTrack());
    T::TimelineRootPlayable root = Compile({parent, nested});
    P::PlayableHandle r = RootOf(root);
    ASSERT_EQ(r.GetInputCount(), 1);
    EXPECT_EQ(r.GetInput(0).GetInputCount(), 2) << "the nested track under its parent";
    ASSERT_EQ(OutputCount(native), 1u);
    EXPECT_EQ(native->outputsFirst->referenceObject, parent->GetInstanceID());
}

TEST_F(TimelineRootTest, AParentCycleInStoredDataAttachesTheTrackMetAgainToTheRoot)
{
    auto* a = TrackWithClip<FeatureTrack>(0, 1);
    auto* b = TrackWithClip<DerivedFeatureTrack>(0, 1);
    a->set_name(vexrt::NewStringUTF8("Lead"));
    a->set_parent(b);
    b->set_parent(a);
    Logged();
    T::TimelineRootPlayable root = Compile({a});
    EXPECT_EQ(Logged(), "The parents of track 'Lead' lead back to it; the chain is cut there.");
    P::PlayableHandle r = RootOf(root);
    ASSERT_EQ(r.GetInputCount(), 1);
    P::Playable bMixer;
    ASSERT_TRUE(root.GetBehaviour()->TrackPlayables()->TryGetValue(b, bMixer));
    EXPECT_TRUE(P::PlayableHandle::op_Equality(r.GetInput(0), bMixer.GetHandle()));
    EXPECT_EQ(bMixer.GetHandle().GetInputCount(), 2) << "a under b";
}

TEST_F(TimelineRootTest, AnEvaluationEnablesWhatIsActiveAndDisablesAClipAtItsEnd)
{
    auto* track = Make<FeatureTrack>();
    ClipWith(track, 0, 1, Featuring(T::kClipFeatureBlending));
    ClipWith(track, 1, 1, Featuring(T::kClipFeatureBlending));
    T::TimelineRootPlayable root = Compile({track});
    TimelineRootBehaviour* behaviour = root.GetBehaviour();
    P::PlayableHandle mixer = RootOf(root).GetInput(0);
    P::Playable playable = TimelineRootPlayable::ToPlayable(root);
    auto evaluateAt = [&](double t) {
        root.GetHandle().SetTime(t);
        behaviour->Evaluate(playable, P::FrameData{});
    };
    evaluateAt(0.5);
    EXPECT_EQ(mixer.GetInput(0).GetPlayState(), 1);
    EXPECT_EQ(mixer.GetInputWeight(0), 1.0f);
    EXPECT_EQ(mixer.GetInput(1).GetPlayState(), 0);
    EXPECT_EQ(behaviour->ActiveElements()->get_Count(), 1);
    evaluateAt(1.0); // the first interval ends here: half-open
    EXPECT_EQ(mixer.GetInput(0).GetPlayState(), 0);
    EXPECT_EQ(mixer.GetInputWeight(0), 0.0f);
    EXPECT_EQ(mixer.GetInput(1).GetPlayState(), 1);
    EXPECT_EQ(behaviour->ActiveElements()->get_Count(), 1);
}

TEST_F(TimelineRootTest, DurationComesFromTheFixedValueOrTheUnmutedTracks)
{
    auto* asset = Make<TimelineAsset>();
    EXPECT_EQ(asset->get_duration(), 0.0) << "empty";
    asset->AddTrackInternal(TrackWithClip<FeatureTrack>(0, 2));
    auto* last = TrackWithClip<FeatureTrack>(0, 5);
    last->set_muted(true);
    asset->AddTrackInternal(last);
    EXPECT_EQ(asset->get_duration(), T::TickTime::FromTicks(2'000'000'000'000 - 1).ToSeconds());

    asset->set_durationMode(1);
    asset->set_fixedDuration(10);
    EXPECT_EQ(asset->get_duration(), 10.0);
    EXPECT_EQ(asset->get_fixedDuration(), T::TickTime::FromTicks(10'000'000'000'000 - 1).ToSeconds());
    EXPECT_LT(asset->get_fixedDuration(), 10.0);
    asset->set_fixedDuration(-3);
    EXPECT_EQ(asset->get_fixedDuration(), 0.0);

    asset->get_editorSettings()->set_frameRate(5000);
    EXPECT_EQ(asset->get_editorSettings()->get_frameRate(), 1000.0f);
    EXPECT_EQ(TimelineAsset::ClampFrameRate(0), 1e-6f);
}

TEST_F(TimelineRootTest, OutputTracksSkipFoldersAndNestedTracksButKeepTheFoldersChildren)
{
    auto* asset = Make<TimelineAsset>();
    auto* folder = asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<T::FolderTrack>()), nullptr, nullptr);
    auto* animator = asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<T::AnimatorTrack>()), nullptr, nullptr);
    auto* inFolder = asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<FeatureTrack>()), folder, nullptr);
    auto* nested = asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<T::AnimatorTrack>()), animator, nullptr);
    EXPECT_TRUE(nested->IsNestedTrack());
    T::TrackList* flat = asset->get_flattenedTracks();
    ASSERT_EQ(flat->get_Count(), 4);
    EXPECT_EQ(flat->get_Item(2), inFolder);
    EXPECT_EQ(flat->get_Item(3), nested);
    ASSERT_EQ(asset->get_outputTrackCount(), 2);
    EXPECT_EQ(asset->GetOutputTrack(0), animator);
    EXPECT_EQ(asset->GetOutputTrack(1), inFolder);
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([&] { asset->GetOutputTrack(2); })), "System.IndexOutOfRangeException");

    // Names: the type's simple name, numbered from 1 when it is taken.
    EXPECT_EQ(moduletests::Ascii(animator->get_name()), "AnimatorTrack");
    auto* second = asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<T::AnimatorTrack>()), nullptr, nullptr);
    EXPECT_EQ(moduletests::Ascii(second->get_name()), "AnimatorTrack (1)");
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([&] { asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<PlainAsset>()), nullptr, nullptr); })),
              "System.InvalidOperationException");
    vexrt::Exception* refused = moduletests::Raised([&] { asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<FeatureTrack>()), inFolder, nullptr); });
    EXPECT_EQ(moduletests::ClassName(refused), "System.InvalidOperationException");
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([&] { asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<T::AnimatorTrack>()), nested, nullptr); })),
              "System.InvalidOperationException")
        << "one level of nesting";
    auto* other = Make<TimelineAsset>();
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([&] { other->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<FeatureTrack>()), folder, nullptr); })),
              "System.InvalidOperationException");
}

// Children are listed a level at a time; a child list leading back to a track listed already
// (stored data) lists it once, with one error.
TEST_F(TimelineRootTest, FlattenedTracksListEachLevelBeforeTheNextAndEachTrackOnce)
{
    auto* asset = Make<TimelineAsset>();
    auto named = [&](const char* name, T::TimelineTrack* parent) {
        T::TimelineTrack* track = asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<T::FolderTrack>()), parent, vexrt::NewStringUTF8(name));
        return track;
    };
    T::TimelineTrack* a = named("A", nullptr);
    T::TimelineTrack* a1 = named("A1", a);
    T::TimelineTrack* a2 = named("A2", a);
    T::TimelineTrack* a11 = named("A11", a1);
    T::TrackList* flat = asset->get_flattenedTracks();
    ASSERT_EQ(flat->get_Count(), 4);
    EXPECT_EQ(flat->get_Item(1), a1);
    EXPECT_EQ(flat->get_Item(2), a2);
    EXPECT_EQ(flat->get_Item(3), a11);

    a11->AddChildTrack(a); // the stored child list of A11 names the root
    a->set_parent(asset);
    asset->ClearTrackCaches();
    Logged();
    flat = asset->get_flattenedTracks();
    EXPECT_EQ(flat->get_Count(), 4);
    EXPECT_EQ(Logged(), "The child tracks of 'A11' lead back to track 'A'; it is listed once.");
    EXPECT_EQ(asset->get_duration(), 0.0);
}

// What a track allows as children is read with inheritance, as its other attributes are.
TEST_F(TimelineRootTest, AllowedChildTypesAreInheritedFromTheTracksBase)
{
    auto* folder = Make<DerivedFolderTrack>();
    EXPECT_TRUE(T::TrackCreationHelpers::IsValidChildTrackType(folder, vexrt::TypeObjectOf(vexrt::ClassOf<FeatureTrack>())));
    EXPECT_FALSE(T::TrackCreationHelpers::IsValidChildTrackType(Make<BareTrack>(), vexrt::TypeObjectOf(vexrt::ClassOf<FeatureTrack>())));

    // Nesting is counted up to the limit, also where stored parents lead back.
    auto* a = Make<T::AnimatorTrack>();
    auto* b = Make<T::AnimatorTrack>();
    a->set_parent(b);
    b->set_parent(a);
    EXPECT_FALSE(T::TrackCreationHelpers::IsValidChildTrackType(a, vexrt::TypeObjectOf(vexrt::ClassOf<T::AnimatorTrack>())));
    auto* top = Make<T::AnimatorTrack>();
    EXPECT_TRUE(T::TrackCreationHelpers::IsValidChildTrackType(top, vexrt::TypeObjectOf(vexrt::ClassOf<T::AnimatorTrack>())));
}

TEST_F(TimelineRootTest, DeletingATrackDeletesItsSubtreeAndClips)
{
    auto* asset = Make<TimelineAsset>();
    auto* parent = asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<T::AnimatorTrack>()), nullptr, nullptr);
    auto* child = asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<T::AnimatorTrack>()), parent, nullptr);
    FeatureAsset* clipAsset = Featuring(T::kClipFeatureBlending);
    TrackClip* clip = ClipWith(child, 0, 1, clipAsset);
    clip->set_parentTrack(child);
    auto* elsewhere = Make<TimelineAsset>();
    EXPECT_FALSE(elsewhere->DeleteTrack(parent));
    Logged();
    EXPECT_FALSE(elsewhere->DeleteClip(clip));
    EXPECT_NE(Logged().find("not a clip of this timeline"), std::string::npos);

    EXPECT_TRUE(asset->DeleteTrack(parent));
    EXPECT_EQ(child->ClipCount(), 0);
    EXPECT_EQ(parent->GetChildTracks()->Length(), 0u);
    EXPECT_EQ(asset->get_rootTrackCount(), 0);
    EXPECT_EQ(asset->get_trackObjects()->get_Count(), 0);

    // Child lists that lead back (stored data): each track is deleted once.
    auto* a = asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<T::FolderTrack>()), nullptr, vexrt::NewStringUTF8("A"));
    auto* b = asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<T::FolderTrack>()), a, vexrt::NewStringUTF8("B"));
    ClipWith(b, 0, 1, Featuring(T::kClipFeatureBlending));
    b->AddChildTrack(a);
    a->set_parent(asset);
    EXPECT_TRUE(asset->DeleteTrack(a));
    EXPECT_EQ(b->ClipCount(), 0);
    EXPECT_EQ(asset->get_trackObjects()->get_Count(), 0);
}

TEST_F(TimelineRootTest, TheRootPlayableHasOneAnimationOutputAndBalancerPerAnimatorTrack)
{
    auto* asset = Make<TimelineAsset>();
    auto* track = static_cast<T::AnimatorTrack*>(asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<T::AnimatorTrack>()), nullptr, nullptr));
    ::AnimationClip* clip = CreateObjectFromCode<::AnimationClip>();
    made.push_back(clip);
    AnimationCurveVec3 curve;
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 0, 0)));
    clip->AddPositionCurve(curve, "");
    clip->GetSettings().m_StopTime = 1;
    clip->GenerateMuscleClip();
    track->CreateClipFromAnimation(moduletests::WrapperOf<VexalEngine::AnimationClip>(clip));

    P::Playable root = asset->CreatePlayable(graph, Owner());
    ASSERT_TRUE(root.GetHandle().IsValid());
    auto* behaviour = root.GetHandle().GetObject<TimelineRootBehaviour>();
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->PostEvaluateHandlers()->get_Count(), 1);
    ASSERT_EQ(OutputCount(native), 1u);
    EXPECT_EQ(native->outputsFirst->weight, 0.0f) << "silent until the first balance";
    EXPECT_EQ(asset->get_outputs()->Length(), 1u);

    // A second root on the same graph makes no outputs of its own.
    asset->CreatePlayable(graph, Owner());
    EXPECT_EQ(OutputCount(native), 1u);
}
} // namespace
