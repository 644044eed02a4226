// Vertex declaration hits from 8 threads: the lock-free double cache against a standard hash
// map behind a mutex, and against the strongest rival, a general-purpose concurrent map.
#include <benchmark/benchmark.h>
#include <tbb/concurrent_hash_map.h>
#include <mutex>
#include <unordered_map>
#include <vector>
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

namespace
{
enum
{
    kLayouts = 1000
};

VertexChannelsInfo Layout(int n)
{
    VertexChannelsInfo layout;
    layout.channels[0] = {0, 0, 0, 3};
    layout.channels[1] = {0, uint8_t(n & 0xFF), 0, 1};
    layout.channels[2] = {1, uint8_t(n >> 8), 0, 2};
    return layout;
}

const std::vector<VertexChannelsInfo>& Layouts()
{
    static const std::vector<VertexChannelsInfo> layouts = [] {
        std::vector<VertexChannelsInfo> all;
        for (int i = 0; i < kLayouts; ++i)
            all.push_back(Layout(i));
        return all;
    }();
    return layouts;
}

class BenchCache : public VertexDeclarationCache
{
public:
    BenchCache() : VertexDeclarationCache(kGfxThreadingModeThreaded)
    {
        for (const VertexChannelsInfo& l : Layouts())
            GetVertexDeclaration(l);
    }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& layout) override { return new VertexDeclaration(layout); }
    void DestroyVertexDeclaration(VertexDeclaration* d) override { delete d; }
};

void BM_GetVertexDeclaration_Vx(benchmark::State& state)
{
    static BenchCache cache; // filled once; the declarations live for the process
    const std::vector<VertexChannelsInfo>& layouts = Layouts();
    size_t i = size_t(state.thread_index()) * 97;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cache.GetVertexDeclaration(layouts[i % kLayouts]));
        ++i;
    }
}
BENCHMARK(BM_GetVertexDeclaration_Vx)->Threads(8)->UseRealTime();

void BM_GetVertexDeclaration_Base(benchmark::State& state)
{
    static std::mutex mutex;
    static std::unordered_map<VertexChannelsInfo, VertexDeclaration*, VertexChannelsInfoHash, VertexChannelsInfoEqual> map = [] {
        std::unordered_map<VertexChannelsInfo, VertexDeclaration*, VertexChannelsInfoHash, VertexChannelsInfoEqual> m;
        for (const VertexChannelsInfo& l : Layouts())
            m[l] = new VertexDeclaration(l);
        return m;
    }();
    const std::vector<VertexChannelsInfo>& layouts = Layouts();
    size_t i = size_t(state.thread_index()) * 97;
    for (auto _ : state)
    {
        std::lock_guard<std::mutex> lock(mutex);
        benchmark::DoNotOptimize(map.find(layouts[i % kLayouts])->second);
        ++i;
    }
}
BENCHMARK(BM_GetVertexDeclaration_Base)->Threads(8)->UseRealTime();

struct LayoutHashCompare
{
    static size_t hash(const VertexChannelsInfo& l) { return VertexChannelsInfoHash()(l); }
    static bool equal(const VertexChannelsInfo& a, const VertexChannelsInfo& b) { return VertexChannelsInfoEqual()(a, b); }
};
void BM_GetVertexDeclaration_Rival(benchmark::State& state)
{
    using Map = tbb::concurrent_hash_map<VertexChannelsInfo, VertexDeclaration*, LayoutHashCompare>;
    static Map map = [] {
        Map m;
        for (const VertexChannelsInfo& l : Layouts())
            m.insert({l, new VertexDeclaration(l)});
        return m;
    }();
    const std::vector<VertexChannelsInfo>& layouts = Layouts();
    size_t i = size_t(state.thread_index()) * 97;
    for (auto _ : state)
    {
        Map::const_accessor hit;
        map.find(hit, layouts[i % kLayouts]);
        benchmark::DoNotOptimize(hit->second);
        ++i;
    }
}
BENCHMARK(BM_GetVertexDeclaration_Rival)->Threads(8)->UseRealTime();
} // namespace
