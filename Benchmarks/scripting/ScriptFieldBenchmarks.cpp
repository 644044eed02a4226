// Reading a script object of 20 fields (ints, floats, strings, a list of structs) through its
// transfer program, against a hand-written read of the same fields from the same bytes.
#include <benchmark/benchmark.h>
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/TransferProgram.h"
#include "Runtime/Serialize/TransferFunctions/DirectBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/DirectBinaryWrite.h"
#include "Benchmarks/scripting/ScriptingBenchmarkSetup.h"

namespace
{
using namespace vexrt;

#define VX_MEMBERS_BenchPoint(F, S, M, X) \
    F(float, x, FieldAttr::Public) \
    F(float, y, FieldAttr::Public)
struct BenchPoint
{
    VX_STRUCT(BenchPoint, "Bench", "BenchPoint", "FieldBench.dll", TypeAttr::Public | TypeAttr::Serializable)
};

#define VX_MEMBERS_BenchScript(F, S, M, X) \
    F(int32_t, i0, FieldAttr::Public) \
    F(int32_t, i1, FieldAttr::Public) \
    F(int32_t, i2, FieldAttr::Public) \
    F(int32_t, i3, FieldAttr::Public) \
    F(int32_t, i4, FieldAttr::Public) \
    F(int32_t, i5, FieldAttr::Public) \
    F(int32_t, i6, FieldAttr::Public) \
    F(int32_t, i7, FieldAttr::Public) \
    F(float, f0, FieldAttr::Public) \
    F(float, f1, FieldAttr::Public) \
    F(float, f2, FieldAttr::Public) \
    F(float, f3, FieldAttr::Public) \
    F(float, f4, FieldAttr::Public) \
    F(float, f5, FieldAttr::Public) \
    F(float, f6, FieldAttr::Public) \
    F(float, f7, FieldAttr::Public) \
    F(String*, s0, FieldAttr::Public) \
    F(String*, s1, FieldAttr::Public) \
    F(String*, s2, FieldAttr::Public) \
    F(List<BenchPoint>*, points, FieldAttr::Public)
class BenchScript : public vexrt::Object
{
    VX_CLASS(BenchScript, vexrt::Object, "Bench", "BenchScript", "FieldBench.dll", TypeAttr::Public)
};

constexpr int kPoints = 16;

ScriptingClassPtr ScriptClass() { return reinterpret_cast<ScriptingClassPtr>(ClassOf<BenchScript>()); }

// The scripting manager with the benchmark's assembly, the tables built, and one stored object.
struct Setup
{
    MonoScriptCache cache;
    dynamic_array<uint8_t> data{kMemTempAlloc};
    ScriptingGCHandle keep;

    Setup()
    {
        StartScriptingForBenchmarks();
        cache.klass = ScriptClass();

        auto* source = New<BenchScript>();
        ScriptingGCHandleAcquireStrong(keep, source);
        int32_t* ints = &source->i0;
        float* floats = &source->f0;
        for (int i = 0; i < 8; ++i)
        {
            ints[i] = i * 1000;
            floats[i] = float(i) * 0.25f;
        }
        source->s0 = NewStringUTF8("player");
        source->s1 = NewStringUTF8("a somewhat longer description text");
        source->s2 = NewStringUTF8("");
        source->points = New<List<BenchPoint>>();
        for (int i = 0; i < kPoints; ++i)
            source->points->Add(BenchPoint{float(i), float(-i)});
        DirectBinaryWrite writer;
        writer.GetCursor().InitWrite(data);
        TransferScriptObject(writer, reinterpret_cast<ScriptingObjectPtr>(source), ScriptClass(), &cache);
        writer.GetCursor().CompleteWriting();
        // Grow the collected heap first, so neither side pays for it in its timing.
        auto* warm = New<BenchScript>();
        for (int i = 0; i < 200000; ++i)
        {
            DirectBinaryRead reader;
            reader.GetCursor().Init(data.data(), data.size());
            TransferScriptObject(reader, reinterpret_cast<ScriptingObjectPtr>(warm), ScriptClass(), &cache);
        }
    }
};

Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

String* ReadString(DirectBinaryRead& reader)
{
    int32_t length = 0;
    reader.GetCursor().Read(length);
    char buffer[256];
    if (length < 0 || size_t(length) > sizeof(buffer) || size_t(length) > reader.GetCursor().GetRemaining())
        length = 0;
    reader.ReadDirect(buffer, size_t(length));
    reader.Align();
    return reinterpret_cast<String*>(ScriptingStringNew(buffer, size_t(length)));
}

// What a developer would write by hand for this one class.
void ReadByHand(DirectBinaryRead& reader, BenchScript& target)
{
    int32_t* ints = &target.i0;
    float* floats = &target.f0;
    for (int i = 0; i < 8; ++i)
        reader.GetCursor().Read(ints[i]);
    for (int i = 0; i < 8; ++i)
        reader.GetCursor().Read(floats[i]);
    target.s0 = ReadString(reader);
    target.s1 = ReadString(reader);
    target.s2 = ReadString(reader);
    int32_t count = 0;
    reader.GetCursor().Read(count);
    if (count < 0 || size_t(count) * sizeof(BenchPoint) > reader.GetCursor().GetRemaining())
        count = 0;
    if (!target.points)
        target.points = New<List<BenchPoint>>();
    auto*& items = target.points->_items;
    if (!items || int32_t(items->Length()) != count)
        items = ArrayOf<BenchPoint>::New(uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        reader.GetCursor().Read(items->Elements()[i].x);
        reader.GetCursor().Read(items->Elements()[i].y);
    }
    target.points->_size = count;
}

void BM_ReadScriptFields_Vx(benchmark::State& state)
{
    Setup& setup = GetSetup();
    auto* target = New<BenchScript>();
    ScriptingGCHandle keep;
    ScriptingGCHandleAcquireStrong(keep, target);
    for (auto _ : state)
    {
        DirectBinaryRead reader;
        reader.GetCursor().Init(setup.data.data(), setup.data.size());
        TransferScriptObject(reader, reinterpret_cast<ScriptingObjectPtr>(target), ScriptClass(), &setup.cache);
        benchmark::DoNotOptimize(target->points);
    }
    ScriptingGCHandleReleaseAndClear(keep);
}
BENCHMARK(BM_ReadScriptFields_Vx);

void BM_ReadScriptFields_Base(benchmark::State& state)
{
    Setup& setup = GetSetup();
    auto* target = New<BenchScript>();
    ScriptingGCHandle keep;
    ScriptingGCHandleAcquireStrong(keep, target);
    for (auto _ : state)
    {
        DirectBinaryRead reader;
        reader.GetCursor().Init(setup.data.data(), setup.data.size());
        ReadByHand(reader, *target);
        benchmark::DoNotOptimize(target->points);
    }
    ScriptingGCHandleReleaseAndClear(keep);
}
BENCHMARK(BM_ReadScriptFields_Base);
} // namespace
