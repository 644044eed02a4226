#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include "Classes/WWWConnection.h"
#include "Host/App/PlatformFolders.h"
#include "Modules/VexalAnalytics/Dispatcher/DispatcherService.h"
#include "Modules/VexalAnalytics/Tests/AnalyticsTestSupport.h"
#include "Modules/VexalWebRequest/Public/VexalWebRequest.h"
#include "Modules/VexalWebRequest/Public/WebConnection.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Tests/Fixtures/LoopbackHttpServer.h"

using namespace VexalEngine::Analytics;
using namespace analytics_test;

namespace
{
// Real time a test gives the worker and the server before calling them stuck.
constexpr double kRealSeconds = 60;

struct Recorder : IDispatcherServiceListener
{
    struct Config
    {
        std::string file;
        std::string etag;
        bool changed;
        uint32_t status;
    };

    void OnConfigDownloaded(const core::string& fileName, const core::string& etag, bool changed, uint32_t status) override
    {
        Note([&] { configs.push_back(Config{fileName.c_str(), etag.c_str(), changed, status}); });
    }
    void OnFileRead(const core::string& fileName, const core::string& content, bool read) override
    {
        Note([&] { reads.push_back(read ? std::string(content.c_str(), content.size()) : "(unread)"); });
    }
    void OnDispatcherStopped() override
    {
        Note([&] { ++stopped; });
    }
    void OnRequestSent(const core::string&, const core::string&, uint32_t, uint64_t) override {}
    void OnResponseReceived(const core::string&, const core::string&, uint32_t, uint32_t status) override
    {
        Note([&] { statuses.push_back(status); });
    }
    void OnContainerReceived(const core::string&, const dynamic_array<core::string>& lines, const dynamic_array<uint32_t>&) override
    {
        Note([&] { containerSizes.push_back(lines.size()); });
    }

    void Note(const std::function<void()>& change)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            change();
        }
        changed.notify_all();
    }
    bool WaitFor(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(kRealSeconds), done);
    }
    size_t ResponseCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return statuses.size();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Config> configs;
    std::vector<std::string> reads;
    std::vector<uint32_t> statuses;
    std::vector<size_t> containerSizes;
    int stopped = 0;
};

class DispatchTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        CreateBackgroundJobQueue();
        InitializeVexalWebRequestModule();
        host::app::SetPlatformFolderOverride(host::app::PlatformFolder::kDocuments, (m_Folder.Path() / "documents").string());
        m_Service.SetServiceType(1);
        m_Service.SetListener(&m_Recorder);
        for (const char* path : {"/events1", "/events2", "/own"})
            m_Server.SetRoute(path, LoopbackRoute{});
    }
    void TearDown() override
    {
        m_Service.Shutdown();
        CleanupVexalWebRequestModule();
        DestroyBackgroundJobQueue();
        host::app::ClearPlatformFolderOverrides();
        FileSystemTest::TearDown();
    }

    DispatchConfig Config(uint32_t maxEvents = 30, uint32_t maxKBytes = 300)
    {
        DispatchConfig config;
        config.maxEventsPerRequest = maxEvents;
        config.maxKBytesPerRequest = maxKBytes;
        config.protocol1Url = m_Server.Url("/events1").c_str();
        config.protocol2Url = m_Server.Url("/events2").c_str();
        for (int32_t seconds : {1, 2, 30, 60, 120, 300})
            config.retrySeconds.push_back(seconds);
        return config;
    }
    // A session and a running dispatch.
    void Begin(const DispatchConfig& config, const char* sessionHeader = R"({"sessionid":"9"})", uint32_t maxPerContainer = 300)
    {
        ASSERT_TRUE(m_Service.Init("app", kDispatcherEmptyStorage));
        ASSERT_TRUE(m_Service.StartSession(sessionHeader, maxPerContainer, 300));
        ASSERT_TRUE(m_Service.StartDispatch(config, WebRequestRestHeaderMap()));
    }
    void Queue(const char* line, uint32_t flags = 0, int32_t form = kLineFormDefault, const std::string& url = "")
    {
        QueuedEvent* event = QueuedEvent::Create("analytics.test.v1", core::string(line), flags, form, url.c_str());
        EXPECT_TRUE(m_Service.QueueEvent(*event));
        event->Release();
    }
    // Until the server answered `count` requests in all and the worker has acted on them.
    void AwaitResponses(size_t count)
    {
        ASSERT_TRUE(m_Recorder.WaitFor([&] { return m_Recorder.statuses.size() >= count; }));
        m_Service.GetWorker().WaitUntilIdle();
        ASSERT_EQ(m_Server.Requests().size(), count);
    }
    std::filesystem::path Archive() const { return std::filesystem::path(m_Service.GetArchiveFolder().c_str()); }
    std::string Stats()
    {
        JSONWrite writer;
        m_Service.WriteStats(writer);
        core::string text;
        writer.OutputToString(text, false);
        return text.c_str();
    }
    static std::string BlockId(const std::string& body)
    {
        return SpookyHash::Hash128Of(body.data(), body.size()).ToString().c_str();
    }

    ScopedSlotInstall<IWebConnections> m_Connections{gWebConnections, &GetShellWebConnections()};
    LoopbackHttpServer m_Server;
    Recorder m_Recorder;
    DispatcherService m_Service;
};
LoopbackRoute Route(int status, std::vector<std::pair<std::string, std::string>> headers = {}, std::string body = "")
{
    LoopbackRoute route;
    route.status = status;
    route.reason = "Status";
    route.headers = std::move(headers);
    route.body = std::move(body);
    return route;
}
} // namespace

TEST(DispatcherStorage, TheStorageFolderFallsBackToTheCaches)
{
    EXPECT_STREQ(AnalyticsStorageFolder("/docs", "/caches", "abc", DispatcherServiceTypeName(1)).c_str(), "/docs/Vexal/abc/Analytics");
    EXPECT_STREQ(AnalyticsStorageFolder("", "/caches", "abc", DispatcherServiceTypeName(1)).c_str(), "/caches/Vexal/abc/Analytics");
    EXPECT_STREQ(DispatcherServiceTypeName(0), "UnknownType");
    EXPECT_STREQ(DispatcherServiceTypeName(2), "Editor");
}

TEST_F(DispatchTest, InitEmptiesTheArchiveOrTheWholeStorageFolderAndFilesGoThroughIt)
{
    DispatcherService idle;
    core::string content;
    EXPECT_FALSE(idle.WriteFile("values", "x", 1));
    EXPECT_FALSE(idle.RequestConfig("config", "http://127.0.0.1/", WebRequestRestHeaderMap(), core::string()));

    ASSERT_TRUE(m_Service.Init("abc", 0));
    EXPECT_FALSE(m_Service.Init("abc", 0));
    const std::filesystem::path storage = m_Folder.Path() / "documents" / "Vexal" / "abc" / "Analytics";
    EXPECT_STREQ(m_Service.GetStorageFolder().c_str(), storage.string().c_str());
    EXPECT_TRUE(std::filesystem::is_directory(storage / "ArchivedEvents"));

    const std::string values = R"({"config_etag":"x"})";
    ASSERT_TRUE(m_Service.WriteFile("values", values.data(), values.size()));
    ASSERT_TRUE(m_Service.WriteFile("values", "{}", 2));
    EXPECT_EQ(ReadText(storage / "values"), "{}");
    ASSERT_TRUE(m_Service.ReadFile("values", content));
    EXPECT_STREQ(content.c_str(), "{}");
    EXPECT_FALSE(m_Service.ReadFile("missing", content));
    WriteText(storage / "empty", "");
    EXPECT_FALSE(m_Service.ReadFile("empty", content));
    ASSERT_TRUE(m_Service.ReadFileAsync("values"));
    ASSERT_TRUE(m_Service.ReadFileAsync("missing"));
    ASSERT_TRUE(m_Recorder.WaitFor([&] { return m_Recorder.reads.size() == 2; }));
    EXPECT_EQ(m_Recorder.reads, (std::vector<std::string>{"{}", "(unread)"}));

    WriteText(storage / "ArchivedEvents" / "1.00000000" / "e", "{}\n");
    m_Service.Shutdown();
    ASSERT_TRUE(m_Service.Init("abc", kDispatcherEmptyArchive));
    EXPECT_TRUE(Entries(storage / "ArchivedEvents").empty());
    EXPECT_TRUE(std::filesystem::exists(storage / "values"));
    m_Service.Shutdown();
    ASSERT_TRUE(m_Service.Init("abc", kDispatcherEmptyStorage));
    EXPECT_EQ(Entries(storage), (std::vector<std::string>{"ArchivedEvents"}));
    m_Service.Shutdown();

    host::app::SetPlatformFolderOverride(host::app::PlatformFolder::kDocuments, "");
    host::app::SetPlatformFolderOverride(host::app::PlatformFolder::kCaches, (m_Folder.Path() / "caches").string());
    ASSERT_TRUE(m_Service.Init("abc", 0));
    EXPECT_STREQ(m_Service.GetStorageFolder().c_str(), (m_Folder.Path() / "caches" / "Vexal" / "abc" / "Analytics").string().c_str());
}

TEST_F(DispatchTest, RequestsCarryTheBodyOfTheirProtocolAndTheirHeaders)
{
    Begin(Config());
    Queue(R"({"type":"a"})");
    Queue(R"({"type":"b"})");
    // Another group closes the first container; an own destination gets a container of its own.
    Queue(R"({"type":"c"})", 0, kLineFormProtocol2);
    Queue(R"({"type":"d"})", 0, kLineFormOwnUrl, m_Server.Url("/own"));
    m_Service.CloseContainerNow();
    AwaitResponses(3);

    const std::vector<RecordedRequest> requests = m_Server.Requests();
    const struct
    {
        const char* target;
        std::string body;
        const char* events;
    } expected[] = {
        {"/events1", R"({"header":{"sessionid":"9"},"events":[{"type":"a"},{"type":"b"}]})", "2"},
        {"/events2", "{\"common\":{\"sessionid\":\"9\"}}\n{\"type\":\"c\"}\n", "1"},
        {"/own", R"({"type":"d"})", "1"},
    };
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(expected[i].target);
        const RecordedRequest& request = requests[i];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, expected[i].target);
        EXPECT_EQ(request.body, expected[i].body);
        EXPECT_EQ(request.Header("Accept"), "*/*");
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
        EXPECT_EQ(request.Header("event_count"), expected[i].events);
        EXPECT_EQ(request.Header("data_block_id"), BlockId(expected[i].body));
        EXPECT_EQ(request.Header("expired_session_dropped"), "0");
        EXPECT_EQ(request.Header("data_retry_count"), "1");
        EXPECT_EQ(request.Header("continuous_request"), std::to_string(i + 1));
        EXPECT_EQ(request.Header("request_ts"), "1600000000000");
    }
    // Delivered containers leave the archive.
    EXPECT_TRUE(Entries(Archive()).empty());
}

TEST_F(DispatchTest, AnEventForItsOwnDestinationTakesAContainerOfItsOwn)
{
    Begin(Config());
    Queue(R"({"type":"d1"})", 0, kLineFormOwnUrl, m_Server.Url("/own"));
    Queue(R"({"type":"d2"})", 0, kLineFormOwnUrl, m_Server.Url("/own"));
    m_Service.CloseContainerNow();
    ASSERT_NO_FATAL_FAILURE(AwaitResponses(2));
    const std::vector<RecordedRequest> requests = m_Server.Requests();
    EXPECT_EQ(requests[0].body, R"({"type":"d1"})");
    EXPECT_EQ(requests[1].body, R"({"type":"d2"})");
    EXPECT_EQ(m_Recorder.containerSizes, (std::vector<size_t>{1, 1})) << "one container each, even to the same place";
}

TEST_F(DispatchTest, EventAndKilobyteLimitsSplitTheRequests)
{
    const struct
    {
        uint32_t maxEvents;
        uint32_t maxKBytes;
        std::vector<std::string> counts;
    } cases[] = {
        {2, 300, {"2", "2", "1"}},
        {30, 0, {"1", "1", "1", "1", "1"}},
        // 1024 bytes hold two events of 400 bytes with their separators, not three.
        {30, 1, {"2", "2", "1"}},
    };
    const std::string padding(390, 'x');
    size_t seen = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.counts.size());
        Begin(Config(c.maxEvents, c.maxKBytes));
        for (int i = 0; i < 5; ++i)
            Queue(("{\"p\":\"" + padding + "\"}").c_str());
        m_Service.CloseContainerNow();
        AwaitResponses(seen + c.counts.size());
        const std::vector<RecordedRequest> requests = m_Server.Requests();
        std::vector<std::string> counts;
        for (size_t i = seen; i < requests.size(); ++i)
            counts.push_back(requests[i].Header("event_count"));
        EXPECT_EQ(counts, c.counts);
        seen = requests.size();
        m_Service.Shutdown();
    }
}

TEST_F(DispatchTest, FailedPostsWaitLongerEachTimeOnTheEngineClock)
{
    m_Server.SetRoute("/events1", Route(500));
    Begin(Config());
    Queue(R"({"type":"a"})");
    m_Service.CloseContainerNow();
    AwaitResponses(1);
    size_t sent = 1;
    for (uint32_t wait : {1u, 2u, 30u, 60u, 120u, 300u, 300u})
    {
        SCOPED_TRACE(wait);
        ASSERT_EQ(m_Service.GetDispatcher().GetPendingWait(), wait);
        m_Clocks.Advance(wait - 1);
        m_Service.Update();
        m_Service.GetWorker().WaitUntilIdle();
        EXPECT_EQ(m_Server.Requests().size(), sent);
        m_Clocks.Advance(1);
        m_Service.Update();
        AwaitResponses(++sent);
        EXPECT_EQ(m_Server.Requests().back().Header("data_retry_count"), std::to_string(sent));
    }
    EXPECT_EQ(Entries(Archive()).size(), 1u);
    m_Server.SetRoute("/events1", LoopbackRoute{});
    m_Clocks.Advance(300);
    m_Service.Update();
    AwaitResponses(++sent);
    EXPECT_EQ(m_Service.GetDispatcher().GetPendingWait(), 0u);
    EXPECT_TRUE(Entries(Archive()).empty());
    EXPECT_NE(Stats().find(R"("max_retries":9,)"), std::string::npos);
}

TEST_F(DispatchTest, ClientErrorsAreFinalExceptTimeOutAndTooManyRequests)
{
    const struct
    {
        int status;
        bool retried;
    } cases[] = {{400, false}, {404, false}, {408, true}, {429, true}, {500, true}, {503, true}, {200, false}};
    size_t sent = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        m_Server.SetRoute("/events1", Route(c.status));
        Begin(Config());
        Queue(R"({"type":"a"})");
        m_Service.CloseContainerNow();
        AwaitResponses(++sent);
        EXPECT_EQ(m_Service.GetDispatcher().GetPendingWait(), c.retried ? 1u : 0u);
        EXPECT_EQ(Entries(Archive()).size(), c.retried ? 1u : 0u);
        // A shutdown tries a waiting request once more before it stops.
        if (c.retried)
            m_Server.SetRoute("/events1", LoopbackRoute{});
        m_Service.Shutdown();
        sent = m_Server.Requests().size();
    }
}

TEST_F(DispatchTest, TwentyBackToBackRequestsThenAPause)
{
    Begin(Config(1, 300));
    for (int i = 0; i < 21; ++i)
        Queue(("{\"n\":" + std::to_string(i) + "}").c_str());
    m_Service.CloseContainerNow();
    AwaitResponses(20);
    EXPECT_EQ(m_Service.GetDispatcher().GetPendingWait(), 60u);
    EXPECT_EQ(m_Server.Requests().back().Header("continuous_request"), "20");
    m_Clocks.Advance(59);
    m_Service.Update();
    m_Service.GetWorker().WaitUntilIdle();
    EXPECT_EQ(m_Server.Requests().size(), 20u);
    m_Clocks.Advance(1);
    m_Service.Update();
    AwaitResponses(21);
    EXPECT_EQ(m_Server.Requests().back().body, R"({"header":{"sessionid":"9"},"events":[{"n":20}]})");
    EXPECT_EQ(m_Server.Requests().back().Header("continuous_request"), "1");
    const std::string stats = Stats();
    EXPECT_NE(stats.find(R"("max_continuous_request":20,"continuous_limit_reached":1,)"), std::string::npos);
}

TEST_F(DispatchTest, ArchivedContainersGoFirstAndThoseThirtyDaysOldAreDropped)
{
    ASSERT_TRUE(m_Service.Init("app", kDispatcherEmptyStorage));
    const uint64_t now = 1600000000;
    const std::string expired = std::to_string((now - 2592000) * 100000) + ".00000001";
    const std::string young = std::to_string((now - 2591999) * 100000) + ".00000002";
    WriteText(Archive() / expired / "e", "(s)|{\"old\":1}\n{\"type\":\"expired\"}\n");
    WriteText(Archive() / young / "e", "(s)|{\"old\":2}\n{\"type\":\"young\"}\nnot an event\n");
    // Already delivered in an earlier run: only deleted.
    WriteText(Archive() / "1599990000000000.00000003" / "e", "{\"type\":\"sent\"}\n");
    WriteText(Archive() / "1599990000000000.00000003" / "d", "");
    ASSERT_TRUE(m_Service.StartSession(R"({"sessionid":"9"})", 300, 300));
    ASSERT_TRUE(m_Service.StartDispatch(Config(), WebRequestRestHeaderMap()));
    AwaitResponses(1);
    EXPECT_EQ(m_Server.Requests()[0].body, R"({"header":{"old":2},"events":[{"type":"young"}]})");
    EXPECT_EQ(m_Server.Requests()[0].Header("expired_session_dropped"), "1");

    Queue(R"({"type":"new"})");
    m_Service.CloseContainerNow();
    AwaitResponses(2);
    EXPECT_EQ(m_Server.Requests()[1].Header("expired_session_dropped"), "0");
    EXPECT_TRUE(Entries(Archive()).empty());
    const std::string stats = Stats();
    EXPECT_NE(stats.find(R"("found_past_containers":3,)"), std::string::npos) << stats;
    EXPECT_NE(stats.find(R"("expired_containers":1,"bad_events":1,"dropped_bad_events":1,"dropped_containers":1,)"), std::string::npos) << stats;
}

TEST_F(DispatchTest, ARequestNeverMixesTheContainersOfTwoSessions)
{
    ASSERT_TRUE(m_Service.Init("app", kDispatcherEmptyStorage));
    const uint64_t now = 1600000000;
    WriteText(Archive() / (std::to_string((now - 100) * 100000) + ".00000001") / "e", "(s)|{\"old\":1}\n{\"type\":\"a\"}\n");
    WriteText(Archive() / (std::to_string((now - 50) * 100000) + ".00000002") / "e", "(s)|{\"old\":2}\n{\"type\":\"b\"}\n");
    ASSERT_TRUE(m_Service.StartSession(R"({"sessionid":"9"})", 300, 300));
    ASSERT_TRUE(m_Service.StartDispatch(Config(), WebRequestRestHeaderMap()));
    ASSERT_NO_FATAL_FAILURE(AwaitResponses(2));
    const std::vector<RecordedRequest> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, R"({"header":{"old":1},"events":[{"type":"a"}]})");
    EXPECT_EQ(requests[1].body, R"({"header":{"old":2},"events":[{"type":"b"}]})");
    EXPECT_TRUE(Entries(Archive()).empty());
}

TEST_F(DispatchTest, TheStatisticsObjectCountsWhatWentThrough)
{
    Begin(Config());
    Queue(R"({"type":"a"})");
    Queue(R"({"type":"b"})");
    m_Service.CloseContainerNow();
    AwaitResponses(1);
    const std::string body = R"({"header":{"sessionid":"9"},"events":[{"type":"a"},{"type":"b"}]})";
    const std::string size = std::to_string(body.size());
    EXPECT_EQ(Stats(), R"({"config_response":0,"config_time_in_ms":0,"archived_recent_containers":1,"queued_events":2,)"
                       R"("queued_event_names":{"analytics.test.v1":2},"found_past_containers":0,"received_recent_containers":1,)"
                       R"("dispatched_bytes":)" +
                           size + R"(,"min_dispatched_bytes":)" + size + R"(,"max_dispatched_bytes":)" + size +
                           R"(,"dispatched_events":2,"min_dispatched_events":2,"max_dispatched_events":2,"dispatched_containers":1,)"
                           R"("dispatched_sessions":1,"max_retries":1,"sessions":1,"containers":1,"events":2,"bad_containers":0,)"
                           R"("expired_containers":0,"bad_events":0,"dropped_bad_events":0,"dropped_containers":0,"max_continuous_request":1,)"
                           R"("continuous_limit_reached":0,"response":{"200":1},"min_response_in_ms":{"200":0},"max_response_in_ms":{"200":0},)"
                           R"("last_response":200})");
    EXPECT_EQ(m_Recorder.containerSizes, (std::vector<size_t>{2}));
    m_Service.Shutdown();
    EXPECT_EQ(m_Recorder.stopped, 1);
}

TEST_F(DispatchTest, TheConfigurationIsReplacedOnlyByAWholeNewOne)
{
    ASSERT_TRUE(m_Service.Init("app", kDispatcherEmptyStorage));
    const std::filesystem::path config = std::filesystem::path(m_Service.GetStorageFolder().c_str()) / "config";
    const std::string good = R"({"connect":{"enabled":true}})";
    m_Server.SetRoute("/config", Route(200, {{"ETag", "\"v1\""}}, good));
    auto request = [&](const WebRequestRestHeaderMap& headers, const core::string& body = core::string()) {
        const size_t before = m_Recorder.configs.size();
        ASSERT_TRUE(m_Service.RequestConfig("config", m_Server.Url("/config").c_str(), headers, body));
        ASSERT_TRUE(m_Recorder.WaitFor([&] { return m_Recorder.configs.size() == before + 1; }));
    };
    request(WebRequestRestHeaderMap(), core::string("{\"q\":1}"));
    EXPECT_EQ(m_Server.Requests().back().method, "POST");
    EXPECT_EQ(m_Server.Requests().back().body, "{\"q\":1}");
    EXPECT_EQ(m_Recorder.configs.back().etag, "\"v1\"");
    EXPECT_TRUE(m_Recorder.configs.back().changed);
    EXPECT_EQ(m_Recorder.configs.back().status, 200u);
    EXPECT_EQ(ReadText(config), good);

    WebRequestRestHeaderMap revalidate;
    revalidate.Set("If-None-Match", "\"v1\"", true);
    m_Server.SetRoute("/config", Route(304, {{"ETag", "\"v1\""}}));
    request(revalidate);
    EXPECT_EQ(m_Server.Requests().back().method, "GET");
    EXPECT_EQ(m_Server.Requests().back().Header("If-None-Match"), "\"v1\"");
    EXPECT_FALSE(m_Recorder.configs.back().changed);
    EXPECT_EQ(m_Recorder.configs.back().status, 304u);
    EXPECT_EQ(ReadText(config), good);

    m_Server.SetRoute("/config", Route(500, {}, "error page"));
    request(WebRequestRestHeaderMap());
    EXPECT_EQ(m_Recorder.configs.back().status, 500u);
    EXPECT_TRUE(m_Recorder.configs.back().changed);
    EXPECT_EQ(m_Recorder.configs.back().etag, "");
    EXPECT_EQ(ReadText(config), good);

    LoopbackRoute dying;
    dying.body = std::string(5000, 'z');
    dying.dropAfterBodyBytes = 1000;
    m_Server.SetRoute("/config", dying);
    request(WebRequestRestHeaderMap());
    EXPECT_EQ(ReadText(config), good);
    EXPECT_EQ(Entries(config.parent_path()), (std::vector<std::string>{"ArchivedEvents", "config"}));

    const std::string stats = Stats();
    EXPECT_EQ(stats.rfind(R"({"config_response":200,)", 0), 0u) << stats;
}
