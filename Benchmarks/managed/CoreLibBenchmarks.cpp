// Core-library dictionary lookups and composite formatting against the standard library.
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Host/ManagedRuntime/CoreLib/Number.h"
#include "Host/ManagedRuntime/Handles.h"
#include "Host/ManagedRuntime/Runtime.h"

using namespace vexrt;

namespace
{
constexpr int32_t kEntries = 1000;

void BM_DictIntLookup_Vx(benchmark::State& state)
{
    vexrt::Initialize();
    auto* d = Dictionary<int32_t, int32_t>::Create();
    for (int32_t i = 0; i < kEntries; ++i)
        d->Add(i * 7, i);
    int32_t key = 0;
    for (auto _ : state)
    {
        int32_t v = 0;
        benchmark::DoNotOptimize(d->TryGetValue(key, v));
        benchmark::DoNotOptimize(v);
        key = key + 7 < kEntries * 7 ? key + 7 : 0;
    }
}
BENCHMARK(BM_DictIntLookup_Vx);

template <typename Map>
void BM_DictIntLookup_BaseWith(benchmark::State& state)
{
    Map d;
    for (int32_t i = 0; i < kEntries; ++i)
        d.emplace(i * 7, i);
    int32_t key = 0;
    for (auto _ : state)
    {
        auto it = d.find(key);
        benchmark::DoNotOptimize(it);
        key = key + 7 < kEntries * 7 ? key + 7 : 0;
    }
}
void BM_DictIntLookup_Base(benchmark::State& state) { BM_DictIntLookup_BaseWith<std::unordered_map<int32_t, int32_t>>(state); }
// The strongest rival: a flat open-addressing table.
void BM_DictIntLookup_Rival(benchmark::State& state) { BM_DictIntLookup_BaseWith<absl::flat_hash_map<int32_t, int32_t>>(state); }
BENCHMARK(BM_DictIntLookup_Base);
BENCHMARK(BM_DictIntLookup_Rival);

// Keys are looked up through separate but equal strings, as parsed names would be.
void BM_DictStringLookup_Vx(benchmark::State& state)
{
    vexrt::Initialize();
    auto* d = Dictionary<String*, int32_t>::Create();
    auto* probes = ArrayOf<String*>::New(kEntries);
    Handle<ArrayOf<String*>> keep(probes);
    for (int32_t i = 0; i < kEntries; ++i)
    {
        std::string name = "entity_" + std::to_string(i);
        d->Add(NewStringUTF8(name.c_str()), i);
        probes->Elements()[i] = NewStringUTF8(name.c_str());
    }
    int32_t i = 0;
    for (auto _ : state)
    {
        int32_t v = 0;
        benchmark::DoNotOptimize(d->TryGetValue(probes->Elements()[i], v));
        benchmark::DoNotOptimize(v);
        i = i + 1 < kEntries ? i + 1 : 0;
    }
}
BENCHMARK(BM_DictStringLookup_Vx);

template <typename Map>
void BM_DictStringLookup_BaseWith(benchmark::State& state)
{
    Map d;
    std::vector<std::u16string> probes;
    for (int32_t i = 0; i < kEntries; ++i)
    {
        std::string name = "entity_" + std::to_string(i);
        d.emplace(std::u16string(name.begin(), name.end()), i);
        probes.emplace_back(name.begin(), name.end());
    }
    int32_t i = 0;
    for (auto _ : state)
    {
        auto it = d.find(probes[size_t(i)]);
        benchmark::DoNotOptimize(it);
        i = i + 1 < kEntries ? i + 1 : 0;
    }
}
void BM_DictStringLookup_Base(benchmark::State& state) { BM_DictStringLookup_BaseWith<std::unordered_map<std::u16string, int32_t>>(state); }
// The strongest rival: a flat open-addressing table.
void BM_DictStringLookup_Rival(benchmark::State& state) { BM_DictStringLookup_BaseWith<absl::flat_hash_map<std::u16string, int32_t>>(state); }
BENCHMARK(BM_DictStringLookup_Base);
BENCHMARK(BM_DictStringLookup_Rival);

void BM_FormatThreeArgs_Vx(benchmark::State& state)
{
    vexrt::Initialize();
    String* format = NewStringUTF8("Player {0} scored {1} points in {2:F2} s");
    Handle<String> keep(format);
    String* name = NewStringUTF8("Ada");
    Handle<String> keepName(name);
    int32_t score = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(String::Format(format, name, score, 12.5));
        ++score;
    }
}
BENCHMARK(BM_FormatThreeArgs_Vx);

void BM_FormatThreeArgs_Base(benchmark::State& state)
{
    char buffer[128];
    int32_t score = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(std::snprintf(buffer, sizeof(buffer), "Player %s scored %d points in %.2f s", "Ada", score, 12.5));
        benchmark::ClobberMemory();
        ++score;
    }
}
BENCHMARK(BM_FormatThreeArgs_Base);
} // namespace
