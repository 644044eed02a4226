// The main thread's cost of a million small device calls (alternating world matrices and
// one-range draws): through the threaded device client to its render thread, against calling
// the same counting device directly. The client's figure counts until the render thread has
// executed the last call. A third figure writes the same command bytes into 8 MiB of memory
// on the main thread alone, with no reader, the way the client writes them: what moving that
// many bytes through a ring of the command stream's size costs on the machine, below which no
// client can go. A fourth writes them through a buffer too large for any cache: the same floor
// when every line has to come from memory. Each reports the
// main thread's own CPU time per iteration (main_cpu_ms) beside the wall time: the client's
// render thread works on another core, so only the main thread's share is what the client costs;
// the render thread's own CPU time per iteration (render_cpu_ms) says whether it kept up.
#include <benchmark/benchmark.h>
#include <ctime>
#include <new>
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/threaded/ClientRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
constexpr uint32_t kCallsPerIteration = 1000000;

double ThreadCpuMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// Google Benchmark's own CPU column also counts the calling thread only; this names it.
class MainThreadCpu
{
public:
    explicit MainThreadCpu(benchmark::State& state) : m_State(state), m_Start(ThreadCpuMilliseconds()) {}
    ~MainThreadCpu()
    {
        if (m_State.iterations() > 0)
            m_State.counters["main_cpu_ms"] = (ThreadCpuMilliseconds() - m_Start) / double(m_State.iterations());
    }

private:
    benchmark::State& m_State;
    double m_Start;
};

// Does nothing but count what it is asked to do.
class CountingGfxDevice : public NullGfxDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& matrix) override { sum += double(matrix.m_Data[12]); }
    void DrawBuffers(GfxBuffer*, int32_t, GfxBuffer* const*, const uint32_t*, int32_t, const GfxDrawArgs* draws, int32_t,
                     VertexDeclaration*) override
    {
        sum += double(draws[0].indexCount);
        ++drawCalls;
    }
    // On the render thread, at the end of each iteration: how long it worked for it.
    void FinishCommands() override { finishedAtCpuMs = ThreadCpuMilliseconds(); }
    double finishedAtCpuMs = 0;
    // On a line of their own: the render thread adds to them on every call, and whatever the
    // main thread keeps next to them must not travel with them.
    alignas(64) double sum = 0;
    uint64_t drawCalls = 0;
    char padding[48];
};

Matrix4x4f TestMatrix(uint32_t i)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[12] = float(i);
    return m;
}

void IssueCalls(GfxDevice& device, GfxBuffer* vertices)
{
    const uint32_t stride = 32;
    GfxDrawArgs draw;
    draw.topology = 3;
    draw.instanceCount = 1;
    for (uint32_t i = 0; i < kCallsPerIteration; i += 2)
    {
        device.SetWorldMatrix(TestMatrix(i));
        draw.indexCount = i;
        device.DrawBuffers(nullptr, kGfxIndexFormat16, &vertices, &stride, 1, &draw, 1, nullptr);
    }
}

void BM_DeviceClientCalls_Vx(benchmark::State& state)
{
    CountingGfxDevice real;
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* vertices = real.CreateBuffer(desc);
    {
        GfxDeviceClient client(&real, kGfxThreadingModeThreaded);
        client.StartRenderThread();
        client.FinishCommands();
        const double renderStartCpuMs = real.finishedAtCpuMs;
        MainThreadCpu cpu(state);
        for (auto _ : state)
        {
            IssueCalls(client, vertices);
            // Counted until the render thread has executed every call.
            client.FinishCommands();
        }
        if (state.iterations() > 0)
            state.counters["render_cpu_ms"] = (real.finishedAtCpuMs - renderStartCpuMs) / double(state.iterations());
    }
    benchmark::DoNotOptimize(real.sum);
    if (real.drawCalls != uint64_t(state.iterations()) * (kCallsPerIteration / 2))
        state.SkipWithError("the render thread lost calls");
    real.DeleteBuffer(vertices);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCallsPerIteration);
}
BENCHMARK(BM_DeviceClientCalls_Vx)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeviceClientCalls_Base(benchmark::State& state)
{
    CountingGfxDevice real;
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* vertices = real.CreateBuffer(desc);
    {
        MainThreadCpu cpu(state);
        for (auto _ : state)
            IssueCalls(real, vertices);
    }
    benchmark::DoNotOptimize(real.sum);
    real.DeleteBuffer(vertices);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCallsPerIteration);
}
BENCHMARK(BM_DeviceClientCalls_Base)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ring's size is a constant of each instance, as the floor had it before it was shared.
template <uint32_t ringSize>
void WriteCommandBytes(benchmark::State& state)
{
    ThreadedStreamBuffer stream(kMemGfxThread);
    stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    // Grown once to the ring's size, then rewound before it would grow again.
    stream.GetWriteDataPointer(ringSize, 4);
    stream.ResetWritePosition();
    GfxBuffer* vertices = nullptr;
    uint64_t bytes = 0;
    MainThreadCpu cpu(state);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kCallsPerIteration; i += 2)
        {
            if (stream.GetWritePosition() > ringSize - 1024)
            {
                bytes += stream.GetWritePosition();
                stream.ResetWritePosition();
            }
            gfxcmd::WriteCommand<gfxcmd::SetWorldMatrix>(stream, TestMatrix(i));
            // In one run with one room check, as the client writes a draw; the range is made in
            // place, so none of its bytes passes through memory first.
            stream.WriteWithin(gfxcmd::kMostHeadSize<gfxcmd::DrawBuffers> + 4 + sizeof(ClientVertexStream) + sizeof(GfxDrawArgs), [&](auto& sink) {
                gfxcmd::WriteHead<gfxcmd::DrawBuffers>(sink, ClientDrawBuffersHead{nullptr, kGfxIndexFormat16, 1, 1, 0, nullptr});
                *static_cast<ClientVertexStream*>(sink.GetWriteDataPointer(sizeof(ClientVertexStream), 8)) = ClientVertexStream{vertices, 32, 0};
                auto* draw = ::new (sink.GetWriteDataPointer(sizeof(GfxDrawArgs), 4)) GfxDrawArgs();
                draw->topology = 3;
                draw->indexCount = i;
                draw->instanceCount = 1;
            });
            gfxcmd::FinishCommand(stream, gfxcmd::DrawBuffers::kPublication);
        }
        benchmark::ClobberMemory();
    }
    bytes += stream.GetWritePosition();
    state.counters["bytes_per_call"] = double(bytes) / double(uint64_t(state.iterations()) * kCallsPerIteration);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCallsPerIteration);
}

void BM_DeviceClientCalls_BytesOnly(benchmark::State& state) { WriteCommandBytes<GfxDeviceClient::kCommandStreamSize>(state); }
BENCHMARK(BM_DeviceClientCalls_BytesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes through a buffer larger than the last-level cache, so that each line comes from
// memory: where a line of the client's ring comes from once the render thread has handed it back.
void BM_DeviceClientCalls_BytesFromMemory(benchmark::State& state) { WriteCommandBytes<(64u << 20)>(state); }
BENCHMARK(BM_DeviceClientCalls_BytesFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
