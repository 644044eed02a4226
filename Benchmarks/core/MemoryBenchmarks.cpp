// The memory manager's routed allocation and the thread temp stack against the system heap, and
// against the strongest rivals: mimalloc for the heap, a bump arena for the temp stack.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory_resource>
#include <dlfcn.h>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
constexpr int kBatch = 64;

// The benchmark main runs on the process's first thread; set it up as the runtime does.
void EnsureMainThread()
{
    static bool ready = [] {
        RecordMainThread();
        GetMemoryManager().InitializeMainThread();
        return true;
    }();
    (void)ready;
}

// Block sizes 16-256, spread the same way for both sides.
struct SmallSizes
{
    size_t size[kBatch];
    SmallSizes()
    {
        uint32_t x = 12345;
        for (size_t& s : size)
        {
            x = x * 1103515245u + 12345u;
            s = 16 + (x >> 8) % 241;
        }
    }
};
const SmallSizes kSmall;

// Nested scratch buffers as temp code uses them: up to 2 KB, freed newest first.
constexpr size_t kScratch[4] = {64, 512, 2048, 128};

// Runs on the process's first thread before a benchmark's threads start.
void MainThreadSetup(const benchmark::State&) { EnsureMainThread(); }

void BM_MemAllocFreeBatch_Vx(benchmark::State& state)
{
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = MemAlloc(kSmall.size[i], kMemString, 16, __FILE__, __LINE__);
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i)
            MemFree(blocks[i], kMemString);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
// Alone, and on eight threads at once allocating and freeing the same sizes.
constexpr int kThreads = 8;
BENCHMARK(BM_MemAllocFreeBatch_Vx)->Setup(MainThreadSetup);
BENCHMARK(BM_MemAllocFreeBatch_Vx)->Setup(MainThreadSetup)->Threads(kThreads)->UseRealTime();

struct SystemHeap
{
    static void* Alloc(size_t size) { return malloc(size); }
    static void Free(void* p) { free(p); }
};
// Loaded privately: linked, the library would take over malloc for the whole process, the
// baselines' and the engine's included.
struct Mimalloc
{
    using AllocFunction = void* (*)(size_t);
    using FreeFunction = void (*)(void*);
    struct Functions
    {
        AllocFunction alloc = nullptr;
        FreeFunction free = nullptr;
    };
    static const Functions& Loaded()
    {
        static const Functions functions = [] {
            Functions f;
            if (void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL))
            {
                f.alloc = reinterpret_cast<AllocFunction>(dlsym(library, "mi_malloc"));
                f.free = reinterpret_cast<FreeFunction>(dlsym(library, "mi_free"));
            }
            return f;
        }();
        return functions;
    }
    static bool Available() { return Loaded().alloc && Loaded().free; }
    static void* Alloc(size_t size) { return Loaded().alloc(size); }
    static void Free(void* p) { Loaded().free(p); }
};

// A rival's run, or its skip when the library is not there.
template <void (*Run)(benchmark::State&)>
void WithMimalloc(benchmark::State& state)
{
    if (!Mimalloc::Available())
        return state.SkipWithError("libmimalloc.so.2 not found");
    Run(state);
}

template <typename Heap>
void AllocFreeBatch(benchmark::State& state)
{
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = Heap::Alloc(kSmall.size[i]);
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i)
            Heap::Free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
void BM_MemAllocFreeBatch_Base(benchmark::State& state) { AllocFreeBatch<SystemHeap>(state); }
void BM_MemAllocFreeBatch_Rival(benchmark::State& state) { WithMimalloc<AllocFreeBatch<Mimalloc>>(state); }
BENCHMARK(BM_MemAllocFreeBatch_Rival);
BENCHMARK(BM_MemAllocFreeBatch_Rival)->Threads(kThreads)->UseRealTime();
BENCHMARK(BM_MemAllocFreeBatch_Base);
BENCHMARK(BM_MemAllocFreeBatch_Base)->Threads(kThreads)->UseRealTime();

void BM_MemAllocFreeEach_Vx(benchmark::State& state)
{
    EnsureMainThread();
    // A live population keeps the page table's upper levels in place, as in a running engine.
    void* population[kBatch];
    for (int i = 0; i < kBatch; ++i)
        population[i] = MemAlloc(kSmall.size[i], kMemString, 16, __FILE__, __LINE__);
    int i = 0;
    for (auto _ : state)
    {
        void* p = MemAlloc(kSmall.size[i], kMemString, 16, __FILE__, __LINE__);
        benchmark::DoNotOptimize(p);
        MemFree(p, kMemString);
        i = (i + 1) % kBatch;
    }
    for (void* p : population)
        MemFree(p, kMemString);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemAllocFreeEach_Vx);

template <typename Heap>
void AllocFreeEach(benchmark::State& state)
{
    void* population[kBatch];
    for (int i = 0; i < kBatch; ++i)
        population[i] = Heap::Alloc(kSmall.size[i]);
    int i = 0;
    for (auto _ : state)
    {
        void* p = Heap::Alloc(kSmall.size[i]);
        benchmark::DoNotOptimize(p);
        Heap::Free(p);
        i = (i + 1) % kBatch;
    }
    for (void* p : population)
        Heap::Free(p);
    state.SetItemsProcessed(state.iterations());
}
void BM_MemAllocFreeEach_Base(benchmark::State& state) { AllocFreeEach<SystemHeap>(state); }
void BM_MemAllocFreeEach_Rival(benchmark::State& state) { WithMimalloc<AllocFreeEach<Mimalloc>>(state); }
BENCHMARK(BM_MemAllocFreeEach_Rival);
BENCHMARK(BM_MemAllocFreeEach_Base);

void BM_MemTempAlloc_Vx(benchmark::State& state)
{
    EnsureMainThread();
    void* blocks[4];
    for (auto _ : state)
    {
        for (int i = 0; i < 4; ++i)
            blocks[i] = MemAlloc(kScratch[i], kMemTempAlloc, 16, __FILE__, __LINE__);
        benchmark::DoNotOptimize(blocks);
        for (int i = 3; i >= 0; --i)
            MemFree(blocks[i], kMemTempAlloc);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_MemTempAlloc_Vx);

void BM_MemTempAlloc_Base(benchmark::State& state)
{
    void* blocks[4];
    for (auto _ : state)
    {
        for (int i = 0; i < 4; ++i)
            blocks[i] = malloc(kScratch[i]);
        benchmark::DoNotOptimize(blocks);
        for (int i = 3; i >= 0; --i)
            free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_MemTempAlloc_Base);

// A bump arena over a buffer of its own: each block is a pointer step, and freeing them all is
// one reset, the least a scratch allocator can do.
void BM_MemTempAlloc_Rival(benchmark::State& state)
{
    alignas(16) static char buffer[8192];
    std::pmr::monotonic_buffer_resource arena(buffer, sizeof(buffer), std::pmr::null_memory_resource());
    void* blocks[4];
    for (auto _ : state)
    {
        for (int i = 0; i < 4; ++i)
            blocks[i] = arena.allocate(kScratch[i], 16);
        benchmark::DoNotOptimize(blocks);
        arena.release();
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_MemTempAlloc_Rival);
}
