// A web request's throughput into a buffering download handler against the URL loading layer
// alone, from the same loopback server as the layer's own benchmarks (libcurl's figure for the
// same body is BM_Http256MiB_Base).
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include "Classes/WWWConnection.h"
#include "Host/Net/UrlConnection.h"
#include "Modules/VexalWebRequest/Public/DownloadHandler.h"
#include "Modules/VexalWebRequest/Public/VexalWebRequest.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Tests/Fixtures/LoopbackHttpServer.h"

using namespace host::net;

namespace
{
constexpr uint64_t kBodyBytes = 256ull * 1024 * 1024;

struct WebRequestBench
{
    LoopbackHttpServer server;
    WebRequestBench()
    {
        LoopbackRoute body;
        body.patternBytes = kBodyBytes;
        server.SetRoute("/body", body);
        CreateBackgroundJobQueue();
        gWebConnections.Install(&GetShellWebConnections());
        InitializeVexalWebRequestModule();
    }
    static WebRequestBench& Get()
    {
        static WebRequestBench bench;
        return bench;
    }
};

// Counts what arrives, as the layer's delegate of a plain load would; or keeps it, in one
// block of the announced length, as the cheapest client that stores a body would.
class CountingDelegate : public NSURLConnectionDelegate
{
public:
    explicit CountingDelegate(bool keep) : m_Keep(keep) {}
    void DidReceiveResponse(NSURLConnection&, const NSURLResponse& response) override
    {
        if (m_Keep)
            m_Body.reserve((size_t)std::max<long long>(response.ExpectedContentLength(), 0));
    }
    void DidReceiveData(NSURLConnection&, const NSData& data) override
    {
        m_Bytes += data.size();
        if (m_Keep)
            m_Body.insert(m_Body.end(), data.begin(), data.end());
    }
    void DidFinishLoading(NSURLConnection&) override { End(); }
    void DidFailWithError(NSURLConnection&, const NSError&) override { End(); }
    uint64_t Wait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Done; });
        return m_Bytes;
    }

private:
    void End()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Done = true;
        m_Changed.notify_all();
    }
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Done = false;
    uint64_t m_Bytes = 0;
    bool m_Keep;
    std::vector<uint8_t> m_Body;
};

void BM_WebRequest256MiB_Vx(benchmark::State& state)
{
    WebRequestBench& bench = WebRequestBench::Get();
    const std::string url = bench.server.Url("/body");
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
        VexalWebRequest* request = VexalWebRequest::Create();
        request->SetUrl(url.c_str());
        request->SetDownloadHandler(buffer);
        request->Send();
        // The owner polls, as the engine's callers do; a millisecond is noise against the body.
        while (!request->IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bytes = request->GetResult() == kWebErrorOK ? buffer->GetDataLength() : 0;
        request->Release();
        buffer->Release();
    }
    if (bytes != kBodyBytes)
        state.SkipWithError("the request failed or came short");
    state.SetBytesProcessed((int64_t)(kBodyBytes * state.iterations()));
}

void LoadWithLayer(benchmark::State& state, bool keep)
{
    WebRequestBench& bench = WebRequestBench::Get();
    const std::string url = bench.server.Url("/body");
    static NSOperationQueue queue;
    queue.SetName("com.vexal3d.WebOperationQueue");
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        CountingDelegate delegate(keep);
        NSURLConnection connection(NSMutableURLRequest(*NSURL::URLWithString(url), NSURLRequestReloadIgnoringLocalCacheData), &delegate, false);
        connection.SetDelegateQueue(&queue);
        connection.Start();
        bytes = delegate.Wait();
    }
    if (bytes != kBodyBytes)
        state.SkipWithError("the load failed or came short");
    state.SetBytesProcessed((int64_t)(kBodyBytes * state.iterations()));
}

void BM_WebRequest256MiB_Base(benchmark::State& state) { LoadWithLayer(state, false); }
// For reference: the layer with the body kept, so the cost of storing 256 MiB shows apart.
void BM_HostNetKept256MiB(benchmark::State& state) { LoadWithLayer(state, true); }
} // namespace

BENCHMARK(BM_WebRequest256MiB_Vx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebRequest256MiB_Base)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostNetKept256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
