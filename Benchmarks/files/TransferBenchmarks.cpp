// Binary transfer back ends over a million small records: the direct reader (plain records as
// one block, and field by field) against a memcpy of the same bytes, and the converting reader
// against the field-by-field direct reader, over the running layout and over an older layout
// that differs from it in one field of every record.
#include <benchmark/benchmark.h>
#include <cstring>
#include "Runtime/File/PrimitiveConversions.h"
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
// The record as an older build wrote it: speed was a whole number then.
struct OldRecord
{
    int32_t id;
    int32_t speed;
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

template <class R>
void WriteRecords(RecordList<R>& source, dynamic_array<uint8_t>& bytes, TypeTree& tree)
{
    DirectBinaryWrite writer;
    writer.GetCursor().InitWrite(bytes);
    writer.Transfer(source, "Base");
    writer.GetCursor().CompleteWriting();
    TypeTreeBuildTransfer builder(tree, 0);
    builder.Transfer(source, "Base");
}

// The serialized records and the layout they were written with, built once: in the running
// layout, and in the older one (the same 12 bytes a record, speed stored as "int").
struct Fixture
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    TypeTree tree;
    dynamic_array<uint8_t> oldBytes{kMemTempAlloc};
    TypeTree oldTree;
    Fixture()
    {
        RegisterPrimitiveConversions();
        Records source;
        RecordList<OldRecord> oldSource;
        source.records.resize_uninitialized(kRecordCount);
        oldSource.records.resize_uninitialized(kRecordCount);
        for (size_t i = 0; i < kRecordCount; ++i)
        {
            source.records[i] = Record{int32_t(i), float(i & 0xFFFF), int16_t(i & 0x7FFF), uint8_t(i), (i & 1) != 0};
            oldSource.records[i] = OldRecord{int32_t(i), int32_t(i & 0xFFFF), int16_t(i & 0x7FFF), uint8_t(i), (i & 1) != 0};
        }
        WriteRecords(source, bytes, tree);
        WriteRecords(oldSource, oldBytes, oldTree);
    }
};
Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// Whether the converting read gave the records the fixture wrote.
bool ReadBack(const RecordList<FieldwiseRecord>& target)
{
    if (target.records.size() != kRecordCount)
        return false;
    for (size_t i : {size_t(0), size_t(1), size_t(70001), kRecordCount - 1})
    {
        const FieldwiseRecord& r = target.records[i];
        if (r.id != int32_t(i) || r.speed != float(i & 0xFFFF) || r.lane != int16_t(i & 0x7FFF) || r.kind != uint8_t(i) || r.active != ((i & 1) != 0))
            return false;
    }
    return true;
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

void RunConvertingRead(benchmark::State& state, const TypeTree& tree, const dynamic_array<uint8_t>& bytes)
{
    RecordList<FieldwiseRecord> target;
    for (auto _ : state)
    {
        ConvertingBinaryRead reader;
        reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).Init(bytes.data(), bytes.size());
        reader.Transfer(target, "Base");
        benchmark::DoNotOptimize(target.records.data());
        benchmark::ClobberMemory();
    }
    if (!ReadBack(target))
        state.SkipWithError("converting read gave other records");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Every stored type matches the running one.
void BM_ConvertingRead_Vx(benchmark::State& state) { RunConvertingRead(state, GetFixture().tree, GetFixture().bytes); }
void BM_ConvertingRead_Base(benchmark::State& state) { RunDirectRead<FieldwiseRecord>(state); }

// Every record has one field stored under another type; the direct reader reads the same
// records, of the same size, in the running layout.
void BM_ConvertingReadOneFieldChanged_Vx(benchmark::State& state) { RunConvertingRead(state, GetFixture().oldTree, GetFixture().oldBytes); }
void BM_ConvertingReadOneFieldChanged_Base(benchmark::State& state) { RunDirectRead<FieldwiseRecord>(state); }

void BM_DirectReadFieldwise_Vx(benchmark::State& state) { RunDirectRead<FieldwiseRecord>(state); }
void BM_DirectReadFieldwise_Base(benchmark::State& state) { BM_DirectRead_Base(state); }

// Like for like with the fieldwise read: the same count check and the same five reads a record,
// each checked against the end as the reader's must be (a damaged count or record size can
// reach past it), in a plain loop with nothing of the transfer machinery.
template <class T>
inline void CheckedRead(const uint8_t* data, size_t size, size_t& offset, T& value)
{
    if (offset + sizeof(T) <= size) [[likely]]
    {
        std::memcpy(&value, data + offset, sizeof(T));
        offset += sizeof(T);
    }
    else
        value = T();
}
void BM_DirectReadFieldwise_BaseChecked(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    RecordList<FieldwiseRecord> target;
    const uint8_t* data = fixture.bytes.data();
    const size_t size = fixture.bytes.size();
    for (auto _ : state)
    {
        size_t offset = 0;
        int32_t count = 0;
        CheckedRead(data, size, offset, count);
        if (count < 0 || size_t(count) > (size - offset) / sizeof(uint8_t))
            count = 0;
        target.records.resize_uninitialized(size_t(count));
        FieldwiseRecord* records = target.records.data();
        for (int32_t i = 0; i < count; ++i)
        {
            FieldwiseRecord& r = records[i];
            CheckedRead(data, size, offset, r.id);
            CheckedRead(data, size, offset, r.speed);
            CheckedRead(data, size, offset, r.lane);
            CheckedRead(data, size, offset, r.kind);
            uint8_t active = 0;
            CheckedRead(data, size, offset, active);
            r.active = active != 0;
        }
        benchmark::DoNotOptimize(target.records.data());
        benchmark::ClobberMemory();
    }
    if (!ReadBack(target))
        state.SkipWithError("the plain loop read other records than the reader writes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
} // namespace

BENCHMARK(BM_DirectRead_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectRead_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertingRead_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertingRead_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertingReadOneFieldChanged_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertingReadOneFieldChanged_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectReadFieldwise_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectReadFieldwise_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectReadFieldwise_BaseChecked)->Unit(benchmark::kMillisecond);
