// Carrying device commands from the main thread to a render thread: the 8 MiB command ring
// against a mutex-guarded std::deque of the same commands. Half are matrix changes (left
// unpublished), half draws with one vertex stream and one draw range (published).
#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>
#include <memory>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
constexpr uint32_t kCommandsPerIteration = 100000;

struct DrawHead
{
    const void* indexBuffer;
    uint32_t indexFormat;
    uint32_t streamCount;
    uint32_t rangeCount;
    const void* declaration;
};
static_assert(sizeof(DrawHead) == 32);
struct VertexStream
{
    const void* buffer;
    uint32_t stride;
    uint32_t offset;
};
struct DrawRange
{
    uint32_t words[8];
};

Matrix4x4f TestMatrix(uint32_t i)
{
    Matrix4x4f m{};
    m.m_Data[0] = m.m_Data[5] = m.m_Data[10] = m.m_Data[15] = 1.0f;
    m.m_Data[12] = float(i);
    return m;
}

// What the render thread does with a command here: fold it into a checksum.
struct Sink
{
    double sum = 0;
    void Matrix(const void* bytes) { sum += gfxcmd::As<Matrix4x4f>(bytes).m_Data[12]; }
    void Draw(const DrawRange& range) { sum += range.words[2]; }
};

void BM_CommandTransport_Vx(benchmark::State& state)
{
    ThreadedStreamBuffer ring(kMemGfxThread);
    ring.Create(ThreadedStreamBuffer::kModeThreaded, 0x800000);
    Sink sink;
    std::thread reader([&] {
        for (;;)
        {
            uint32_t id = gfxcmd::U32::Read(ring);
            if (id == gfxcmd::Quit::kId)
                break;
            if (id == gfxcmd::SetWorldMatrix::kId)
                sink.Matrix(std::get<0>(gfxcmd::ReadHead<gfxcmd::SetWorldMatrix>(ring)));
            else
            {
                DrawHead head = gfxcmd::As<DrawHead>(std::get<0>(gfxcmd::ReadHead<gfxcmd::DrawBuffers>(ring)));
                gfxcmd::ReadBytes(ring, head.streamCount * sizeof(VertexStream), 8);
                sink.Draw(gfxcmd::As<DrawRange>(gfxcmd::ReadBytes(ring, head.rangeCount * sizeof(DrawRange))));
            }
            ring.ReadReleaseData();
        }
    });

    VertexStream stream = {&ring, 32, 0};
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kCommandsPerIteration; i += 2)
        {
            gfxcmd::WriteCommand<gfxcmd::SetWorldMatrix>(ring, TestMatrix(i));
            DrawHead head = {nullptr, 0, 1, 1, nullptr};
            DrawRange range = {{3, 0, i, 0, 0, 0, 1, 0}};
            gfxcmd::WriteHead<gfxcmd::DrawBuffers>(ring, head);
            gfxcmd::WriteBytes(ring, &stream, sizeof(stream), 8);
            gfxcmd::WriteBytes(ring, &range, sizeof(range));
            gfxcmd::FinishCommand(ring, gfxcmd::DrawBuffers::kPublication);
        }
    }
    gfxcmd::WriteCommand<gfxcmd::Quit>(ring);
    reader.join();
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommandsPerIteration);
}
BENCHMARK(BM_CommandTransport_Vx)->Unit(benchmark::kMillisecond)->UseRealTime();

struct QueuedCommand
{
    uint32_t id;
    Matrix4x4f matrix;
    DrawHead head;
    VertexStream stream;
    DrawRange range;
};

// The render thread's side of both queued forms: false at the quit.
bool Deliver(Sink& sink, const QueuedCommand& command)
{
    if (command.id == gfxcmd::Quit::kId)
        return false;
    if (command.id == gfxcmd::SetWorldMatrix::kId)
        sink.Matrix(&command.matrix);
    else
        sink.Draw(command.range);
    return true;
}

// The producer's side of both queued forms: each iteration's matrices and draws, then a quit.
template <class Push>
void PushCommands(benchmark::State& state, const VertexStream& stream, Push& push)
{
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kCommandsPerIteration; i += 2)
        {
            QueuedCommand matrix{};
            matrix.id = gfxcmd::SetWorldMatrix::kId;
            matrix.matrix = TestMatrix(i);
            push(matrix);
            QueuedCommand draw{};
            draw.id = gfxcmd::DrawBuffers::kId;
            draw.head = {nullptr, 0, 1, 1, nullptr};
            draw.stream = stream;
            draw.range = {{3, 0, i, 0, 0, 0, 1, 0}};
            push(draw);
        }
    }
    QueuedCommand quit{};
    quit.id = gfxcmd::Quit::kId;
    push(quit);
}

void BM_CommandTransport_Base(benchmark::State& state)
{
    std::deque<QueuedCommand> queue;
    std::mutex lock;
    std::condition_variable ready;
    Sink sink;
    std::thread reader([&] {
        for (;;)
        {
            QueuedCommand command;
            {
                std::unique_lock<std::mutex> hold(lock);
                ready.wait(hold, [&] { return !queue.empty(); });
                command = queue.front();
                queue.pop_front();
            }
            if (!Deliver(sink, command))
                break;
        }
    });

    VertexStream stream = {&queue, 32, 0};
    auto push = [&](const QueuedCommand& command) {
        {
            std::lock_guard<std::mutex> hold(lock);
            queue.push_back(command);
        }
        ready.notify_one();
    };
    PushCommands(state, stream, push);
    reader.join();
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommandsPerIteration);
}
BENCHMARK(BM_CommandTransport_Base)->Unit(benchmark::kMillisecond)->UseRealTime();

// The strongest rival: the same commands through a single-producer single-consumer ring, both
// sides spinning while it is empty or full.
void BM_CommandTransport_Rival(benchmark::State& state)
{
    auto ringOwner = std::make_unique<boost::lockfree::spsc_queue<QueuedCommand, boost::lockfree::capacity<4096>>>();
    auto& ring = *ringOwner;
    Sink sink;
    std::thread reader([&] {
        QueuedCommand command;
        for (;;)
        {
            if (!ring.pop(command))
                continue;
            if (!Deliver(sink, command))
                break;
        }
    });
    int queue = 0;
    VertexStream stream = {&queue, 32, 0};
    auto push = [&](const QueuedCommand& command) {
        while (!ring.push(command))
        {
        }
    };
    PushCommands(state, stream, push);
    reader.join();
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommandsPerIteration);
}
BENCHMARK(BM_CommandTransport_Rival)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
