// One director frame of a timeline of 32 animator tracks with 64 one-second clips each: the root
// behaviour's tree query, element evaluation and weight balancing, against a plain loop that sets
// the time and weight of every one of the same clip playables.
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "Managed/Packages/Timeline/AnimatorTrack.h"
#include "Managed/Packages/Timeline/RuntimeElements.h"
#include "Managed/Packages/Timeline/TimelineRootBehaviour.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"

namespace
{
namespace P = VexalEngine::Playables;
namespace T = VexalEngine::Timeline;

constexpr int kTracks = 32;
constexpr int kClipsPerTrack = 64;
constexpr double kFrame = 1.0 / 30.0;

struct Timeline
{
    P::PlayableGraph graph{};
    P::Playable root;
    T::TimelineRootBehaviour* behaviour = nullptr;
    // Every clip playable with its mixer, input and clip window, for the plain loop.
    struct Clip
    {
        P::PlayableHandle playable, mixer;
        int32_t input;
        double start, end;
    };
    std::vector<Clip> clips;

    Timeline()
    {
        moduletests::StartEngineForManagedModules({VX_MANAGED_MODULE_TEST_IMAGES, "VexalEngine.Timeline.dll"});
        Animator::InitializeClass();
        CreatePlayableManager();
        ::PlayableGraph* native = ::PlayableGraph::Create("timeline bench");
        graph = P::PlayableGraph{native->GetHandle().m_Handle, native->GetHandle().m_Version};

        ::AnimationClip* clip = CreateObjectFromCode<::AnimationClip>();
        AnimationCurveVec3 curve;
        curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
        curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 0, 0)));
        clip->AddPositionCurve(curve, "");
        clip->GetSettings().m_StopTime = 1;
        clip->GenerateMuscleClip();
        auto* managedClip = moduletests::WrapperOf<VexalEngine::AnimationClip>(clip);

        const char* names[] = {"Transform", "Animator", nullptr};
        auto* owner = moduletests::WrapperOf<VexalEngine::GameObject>(&CreateGameObject("owner", names));
        auto* asset = VexalEngine::ScriptableObject::CreateInstance<T::TimelineAsset>();
        for (int t = 0; t < kTracks; ++t)
        {
            auto* track = static_cast<T::AnimatorTrack*>(asset->CreateTrack(vexrt::TypeObjectOf(vexrt::ClassOf<T::AnimatorTrack>()), nullptr, nullptr));
            for (int c = 0; c < kClipsPerTrack; ++c)
                track->CreateClipFromAnimation(managedClip)->set_start(double(c));
        }
        root = asset->CreatePlayable(graph, owner);
        behaviour = root.GetHandle().GetObject<T::TimelineRootBehaviour>();
        // The clip playables the compilation made, found through the tree the behaviour queries.
        auto* found = vexrt::List<T::IntervalElement*>::Create();
        for (int c = 0; c < kClipsPerTrack; ++c)
        {
            found->Clear();
            behaviour->Tree()->IntersectsWith(T::TickTime::FromSeconds(c + 0.5).Ticks(), 0, found);
            for (int32_t i = 0; i < found->get_Count(); ++i)
            {
                auto* element = static_cast<T::ClipElement*>(found->get_Item(i));
                P::PlayableHandle mixer = element->get_parentMixer().GetHandle();
                int32_t input = 0;
                while (!P::PlayableHandle::op_Equality(mixer.GetInput(input), element->get_playable().GetHandle()))
                    ++input;
                clips.push_back({element->get_playable().GetHandle(), mixer, input, element->get_clip()->get_start(), element->get_clip()->get_end()});
            }
        }
    }
};

Timeline& TheTimeline()
{
    static Timeline* timeline = new Timeline();
    return *timeline;
}

double NextTime(double& t)
{
    t = std::fmod(t + kFrame, double(kClipsPerTrack));
    return t;
}

void BM_TimelineFrame_Vx(benchmark::State& state)
{
    Timeline& tl = TheTimeline();
    double t = 0;
    for (auto _ : state)
    {
        tl.root.GetHandle().SetTime(NextTime(t));
        tl.behaviour->Evaluate(tl.root, P::FrameData{});
    }
    state.counters["clips"] = double(tl.clips.size());
    state.SetItemsProcessed(state.iterations());
}

void BM_TimelineFrame_Base(benchmark::State& state)
{
    Timeline& tl = TheTimeline();
    double t = 0;
    for (auto _ : state)
    {
        NextTime(t);
        for (const Timeline::Clip& c : tl.clips)
        {
            const bool active = c.start <= t && t < c.end;
            P::PlayableHandle playable = c.playable;
            P::PlayableHandle mixer = c.mixer;
            playable.SetTime(active ? t - c.start : 0.0);
            mixer.SetInputWeight(c.input, active ? 1.0f : 0.0f);
        }
    }
    state.counters["clips"] = double(tl.clips.size());
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TimelineFrame_Vx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimelineFrame_Base)->Unit(benchmark::kMicrosecond);
} // namespace
