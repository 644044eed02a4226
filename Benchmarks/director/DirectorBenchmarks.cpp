// One Update phase of 1,000 playing graphs, each a mixer over nine native leaves, evaluated on
// the job system with one worker, against a plain loop of the same time advance and weight
// products. Also counts the heap calls of 100 steady frames.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <vector>
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

// Every heap call of the process passes here, the engine's allocators' included.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
namespace
{
std::atomic<long> gHeapCalls{0};
}
extern "C" void* malloc(size_t size)
{
    gHeapCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    gHeapCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size)
{
    gHeapCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
extern "C" void* memalign(size_t alignment, size_t size)
{
    gHeapCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
extern "C" void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
extern "C" int posix_memalign(void** out, size_t alignment, size_t size)
{
    *out = memalign(alignment, size);
    return *out ? 0 : 12; // ENOMEM
}

namespace
{
constexpr int kGraphs = 1000;
constexpr int kLeaves = 9;
constexpr float kFrame = 1.0f / 60.0f;

struct Graphs
{
    Graphs()
    {
        InitializeJobSystem(1);
        CreatePlayableManager();
        for (int g = 0; g < kGraphs; ++g)
        {
            PlayableGraph* graph = PlayableGraph::Create("bench");
            graph->timeUpdateMode = kDirectorUpdateGameTime;
            Playable* mixer = PlayableGraph::CreatePlayable(*graph, kOutputAny, nullptr);
            for (int i = 0; i < kLeaves; ++i)
            {
                Playable* leaf = PlayableGraph::CreatePlayable(*graph, kOutputAny, nullptr);
                Playable::Connect(leaf, mixer, 0, -1);
                mixer->SetInputWeight(i, 1.0f / float(i + 1));
            }
            ScriptPlayableOutput::Create(*graph, "bench")->SetSourcePlayable(mixer);
            PlayableGraph::Play(*graph);
        }
        GetPlayableManager().ProcessPendingOperations();
        Frame(); // the first frame fills the pools
    }
    ~Graphs()
    {
        DestroyPlayableManager();
        CleanupJobSystem();
    }
    static void Frame()
    {
        GetPlayableManager().SampleTime(1.0f, kFrame, kFrame);
        GetPlayableManager().RunPhase(kDirectorUpdate);
    }
};

void BM_DirectorUpdate_Vx(benchmark::State& state)
{
    Graphs graphs;
    for (auto _ : state)
        Graphs::Frame();
    // The engine's allocators count live blocks; the heap calls catch what they take from the system.
    auto liveBlocks = [] {
        long count = 0;
        MemoryManager& memory = GetMemoryManager();
        for (int i = 0; i < memory.GetAllocatorCount(); ++i)
            if (BaseAllocator* allocator = memory.GetAllocatorByIndex(i))
                count += allocator->GetAllocationCount();
        return count;
    };
    long heapBefore = gHeapCalls.load();
    long blocksBefore = liveBlocks();
    for (int i = 0; i < 100; ++i)
        Graphs::Frame();
    state.counters["heap_calls_per_100_frames"] = double(gHeapCalls.load() - heapBefore);
    state.counters["live_blocks_change_over_100_frames"] = double(liveBlocks() - blocksBefore);
}
BENCHMARK(BM_DirectorUpdate_Vx)->Unit(benchmark::kMicrosecond);

// The same work as plain arrays: each node's time advanced by delta x speed up to its
// duration, and each leaf's effective weight the product of the weights above it.
struct PlainNode
{
    double time = 0, duration = DBL_MAX, speed = 1;
    float weight = 1, effectiveWeight = 1;
};

void BM_DirectorUpdate_Base(benchmark::State& state)
{
    std::vector<PlainNode> nodes(size_t(kGraphs) * (kLeaves + 1));
    for (int g = 0; g < kGraphs; ++g)
        for (int i = 0; i < kLeaves; ++i)
            nodes[size_t(g) * (kLeaves + 1) + 1 + i].weight = 1.0f / float(i + 1);
    for (auto _ : state)
    {
        for (int g = 0; g < kGraphs; ++g)
        {
            PlainNode* graph = &nodes[size_t(g) * (kLeaves + 1)];
            PlainNode& mixer = graph[0];
            mixer.time = std::min(mixer.time + kFrame * mixer.speed, mixer.duration);
            for (int i = 1; i <= kLeaves; ++i)
            {
                PlainNode& leaf = graph[i];
                leaf.effectiveWeight = mixer.effectiveWeight * leaf.weight;
                leaf.time = std::min(leaf.time + kFrame * mixer.speed * leaf.speed, leaf.duration);
            }
        }
        benchmark::DoNotOptimize(nodes.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectorUpdate_Base)->Unit(benchmark::kMicrosecond);
} // namespace
