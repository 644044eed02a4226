// The JSON back ends over an array of 1,000 small records, written to compact text and read
// back, against building and parsing the same document with the JSON library directly.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>
#include <cstring>
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
struct Item
{
    int32_t id = 0;
    float speed = 0;
    int16_t lane = 0;
    bool active = false;
    core::string name;
    static const char* GetTypeString() { return "Item"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(id);
        TRANSFER(speed);
        TRANSFER(lane);
        TRANSFER(active);
        TRANSFER(name);
    }
};

constexpr size_t kItems = 1000;

dynamic_array<Item> MakeItems()
{
    dynamic_array<Item> items(kMemTempAlloc);
    items.resize_initialized(kItems);
    for (size_t i = 0; i < kItems; ++i)
    {
        items[i].id = int32_t(i * 7);
        items[i].speed = float(i) * 0.25f + 0.1f;
        items[i].lane = int16_t(i % 5);
        items[i].active = (i & 1) != 0;
        items[i].name = (i % 3) == 0 ? "runner" : "jumper";
    }
    return items;
}

std::string WriteWithBackEnd(dynamic_array<Item>& items)
{
    JSONWrite writer;
    writer.Transfer(items, "m_Items");
    core::string out;
    writer.OutputToString(out, false);
    return out.c_str();
}

void BM_JsonWrite_Vx(benchmark::State& state)
{
    dynamic_array<Item> items = MakeItems();
    for (auto _ : state)
    {
        JSONWrite writer;
        writer.Transfer(items, "m_Items");
        core::string out;
        writer.OutputToString(out, false);
        benchmark::DoNotOptimize(out.size());
    }
}

void BM_JsonWrite_Base(benchmark::State& state)
{
    dynamic_array<Item> items = MakeItems();
    for (auto _ : state)
    {
        rapidjson::Document document(rapidjson::kObjectType);
        rapidjson::Document::AllocatorType& allocator = document.GetAllocator();
        rapidjson::Value array(rapidjson::kArrayType);
        for (const Item& item : items)
        {
            rapidjson::Value object(rapidjson::kObjectType);
            object.AddMember("id", item.id, allocator);
            object.AddMember("speed", double(item.speed), allocator);
            object.AddMember("lane", int(item.lane), allocator);
            object.AddMember("active", item.active, allocator);
            object.AddMember("name", rapidjson::Value(item.name.c_str(), rapidjson::SizeType(item.name.size()), allocator), allocator);
            array.PushBack(object, allocator);
        }
        document.AddMember("m_Items", array, allocator);
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        core::string out;
        out.assign(buffer.GetString(), buffer.GetSize());
        benchmark::DoNotOptimize(out.size());
    }
}

void BM_JsonRead_Vx(benchmark::State& state)
{
    dynamic_array<Item> source = MakeItems();
    const std::string text = WriteWithBackEnd(source);
    for (auto _ : state)
    {
        dynamic_array<Item> items(kMemTempAlloc);
        JSONRead reader(text.data(), text.size(), 0);
        reader.Transfer(items, "m_Items");
        benchmark::DoNotOptimize(items.data());
    }
}

const rapidjson::Value* Member(const rapidjson::Value& object, const char* name)
{
    rapidjson::Value::ConstMemberIterator it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

void BM_JsonRead_Base(benchmark::State& state)
{
    dynamic_array<Item> source = MakeItems();
    const std::string text = WriteWithBackEnd(source);
    for (auto _ : state)
    {
        dynamic_array<Item> items(kMemTempAlloc);
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        const rapidjson::Value* array = document.IsObject() ? Member(document, "m_Items") : nullptr;
        if (array != nullptr && array->IsArray())
        {
            items.resize_initialized(array->Size());
            for (rapidjson::SizeType i = 0; i < array->Size(); ++i)
            {
                const rapidjson::Value& object = (*array)[i];
                if (!object.IsObject())
                    continue;
                Item& item = items[i];
                if (const rapidjson::Value* v = Member(object, "id"); v != nullptr && v->IsInt())
                    item.id = v->GetInt();
                if (const rapidjson::Value* v = Member(object, "speed"); v != nullptr && v->IsNumber())
                    item.speed = float(v->GetDouble());
                if (const rapidjson::Value* v = Member(object, "lane"); v != nullptr && v->IsInt())
                    item.lane = int16_t(v->GetInt());
                if (const rapidjson::Value* v = Member(object, "active"); v != nullptr && v->IsBool())
                    item.active = v->GetBool();
                if (const rapidjson::Value* v = Member(object, "name"); v != nullptr && v->IsString())
                    item.name.assign(v->GetString(), v->GetStringLength());
            }
        }
        benchmark::DoNotOptimize(items.data());
    }
}

// The strongest rival: the fastest parser, its parser and padded text kept between reads as its
// users keep them, filling the same records with the same checks.
void BM_JsonRead_Rival(benchmark::State& state)
{
    dynamic_array<Item> source = MakeItems();
    const simdjson::padded_string text(WriteWithBackEnd(source));
    simdjson::dom::parser parser;
    for (auto _ : state)
    {
        dynamic_array<Item> items(kMemTempAlloc);
        simdjson::dom::element document;
        simdjson::dom::array array;
        if (!parser.parse(text).get(document) && !document["m_Items"].get(array))
        {
            items.resize_initialized(array.size());
            size_t i = 0;
            for (simdjson::dom::element element : array)
            {
                Item& item = items[i++];
                simdjson::dom::object object;
                if (element.get(object))
                    continue;
                int64_t integer;
                double real;
                bool flag;
                std::string_view name;
                if (!object["id"].get(integer))
                    item.id = int32_t(integer);
                if (!object["speed"].get(real))
                    item.speed = float(real);
                if (!object["lane"].get(integer))
                    item.lane = int16_t(integer);
                if (!object["active"].get(flag))
                    item.active = flag;
                if (!object["name"].get(name))
                    item.name.assign(name.data(), name.size());
            }
        }
        benchmark::DoNotOptimize(items.data());
    }
}
} // namespace

BENCHMARK(BM_JsonWrite_Vx);
BENCHMARK(BM_JsonWrite_Base);
BENCHMARK(BM_JsonRead_Vx);
BENCHMARK(BM_JsonRead_Base);
BENCHMARK(BM_JsonRead_Rival);
