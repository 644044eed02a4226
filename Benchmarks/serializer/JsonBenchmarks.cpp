// The save set (nine level records and one settings record) and a list of 10,000 level records
// in the serializer's JSON form, through the typed entry points, against RapidJSON's writer
// producing the same text (checked equal before timing) and its reader parsing it back into
// the same records. The "Like" baselines add to RapidJSON's reader the work every read of ours
// must do that the plain handler skips: a pooled context for each text, each record kept under
// its id for the references, and each type entry bound by name through the default binder (the
// last names bound answered at once, as ours does) or found by its id.
#include <benchmark/benchmark.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Benchmarks/serializer/HandWrittenSaves.h"
#include "Managed/Serializer/Core/CompositeSerializer.h"
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Managed/Serializer/Config/TypeBinder.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

using namespace vexrt;
using namespace Parvex::Serialization;
using namespace savebench;

namespace savebench
{
using JsonLevelList = List<LevelData*>;
} // namespace savebench

namespace
{
constexpr int32_t kCount = 10000;
constexpr int kLevels = 9;
const char kLevelName[] = "Brellix.LevelData, Bench";
const char kListName[] = "System.Collections.Generic.List`1[[Brellix.LevelData, Bench]], mscorlib";
const char kSettingsName[] = "Brellix.SettingsData, Bench";

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

template <class T>
ArrayOf<uint8_t>* OurJson(T* value)
{
    return SerializationUtility::SerializeValue<T*>(value, DataFormat::Json, nullptr);
}
template <class T>
T* OurJsonLoad(ArrayOf<uint8_t>* text)
{
    return SerializationUtility::DeserializeValue<T*>(text, DataFormat::Json, nullptr);
}

LevelData* MakeLevel(int32_t i)
{
    auto* level = New<LevelData>();
    level->isCompleted = i % 2 == 0;
    level->allGoalsMet = i % 3 == 0;
    level->bestCollected = i % 100;
    level->fewestDeaths = i % 7;
    level->bestTime = 30.5f + float(i % 50);
    level->bestScore = 10 * i;
    return level;
}

JsonLevelList* MakeLevels()
{
    vexrt::Initialize();
    CompileSerializer<JsonLevelList*>();
    auto* list = JsonLevelList::Create(kCount);
    for (int32_t i = 0; i < kCount; ++i)
        list->Add(MakeLevel(i));
    return list;
}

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
        set.levels[i] = MakeLevel(i);
    set.settings = New<SettingsData>();
    set.settings->bindings = NewStringUTF8("{\"jump\":\"space\",\"dash\":\"x\"}");
    set.settings->volume1 = 0.25f; // short in both texts: RapidJSON writes an integral double with ".0"
    set.settings->volume2 = 0.5f;
    set.settings->volume3 = 0.75f;
    set.settings->language = 2;
    return set;
}

// ---- The baseline: the same text through RapidJSON ----

void TypeEntry(Writer& w, int32_t id, const char* name, bool first)
{
    w.Key("$type");
    if (first)
        w.String((std::to_string(id) + "|" + name).c_str());
    else
        w.Int(id);
}

void WriteLevel(Writer& w, LevelData* l, int32_t id, bool firstOfType)
{
    w.StartObject();
    w.Key("$id");
    w.Int(id);
    TypeEntry(w, id == 0 ? 0 : 1, kLevelName, firstOfType);
    w.Key("isCompleted");
    w.Bool(l->isCompleted);
    w.Key("allGoalsMet");
    w.Bool(l->allGoalsMet);
    w.Key("bestCollected");
    w.Int(l->bestCollected);
    w.Key("fewestDeaths");
    w.Int(l->fewestDeaths);
    w.Key("bestTime");
    w.Double(double(l->bestTime));
    w.Key("bestScore");
    w.Int(l->bestScore);
    w.EndObject();
}

std::string BaseLevel(LevelData* l)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    WriteLevel(w, l, 0, true);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string BaseSettings(SettingsData* s)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("$id");
    w.Int(0);
    TypeEntry(w, 0, kSettingsName, true);
    w.Key("showTimer");
    w.Bool(s->showTimer);
    w.Key("showDeathCounter");
    w.Bool(s->showDeathCounter);
    w.Key("showThirdDisplay");
    w.Bool(s->showThirdDisplay);
    w.Key("bindings");
    std::string bindings = Utf8(s->bindings);
    w.String(bindings.c_str(), rapidjson::SizeType(bindings.size()));
    w.Key("volume1");
    w.Double(double(s->volume1));
    w.Key("volume2");
    w.Double(double(s->volume2));
    w.Key("volume3");
    w.Double(double(s->volume3));
    w.Key("language");
    w.Int(s->language);
    w.Key("checkpointsOff");
    w.Bool(s->checkpointsOff);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// A save set's texts as the library's writer lays them out, for its readers.
struct BaseSetTexts
{
    std::string levels[kLevels];
    std::string settings;
    explicit BaseSetTexts(const SaveSet& set) : settings(BaseSettings(set.settings))
    {
        for (int i = 0; i < kLevels; ++i)
            levels[i] = BaseLevel(set.levels[i]);
    }
};

std::string BaseLevels(JsonLevelList* list)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("$id");
    w.Int(0);
    TypeEntry(w, 0, kListName, true);
    w.Key("$rlength");
    w.Int64(list->get_Count());
    w.Key("$rcontent");
    w.StartArray();
    for (int32_t i = 0; i < list->get_Count(); ++i)
        WriteLevel(w, list->get_Item(i), i + 1, i == 0);
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Rebuilds the records from the parse: level fields by key, a new record at each object that
// holds them.
struct LevelHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LevelHandler>
{
    JsonLevelList* list = nullptr;
    LevelData* level = nullptr;
    SettingsData* settings = nullptr;
    bool wantSettings = false;
    std::string key;
    int depth = 0;

    bool StartObject()
    {
        ++depth;
        if (wantSettings)
            settings = New<SettingsData>();
        else
        {
            level = New<LevelData>();
            if (list && depth > 1)
                list->Add(level);
        }
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        --depth;
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        key.assign(text, length);
        return true;
    }
    bool Bool(bool b)
    {
        if (wantSettings)
        {
            if (key == "showTimer")
                settings->showTimer = b;
            else if (key == "showDeathCounter")
                settings->showDeathCounter = b;
            else if (key == "showThirdDisplay")
                settings->showThirdDisplay = b;
            else if (key == "checkpointsOff")
                settings->checkpointsOff = b;
        }
        else if (key == "isCompleted")
            level->isCompleted = b;
        else if (key == "allGoalsMet")
            level->allGoalsMet = b;
        return true;
    }
    bool Int(int i)
    {
        if (wantSettings)
        {
            if (key == "language")
                settings->language = i;
        }
        else if (key == "bestCollected")
            level->bestCollected = i;
        else if (key == "fewestDeaths")
            level->fewestDeaths = i;
        else if (key == "bestScore")
            level->bestScore = i;
        return true;
    }
    bool Uint(unsigned u) { return Int(int(u)); }
    bool Int64(int64_t) { return true; }
    bool Uint64(uint64_t) { return true; }
    bool Double(double d)
    {
        if (wantSettings)
        {
            if (key == "volume1")
                settings->volume1 = float(d);
            else if (key == "volume2")
                settings->volume2 = float(d);
            else if (key == "volume3")
                settings->volume3 = float(d);
        }
        else if (key == "bestTime")
            level->bestTime = float(d);
        return true;
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        if (wantSettings && key == "bindings")
            settings->bindings = NewStringUTF8(text, length);
        return true;
    }
    bool Default() { return true; }
};

// The plain handler plus references and type entries, on a pooled context.
struct LikeHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LikeHandler>
{
    LevelHandler values;
    DeserializationContext* context = nullptr;
    vexrt::Object* current = nullptr;
    std::vector<vexrt::Class*> typesById;
    // The last names bound, as many as ours keeps.
    std::vector<std::pair<std::string, vexrt::Class*>> bound;
    size_t nextBound = 0;
    vexrt::Class* lastType = nullptr;

    bool StartObject()
    {
        values.StartObject();
        current = values.wantSettings                ? static_cast<vexrt::Object*>(values.settings)
                  : values.list && values.depth == 1 ? static_cast<vexrt::Object*>(values.list)
                                                     : static_cast<vexrt::Object*>(values.level);
        return true;
    }
    bool EndObject(rapidjson::SizeType n) { return values.EndObject(n); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return values.Key(text, length, copy); }
    bool Bool(bool b) { return values.Bool(b); }
    bool Int(int i)
    {
        if (values.key == "$id")
            context->RegisterInternalReference(i, current);
        else if (values.key == "$type")
            lastType = size_t(i) < typesById.size() ? typesById[size_t(i)] : nullptr;
        return values.Int(i);
    }
    bool Uint(unsigned u) { return Int(int(u)); }
    bool Int64(int64_t) { return true; }
    bool Uint64(uint64_t) { return true; }
    bool Double(double d) { return values.Double(d); }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        if (values.key != "$type")
            return values.String(text, length, copy);
        const char* bar = static_cast<const char*>(std::memchr(text, '|', length));
        const size_t id = size_t(std::atoi(text));
        const std::string name(bar + 1, text + length);
        vexrt::Class* type = nullptr;
        bool kept = false;
        for (const auto& b : bound)
            if (b.first == name)
            {
                type = b.second;
                kept = true;
                break;
            }
        if (!kept)
        {
            type = DefaultTypeBinder::Instance()->NameToType(NewStringUTF8(name.c_str()), context->get_Config()->get_DebugContext());
            if (bound.size() < 4)
                bound.emplace_back(name, type);
            else
                bound[nextBound++ % 4] = {name, type};
        }
        if (typesById.size() <= id)
            typesById.resize(id + 1);
        typesById[id] = lastType = type;
        return true;
    }
    bool Default() { return true; }
};

template <class Prepare>
LikeHandler& LikeParse(const std::string& text, LikeHandler& handler, Prepare prepare)
{
    Lent<DeserializationContext> context;
    handler.context = context.Get();
    handler.values = LevelHandler();
    handler.typesById.clear();
    prepare(handler.values);
    rapidjson::Reader reader;
    rapidjson::StringStream stream(text.c_str());
    if (reader.Parse(stream, handler).IsError())
        std::abort();
    handler.context = nullptr;
    return handler;
}

bool SameLevel(const LevelData* a, const LevelData* b)
{
    return a->isCompleted == b->isCompleted && a->allGoalsMet == b->allGoalsMet && a->bestCollected == b->bestCollected && a->fewestDeaths == b->fewestDeaths &&
           a->bestTime == b->bestTime && a->bestScore == b->bestScore;
}

template <class Prepare>
LevelHandler BaseParse(const std::string& text, Prepare prepare)
{
    LevelHandler handler;
    prepare(handler);
    rapidjson::Reader reader;
    rapidjson::StringStream stream(text.c_str());
    if (reader.Parse(stream, handler).IsError())
        std::abort();
    return handler;
}

std::string Text(ArrayOf<uint8_t>* bytes) { return std::string(reinterpret_cast<const char*>(bytes->Elements()), bytes->Length()); }

void ExpectSame(const std::string& ours, const std::string& base)
{
    if (ours == base)
        return;
    size_t at = 0;
    while (at < ours.size() && at < base.size() && ours[at] == base[at])
        ++at;
    std::fprintf(stderr, "The texts differ at %zu:\nours: %s\nbase: %s\n", at, ours.substr(at > 40 ? at - 40 : 0, 120).c_str(),
                 base.substr(at > 40 ? at - 40 : 0, 120).c_str());
    std::abort();
}

// Both sides must produce the same text and read back the same records.
void CheckSame(JsonLevelList* list)
{
    ArrayOf<uint8_t>* ours = OurJson(list);
    ExpectSame(Text(ours), BaseLevels(list));
    JsonLevelList* back = OurJsonLoad<JsonLevelList>(ours);
    LevelHandler base = BaseParse(Text(ours), [](LevelHandler& h) { h.list = JsonLevelList::Create(kCount); });
    if (!back || back->get_Count() != kCount || base.list->get_Count() != kCount || back->get_Item(kCount - 1)->bestScore != list->get_Item(kCount - 1)->bestScore ||
        base.list->get_Item(kCount - 1)->bestTime != list->get_Item(kCount - 1)->bestTime)
        std::abort();
    LikeHandler like;
    LikeParse(Text(ours), like, [](LevelHandler& h) { h.list = JsonLevelList::Create(kCount); });
    if (like.values.list->get_Count() != kCount || like.lastType != ClassOf<LevelData>())
        std::abort();
    for (int32_t i = 0; i < kCount; ++i)
        if (!SameLevel(back->get_Item(i), list->get_Item(i)) || !SameLevel(like.values.list->get_Item(i), list->get_Item(i)))
            std::abort();
}

void CheckSame(const SaveSet& set)
{
    for (LevelData* level : set.levels)
    {
        ArrayOf<uint8_t>* ours = OurJson(level);
        ExpectSame(Text(ours), BaseLevel(level));
        LikeHandler like;
        LikeParse(Text(ours), like, [](LevelHandler&) {});
        if (!SameLevel(OurJsonLoad<LevelData>(ours), level) || !SameLevel(like.values.level, level) || like.lastType != ClassOf<LevelData>())
            std::abort();
    }
    ArrayOf<uint8_t>* ours = OurJson(set.settings);
    ExpectSame(Text(ours), BaseSettings(set.settings));
    SettingsData* back = OurJsonLoad<SettingsData>(ours);
    LikeHandler like;
    LikeParse(Text(ours), like, [](LevelHandler& h) { h.wantSettings = true; });
    for (SettingsData* read : {back, like.values.settings})
        if (read->language != set.settings->language || read->volume3 != set.settings->volume3 || !String::Equals(read->bindings, set.settings->bindings) ||
            read->showTimer != set.settings->showTimer || read->checkpointsOff != set.settings->checkpointsOff)
            std::abort();
    if (like.lastType != ClassOf<SettingsData>())
        std::abort();
}

void BM_JsonLevelListWrite_Vx(benchmark::State& state)
{
    JsonLevelList* levels = MakeLevels();
    CheckSame(levels);
    for (auto _ : state)
        benchmark::DoNotOptimize(OurJson(levels));
}
BENCHMARK(BM_JsonLevelListWrite_Vx)->Unit(benchmark::kMicrosecond);

void BM_JsonLevelListWrite_Base(benchmark::State& state)
{
    JsonLevelList* levels = MakeLevels();
    for (auto _ : state)
        benchmark::DoNotOptimize(BaseLevels(levels));
}
BENCHMARK(BM_JsonLevelListWrite_Base)->Unit(benchmark::kMicrosecond);

void BM_JsonLevelListRead_Vx(benchmark::State& state)
{
    JsonLevelList* levels = MakeLevels();
    CheckSame(levels);
    ArrayOf<uint8_t>* text = OurJson(levels);
    for (auto _ : state)
        benchmark::DoNotOptimize(OurJsonLoad<JsonLevelList>(text));
}
BENCHMARK(BM_JsonLevelListRead_Vx)->Unit(benchmark::kMicrosecond);

void BM_JsonLevelListRead_Base(benchmark::State& state)
{
    std::string text = BaseLevels(MakeLevels());
    for (auto _ : state)
        benchmark::DoNotOptimize(BaseParse(text, [](LevelHandler& h) { h.list = JsonLevelList::Create(kCount); }).list);
}
BENCHMARK(BM_JsonLevelListRead_Base)->Unit(benchmark::kMicrosecond);

void BM_JsonLevelListRead_BaseLike(benchmark::State& state)
{
    std::string text = BaseLevels(MakeLevels());
    LikeHandler like;
    for (auto _ : state)
        benchmark::DoNotOptimize(LikeParse(text, like, [](LevelHandler& h) { h.list = JsonLevelList::Create(kCount); }).values.list);
}
BENCHMARK(BM_JsonLevelListRead_BaseLike)->Unit(benchmark::kMicrosecond);

void BM_JsonSaveSetWrite_Vx(benchmark::State& state)
{
    SaveSet set = MakeSet();
    CheckSame(set);
    for (auto _ : state)
    {
        for (LevelData* level : set.levels)
            benchmark::DoNotOptimize(OurJson(level));
        benchmark::DoNotOptimize(OurJson(set.settings));
    }
}
BENCHMARK(BM_JsonSaveSetWrite_Vx);

void BM_JsonSaveSetWrite_Base(benchmark::State& state)
{
    SaveSet set = MakeSet();
    for (auto _ : state)
    {
        for (LevelData* level : set.levels)
            benchmark::DoNotOptimize(BaseLevel(level));
        benchmark::DoNotOptimize(BaseSettings(set.settings));
    }
}
BENCHMARK(BM_JsonSaveSetWrite_Base);

void BM_JsonSaveSetRead_Vx(benchmark::State& state)
{
    SaveSet set = MakeSet();
    CheckSame(set);
    ArrayOf<uint8_t>* levels[kLevels];
    for (int i = 0; i < kLevels; ++i)
        levels[i] = OurJson(set.levels[i]);
    ArrayOf<uint8_t>* settings = OurJson(set.settings);
    for (auto _ : state)
    {
        for (ArrayOf<uint8_t>* text : levels)
            benchmark::DoNotOptimize(OurJsonLoad<LevelData>(text));
        benchmark::DoNotOptimize(OurJsonLoad<SettingsData>(settings));
    }
}
BENCHMARK(BM_JsonSaveSetRead_Vx);

void BM_JsonSaveSetRead_Base(benchmark::State& state)
{
    const BaseSetTexts texts(MakeSet());
    const auto& [levels, settings] = texts;
    for (auto _ : state)
    {
        for (const std::string& text : levels)
            benchmark::DoNotOptimize(BaseParse(text, [](LevelHandler&) {}).level);
        benchmark::DoNotOptimize(BaseParse(settings, [](LevelHandler& h) { h.wantSettings = true; }).settings);
    }
}
BENCHMARK(BM_JsonSaveSetRead_Base);

void BM_JsonSaveSetRead_BaseLike(benchmark::State& state)
{
    const BaseSetTexts texts(MakeSet());
    const auto& [levels, settings] = texts;
    LikeHandler like;
    for (auto _ : state)
    {
        for (const std::string& text : levels)
            benchmark::DoNotOptimize(LikeParse(text, like, [](LevelHandler&) {}).values.level);
        benchmark::DoNotOptimize(LikeParse(settings, like, [](LevelHandler& h) { h.wantSettings = true; }).values.settings);
    }
}
BENCHMARK(BM_JsonSaveSetRead_BaseLike);
} // namespace
