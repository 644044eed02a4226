// URL loading against libcurl's easy interface, from the same loopback server: one large body
// over HTTP and HTTPS, and runs of small GETs; and a web request's throughput into a buffering
// download handler against the URL loading layer alone.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Classes/WWWConnection.h"
#include "Host/Net/NetSettings.h"
#include "Host/Net/UrlConnection.h"
#include "Modules/VexalWebRequest/Public/DownloadHandler.h"
#include "Modules/VexalWebRequest/Public/VexalWebRequest.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Tests/Fixtures/LoopbackHttpServer.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tests/Fixtures/TestCertificateAuthority.h"

using namespace host::net;

namespace
{
constexpr uint64_t kLargeBytes = 256ull * 1024 * 1024;
constexpr int kSmallGets = 1000;

// Both servers and the CA bundle, made once for the run.
struct Servers
{
    TestCertificateAuthority authority;
    TemporaryFolder folder{"vx-bench-net"};
    std::string bundle = folder.String() + "/bundle.pem";
    LoopbackHttpServer::Tls tls{authority.Localhost().certificatePem, authority.Localhost().keyPem, 3, 3};
    LoopbackHttpServer http;
    LoopbackHttpServer https{&tls};

    Servers()
    {
        authority.WriteBundle(bundle);
        SetCABundlePath(bundle);
        LoopbackRoute large;
        large.patternBytes = kLargeBytes;
        LoopbackRoute small;
        small.body = "small body";
        for (LoopbackHttpServer* server : {&http, &https})
        {
            server->SetRoute("/large", large);
            server->SetRoute("/small", small);
        }
    }
    static Servers& Get()
    {
        static Servers servers;
        return servers;
    }
};

// Counts what arrives; or keeps it too, in one block of the announced length, as the cheapest
// client that stores a body would.
class CountingDelegate : public NSURLConnectionDelegate
{
public:
    explicit CountingDelegate(bool keep = false) : m_Keep(keep) {}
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
    void DidFinishLoading(NSURLConnection&) override { End(false); }
    void DidFailWithError(NSURLConnection&, const NSError&) override { End(true); }

    // Bytes received, or -1 when the load failed.
    long long Wait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Done; });
        return m_Failed ? -1 : (long long)m_Bytes;
    }

private:
    void End(bool failed)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Failed = failed;
        m_Done = true;
        m_Changed.notify_all();
    }
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Done = false;
    bool m_Failed = false;
    size_t m_Bytes = 0;
    bool m_Keep;
    std::vector<uint8_t> m_Body;
};

NSOperationQueue& WebQueue()
{
    static NSOperationQueue queue;
    queue.SetName("com.vexal3d.WebOperationQueue");
    return queue;
}

long long LoadVx(const std::string& url, bool keep = false)
{
    CountingDelegate delegate(keep);
    NSURLConnection connection(NSMutableURLRequest(*NSURL::URLWithString(url), NSURLRequestReloadIgnoringLocalCacheData), &delegate, false);
    connection.SetDelegateQueue(&WebQueue());
    connection.Start();
    return delegate.Wait();
}

size_t CountBytes(char*, size_t size, size_t count, void* total)
{
    *static_cast<size_t*>(total) += size * count;
    return size * count;
}

long long LoadBase(CURL* curl, const std::string& url)
{
    size_t total = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CountBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
    curl_easy_setopt(curl, CURLOPT_CAINFO, Servers::Get().bundle.c_str());
    return curl_easy_perform(curl) == CURLE_OK ? (long long)total : -1;
}

void Report(benchmark::State& state, long long bytes, uint64_t expected)
{
    if (bytes != (long long)expected)
        state.SkipWithError("the load failed or came short");
    state.SetBytesProcessed((int64_t)(expected * state.iterations()));
}

void LargeVx(benchmark::State& state, LoopbackHttpServer& server)
{
    long long bytes = 0;
    for (auto _ : state)
        bytes = LoadVx(server.Url("/large"));
    Report(state, bytes, kLargeBytes);
}

void LargeBase(benchmark::State& state, LoopbackHttpServer& server)
{
    CURL* curl = curl_easy_init();
    long long bytes = 0;
    for (auto _ : state)
        bytes = LoadBase(curl, server.Url("/large"));
    curl_easy_cleanup(curl);
    Report(state, bytes, kLargeBytes);
}

void BM_Http256MiB_Vx(benchmark::State& state) { LargeVx(state, Servers::Get().http); }
void BM_Http256MiB_Base(benchmark::State& state) { LargeBase(state, Servers::Get().http); }
void BM_Https256MiB_Vx(benchmark::State& state) { LargeVx(state, Servers::Get().https); }
void BM_Https256MiB_Base(benchmark::State& state) { LargeBase(state, Servers::Get().https); }

void BM_HttpSmallGets_Vx(benchmark::State& state)
{
    const std::string url = Servers::Get().http.Url("/small");
    for (auto _ : state)
        for (int i = 0; i < kSmallGets; ++i)
            if (LoadVx(url) != 10)
                state.SkipWithError("a small GET failed");
    state.counters["requests_per_s"] = benchmark::Counter(double(kSmallGets) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_HttpSmallGets_Base(benchmark::State& state)
{
    const std::string url = Servers::Get().http.Url("/small");
    CURL* curl = curl_easy_init();
    for (auto _ : state)
        for (int i = 0; i < kSmallGets; ++i)
            if (LoadBase(curl, url) != 10)
                state.SkipWithError("a small GET failed");
    curl_easy_cleanup(curl);
    state.counters["requests_per_s"] = benchmark::Counter(double(kSmallGets) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// A GET through the engine's web request, the shell's connection delegate and the layer, into
// a buffering handler; the owner polls once a frame (60 a second), as the engine's callers do.
long long LoadWebRequest(const std::string& url)
{
    static const bool started = [] {
        CreateBackgroundJobQueue();
        gWebConnections.Install(&GetShellWebConnections());
        InitializeVexalWebRequestModule();
        return true;
    }();
    (void)started;
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    VexalWebRequest* request = VexalWebRequest::Create();
    request->SetUrl(url.c_str());
    request->SetDownloadHandler(buffer);
    request->Send();
    while (!request->IsDone())
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    const long long bytes = request->GetResult() == kWebErrorOK ? (long long)buffer->GetDataLength() : -1;
    request->Release();
    buffer->Release();
    return bytes;
}

void BM_WebRequest256MiB_Vx(benchmark::State& state)
{
    long long bytes = 0;
    for (auto _ : state)
        bytes = LoadWebRequest(Servers::Get().http.Url("/large"));
    Report(state, bytes, kLargeBytes);
}
// The layer keeping the body in one block of the announced length: the same work as the
// request's buffering handler. The layer alone, storing nothing, is BM_Http256MiB_Vx.
void BM_WebRequest256MiB_Base(benchmark::State& state)
{
    long long bytes = 0;
    for (auto _ : state)
        bytes = LoadVx(Servers::Get().http.Url("/large"), true);
    Report(state, bytes, kLargeBytes);
}
} // namespace

BENCHMARK(BM_Http256MiB_Vx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Http256MiB_Base)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Https256MiB_Vx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Https256MiB_Base)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HttpSmallGets_Vx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HttpSmallGets_Base)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebRequest256MiB_Vx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebRequest256MiB_Base)->Unit(benchmark::kMillisecond)->UseRealTime();
