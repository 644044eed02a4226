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
#include "Managed/Serializer/Core/GeneralTypeSerializer.h"
#include "Managed/Serializer/Core/SerializationUtility.h"

using namespace vexrt;
using namespace Parvex::Serialization;

namespace savebench
{
#define VX_MEMBERS_LevelData(F, S, M, X) \
    F(bool, isCompleted, FieldAttr::Public) \
    F(bool, allGoalsMet, FieldAttr::Public) \
    F(int32_t, bestCollected, FieldAttr::Public) \
    F(int32_t, fewestDeaths, FieldAttr::Public) \
    F(float, bestTime, FieldAttr::Public) \
    F(int32_t, bestScore, FieldAttr::Public)
class LevelData : public Object
{
    VX_CLASS(LevelData, Object, "Brellix", "LevelData", "Bench.dll", TypeAttr::Public | TypeAttr::Serializable)
};
#define VX_MEMBERS_SettingsData(F, S, M, X) \
    F(bool, showTimer, FieldAttr::Public) \
    F(bool, showDeathCounter, FieldAttr::Public) \
    F(bool, showThirdDisplay, FieldAttr::Public) \
    F(String*, bindings, FieldAttr::Public) \
    F(float, volume1, FieldAttr::Public) \
    F(float, volume2, FieldAttr::Public) \
    F(float, volume3, FieldAttr::Public) \
    F(int32_t, language, FieldAttr::Public) \
    F(bool, checkpointsOff, FieldAttr::Public)
class SettingsData : public Object
{
    VX_CLASS(SettingsData, Object, "Brellix", "SettingsData", "Bench.dll", TypeAttr::Public | TypeAttr::Serializable)
};
VX_SERIALIZABLE(LevelData)
VX_SERIALIZABLE(SettingsData)
} // namespace savebench

namespace
{
using savebench::LevelData;
using savebench::SettingsData;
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

// ---- The hand-written pair: the binary format's bytes, laid and parsed directly ----

const char16_t kLevelType[] = u"Brellix.LevelData, Bench";
const char16_t kSettingsType[] = u"Brellix.SettingsData, Bench";

struct HandWriter
{
    std::vector<uint8_t> bytes;
    void Raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void Int(int32_t v) { Raw(&v, 4); }
    void Text(const char16_t* chars, int32_t n)
    {
        bytes.push_back(1);
        Int(n);
        Raw(chars, size_t(n) * 2);
    }
    template <size_t N>
    void Name(const char16_t (&name)[N])
    {
        Text(name, int32_t(N - 1));
    }
    template <size_t N>
    void Begin(const char16_t (&type)[N])
    {
        bytes.push_back(0x02);
        bytes.push_back(0x2F);
        Int(0);
        Name(type);
        Int(0);
    }
    template <size_t N>
    void Bool(const char16_t (&name)[N], bool v)
    {
        bytes.push_back(43);
        Name(name);
        bytes.push_back(v ? 1 : 0);
    }
    template <size_t N>
    void Int32(const char16_t (&name)[N], int32_t v)
    {
        bytes.push_back(23);
        Name(name);
        Int(v);
    }
    template <size_t N>
    void Single(const char16_t (&name)[N], float v)
    {
        bytes.push_back(31);
        Name(name);
        Raw(&v, 4);
    }
    template <size_t N>
    void Str(const char16_t (&name)[N], const String* v)
    {
        if (!v)
        {
            bytes.push_back(45);
            Name(name);
            return;
        }
        bytes.push_back(39);
        Name(name);
        Text(v->Chars(), v->Length());
    }
    ArrayOf<uint8_t>* Finish()
    {
        bytes.push_back(0x05);
        auto* out = ArrayOf<uint8_t>::New(int32_t(bytes.size()));
        std::memcpy(out->Elements(), bytes.data(), bytes.size());
        bytes.clear();
        return out;
    }
};

ArrayOf<uint8_t>* HandSave(HandWriter& w, LevelData* l)
{
    w.Begin(kLevelType);
    w.Bool(u"isCompleted", l->isCompleted);
    w.Bool(u"allGoalsMet", l->allGoalsMet);
    w.Int32(u"bestCollected", l->bestCollected);
    w.Int32(u"fewestDeaths", l->fewestDeaths);
    w.Single(u"bestTime", l->bestTime);
    w.Int32(u"bestScore", l->bestScore);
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

// Parses what the hand writer lays, checking every code, name and the type; null on a mismatch.
struct HandReader
{
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    bool Need(size_t n)
    {
        ok = ok && size_t(end - p) >= n;
        return ok;
    }
    uint8_t Byte() { return Need(1) ? *p++ : 0; }
    int32_t Int()
    {
        int32_t v = 0;
        if (Need(4))
            std::memcpy(&v, p, 4), p += 4;
        return v;
    }
    template <size_t N>
    void Expect(const char16_t (&text)[N])
    {
        if (Byte() != 1 || Int() != int32_t(N - 1) || !Need((N - 1) * 2) || std::memcmp(p, text, (N - 1) * 2) != 0)
            ok = false;
        else
            p += (N - 1) * 2;
    }
    template <size_t N>
    void Entry(uint8_t code, const char16_t (&name)[N])
    {
        if (Byte() != code)
            ok = false;
        Expect(name);
    }
    template <size_t N>
    void Begin(const char16_t (&type)[N])
    {
        if (Byte() != 0x02 || Byte() != 0x2F || Int() != 0)
            ok = false;
        Expect(type);
        Int();
    }
    template <size_t N>
    bool Bool(const char16_t (&name)[N])
    {
        Entry(43, name);
        return Byte() != 0;
    }
    template <size_t N>
    int32_t Int32(const char16_t (&name)[N])
    {
        Entry(23, name);
        return Int();
    }
    template <size_t N>
    float Single(const char16_t (&name)[N])
    {
        Entry(31, name);
        float v = 0;
        if (Need(4))
            std::memcpy(&v, p, 4), p += 4;
        return v;
    }
    template <size_t N>
    String* Str(const char16_t (&name)[N])
    {
        uint8_t code = Need(1) ? *p : 0;
        if (code == 45)
        {
            Entry(45, name);
            return nullptr;
        }
        Entry(39, name);
        if (Byte() != 1)
            ok = false;
        int32_t n = Int();
        if (n < 0 || !Need(size_t(n) * 2))
            return nullptr;
        String* s = NewString(n);
        std::memcpy(s->Chars(), p, size_t(n) * 2);
        p += size_t(n) * 2;
        return s;
    }
    bool End() { return Byte() == 0x05 && ok; }
};

LevelData* HandLoadLevel(ArrayOf<uint8_t>* bytes)
{
    HandReader r{bytes->Elements(), bytes->Elements() + bytes->Length()};
    auto* l = New<LevelData>();
    r.Begin(kLevelType);
    l->isCompleted = r.Bool(u"isCompleted");
    l->allGoalsMet = r.Bool(u"allGoalsMet");
    l->bestCollected = r.Int32(u"bestCollected");
    l->fewestDeaths = r.Int32(u"fewestDeaths");
    l->bestTime = r.Single(u"bestTime");
    l->bestScore = r.Int32(u"bestScore");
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

template <class T>
ArrayOf<uint8_t>* OurSave(T* record) { return SerializationUtility::SerializeValue<T*>(record, DataFormat::Binary, nullptr); }
template <class T>
T* OurLoad(ArrayOf<uint8_t>* bytes) { return SerializationUtility::DeserializeValue<T*>(bytes, DataFormat::Binary, nullptr); }

bool Same(ArrayOf<uint8_t>* a, ArrayOf<uint8_t>* b)
{
    return a && b && a->Length() == b->Length() && std::memcmp(a->Elements(), b->Elements(), a->Length()) == 0;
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
