// One Update phase of 1,000 playing graphs, each a mixer over nine native leaves, evaluated on
// the job system with one worker, against a plain loop of the same time advance and weight
// products, against a plain loop that also keeps every per-playable rule of the traversal on
// records of the playable's fields, and against one that keeps every rule of the graph's frame
// as well. Each counts the heap calls of 100 steady frames.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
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

// Runs 100 more frames and reports their heap calls and the change of the engine allocators'
// live blocks (the heap calls catch what those take from the system).
template <class Frame>
void CountSteadyFrames(benchmark::State& state, Frame frame)
{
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
        frame();
    state.counters["heap_calls_per_100_frames"] = double(gHeapCalls.load() - heapBefore);
    state.counters["live_blocks_change_over_100_frames"] = double(liveBlocks() - blocksBefore);
}

void BM_DirectorUpdate_Vx(benchmark::State& state)
{
    Graphs graphs;
    for (auto _ : state)
        Graphs::Frame();

    CountSteadyFrames(state, &Graphs::Frame);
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
    auto frame = [&nodes] {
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
    };
    for (auto _ : state)
        frame();
    CountSteadyFrames(state, frame);
}
BENCHMARK(BM_DirectorUpdate_Base)->Unit(benchmark::kMicrosecond);

// A record with the playable's fields at their places (the unused ones as padding), so the
// plain loop below reads and writes the memory a playable walk does.
struct RuleNode
{
    void* unused[2]; // virtual table, ports
    uint64_t lastFrameId = ~0ull;
    double delay = 0, time = 0, previousTime = 0, duration = DBL_MAX, speed = 1;
    int32_t playState = kPlayStatePlaying;
    uint32_t flags = 0;
    int32_t wrapMode = kDirectorWrapNone;
    uint8_t notified = kPlayStatePlaying, notifiedEffective = kPlayStatePlaying;
    bool plainNative = true;
    int16_t scriptCallbacks = 0;
    float leadTime = 0;
    int32_t outputType = kOutputAny;
    char unusedRest[76]; // animation object to graph
};
static_assert(sizeof(RuleNode) == sizeof(Playable), "laid out as a playable");


// What a node hands its inputs, as the order entry holds it.
struct RuleHandOn
{
    double delta, childDelay;
    float weight, speed;
    int32_t state;
};

// One node's visit with the rules each playable's visit keeps: its frame id, its delay and play
// state under its parent's, the state it was last told, the None wrap mode with its done flag,
// the previous time, the time-advanced and inputs-changed flags. Answers whether the node took
// the steady visit; `changed` collects the inputs-changed flags.
[[gnu::always_inline]] inline bool VisitByRules(RuleNode& n, uint64_t frameId, const RuleHandOn& up, float weight, RuleHandOn& out, bool& changed)
{
    const float speed = float(double(up.speed) * n.speed);
    if (n.lastFrameId == frameId || up.state != kPlayStatePlaying || n.delay > 0 || n.playState == kPlayStatePaused || n.notified != kPlayStatePlaying ||
        n.notifiedEffective != kPlayStatePlaying || n.wrapMode != kDirectorWrapNone)
        return false;
    n.lastFrameId = frameId;
    uint32_t flags = n.flags & ~(kPlayableLoopedThisFrame | kPlayableHeldAtEnd | kPlayableTimeAdvanced | kPlayableTimeSetThisFrame | kPlayableInputsChanged);
    if ((n.flags & kPlayableTimeSetThisFrame) == 0)
    {
        n.previousTime = n.time;
        n.time = std::min(n.time + up.delta * speed, n.duration);
        flags |= kPlayableTimeAdvanced | (std::fabs(n.time - n.duration) <= 1e-30 ? uint32_t(kPlayableIsDone) : 0u);
    }
    changed |= (n.flags & kPlayableInputsChanged) != 0;
    n.flags = flags;
    out = RuleHandOn{up.delta, up.childDelay + double(speed) * n.delay, up.weight * weight, speed, kPlayStatePlaying};
    return true;
}

constexpr int kNodes = kLeaves + 1;

// The nodes of every graph with the mixer's weights in an array of their own, as its ports.
struct RuleGraphs
{
    RuleGraphs() : nodes(size_t(kGraphs) * kNodes), weights(size_t(kGraphs) * kLeaves), handedOn(size_t(kGraphs) * kNodes)
    {
        for (size_t i = 0; i < weights.size(); ++i)
            weights[i] = 1.0f / float(i % kLeaves + 1);
    }
    // Visits graph g's nodes; answers how many took the steady visit.
    long Visit(int g, uint64_t frameId, double delta, bool& changed)
    {
        RuleNode* graph = &nodes[size_t(g) * kNodes];
        RuleHandOn* out = &handedOn[size_t(g) * kNodes];
        const RuleHandOn top{delta, 0, 1.0f, 1.0f, kPlayStatePlaying};
        long steady = VisitByRules(graph[0], frameId, top, 1.0f, out[0], changed);
        for (int i = 1; i < kNodes; ++i)
            steady += VisitByRules(graph[i], frameId, out[0], weights[size_t(g) * kLeaves + size_t(i - 1)], out[i], changed);
        return steady;
    }
    void Clobber()
    {
        benchmark::DoNotOptimize(nodes.data());
        benchmark::DoNotOptimize(handedOn.data());
        benchmark::ClobberMemory();
    }
    std::vector<RuleNode> nodes;
    std::vector<float> weights;
    std::vector<RuleHandOn> handedOn;
};

// Every visit of every frame is the steady one, as in the engine's walk.
void CheckAllSteady(benchmark::State& state, long steady)
{
    if (steady != long(state.iterations() + 100) * kGraphs * kNodes)
        state.SkipWithError("a visit left the steady path");
}

// The same frames with only the per-playable rules; graph records, outputs, handles, the time
// source copies, orders and jobs are left out.
void BM_DirectorUpdate_BasePlayableRules(benchmark::State& state)
{
    RuleGraphs rules;
    std::vector<uint64_t> frameIds(size_t(kGraphs), 0);
    long steady = 0;
    auto frame = [&] {
        bool changed = false;
        for (int g = 0; g < kGraphs; ++g)
            steady += rules.Visit(g, ++frameIds[size_t(g)], kFrame, changed);
        benchmark::DoNotOptimize(changed);
        rules.Clobber();
    };
    for (auto _ : state)
        frame();
    CountSteadyFrames(state, frame);
    CheckAllSteady(state, steady);
}
BENCHMARK(BM_DirectorUpdate_BasePlayableRules)->Unit(benchmark::kMicrosecond);

// A graph's own record and its one output, with only the fields a frame of it reads or writes.
struct RuleGraph
{
    uint64_t frameId = 0;
    double lastDeltaTime = 0;
    int32_t timeUpdateMode = kDirectorUpdateGameTime;
    bool isEvaluating = false;
    // The output: its source playable's handle, and its changed flag.
    HandleSlot* sourceSlot = nullptr;
    uint32_t sourceVersion = 0;
    bool sourceChanged = false;
};

// Like for like: every rule a playing graph's frame keeps, as plain loops on one thread. The
// frame ids advanced when the time is sampled, the phase's time source copied into each entry,
// the recursion guard, the graph's last delta by its time mode, the output's source looked up
// through its handle (slot, version, target, not being destroyed), the per-playable rules,
// the inputs-changed report and the pass that clears it. Left out: the job system and the
// engine's orders.
void BM_DirectorUpdate_BaseGraphRules(benchmark::State& state)
{
    RuleGraphs rules;
    std::vector<RuleGraph> graphs(kGraphs);
    std::vector<HandleSlot> slots(kGraphs);
    std::vector<DirectorUpdateEntry> entries(kGraphs);
    for (int g = 0; g < kGraphs; ++g)
    {
        slots[size_t(g)].version = 2;
        slots[size_t(g)].target = &rules.nodes[size_t(g) * kNodes];
        graphs[size_t(g)].sourceSlot = &slots[size_t(g)];
        graphs[size_t(g)].sourceVersion = 2;
    }
    DirectorTimeSource source;
    long steady = 0;
    auto frame = [&] {
        source.deltaTime = kFrame;
        source.unscaledDeltaTime = kFrame;
        for (RuleGraph& graph : graphs)
            graph.frameId++;
        for (DirectorUpdateEntry& entry : entries)
            entry.source = source;
        for (int g = 0; g < kGraphs; ++g)
        {
            RuleGraph& graph = graphs[size_t(g)];
            if (graph.isEvaluating)
                continue;
            graph.isEvaluating = true;
            const double delta = entries[size_t(g)].source.DeltaFor(graph.timeUpdateMode);
            graph.lastDeltaTime = delta;
            const HandleSlot* slot = graph.sourceSlot;
            const auto* root = slot != nullptr && slot->version == (graph.sourceVersion & ~1u) ? static_cast<const RuleNode*>(slot->target) : nullptr;
            if (root != nullptr && (root->flags & kPlayableIsDestroying) == 0)
            {
                bool changed = false;
                steady += rules.Visit(g, graph.frameId, delta, changed);
                graph.sourceChanged |= changed;
            }
            graph.isEvaluating = false;
        }
        for (RuleGraph& graph : graphs)
            graph.sourceChanged = false;
        benchmark::DoNotOptimize(entries.data());
        benchmark::DoNotOptimize(graphs.data());
        rules.Clobber();
    };
    for (auto _ : state)
        frame();
    CountSteadyFrames(state, frame);
    CheckAllSteady(state, steady);
}
BENCHMARK(BM_DirectorUpdate_BaseGraphRules)->Unit(benchmark::kMicrosecond);
} // namespace
