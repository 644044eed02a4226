// Binding 10,000 sprites to a 10,000-entry atlas: each sprite's render-data key is looked up
// and the entry's eight fields copied into the sprite's render data. The atlas's map against
// std::unordered_map over the same keys, hash and values.
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>
#include <unordered_map>
#include <vector>
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
constexpr int kCount = 10000;

struct KeyEqual
{
    bool operator()(const SpriteRenderDataKey& a, const SpriteRenderDataKey& b) const { return a == b; }
};

// Keys like the data tool's: hashed GUIDs, the 64-bit part 0.
const std::vector<SpriteRenderDataKey>& Keys()
{
    // The maps allocate through the memory manager: set it up as the player does.
    static const bool ready = [] {
        RecordMainThread();
        GetMemoryManager().InitializeMainThread();
        return true;
    }();
    (void)ready;
    static const std::vector<SpriteRenderDataKey> keys = [] {
        std::vector<SpriteRenderDataKey> k(kCount);
        uint32_t state = 0x12345678u;
        for (SpriteRenderDataKey& key : k)
            for (uint32_t& word : key.first.data)
                word = state = state * 1664525u + 1013904223u;
        return k;
    }();
    return keys;
}

SpriteAtlasData DataFor(int i)
{
    SpriteAtlasData data;
    data.textureRect = Rectf{float(i % 100), float(i / 100), 32, 32};
    data.uvTransform = Vector4f(32, float(i), 32, float(i));
    return data;
}

// The order sprites bind in: the order they load, not the atlas's.
std::vector<int> BindOrder()
{
    std::vector<int> order(kCount);
    for (int i = 0; i < kCount; ++i)
        order[i] = int((uint64_t(i) * 7919u) % kCount);
    return order;
}

void AtlasMap(benchmark::State& state)
{
    Keys();
    SpriteAtlas::RenderDataMap map(kMemSpriteAtlas);
    for (int i = 0; i < kCount; ++i)
        map.insert(Keys()[i], DataFor(i));
    const std::vector<int> order = BindOrder();
    std::vector<SpriteAtlasData> bound(kCount);
    for (auto _ : state)
    {
        for (int i : order)
        {
            SpriteAtlas::RenderDataMap::const_iterator it = map.find(Keys()[i]);
            if (it != map.end())
                bound[i] = it->second;
        }
        benchmark::DoNotOptimize(bound.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(AtlasMap);

template <typename Map>
void StdUnorderedMapWith(benchmark::State& state)
{
    Map map;
    for (int i = 0; i < kCount; ++i)
        map.emplace(Keys()[i], DataFor(i));
    const std::vector<int> order = BindOrder();
    std::vector<SpriteAtlasData> bound(kCount);
    for (auto _ : state)
    {
        for (int i : order)
        {
            auto it = map.find(Keys()[i]);
            if (it != map.end())
                bound[i] = it->second;
        }
        benchmark::DoNotOptimize(bound.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
void StdUnorderedMap(benchmark::State& state) { StdUnorderedMapWith<std::unordered_map<SpriteRenderDataKey, SpriteAtlasData, SpriteRenderDataKeyHash, KeyEqual>>(state); }
// The strongest rival: a flat open-addressing table.
void FlatHashMap(benchmark::State& state) { StdUnorderedMapWith<absl::flat_hash_map<SpriteRenderDataKey, SpriteAtlasData, SpriteRenderDataKeyHash, KeyEqual>>(state); }
BENCHMARK(StdUnorderedMap);
BENCHMARK(FlatHashMap);
} // namespace
