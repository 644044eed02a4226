// 100,000 queued analytics events through the producer into containers on disk and out as
// POST requests to the loopback server, against writing the same lines to one file with
// fwrite. Requests carry 30 events (the default grouping) or 300. Both sides run once with
// their files on the disk and once in memory. The server closes each connection after its
// answer, or keeps it for the next request as servers do.
#include <benchmark/benchmark.h>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Classes/WWWConnection.h"
#include "Host/App/PlatformFolders.h"
#include "Modules/VexalAnalytics/Dispatcher/DispatcherService.h"
#include "Modules/VexalWebRequest/Public/VexalWebRequest.h"
#include "Modules/VexalWebRequest/Public/WebConnection.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Tests/Fixtures/LoopbackHttpServer.h"
#include "Tests/Fixtures/TemporaryFolder.h"

using namespace VexalEngine::Analytics;

namespace
{
constexpr int kEvents = 100000;
constexpr uint32_t kEventsPerContainer = 300;

std::vector<std::string> MakeLines()
{
    std::vector<std::string> lines;
    lines.reserve(kEvents);
    for (int i = 0; i < kEvents; ++i)
        lines.push_back("{\"type\":\"custom\",\"msg\":{\"name\":\"levelUp\",\"n\":" + std::to_string(i) + ",\"ts\":1600000000000}}");
    return lines;
}

// The containers' folder on the disk's temporary folder, or in memory. This host's disk is
// mounted with online discard: every freed block of a deleted or replaced file waits for the
// disk, which the one file of the plain write never does. The in-memory pair leaves that out
// on both sides.
enum class Storage
{
    kDisk,
    kMemory,
};

std::filesystem::path StorageBase(Storage storage)
{
    std::error_code error;
    if (storage == Storage::kMemory && std::filesystem::is_directory("/dev/shm", error))
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

struct Environment
{
    TemporaryFolder disk{"vx-bench-analytics", StorageBase(Storage::kDisk)};
    TemporaryFolder memory{"vx-bench-analytics", StorageBase(Storage::kMemory)};
    LoopbackHttpServer server;
    LoopbackHttpServer keptServer;
    std::vector<std::string> lines = MakeLines();

    Environment()
    {
        CreateBackgroundJobQueue();
        CreateFileSystem();
        InitializeVexalWebRequestModule();
        gWebConnections.Install(&GetShellWebConnections());
        server.SetRoute("/events", LoopbackRoute{});
        keptServer.SetKeepAlive(true);
        keptServer.SetRoute("/events", LoopbackRoute{});
    }
    const LoopbackHttpServer& Server(bool keepAlive) const { return keepAlive ? keptServer : server; }
    const TemporaryFolder& Folder(Storage storage) const { return storage == Storage::kMemory ? memory : disk; }
    static Environment& Get(Storage storage)
    {
        static Environment environment;
        host::app::SetPlatformFolderOverride(host::app::PlatformFolder::kDocuments, environment.Folder(storage).String());
        return environment;
    }
};

// Counts the answered requests.
struct Answers : IDispatcherServiceListener
{
    void OnConfigDownloaded(const core::string&, const core::string&, bool, uint32_t) override {}
    void OnFileRead(const core::string&, const core::string&, bool) override {}
    void OnDispatcherStopped() override {}
    void OnRequestSent(const core::string&, const core::string&, uint32_t, uint64_t) override {}
    void OnResponseReceived(const core::string&, const core::string&, uint32_t, uint32_t) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++count;
        }
        changed.notify_all();
    }
    void OnContainerReceived(const core::string&, const dynamic_array<core::string>&, const dynamic_array<uint32_t>&) override {}
    void WaitFor(size_t total)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return count >= total; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    size_t count = 0;
};

size_t RequestsFor(uint32_t perRequest)
{
    const size_t full = kEvents / kEventsPerContainer;
    const size_t rest = kEvents % kEventsPerContainer;
    return full * ((kEventsPerContainer + perRequest - 1) / perRequest) + (rest + perRequest - 1) / perRequest;
}

void BM_Events100k_Dispatched(benchmark::State& state)
{
    Environment& environment = Environment::Get(Storage(state.range(1)));
    const uint32_t perRequest = uint32_t(state.range(0));
    DispatchConfig config;
    config.maxEventsPerRequest = perRequest;
    config.maxKBytesPerRequest = 300;
    // Back-to-back requests without the pause: the pause is a wait, not work.
    config.maxContinuousRequests = 0;
    config.protocol1Url = environment.Server(state.range(2) != 0).Url("/events").c_str();
    for (int32_t seconds : {1, 2, 30, 60, 120, 300})
        config.retrySeconds.push_back(seconds);
    std::vector<core::string> lines;
    for (const std::string& line : environment.lines)
        lines.push_back(core::string(line.c_str()));
    for (auto _ : state)
    {
        Answers answers;
        DispatcherService service;
        service.SetServiceType(1);
        service.SetListener(&answers);
        service.Init("bench", kDispatcherEmptyStorage);
        service.StartSession("{\"sessionid\":\"1\",\"platform\":\"Linux\"}", kEventsPerContainer, 300);
        service.StartDispatch(config, WebRequestRestHeaderMap());
        for (const core::string& line : lines)
        {
            QueuedEvent* event = QueuedEvent::Create("analytics.custom.v1", line);
            service.QueueEvent(*event);
            event->Release();
        }
        service.CloseContainerNow();
        answers.WaitFor(RequestsFor(perRequest));
        service.Shutdown();
    }
    state.counters["events_per_second"] = benchmark::Counter(double(kEvents) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// For reference: the same number of POSTs of one 300-event body straight through the REST
// client, one after another, with no producer, containers or dispatcher around them.
void BM_Requests334_RestClientOnly(benchmark::State& state)
{
    Environment& environment = Environment::Get(Storage::kDisk);
    const LoopbackHttpServer& server = environment.Server(state.range(0) != 0);
    std::string body = "{\"header\":{\"sessionid\":\"1\"},\"events\":[";
    for (uint32_t i = 0; i < kEventsPerContainer; ++i)
        body += (i ? "," : "") + environment.lines[i];
    body += "]}";
    const size_t requests = RequestsFor(kEventsPerContainer);
    for (auto _ : state)
    {
        WebRequestRestClient client;
        client.SetUrl(server.Url("/events").c_str());
        client.SetRequestHeader("Content-Type", "application/json");
        for (size_t i = 0; i < requests; ++i)
        {
            client.SetUploadData(body.data(), body.size());
            client.Post();
            while (!client.IsDone())
                std::this_thread::yield();
        }
    }
}

void BM_Events100k_Fwrite(benchmark::State& state)
{
    const Storage storage = Storage(state.range(0));
    Environment& environment = Environment::Get(storage);
    const std::string path = environment.Folder(storage).String() + "/lines.txt";
    for (auto _ : state)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        for (const std::string& line : environment.lines)
        {
            std::fwrite(line.data(), 1, line.size(), file);
            std::fwrite("\n", 1, 1, file);
        }
        std::fclose(file);
    }
    state.counters["events_per_second"] = benchmark::Counter(double(kEvents) * double(state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

// Second argument: 0 the disk, 1 memory; third: 1 a server that keeps connections.
BENCHMARK(BM_Events100k_Dispatched)->ArgsProduct({{30, 300}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Requests334_RestClientOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Events100k_Fwrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
