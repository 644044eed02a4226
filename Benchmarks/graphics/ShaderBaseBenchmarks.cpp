// Property-name lookup and property-sheet access against the standard hash maps that would
// otherwise do the job, side by side over the same names and values.
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>
#include <string>
#include <unordered_map>
#include <vector>
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
const std::vector<std::string>& Names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        const char* const common[] = {"_MainTex", "_Color", "_BumpMap", "_Cutoff", "_Glossiness", "_Metallic", "_EmissionColor", "_DetailAlbedoMap"};
        for (int i = 0; i < 64; ++i)
            result.push_back(std::string(common[i % 8]) + (i < 8 ? "" : std::to_string(i)));
        return result;
    }();
    return names;
}

void StartRegistry()
{
    static const bool started = [] {
        InitializeFastPropertyNames();
        for (const std::string& name : Names())
            ResolveFastPropertyName(name.c_str());
        return true;
    }();
    (void)started;
}

void BM_PropertyNameLookup_Vx(benchmark::State& state)
{
    StartRegistry();
    const std::vector<std::string>& names = Names();
    size_t i = 0;
    for (auto _ : state)
    {
        FastPropertyName id;
        id.Init(names[i].c_str());
        benchmark::DoNotOptimize(id.index);
        i = (i + 1) & 63;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PropertyNameLookup_Vx);

template <typename Map>
void BM_PropertyNameLookup_BaseWith(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    Map map;
    for (size_t n = 0; n < names.size(); ++n)
        map.emplace(names[n], int(n));
    size_t i = 0;
    for (auto _ : state)
    {
        auto found = map.find(names[i]);
        benchmark::DoNotOptimize(found->second);
        i = (i + 1) & 63;
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_PropertyNameLookup_Base(benchmark::State& state) { BM_PropertyNameLookup_BaseWith<std::unordered_map<std::string, int>>(state); }
// The strongest rival: a flat open-addressing table.
void BM_PropertyNameLookup_Rival(benchmark::State& state) { BM_PropertyNameLookup_BaseWith<absl::flat_hash_map<std::string, int>>(state); }
BENCHMARK(BM_PropertyNameLookup_Base);
BENCHMARK(BM_PropertyNameLookup_Rival);

constexpr int kSheetProperties = 16;

// The values each side stores, one per property.
const std::vector<Vector4f>& Values()
{
    static const std::vector<Vector4f> values = [] {
        std::vector<Vector4f> result;
        for (int n = 0; n < kSheetProperties; ++n)
            result.push_back(Vector4f(float(n), 1, 2, 3));
        return result;
    }();
    return values;
}

void BM_SheetSetVectorThenFind_Vx(benchmark::State& state)
{
    StartRegistry();
    ShaderPropertySheet sheet(kMemShader);
    FastPropertyName ids[kSheetProperties];
    for (int n = 0; n < kSheetProperties; ++n)
    {
        ids[n] = ResolveFastPropertyName(Names()[size_t(n)].c_str());
        sheet.SetVector(ids[n], Vector4f(float(n), 0, 0, 1), 0);
    }
    const std::vector<Vector4f>& values = Values();
    int i = 0;
    for (auto _ : state)
    {
        sheet.SetVector(ids[i], values[size_t(i)], 0);
        benchmark::DoNotOptimize(sheet.FindVectorPropertyOffset(ids[i]));
        i = (i + 1) & (kSheetProperties - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SheetSetVectorThenFind_Vx);

template <typename Map>
void BM_SheetSetVectorThenFind_BaseWith(benchmark::State& state)
{
    StartRegistry();
    Map map;
    FastPropertyName ids[kSheetProperties];
    for (int n = 0; n < kSheetProperties; ++n)
    {
        ids[n] = ResolveFastPropertyName(Names()[size_t(n)].c_str());
        map[ids[n].index] = Vector4f(float(n), 0, 0, 1);
    }
    const std::vector<Vector4f>& values = Values();
    int i = 0;
    for (auto _ : state)
    {
        map[ids[i].index] = values[size_t(i)];
        auto found = map.find(ids[i].index);
        benchmark::DoNotOptimize(&found->second);
        i = (i + 1) & (kSheetProperties - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_SheetSetVectorThenFind_Base(benchmark::State& state) { BM_SheetSetVectorThenFind_BaseWith<std::unordered_map<int, Vector4f>>(state); }
// The strongest rival: a flat open-addressing table.
void BM_SheetSetVectorThenFind_Rival(benchmark::State& state) { BM_SheetSetVectorThenFind_BaseWith<absl::flat_hash_map<int, Vector4f>>(state); }
BENCHMARK(BM_SheetSetVectorThenFind_Base);
BENCHMARK(BM_SheetSetVectorThenFind_Rival);
} // namespace
