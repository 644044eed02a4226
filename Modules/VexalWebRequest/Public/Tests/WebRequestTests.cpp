#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include "Classes/WWWConnection.h"
#include "Host/ManagedRuntime/Describe.h"
#include "Host/ManagedRuntime/Object.h"
#include "Host/ManagedRuntime/Runtime.h"
#include "Host/Net/NetSettings.h"
#include "Modules/VexalWebRequest/Public/CertificateHandler/CertificateHandlerScript.h"
#include "Modules/VexalWebRequest/Public/DownloadHandler.h"
#include "Modules/VexalWebRequest/Public/TransportVFS.h"
#include "Modules/VexalWebRequest/Public/TransportiPhone.h"
#include "Modules/VexalWebRequest/Public/UploadHandler.h"
#include "Modules/VexalWebRequest/Public/VexalWebRequest.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Tests/Fixtures/LoopbackHttpServer.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tests/Fixtures/WaitUntil.h"

namespace
{
// Real time a test gives a request to end before calling it stuck.
constexpr double kRequestSeconds = 60;

struct RequestDeleter
{
    void operator()(VexalWebRequest* request) const { request->Release(); }
};
typedef std::unique_ptr<VexalWebRequest, RequestDeleter> Request;

struct HandlerDeleter
{
    template <class Handler>
    void operator()(Handler* handler) const
    {
        handler->Release();
    }
};
typedef std::unique_ptr<DownloadHandlerBuffer, HandlerDeleter> Buffer;
typedef std::unique_ptr<UploadHandlerRaw, HandlerDeleter> Raw;

std::string Text(DownloadHandler& handler) { return std::string((const char*)handler.GetData(), handler.GetDataLength()); }

// Requests over the shell's connection and the engine's files, against the loopback server.
class WebRequestTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        CreateBackgroundJobQueue();
        CreateFileSystem();
        InitializeVexalWebRequestModule();
    }
    void TearDown() override
    {
        CleanupVexalWebRequestModule();
        DestroyFileSystem();
        DestroyBackgroundJobQueue();
        LogCaptureTest::TearDown();
    }

    // Pumps the main thread's jobs (redirects resolve there without a managed domain).
    static bool Finish(VexalWebRequest& request)
    {
        return WaitUntil(
            [&] {
                GetBackgroundJobQueue()->ExecuteMainThreadJobs();
                return request.IsDone();
            },
            kRequestSeconds);
    }
    Request Get(const std::string& url, DownloadHandler* handler = nullptr)
    {
        Request request(VexalWebRequest::Create());
        request->SetUrl(url.c_str());
        if (handler)
            request->SetDownloadHandler(handler);
        return request;
    }

    ScopedSlotInstall<IWebConnections> m_Connections{gWebConnections, &GetShellWebConnections()};
    LoopbackHttpServer m_Server;
};
} // namespace

TEST(WebRequestHeaders, NamesAndValuesAreValidatedBeforeTheyAreStored)
{
    const struct
    {
        const char* name;
        const char* value;
        int64_t result;
    } cases[] = {
        {"X-Plain", "text/html; q=0.9", kWebErrorOK},
        {"content-length", "5", kWebErrorHeaderNotAllowed},
        {"SEC-Fetch-Mode", "cors", kWebErrorHeaderNotAllowed},
        {"Proxy-Authorization", "x", kWebErrorHeaderNotAllowed},
        {"x-vexal-version", "1", kWebErrorHeaderNotAllowed},
        {"Host", "a", kWebErrorHeaderNotAllowed},
        {"Bad Name", "x", kWebErrorHeaderName},
        {"Bad:Name", "x", kWebErrorHeaderName},
        {"", "x", kWebErrorHeaderName},
        {"User-Agent", "agent (unclosed", kWebErrorHeaderValue},
        {"From", "me (unclosed", kWebErrorHeaderValue},
        {"User-Agent", "agent (a comment)", kWebErrorOK},
        {"From", "me (a comment)", kWebErrorHeaderValue},
        {"User-Agent", "closed) early", kWebErrorHeaderValue},
        {"X-Tab", "a\tb", kWebErrorHeaderValue},
        {"X-Quote", "\"unclosed", kWebErrorHeaderValue},
        {"X-Quote", "\"a \\\" b\"", kWebErrorOK},
        {"X-Slash", "a\\b", kWebErrorHeaderValue},
        {"X-High", "caf\xc3\xa9", kWebErrorHeaderValue},
        // Folded lines would leave the request as lines of their own.
        {"X-Folded", "first\r\n second", kWebErrorHeaderValue},
        {"X-Folded", "first\r\nX-Injected: yes", kWebErrorHeaderValue},
        {"X-Line", "first\nsecond", kWebErrorHeaderValue},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + ": " + c.value);
        VexalWebRequest* request = VexalWebRequest::Create();
        EXPECT_EQ(request->SetRequestHeader(c.name, c.value, true), c.result);
        EXPECT_EQ(request->GetRequestHeaders().Count(), c.result == kWebErrorOK ? 1u : 0u);
        request->Release();
    }
}

TEST(WebRequestHeaders, ARepeatedNameJoinsItsValuesOrReplacesThem)
{
    VexalWebRequest* request = VexalWebRequest::Create();
    EXPECT_EQ(request->SetRequestHeader("Accept", "text/html", false), kWebErrorOK);
    EXPECT_EQ(request->SetRequestHeader("accept", "image/png", false), kWebErrorOK);
    ASSERT_EQ(request->GetRequestHeaders().Count(), 1u);
    EXPECT_STREQ(request->GetRequestHeaders().Find("ACCEPT")->c_str(), "text/html,image/png");
    EXPECT_EQ(request->SetRequestHeader("Accept", "*/*", true), kWebErrorOK);
    EXPECT_STREQ(request->GetRequestHeaders().Find("Accept")->c_str(), "*/*");
    request->Release();
}

TEST(WebRequestUrls, LocalFilesAreThoseWithoutAHostOrOnThisMachine)
{
    const struct
    {
        const char* url;
        bool local;
        const char* path;
    } cases[] = {
        {"file:///data/a.txt", true, "/data/a.txt"},
        {"FILE://localhost/data/a.txt", true, "/data/a.txt"},
        {"file://LOCALHOST/data/a.txt", true, "/data/a.txt"},
        {"file://127.0.0.1/data/a.txt", true, "/data/a.txt"},
        {"file:////data/a.txt", false, "//data/a.txt"},
        {"file://server/data/a.txt", false, "server/data/a.txt"},
        {"http://localhost/a.txt", false, "http://localhost/a.txt"},
        {"file://", false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsLocalFileUrl(c.url), c.local);
        EXPECT_STREQ(LocalPathFromUrl(core::string(c.url)).c_str(), c.path);
    }
}

TEST(WebRequestUrls, RedirectsResolveAgainstTheUrlTheyCameFrom)
{
    EXPECT_STREQ(ResolveRedirectUrl(core::string("http://a.test/x/y?q=1"), core::string("z")).c_str(), "http://a.test/x/z");
    EXPECT_STREQ(ResolveRedirectUrl(core::string("http://a.test/x/y"), core::string("/top?p=2")).c_str(), "http://a.test/top?p=2");
    EXPECT_STREQ(ResolveRedirectUrl(core::string("http://a.test/x"), core::string("https://b.test/")).c_str(), "https://b.test/");
}

TEST(WebRequestStates, ASecondSendAndAnAbortBeforeSendingAreRefused)
{
    CreateBackgroundJobQueue();
    GetVexalWebRequestManager().Initialize();
    VexalWebRequest* request = VexalWebRequest::Create();
    request->Abort();
    EXPECT_EQ(request->GetState(), kWebStateCreated);
    EXPECT_EQ(request->Send(), kWebErrorAborted);
    EXPECT_EQ(request->GetState(), kWebStateError);
    EXPECT_EQ(request->Send(), kWebErrorAlreadySent);
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    EXPECT_EQ(request->SetDownloadHandler(buffer), kWebErrorHandlerChange);
    buffer->Release();
    request->Release();
    GetVexalWebRequestManager().Shutdown();
    DestroyBackgroundJobQueue();
}

TEST(WebRequestStates, RedirectLimitsAboveTheMaximumAreRefused)
{
    VexalWebRequest* request = VexalWebRequest::Create();
    EXPECT_EQ(request->GetRedirectLimit(), 32);
    EXPECT_EQ(request->SetRedirectLimit(129), kWebErrorRedirectLimit);
    EXPECT_EQ(request->GetRedirectLimit(), 32);
    EXPECT_EQ(request->SetRedirectLimit(128), kWebErrorOK);
    EXPECT_EQ(request->SetRedirectLimit(-7), kWebErrorOK);
    EXPECT_EQ(request->GetRedirectLimit(), -1);
    request->Release();
}

TEST_F(WebRequestTest, ARequestMadeBeforeTheModuleStartsIsNotTracked)
{
    CleanupVexalWebRequestModule();
    VexalWebRequest* request = VexalWebRequest::Create();
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"Cannot create web request without initializing the system"}));
    EXPECT_EQ(GetVexalWebRequestManager().GetLiveRequestCount(), 0u);
    request->Release();
    InitializeVexalWebRequestModule();
}

TEST_F(WebRequestTest, ABodyArrivesWithTheEngineHeadersAndAnErrorStatusEndsInStateFive)
{
    LoopbackRoute route;
    route.body = "hello";
    route.headers = {{"Content-Type", "text/plain"}};
    m_Server.SetRoute("/hello", route);
    Buffer buffer(DownloadHandlerBuffer::Create());
    Request request = Get(m_Server.Url("/hello"), buffer.get());
    EXPECT_EQ(request->SetRequestHeader("X-Test", "yes", true), kWebErrorOK);
    EXPECT_EQ(GetVexalWebRequestManager().GetLiveRequestCount(), 1u);
    ASSERT_EQ(request->Send(), kWebErrorOK);
    EXPECT_EQ(request->Send(), kWebErrorAlreadySent);
    ASSERT_TRUE(Finish(*request));
    EXPECT_EQ(request->GetState(), kWebStateDone);
    EXPECT_EQ(request->GetResult(), kWebErrorOK);
    EXPECT_EQ(request->GetResponseCode(), 200u);
    EXPECT_EQ(Text(*buffer), "hello");
    EXPECT_STREQ(buffer->GetContentType().c_str(), "text/plain");
    EXPECT_EQ(request->GetDownloadProgress(), 1.0f);
    EXPECT_EQ(request->GetDownloadedBytes(), 5u);
    const RecordedRequest sent = m_Server.Requests().back();
    EXPECT_EQ(sent.Header("X-Vexal-Version"), "2018.4.10v1");
    EXPECT_EQ(sent.Header("X-Test"), "yes");

    Buffer missing(DownloadHandlerBuffer::Create());
    Request notFound = Get(m_Server.Url("/nothing"), missing.get());
    ASSERT_EQ(notFound->Send(), kWebErrorOK);
    ASSERT_TRUE(Finish(*notFound));
    EXPECT_EQ(notFound->GetState(), kWebStateHttpError);
    EXPECT_EQ(notFound->GetResult(), kWebErrorHttpStatus);
    EXPECT_EQ(notFound->GetResponseCode(), 404u);
    EXPECT_TRUE(missing->HasFailed());
}

TEST_F(WebRequestTest, RedirectsKeepOrDropTheMethodAndTheBodyByTheirStatus)
{
    const struct
    {
        int status;
        const char* method;
        bool body;
    } cases[] = {
        {301, "POST", false},
        {302, "GET", false},
        {303, "GET", false},
        {307, "POST", true},
        {308, "POST", true},
    };
    LoopbackRoute landed;
    landed.body = "landed";
    m_Server.SetRoute("/landed", landed);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        LoopbackRoute redirect;
        redirect.status = c.status;
        redirect.reason = "Moved";
        redirect.headers = {{"Location", "/landed"}};
        redirect.body = "the redirect's own body";
        m_Server.SetRoute("/moved", redirect);
        Buffer buffer(DownloadHandlerBuffer::Create());
        Raw upload(UploadHandlerRaw::Create("payload", 7));
        Request request = Get(m_Server.Url("/moved"), buffer.get());
        request->SetMethod(kWebMethodPost);
        request->SetUploadHandler(upload.get());
        ASSERT_EQ(request->Send(), kWebErrorOK);
        ASSERT_TRUE(Finish(*request));
        EXPECT_EQ(request->GetResult(), kWebErrorOK);
        EXPECT_EQ(request->GetResponseCode(), 200u);
        EXPECT_EQ(request->GetResponseCount(), 2u);
        EXPECT_EQ(Text(*buffer), "landed") << "a redirect's body never reaches the handler";
        const std::vector<RecordedRequest> requests = m_Server.Requests();
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[requests.size() - 2].body, "payload");
        EXPECT_EQ(requests.back().target, "/landed");
        EXPECT_EQ(requests.back().method, c.method);
        EXPECT_EQ(requests.back().body, c.body ? "payload" : "");
        EXPECT_EQ(requests.back().Header("Content-Type"), "application/octet-stream");
    }
}

TEST_F(WebRequestTest, RedirectChainsEndAtTheLimitAndNeverRunForEver)
{
    for (int i = 0; i < 140; ++i)
    {
        LoopbackRoute hop;
        hop.status = 302;
        hop.reason = "Found";
        hop.headers = {{"Location", "/hop" + std::to_string(i + 1)}};
        m_Server.SetRoute("/hop" + std::to_string(i), hop);
    }
    const struct
    {
        int32_t limit;
        size_t requests;
    } cases[] = {
        {32, 33},
        {0, 1},
        // No limit of its own still stops at the largest one.
        {-1, 129},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.limit);
        const size_t before = m_Server.Requests().size();
        Buffer buffer(DownloadHandlerBuffer::Create());
        Request request = Get(m_Server.Url("/hop0"), buffer.get());
        ASSERT_EQ(request->SetRedirectLimit(c.limit), kWebErrorOK);
        ASSERT_EQ(request->Send(), kWebErrorOK);
        ASSERT_TRUE(Finish(*request));
        EXPECT_EQ(request->GetResult(), kWebErrorTooManyRedirects);
        EXPECT_EQ(request->GetState(), kWebStateError);
        EXPECT_EQ(m_Server.Requests().size() - before, c.requests);
        if (c.limit == 32)
        {
            EXPECT_EQ(request->SetRedirectLimit(5), kWebErrorRedirectLimit) << "below the redirects followed";
        }
    }
}

TEST_F(WebRequestTest, ARedirectWithoutAUsableLocationEndsWithThirty)
{
    TemporaryFolder folder("vx-web");
    const std::string secret = folder.String() + "/secret.txt";
    FILE* file = std::fopen(secret.c_str(), "wb");
    std::fputs("local", file);
    std::fclose(file);
    const struct
    {
        const char* name;
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
        int64_t result;
        uint64_t code;
    } cases[] = {
        {"file location", 302, {{"Location", "file://" + secret}}, kWebErrorRedirectLocation, 302},
        {"no location", 301, {}, kWebErrorRedirectLocation, 301},
        // A 300 without "Location" is a final answer.
        {"multiple choices", 300, {}, kWebErrorOK, 300},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoopbackRoute redirect;
        redirect.status = c.status;
        redirect.headers = c.headers;
        m_Server.SetRoute("/away", redirect);
        Buffer buffer(DownloadHandlerBuffer::Create());
        Request request = Get(m_Server.Url("/away"), buffer.get());
        ASSERT_EQ(request->Send(), kWebErrorOK);
        ASSERT_TRUE(Finish(*request));
        EXPECT_EQ(request->GetResult(), c.result);
        EXPECT_EQ(request->GetResponseCode(), c.code);
        EXPECT_EQ(Text(*buffer).find("local"), std::string::npos);
    }
}

TEST_F(WebRequestTest, AbortingARunningRequestEndsItWithSeventeen)
{
    LoopbackRoute stall;
    stall.stall = true;
    m_Server.SetRoute("/stall", stall);
    Buffer buffer(DownloadHandlerBuffer::Create());
    Request request = Get(m_Server.Url("/stall"), buffer.get());
    ASSERT_EQ(request->Send(), kWebErrorOK);
    ASSERT_TRUE(m_Server.WaitForRequests(1, kRequestSeconds));
    request->Abort();
    ASSERT_TRUE(Finish(*request));
    EXPECT_EQ(request->GetResult(), kWebErrorAborted);
    EXPECT_EQ(request->GetState(), kWebStateError);
    EXPECT_TRUE(buffer->HasFailed());

    // Shutting the module down aborts what still runs.
    Request running = Get(m_Server.Url("/stall"));
    ASSERT_EQ(running->Send(), kWebErrorOK);
    ASSERT_TRUE(m_Server.WaitForRequests(2, kRequestSeconds));
    CleanupVexalWebRequestModule();
    ASSERT_TRUE(Finish(*running));
    EXPECT_EQ(running->GetResult(), kWebErrorAborted);
    InitializeVexalWebRequestModule();
}

namespace
{
class SteppedClock final : public host::net::NetClock
{
public:
    double Now() const override { return m_Now.load(); }
    double PollSliceSeconds() const override { return 0.005; }
    void Advance(double seconds) { m_Now.store(m_Now.load() + seconds); }

private:
    std::atomic<double> m_Now{0.0};
};
} // namespace

TEST_F(WebRequestTest, AStalledServerEndsTheRequestWithTheUrlLayersTimeOut)
{
    LoopbackRoute stall;
    stall.stall = true;
    m_Server.SetRoute("/stall", stall);
    SteppedClock clock;
    host::net::SetNetClock(&clock);
    Request request = Get(m_Server.Url("/stall"));
    ASSERT_EQ(request->Send(), kWebErrorOK);
    ASSERT_TRUE(m_Server.WaitForRequests(1, kRequestSeconds));
    const bool done = WaitUntil(
        [&] {
            if (request->IsDone())
                return true;
            clock.Advance(1.0);
            return false;
        },
        kRequestSeconds);
    host::net::SetNetClock(nullptr);
    ASSERT_TRUE(done);
    EXPECT_EQ(request->GetResult(), kWebErrorTimeout);
}

TEST_F(WebRequestTest, AHugeAnnouncedLengthReservesOnlyABoundedStep)
{
    LoopbackRoute route;
    route.headers = {{"Content-Length", "10737418240"}};
    route.raw = "HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\n" + std::string(1024, 'k');
    m_Server.SetRoute("/huge", route);
    Buffer buffer(DownloadHandlerBuffer::Create());
    Request request = Get(m_Server.Url("/huge"), buffer.get());
    ASSERT_EQ(request->Send(), kWebErrorOK);
    ASSERT_TRUE(Finish(*request));
    EXPECT_EQ(request->GetResult(), kWebErrorCannotConnect) << "the connection closed short of the length";
    EXPECT_EQ(buffer->GetContentLength(), 10737418240u);
    EXPECT_EQ(buffer->GetDataLength(), 1024u);
    EXPECT_LE(buffer->GetDataCapacity(), 2 * (DownloadHandlerBuffer::kMaxReserveAhead + buffer->GetDataLength())) << "bounded by the data, not the announcement";
}

TEST_F(WebRequestTest, LocalFilesAreReadThroughTheEngineFiles)
{
    TemporaryFolder folder("vx-web");
    const std::string path = folder.String() + "/data.bin";
    std::string content;
    for (int i = 0; i < 70000; ++i)
        content.push_back((char)(i * 7));
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    for (const std::string prefix : {"file://", "file://localhost", "FILE://127.0.0.1"})
    {
        SCOPED_TRACE(prefix);
        Buffer buffer(DownloadHandlerBuffer::Create());
        Request request = Get(prefix + path, buffer.get());
        ASSERT_EQ(request->Send(), kWebErrorOK);
        ASSERT_TRUE(Finish(*request));
        EXPECT_EQ(request->GetResult(), kWebErrorOK);
        EXPECT_EQ(request->GetResponseCode(), 200u);
        EXPECT_TRUE(Text(*buffer) == content);
    }
    const struct
    {
        std::string url;
        int32_t method;
        int64_t result;
        uint64_t code;
    } failures[] = {
        {"file://" + path, kWebMethodHead, kWebErrorLocalMethod, 0},
        {"file://" + path, kWebMethodPost, kWebErrorLocalMethod, 0},
        {"file://" + folder.String() + "/missing", kWebMethodGet, kWebErrorHttpStatus, 404},
        // Four slashes name no local file: the platform's connection refuses the URL.
        {"file:///" + path, kWebMethodGet, kWebErrorUnsupportedUrl, 0},
    };
    for (const auto& f : failures)
    {
        SCOPED_TRACE(f.url);
        Request request = Get(f.url);
        request->SetMethod(f.method);
        ASSERT_EQ(request->Send(), kWebErrorOK);
        ASSERT_TRUE(Finish(*request));
        EXPECT_EQ(request->GetResult(), f.result);
        EXPECT_EQ(request->GetResponseCode(), f.code);
    }
}

namespace
{
// Takes the first piece only, as a full store would.
class OnePieceHandler final : public DownloadHandler
{
public:
    uint64_t ReceiveData(const void*, uint64_t length) override { return m_Pieces++ == 0 ? length : length / 2; }
    void ReceiveContentLength(uint64_t) override {}
    void CompleteContent() override {}
    const uint8_t* GetData() override { return nullptr; }
    uint64_t GetDataCapacity() override { return 0; }
    uint64_t GetDataLength() override { return 0; }
    float GetProgress() override { return 0; }
    int m_Pieces = 0;
};
} // namespace

TEST_F(WebRequestTest, AHandlerThatTakesLessStopsALocalReadAtTheNextPiece)
{
    TemporaryFolder folder("vx-web");
    const std::string path = folder.String() + "/three-pieces.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    const std::string content(3 * TransportVFS::kReadPieceSize, 'p');
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    OnePieceHandler* handler = VX_NEW(OnePieceHandler, kMemWebRequest);
    Request request = Get("file://" + path, handler);
    handler->Release();
    ASSERT_EQ(request->Send(), kWebErrorOK);
    ASSERT_TRUE(Finish(*request));
    EXPECT_EQ(request->GetResult(), kWebErrorAborted);
    EXPECT_EQ(handler->m_Pieces, 2);
}

TEST(DownloadHandlers, TheBufferReportsProgressAgainstTheAnnouncedLength)
{
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    EXPECT_EQ(buffer->GetProgress(), 0.0f);
    buffer->ReceiveContentLength(1000);
    EXPECT_EQ(buffer->GetDataCapacity(), 1000u);
    const std::string bytes(400, 'b');
    EXPECT_EQ(buffer->ReceiveData(bytes.data(), bytes.size()), 400u);
    EXPECT_FLOAT_EQ(buffer->GetProgress(), 0.4f);
    buffer->CompleteContent();
    EXPECT_EQ(buffer->GetProgress(), 1.0f);
    EXPECT_TRUE(buffer->IsComplete());
    buffer->Release();

    // Without an announced length the body doubles.
    DownloadHandlerBuffer* growing = DownloadHandlerBuffer::Create();
    growing->ReceiveData(bytes.data(), 100);
    growing->ReceiveData(bytes.data(), 101);
    EXPECT_EQ(growing->GetDataLength(), 201u);
    EXPECT_EQ(growing->GetDataCapacity(), 201u);
    growing->ReceiveData(bytes.data(), 1);
    EXPECT_EQ(growing->GetDataCapacity(), 402u);
    growing->Release();
}

TEST(DownloadHandlers, TheContentLengthIsReadAsAnUnsignedNumber)
{
    const struct
    {
        const char* value;
        uint64_t length;
    } cases[] = {{"42", 42}, {"  42", 42}, {"+42", 42}, {"42 bytes", 42}, {"-42", 0}, {"none", 0}, {"10737418240", 10737418240u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
        HeaderHelper headers;
        headers.Set("content-length", c.value, true);
        buffer->OnReceivedHeaders(headers);
        EXPECT_TRUE(buffer->IsContentLengthKnown());
        EXPECT_EQ(buffer->GetContentLength(), c.length);
        buffer->Release();
    }
}

TEST(UploadHandlers, TheRawBodyIsHandedOutOnceFromEachRewind)
{
    UploadHandlerRaw* empty = UploadHandlerRaw::Create(nullptr, 0);
    uint8_t into[16];
    EXPECT_EQ(empty->Read(into, 1, 16), 0xFFFFFFFFu);
    uint64_t length = 16;
    EXPECT_EQ(empty->PeekData(length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(empty->GetProgress(), 1.0f);
    EXPECT_EQ(empty->GetData(), nullptr);
    empty->Release();

    UploadHandlerRaw* raw = UploadHandlerRaw::Create("0123456789", 10);
    EXPECT_EQ(raw->Read(into, 4, 4), 10u);
    EXPECT_EQ(std::string((char*)into, 10), "0123456789");
    EXPECT_EQ(raw->Read(into, 4, 4), 0u);
    EXPECT_EQ(raw->GetProgress(), 1.0f);
    raw->Rewind();
    length = 4;
    EXPECT_EQ(std::string((const char*)raw->PeekData(length), length), "0123");
    raw->Advance(4);
    EXPECT_EQ(raw->GetRemaining(), 6u);
    EXPECT_FLOAT_EQ(raw->GetProgress(), 0.4f);
    raw->Advance(20);
    EXPECT_EQ(raw->GetRemaining(), 0u);
    raw->Release();
}

TEST_F(WebRequestTest, AnAttachedHandlerOutlivesItsOwnersRelease)
{
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    Request request = Get("http://unused.test/", buffer);
    EXPECT_EQ(buffer->GetRefCount(), 2);
    buffer->Release();
    EXPECT_EQ(buffer->GetRefCount(), 1);
    EXPECT_EQ(request->GetDownloadProgress(), 0.0f);
}

TEST(CertificateHandlers, ManagedCodeDropsOneReference)
{
    static int s_Destroyed;
    s_Destroyed = 0;
    class Counted final : public CertificateHandler
    {
    public:
        ~Counted() override { ++s_Destroyed; }
        bool ValidateCertificate(uint64_t) override { return true; }
    };
    Counted* handler = VX_NEW(Counted, kMemWebRequest);
    handler->AddRef();
    // A managed wrapper keeps its native pointer in its first field, at byte 16.
    alignas(16) void* wrapper[3] = {nullptr, nullptr, handler};
    CertificateHandlerBindings::Release(wrapper);
    EXPECT_EQ(handler->GetRefCount(), 1);
    CertificateHandlerBindings::Release(wrapper);
    EXPECT_EQ(s_Destroyed, 1);
}

TEST_F(WebRequestTest, AnEmptyUploadIsNotReadAndSendsNoBody)
{
    m_Server.SetRoute("/put", LoopbackRoute());
    Raw empty(UploadHandlerRaw::Create(nullptr, 0));
    Request request = Get(m_Server.Url("/put"));
    request->SetMethod(kWebMethodPut);
    request->SetUploadHandler(empty.get());
    ASSERT_EQ(request->Send(), kWebErrorOK);
    ASSERT_TRUE(Finish(*request));
    EXPECT_EQ(request->GetResult(), kWebErrorOK);
    EXPECT_EQ(m_Server.Requests().back().method, "PUT");
    EXPECT_EQ(m_Server.Requests().back().body, "");
}

TEST(PlatformTransport, WithoutACertificateHandlerEveryCertificateIsRefused)
{
    TransportiPhone transport;
    const uint8_t der[] = {0x30, 0x00};
    EXPECT_FALSE(transport.WebConnectionValidateCertificate(der, sizeof der));
}

TEST(PlatformErrors, NumbersMapOntoResultCodes)
{
    const std::pair<long, int64_t> cases[] = {{-999, 17}, {-1001, 14}, {-72007, 14}, {-1002, 5}, {305, 5}, {306, 6}, {-1003, 7}, {-1004, 8}, {-1005, 8}, {-3003, 11}, {-1102, 12}, {-1200, 16}, {-1007, 18}, {300, 20}, {-1201, 23}, {-1206, 23}, {-1015, 26}, {-1016, 26}, {122, 27}, {-1010, 30}, {303, 32}, {-1009, 38}, {301, 2}, {302, 2}, {304, 2}, {-1, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(WebRequestErrorFromPlatformError(c.first), c.second) << c.first;
}

// The managed resolver, as the web request module's image would carry it: it resolves a path
// against the URL's origin and raises for one "Location".
namespace VexalEngineInternalTests
{
namespace MethodAttr = vexrt::MethodAttr;
using vexrt::String;
#define VX_MEMBERS_WebRequestUtils(F, S, M, X) M("RedirectTo", &WebRequestUtils::RedirectTo, MethodAttr::Public | MethodAttr::Static)
class WebRequestUtils : public vexrt::Object
{
    VX_CLASS(WebRequestUtils, vexrt::Object, "VexalEngineInternal", "WebRequestUtils", "VexalEngine.VexalWebRequestModule.dll", vexrt::TypeAttr::Public)

public:
    static inline std::atomic<int> calls{0};
    static String* RedirectTo(String* url, String* location)
    {
        ++calls;
        char base[512], target[512];
        vexrt::StringToUTF8(url, base, sizeof base);
        vexrt::StringToUTF8(location, target, sizeof target);
        if (std::string(target) == "raise")
            vexrt::RaiseNullReference();
        const std::string from(base);
        const size_t path = from.find('/', from.find("://") + 3);
        return vexrt::NewStringUTF8((target[0] == '/' ? from.substr(0, path) + target : std::string(target)).c_str());
    }
};
} // namespace VexalEngineInternalTests

// The managed runtime stays up once started: CTest runs this case in a process of its own.
TEST_F(WebRequestTest, TheManagedResolverTurnsTheLocationIntoTheNextUrl)
{
    vexrt::Initialize();
    using VexalEngineInternalTests::WebRequestUtils;
    EXPECT_STREQ(ResolveRedirectUrl(core::string("http://a.test/x/y"), core::string("/z")).c_str(), "http://a.test/z");
    EXPECT_EQ(WebRequestUtils::calls.load(), 1);
    EXPECT_STREQ(ResolveRedirectUrl(core::string("http://a.test/x"), core::string("raise")).c_str(), "");
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().text.rfind("VexalWebRequest redirect failed: ", 0), 0u) << writes.back().text;

    // A request sent with the runtime up resolves on a background job attached to it.
    LoopbackRoute redirect;
    redirect.status = 301;
    redirect.headers = {{"Location", "/there"}};
    m_Server.SetRoute("/here", redirect);
    m_Server.SetRoute("/there", LoopbackRoute());
    Request request = Get(m_Server.Url("/here"));
    ASSERT_EQ(request->Send(), kWebErrorOK);
    ASSERT_TRUE(WaitUntil([&] { return request->IsDone(); }, kRequestSeconds)) << "resolved without the main thread";
    EXPECT_EQ(request->GetResult(), kWebErrorOK);
    EXPECT_EQ(WebRequestUtils::calls.load(), 3);
    EXPECT_EQ(m_Server.Requests().back().target, "/there");
}
