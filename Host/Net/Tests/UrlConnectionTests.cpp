#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include "Host/Net/NetSettings.h"
#include "Host/Net/Tests/SharedTestTrust.h"
#include "Host/Net/Tests/StoredGzip.h"
#include "Host/Net/UrlConnection.h"
#include "Tests/Fixtures/LoopbackHttpServer.h"
#include "Tests/Fixtures/WaitUntil.h"

using namespace host::net;

namespace
{
constexpr size_t kTenMiB = 10 * 1024 * 1024;
// Real time a test waits for a load to end before it calls the load stuck.
constexpr double kLoadSeconds = 60;

class ManualClock final : public NetClock
{
public:
    double Now() const override { return m_Now.load(); }
    double PollSliceSeconds() const override { return 0.005; }
    void Advance(double seconds) { m_Now.store(m_Now.load() + seconds); }

private:
    std::atomic<double> m_Now{1000.0};
};

// Records what the connection reports; the knobs stand for the callers' choices.
class Recorder : public NSURLConnectionDelegate
{
public:
    enum class Redirects
    {
        kFollow,
        // As the engine's shell does: report the redirect, cancel, send nothing.
        kReportAndCancel,
        kTakeAsResponse,
    };
    Redirects redirects = Redirects::kFollow;
    // The first Basic challenge is answered with these, later ones cancelled.
    std::string user, password;
    bool trustAnyServer = false;
    // Answers a server-trust challenge with a user's credential, which proves nothing.
    bool answerTrustWithUser = false;
    // Called for every piece sent: the streamed upload's writer.
    std::function<void()> onBodySent;

    std::optional<NSURLRequest> WillSendRequest(NSURLConnection& connection, const NSURLRequest& request, const NSURLResponse* redirect) override
    {
        if (!redirect)
            return Note("request"), request;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            redirectStatus = redirect->StatusCode();
            redirectTarget = request.URL().AbsoluteString();
        }
        Note("redirect");
        if (redirects == Redirects::kFollow)
            return request;
        if (redirects == Redirects::kReportAndCancel)
        {
            connection.Cancel();
            End();
        }
        return std::nullopt;
    }

    void WillSendRequestForAuthenticationChallenge(NSURLConnection& connection, NSURLAuthenticationChallenge& challenge) override
    {
        const NSURLProtectionSpace& space = challenge.ProtectionSpace();
        std::lock_guard<std::mutex> lock(m_Mutex);
        Add(space.authenticationMethod == NSURLAuthenticationMethodServerTrust ? "trust" : "challenge");
        if (space.authenticationMethod == NSURLAuthenticationMethodServerTrust)
        {
            if (SecTrustGetCertificateCount(space.serverTrust) > 0)
                trustLeaf = SecCertificateCopyData(SecTrustGetCertificateAtIndex(space.serverTrust, 0));
            if (answerTrustWithUser)
                return challenge.Sender().UseCredentialForAuthenticationChallenge(NSURLCredential::CredentialWithUser("u", "p", NSURLCredentialPersistenceNone), challenge);
            if (trustAnyServer)
                return challenge.Sender().UseCredentialForAuthenticationChallenge(NSURLCredential::CredentialForTrust(space.serverTrust), challenge);
            return challenge.Sender().PerformDefaultHandlingForAuthenticationChallenge(challenge);
        }
        realm = space.realm;
        previousFailures.push_back(challenge.PreviousFailureCount());
        if (++retryCount == 1 && !user.empty() && !password.empty())
            return challenge.Sender().UseCredentialForAuthenticationChallenge(NSURLCredential::CredentialWithUser(user, password, NSURLCredentialPersistenceNone), challenge);
        challenge.Sender().CancelAuthenticationChallenge(challenge);
    }

    void DidSendBodyData(NSURLConnection&, long long written, long long total, long long expected) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            Add("sent");
            totalSent = total;
        }
        if (onBodySent)
            onBodySent();
    }
    void DidReceiveResponse(NSURLConnection&, const NSURLResponse& response) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        Add("response");
        status = response.StatusCode();
        headers = response.AllHeaderFields();
        expectedLength = response.ExpectedContentLength();
        responseUrl = response.URL().AbsoluteString();
    }
    void DidReceiveData(NSURLConnection&, const NSData& data) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        Add("data");
        body.insert(body.end(), data.begin(), data.end());
    }
    void DidFinishLoading(NSURLConnection&) override
    {
        Note("finish");
        End();
    }
    void DidFailWithError(NSURLConnection&, const NSError& error) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            Add("fail");
            failure = error.code;
            domain = error.domain;
        }
        End();
    }

    bool Wait(double seconds = kLoadSeconds)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_Done; });
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return events;
    }

    std::vector<std::string> events;
    long status = 0;
    HeaderFields headers;
    long long expectedLength = 0;
    std::string responseUrl;
    NSData body;
    long failure = 0;
    std::string domain;
    long redirectStatus = 0;
    std::string redirectTarget;
    int retryCount = 0;
    std::vector<long> previousFailures;
    std::string realm;
    NSData trustLeaf;
    long long totalSent = 0;

private:
    // Repeats of one kind in a row are one event: the order is what is checked.
    void Add(const char* kind)
    {
        if (events.empty() || events.back() != kind)
            events.push_back(kind);
    }
    void Note(const char* kind)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        Add(kind);
    }
    void End()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Done = true;
        m_Changed.notify_all();
    }
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Done = false;
};

// A streamed body handed out as the engine's shell does: pieces of at most 1024 bytes into
// a bound pair with a 1024-byte buffer, the first before the start, the rest as each piece
// is sent; the stream is closed once a piece comes short or none is left.
class StreamedUpload
{
public:
    explicit StreamedUpload(std::string body) : m_Body(std::move(body)) {}

    void Attach(NSMutableURLRequest& request, Recorder& recorder)
    {
        std::shared_ptr<NSInputStream> input;
        CreateBoundStreamPair(1024, &input, &m_Output);
        request.SetHTTPBodyStream(input);
        request.SetValueForHTTPHeaderField("chunked", "Transfer-Encoding");
        m_Output->Open();
        if (!WritePiece())
            m_Output->Close();
        else
            m_Open = true;
        recorder.onBodySent = [this] {
            if (m_Open && !WritePiece())
            {
                m_Output->Close();
                m_Open = false;
            }
        };
    }
    bool KeptOpenAfterFirstPiece() const { return m_KeptOpenFirst; }

private:
    // True while more may follow (a full piece went, or the buffer took less than offered).
    bool WritePiece()
    {
        const size_t offered = std::min<size_t>(1024, m_Body.size() - m_Position);
        if (offered == 0)
            return false;
        const long written = m_Output->Write((const uint8_t*)m_Body.data() + m_Position, offered);
        m_Position += written > 0 ? (size_t)written : 0;
        const bool more = offered == 1024 || written < (long)offered;
        if (m_Pieces++ == 0)
            m_KeptOpenFirst = more;
        return more;
    }
    std::string m_Body;
    std::shared_ptr<NSOutputStream> m_Output;
    size_t m_Position = 0;
    int m_Pieces = 0;
    bool m_Open = false;
    bool m_KeptOpenFirst = false;
};

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char)LoopbackPatternByte(i);
    return bytes;
}

bool SameBytes(const NSData& data, const std::string& text) { return data.size() == text.size() && (text.empty() || std::memcmp(data.data(), text.data(), text.size()) == 0); }

NSMutableURLRequest RequestFor(const std::string& url) { return NSMutableURLRequest(*NSURL::URLWithString(url), NSURLRequestReloadIgnoringLocalCacheData); }

// Runs one load on the web queue to its end.
void Load(const NSURLRequest& request, Recorder& recorder, NSOperationQueue& queue)
{
    NSURLConnection connection(request, &recorder, false);
    connection.SetDelegateQueue(&queue);
    connection.Start();
    ASSERT_TRUE(recorder.Wait()) << "the load did not end";
}

class UrlConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Queue.SetName("com.vexal3d.WebOperationQueue"); }
    void TearDown() override { m_Queue.WaitUntilAllOperationsAreFinished(); }

    NSOperationQueue m_Queue;
    LoopbackHttpServer m_Server;
};
} // namespace

TEST_F(UrlConnectionTest, BodiesOfEverySizeArriveWholeAndChunked)
{
    enum class Form
    {
        kWhole,
        kChunked,
        // Written a few bytes at a time, so the body comes in many small reads.
        kDripped,
    };
    for (const size_t size : {size_t(0), size_t(1), size_t(1024), size_t(1025), kTenMiB})
        for (const Form form : {Form::kWhole, Form::kChunked, Form::kDripped})
        {
            if (form == Form::kDripped && size > 1025)
                continue;
            const bool chunked = form == Form::kChunked;
            SCOPED_TRACE(std::to_string(size) + (chunked ? " chunked" : form == Form::kDripped ? " dripped"
                                                                                               : " whole"));
            LoopbackRoute route;
            route.patternBytes = size;
            route.chunked = chunked;
            route.chunkBytes = 1000;
            route.dripBytes = form == Form::kDripped ? 7 : 0;
            route.headers = {{"X-Kind", "pattern"}};
            m_Server.SetRoute("/body", route);
            Recorder recorder;
            Load(RequestFor(m_Server.Url("/body?size=" + std::to_string(size))), recorder, m_Queue);
            EXPECT_EQ(recorder.failure, 0);
            EXPECT_EQ(recorder.status, 200);
            EXPECT_EQ(*recorder.headers.Find("x-kind"), "pattern");
            EXPECT_EQ(recorder.expectedLength, chunked ? NSURLResponseUnknownLength : (long long)size);
            ASSERT_EQ(recorder.body.size(), size);
            EXPECT_TRUE(SameBytes(recorder.body, Pattern(size)));
            const std::vector<std::string> expected = size == 0 ? std::vector<std::string>{"request", "response", "finish"} : std::vector<std::string>{"request", "response", "data", "finish"};
            EXPECT_EQ(recorder.Events(), expected);
        }
    const RecordedRequest last = m_Server.Requests().back();
    EXPECT_EQ(last.method, "GET");
    EXPECT_EQ(last.target, "/body?size=" + std::to_string(kTenMiB));
    EXPECT_EQ(last.Header("Host"), "127.0.0.1:" + std::to_string(m_Server.Port()));
    EXPECT_EQ(last.Header("Accept-Encoding"), "gzip, deflate");
}

TEST_F(UrlConnectionTest, UploadsOfEverySizeArriveWholeAndStreamed)
{
    LoopbackRoute stored;
    stored.body = "stored";
    m_Server.SetRoute("/upload", stored);
    for (const size_t size : {size_t(0), size_t(1), size_t(1024), size_t(1025), kTenMiB})
        for (const bool streamed : {false, true})
        {
            if (streamed && size == 0)
                continue; // an empty body is never streamed
            SCOPED_TRACE(std::to_string(size) + (streamed ? " streamed" : " whole"));
            const std::string body = Pattern(size);
            NSMutableURLRequest request = RequestFor(m_Server.Url("/upload"));
            request.SetHTTPMethod("POST");
            Recorder recorder;
            StreamedUpload upload(body);
            if (streamed)
                upload.Attach(request, recorder);
            else
                request.SetHTTPBody(NSData(body.begin(), body.end()));
            const size_t before = m_Server.Requests().size();
            Load(request, recorder, m_Queue);
            EXPECT_EQ(recorder.failure, 0);
            EXPECT_EQ(recorder.status, 200);
            const RecordedRequest recorded = m_Server.Requests().at(before);
            EXPECT_EQ(recorded.method, "POST");
            EXPECT_EQ(recorded.chunkedBody, streamed);
            EXPECT_EQ(recorded.Header("Content-Length"), streamed ? "" : std::to_string(size));
            EXPECT_TRUE(recorded.body == body) << "the server got " << recorded.body.size() << " bytes";
            EXPECT_EQ(recorder.totalSent, (long long)size);
            if (streamed)
            {
                EXPECT_EQ(upload.KeptOpenAfterFirstPiece(), size >= 1024);
            }
            // An empty body sends nothing, so no progress is reported.
            const std::vector<std::string> expected = size == 0 ? std::vector<std::string>{"request", "response", "data", "finish"} : std::vector<std::string>{"request", "sent", "response", "data", "finish"};
            EXPECT_EQ(recorder.Events(), expected);
        }
}

TEST_F(UrlConnectionTest, RedirectsAreHandedToTheDelegateWithTheirAbsoluteLocation)
{
    LoopbackRoute redirect;
    redirect.status = 302;
    redirect.reason = "Found";
    redirect.headers = {{"Location", "/to?x=1"}};
    redirect.body = "moved";
    m_Server.SetRoute("/from", redirect);
    LoopbackRoute target;
    target.body = "arrived";
    m_Server.SetRoute("/to", target);
    const std::string absoluteTarget = m_Server.Url("/to?x=1");

    {
        Recorder reporter;
        reporter.redirects = Recorder::Redirects::kReportAndCancel;
        Load(RequestFor(m_Server.Url("/from")), reporter, m_Queue);
        m_Queue.WaitUntilAllOperationsAreFinished();
        EXPECT_EQ(reporter.redirectStatus, 302);
        EXPECT_EQ(reporter.redirectTarget, absoluteTarget);
        EXPECT_EQ(reporter.Events(), (std::vector<std::string>{"request", "redirect"})) << "nothing after the cancel";
        EXPECT_EQ(m_Server.Requests().size(), 1u) << "never followed";
    }
    {
        Recorder taker;
        taker.redirects = Recorder::Redirects::kTakeAsResponse;
        Load(RequestFor(m_Server.Url("/from")), taker, m_Queue);
        EXPECT_EQ(taker.status, 302);
        EXPECT_EQ(*taker.headers.Find("Location"), "/to?x=1");
        EXPECT_EQ(std::string(taker.body.begin(), taker.body.end()), "moved");
        EXPECT_EQ(taker.Events(), (std::vector<std::string>{"request", "redirect", "response", "data", "finish"}));
        EXPECT_EQ(m_Server.Requests().size(), 2u);
    }
    {
        Recorder follower;
        Load(RequestFor(m_Server.Url("/from")), follower, m_Queue);
        EXPECT_EQ(follower.status, 200);
        EXPECT_EQ(follower.responseUrl, absoluteTarget);
        EXPECT_EQ(std::string(follower.body.begin(), follower.body.end()), "arrived");
        EXPECT_EQ(m_Server.Requests().back().target, "/to?x=1");
    }
}

TEST_F(UrlConnectionTest, ARedirectLoopEndsWithTooManyRedirects)
{
    LoopbackRoute loop;
    loop.status = 301;
    loop.headers = {{"Location", "/loop"}};
    m_Server.SetRoute("/loop", loop);
    Recorder recorder;
    Load(RequestFor(m_Server.Url("/loop")), recorder, m_Queue);
    EXPECT_EQ(recorder.failure, NSURLErrorHTTPTooManyRedirects);
    EXPECT_EQ(m_Server.Requests().size(), 17u);
}

TEST_F(UrlConnectionTest, ACancelBeforeTheStartNeverConnects)
{
    Recorder recorder;
    {
        NSURLConnection connection(RequestFor(m_Server.Url("/any")), &recorder, false);
        connection.SetDelegateQueue(&m_Queue);
        connection.Cancel();
        connection.Start();
    }
    m_Queue.WaitUntilAllOperationsAreFinished();
    EXPECT_EQ(m_Server.ConnectionCount(), 0u);
    EXPECT_TRUE(recorder.Events().empty());
}

TEST_F(UrlConnectionTest, ACancelDuringTheLoadEndsItWithoutAnotherCall)
{
    LoopbackRoute stall;
    stall.stall = true;
    m_Server.SetRoute("/stall", stall);
    Recorder recorder;
    {
        NSURLConnection connection(RequestFor(m_Server.Url("/stall")), &recorder, false);
        connection.SetDelegateQueue(&m_Queue);
        connection.Start();
        ASSERT_TRUE(m_Server.WaitForRequests(1, kLoadSeconds));
        connection.Cancel();
    }
    m_Queue.WaitUntilAllOperationsAreFinished();
    EXPECT_EQ(recorder.Events(), std::vector<std::string>{"request"});
}

namespace
{
size_t LoaderThreadCount()
{
    size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "URLConnection";
    }
    return count;
}
} // namespace

// The player's stop ends every loader thread before it cleans up: a load under way is cancelled
// (its delegate hears nothing more) and an idle thread leaves at once, not after its idle time.
TEST_F(UrlConnectionTest, TheStopCancelsTheLoadsAndJoinsEveryLoaderThread)
{
    LoopbackRoute quick;
    quick.body = "x";
    m_Server.SetRoute("/quick", quick);
    LoopbackRoute stall;
    stall.stall = true;
    m_Server.SetRoute("/stall", stall);
    Recorder first;
    Load(RequestFor(m_Server.Url("/quick")), first, m_Queue);
    ASSERT_EQ(first.status, 200);
    Recorder stalled;
    NSURLConnection connection(RequestFor(m_Server.Url("/stall")), &stalled, false);
    connection.SetDelegateQueue(&m_Queue);
    connection.Start();
    ASSERT_TRUE(m_Server.WaitForRequests(2, kLoadSeconds));
    EXPECT_GE(LoaderThreadCount(), 1u);

    StopLoaderThreads();
    EXPECT_EQ(LoaderThreadCount(), 0u);
    m_Queue.WaitUntilAllOperationsAreFinished();
    EXPECT_EQ(stalled.Events(), std::vector<std::string>{"request"});

    Recorder after;
    Load(RequestFor(m_Server.Url("/quick")), after, m_Queue);
    EXPECT_EQ(after.status, 200) << "loads run again after the stop";
}

TEST_F(UrlConnectionTest, ABasicChallengeIsAnsweredOnceWithTheCredentials)
{
    LoopbackRoute secret;
    secret.basicCredentials = "user:secret";
    secret.realm = "vault";
    secret.body = "inside";
    m_Server.SetRoute("/private", secret);
    {
        Recorder recorder;
        recorder.user = "user";
        recorder.password = "secret";
        Load(RequestFor(m_Server.Url("/private")), recorder, m_Queue);
        EXPECT_EQ(recorder.status, 200);
        EXPECT_EQ(std::string(recorder.body.begin(), recorder.body.end()), "inside");
        EXPECT_EQ(recorder.realm, "vault");
        EXPECT_EQ(recorder.previousFailures, std::vector<long>{0});
        const std::vector<RecordedRequest> requests = m_Server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].Header("Authorization"), "");
        EXPECT_EQ(requests[1].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
        EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"request", "challenge", "response", "data", "finish"}));
    }
    {
        Recorder wrong;
        wrong.user = "user";
        wrong.password = "guess";
        Load(RequestFor(m_Server.Url("/private")), wrong, m_Queue);
        EXPECT_EQ(wrong.failure, NSURLErrorUserCancelledAuthentication);
        EXPECT_EQ(wrong.previousFailures, (std::vector<long>{0, 1}));
        EXPECT_EQ(m_Server.Requests().size(), 4u) << "one retry, then the second challenge is cancelled";
    }
    {
        // Default handling of a challenge takes the 401 as the response.
        struct DefaultChallenges : Recorder
        {
            void WillSendRequestForAuthenticationChallenge(NSURLConnection& c, NSURLAuthenticationChallenge& challenge) override { NSURLConnectionDelegate::WillSendRequestForAuthenticationChallenge(c, challenge); }
        } recorder;
        Load(RequestFor(m_Server.Url("/private")), recorder, m_Queue);
        EXPECT_EQ(recorder.status, 401);
        EXPECT_EQ(*recorder.headers.Find("WWW-Authenticate"), "Basic realm=\"vault\"");
    }
    {
        // Credentials answer the challenge of one URL: a redirect they lead to goes without them.
        LoopbackRoute moved = secret;
        moved.status = 302;
        moved.headers = {{"Location", "/open"}};
        m_Server.SetRoute("/moved", moved);
        m_Server.SetRoute("/open", LoopbackRoute());
        Recorder follower;
        follower.user = "user";
        follower.password = "secret";
        const size_t before = m_Server.Requests().size();
        Load(RequestFor(m_Server.Url("/moved")), follower, m_Queue);
        EXPECT_EQ(follower.status, 200);
        const std::vector<RecordedRequest> requests = m_Server.Requests();
        ASSERT_EQ(requests.size(), before + 3);
        EXPECT_EQ(requests[before + 1].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
        EXPECT_EQ(requests[before + 2].target, "/open");
        EXPECT_EQ(requests[before + 2].Header("Authorization"), "");
    }
}

namespace
{
// Resolves nothing: every name is unknown.
int ResolveNothing(const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; }

// A loopback port nothing listens on.
int ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, (sockaddr*)&address, sizeof address);
    getsockname(fd, (sockaddr*)&address, &size);
    close(fd);
    return ntohs(address.sin_port);
}
} // namespace

TEST_F(UrlConnectionTest, FailuresCarryThePlatformErrorNumbers)
{
    LoopbackRoute drop;
    drop.drop = true;
    m_Server.SetRoute("/drop", drop);
    LoopbackRoute cut;
    cut.patternBytes = 5000;
    cut.dropAfterBodyBytes = 100;
    m_Server.SetRoute("/cut", cut);
    LoopbackRoute garbage;
    garbage.raw = "NOT HTTP AT ALL\r\n\r\n";
    m_Server.SetRoute("/garbage", garbage);
    const std::vector<uint8_t> packed = StoredGzip("compressed content");
    std::vector<uint8_t> damaged = packed;
    damaged[damaged.size() - 6] ^= 0xff;
    LoopbackRoute gzip;
    gzip.headers = {{"Content-Encoding", "gzip"}};
    gzip.body.assign(packed.begin(), packed.end());
    m_Server.SetRoute("/gzip", gzip);
    gzip.body.assign(damaged.begin(), damaged.end());
    m_Server.SetRoute("/gzip-damaged", gzip);
    gzip.body.assign(packed.begin(), packed.end() - 4);
    m_Server.SetRoute("/gzip-short", gzip);

    const struct
    {
        std::string url;
        long failure;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", NSURLErrorCannotConnectToHost},
        {"ftp://127.0.0.1/file", NSURLErrorUnsupportedURL},
        {m_Server.Url("/drop"), NSURLErrorNetworkConnectionLost},
        {m_Server.Url("/cut"), NSURLErrorNetworkConnectionLost},
        {m_Server.Url("/garbage"), kCFErrorHTTPParseFailure},
        {m_Server.Url("/gzip-damaged"), NSURLErrorCannotDecodeRawData},
        {m_Server.Url("/gzip-short"), NSURLErrorCannotDecodeContentData},
        {m_Server.Url("/gzip"), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        Recorder recorder;
        Load(RequestFor(c.url), recorder, m_Queue);
        EXPECT_EQ(recorder.failure, c.failure);
        if (c.failure != 0)
        {
            EXPECT_EQ(recorder.domain, NSURLErrorDomain);
            EXPECT_EQ(recorder.Events().back(), "fail");
        }
        else
            EXPECT_EQ(std::string(recorder.body.begin(), recorder.body.end()), "compressed content");
    }

    SetNameResolver(&ResolveNothing);
    Recorder unknown;
    Load(RequestFor("http://unknown.invalid/"), unknown, m_Queue);
    SetNameResolver(nullptr);
    EXPECT_EQ(unknown.failure, NSURLErrorCannotFindHost);
}

TEST_F(UrlConnectionTest, AServerThatKeepsConnectionsServesTheNextRequestsOnTheSameOne)
{
    LoopbackRoute whole;
    whole.body = "whole";
    LoopbackRoute chunked;
    chunked.patternBytes = 3000;
    chunked.chunked = true;
    chunked.chunkBytes = 1000;
    for (const bool keepAlive : {false, true})
    {
        SCOPED_TRACE(keepAlive ? "kept alive" : "closing");
        LoopbackHttpServer server;
        server.SetKeepAlive(keepAlive);
        server.SetRoute("/whole", whole);
        server.SetRoute("/chunked", chunked);
        server.SetRoute("/post", whole);
        Recorder first, second, third;
        Load(RequestFor(server.Url("/whole")), first, m_Queue);
        Load(RequestFor(server.Url("/chunked")), second, m_Queue);
        NSMutableURLRequest post = RequestFor(server.Url("/post"));
        post.SetHTTPMethod("POST");
        const std::string upload = "a body";
        post.SetHTTPBody(NSData(upload.begin(), upload.end()));
        Load(post, third, m_Queue);
        for (Recorder* recorder : {&first, &second, &third})
        {
            EXPECT_EQ(recorder->failure, 0);
            EXPECT_EQ(recorder->status, 200);
        }
        EXPECT_EQ(std::string(first.body.begin(), first.body.end()), "whole");
        EXPECT_TRUE(SameBytes(second.body, Pattern(3000)));
        ASSERT_EQ(server.Requests().size(), 3u);
        EXPECT_EQ(server.Requests()[2].body, upload);
        EXPECT_EQ(server.ConnectionCount(), keepAlive ? 1u : 3u);
    }
}

TEST_F(UrlConnectionTest, AKeptConnectionLostBeforeItsAnswerIsTriedOnceMoreOnANewOne)
{
    m_Server.SetKeepAlive(true);
    m_Server.SetRoute("/ok", LoopbackRoute());
    LoopbackRoute drop;
    drop.drop = true;
    m_Server.SetRoute("/drop", drop);
    Recorder kept;
    Load(RequestFor(m_Server.Url("/ok")), kept, m_Queue);
    EXPECT_EQ(kept.failure, 0);
    // Sent on the kept connection, which the server closes unanswered; sent again on a new
    // one, which it closes too: that loss is the answer.
    Recorder lost;
    Load(RequestFor(m_Server.Url("/drop")), lost, m_Queue);
    EXPECT_EQ(lost.failure, NSURLErrorNetworkConnectionLost);
    EXPECT_EQ(lost.Events(), (std::vector<std::string>{"request", "fail"}));
    EXPECT_EQ(m_Server.Requests().size(), 3u);
    EXPECT_EQ(m_Server.ConnectionCount(), 2u);
    // Neither lost connection is kept.
    Recorder after;
    Load(RequestFor(m_Server.Url("/ok")), after, m_Queue);
    EXPECT_EQ(after.failure, 0);
    EXPECT_EQ(m_Server.ConnectionCount(), 3u);
}

TEST_F(UrlConnectionTest, AStallTimesOutOnTheInjectedClock)
{
    LoopbackRoute stall;
    stall.stall = true;
    m_Server.SetRoute("/stall", stall);
    ManualClock clock;
    SetNetClock(&clock);
    for (const double interval : {0.0, 5.0})
    {
        SCOPED_TRACE(interval);
        Recorder recorder;
        NSMutableURLRequest request = RequestFor(m_Server.Url("/stall"));
        request.SetTimeoutInterval(interval);
        const size_t before = m_Server.Requests().size();
        NSURLConnection connection(request, &recorder, false);
        connection.SetDelegateQueue(&m_Queue);
        connection.Start();
        ASSERT_TRUE(m_Server.WaitForRequests(before + 1, kLoadSeconds));
        // The clock moves past the interval until the connection, waiting, has looked; a
        // request's own interval ends it before the default would.
        const double step = (interval > 0 ? interval : kDefaultTimeoutWithoutProgress) + 1;
        const double most = interval > 0 ? kDefaultTimeoutWithoutProgress - 1 : 1e9;
        double advanced = 0;
        const bool ended = WaitUntil([&] {
            if (advanced + step <= most)
            {
                clock.Advance(step);
                advanced += step;
            }
            return recorder.Wait(0.05);
        });
        EXPECT_TRUE(ended);
        EXPECT_EQ(recorder.failure, NSURLErrorTimedOut);
    }
    SetNetClock(nullptr);
}

namespace
{
class SecureConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Queue.SetName("com.vexal3d.WebOperationQueue");
        SetCABundlePath(SharedTestTrust::Get().bundlePath);
    }
    void TearDown() override
    {
        m_Queue.WaitUntilAllOperationsAreFinished();
        SetCABundlePath("");
    }
    static LoopbackHttpServer::Tls ServedWith(const TestCertificate& certificate, int minMinor = 3, int maxMinor = 3) { return {certificate.certificatePem, certificate.keyPem, minMinor, maxMinor}; }

    const TestCertificateAuthority* m_Authority = &SharedTestTrust::Get().authority;
    NSOperationQueue m_Queue;
};
} // namespace

TEST_F(SecureConnectionTest, TheServersLeafProceedsAndOtherCertificatesAreRefusedByDefault)
{
    const struct
    {
        const char* name;
        const TestCertificate& certificate;
        long failure;
    } cases[] = {
        {"leaf", m_Authority->Localhost(), 0},
        {"expired", m_Authority->ExpiredLocalhost(), NSURLErrorServerCertificateUntrusted},
        {"other host", m_Authority->OtherHost(), NSURLErrorServerCertificateUntrusted},
        {"attacker root", m_Authority->AttackerRoot(), NSURLErrorServerCertificateUntrusted},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const LoopbackHttpServer::Tls tls = ServedWith(c.certificate);
        LoopbackHttpServer server(&tls);
        LoopbackRoute route;
        route.body = "secure";
        server.SetRoute("/s", route);
        Recorder recorder;
        Load(RequestFor(server.Url("/s")), recorder, m_Queue);
        EXPECT_EQ(recorder.failure, c.failure);
        EXPECT_EQ(recorder.trustLeaf, c.certificate.der);
        EXPECT_EQ(server.LastServerName(), "localhost");
        if (c.failure == 0)
        {
            EXPECT_EQ(std::string(recorder.body.begin(), recorder.body.end()), "secure");
            EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"request", "trust", "response", "data", "finish"}));
        }
        else
            EXPECT_EQ(server.Requests().size(), 0u) << "nothing is sent to a refused server";
    }
}

TEST_F(SecureConnectionTest, ADelegateMayTrustAServerItself)
{
    const LoopbackHttpServer::Tls tls = ServedWith(m_Authority->AttackerRoot());
    LoopbackHttpServer server(&tls);
    server.SetRoute("/s", LoopbackRoute());
    Recorder recorder;
    recorder.trustAnyServer = true;
    Load(RequestFor(server.Url("/s")), recorder, m_Queue);
    EXPECT_EQ(recorder.failure, 0);
    EXPECT_EQ(recorder.status, 200);

    Recorder confused;
    confused.answerTrustWithUser = true;
    Load(RequestFor(server.Url("/s")), confused, m_Queue);
    EXPECT_EQ(confused.failure, NSURLErrorServerCertificateUntrusted);
}

TEST_F(SecureConnectionTest, AKeptConnectionStillAsksEachRequestsDelegateForTrust)
{
    const LoopbackHttpServer::Tls tls = ServedWith(m_Authority->AttackerRoot());
    LoopbackHttpServer server(&tls);
    server.SetKeepAlive(true);
    server.SetRoute("/s", LoopbackRoute());
    Recorder trusting;
    trusting.trustAnyServer = true;
    Load(RequestFor(server.Url("/s")), trusting, m_Queue);
    EXPECT_EQ(trusting.failure, 0);
    // The same kept connection, for a delegate that leaves the trust to the default check.
    Recorder careful;
    Load(RequestFor(server.Url("/s")), careful, m_Queue);
    EXPECT_EQ(careful.failure, NSURLErrorServerCertificateUntrusted);
    EXPECT_EQ(careful.Events(), (std::vector<std::string>{"request", "trust", "fail"}));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST_F(SecureConnectionTest, LargeBodiesCrossTlsBothWays)
{
    const LoopbackHttpServer::Tls tls = ServedWith(m_Authority->Localhost());
    LoopbackHttpServer server(&tls);
    LoopbackRoute route;
    route.patternBytes = kTenMiB;
    route.chunked = true;
    route.chunkBytes = 65536;
    server.SetRoute("/big", route);
    const std::string upload = Pattern(kTenMiB);
    NSMutableURLRequest request = RequestFor(server.Url("/big"));
    request.SetHTTPMethod("PUT");
    request.SetHTTPBody(NSData(upload.begin(), upload.end()));
    Recorder recorder;
    Load(request, recorder, m_Queue);
    EXPECT_EQ(recorder.failure, 0);
    ASSERT_EQ(recorder.body.size(), kTenMiB);
    EXPECT_TRUE(SameBytes(recorder.body, upload));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(server.Requests()[0].body == upload);
}

TEST_F(SecureConnectionTest, AServerOfferingOnlyTls10FailsTheSecureConnection)
{
    const LoopbackHttpServer::Tls tls = ServedWith(m_Authority->Localhost(), 1, 1);
    LoopbackHttpServer server(&tls);
    server.SetRoute("/s", LoopbackRoute());
    Recorder recorder;
    Load(RequestFor(server.Url("/s")), recorder, m_Queue);
    EXPECT_EQ(recorder.failure, NSURLErrorSecureConnectionFailed);
    EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"request", "fail"}));
}
