// Activation and audio tracks over real graphs: the bound object switched by the clips' weights
// and left as the after-playback state says, the control clip's activation behaviour, the audio
// asset's length and features, and an audio track's scheduled clips heard on the sample their
// delay names through the manual output.
#include "Modules/Audio/Tests/AudioSceneTestSupport.h" // before the log macros: the kit names a function as one of them
#include "Managed/Engine/PlayableExtensions.h"
#include "Managed/Packages/Timeline/ActivationTrack.h"
#include "Managed/Packages/Timeline/AudioSourceTrack.h"
#include "Managed/Packages/Timeline/Tests/TimelineTestSupport.h"
#include "Managed/Packages/Timeline/TimelineRootBehaviour.h"
#include "Modules/Audio/Bindings/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"

namespace
{
using namespace timelinetests;
using P::FrameData;
using P::Playable;
using T::TrackClip;

FrameData FrameWith(int32_t flags)
{
    FrameData frame{};
    frame.m_Flags = flags;
    return frame;
}

class ActivationTest : public TimelineOnEngineNatives
{
protected:
    void TearDown() override
    {
        for (::GameObject* go : made)
            DestroyObjectHighLevel(go);
        made.clear();
        TimelineOnEngineNatives::TearDown();
    }
    VexalEngine::GameObject* Object(const char* name, bool active = true)
    {
        const char* names[] = {"Transform", nullptr};
        ::GameObject& go = CreateGameObject(name, names);
        made.push_back(&go);
        auto* managed = moduletests::WrapperOf<VexalEngine::GameObject>(&go);
        managed->SetActive(active);
        return managed;
    }
    // The track compiled alone under a root; evaluating at t weighs its clips as playback does.
    struct Compiled
    {
        T::TimelineRootPlayable root;
        T::ActiveStateMixerBehaviour* mixer;
        P::Playable mixerPlayable;
    };
    Compiled Compile(T::ActiveStateTrack* track)
    {
        auto* tracks = vexrt::List<T::TimelineTrack*>::Create();
        tracks->Add(track);
        T::TimelineRootPlayable root = T::TimelineRootBehaviour::Create(graph, tracks, Object("owner"), false, false);
        return {root, track->Mixer(), P::Playable::Make(root.GetHandle().GetInput(0))};
    }
    static void Frame(Compiled& c, double t, vexrt::Object* bound)
    {
        c.root.GetHandle().SetTime(t);
        c.root.GetBehaviour()->Evaluate(T::TimelineRootPlayable::ToPlayable(c.root), FrameData{});
        c.mixer->ProcessFrame(c.mixerPlayable, FrameData{}, bound);
    }

    std::vector<::GameObject*> made;
};

TEST_F(ActivationTest, TheTrackKeepsItsObjectActiveExactlyOnAClipAndRestoresItsFirstStateAfter)
{
    auto* track = Make<T::ActiveStateTrack>();
    EXPECT_EQ(track->get_postPlaybackState(), T::kAfterPlaybackLeaveUnchanged);
    ClipWith(track, 0, 1, Make<T::ActiveStateClipAsset>());
    ClipWith(track, 2, 1, Make<T::ActiveStateClipAsset>());
    VexalEngine::GameObject* pad = Object("pad", false);
    Compiled c = Compile(track);
    ASSERT_NE(c.mixer, nullptr);
    track->set_postPlaybackState(T::kAfterPlaybackRestoreInitial);
    EXPECT_EQ(c.mixer->get_afterPlayback(), T::kAfterPlaybackRestoreInitial) << "the setter reaches the last compilation's mixer";

    struct Step
    {
        double t;
        bool active;
    } steps[] = {{0.5, true}, {1.5, false}, {2.5, true}, {3.5, false}, {2.2, true}};
    for (const Step& s : steps)
    {
        Frame(c, s.t, pad);
        EXPECT_EQ(pad->get_activeSelf(), s.active) << "at " << s.t;
    }
    ASSERT_TRUE(pad->get_activeSelf());
    c.mixer->OnPlayableDestroy(c.mixerPlayable);
    EXPECT_FALSE(pad->get_activeSelf()) << "it started inactive";

    struct After
    {
        int32_t state;
        bool startedActive, expected;
    } afters[] = {{T::kAfterPlaybackActivate, false, true}, {T::kAfterPlaybackDeactivate, true, false}, {T::kAfterPlaybackRestoreInitial, true, true}, {T::kAfterPlaybackLeaveUnchanged, true, false}};
    for (const After& a : afters)
    {
        auto* other = Make<T::ActiveStateTrack>();
        ClipWith(other, 1, 1, Make<T::ActiveStateClipAsset>());
        other->set_postPlaybackState(a.state);
        VexalEngine::GameObject* go = Object("after", a.startedActive);
        Compiled d = Compile(other);
        Frame(d, 0.5, go); // between clips: off
        d.mixer->OnPlayableDestroy(d.mixerPlayable);
        EXPECT_EQ(go->get_activeSelf(), a.expected) << "state " << a.state;
    }
}

TEST_F(ActivationTest, AComponentBindingIsIgnoredAndAnEmptyTrackStillCompilesToKeepItsObjectOff)
{
    auto* track = Make<T::ActiveStateTrack>();
    ClipWith(track, 0, 2, Make<T::ActiveStateClipAsset>());
    VexalEngine::GameObject* pad = Object("pad");
    Compiled c = Compile(track);
    Frame(c, 3.0, pad->get_transform());
    EXPECT_TRUE(pad->get_activeSelf()) << "a transform is not the object the track switches";
    EXPECT_EQ(c.mixer->BoundObject(), nullptr);

    auto* empty = Make<T::ActiveStateTrack>();
    EXPECT_TRUE(empty->CanCompile());
    empty->set_muted(true);
    EXPECT_TRUE(empty->CanCompile()) << "empty wins over muted";
    ClipWith(empty, 0, 1, Make<T::ActiveStateClipAsset>());
    EXPECT_FALSE(empty->CanCompile());
    empty->set_muted(false);
    EXPECT_TRUE(empty->CanCompile());

    auto* none = Make<T::ActiveStateTrack>();
    Compiled d = Compile(none);
    Frame(d, 0.0, pad);
    EXPECT_FALSE(pad->get_activeSelf());

    EXPECT_EQ(Make<T::ActiveStateClipAsset>()->get_clipFeatures(), T::kClipFeatureNone);
    TrackClip* made = none->CreateDefaultClip();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(moduletests::Ascii(made->get_displayName()), T::ActiveStateTrack::kClipName);
}

TEST_F(ActivationTest, TheControlBehaviourActsOnPlayAndRecordsTheStateOnlyAtGraphStart)
{
    EXPECT_FALSE(T::ActiveStateControlBehaviour::Create(graph, nullptr, 0).GetHandle().IsValid());
    VexalEngine::GameObject* go = Object("controlled", false);
    T::ActiveStateControlPlayable playable = T::ActiveStateControlBehaviour::Create(graph, go, T::kAfterPlaybackRestoreInitial);
    ASSERT_TRUE(playable.GetHandle().IsValid());
    EXPECT_EQ(playable.GetHandle().GetInputCount(), 0);
    T::ActiveStateControlBehaviour* b = playable.GetBehaviour();
    Playable p = T::ActiveStateControlPlayable::ToPlayable(playable);

    b->OnBehaviourPlay(p, FrameData{});
    EXPECT_TRUE(go->get_activeSelf());
    b->OnPlayableDestroy(p);
    EXPECT_TRUE(go->get_activeSelf()) << "a graph that never started leaves the object alone";

    go->SetActive(false);
    b->OnGraphStart(p);
    EXPECT_EQ(b->InitialState(), T::ActiveStateControlBehaviour::kStateWasInactive);
    b->ProcessFrame(p, FrameData{}, nullptr);
    EXPECT_TRUE(go->get_activeSelf());
    b->OnBehaviourPause(p, FrameWith(FrameData::kEffectivePlaying));
    EXPECT_TRUE(go->get_activeSelf()) << "the graph still plays";
    b->OnBehaviourPause(p, FrameWith(FrameData::kEffectiveDelayed));
    EXPECT_TRUE(go->get_activeSelf()) << "delayed";
    b->OnBehaviourPause(p, FrameData{});
    EXPECT_FALSE(go->get_activeSelf()) << "paused";
    go->SetActive(true);
    b->OnGraphStart(p); // recorded once
    b->OnPlayableDestroy(p);
    EXPECT_FALSE(go->get_activeSelf()) << "back to the state it had when first seen";
}

// A sound of known length, and the track and mixer its clips compile into.
class AudioTrackTest : public audiotests::AudioSceneTest
{
protected:
    static void SetUpTestSuite() { moduletests::StartEngineForManagedModules({VX_MANAGED_MODULE_TEST_IMAGES, "VexalEngine.Timeline.dll", kTestImage}); }
    void SetUp() override
    {
        FreeAudioModuleScriptingClasses();
        AudioSceneTest::SetUp();
        CreatePlayableManager();
        Render(2); // a clock of 0 means nothing to apply
        native = ::PlayableGraph::Create("audio track");
        native->timeUpdateMode = kDirectorUpdateGameTime;
        const HPlayableGraph h = native->GetHandle();
        graph = P::PlayableGraph{h.m_Handle, h.m_Version};
        nativeSource = Make("source", "AudioSource").QueryComponent<::AudioSource>();
        Blend(*nativeSource, 0);
        tree = T::RuntimeElementTree::Create();
    }
    void TearDown() override
    {
        DestroyPlayableManager();
        AudioSceneTest::TearDown();
    }
    template <class C>
    static C* New()
    {
        return static_cast<C*>(VexalEngine::ScriptableObject::CreateInstance(vexrt::TypeObjectOf(vexrt::ClassOf<C>())));
    }
    T::TimelineAudioAsset* Sound(float value, size_t frames)
    {
        auto* asset = New<T::TimelineAudioAsset>();
        asset->set_clip(moduletests::WrapperOf<VexalEngine::AudioClip>(&Clip(value, frames)));
        return asset;
    }
    static TrackClip* Place(T::TimelineTrack* track, double start, double duration, VexalEngine::Object* asset)
    {
        TrackClip* clip = track->CreateClipContainer();
        clip->set_asset(asset);
        clip->set_start(start);
        clip->set_duration(duration);
        return clip;
    }
    VexalEngine::GameObject* Owner() { return moduletests::WrapperOf<VexalEngine::GameObject>(&Make("owner", nullptr)); }
    // The one element whose span holds t.
    T::ScheduledClipElement* ElementAt(double t)
    {
        auto* found = vexrt::List<T::IntervalElement*>::Create();
        tree->IntersectsWith(T::TickTime::FromSeconds(t).Ticks(), 1, found);
        EXPECT_EQ(found->get_Count(), 1) << "at " << t;
        return found->get_Count() == 1 ? static_cast<T::ScheduledClipElement*>(found->get_Item(0)) : nullptr;
    }

    ::PlayableGraph* native = nullptr;
    P::PlayableGraph graph{};
    ::AudioSource* nativeSource = nullptr;
    T::RuntimeElementTree* tree = nullptr;
};

TEST_F(AudioTrackTest, TheAssetLastsAsLongAsItsSoundAndDeclaresItsFeatures)
{
    auto* empty = New<T::TimelineAudioAsset>();
    EXPECT_EQ(empty->get_duration(), std::numeric_limits<double>::infinity());
    EXPECT_FALSE(empty->CreatePlayable(graph, Owner()).GetHandle().IsValid());
    EXPECT_FLOAT_EQ(empty->get_startLead(), 0.1f);
    EXPECT_EQ(empty->get_clipFeatures(), T::kClipFeatureClipIn | T::kClipFeatureSpeedMultiplier | T::kClipFeatureBlending);
    empty->set_loop(true);
    EXPECT_EQ(empty->get_clipFeatures(), T::kClipFeatureLooping | T::kClipFeatureClipIn | T::kClipFeatureSpeedMultiplier | T::kClipFeatureBlending);

    T::TimelineAudioAsset* second = Sound(0.5f, size_t(rate));
    EXPECT_EQ(second->get_duration(), 1.0) << rate << " samples at " << rate << " Hz";
    vexrt::ArrayOf<P::PlayableBinding>* outputs = second->get_outputs();
    ASSERT_EQ(outputs->Length(), 1u);
    EXPECT_EQ(outputs->Elements()[0].get_sourceObject(), second);

    auto* track = New<T::AudioSourceTrack>();
    EXPECT_EQ(track->CreateClipFromAudio(nullptr), nullptr);
    TrackClip* made = track->CreateClipFromAudio(second->get_clip());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_duration(), 1.0);
    EXPECT_EQ(static_cast<T::TimelineAudioAsset*>(made->get_asset())->get_clip(), second->get_clip());
    EXPECT_EQ(track->get_outputs()->Elements()[0].get_sourceObject(), track);
}

TEST_F(AudioTrackTest, CompilingSchedulesEachPlayableClipAtFullWeightAndLeavesASilentOneUnconnected)
{
    auto* track = New<T::AudioSourceTrack>();
    T::TimelineAudioAsset* lead = Sound(0.5f, size_t(rate));
    lead->set_startLead(0.25f);
    Place(track, 1, 1, lead)->set_timeScale(2);
    Place(track, 3, 1, New<T::TimelineAudioAsset>()); // no sound: no playable
    Place(track, 5, 1, New<PlainAsset>());            // plays, but is no audio asset
    Playable mixer = track->CompileClips(graph, Owner(), tree);
    ASSERT_TRUE(mixer.IsPlayableOfType<VexalEngine::Audio::AudioMixerPlayable>());
    P::PlayableHandle m = mixer.GetHandle();
    ASSERT_EQ(m.GetInputCount(), 3);
    EXPECT_TRUE(m.GetInput(0).IsValid());
    EXPECT_FALSE(m.GetInput(1).IsValid());
    EXPECT_TRUE(m.GetInput(2).IsValid());
    EXPECT_EQ(m.GetInputWeight(0), 1.0f);
    EXPECT_EQ(m.GetInputWeight(2), 1.0f);
    auto speedOf = [](P::PlayableHandle h) { return HandleTarget<::Playable>(*reinterpret_cast<const HPlayable*>(h.Native()))->speed; };
    EXPECT_EQ(speedOf(m.GetInput(0)), 2.0) << "the clip's time scale";
    EXPECT_EQ(speedOf(m.GetInput(2)), 1.0);
    T::ScheduledClipElement* first = ElementAt(0.8);
    T::ScheduledClipElement* third = ElementAt(4.95);
    ASSERT_TRUE(first && third);
    EXPECT_DOUBLE_EQ(first->get_start(), 0.75);
    EXPECT_DOUBLE_EQ(third->get_start(), 4.9) << "the default lead";
    auto* none = vexrt::List<T::IntervalElement*>::Create();
    tree->IntersectsWith(T::TickTime::FromSeconds(3.5).Ticks(), 1, none);
    EXPECT_EQ(none->get_Count(), 0) << "the silent clip has no element";
}

// Audio stays silent while a timeline seeks unless a script says otherwise.
TEST_F(AudioTrackTest, TheRootMakesItsAudioOutputsSilentWhileSeeking)
{
    auto* track = New<T::AudioSourceTrack>();
    Place(track, 0, 1, Sound(0.5f, size_t(rate)));
    auto* tracks = vexrt::List<T::TimelineTrack*>::Create();
    tracks->Add(track);
    ASSERT_TRUE(T::TimelineRootBehaviour::AudioSilentWhileSeeking());
    T::TimelineRootBehaviour::Create(graph, tracks, Owner(), false, true);
    ASSERT_NE(native->outputsFirst, nullptr);
    auto* output = dynamic_cast<::AudioPlayableOutput*>(native->outputsFirst);
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(output->GetEvaluateOnSeek());
}

// Seeked on the first evaluation after its start, again on a seek, a loop or an explicit
// evaluation, and never in its tail; the sound starts on the sample its delay names.
TEST_F(AudioTrackTest, AScheduledClipIsSeekedWhenItMustBeAndStartsOnTheSampleItsDelayNames)
{
    auto* track = New<T::AudioSourceTrack>();
    T::TimelineAudioAsset* tone = Sound(0.5f, size_t(rate));
    tone->set_startLead(0.5f);
    Place(track, 1.0, 1.0, tone);
    Playable mixer = track->CompileClips(graph, Owner(), tree);
    auto clipPlayable = VexalEngine::Audio::AudioClipPlayable::op_Explicit(Playable::Make(mixer.GetHandle().GetInput(0)));
    T::ScheduledClipElement* element = ElementAt(1.0);
    ASSERT_NE(element, nullptr);
    VexalEngine::Audio::AudioPlayableOutput output = VexalEngine::Audio::AudioPlayableOutput::Create(graph, vexrt::NewStringUTF8("audio"),
                                                                                                     moduletests::WrapperOf<VexalEngine::AudioSource>(nativeSource));
    P::PlayableOutputExtensions::SetSourcePlayable(output, mixer);

    element->set_enable(true);
    element->EvaluateAt(0.5, FrameData{});
    EXPECT_DOUBLE_EQ(clipPlayable.GetStartDelay(), 0.5);
    EXPECT_DOUBLE_EQ(clipPlayable.GetHandle().GetTime(), 0.0); // from the clip's start, not 0.5 s before it
    EXPECT_DOUBLE_EQ(clipPlayable.GetPauseDelay(), 0.5 + 1.0); // the delay plus the clip's length
    struct Step
    {
        double t;
        int32_t flags;
        double delay; // -1: not seeked again
    } steps[] = {{0.6, 0, -1}, {0.7, FrameData::kSeekOccurred, 0.3}, {0.8, FrameData::kLooped, 0.2}, {0.9, FrameData::kEvaluate, 0.1}, {2.05, FrameData::kEvaluate, -1}};
    for (const Step& s : steps)
    {
        clipPlayable.Seek(0, 9, 0); // a mark the element overwrites when it seeks
        element->EvaluateAt(s.t, FrameWith(s.flags));
        EXPECT_NEAR(clipPlayable.GetStartDelay(), s.delay < 0 ? 9.0 : s.delay, 1e-9) << "at " << s.t;
    }

    // Played from here: the clock now plus half a second.
    element->EvaluateAt(0.5, FrameWith(FrameData::kSeekOccurred));
    ::PlayableGraph::Play(*native);
    GetPlayableManager().ProcessPendingOperations();
    const uint64_t start = manager->GetDSPClock();
    ::PlayableGraph::EvaluateNow(*native, start, uint32_t(rate), 0);
    const size_t delay = size_t(rate) / 2;
    const std::vector<float> out = Render(int((delay + 2 * size_t(blockLength)) / size_t(blockLength)));
    size_t first = 0;
    while (first * size_t(channels) < out.size() && out[first * size_t(channels)] == 0.0f)
        ++first;
    ASSERT_LT(first * size_t(channels), out.size()) << "never heard";
    EXPECT_EQ(first, delay) << "frames after the clock the graph was evaluated on";
    EXPECT_FLOAT_EQ(out[first * size_t(channels)], Centred(0.5f));
}
} // namespace
