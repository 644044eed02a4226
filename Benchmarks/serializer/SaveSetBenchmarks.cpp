// The game's save set, nine level records and one settings record, each saved to its own bytes
// through the typed entry points and loaded back, against a hand-written writer and reader of
// the same bytes (checked equal before timing). Counters: collected bytes allocated per set.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/GCInclude.h"
#include "Host/ManagedRuntime/Runtime.h"
#include "Managed/Serializer/Core/CompositeSerializer.h"
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Benchmarks/serializer/HandWrittenSaves.h"

using namespace vexrt;
using namespace Parvex::Serialization;

namespace savebench
{
VX_SERIALIZABLE(LevelData)
VX_SERIALIZABLE(SettingsData)
} // namespace savebench

namespace
{
using namespace savebench;
constexpr int kLevels = 9;

struct SaveSet
{
    LevelData* levels[kLevels];
    SettingsData* settings;
};

SaveSet MakeSet()
{
    vexrt::Initialize();
    SaveSet set{};
    for (int i = 0; i < kLevels; ++i)
    {
        auto* level = New<LevelData>();
        level->isCompleted = i % 2 == 0;
        level->allGoalsMet = i % 3 == 0;
        level->bestCollected = 10 + i;
        level->fewestDeaths = i;
        level->bestTime = 30.5f + float(i);
        level->bestScore = 1000 * (i + 1);
        set.levels[i] = level;
    }
    set.settings = New<SettingsData>();
    set.settings->bindings = NewStringUTF8("{\"jump\":\"space\",\"dash\":\"x\"}");
    set.settings->volume1 = 1.0f;
    set.settings->volume2 = 0.5f;
    set.settings->volume3 = 0.75f;
    set.settings->language = 2;
    return set;
}

ArrayOf<uint8_t>* HandSave(HandWriter& w, LevelData* l)
{
    w.Begin(kLevelType);
    WriteLevelFields(w, l);
    return w.Finish();
}

ArrayOf<uint8_t>* HandSave(HandWriter& w, SettingsData* s)
{
    w.Begin(kSettingsType);
    w.Bool(u"showTimer", s->showTimer);
    w.Bool(u"showDeathCounter", s->showDeathCounter);
    w.Bool(u"showThirdDisplay", s->showThirdDisplay);
    w.Str(u"bindings", s->bindings);
    w.Single(u"volume1", s->volume1);
    w.Single(u"volume2", s->volume2);
    w.Single(u"volume3", s->volume3);
    w.Int32(u"language", s->language);
    w.Bool(u"checkpointsOff", s->checkpointsOff);
    return w.Finish();
}

LevelData* HandLoadLevel(ArrayOf<uint8_t>* bytes)
{
    HandReader r{bytes->Elements(), bytes->Elements() + bytes->Length()};
    auto* l = New<LevelData>();
    r.Begin(kLevelType);
    ReadLevelFields(r, l);
    return r.End() ? l : nullptr;
}

SettingsData* HandLoadSettings(ArrayOf<uint8_t>* bytes)
{
    HandReader r{bytes->Elements(), bytes->Elements() + bytes->Length()};
    auto* s = New<SettingsData>();
    r.Begin(kSettingsType);
    s->showTimer = r.Bool(u"showTimer");
    s->showDeathCounter = r.Bool(u"showDeathCounter");
    s->showThirdDisplay = r.Bool(u"showThirdDisplay");
    s->bindings = r.Str(u"bindings");
    s->volume1 = r.Single(u"volume1");
    s->volume2 = r.Single(u"volume2");
    s->volume3 = r.Single(u"volume3");
    s->language = r.Int32(u"language");
    s->checkpointsOff = r.Bool(u"checkpointsOff");
    return r.End() ? s : nullptr;
}


// Both sides must lay and read the same bytes, or the comparison means nothing.
void CheckSameBytes(const SaveSet& set)
{
    HandWriter w;
    for (LevelData* level : set.levels)
    {
        ArrayOf<uint8_t>* ours = OurSave(level);
        if (!Same(ours, HandSave(w, level)) || !HandLoadLevel(ours) || OurLoad<LevelData>(ours)->bestScore != level->bestScore)
            std::abort();
    }
    ArrayOf<uint8_t>* ours = OurSave(set.settings);
    if (!Same(ours, HandSave(w, set.settings)) || !HandLoadSettings(ours) || OurLoad<SettingsData>(ours)->language != set.settings->language)
        std::abort();
}

void CountAllocations(benchmark::State& state, size_t before)
{
    state.counters["gc_bytes_per_set"] = benchmark::Counter(double(GC_get_total_bytes() - before) / double(state.iterations()));
}

void BM_SaveSetWrite_Vx(benchmark::State& state)
{
    SaveSet set = MakeSet();
    CheckSameBytes(set);
    size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        for (LevelData* level : set.levels)
            benchmark::DoNotOptimize(OurSave(level));
        benchmark::DoNotOptimize(OurSave(set.settings));
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_SaveSetWrite_Vx);

void BM_SaveSetWrite_Base(benchmark::State& state)
{
    SaveSet set = MakeSet();
    HandWriter w;
    size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        for (LevelData* level : set.levels)
            benchmark::DoNotOptimize(HandSave(w, level));
        benchmark::DoNotOptimize(HandSave(w, set.settings));
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_SaveSetWrite_Base);

struct SavedSet
{
    ArrayOf<uint8_t>* levels[kLevels];
    ArrayOf<uint8_t>* settings;
};
SavedSet SaveAll(const SaveSet& set)
{
    SavedSet saved{};
    for (int i = 0; i < kLevels; ++i)
        saved.levels[i] = OurSave(set.levels[i]);
    saved.settings = OurSave(set.settings);
    return saved;
}

void BM_SaveSetRead_Vx(benchmark::State& state)
{
    SaveSet set = MakeSet();
    CheckSameBytes(set);
    SavedSet saved = SaveAll(set);
    size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        for (ArrayOf<uint8_t>* bytes : saved.levels)
            benchmark::DoNotOptimize(OurLoad<LevelData>(bytes));
        benchmark::DoNotOptimize(OurLoad<SettingsData>(saved.settings));
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_SaveSetRead_Vx);

void BM_SaveSetRead_Base(benchmark::State& state)
{
    SaveSet set = MakeSet();
    SavedSet saved = SaveAll(set);
    size_t before = GC_get_total_bytes();
    for (auto _ : state)
    {
        for (ArrayOf<uint8_t>* bytes : saved.levels)
            benchmark::DoNotOptimize(HandLoadLevel(bytes));
        benchmark::DoNotOptimize(HandLoadSettings(saved.settings));
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_SaveSetRead_Base);
} // namespace
