#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include "Classes/WWWConnection.h"
#include "Modules/VexalAnalytics/Dispatcher/CloudWorker.h"
#include "Modules/VexalAnalytics/Dispatcher/DataProducer.h"
#include "Modules/VexalAnalytics/Dispatcher/RestClient.h"
#include "Modules/VexalAnalytics/Tests/AnalyticsTestSupport.h"
#include "Modules/VexalWebRequest/Public/VexalWebRequest.h"
#include "Modules/VexalWebRequest/Public/WebConnection.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Tests/Fixtures/LoopbackHttpServer.h"
#include "Tests/Fixtures/WaitUntil.h"

using namespace VexalEngine::Analytics;
using namespace analytics_test;

namespace
{
// Holds every container it is handed, as a dispatcher busy sending would.
struct HoldingListener : IDataProducerListener
{
    void OnContainerStarted(EventContainer&) override {}
    void OnContainerReady(EventContainer& container) override
    {
        container.m_HeldByDispatcher = true;
        held.push_back(&container);
        std::vector<std::string> lines;
        for (const core::string& line : container.GetLines().lines)
            lines.push_back(line.c_str());
        ready.push_back(lines);
    }
    std::vector<EventContainer*> held;
    std::vector<std::vector<std::string>> ready;
};

class ProducerTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        ASSERT_TRUE(m_Worker.Start());
        ASSERT_TRUE(m_Producer.Init(core::string(m_Folder.String().c_str()), m_Worker));
        m_Producer.SetListener(&m_Listener);
    }
    void TearDown() override
    {
        m_Producer.Shutdown();
        m_Worker.Stop();
        FileSystemTest::TearDown();
    }
    bool Queue(const char* line, uint32_t flags = 0)
    {
        QueuedEvent* event = QueuedEvent::Create("analytics.test.v1", core::string(line), flags);
        const bool queued = m_Producer.Queue(*event);
        event->Release();
        return queued;
    }
    // What the worker has handed over once it is idle.
    std::vector<std::vector<std::string>> Ready()
    {
        m_Worker.WaitUntilIdle();
        return m_Listener.ready;
    }

    CloudWorker m_Worker;
    HoldingListener m_Listener;
    DataProducer m_Producer;
};

typedef std::vector<std::vector<std::string>> Batches;
} // namespace

TEST_F(ProducerTest, ContainersCloseAtTheirCountAtAClosingEventOrAtTheirTimeOut)
{
    EXPECT_FALSE(Queue("{\"before\":1}"));
    EXPECT_TRUE(Queue("{\"any time\":1}", kEventQueuedWhileStopped));
    ASSERT_TRUE(m_Producer.Start("{\"s\":1}", 3, 5));
    for (const char* line : {"{\"a\":1}", "{\"b\":2}", "{\"c\":3}", "{\"d\":4}"})
        EXPECT_TRUE(Queue(line));
    EXPECT_EQ(Ready(), (Batches{{"{\"any time\":1}"}, {"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"}}));
    m_Listener.held[0]->Reset();
    EXPECT_TRUE(Queue("{\"e\":5}", kEventClosesContainer));
    EXPECT_EQ(Ready().back(), (std::vector<std::string>{"{\"d\":4}", "{\"e\":5}"}));
    for (EventContainer* container : m_Listener.held)
        container->Reset();

    Queue("{\"f\":6}");
    m_Worker.WaitUntilIdle();
    m_Clocks.Advance(4);
    m_Producer.UpdateTimer();
    EXPECT_EQ(Ready().size(), 3u);
    m_Clocks.Advance(1);
    m_Producer.UpdateTimer();
    EXPECT_EQ(Ready().back(), (std::vector<std::string>{"{\"f\":6}"}));
    EXPECT_EQ(m_Producer.GetQueuedEventCount(), 7u);
    EXPECT_EQ(m_Producer.GetClosedContainerCount(), 4u);

    m_Producer.Stop();
    EXPECT_FALSE(Queue("{\"after\":1}"));
}

TEST_F(ProducerTest, EventsWaitInOrderWhileBothSlotsAreHeld)
{
    ASSERT_TRUE(m_Producer.Start("{\"s\":1}", 1, 300));
    for (const char* line : {"{\"n\":1}", "{\"n\":2}", "{\"n\":3}", "{\"n\":4}"})
        EXPECT_TRUE(Queue(line));
    EXPECT_EQ(Ready(), (Batches{{"{\"n\":1}"}, {"{\"n\":2}"}}));

    // A slot the dispatcher lets go takes the oldest waiting event at the next update.
    m_Listener.held[0]->Reset();
    m_Producer.UpdateTimer();
    EXPECT_EQ(Ready(), (Batches{{"{\"n\":1}"}, {"{\"n\":2}"}, {"{\"n\":3}"}}));
    m_Listener.held[1]->Reset();
    m_Producer.UpdateTimer();
    EXPECT_EQ(Ready().back(), (std::vector<std::string>{"{\"n\":4}"}));
    EXPECT_EQ(m_Producer.GetQueuedEventCount(), 4u);
}

TEST_F(ProducerTest, ASessionHeaderChangeStartsANewContainer)
{
    ASSERT_TRUE(m_Producer.Start("{\"s\":1}", 300, 300));
    Queue("{\"a\":1}");
    m_Worker.WaitUntilIdle();
    m_Producer.SetSessionHeader("{\"s\":2}");
    Queue("{\"b\":2}");
    EXPECT_EQ(Ready(), (Batches{{"{\"a\":1}"}}));
    EXPECT_STREQ(m_Listener.held[0]->GetSessionHeader().c_str(), "{\"s\":1}");
    m_Producer.Stop();
    EXPECT_EQ(Ready().back(), (std::vector<std::string>{"{\"b\":2}"}));
    EXPECT_STREQ(m_Listener.held[1]->GetSessionHeader().c_str(), "{\"s\":2}");
}

TEST(RestDownloadHandler, ProgressAndDetachedNotifications)
{
    struct Counting : RestDownloader
    {
        uint64_t OnReceiveData(const void*, uint64_t size) override
        {
            bytes += size;
            return 0;
        }
        void OnSucceeded() override { ++ends; }
        void OnFailed() override { ++ends; }
        uint64_t bytes = 0;
        int ends = 0;
    } target;
    WebRequestDownloadHandler* handler = new WebRequestDownloadHandler(&target);
    EXPECT_EQ(handler->ReceiveData("abcd", 4), 4u);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.5f);
    handler->ReceiveContentLength(16);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.25f);
    handler->CompleteContent();
    handler->CompleteContent();
    handler->OnFailure();
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
    EXPECT_EQ(target.ends, 1);
    EXPECT_EQ(handler->GetData(), nullptr);
    EXPECT_EQ(handler->GetDataLength(), 4u);
    handler->Detach();
    EXPECT_EQ(handler->ReceiveData("ef", 2), 0u);
    EXPECT_EQ(target.bytes, 4u);
    delete handler;
}

TEST_F(FileSystemTest, AFileDownloaderPreparesItsFileAndCountsWhatItWrote)
{
    RestFileDownloader folder;
    EXPECT_FALSE(folder.SetFilePath(core::string(m_Folder.String().c_str())));

    const std::filesystem::path path = m_Folder.Path() / "deep" / "er" / "file";
    {
        RestFileDownloader empty;
        ASSERT_TRUE(empty.SetFilePath(core::string(path.string().c_str())));
        empty.OnSucceeded();
        EXPECT_TRUE(empty.IsDone());
        EXPECT_FALSE(empty.IsFailed());
    }
    EXPECT_EQ(ReadText(path), "");
    RestFileDownloader file;
    ASSERT_TRUE(file.SetFilePath(core::string(path.string().c_str())));
    EXPECT_EQ(file.OnReceiveData("hello ", 6), 6u);
    EXPECT_EQ(file.OnReceiveData("world", 5), 5u);
    file.OnFailed();
    EXPECT_TRUE(file.IsFailed());
    EXPECT_EQ(file.GetBytesWritten(), 11u);
    EXPECT_EQ(ReadText(path), "hello world");
    file.Reset();
    EXPECT_FALSE(file.IsDone());
}

class RestClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateBackgroundJobQueue();
        CreateFileSystem();
        InitializeVexalWebRequestModule();
        LoopbackRoute route;
        route.headers = {{"X-Answer", "42"}};
        route.body = "ignored body";
        m_Server.SetRoute("/rest", route);
    }
    void TearDown() override
    {
        m_Client.Cleanup();
        CleanupVexalWebRequestModule();
        DestroyFileSystem();
        DestroyBackgroundJobQueue();
    }

    ScopedSlotInstall<IWebConnections> m_Connections{gWebConnections, &GetShellWebConnections()};
    LoopbackHttpServer m_Server;
    WebRequestRestClient m_Client;
};

TEST_F(RestClientTest, AGetWithoutDownloaderLeavesTheStatusAndHeaders)
{
    EXPECT_EQ(m_Client.GetResponseCode(), 0u);
    m_Client.SetUrl(m_Server.Url("/rest").c_str());
    m_Client.SetRequestHeader("X-Sent", "1");
    m_Client.SetRequestHeader("x-sent", "2");
    m_Client.SetRequestHeader("Proxy-Authorization", "refused");
    ASSERT_FALSE(m_Client.Get());
    ASSERT_TRUE(WaitUntil([&] { return m_Client.IsDone(); }));
    EXPECT_EQ(m_Client.GetResponseCode(), 200u);
    ASSERT_NE(m_Client.GetResponseHeader("x-answer"), nullptr);
    EXPECT_STREQ(m_Client.GetResponseHeader("x-answer")->c_str(), "42");
    const RecordedRequest request = m_Server.Requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.Header("X-Sent"), "2");
    EXPECT_EQ(request.Header("Proxy-Authorization"), "");

    // An empty body sends no body; the next preparation forgets the last response.
    m_Client.SetUploadData("unused", 0);
    ASSERT_FALSE(m_Client.Post());
    EXPECT_EQ(m_Client.GetResponseHeaders().Count(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return m_Client.IsDone(); }));
    EXPECT_EQ(m_Server.Requests().at(1).method, "POST");
    EXPECT_EQ(m_Server.Requests().at(1).body, "");
    m_Client.Abort();
    EXPECT_EQ(m_Client.GetRequest(), nullptr);
    EXPECT_FALSE(m_Client.IsDone());
}
