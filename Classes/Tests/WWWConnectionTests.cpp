#include <gtest/gtest.h>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include "Classes/ShellAssert.h"
#include "Classes/WWWConnection.h"
#include "Host/Net/NetSettings.h"
#include "Host/Net/Tests/SharedTestTrust.h"
#include "Tests/Fixtures/LoopbackHttpServer.h"

using namespace host::net;

namespace
{
constexpr double kLoadSeconds = 60;

// The engine transport's side of a connection, recorded; hands out `upload` in pieces.
class RecordingClient final : public WebConnectionClient
{
public:
    std::string upload;
    bool acceptCertificate = false;

    void WebConnectionOnStatus(int32_t value) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        events.push_back("status");
        status = value;
    }
    void WebConnectionOnHeader(const char* name, const char* value) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        headers.Add(name, value);
    }
    void WebConnectionOnHeadersDone(int64_t expected) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        events.push_back("headers");
        expectedLength = expected;
        // A redirect ends the exchange here: the shell cancels the connection.
        if (status >= 300 && status <= 399)
            Finish();
    }
    void WebConnectionOnData(const uint8_t* bytes, size_t length, int64_t expected) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (events.back() != "data")
            events.push_back("data");
        body.append((const char*)bytes, length);
    }
    void WebConnectionOnError(long code) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        events.push_back("error");
        error = code;
    }
    void WebConnectionOnFinished() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        events.push_back("finished");
        Finish();
    }
    void WebConnectionOnBodySent(int64_t total) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        totalSent = total;
    }
    bool WebConnectionValidateCertificate(const uint8_t* der, size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        certificate.assign(der, der + length);
        return acceptCertificate;
    }
    const uint8_t* WebConnectionGetBodyChunk(size_t* length) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++chunkRequests;
        *length = std::min(*length, upload.size() - m_Position);
        return *length ? (const uint8_t*)upload.data() + m_Position : nullptr;
    }
    void WebConnectionOnBodyChunkWritten(size_t count) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Position += count;
    }

    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::duration<double>(kLoadSeconds), [&] { return m_Done; });
    }

    std::vector<std::string> events;
    int32_t status = 0;
    HeaderFields headers;
    int64_t expectedLength = -1;
    std::string body;
    long error = 0;
    int64_t totalSent = 0;
    std::vector<uint8_t> certificate;
    int chunkRequests = 0;

private:
    void Finish()
    {
        m_Done = true;
        m_Changed.notify_all();
    }
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Done = false;
    size_t m_Position = 0;
};

struct ConnectionDeleter
{
    void operator()(VexalWWWConnectionDelegate* connection) const { DestroyWebConnection(connection); }
};
typedef std::unique_ptr<VexalWWWConnectionDelegate, ConnectionDeleter> Connection;

Connection Create(RecordingClient& client, const char* method, const std::string& url, const HeaderFields& headers = HeaderFields())
{
    return Connection(CreateWebConnection(&client, method, headers, url.c_str()));
}

std::string WithCredentials(const std::string& url, const std::string& credentials) { return "http://" + credentials + "@" + url.substr(std::string("http://").size()); }

class WebConnectionDelegateTest : public ::testing::Test
{
protected:
    LoopbackHttpServer m_Server;
};
} // namespace

TEST_F(WebConnectionDelegateTest, CredentialsLeaveTheUrlKeepItsQueryAndAnswerOneChallenge)
{
    LoopbackRoute route;
    route.basicCredentials = "ann:secret";
    route.body = "in";
    m_Server.SetRoute("/auth", route);

    RecordingClient client;
    Connection connection = Create(client, "GET", WithCredentials(m_Server.Url("/auth?page=2&x=y"), "ann:secret"));
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->url()->AbsoluteString(), m_Server.Url("/auth?page=2&x=y"));
    EXPECT_EQ(connection->user(), "ann");
    EXPECT_EQ(connection->password(), "secret");
    EXPECT_EQ(connection->request()->CachePolicy(), NSURLRequestReloadIgnoringLocalCacheData);
    StartWebConnection(connection.get(), nullptr, 0, nullptr, kWebConnectionNoTimeout, false);
    ASSERT_TRUE(client.Wait());
    EXPECT_EQ(client.status, 200);
    EXPECT_EQ(client.body, "in");
    EXPECT_EQ(connection->retryCount(), 1);
    const std::vector<RecordedRequest> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/auth?page=2&x=y");
    EXPECT_EQ(requests[0].Header("Authorization"), "");
    EXPECT_EQ(requests[1].target, "/auth?page=2&x=y");
    EXPECT_NE(requests[1].Header("Authorization"), "");

    // Wrong credentials are tried once; the second challenge is cancelled.
    RecordingClient refused;
    Connection wrong = Create(refused, "GET", WithCredentials(m_Server.Url("/auth"), "ann:wrong"));
    StartWebConnection(wrong.get(), nullptr, 0, nullptr, kWebConnectionNoTimeout, false);
    ASSERT_TRUE(refused.Wait());
    EXPECT_EQ(wrong->retryCount(), 2);
    EXPECT_EQ(m_Server.Requests().size(), 4u);
    EXPECT_NE(refused.status, 200);

    // A user without a password answers no challenge: it is cancelled at once.
    RecordingClient bare;
    Connection nameOnly = Create(bare, "GET", WithCredentials(m_Server.Url("/auth"), "ann"));
    StartWebConnection(nameOnly.get(), nullptr, 0, nullptr, kWebConnectionNoTimeout, false);
    ASSERT_TRUE(bare.Wait());
    EXPECT_EQ(nameOnly->retryCount(), 1);
    EXPECT_EQ(m_Server.Requests().size(), 5u) << "never sent again with credentials";
    EXPECT_NE(bare.status, 200);
}

TEST_F(WebConnectionDelegateTest, ARedirectIsReportedWithItsLocationAndNotFollowed)
{
    LoopbackRoute redirect;
    redirect.status = 302;
    redirect.reason = "Found";
    redirect.headers = {{"Location", "/target?q=1"}};
    redirect.body = "moved elsewhere";
    m_Server.SetRoute("/from", redirect);
    m_Server.SetRoute("/target", LoopbackRoute());

    RecordingClient client;
    Connection connection = Create(client, "GET", m_Server.Url("/from"));
    StartWebConnection(connection.get(), nullptr, 0, nullptr, kWebConnectionNoTimeout, false);
    ASSERT_TRUE(client.Wait());
    // The shell cancels after it has reported the headers, on the delegate queue.
    WebOperationQueue().WaitUntilAllOperationsAreFinished();
    EXPECT_EQ(client.status, 302);
    ASSERT_TRUE(client.headers.Find("Location"));
    EXPECT_EQ(*client.headers.Find("Location"), m_Server.Url("/target?q=1"));
    EXPECT_EQ(client.expectedLength, 0) << "a redirect's length is never announced";
    EXPECT_TRUE(connection->connectionCancelled());
    EXPECT_EQ(client.events, (std::vector<std::string>{"status", "headers"}));
    ASSERT_EQ(m_Server.Requests().size(), 1u);
}

TEST_F(WebConnectionDelegateTest, WholeBodiesCarryTheirLengthAndStreamedOnesGoInPieces)
{
    m_Server.SetRoute("/up", LoopbackRoute());
    RecordingClient whole;
    Connection connection = Create(whole, "POST", m_Server.Url("/up"));
    StartWebConnection(connection.get(), "abc", 3, nullptr, 30, false);
    EXPECT_EQ(*connection->request()->ValueForHTTPHeaderField("Content-Length"), "3");
    EXPECT_EQ(connection->request()->TimeoutInterval(), 30.0);
    ASSERT_TRUE(whole.Wait());
    EXPECT_EQ(m_Server.Requests().back().body, "abc");

    // Exactly one full piece: the stream stays open after it and closes when the next ask
    // for data gets nothing.
    RecordingClient streamed;
    for (int i = 0; i < 1024; ++i)
        streamed.upload.push_back((char)('a' + i % 26));
    Connection upload = Create(streamed, "PUT", m_Server.Url("/up"));
    StartWebConnection(upload.get(), nullptr, 1024, nullptr, kWebConnectionNoTimeout, false);
    EXPECT_EQ(*upload->request()->ValueForHTTPHeaderField("Transfer-Encoding"), "chunked");
    EXPECT_EQ(upload->request()->TimeoutInterval(), 0.0) << "no time-out of its own takes the URL layer's default";
    ASSERT_TRUE(streamed.Wait());
    EXPECT_EQ(streamed.events.back(), "finished");
    EXPECT_EQ(upload->outputStream(), nullptr);
    EXPECT_EQ(streamed.chunkRequests, 2);
    EXPECT_EQ(streamed.totalSent, 1024);
    const RecordedRequest sent = m_Server.Requests().back();
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_TRUE(sent.chunkedBody);
    EXPECT_EQ(sent.body, streamed.upload);
}

TEST_F(WebConnectionDelegateTest, ACancelBeforeTheStartKeepsTheConnectionFromStarting)
{
    m_Server.SetRoute("/never", LoopbackRoute());
    RecordingClient client;
    Connection connection = Create(client, "GET", m_Server.Url("/never"));
    CancelWebConnection(connection.get());
    StartWebConnection(connection.get(), nullptr, 0, nullptr, kWebConnectionNoTimeout, false);
    EXPECT_TRUE(connection->connectionStarted());
    EXPECT_TRUE(connection->connectionCancelled());
    connection.reset();

    // A load started after it is the first the server sees.
    RecordingClient next;
    Connection other = Create(next, "GET", m_Server.Url("/never"));
    StartWebConnection(other.get(), nullptr, 0, nullptr, kWebConnectionNoTimeout, false);
    ASSERT_TRUE(next.Wait());
    EXPECT_EQ(m_Server.ConnectionCount(), 1u);
    EXPECT_TRUE(client.events.empty());
}

TEST_F(WebConnectionDelegateTest, ClassesThatDoNotFitAreRefused)
{
    std::vector<std::string> assertions;
    static std::vector<std::string>* s_Assertions;
    s_Assertions = &assertions;
    ScopedTestHook<void(const char*, int, const char*)> observer(gShellAssertionObserverHook, [](const char* file, int line, const char* message) {
        s_Assertions->push_back(std::string(file) + ":" + std::to_string(line) + " " + message);
    });
    RecordingClient client;
    const char* savedClass = gVexalWWWConnectionDelegateClassName;
    const char* savedProvider = gVexalWWWRequestProviderClassName;

    gVexalWWWConnectionDelegateClassName = "VexalWWWConnectionSelfSignedCertDelegate";
    EXPECT_FALSE(Create(client, "GET", m_Server.Url("/x"))) << "the player never trusts every server";
    gVexalWWWConnectionDelegateClassName = "NoSuchClass";
    EXPECT_FALSE(Create(client, "GET", m_Server.Url("/x")));
    gVexalWWWConnectionDelegateClassName = savedClass;
    gVexalWWWRequestProviderClassName = "NoSuchProvider";
    EXPECT_FALSE(Create(client, "GET", m_Server.Url("/x")));
    gVexalWWWRequestProviderClassName = savedProvider;
    EXPECT_EQ(assertions, (std::vector<std::string>{"WWWConnection:96 You MUST subclass VexalWWWConnectionDelegate", "WWWConnection:96 You MUST subclass VexalWWWConnectionDelegate",
                                                    "WWWConnection:109 You MUST implement VexalWWWRequestProvider protocol"}));
}

namespace
{
class SecureWebConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override { SetCABundlePath(SharedTestTrust::Get().bundlePath); }
    void TearDown() override
    {
        SetCABundlePath("");
        AllowSelfSignedCertDelegateClass(false);
    }
    static LoopbackHttpServer::Tls ServedWith(const TestCertificate& certificate) { return {certificate.certificatePem, certificate.keyPem, 3, 3}; }
    const TestCertificateAuthority& m_Authority = SharedTestTrust::Get().authority;
};
} // namespace

TEST_F(SecureWebConnectionTest, TheEngineJudgesTheLeafOfAChainThePlatformDidNotRefuse)
{
    const LoopbackHttpServer::Tls tls = ServedWith(m_Authority.AttackerRoot());
    LoopbackHttpServer server(&tls);
    server.SetRoute("/s", LoopbackRoute());
    for (const bool accept : {false, true})
    {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        RecordingClient client;
        client.acceptCertificate = accept;
        Connection connection = Create(client, "GET", server.Url("/s"));
        StartWebConnection(connection.get(), nullptr, 0, nullptr, kWebConnectionNoTimeout, true);
        ASSERT_TRUE(client.Wait());
        EXPECT_EQ(client.certificate, m_Authority.AttackerRoot().der);
        EXPECT_EQ(client.status, accept ? 200 : 0);
        EXPECT_EQ(client.error, accept ? 0L : (long)NSURLErrorServerCertificateUntrusted);
    }
    // Without the flag the platform decides alone: an unknown root is refused.
    RecordingClient unasked;
    Connection connection = Create(unasked, "GET", server.Url("/s"));
    StartWebConnection(connection.get(), nullptr, 0, nullptr, kWebConnectionNoTimeout, false);
    ASSERT_TRUE(unasked.Wait());
    EXPECT_TRUE(unasked.certificate.empty());
    EXPECT_EQ(unasked.error, NSURLErrorServerCertificateUntrusted);
}

TEST_F(SecureWebConnectionTest, TheSelfSignedVariantTrustsAnyServerOnlyWhereATestAllowsIt)
{
    const LoopbackHttpServer::Tls tls = ServedWith(m_Authority.AttackerRoot());
    LoopbackHttpServer server(&tls);
    server.SetRoute("/s", LoopbackRoute());
    AllowSelfSignedCertDelegateClass(true);
    const char* saved = gVexalWWWConnectionDelegateClassName;
    gVexalWWWConnectionDelegateClassName = "VexalWWWConnectionSelfSignedCertDelegate";
    RecordingClient client;
    Connection connection = Create(client, "GET", server.Url("/s"));
    gVexalWWWConnectionDelegateClassName = saved;
    ASSERT_TRUE(connection);
    EXPECT_NE(dynamic_cast<VexalWWWConnectionSelfSignedCertDelegate*>(connection.get()), nullptr);
    StartWebConnection(connection.get(), nullptr, 0, nullptr, kWebConnectionNoTimeout, false);
    ASSERT_TRUE(client.Wait());
    EXPECT_EQ(client.status, 200);
}
