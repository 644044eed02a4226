// The JSON utility writing and reading a script object holding a list of 1,000 small structs,
// against building and parsing the same document with the JSON library directly.
#include <benchmark/benchmark.h>
#include <vector>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Benchmarks/scripting/ScriptingBenchmarkSetup.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Runtime/Scripting/JsonUtility.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
using namespace vexrt;

#define VX_MEMBERS_JsonBenchItem(F, S, M, X) \
    F(int32_t, id, FieldAttr::Public) \
    F(float, x, FieldAttr::Public) \
    F(float, y, FieldAttr::Public)
struct JsonBenchItem
{
    VX_STRUCT(JsonBenchItem, "Bench", "JsonBenchItem", "FieldBench.dll", TypeAttr::Public | TypeAttr::Serializable)
};

#define VX_MEMBERS_JsonBenchList(F, S, M, X) F(List<JsonBenchItem>*, items, FieldAttr::Public)
class JsonBenchList : public vexrt::Object
{
    VX_CLASS(JsonBenchList, vexrt::Object, "Bench", "JsonBenchList", "FieldBench.dll", TypeAttr::Public | TypeAttr::Serializable)
};

constexpr int kItems = 1000;

struct NativeItem
{
    int32_t id;
    float x, y;
};

JsonBenchItem ItemAt(int i) { return JsonBenchItem{i, float(i) * 0.5f, float(-i) * 0.25f}; }

struct Data
{
    ScriptingGCHandle keep;
    JsonBenchList* list = nullptr;
    std::vector<NativeItem> native;
    core::string text{kMemTempAlloc};

    Data()
    {
        StartScriptingForBenchmarks();
        list = New<JsonBenchList>();
        ScriptingGCHandleAcquireStrong(keep, list);
        list->items = New<List<JsonBenchItem>>();
        for (int i = 0; i < kItems; ++i)
        {
            list->items->Add(ItemAt(i));
            JsonBenchItem item = ItemAt(i);
            native.push_back(NativeItem{item.id, item.x, item.y});
        }
        text = ToJsonString(reinterpret_cast<ScriptingObjectPtr>(list), false);
    }
};

Data& GetData()
{
    static Data data;
    return data;
}

ScriptingClassPtr ListClass() { return reinterpret_cast<ScriptingClassPtr>(ClassOf<JsonBenchList>()); }

void BM_JsonToJson_Vx(benchmark::State& state)
{
    Data& data = GetData();
    for (auto _ : state)
    {
        core::string json = ToJsonString(reinterpret_cast<ScriptingObjectPtr>(data.list), false);
        benchmark::DoNotOptimize(json.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_JsonToJson_Vx);

// The same members, floats widened to double as the engine writes them.
void BM_JsonToJson_Base(benchmark::State& state)
{
    Data& data = GetData();
    for (auto _ : state)
    {
        rapidjson::Document document(rapidjson::kObjectType);
        rapidjson::Document::AllocatorType& allocator = document.GetAllocator();
        rapidjson::Value items(rapidjson::kArrayType);
        for (const NativeItem& item : data.native)
        {
            rapidjson::Value object(rapidjson::kObjectType);
            object.AddMember("id", item.id, allocator);
            object.AddMember("x", double(item.x), allocator);
            object.AddMember("y", double(item.y), allocator);
            items.PushBack(object, allocator);
        }
        document.AddMember("items", items, allocator);
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        core::string json(buffer.GetString(), buffer.GetSize(), kMemTempAlloc);
        benchmark::DoNotOptimize(json.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_JsonToJson_Base);

void BM_JsonFromJson_Vx(benchmark::State& state)
{
    Data& data = GetData();
    for (auto _ : state)
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr read = FromJsonString(data.text.c_str(), data.text.size(), nullptr, ListClass(), &exception);
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_JsonFromJson_Vx);

// Parsed in place from a private copy, members found by name, into a new list of items.
void BM_JsonFromJson_Base(benchmark::State& state)
{
    Data& data = GetData();
    for (auto _ : state)
    {
        core::string copy(data.text.c_str(), data.text.size(), kMemTempAlloc);
        rapidjson::Document document;
        document.ParseInsitu<rapidjson::kParseNanAndInfFlag | rapidjson::kParseIterativeFlag>(copy.data());
        std::vector<NativeItem> items;
        if (document.IsObject())
        {
            rapidjson::Value::ConstMemberIterator member = document.FindMember("items");
            if (member != document.MemberEnd() && member->value.IsArray())
            {
                items.resize(member->value.Size());
                for (rapidjson::SizeType i = 0; i < member->value.Size(); ++i)
                {
                    const rapidjson::Value& object = member->value[i];
                    items[i].id = object["id"].GetInt();
                    items[i].x = float(object["x"].GetDouble());
                    items[i].y = float(object["y"].GetDouble());
                }
            }
        }
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_JsonFromJson_Base);
} // namespace
