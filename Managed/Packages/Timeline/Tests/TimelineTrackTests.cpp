// The track base over the engine's objects and playable graphs: its clip snapshot, range and
// extrapolation spans, clip creation by attributes, compilation into a mixer, its hierarchy and
// outputs.
#include <cmath>
#include <limits>
#include "Managed/Packages/Timeline/Tests/TimelineTestSupport.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"

namespace timelinetests
{
// Engine objects that are not playable assets.
#define VX_MEMBERS_NotAnAsset(F, S, M, X)
class NotAnAsset : public VexalEngine::ScriptableObject
{
    VX_CLASS(NotAnAsset, VexalEngine::ScriptableObject, "TimelineTests", "NotAnAsset", "TimelineTests.dll", TypeAttr::Public)
};
} // namespace timelinetests

namespace
{
using namespace timelinetests;
using T::TimelineTrack;
using T::TrackClip;

constexpr int32_t kExtrapolating = T::kClipFeatureExtrapolation | T::kClipFeatureBlending;

std::vector<double> Starts(T::TrackClipArray* clips)
{
    std::vector<double> starts;
    for (int32_t i = 0; i < int32_t(clips->Length()); ++i)
        starts.push_back(clips->Elements()[i]->get_start());
    return starts;
}

class TimelineTrackTest : public TimelineOnEngineNatives
{
protected:
    VexalEngine::GameObject* Owner()
    {
        const char* names[] = {"Transform", nullptr};
        ::GameObject& go = CreateGameObject("owner", names);
        return moduletests::WrapperOf<VexalEngine::GameObject>(&go);
    }
};

TEST_F(TimelineTrackTest, TheClipSnapshotIsDroppedOnChangeAndSortedOnlyWhenAsked)
{
    auto* track = Make<FeatureTrack>();
    FeatureAsset* asset = Featuring(T::kClipFeatureBlending);
    TrackClip* late = ClipWith(track, 8, 1, asset);
    ClipWith(track, 2, 1, asset);
    ClipWith(track, 5, 1, asset);
    T::TrackClipArray* snapshot = track->GetClips();
    EXPECT_EQ(Starts(snapshot), (std::vector<double>{8, 2, 5}));
    EXPECT_EQ(track->GetClips(), snapshot); // kept while nothing changes
    EXPECT_EQ(Starts(track->SortClips()), (std::vector<double>{2, 5, 8}));
    EXPECT_TRUE(track->ClipsSorted());
    late->set_start(1); // a new start unsorts
    EXPECT_FALSE(track->ClipsSorted());
    EXPECT_EQ(Starts(track->SortClips()), (std::vector<double>{1, 2, 5}));

    track->AddClip(late); // already there: one entry, but the snapshot goes
    T::TrackClipArray* again = track->GetClips();
    EXPECT_NE(again, snapshot);
    EXPECT_EQ(Starts(again), (std::vector<double>{1, 2, 5})); // the list keeps insertion order
    EXPECT_EQ(track->ClipCount(), 3);
    EXPECT_TRUE(track->RemoveClip(late));
    EXPECT_FALSE(track->RemoveClip(late));
    EXPECT_EQ(track->ClipCount(), 2);
}

TEST_F(TimelineTrackTest, TheRangeRunsFromTheFirstStartToTheLastEndAndFollowsTheHash)
{
    auto* track = Make<FeatureTrack>();
    double s = -1, d = -1;
    track->GetClipTimeRange(s, d);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(d, 0);
    EXPECT_FALSE(track->CanCompile());

    FeatureAsset* asset = Featuring(kExtrapolating);
    TrackClip* a = ClipWith(track, 3, 2, asset);
    TrackClip* b = ClipWith(track, 1, 1, asset);
    EXPECT_EQ(track->GetStart(), 1);
    EXPECT_EQ(track->GetEnd(), 5);
    EXPECT_EQ(track->GetDuration(), 4);
    a->start = -2; // as stored data may have it: the range still starts at 0
    track->GetClipTimeRange(s, d);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(d, 2); // b ends at 2

    // A span set by hand survives a change the hash does not see, and is recomputed after one it does.
    a->start = 3;
    track->GetEnd();
    b->set_postExtrapolationTime(99);
    b->set_displayName(vexrt::NewStringUTF8("renamed"));
    track->GetEnd();
    EXPECT_EQ(b->get_postExtrapolationTime(), 99);
    b->set_timeScale(2);
    track->GetEnd();
    EXPECT_EQ(b->get_postExtrapolationTime(), 1); // the gap up to a at 3
}

TEST_F(TimelineTrackTest, ExtrapolationSpansFillTheGapsBetweenClips)
{
    struct Case
    {
        double firstEnd;   // first clip [0, firstEnd]; the second is [3, 5]
        int32_t firstPost; // the first clip's post mode
        double post0, post1, pre0, pre1;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {2, TrackClip::kExtrapolationNone, 1, inf, 0, 1},
        {2, TrackClip::kExtrapolationHold, 1, inf, 0, 0}, // the first clip's hold fills the gap
        {4, TrackClip::kExtrapolationNone, 0, inf, 0, 0}, // overlapping at the first's end
    };
    for (const Case& c : cases)
    {
        auto* track = Make<FeatureTrack>();
        FeatureAsset* asset = Featuring(kExtrapolating);
        TrackClip* second = ClipWith(track, 3, 2, asset); // listed first: the spans sort a copy
        TrackClip* first = ClipWith(track, 0, c.firstEnd, asset);
        first->set_postExtrapolationMode(c.firstPost);
        TimelineTrack::SetExtrapolationSpans(track);
        EXPECT_EQ(first->get_postExtrapolationTime(), c.post0) << c.firstEnd << "/" << c.firstPost;
        EXPECT_EQ(second->get_postExtrapolationTime(), c.post1);
        EXPECT_EQ(first->get_preExtrapolationTime(), c.pre0);
        EXPECT_EQ(second->get_preExtrapolationTime(), c.pre1) << c.firstEnd << "/" << c.firstPost;
        EXPECT_EQ(track->GetClips()->Elements()[0], second); // the snapshot's order is kept
    }

    {
        // A clip ending with another does not cover its end: nothing follows either.
        auto* track = Make<FeatureTrack>();
        FeatureAsset* asset = Featuring(kExtrapolating);
        TrackClip* outer = ClipWith(track, 0, 3, asset);
        TrackClip* inner = ClipWith(track, 1, 2, asset);
        TimelineTrack::SetExtrapolationSpans(track);
        EXPECT_EQ(outer->get_postExtrapolationTime(), inf);
        EXPECT_EQ(inner->get_postExtrapolationTime(), inf);
        EXPECT_EQ(inner->get_preExtrapolationTime(), 0); // overlaps the outer clip
    }
    {
        // A gap below the minimum span (1e-11 s) is no span.
        auto* track = Make<FeatureTrack>();
        FeatureAsset* asset = Featuring(kExtrapolating);
        TrackClip* first = ClipWith(track, 0, 2, asset);
        TrackClip* second = ClipWith(track, 2 + 5e-12, 1, asset);
        TimelineTrack::SetExtrapolationSpans(track);
        EXPECT_EQ(first->get_postExtrapolationTime(), 0);
        EXPECT_EQ(second->get_preExtrapolationTime(), 0);
    }
    {
        // Two clips end as near to the third's start: the earlier-starting one decides, and its
        // post mode is none, so the gap becomes the third's pre span.
        auto* track = Make<FeatureTrack>();
        FeatureAsset* asset = Featuring(kExtrapolating);
        ClipWith(track, 0, 2, asset);
        TrackClip* held = ClipWith(track, 1, 1, asset);
        held->set_postExtrapolationMode(TrackClip::kExtrapolationHold);
        TrackClip* last = ClipWith(track, 3, 1, asset);
        TimelineTrack::SetExtrapolationSpans(track);
        EXPECT_EQ(last->get_preExtrapolationTime(), 1);
        EXPECT_EQ(held->get_postExtrapolationTime(), 1);
    }

    // Without the feature on the first listed clip nothing is set.
    auto* plain = Make<FeatureTrack>();
    TrackClip* only = ClipWith(plain, 4, 1, Featuring(T::kClipFeatureBlending));
    TimelineTrack::SetExtrapolationSpans(plain);
    EXPECT_EQ(only->get_preExtrapolationTime(), 0);
    EXPECT_EQ(only->get_postExtrapolationTime(), 0);
}

TEST_F(TimelineTrackTest, ClipTypesAreAcceptedByInheritedAttributesOrAsScriptClips)
{
    vexrt::Object* feature = vexrt::TypeObjectOf(vexrt::ClassOf<FeatureAsset>());
    vexrt::Object* plainType = vexrt::TypeObjectOf(vexrt::ClassOf<PlainAsset>());
    vexrt::Object* stringType = vexrt::TypeObjectOf(vexrt::ClassOf<vexrt::String>());
    EXPECT_TRUE(Make<FeatureTrack>()->IsCompatibleWithClip(feature));
    EXPECT_FALSE(Make<FeatureTrack>()->IsCompatibleWithClip(plainType));
    EXPECT_TRUE(Make<DerivedFeatureTrack>()->IsCompatibleWithClip(feature)); // its base's attribute
    EXPECT_TRUE(Make<DerivedFeatureTrack>()->IsCompatibleWithClip(stringType));
    EXPECT_FALSE(Make<BareTrack>()->IsCompatibleWithClip(feature));
    EXPECT_TRUE(Make<T::ScriptClipTrack>()->IsCompatibleWithClip(plainType));
    EXPECT_FALSE(Make<T::ScriptClipTrack>()->IsCompatibleWithClip(stringType));

    vexrt::Exception* refused = moduletests::Raised([&] { Make<BareTrack>()->CreateClip(feature); });
    EXPECT_EQ(moduletests::ClassName(refused), "System.InvalidOperationException");
    EXPECT_NE(moduletests::MessageOf(refused).find("TimelineTests.FeatureAsset"), std::string::npos);
    EXPECT_NE(moduletests::MessageOf(refused).find("TimelineTests.BareTrack"), std::string::npos);
}

TEST_F(TimelineTrackTest, DefaultClipsAreMadeFromTheFirstCreatableAcceptedType)
{
    auto* track = Make<DerivedFeatureTrack>(); // strings first, then feature assets
    track->set_hideFlags(VexalEngine::HideFlags(16));
    TrackClip* clip = track->CreateDefaultClip();
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(vexrt::Type::IsInstanceOfType(vexrt::ClassOf<FeatureAsset>(), clip->get_asset()));
    EXPECT_EQ(moduletests::Ascii(clip->get_asset()->get_name()), "FeatureAsset");
    EXPECT_EQ(moduletests::Ascii(clip->get_displayName()), "FeatureAsset");
    EXPECT_EQ(int32_t(clip->get_asset()->get_hideFlags()), 52);
    EXPECT_EQ(track->ClipCount(), 1);

    EXPECT_EQ(Make<BareTrack>()->CreateDefaultClip(), nullptr);
    EXPECT_NE(Logged().find("TimelineTests.BareTrack"), std::string::npos);
}

TEST_F(TimelineTrackTest, ClipsFromAssetsTakeTheirDurationWithinLimits)
{
    auto* track = Make<T::ScriptClipTrack>();
    auto* brief = Make<PlainAsset>();
    brief->length = 0.001;
    auto* endless = Make<PlainAsset>();
    endless->length = std::numeric_limits<double>::infinity();
    TrackClip* first = track->CreateClipFromPlayableAsset(brief);
    EXPECT_DOUBLE_EQ(first->get_duration(), 1.0 / 60);
    EXPECT_EQ(moduletests::Ascii(first->get_displayName()), "PlainAsset"); // named after the asset's type
    TrackClip* second = track->CreateClipFromPlayableAsset(endless);
    EXPECT_EQ(second->get_duration(), 5);
    EXPECT_DOUBLE_EQ(second->get_start(), 1.0 / 60); // after the clips already there

    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([&] { track->CreateClipFromPlayableAsset(nullptr); })), "System.ArgumentNullException");
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([&] { track->CreateClipFromPlayableAsset(Make<NotAnAsset>()); })), "System.ArgumentException");
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([&] { Make<BareTrack>()->CreateClipFromPlayableAsset(brief); })), "System.InvalidOperationException");
}

TEST_F(TimelineTrackTest, AFailingClipHookIsLoggedAndTheClipStays)
{
    auto* track = Make<FailingTrack>();
    track->fail = true;
    EXPECT_EQ(track->CreateClipFromPlayableAsset(Make<PlainAsset>()), nullptr);
    EXPECT_NE(Logged().find("the hook failed"), std::string::npos);
    EXPECT_EQ(track->ClipCount(), 1);
}

TEST_F(TimelineTrackTest, CompilingMakesOneMixerInputPerClipAndOneElementPerPlayable)
{
    auto* track = Make<FeatureTrack>();
    FeatureAsset* asset = Featuring(T::kClipFeatureBlending | T::kClipFeatureSpeedMultiplier);
    TrackClip* a = ClipWith(track, 0, 2, asset);
    ClipWith(track, 2, 1, Make<BrokenAsset>());
    TrackClip* c = ClipWith(track, 4, 3, asset);
    c->set_timeScale(2);
    std::vector<TrackClip*> created;
    using Created = T::ClipPlayableCreated;
    static std::vector<TrackClip*>* sink;
    sink = &created;
    Created* listener = Created::Create(nullptr, [](vexrt::Object*, TrackClip* clip, VexalEngine::GameObject*, P::Playable) { sink->push_back(clip); });
    TimelineTrack::add_clipPlayableCreated(listener);

    T::RuntimeElementTree* tree = T::RuntimeElementTree::Create();
    P::Playable mixer = track->CreatePlayableGraph(graph, Owner(), tree);
    TimelineTrack::remove_clipPlayableCreated(listener);
    ASSERT_TRUE(mixer.GetHandle().IsValid());
    EXPECT_EQ(mixer.GetHandle().GetInputCount(), 3);
    EXPECT_TRUE(mixer.GetHandle().GetInput(0).IsValid());
    EXPECT_FALSE(mixer.GetHandle().GetInput(1).IsValid()); // the broken asset's input stays empty
    EXPECT_TRUE(mixer.GetHandle().GetInput(2).IsValid());
    for (int32_t i : {0, 2})
        EXPECT_EQ(mixer.GetHandle().GetInputWeight(i), 0.0f);
    EXPECT_EQ(created, (std::vector<TrackClip*>{a, c}));
    EXPECT_EQ(mixer.GetHandle().GetInput(2).GetPlayState(), 0); // paused by its element

    EXPECT_EQ(tree->EntryCount(), 2);
    vexrt::List<T::IntervalElement*>* found = vexrt::List<T::IntervalElement*>::Create();
    tree->IntersectsWith(T::TickTime::FromSeconds(5.0).Ticks(), 1, found);
    ASSERT_EQ(found->get_Count(), 1);
    auto* element = static_cast<T::ClipElement*>(found->get_Item(0));
    EXPECT_EQ(element->get_clip(), c);
    EXPECT_TRUE(element->get_parentMixer().Equals(mixer));

    vexrt::Exception* noTree = moduletests::Raised([&] { track->CompileClips(graph, Owner(), nullptr); });
    EXPECT_EQ(moduletests::ClassName(noTree), "System.ArgumentException");
    EXPECT_EQ(moduletests::Ascii(static_cast<vexrt::ArgumentException*>(noTree)->get_ParamName()), "tree");
    vexrt::Exception* noOwner = moduletests::Raised([&] { track->CompileClips(graph, nullptr, tree); });
    EXPECT_EQ(moduletests::Ascii(static_cast<vexrt::ArgumentException*>(noOwner)->get_ParamName()), "owner");
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([&] { track->CreateClipPlayable(graph, nullptr, nullptr); })), "System.ArgumentNullException");
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([&] { track->CreateClipPlayable(P::PlayableGraph{}, nullptr, a); })), "System.ArgumentException");
}

TEST_F(TimelineTrackTest, MutedAndFolderTracksAreNotCompiled)
{
    auto* muted = Make<FeatureTrack>();
    ClipWith(muted, 0, 1, Featuring(T::kClipFeatureBlending));
    muted->set_muted(true);
    EXPECT_FALSE(muted->IsEmpty());
    EXPECT_FALSE(muted->CanCompile());
    auto* folder = Make<T::FolderTrack>();
    ClipWith(folder, 0, 1, Featuring(T::kClipFeatureBlending));
    EXPECT_FALSE(folder->CanCompile());
    EXPECT_EQ(folder->get_outputs()->Length(), 0u);
}

TEST_F(TimelineTrackTest, ATrackOutputsOneScriptBindingOfItsBoundType)
{
    auto* track = Make<FeatureTrack>();
    track->set_name(vexrt::NewStringUTF8("Lights"));
    vexrt::ArrayOf<P::PlayableBinding>* outputs = track->get_outputs();
    ASSERT_EQ(outputs->Length(), 1u);
    P::PlayableBinding binding = outputs->Elements()[0];
    EXPECT_EQ(moduletests::Ascii(binding.get_streamName()), "Lights");
    EXPECT_EQ(binding.get_sourceObject(), track);
    EXPECT_EQ(vexrt::ClassFromTypeObject(binding.get_outputTargetType()), vexrt::ClassOf<VexalEngine::GameObject>());
    EXPECT_EQ(Make<BareTrack>()->get_outputs()->Elements()[0].get_outputTargetType(), nullptr);
    // A subclass binds to what its base declares.
    EXPECT_EQ(vexrt::ClassFromTypeObject(Make<DerivedFeatureTrack>()->get_outputs()->Elements()[0].get_outputTargetType()), vexrt::ClassOf<VexalEngine::GameObject>());
}

TEST_F(TimelineTrackTest, TheChildCacheKeepsLiveTracksOnly)
{
    auto* parent = Make<T::FolderTrack>();
    auto* kept = Make<FeatureTrack>();
    auto* destroyed = Make<FeatureTrack>();
    parent->AddChildTrack(kept);
    parent->AddChildTrack(destroyed);
    parent->ChildList()->Add(Make<NotAnAsset>());
    parent->ChildList()->Add(nullptr);
    parent->InvalidateTrackCaches();
    DestroyObjectHighLevel(static_cast<::Object*>(destroyed->GetCachedPtr()));
    T::TrackArray* tracks = parent->GetChildTracks();
    ASSERT_EQ(tracks->Length(), 1u);
    EXPECT_EQ(tracks->Elements()[0], kept);
    EXPECT_EQ(parent->ChildList()->get_Count(), 4); // the list itself is left alone
    EXPECT_EQ(kept->get_parent(), parent);
    EXPECT_EQ(Make<BareTrack>()->GetChildTracks()->Length(), 0u);

    auto* inserted = Make<BareTrack>();
    EXPECT_TRUE(parent->InsertChildTrackAfter(inserted, kept));
    EXPECT_EQ(parent->ChildList()->get_Item(1), inserted);
    EXPECT_TRUE(parent->RemoveChildTrack(inserted));
    EXPECT_EQ(inserted->get_parent(), nullptr);
    EXPECT_FALSE(parent->RemoveChildTrack(inserted));
}

TEST_F(TimelineTrackTest, TheHierarchyWalkFindsTheAssetAndLocksAndStopsAtACycle)
{
    auto* asset = Make<T::TimelineAsset>();
    auto* root = Make<T::FolderTrack>();
    auto* child = Make<FeatureTrack>();
    root->set_parent(asset);
    root->AddChildTrack(child);
    EXPECT_EQ(child->GetTimelineAsset(), asset);
    EXPECT_FALSE(child->IsLockedInHierarchy());
    root->set_locked(true);
    EXPECT_TRUE(child->IsLockedInHierarchy());
    asset->rootTrackCache = vexrt::List<TimelineTrack*>::Create();
    child->InvalidateTrackCaches();
    EXPECT_FALSE(asset->HasTrackCaches());
    auto* nested = Make<FeatureTrack>();
    child->AddChildTrack(nested);
    EXPECT_TRUE(nested->IsNestedTrack());
    EXPECT_FALSE(child->IsNestedTrack());

    // Stored data whose parents go round: each walk ends with one error naming the track.
    auto* a = Make<BareTrack>();
    auto* b = Make<BareTrack>();
    a->set_name(vexrt::NewStringUTF8("Loop A"));
    a->set_parent(b);
    b->set_parent(a);
    Logged();
    EXPECT_EQ(a->GetTimelineAsset(), nullptr);
    EXPECT_EQ(Logged(), "The parents of track 'Loop A' lead back to it; the chain is cut there.");
    EXPECT_FALSE(b->IsLockedInHierarchy());
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(TimelineTrackTest, SavingReparentsChildrenAndLoadingDropsTheCaches)
{
    auto* parent = Make<T::FolderTrack>();
    auto* child = Make<FeatureTrack>();
    parent->AddChildTrack(child);
    child->set_parent(nullptr);
    ClipWith(parent, 0, 1, Featuring(T::kClipFeatureBlending));
    T::TrackClipArray* snapshot = parent->GetClips();
    parent->OnBeforeSerialize();
    EXPECT_EQ(parent->StoredVersion(), 2);
    EXPECT_EQ(child->get_parent(), parent);
    parent->OnAfterDeserialize();
    EXPECT_NE(parent->GetClips(), snapshot);
}
} // namespace

namespace timelinetests
{
// A clip asset with preview properties of its own.
#define VX_MEMBERS_PreviewingAsset(F, S, M, X) X(vexrt::Implements<T::IPreviewPropertySource>)
class PreviewingAsset : public PlainAsset
{
    VX_CLASS(PreviewingAsset, PlainAsset, "TimelineTests", "PreviewingAsset", "TimelineTests.dll", TypeAttr::Public)
    void GatherProperties(P::PlayableDirector*, vexrt::Object*) { gCollected.push_back("own " + moduletests::Ascii(get_name())); }
};
} // namespace timelinetests

namespace
{
TEST_F(TimelineTrackTest, PreviewPropertiesComeFromTheCurvesTheClipsAndTheChildTracks)
{
    auto Named = [](auto* object, const char* name) {
        object->set_name(vexrt::NewStringUTF8(name));
        return object;
    };
    auto* track = Make<T::ScriptClipTrack>();
    track->set_curves(Named(Make<PlainAsset>(), "trackCurves"));
    TrackClip* animated = ClipWith(track, 0, 1, Named(Make<PreviewingAsset>(), "lamp"));
    animated->set_animatedParameters(Named(Make<PlainAsset>(), "lampCurves"));
    ClipWith(track, 1, 1, Named(Make<PlainAsset>(), "still")); // no parameters: skipped
    auto* child = Make<T::ScriptClipTrack>();
    track->AddChildTrack(child);
    TrackClip* childClip = ClipWith(child, 0, 1, Named(Make<PlainAsset>(), "door"));
    childClip->set_animatedParameters(Named(Make<PlainAsset>(), "doorCurves"));

    gCollected.clear();
    track->CollectPreviewProperties(nullptr, vexrt::New<RecordingCollector>()); // no director: nothing pushed
    EXPECT_EQ(gCollected, (std::vector<std::string>{"clip trackCurves", "clip lampCurves for lamp", "own lamp", "clip doorCurves for door"}));

    // A child list leading back (stored data) is walked once, with one error.
    Named(track, "Lamp track");
    Named(child, "Door track");
    child->AddChildTrack(track);
    gCollected.clear();
    Logged();
    track->CollectPreviewProperties(nullptr, vexrt::New<RecordingCollector>());
    EXPECT_EQ(gCollected, (std::vector<std::string>{"clip trackCurves", "clip lampCurves for lamp", "own lamp", "clip doorCurves for door"}));
    EXPECT_EQ(Logged(), "The child tracks of 'Door track' lead back to track 'Lamp track'; it is listed once.");
    gCollected.clear();
    child->CollectPreviewProperties(nullptr, vexrt::New<RecordingCollector>());
    EXPECT_EQ(gCollected.size(), 4u) << "a second walk starts afresh";
    EXPECT_EQ(Logged(), "The child tracks of 'Lamp track' lead back to track 'Door track'; it is listed once.");
}
} // namespace
