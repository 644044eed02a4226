// Binary transfer back ends over a million small records: the direct reader (plain records as
// one block, and field by field) against a memcpy of the same bytes, and the converting reader
// against the field-by-field direct reader.
#include <benchmark/benchmark.h>
#include <cstring>
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
// 12 bytes, no padding: declared plain, so arrays of it move as one block.
struct Record
{
    int32_t id;
    float speed;
    int16_t lane;
    uint8_t kind;
    bool active;
    DECLARE_SERIALIZE_OPTIMIZE_TRANSFER(Record)
};
// The same fields under the same type name, without the declaration: read field by field.
struct FieldwiseRecord
{
    int32_t id;
    float speed;
    int16_t lane;
    uint8_t kind;
    bool active;
    static const char* GetTypeString() { return "Record"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
template <class TransferFunction>
void Record::Transfer(TransferFunction& transfer)
{
    TRANSFER(id);
    TRANSFER(speed);
    TRANSFER(lane);
    TRANSFER(kind);
    TRANSFER(active);
}
template <class TransferFunction>
void FieldwiseRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(id);
    TRANSFER(speed);
    TRANSFER(lane);
    TRANSFER(kind);
    TRANSFER(active);
}
template <class R>
struct RecordList
{
    dynamic_array<R> records;
    static const char* GetTypeString() { return "Records"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(records); }
};
typedef RecordList<Record> Records;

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

template <class R>
void RunDirectRead(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    RecordList<R> target;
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

void BM_DirectRead_Vx(benchmark::State& state) { RunDirectRead<Record>(state); }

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
    RecordList<FieldwiseRecord> target;
    for (auto _ : state)
    {
        ConvertingBinaryRead reader;
        reader.Init(fixture.tree.Root(), 0, fixture.bytes.size(), 0, kMemTempAlloc).Init(fixture.bytes.data(), fixture.bytes.size());
        reader.Transfer(target, "Base");
        benchmark::DoNotOptimize(target.records.data());
        benchmark::ClobberMemory();
    }
    if (target.records.size() != kRecordCount || target.records[kRecordCount - 1].id != int32_t(kRecordCount - 1))
        state.SkipWithError("converting read gave other records");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
}

void BM_ConvertingRead_Base(benchmark::State& state) { RunDirectRead<FieldwiseRecord>(state); }

void BM_DirectReadFieldwise_Vx(benchmark::State& state) { RunDirectRead<FieldwiseRecord>(state); }
void BM_DirectReadFieldwise_Base(benchmark::State& state) { BM_DirectRead_Base(state); }
} // namespace

BENCHMARK(BM_DirectRead_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectRead_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertingRead_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertingRead_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectReadFieldwise_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectReadFieldwise_Base)->Unit(benchmark::kMillisecond);
