// Instance-ID lookup and object create/destroy against the standard containers.
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
class BenchThing : public EditorExtension
{
    VX_DECLARE_OBJECT(BenchThing, EditorExtension)
public:
    BenchThing(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
};
}
VX_IMPLEMENT_OBJECT_OWN_RECORD(BenchThing, "BenchThing", 900100, kTypeFlagsNone);

namespace
{
constexpr int kLiveObjects = 100000;

void StartObjectModel()
{
    static bool started = [] {
        InitializeObjectModel();
        AssignTypeIndices();
        return true;
    }();
    (void)started;
}

// 100k live objects and their IDs in a shuffled lookup order.
struct LiveObjects
{
    std::vector<Object*> objects;
    std::vector<int32_t> lookupOrder;

    LiveObjects()
    {
        StartObjectModel();
        for (int i = 0; i < kLiveObjects; ++i)
            objects.push_back(CreateObjectFromCode<BenchThing>());
        for (Object* o : objects)
            lookupOrder.push_back(o->GetInstanceID());
        std::shuffle(lookupOrder.begin(), lookupOrder.end(), std::mt19937(1234));
    }
};

LiveObjects& GetLiveObjects()
{
    static LiveObjects live;
    return live;
}

void BM_IDToPointer_Vx(benchmark::State& state)
{
    LiveObjects& live = GetLiveObjects();
    size_t i = 0;
    for (auto _ : state)
    {
        Object* o = Object::IDToPointer(live.lookupOrder[i]);
        benchmark::DoNotOptimize(o);
        if (++i == live.lookupOrder.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IDToPointer_Vx);

template <typename Map>
void BM_IDToPointer_BaseWith(benchmark::State& state)
{
    LiveObjects& live = GetLiveObjects();
    Map map;
    map.reserve(65536);
    for (Object* o : live.objects)
        map.emplace(o->GetInstanceID(), o);
    size_t i = 0;
    for (auto _ : state)
    {
        auto it = map.find(live.lookupOrder[i]);
        Object* o = it != map.end() ? it->second : nullptr;
        benchmark::DoNotOptimize(o);
        if (++i == live.lookupOrder.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_IDToPointer_Base(benchmark::State& state) { BM_IDToPointer_BaseWith<std::unordered_map<int, Object*>>(state); }
// The strongest rival: a flat open-addressing table.
void BM_IDToPointer_Rival(benchmark::State& state) { BM_IDToPointer_BaseWith<absl::flat_hash_map<int, Object*>>(state); }
BENCHMARK(BM_IDToPointer_Base);
BENCHMARK(BM_IDToPointer_Rival);

// Each lookup's key depends on the previous result, as when a found object
// leads to the next ID: latency instead of the overlapped misses above.
template <class Find>
void RunChainedLookups(benchmark::State& state, const std::vector<int32_t>& order, Find find)
{
    size_t i = 0;
    for (auto _ : state)
    {
        Object* o = find(order[i]);
        benchmark::DoNotOptimize(o);
        i += 1 + size_t(o == nullptr);
        if (i >= order.size())
            i -= order.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_IDToPointerChained_Vx(benchmark::State& state)
{
    LiveObjects& live = GetLiveObjects();
    RunChainedLookups(state, live.lookupOrder, [](int32_t id) { return Object::IDToPointer(id); });
}
BENCHMARK(BM_IDToPointerChained_Vx);

template <typename Map>
void BM_IDToPointerChained_BaseWith(benchmark::State& state)
{
    LiveObjects& live = GetLiveObjects();
    Map map;
    map.reserve(65536);
    for (Object* o : live.objects)
        map.emplace(o->GetInstanceID(), o);
    RunChainedLookups(state, live.lookupOrder, [&map](int32_t id) {
        auto it = map.find(id);
        return it != map.end() ? it->second : nullptr;
    });
}
void BM_IDToPointerChained_Base(benchmark::State& state) { BM_IDToPointerChained_BaseWith<std::unordered_map<int, Object*>>(state); }
// The strongest rival: a flat open-addressing table.
void BM_IDToPointerChained_Rival(benchmark::State& state) { BM_IDToPointerChained_BaseWith<absl::flat_hash_map<int, Object*>>(state); }
BENCHMARK(BM_IDToPointerChained_Base);
BENCHMARK(BM_IDToPointerChained_Rival);

// Create, register, reset, init and destroy one object, with 100k others alive.
void BM_CreateDestroy_Vx(benchmark::State& state)
{
    GetLiveObjects();
    for (auto _ : state)
    {
        BenchThing* o = CreateObjectFromCode<BenchThing>();
        benchmark::DoNotOptimize(o);
        DeleteObjectInternal(o);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateDestroy_Vx);

// The registry's work done with the standard library: the global heap, a recursive
// mutex, an atomic ID counter, a map from ID to object and a set of objects per class.
struct StandardRegistry
{
    std::recursive_mutex mutex;
    std::atomic<int64_t> counter{-2000000000};
    std::unordered_map<int32_t, Object*> idToObject;
    std::vector<std::unordered_set<Object*>> byType = std::vector<std::unordered_set<Object*>>(kMaxRuntimeTypeCount);
};

void BM_CreateDestroy_Base(benchmark::State& state)
{
    LiveObjects& live = GetLiveObjects();
    StandardRegistry registry;
    registry.idToObject.reserve(65536);
    for (Object* o : live.objects)
    {
        registry.idToObject.emplace(o->GetInstanceID(), o);
        registry.byType[o->GetRuntimeTypeIndex()].insert(o);
    }
    for (auto _ : state)
    {
        Object* o = new BenchThing(kMemBaseObject, CreationMode::Default);
        int32_t id;
        uint32_t type;
        {
            std::lock_guard<std::recursive_mutex> lock(registry.mutex);
            id = int32_t(registry.counter.fetch_sub(2, std::memory_order_relaxed) - 2);
            type = o->GetRuntimeType()->runtimeTypeIndex;
            registry.idToObject.emplace(id, o);
            registry.byType[type].insert(o);
        }
        o->ResetToDefaults();
        o->InitAfterLoad(kInitAfterLoadDefault);
        benchmark::DoNotOptimize(o);
        {
            std::lock_guard<std::recursive_mutex> lock(registry.mutex);
            auto it = registry.idToObject.find(id);
            if (it != registry.idToObject.end() && it->second == o)
                registry.idToObject.erase(it);
            registry.byType[type].erase(o);
            o->CleanupBeforeDestroy();
            delete o;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateDestroy_Base);
}
