// 1,000 geometry jobs of 64 vertices on the job workers, against one thread writing the same
// bytes. The ratio is the speed-up the workers give (GetJobQueueThreadCount of them).
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
enum
{
    kJobs = 1000,
    kVertices = 64,
    kFloatsPerVertex = 8,
    kJobBytes = kVertices * kFloatsPerVertex * 4
};

struct Job
{
    GeometryJobData data;
    uint32_t seed;
};

// A ring of vertices, as a particle or sprite generator would write them.
void WriteVertices(void* user)
{
    Job* job = static_cast<Job*>(user);
    float* out = static_cast<float*>(job->data.vertices);
    for (int v = 0; v < kVertices; ++v, out += kFloatsPerVertex)
    {
        const float a = float(job->seed * kVertices + uint32_t(v)) * 0.01f;
        out[0] = std::cos(a), out[1] = std::sin(a), out[2] = 0, out[3] = 1;
        out[4] = a, out[5] = 1 - a, out[6] = 0.5f, out[7] = 1;
    }
}

struct Setup
{
    NullGfxDevice device;
    GfxBuffer* buffer;
    std::vector<Job> jobs{kJobs};
    std::vector<GeometryJobDesc> descs{kJobs};

    Setup()
    {
        if (GetJobQueue() == nullptr)
            InitializeJobSystem();
        GfxBufferDesc desc;
        desc.size = kJobs * kJobBytes;
        buffer = device.CreateBuffer(desc);
        for (int i = 0; i < kJobs; ++i)
        {
            jobs[size_t(i)].seed = uint32_t(i);
            descs[size_t(i)] = GeometryJobDesc{i, &jobs[size_t(i)].data, buffer, uint32_t(i) * kJobBytes, kJobBytes, nullptr, 0, 0};
        }
    }
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

void BM_GeometryJobs_Vx(benchmark::State& state)
{
    Setup& s = TheSetup();
    for (auto _ : state)
    {
        s.device.ScheduleGeometryJobs(&WriteVertices, s.descs.data(), kJobs);
        s.device.FinishGeometryJobs(kJobs);
    }
    state.counters["workers"] = GetJobQueueThreadCount();
}
BENCHMARK(BM_GeometryJobs_Vx)->UseRealTime();

void BM_GeometryJobs_Base(benchmark::State& state)
{
    Setup& s = TheSetup();
    for (auto _ : state)
        for (int i = 0; i < kJobs; ++i)
        {
            Job& job = s.jobs[size_t(i)];
            job.data.vertices = s.device.BeginBufferWrite(s.buffer, uint32_t(i) * kJobBytes, kJobBytes);
            WriteVertices(&job);
            s.device.EndBufferWrite(s.buffer, kJobBytes);
        }
}
BENCHMARK(BM_GeometryJobs_Base)->UseRealTime();
} // namespace
