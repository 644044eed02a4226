// A custom event with three parameters through SendCustomEvent (admission, stamps, the event
// line) against writing the same line with RapidJSON directly. Both sides start from parameters
// the caller already holds: the baseline from its constants, SendCustomEvent from a parameter
// writer filled once, which it only reads. The caller's writer is timed on its own below.
#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Modules/VexalAnalytics/CoreStats/AnalyticsCoreStats.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"

using namespace VexalEngine::Analytics;

namespace
{
double s_Now = 10;
double Clock() { return s_Now; }

// The core with its parked events in reach, so that the list stays short.
class BenchCore : public VexalAnalytics
{
public:
    void DropPending() { ReleasePending(); }
};

constexpr int kBatch = 5000;

// What a caller puts in its parameter writer.
void FillParameters(JSONWrite& params, core::string& level)
{
    int32_t score = 1250;
    double time = 73.5;
    params.Transfer(level, "level");
    params.Transfer(score, "score");
    params.Transfer(time, "time");
}

void BM_SendCustomEvent_ThreeParameters(benchmark::State& state)
{
    ScopedSlotInstall<TimeSinceStartupFunction> clock(gTimeSinceStartup, &Clock);
    BenchCore core;
    core.SetKindEnabled(core::string("analytics"), true);
    const core::string name("levelDone");
    const core::string prefix;
    core::string level("forest");
    JSONWrite params;
    FillParameters(params, level);
    int count = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(core.SendCustomEvent(name, params, 1, prefix));
        if (++count == kBatch)
        {
            state.PauseTiming();
            core.DropPending();
            s_Now += 3600; // a fresh hour window: the limit never refuses here
            count = 0;
            state.ResumeTiming();
        }
    }
}

// The caller's part alone: the parameter writer with its three members.
void BM_ParameterWriter_ThreeParameters(benchmark::State& state)
{
    core::string level("forest");
    for (auto _ : state)
    {
        JSONWrite params;
        FillParameters(params, level);
        benchmark::DoNotOptimize(params.GetCurrentNode());
    }
}

void BM_RapidJSONLine_ThreeParameters(benchmark::State& state)
{
    uint64_t ts = 1600000000000ull;
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("type");
        writer.String("analytics.levelDone.v1");
        writer.Key("msg");
        writer.StartObject();
        writer.Key("level");
        writer.String("forest");
        writer.Key("score");
        writer.Int(1250);
        writer.Key("time");
        writer.Double(73.5);
        writer.Key("ts");
        writer.Uint64(ts++);
        writer.Key("t_since_start");
        writer.Uint64(10000000);
        writer.EndObject();
        writer.EndObject();
        core::string line(buffer.GetString(), buffer.GetSize());
        benchmark::DoNotOptimize(line.data());
    }
}
} // namespace

BENCHMARK(BM_SendCustomEvent_ThreeParameters);
BENCHMARK(BM_ParameterWriter_ThreeParameters);
BENCHMARK(BM_RapidJSONLine_ThreeParameters);
