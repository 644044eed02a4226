// Job system and threaded stream buffer against TBB and a locked deque; the stream also against
// the strongest rival, a single-producer single-consumer ring.
#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/ThreadedStreamBuffer.h"

namespace
{
void EnsureJobSystem()
{
    static bool started = [] {
        InitializeJobSystem();
        return true;
    }();
    (void)started;
}

// ---- work items ----
struct Items
{
    std::vector<float> in;
    std::vector<float> out;
    explicit Items(size_t n) : in(n), out(n)
    {
        for (size_t i = 0; i < n; ++i)
            in[i] = float(i % 1000) * 0.001f;
    }
};

inline void SmallItem(Items& items, size_t i) { items.out[i] = items.in[i] * 1.5f + 0.25f; }

inline void MediumItem(Items& items, size_t i)
{
    float x = items.in[i];
    float acc = 0.0f;
    for (int k = 0; k < 400; ++k)
        acc = acc * 0.999f + x * float(k & 7) - acc * x * 0.001f;
    items.out[i] = acc;
}

template <void (*Item)(Items&, size_t)>
struct RangeJobs
{
    Items* items;
    JobRange ranges[kMaxJobRangeCount];

    static void Run(void* data, unsigned index)
    {
        RangeJobs& self = *static_cast<RangeJobs*>(data);
        const JobRange& r = self.ranges[index];
        for (int64_t i = r.startIndex, end = r.startIndex + r.itemCount; i < end; ++i)
            Item(*self.items, size_t(i));
    }
};

template <void (*Item)(Items&, size_t)>
void ParallelForVx(benchmark::State& state, size_t n, int64_t minimumPerJob)
{
    EnsureJobSystem();
    Items items(n);
    RangeJobs<Item> jobs{&items, {}};
    for (auto _ : state)
    {
        int count = ConfigureJobRanges(jobs.ranges, int64_t(n), minimumPerJob);
        JobFence fence;
        ScheduleJobForEach(fence, &RangeJobs<Item>::Run, &jobs, uint32_t(count));
        SyncJobFence(fence);
        benchmark::DoNotOptimize(items.out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

template <void (*Item)(Items&, size_t)>
void ParallelForBase(benchmark::State& state, size_t n)
{
    Items items(n);
    for (auto _ : state)
    {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, n), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i)
                Item(items, i);
        });
        benchmark::DoNotOptimize(items.out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

template <void (*Item)(Items&, size_t)>
void ParallelForSerial(benchmark::State& state, size_t n)
{
    Items items(n);
    for (auto _ : state)
    {
        for (size_t i = 0; i < n; ++i)
            Item(items, i);
        benchmark::DoNotOptimize(items.out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

constexpr size_t kSmallCount = 1000000;
constexpr size_t kMediumCount = 10000;

void BM_ParallelForSmall_Vx(benchmark::State& state) { ParallelForVx<SmallItem>(state, kSmallCount, 4096); }
void BM_ParallelForSmall_Base(benchmark::State& state) { ParallelForBase<SmallItem>(state, kSmallCount); }
void BM_ParallelForSmall_Serial(benchmark::State& state) { ParallelForSerial<SmallItem>(state, kSmallCount); }
void BM_ParallelForMedium_Vx(benchmark::State& state) { ParallelForVx<MediumItem>(state, kMediumCount, 16); }
void BM_ParallelForMedium_Base(benchmark::State& state) { ParallelForBase<MediumItem>(state, kMediumCount); }
void BM_ParallelForMedium_Serial(benchmark::State& state) { ParallelForSerial<MediumItem>(state, kMediumCount); }
BENCHMARK(BM_ParallelForSmall_Vx)->UseRealTime();
BENCHMARK(BM_ParallelForSmall_Base)->UseRealTime();
BENCHMARK(BM_ParallelForSmall_Serial)->UseRealTime();
BENCHMARK(BM_ParallelForMedium_Vx)->UseRealTime();
BENCHMARK(BM_ParallelForMedium_Base)->UseRealTime();
BENCHMARK(BM_ParallelForMedium_Serial)->UseRealTime();

// ---- one empty job and its fence ----
void EmptyJob(void*) {}

void BM_ScheduleEmptyJob_Vx(benchmark::State& state)
{
    EnsureJobSystem();
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJob(fence, EmptyJob, nullptr);
        SyncJobFence(fence);
    }
}
void BM_ScheduleEmptyJob_Base(benchmark::State& state)
{
    tbb::task_group group;
    for (auto _ : state)
    {
        group.run([] {});
        group.wait();
    }
}
BENCHMARK(BM_ScheduleEmptyJob_Vx)->UseRealTime();
BENCHMARK(BM_ScheduleEmptyJob_Base)->UseRealTime();

// ---- a command stream between two threads ----
// A command: id and three arguments, as the device client writes them.
struct Command
{
    uint32_t id, a, b, c;
};
constexpr uint32_t kCommandCount = 1 << 20;

void BM_CommandStream_Vx(benchmark::State& state)
{
    for (auto _ : state)
    {
        ThreadedStreamBuffer stream(kMemThread);
        stream.Create(ThreadedStreamBuffer::kModeThreaded, 1 << 20);
        std::thread reader([&] {
            uint64_t sum = 0;
            for (uint32_t i = 0; i < kCommandCount; ++i)
            {
                Command cmd = stream.ReadValueType<Command>();
                sum += cmd.id + cmd.c;
                stream.ReadReleaseData();
            }
            benchmark::DoNotOptimize(sum);
        });
        for (uint32_t i = 0; i < kCommandCount; ++i)
        {
            stream.WriteValueType(Command{i, 1, 2, 3});
            stream.WriteSubmitData();
        }
        reader.join();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommandCount);
}

void BM_CommandStream_Base(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::deque<Command> queue;
        std::mutex lock;
        std::thread reader([&] {
            uint64_t sum = 0;
            for (uint32_t i = 0; i < kCommandCount;)
            {
                std::unique_lock<std::mutex> guard(lock);
                if (queue.empty())
                {
                    guard.unlock();
                    std::this_thread::yield();
                    continue;
                }
                Command cmd = queue.front();
                queue.pop_front();
                guard.unlock();
                sum += cmd.id + cmd.c;
                ++i;
            }
            benchmark::DoNotOptimize(sum);
        });
        for (uint32_t i = 0; i < kCommandCount; ++i)
        {
            std::lock_guard<std::mutex> guard(lock);
            queue.push_back(Command{i, 1, 2, 3});
        }
        reader.join();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommandCount);
}
// The ring holds as many bytes as our stream's buffer.
void BM_CommandStream_Rival(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto ringOwner = std::make_unique<boost::lockfree::spsc_queue<Command, boost::lockfree::capacity<(1 << 20) / sizeof(Command)>>>();
        auto& ring = *ringOwner;
        std::thread reader([&] {
            uint64_t sum = 0;
            Command cmd;
            for (uint32_t i = 0; i < kCommandCount;)
            {
                if (!ring.pop(cmd))
                    continue;
                sum += cmd.id + cmd.c;
                ++i;
            }
            benchmark::DoNotOptimize(sum);
        });
        for (uint32_t i = 0; i < kCommandCount; ++i)
            while (!ring.push(Command{i, 1, 2, 3}))
            {
            }
        reader.join();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommandCount);
}
BENCHMARK(BM_CommandStream_Vx)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandStream_Base)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandStream_Rival)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace
