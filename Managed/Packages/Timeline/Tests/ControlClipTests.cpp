// Control clips and their behaviours over the engine's own directors, particle systems and game
// objects: nested director time, play state and wrap modes; particle seeds, restarts and steps;
// prefab instances and time-drivable components; the combined asset; and the control clip's
// gathering of what it controls, its duration, looping and refusals.
#include <cmath>
#include <optional>
#include "Managed/Engine/Application.h"
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/Time.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Packages/Timeline/ObjectControlClip.h"
#include "Managed/Packages/Timeline/Tests/TimelineTestSupport.h"
#include "Modules/Director/DirectorModule.h"
#include "Modules/Director/PlayableDirector.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Input/Tests/ScopedTestTimeManager.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Transform/Transform.h"

namespace timelinetests
{
inline std::vector<std::string> gDriven;

// A component that takes the clip's time, noting each call.
#define VX_MEMBERS_DrivenScript(F, S, M, X) X(vexrt::Implements<T::ITimeDrivable>)
class DrivenScript : public VexalEngine::MonoBehaviour
{
    VX_CLASS(DrivenScript, VexalEngine::MonoBehaviour, "TimelineTests", "DrivenScript", "TimelineTests.dll", TypeAttr::Public)
    void SetTime(double t) { gDriven.push_back("time " + std::to_string(t)); }
    void OnControlTimeStart() { gDriven.push_back("start"); }
    void OnControlTimeStop() { gDriven.push_back("stop"); }
};

// Clip content that overrides nothing.
#define VX_MEMBERS_PlainCombined(F, S, M, X)
class PlainCombined : public T::CombinedPlayableAssetBehaviour
{
    VX_CLASS(PlainCombined, T::CombinedPlayableAssetBehaviour, "TimelineTests", "PlainCombined", "TimelineTests.dll", TypeAttr::Public)
};
} // namespace timelinetests

namespace
{
using namespace timelinetests;
using P::FrameData;
using P::Playable;
using T::DirectorList;
using VexalEngine::ParticleSystem;

FrameData FrameWith(int32_t flags, double delta = 0, float speed = 1)
{
    FrameData frame{};
    frame.m_Flags = flags;
    frame.m_DeltaTime = delta;
    frame.m_EffectiveSpeed = speed;
    return frame;
}

class ControlTest : public TimelineOnEngineNatives
{
protected:
    void SetUp() override
    {
        TimelineOnEngineNatives::SetUp();
        InitializeDirectorModule();
        gDriven.clear();
        gHeard.clear();
    }
    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (auto* go = dynamic_cast<::GameObject*>(::Object::IDToPointer(*it)))
                DestroyObjectHighLevel(go); // children may have gone with their parents

        for (::Object* o : assets)
            DeleteObjectInternal(o);
        CleanupDirectorModule();
        TimelineOnEngineNatives::TearDown();
    }
    ::GameObject& Native(const char* name, std::initializer_list<const char*> components = {}, ::GameObject* parent = nullptr)
    {
        std::vector<const char*> names{"Transform"};
        names.insert(names.end(), components);
        names.push_back(nullptr);
        ::GameObject& go = CreateGameObject(name, names.data());
        if (parent)
            go.QueryComponent<::Transform>()->SetParent(parent->QueryComponent<::Transform>());
        made.push_back(go.GetInstanceID());
        return go;
    }
    static VexalEngine::GameObject* Managed(::GameObject& go) { return moduletests::WrapperOf<VexalEngine::GameObject>(&go); }
    // A director on its own object playing an asset of `length` seconds with the wrap mode.
    P::PlayableDirector* Director(double length, int32_t wrap, bool timeline = false)
    {
        ::GameObject& go = Native("nested", {"PlayableDirector"});
        auto* director = go.QueryComponent<::PlayableDirector>();
        director->SetPlayableAsset(Asset(length, timeline));
        director->SetWrapMode(wrap);
        auto* managed = moduletests::WrapperOf<P::PlayableDirector>(director);
        managed->add_paused(P::DirectorEvent::Create(nullptr, [](vexrt::Object*, P::PlayableDirector*) { gHeard.push_back("paused"); }));
        managed->add_stopped(P::DirectorEvent::Create(nullptr, [](vexrt::Object*, P::PlayableDirector*) { gHeard.push_back("stopped"); }));
        return managed;
    }
    // A script-backed playable asset: a plain one, or a timeline of a fixed length.
    ::MonoBehaviour* Asset(double length, bool timeline)
    {
        ::MonoBehaviour* asset = CreateObjectFromCode<::MonoBehaviour>();
        vexrt::Class* klass = timeline ? vexrt::ClassOf<T::TimelineAsset>() : vexrt::ClassOf<PlainAsset>();
        asset->GetManagedReference().SetScriptFromClass(*asset, reinterpret_cast<ScriptingClassPtr>(klass), nullptr);
        vexrt::Object* managed = VexalEngine::FromScripting(asset->GetManagedReference().GetInstance(*asset));
        if (timeline)
        {
            auto* t = static_cast<T::TimelineAsset*>(managed);
            t->set_durationMode(1); // fixed
            t->set_fixedDuration(length);
        }
        else
            static_cast<PlainAsset*>(managed)->length = length;
        assets.push_back(asset);
        return asset;
    }
    static std::string Heard()
    {
        std::string all;
        for (const std::string& h : gHeard)
            all += (all.empty() ? "" : ", ") + h;
        gHeard.clear();
        return all;
    }

    std::vector<int32_t> made;
    std::vector<::Object*> assets;
    static inline std::vector<std::string> gHeard;
};

// ---- Nested directors ----
TEST_F(ControlTest, ANestedDirectorFollowsTheClipsTimeByItsWrapModeAndAShortAssetCountsAsATenth)
{
    EXPECT_FALSE(T::DirectorControlBehaviour::Create(graph, nullptr).GetHandle().IsValid());
    struct Case
    {
        double length;
        int32_t wrap;
        double clipTime, expected;
    } cases[] = {
        {2, T::kWrapLoop, 5, 1},
        {0.05, T::kWrapLoop, 0.25, 0.05},
        {2, T::kWrapHold, 5, 2},
        {2, T::kWrapHold, -1, 0},
        {2, T::kWrapNone, 5, 5},
        {0.05, T::kWrapHold, 1, 0.1},
    };
    for (const Case& c : cases)
    {
        P::PlayableDirector* director = Director(c.length, c.wrap);
        T::DirectorControlPlayable playable = T::DirectorControlBehaviour::Create(graph, director);
        ASSERT_TRUE(playable.GetHandle().IsValid());
        EXPECT_EQ(playable.GetHandle().GetInputCount(), 0);
        playable.GetHandle().SetTime(c.clipTime);
        director->Play();
        playable.GetBehaviour()->UpdateDirectorTime(T::DirectorControlPlayable::ToPlayable(playable));
        EXPECT_NEAR(director->get_time(), c.expected, 1e-9) << c.length << " s, wrap " << c.wrap << " at " << c.clipTime;
    }
}

TEST_F(ControlTest, AJumpSyncsTheNestedDirectorInTheSameFrameAndANoneModeEndPausesIt)
{
    P::PlayableDirector* director = Director(2, T::kWrapNone);
    director->Play();
    T::DirectorControlPlayable playable = T::DirectorControlBehaviour::Create(graph, director);
    T::DirectorControlBehaviour* b = playable.GetBehaviour();
    Playable p = T::DirectorControlPlayable::ToPlayable(playable);
    ::Playable& clip = *HandleTarget<::Playable>(*playable.GetHandle().Native());
    // A new frame of the outer graph: its time moves by playback or is set by a jump.
    auto play = [&](double delta) {
        clip.SetFlag(kPlayableTimeSetThisFrame, false);
        clip.AdvanceLocalTime(delta);
    };
    auto jump = [&](double t) {
        clip.SetFlag(kPlayableTimeSetThisFrame, false);
        playable.GetHandle().SetTime(t);
    };
    ::PlayableGraph::Play(*native);
    EXPECT_EQ(b->AssetDuration(), DBL_MAX) << "until the clip first plays";
    b->OnBehaviourPlay(p, FrameData{});
    EXPECT_EQ(b->AssetDuration(), 2.0);
    jump(0.5);
    b->ProcessFrame(p, FrameData{}, nullptr);
    EXPECT_DOUBLE_EQ(director->get_time(), 0.5);

    play(0.1);
    b->PrepareFrame(p, FrameWith(0, 0.1));
    EXPECT_FALSE(b->SyncPending()) << "normal playback is no jump";
    EXPECT_TRUE(director->get_playableGraph().IsPlaying()) << "the outer graph plays";

    jump(1.5);
    b->PrepareFrame(p, FrameWith(0, 0.1));
    EXPECT_TRUE(b->SyncPending());
    b->ProcessFrame(p, FrameData{}, nullptr);
    EXPECT_DOUBLE_EQ(director->get_time(), 1.5) << "in the same frame";
    EXPECT_FALSE(b->SyncPending());

    Heard();
    jump(2.5); // past the nested end with nothing to wrap
    b->PrepareFrame(p, FrameWith(FrameData::kEvaluate, 1.0));
    EXPECT_FALSE(director->get_playableGraph().IsPlaying()) << "finished: paused, not played";
    EXPECT_EQ(Heard(), "paused");
    EXPECT_FALSE(b->DetectOutOfSync(p)) << "nothing to follow past a None-mode end";
}

// Without a jump the nested director is still set when its time strays from the clip's time
// wrapped by its own mode.
TEST_F(ControlTest, ANestedDirectorIsOutOfSyncWhenItsTimeLeavesTheClipsWrappedTime)
{
    struct Case
    {
        int32_t wrap;
        double clipTime, directorTime;
        bool outOfSync;
    } cases[] = {
        {T::kWrapHold, 5, 2, false}, // held at the nested end
        {T::kWrapHold, 5, 1, true},
        {T::kWrapLoop, 5, 1, false}, // 5 mod 2
        {T::kWrapLoop, 5, 2, true},
        {T::kWrapNone, 5, 1, false}, // nothing to follow past a None-mode end
        {T::kWrapHold, 1.5, 1.5, false},
        {T::kWrapHold, 1.5, 1.0, true},
    };
    for (const Case& c : cases)
    {
        P::PlayableDirector* director = Director(2, c.wrap);
        director->Play();
        T::DirectorControlPlayable playable = T::DirectorControlBehaviour::Create(graph, director);
        Playable p = T::DirectorControlPlayable::ToPlayable(playable);
        playable.GetBehaviour()->OnBehaviourPlay(p, FrameData{});
        playable.GetHandle().SetTime(c.clipTime);
        director->set_time(c.directorTime);
        EXPECT_EQ(playable.GetBehaviour()->DetectOutOfSync(p), c.outOfSync) << c.wrap << " at " << c.clipTime << " against " << c.directorTime;
    }

    P::PlayableDirector* director = Director(2, T::kWrapHold);
    director->Play();
    T::DirectorControlPlayable playable = T::DirectorControlBehaviour::Create(graph, director);
    Playable p = T::DirectorControlPlayable::ToPlayable(playable);
    playable.GetBehaviour()->OnBehaviourPlay(p, FrameData{});
    playable.GetBehaviour()->ProcessFrame(p, FrameData{}, nullptr); // the pending sync taken
    ASSERT_FALSE(playable.GetBehaviour()->SyncPending());
    playable.GetHandle().SetTime(1.25);
    director->set_time(0.5);
    playable.GetBehaviour()->ProcessFrame(p, FrameData{}, nullptr);
    EXPECT_DOUBLE_EQ(director->get_time(), 1.25);
}

TEST_F(ControlTest, APauseNotificationPausesTheNestedDirectorWhilePlayingAndStopsItOtherwise)
{
    P::PlayableDirector* director = Director(2, T::kWrapHold);
    T::DirectorControlPlayable playable = T::DirectorControlBehaviour::Create(graph, director);
    Playable p = T::DirectorControlPlayable::ToPlayable(playable);
    struct Case
    {
        int32_t flags;
        const char* heard;
    } cases[] = {{FrameData::kEffectivePlaying, "paused"}, {0, "stopped"}, {FrameData::kEffectiveDelayed, "stopped"}};
    for (const Case& c : cases)
    {
        director->Play();
        Heard();
        playable.GetBehaviour()->OnBehaviourPause(p, FrameWith(c.flags));
        EXPECT_EQ(Heard(), c.heard) << c.flags;
    }
}

// A director hands the game object bound to an activation track to the track's mixer, as it
// does a script bound to any script track.
TEST_F(ControlTest, ADirectorSwitchesTheGameObjectBoundToItsActivationTrack)
{
    ::MonoBehaviour* stored = Asset(3, true);
    auto* timeline = static_cast<T::TimelineAsset*>(VexalEngine::FromScripting(stored->GetManagedReference().GetInstance(*stored)));
    T::TimelineTrack* track = timeline->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<T::ActiveStateTrack>()), nullptr, vexrt::NewStringUTF8("Pad"));
    ASSERT_NE(track, nullptr);
    T::TrackClip* clip = track->CreateClipContainer();
    clip->set_asset(Make<T::ActiveStateClipAsset>());
    clip->set_start(1);
    clip->set_duration(1);
    ::GameObject& pad = Native("pad");
    ::GameObject& holder = Native("holder", {"PlayableDirector"});
    auto* director = holder.QueryComponent<::PlayableDirector>();
    director->SetPlayableAsset(stored);
    director->SetGenericBinding(static_cast<::Object*>(track->m_CachedPtr), &pad);
    auto* managed = moduletests::WrapperOf<P::PlayableDirector>(director);
    for (double t : {0.5, 1.5, 2.5})
    {
        managed->set_time(t);
        managed->Evaluate();
        EXPECT_EQ(Managed(pad)->get_activeSelf(), t > 1 && t < 2) << "at " << t;
    }
    gCollected.clear();
    track->CollectPreviewProperties(managed, vexrt::New<RecordingCollector>());
    const std::vector<std::string> gathered{std::string("pad.") + T::kActiveStatePropertyName};
    EXPECT_EQ(gCollected, gathered) << "the bound object's active state, and nothing of the clips";
}

// ---- Particle systems ----
class ParticleControlTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        time.emplace();
    }
    void TearDown() override
    {
        time.reset();
        ControlTest::TearDown();
    }
    std::optional<ScopedTestTimeManager> time; // the fixed step and the largest particle step
    ParticleSystem* System(const char* name, ::GameObject* parent = nullptr)
    {
        ParticleSystem* system = Managed(Native(name, {"ParticleSystem"}, parent))->GetComponent<ParticleSystem>();
        system->Stop(true, VexalEngine::ParticleSystemStopBehavior::StopEmittingAndClear);
        return system;
    }
    static ::GameObject& NativeObject(ParticleSystem* system) { return *static_cast<::GameObject*>(static_cast<VexalEngine::GameObject*>(system->get_gameObject())->m_CachedPtr); }
    // Puts `system` under a control behaviour seeded 9; FrameAt then runs a frame at clip time t.
    void Drive(ParticleSystem* system)
    {
        playable = T::ParticleSystemControlBehaviour::Create(graph, system, 9);
        b = playable.GetBehaviour();
        p = T::ParticleSystemControlPlayable::ToPlayable(playable);
    }
    void FrameAt(double t)
    {
        playable.GetHandle().SetTime(t);
        b->PrepareFrame(p, FrameData{});
    }
    T::ParticleSystemControlPlayable playable{};
    T::ParticleSystemControlBehaviour* b = nullptr;
    Playable p{};
};

TEST_F(ParticleControlTest, AutomaticSeedsAreNumberedFromTheGivenOneAndAFixedSeedIsSkipped)
{
    ParticleSystem* root = System("root");
    ParticleSystem* a = System("a", &NativeObject(root));
    ParticleSystem* fixed = System("fixed", &NativeObject(root));
    ParticleSystem* b = System("b", &NativeObject(root));
    fixed->set_useAutoRandomSeed(false);
    fixed->set_randomSeed(42);
    for (ParticleSystem* s : {root, a, b})
        s->set_useAutoRandomSeed(true);
    T::ParticleSystemControlPlayable playable = T::ParticleSystemControlBehaviour::Create(graph, root, 5);
    ASSERT_TRUE(playable.GetHandle().IsValid());
    EXPECT_EQ(root->get_randomSeed(), 5u);
    EXPECT_EQ(a->get_randomSeed(), 6u);
    EXPECT_EQ(fixed->get_randomSeed(), 42u);
    EXPECT_EQ(b->get_randomSeed(), 7u);
    for (ParticleSystem* s : {root, a, b})
        EXPECT_FALSE(s->get_useAutoRandomSeed());

    EXPECT_EQ(T::ParticleSystemControlBehaviour::Create(graph, System("zero"), 0).GetBehaviour()->RandomSeed(), 1u);
    EXPECT_FALSE(T::ParticleSystemControlBehaviour::Create(graph, nullptr, 3).GetHandle().IsValid());
}

// A nudge of the system's own time between frames tells a step (which keeps it) from a restart
// (which simulates afresh to the clip time).
TEST_F(ParticleControlTest, ScrubbingBackOrJumpingPastTheDurationRestartsAndPlaybackSteps)
{
    ParticleSystem* system = System("sparks");
    Drive(system);
    const float duration = system->get_main().get_duration();
    ASSERT_GT(duration, 2.0f);
    const float nudge = 0.25f * VexalEngine::Time::get_maximumParticleDeltaTime();
    FrameAt(1.0);
    EXPECT_FLOAT_EQ(system->get_time(), 1.0f) << "the first frame restarts at the clip time";
    struct Step
    {
        double t;
        bool restarts;
    } steps[] = {{1.5, false}, {1.5, false}, {0.8, true}, {0.8 + duration + 0.5, true}, {0.001, true}};
    float before = system->get_time();
    for (const Step& s : steps)
    {
        system->Simulate(nudge, true, false, false);
        before += nudge;
        const bool same = std::fabs(b->LastTime() - float(s.t)) < 1e-6f;
        FrameAt(s.t);
        const float local = std::fmod(float(s.t), duration);
        if (s.restarts)
            EXPECT_NEAR(system->get_time(), local, 1e-4) << "at " << s.t;
        else if (same)
            EXPECT_NEAR(system->get_time(), before, 1e-4) << "a second frame at " << s.t << " simulates nothing";
        else
            EXPECT_NEAR(system->get_time(), local + nudge, 1e-4) << "a step from " << s.t << " keeps the nudge";
        before = system->get_time();
        EXPECT_FLOAT_EQ(b->LastTime(), float(s.t));
    }
    b->OnBehaviourPause(p, FrameData{});
    EXPECT_EQ(b->LastTime(), -1.0f);
}

// Within half a fixed step of 0 the system restarts even when time moved forward; a step over
// the end of a looping cycle simulates on across it rather than back.
TEST_F(ParticleControlTest, TimesNearZeroRestartAndAStepOverTheCycleEndRunsOn)
{
    ParticleSystem* system = System("sparks");
    ASSERT_TRUE(system->get_main().get_loop());
    Drive(system);
    const float halfStep = 0.5f * VexalEngine::Time::get_fixedDeltaTime();
    const float nudge = 0.25f * VexalEngine::Time::get_maximumParticleDeltaTime();
    FrameAt(0.0);
    system->Simulate(nudge, true, false, false);
    FrameAt(0.5 * halfStep);
    EXPECT_NEAR(system->get_time(), 0.5f * halfStep, 1e-5) << "restarted: the nudge is gone";

    const float duration = system->get_main().get_duration();
    const double before = duration - 0.1, after = duration + 0.1;
    FrameAt(before);
    ASSERT_NEAR(system->get_time(), float(before), 1e-4);
    system->Simulate(nudge, true, false, false);
    FrameAt(after); // local 0.1 of the next cycle, 0.2 on from the last frame
    EXPECT_NEAR(system->get_time(), std::fmod(float(before) + 0.2f + nudge, duration), 1e-4) << "stepped 0.2 s, keeping the nudge";
}

// Before the first cycle ends the system's own time runs the start delay behind the clip's:
// a step is measured against the clip time less the delay, and the first cycle is the delay
// and one duration long.
TEST_F(ParticleControlTest, BeforeTheFirstCycleEndsTheStartDelayIsCountedInTimeAndPeriod)
{
    ParticleSystem* system = System("sparks");
    {
        // Set as an animation curve sets it.
        ParticleSystemPropertyBinding binding;
        GenericBinding generic;
        ASSERT_TRUE(binding.GenerateBinding(core::string("startDelay", kMemString), false, generic));
        BoundCurve bound;
        ASSERT_NE(binding.BindValue(*static_cast<::Object*>(system->m_CachedPtr), generic, bound), nullptr);
        binding.SetFloatValue(bound, 1.0f);
    }
    Drive(system);
    const float duration = system->get_main().get_duration();
    ASSERT_GT(duration, 2.0f);
    const float nudge = 0.25f * VexalEngine::Time::get_maximumParticleDeltaTime();
    FrameAt(1.5);
    ASSERT_NEAR(system->get_time(), 0.5f, 1e-4) << "one second of delay, then half a second";
    struct Step
    {
        double t;
        float time; // the system's own time after the step, without the nudges
    };
    // Each step keeps every nudge before it: none restarts. The last crosses the duration but not
    // the first cycle's end (delay + duration), so it is not taken for a wrap.
    int nudges = 0;
    for (const Step& s : {Step{1.7, 0.7f}, Step{duration - 0.1, duration - 1.1f}, Step{duration + 0.1, duration - 0.9f}})
    {
        system->Simulate(nudge, true, false, false);
        ++nudges;
        FrameAt(s.t);
        EXPECT_NEAR(system->get_time(), s.time + nudges * nudge, 1e-4) << "at " << s.t;
    }
}

// ---- Prefab instances and time-drivable objects ----
TEST_F(ControlTest, APrefabInstanceIsHiddenAndActiveOnlyWhileItsClipPlays)
{
    ::GameObject& prefab = Native("Prop");
    Native("part", {}, &prefab);
    ::GameObject& parent = Native("stage");
    T::PrefabInstanceControlPlayable playable =
        T::PrefabInstanceControlBehaviour::Create(graph, Managed(prefab), Managed(parent)->get_transform());
    ASSERT_TRUE(playable.GetHandle().IsValid());
    T::PrefabInstanceControlBehaviour* b = playable.GetBehaviour();
    VexalEngine::GameObject* instance = b->get_instance();
    ASSERT_TRUE(T::Live(instance));
    made.push_back(instance->GetInstanceID());
    EXPECT_EQ(moduletests::Ascii(instance->get_name()), std::string("Prop") + T::PrefabInstanceControlBehaviour::kInstanceSuffix);
    EXPECT_FALSE(instance->get_activeSelf());
    EXPECT_EQ(instance->get_transform()->get_parent(), Managed(parent)->get_transform());
    // The player's world always plays: kept out of saved data, not hidden from the hierarchy.
    ASSERT_TRUE(VexalEngine::Application::get_isPlaying());
    VexalEngine::Transform* child = instance->get_transform()->GetChild(0);
    EXPECT_EQ(int32_t(instance->get_hideFlags()), T::PrefabInstanceControlBehaviour::kInstanceHideFlags);
    EXPECT_EQ(int32_t(static_cast<VexalEngine::GameObject*>(child->get_gameObject())->get_hideFlags()), T::PrefabInstanceControlBehaviour::kInstanceHideFlags);

    Logged();
    EXPECT_EQ(b->Initialize(Managed(prefab), nullptr), instance);
    EXPECT_NE(Logged().find("already has an instance"), std::string::npos);
    EXPECT_EQ(moduletests::ClassName(moduletests::Raised([&] { b->Initialize(nullptr, nullptr); })), "System.ArgumentNullException");

    Playable p = T::PrefabInstanceControlPlayable::ToPlayable(playable);
    b->OnBehaviourPlay(p, FrameData{});
    EXPECT_TRUE(instance->get_activeSelf());
    for (int32_t flags : {int32_t(FrameData::kEffectivePlaying), int32_t(FrameData::kEffectiveDelayed)})
    {
        b->OnBehaviourPause(p, FrameWith(flags));
        EXPECT_TRUE(instance->get_activeSelf()) << flags;
    }
    b->OnBehaviourPause(p, FrameData{});
    EXPECT_FALSE(instance->get_activeSelf());
    b->OnPlayableDestroy(p); // at the end of the frame, as the world plays
    EXPECT_FALSE(T::PrefabInstanceControlBehaviour::Create(graph, nullptr, nullptr).GetHandle().IsValid());
}

TEST_F(ControlTest, ATimeDrivableObjectGetsAlternatingStartsAndStopsAndTheClipTime)
{
    ::GameObject& go = Native("driven");
    auto* driven = Managed(go)->AddComponent<DrivenScript>();
    ASSERT_NE(driven, nullptr);
    EXPECT_FALSE(T::ExternalTimeControlBehaviour::Create(graph, nullptr).GetHandle().IsValid());
    T::ExternalTimeControlPlayable playable = T::ExternalTimeControlBehaviour::Create(graph, driven);
    T::ExternalTimeControlBehaviour* b = playable.GetBehaviour();
    Playable p = T::ExternalTimeControlPlayable::ToPlayable(playable);
    playable.GetHandle().SetTime(0.75);
    b->OnBehaviourPause(p, FrameData{}); // never started: no stop
    b->OnBehaviourPlay(p, FrameData{});
    b->OnBehaviourPlay(p, FrameData{});
    b->PrepareFrame(p, FrameData{});
    b->OnBehaviourPause(p, FrameData{});
    b->OnBehaviourPause(p, FrameData{});
    b->OnBehaviourPlay(p, FrameData{});
    const std::vector<std::string> expected{"start", "time 0.750000", "stop", "start"};
    EXPECT_EQ(gDriven, expected);
}

TEST_F(ControlTest, ACombinedAssetThatOverridesNothingMakesOneInertBehaviourPerClip)
{
    auto* combined = Make<PlainCombined>();
    EXPECT_EQ(combined->get_duration(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(combined->get_outputs()->Length(), 0u);
    Playable first = combined->CreatePlayable(graph, nullptr);
    Playable second = combined->CreatePlayable(graph, nullptr);
    ASSERT_TRUE(first.GetHandle().IsValid() && second.GetHandle().IsValid());
    EXPECT_EQ(first.GetHandle().GetInputCount(), 0);
    PlainCombined* a = first.GetHandle().GetObject<PlainCombined>();
    PlainCombined* b = second.GetHandle().GetObject<PlainCombined>();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b) << "each clip its own copy";
    EXPECT_NE(a, combined) << "made from the template, not the template";
    a->PrepareFrame(first, FrameData{});
}

// ---- The control clip ----
class ControlClipTest : public ParticleControlTest
{
protected:
    T::ObjectControlClipAsset* ClipOn(VexalEngine::GameObject* source)
    {
        auto* asset = Make<T::ObjectControlClipAsset>();
        asset->sourceGameObject.fallbackValue = source;
        return asset;
    }
    VexalEngine::GameObject* Owner() { return Managed(Native("owner")); }
    static int32_t Inputs(Playable p) { return p.GetHandle().GetInputCount(); }
    static vexrt::Object* BehaviourOfInput(Playable mixer, int32_t i) { return mixer.GetHandle().GetInput(i).GetObject<vexrt::Object>(); }
};

TEST_F(ControlClipTest, WithoutAnObjectTheClipIsAnEmptyPlayableThatLastsForever)
{
    auto* asset = Make<T::ObjectControlClipAsset>();
    Playable p = asset->CreatePlayable(graph, Owner());
    ASSERT_TRUE(p.GetHandle().IsValid());
    EXPECT_EQ(Inputs(p), 0);
    EXPECT_EQ(asset->get_duration(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(asset->get_clipFeatures(), T::kClipFeatureClipIn | T::kClipFeatureSpeedMultiplier);
}

TEST_F(ControlClipTest, TheClipMixesOneControlPlayablePerThingItFindsAtFullWeight)
{
    ::GameObject& target = Native("target");
    P::PlayableDirector* nested = Director(2, T::kWrapHold, true);
    static_cast<VexalEngine::GameObject*>(nested->get_gameObject())->get_transform()->SetParent(Managed(target)->get_transform());
    ParticleSystem* sparks = System("sparks", &target);
    System("sub", &NativeObject(sparks)); // plays with its parent: not collected apart
    Managed(target)->AddComponent<DrivenScript>();

    T::ObjectControlClipAsset* asset = ClipOn(Managed(target));
    Playable p = asset->CreatePlayable(graph, Owner());
    ASSERT_EQ(Inputs(p), 4);
    const char* kinds[] = {"ActiveStateControlBehaviour", "DirectorControlBehaviour", "ParticleSystemControlBehaviour", "ExternalTimeControlBehaviour"};
    for (int32_t i = 0; i < 4; ++i)
    {
        vexrt::Object* behaviour = BehaviourOfInput(p, i);
        ASSERT_NE(behaviour, nullptr) << i;
        EXPECT_EQ(moduletests::Ascii(vexrt::Type::Name(behaviour->GetClass())), kinds[i]);
        EXPECT_EQ(p.GetHandle().GetInputWeight(i), 1.0f);
    }
    EXPECT_EQ(asset->get_duration(), std::max(double(sparks->get_main().get_duration()), T::TickTime::FromSeconds(2.0).Next().ToSeconds()));
    EXPECT_EQ(asset->StoredFeatures(), sparks->get_main().get_loop() ? T::kClipFeatureLooping : 0);

    p.GetHandle().SetTime(1.25);
    EXPECT_EQ(p.GetHandle().GetInput(2).GetTime(), 1.25) << "the mixer's time reaches every control playable";

    asset->searchHierarchy = false;
    EXPECT_EQ(Inputs(asset->CreatePlayable(graph, Owner())), 2) << "the object's own activation and driven component";
}

TEST_F(ControlClipTest, RefreshingFromTheSourceNamesTheClipAndListsTheNestedTimelines)
{
    P::PlayableDirector* nested = Director(2, T::kWrapLoop, true);
    auto* target = static_cast<VexalEngine::GameObject*>(nested->get_gameObject());
    T::ObjectControlClipAsset* asset = ClipOn(target);
    ::GameObject& holder = Native("holder", {"PlayableDirector"});
    auto* resolver = moduletests::WrapperOf<P::PlayableDirector>(holder.QueryComponent<::PlayableDirector>());
    auto* track = Make<T::ObjectControlTrack>();
    T::TrackClip* clip = ClipWith(track, 0, 1, asset);
    asset->RefreshClipFromSource(clip, resolver);
    EXPECT_EQ(moduletests::Ascii(clip->get_displayName()), "nested");
    EXPECT_EQ(asset->get_duration(), T::TickTime::FromSeconds(2.0).Next().ToSeconds());
    EXPECT_EQ(asset->StoredFeatures(), T::kClipFeatureLooping);

    DirectorList* found = asset->GetNestedTimelineDirectors(resolver);
    ASSERT_EQ(found->get_Count(), 1);
    EXPECT_EQ(found->get_Item(0), nested);
    EXPECT_EQ(asset->GetNestedTimelineDirectors(nullptr)->get_Count(), 0);
    asset->updateDirector = false;
    EXPECT_EQ(asset->GetNestedTimelineDirectors(resolver)->get_Count(), 0);
}

TEST_F(ControlClipTest, ANestedTimelineGivesItsLengthPlusOneTickAndALoopingDirectorTheLoopingBit)
{
    struct Case
    {
        double length;
        int32_t wrap;
        bool timeline;
        double duration;
        int32_t features;
    } cases[] = {{2, T::kWrapHold, true, T::TickTime::FromSeconds(2.0).Next().ToSeconds(), 0}, {2, T::kWrapLoop, false, 2, T::kClipFeatureLooping}};
    for (const Case& c : cases)
    {
        P::PlayableDirector* nested = Director(c.length, c.wrap, c.timeline);
        T::ObjectControlClipAsset* asset = ClipOn(static_cast<VexalEngine::GameObject*>(nested->get_gameObject()));
        asset->CreatePlayable(graph, Owner());
        EXPECT_EQ(asset->get_duration(), c.duration) << c.timeline;
        EXPECT_GT(asset->get_duration(), 2.0 - double(!c.timeline));
        EXPECT_EQ(asset->StoredFeatures(), c.features);
        EXPECT_EQ(asset->get_clipFeatures(), c.features | T::kClipFeatureClipIn | T::kClipFeatureSpeedMultiplier);
    }
}

TEST_F(ControlClipTest, AClipOnItsOwnDirectorsObjectGivesUpActivationAndTheSeedIsDrawnOnEnable)
{
    ::GameObject& self = Native("self", {"PlayableDirector"});
    self.QueryComponent<::PlayableDirector>()->SetPlayableAsset(Asset(3, false));
    T::ObjectControlClipAsset* asset = ClipOn(Managed(self));
    asset->searchHierarchy = false;
    Logged();
    Playable p = asset->CreatePlayable(graph, Managed(self));
    EXPECT_NE(Logged().find("controls the object of its own director"), std::string::npos);
    EXPECT_FALSE(asset->active);
    EXPECT_FALSE(asset->updateDirector);
    EXPECT_EQ(Inputs(p), 0);
    EXPECT_EQ(asset->OwnerAsset(), moduletests::WrapperOf<P::PlayableDirector>(self.QueryComponent<::PlayableDirector>())->get_playableAsset());

    for (int i = 0; i < 20; ++i)
    {
        auto* fresh = Make<T::ObjectControlClipAsset>();
        EXPECT_GE(fresh->particleRandomSeed, 1);
        EXPECT_LT(fresh->particleRandomSeed, 10000);
    }
    asset->particleRandomSeed = 77;
    asset->OnEnable();
    EXPECT_EQ(asset->particleRandomSeed, 77);
}

// A script on the prefab that builds the same clip again while it is instantiated, as a nested
// director playing on awake would.
inline T::ObjectControlClipAsset* gReentered = nullptr;
inline P::PlayableGraph gReenteredGraph{};
inline int32_t gReenteredInputs = -1;
#define VX_MEMBERS_ReenteringScript(F, S, M, X) M("Awake", &ReenteringScript::Awake, MethodAttr::Private)
class ReenteringScript : public VexalEngine::MonoBehaviour
{
    VX_CLASS(ReenteringScript, VexalEngine::MonoBehaviour, "TimelineTests", "ReenteringScript", "TimelineTests.dll", TypeAttr::Public)
    void Awake()
    {
        if (gReentered)
            gReenteredInputs = gReentered->CreatePlayable(gReenteredGraph, nullptr).GetHandle().GetInputCount();
    }
};

TEST_F(ControlClipTest, APrefabBeingInstantiatedIsNotInstantiatedAgainFromWithin)
{
    ::GameObject& prefab = Native("Looper");
    Managed(prefab)->AddComponent<ReenteringScript>();
    auto* asset = Make<T::ObjectControlClipAsset>();
    asset->prefabGameObject = Managed(prefab);
    gReentered = asset;
    gReenteredGraph = graph;
    gReenteredInputs = -1;
    Logged();
    Playable p = asset->CreatePlayable(graph, Owner());
    gReentered = nullptr;
    EXPECT_EQ(gReenteredInputs, 0) << "the inner creation gives an empty playable";
    EXPECT_NE(Logged().find("being instantiated already"), std::string::npos);
    ASSERT_EQ(Inputs(p), 2) << "the instance and its activation";
    auto* instance = BehaviourOfInput(p, 0);
    ASSERT_EQ(instance->GetClass(), vexrt::ClassOf<T::PrefabInstanceControlBehaviour>());
    VexalEngine::GameObject* made = static_cast<T::PrefabInstanceControlBehaviour*>(instance)->get_instance();
    ASSERT_TRUE(T::Live(made));
    this->made.push_back(made->GetInstanceID());
    EXPECT_EQ(static_cast<T::ActiveStateControlBehaviour*>(BehaviourOfInput(p, 1))->gameObject, made) << "the instance is what is controlled";
    Logged();
    EXPECT_EQ(Inputs(asset->CreatePlayable(graph, Owner())), 2) << "the set is left once creation ends";
    EXPECT_EQ(Logged().find("being instantiated already"), std::string::npos);
}

// An instance whose director would play the owner's own timeline again has that director
// switched off, and no control playable for it.
TEST_F(ControlClipTest, AnInstancesDirectorOfTheOwnersTimelineIsDisabled)
{
    auto* shared = Asset(3, false);
    ::GameObject& owner = Native("owner", {"PlayableDirector"});
    owner.QueryComponent<::PlayableDirector>()->SetPlayableAsset(shared);
    ::GameObject& prefab = Native("Echo", {"PlayableDirector"});
    prefab.QueryComponent<::PlayableDirector>()->SetPlayableAsset(shared);
    auto* asset = Make<T::ObjectControlClipAsset>();
    asset->prefabGameObject = Managed(prefab);
    Playable p = asset->CreatePlayable(graph, Managed(owner));
    ASSERT_EQ(Inputs(p), 2) << "the instance and its activation, no director control";
    VexalEngine::GameObject* made = static_cast<T::PrefabInstanceControlBehaviour*>(BehaviourOfInput(p, 0))->get_instance();
    ASSERT_TRUE(T::Live(made));
    this->made.push_back(made->GetInstanceID());
    EXPECT_FALSE(made->GetComponent<P::PlayableDirector>()->get_enabled());
}

TEST_F(ControlClipTest, GatheringNamesTheActiveStateTheParticleSeedsAndTheDrivenComponents)
{
    ::GameObject& target = Native("target");
    System("sparks", &target);
    Managed(target)->AddComponent<DrivenScript>();
    ::GameObject& holder = Native("holder", {"PlayableDirector"});
    auto* director = moduletests::WrapperOf<P::PlayableDirector>(holder.QueryComponent<::PlayableDirector>());
    T::ObjectControlClipAsset* asset = ClipOn(Managed(target));
    gCollected.clear();
    asset->GatherProperties(director, vexrt::New<RecordingCollector>());
    const std::vector<std::string> expected{"sparks.randomSeed", "sparks.autoRandomSeed", std::string("target.") + T::kActiveStatePropertyName, "component of target"};
    EXPECT_EQ(gCollected, expected);
}
} // namespace
