// A list of 10,000 level records and a dictionary of 10,000 names to numbers, each saved through
// the typed entry point and loaded back, against hand-written code laying and parsing the same
// bytes (checked equal before timing).
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include "Benchmarks/serializer/HandWrittenSaves.h"
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Managed/Serializer/Core/CompositeSerializer.h"
#include "Managed/Serializer/Core/SerializationUtility.h"

using namespace vexrt;
using namespace Parvex::Serialization;
using namespace savebench;

namespace savebench
{
using LevelList = List<LevelData*>;
using Scores = Dictionary<String*, int32_t>;
} // namespace savebench

namespace
{
constexpr int32_t kCount = 10000;
const char16_t kListType[] = u"System.Collections.Generic.List`1[[Brellix.LevelData, Bench]], mscorlib";
const char16_t kScoresType[] = u"System.Collections.Generic.Dictionary`2[[System.String, mscorlib],[System.Int32, mscorlib]], mscorlib";
const char16_t kComparerType[] = u"System.Collections.Generic.DefaultEqualityComparer`1[[System.String, mscorlib]], mscorlib";

LevelList* MakeLevels()
{
    vexrt::Initialize();
    CompileSerializer<LevelList*>();
    auto* list = LevelList::Create(kCount);
    for (int32_t i = 0; i < kCount; ++i)
    {
        auto* level = New<LevelData>();
        level->isCompleted = i % 2 == 0;
        level->bestCollected = i % 100;
        level->fewestDeaths = i % 7;
        level->bestTime = 30.5f + float(i % 50);
        level->bestScore = 10 * i;
        list->Add(level);
    }
    return list;
}

Scores* MakeScores()
{
    vexrt::Initialize();
    CompileSerializer<Scores*>();
    auto* scores = Scores::Create();
    for (int32_t i = 0; i < kCount; ++i)
        scores->Add(NewStringUTF8(("player" + std::to_string(i)).c_str()), i * 3);
    return scores;
}

void Int64(HandWriter& w, int64_t v) { w.Raw(&v, 8); }

ArrayOf<uint8_t>* HandSave(HandWriter& w, LevelList* list)
{
    w.Begin(kListType);
    w.bytes.push_back(0x06);
    Int64(w, list->get_Count());
    for (int32_t i = 0; i < list->get_Count(); ++i)
    {
        LevelData* l = list->get_Item(i);
        w.bytes.push_back(0x02);
        if (i == 0)
        {
            w.bytes.push_back(0x2F);
            w.Int(1);
            w.Name(kLevelType);
        }
        else
        {
            w.bytes.push_back(0x30);
            w.Int(1);
        }
        w.Int(i + 1);
        WriteLevelFields(w, l);
        w.bytes.push_back(0x05);
    }
    w.bytes.push_back(0x07);
    return w.Finish();
}

ArrayOf<uint8_t>* HandSave(HandWriter& w, Scores* scores)
{
    w.Begin(kScoresType);
    w.bytes.push_back(0x01);
    w.Name(u"comparer");
    w.bytes.push_back(0x2F);
    w.Int(1);
    w.Name(kComparerType);
    w.Int(1);
    w.bytes.push_back(0x05);
    w.bytes.push_back(0x06);
    Int64(w, scores->get_Count());
    for (const auto& pair : *scores)
    {
        w.bytes.push_back(0x04);
        w.bytes.push_back(0x2E);
        w.Str(u"key", pair.key);
        w.Int32(u"value", pair.value);
        w.bytes.push_back(0x05);
    }
    w.bytes.push_back(0x07);
    return w.Finish();
}

LevelList* HandLoadLevels(ArrayOf<uint8_t>* bytes)
{
    HandReader r{bytes->Elements(), bytes->Elements() + bytes->Length()};
    r.Begin(kListType);
    int64_t n = 0;
    if (r.Byte() != 0x06 || !r.Need(8))
        return nullptr;
    std::memcpy(&n, r.p, 8);
    r.p += 8;
    auto* list = LevelList::Create(int32_t(n));
    for (int64_t i = 0; i < n && r.ok; ++i)
    {
        if (r.Byte() != 0x02)
            return nullptr;
        if (i == 0)
        {
            if (r.Byte() != 0x2F || r.Int() != 1)
                return nullptr;
            r.Expect(kLevelType);
        }
        else if (r.Byte() != 0x30 || r.Int() != 1)
            return nullptr;
        r.Int();
        auto* l = New<LevelData>();
        ReadLevelFields(r, l);
        if (r.Byte() != 0x05)
            return nullptr;
        list->Add(l);
    }
    return r.Byte() == 0x07 && r.End() ? list : nullptr;
}

Scores* HandLoadScores(ArrayOf<uint8_t>* bytes)
{
    HandReader r{bytes->Elements(), bytes->Elements() + bytes->Length()};
    r.Begin(kScoresType);
    r.Entry(0x01, u"comparer");
    if (r.Byte() != 0x2F || r.Int() != 1)
        return nullptr;
    r.Expect(kComparerType);
    r.Int();
    int64_t n = 0;
    if (r.Byte() != 0x05 || r.Byte() != 0x06 || !r.Need(8))
        return nullptr;
    std::memcpy(&n, r.p, 8);
    r.p += 8;
    auto* scores = Scores::Create(int32_t(n));
    for (int64_t i = 0; i < n && r.ok; ++i)
    {
        if (r.Byte() != 0x04 || r.Byte() != 0x2E)
            return nullptr;
        String* key = r.Str(u"key");
        int32_t value = r.Int32(u"value");
        if (r.Byte() != 0x05 || !key)
            return nullptr;
        scores->Add(key, value);
    }
    return r.Byte() == 0x07 && r.End() ? scores : nullptr;
}


// Both sides must lay and read the same bytes, or the comparison means nothing.
template <class T, class HandLoad>
ArrayOf<uint8_t>* CheckedBytes(T* value, HandLoad handLoad)
{
    HandWriter w;
    ArrayOf<uint8_t>* ours = OurSave(value);
    T* back = OurLoad<T>(ours);
    T* hand = handLoad(ours);
    if (!Same(ours, HandSave(w, value)) || !back || !hand || back->get_Count() != value->get_Count() || hand->get_Count() != value->get_Count())
        std::abort();
    return ours;
}

void BM_LevelListWrite_Vx(benchmark::State& state)
{
    LevelList* levels = MakeLevels();
    CheckedBytes(levels, HandLoadLevels);
    for (auto _ : state)
        benchmark::DoNotOptimize(OurSave(levels));
}
BENCHMARK(BM_LevelListWrite_Vx)->Unit(benchmark::kMicrosecond);

void BM_LevelListWrite_Base(benchmark::State& state)
{
    LevelList* levels = MakeLevels();
    HandWriter w;
    for (auto _ : state)
        benchmark::DoNotOptimize(HandSave(w, levels));
}
BENCHMARK(BM_LevelListWrite_Base)->Unit(benchmark::kMicrosecond);

void BM_LevelListRead_Vx(benchmark::State& state)
{
    ArrayOf<uint8_t>* bytes = CheckedBytes(MakeLevels(), HandLoadLevels);
    for (auto _ : state)
        benchmark::DoNotOptimize(OurLoad<LevelList>(bytes));
}
BENCHMARK(BM_LevelListRead_Vx)->Unit(benchmark::kMicrosecond);

void BM_LevelListRead_Base(benchmark::State& state)
{
    ArrayOf<uint8_t>* bytes = CheckedBytes(MakeLevels(), HandLoadLevels);
    for (auto _ : state)
        benchmark::DoNotOptimize(HandLoadLevels(bytes));
}
BENCHMARK(BM_LevelListRead_Base)->Unit(benchmark::kMicrosecond);

void BM_ScoresWrite_Vx(benchmark::State& state)
{
    Scores* scores = MakeScores();
    CheckedBytes(scores, HandLoadScores);
    for (auto _ : state)
        benchmark::DoNotOptimize(OurSave(scores));
}
BENCHMARK(BM_ScoresWrite_Vx)->Unit(benchmark::kMicrosecond);

void BM_ScoresWrite_Base(benchmark::State& state)
{
    Scores* scores = MakeScores();
    HandWriter w;
    for (auto _ : state)
        benchmark::DoNotOptimize(HandSave(w, scores));
}
BENCHMARK(BM_ScoresWrite_Base)->Unit(benchmark::kMicrosecond);

void BM_ScoresRead_Vx(benchmark::State& state)
{
    ArrayOf<uint8_t>* bytes = CheckedBytes(MakeScores(), HandLoadScores);
    for (auto _ : state)
        benchmark::DoNotOptimize(OurLoad<Scores>(bytes));
}
BENCHMARK(BM_ScoresRead_Vx)->Unit(benchmark::kMicrosecond);

void BM_ScoresRead_Base(benchmark::State& state)
{
    ArrayOf<uint8_t>* bytes = CheckedBytes(MakeScores(), HandLoadScores);
    for (auto _ : state)
        benchmark::DoNotOptimize(HandLoadScores(bytes));
}
BENCHMARK(BM_ScoresRead_Base)->Unit(benchmark::kMicrosecond);
} // namespace
