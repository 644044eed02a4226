// Binary transfer back ends over a million small records: the direct reader against a plain
// memcpy of the same bytes, and the converting reader against the direct reader.
#include <benchmark/benchmark.h>
#include <cstring>
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
struct Record
{
    int32_t id;
    float speed;
    int16_t lane;
    uint8_t kind;
    bool active;
    static const char* GetTypeString() { return "Record"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(id);
        TRANSFER(speed);
        TRANSFER(lane);
        TRANSFER(kind);
        TRANSFER(active);
    }
};
struct Records
{
    dynamic_array<Record> records;
    static const char* GetTypeString() { return "Records"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(records); }
};

constexpr size_t kRecordCount = 1000000;

// The serialized records and the layout they were written with, built once.
struct Fixture
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    TypeTree tree;
    Fixture()
    {
        Records source;
        source.records.resize_uninitialized(kRecordCount);
        for (size_t i = 0; i < kRecordCount; ++i)
            source.records[i] = Record{int32_t(i), float(i) * 0.5f, int16_t(i & 0x7FFF), uint8_t(i), (i & 1) != 0};
        DirectBinaryWrite writer;
        writer.GetCursor().InitWrite(bytes);
        writer.Transfer(source, "Base");
        writer.GetCursor().CompleteWriting();
        TypeTreeBuildTransfer builder(tree, 0);
        builder.Transfer(source, "Base");
    }
};
Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void RunDirectRead(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    Records target;
    for (auto _ : state)
    {
        DirectBinaryRead reader;
        reader.GetCursor().Init(fixture.bytes.data(), fixture.bytes.size());
        reader.Transfer(target, "Base");
        benchmark::DoNotOptimize(target.records.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
}

void BM_DirectRead_Vx(benchmark::State& state) { RunDirectRead(state); }

void BM_DirectRead_Base(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    dynamic_array<uint8_t> target(kMemTempAlloc);
    target.resize_uninitialized(fixture.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), fixture.bytes.data(), fixture.bytes.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
}

void BM_ConvertingRead_Vx(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    Records target;
    for (auto _ : state)
    {
        ConvertingBinaryRead reader;
        reader.Init(fixture.tree.Root(), 0, fixture.bytes.size(), 0, kMemTempAlloc).Init(fixture.bytes.data(), fixture.bytes.size());
        reader.Transfer(target, "Base");
        benchmark::DoNotOptimize(target.records.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
}

void BM_ConvertingRead_Base(benchmark::State& state) { RunDirectRead(state); }
} // namespace

BENCHMARK(BM_DirectRead_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectRead_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertingRead_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertingRead_Base)->Unit(benchmark::kMillisecond);
