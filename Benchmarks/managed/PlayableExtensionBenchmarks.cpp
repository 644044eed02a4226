// 100,000 time reads and writes of one playable through the typed extensions (managed wrapper,
// bound internal call, native check and raise) against the native handle functions called
// directly with their exception slot.
#include <benchmark/benchmark.h>
#include <cstring>
#include "Managed/Engine/PlayableExtensions.h"
#include "Runtime/Director/Core/PlayableBindings.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Tests/Fixtures/InternalCallsByPrefix.h"

namespace
{
constexpr int kPairs = 100000;

struct OnePlayable
{
    PlayableGraph* graph;
    HPlayable handle;
    OnePlayable()
    {
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            vexrt::Initialize();
            RegisterInternalCallsStartingWith({"VexalEngine.Playables.PlayableHandle::"});
        }
        CreatePlayableManager();
        graph = PlayableGraph::Create("bench");
        handle = PlayableGraph::CreatePlayable(*graph, kOutputAny, nullptr)->GetHandle();
    }
    ~OnePlayable() { DestroyPlayableManager(); }
};

void BM_PlayableTimePairs_Vx(benchmark::State& state)
{
    OnePlayable one;
    auto playable = VexalEngine::Playables::Playable::Make(VexalEngine::Playables::PlayableHandle{one.handle.m_Handle, one.handle.m_Version});
    for (auto _ : state)
        for (int i = 0; i < kPairs; ++i)
        {
            using Extensions = VexalEngine::Playables::PlayableExtensions;
            Extensions::SetTime(playable, Extensions::GetTime(playable) + 1.0);
        }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_PlayableTimePairs_Vx)->Unit(benchmark::kMillisecond);

void BM_PlayableTimePairs_Base(benchmark::State& state)
{
    OnePlayable one;
    for (auto _ : state)
        for (int i = 0; i < kPairs; ++i)
        {
            ScriptingExceptionPtr exception = nullptr;
            double time = PlayableHandleBindings::GetTime(one.handle, &exception);
            PlayableHandleBindings::SetTime(one.handle, time + 1.0, &exception);
            benchmark::DoNotOptimize(exception);
        }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_PlayableTimePairs_Base)->Unit(benchmark::kMillisecond);
} // namespace
