#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include "Classes/WWWConnection.h"
#include "Modules/CrashReporting/CrashReportingService.h"
#include "Modules/CrashReporting/PendingCrashReports.h"
#include "Modules/VexalConnect/DeviceInfoSources.h"
#include "Modules/VexalConnect/VexalConnectSettings.h"
#include "Modules/VexalWebRequest/Public/VexalWebRequest.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tests/Fixtures/LoopbackHttpServer.h"
#include "Tests/Fixtures/WaitUntil.h"

namespace
{
constexpr double kUploadSeconds = 60;
const char kReportsPath[] = "/api/v2/projects//reports";

uint64_t FixedEpoch() { return 1600000000000ull; }

// The log ring alone: its order across wraps and resizes.
std::vector<std::string> Messages(const CrashReportLogBuffer& ring)
{
    std::vector<std::string> out;
    for (const CrashReportLogEntry& entry : ring.Snapshot())
        out.push_back(entry.GetMessage());
    return out;
}

TEST(CrashReportLogRing, ResizesKeepTheNewestEntriesOldestFirst)
{
    const struct
    {
        int written;
        uint32_t resizedTo;
        std::vector<std::string> kept;
        uint32_t position;
        bool wrapped;
    } cases[] = {
        {3, 5, {"0", "1", "2"}, 3, false},
        {12, 5, {"7", "8", "9", "10", "11"}, 0, true},
        {12, 10, {"2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}, 2, true}, // the same size: nothing moves
        {4, 2, {"2", "3"}, 0, true},
        {3, 0, {}, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.written) + " written, resized to " + std::to_string(c.resizedTo));
        CrashReportLogBuffer ring(10);
        for (int i = 0; i < c.written; ++i)
            ring.Write(std::to_string(i), 0, 0, 3);
        ring.Resize(c.resizedTo);
        EXPECT_EQ(Messages(ring), c.kept);
        EXPECT_EQ(ring.GetPosition(), c.position);
        EXPECT_EQ(ring.IsWrapped(), c.wrapped);
    }
    // After shrinking a wrapped ring the next message replaces the oldest kept one.
    CrashReportLogBuffer ring(10);
    for (int i = 0; i < 12; ++i)
        ring.Write(std::to_string(i), 0, 0, 3);
    ring.Resize(5);
    ring.Write("new", 0, 0, 3);
    EXPECT_EQ(Messages(ring), (std::vector<std::string>{"8", "9", "10", "11", "new"}));
}

TEST(CrashReportLogRing, TheHandlersViewFollowsTheSlots)
{
    CrashReportLogBuffer ring(4);
    for (const char* text : {"a", "b", "c", "d", "e"})
        ring.Write(text, 1, 2, 3);
    CrashReportingData data;
    ring.Publish(data);
    ASSERT_EQ(data.logCapacity, 4u);
    EXPECT_EQ(data.logWritePosition, 1u);
    EXPECT_TRUE(data.logWrapped);
    EXPECT_STREQ(data.logRing[0].message, "e");
    EXPECT_STREQ(data.logRing[1].message, "b");
}

// Counts the console's upload lines; requests log from their own threads, so under a lock.
std::mutex s_ConsoleLock;
size_t s_UploadLines = 0;
bool CountUploadLines(int, const char* format, va_list)
{
    std::lock_guard<std::mutex> lock(s_ConsoleLock);
    s_UploadLines += std::strcmp(format, "Uploading Crash Report\n") == 0;
    return false;
}

class CrashReportingServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_UploadLines = 0;
        CreateBackgroundJobQueue();
        CreateFileSystem();
        InitializeVexalWebRequestModule();
        LoopbackRoute taken;
        taken.status = 201;
        m_Server.SetRoute(kReportsPath, taken);
        CrashReportingService::Create();
        settings.m_Enabled = true;
        const std::string root = m_Server.Url("/");
        settings.m_EventUrl = root.substr(0, root.size() - 1).c_str();
    }
    void TearDown() override
    {
        Drain();
        CrashReportingService::Destroy();
        CleanupVexalWebRequestModule();
        DestroyFileSystem();
        DestroyBackgroundJobQueue();
    }
    CrashReportingService& Service() { return *CrashReportingService::Get(); }
    // Until every upload has its answer, pumping the main thread's jobs and the polled items.
    bool Drain()
    {
        return WaitUntil(
            [&] {
                if (!CrashReportingService::Get() || Service().GetUploadsInFlight() == 0)
                    return true;
                GetBackgroundJobQueue()->ExecuteMainThreadJobs();
                GetVexalWebRequestManager().Update();
                return false;
            },
            kUploadSeconds);
    }
    std::vector<rapidjson::Document> Bodies()
    {
        std::vector<rapidjson::Document> bodies;
        for (const RecordedRequest& request : m_Server.Requests())
        {
            bodies.emplace_back();
            bodies.back().Parse(request.body.c_str());
        }
        return bodies;
    }
    void Exception(const std::string& type, const std::string& message, const std::string& trace = "at Main()")
    {
        Service().OnLogMessage(type.empty() ? message : type + ": " + message, type, trace, LogType_Exception);
    }

    ScopedSlotInstall<ConsoleOutputHook> m_Console{gConsoleOutputHook, &CountUploadLines};
    ScopedSlotInstall<IWebConnections> m_Connections{gWebConnections, &GetShellWebConnections()};
    ScopedSlotInstall<EpochClockFunction> m_Clock{gEpochClock, &FixedEpoch};
    LoopbackHttpServer m_Server;
    CrashReportingSettings settings;
};

TEST_F(CrashReportingServiceTest, NothingIsRecordedBeforeEnabledSettings)
{
    Service().OnLogMessage("early", "", "", LogType_Log);
    Exception("E", "early");
    EXPECT_FALSE(Service().IsRunning());
    CrashReportingSettings off;
    Service().ApplySettings(off);
    EXPECT_FALSE(Service().IsRunning());
    Service().ApplySettings(settings);
    EXPECT_TRUE(Service().IsRunning());
    EXPECT_TRUE(Service().GetLogSnapshot().empty());
    EXPECT_EQ(Service().GetReportUrl(), settings.m_EventUrl.c_str() + std::string(kReportsPath));
    std::string error;
    EXPECT_FALSE(Service().SetLogBufferSize(51, &error));
    EXPECT_EQ(error, "logBufferSize must be less than or equal to 50");
    settings.m_LogBufferSize = 60;
    Service().ApplySettings(settings);
    EXPECT_EQ(Service().GetLogBuffer().GetCapacity(), 10u);
}

TEST_F(CrashReportingServiceTest, AnExceptionIsSentOnceThenItsRepeatsGoAsOneReport)
{
    Service().ApplySettings(settings);
    Service().OnLogMessage("a log line", "", "", LogType_Warning);
    Exception("System.Exception", "boom");
    for (int i = 0; i < 20; ++i)
        Exception("System.Exception", "boom");
    // Same text, other stack: another group. No type: grouped by the message.
    Exception("System.Exception", "boom", "at Other()");
    Exception("", "typeless");
    Exception("", "typeless");
    ASSERT_TRUE(Drain());
    EXPECT_EQ(Service().GetGroupCount(), 3u);
    EXPECT_EQ(Service().FlushExceptionGroups(), 2u);
    ASSERT_TRUE(Drain());
    const std::vector<RecordedRequest> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    for (const RecordedRequest& request : requests)
    {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, kReportsPath);
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
    }
    std::map<std::string, std::vector<uint32_t>> counters;
    for (const rapidjson::Document& body : Bodies())
    {
        ASSERT_TRUE(body.IsObject());
        ASSERT_TRUE(body.HasMember("managed_exception"));
        const std::string key = std::string(body["managed_exception"]["message"].GetString()) + "|" + body["managed_exception"]["stack_trace"].GetString();
        counters[key].push_back(body["counter"].GetUint());
        ASSERT_EQ(body["log_messages"].Size(), 1u);
        EXPECT_STREQ(body["log_messages"][0]["message"].GetString(), "a log line");
        EXPECT_EQ(body["log_messages"][0]["ts"].GetUint64(), 1600000000000ull);
        EXPECT_EQ(body["log_messages"][0]["type"].GetInt(), 2);
    }
    std::sort(counters["System.Exception: boom|at Main()"].begin(), counters["System.Exception: boom|at Main()"].end());
    EXPECT_EQ(counters["System.Exception: boom|at Main()"], (std::vector<uint32_t>{1, 20}));
    EXPECT_EQ(counters["System.Exception: boom|at Other()"], (std::vector<uint32_t>{1}));
    std::sort(counters["typeless|at Main()"].begin(), counters["typeless|at Main()"].end());
    EXPECT_EQ(counters["typeless|at Main()"], (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(s_UploadLines, 5u);
}

TEST_F(CrashReportingServiceTest, FloodsFlushWhatIsStoredAndSilenceTheService)
{
    Service().ApplySettings(settings);
    for (int i = 0; i < 101; ++i)
        Exception("E" + std::to_string(i), "m");
    EXPECT_FALSE(Service().IsRunning());
    EXPECT_EQ(Service().GetGroupCount(), 0u);
    Exception("Later", "m");
    Service().OnLogMessage("later", "", "", LogType_Log);
    EXPECT_EQ(Service().GetGroupCount(), 0u);
    EXPECT_TRUE(Service().GetLogSnapshot().empty());
    ASSERT_TRUE(Drain());
    // Each first occurrence once; none had repeats to flush.
    EXPECT_EQ(m_Server.Requests().size(), 101u);
}

TEST_F(CrashReportingServiceTest, TenThousandAndOneRepeatsFlushTheirCountAndStop)
{
    Service().ApplySettings(settings);
    for (int i = 0; i < 10002; ++i)
        Exception("E", "same");
    EXPECT_FALSE(Service().IsRunning());
    ASSERT_TRUE(Drain());
    std::vector<uint32_t> counters;
    for (const rapidjson::Document& body : Bodies())
        counters.push_back(body["counter"].GetUint());
    std::sort(counters.begin(), counters.end());
    EXPECT_EQ(counters, (std::vector<uint32_t>{1, 10001}));
}

TEST_F(CrashReportingServiceTest, AFailedExceptionUploadWaitsForTheNextFlush)
{
    LoopbackRoute failing;
    failing.status = 500;
    failing.reason = "Internal Server Error";
    m_Server.SetRoute(kReportsPath, failing);
    Service().ApplySettings(settings);
    Exception("E", "lost?");
    ASSERT_TRUE(Drain());
    ASSERT_NE(Service().FindGroup(CrashReportingService::ExceptionIdentity("E", "E: lost?", "at Main()")), nullptr);
    LoopbackRoute taken;
    taken.status = 201;
    m_Server.SetRoute(kReportsPath, taken);
    EXPECT_EQ(Service().FlushExceptionGroups(), 1u);
    ASSERT_TRUE(Drain());
    const std::vector<rapidjson::Document> bodies = Bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1]["counter"].GetUint(), 1u);
    EXPECT_EQ(Service().GetGroupCount(), 0u);
}

TEST(CrashReportAnswers, OnlyTakenOrFinallyRefusedReportsAreDone)
{
    const struct
    {
        uint64_t status;
        bool final;
    } cases[] = {{0, false}, {200, true}, {201, true}, {299, true}, {302, false}, {400, true}, {404, true}, {408, false}, {429, false}, {499, true}, {500, false}, {503, false}};
    for (const auto& c : cases)
        EXPECT_EQ(CrashReportingService::IsFinalAnswer(c.status), c.final) << c.status;
}

struct PendingNative : IPendingCrashReports
{
    int reads = 0, deletes = 0;
    CrashReport* ReadPendingCrashReport() override
    {
        ++reads;
        CrashReport* report = new CrashReport();
        report->SetHasNativeCrash(true);
        report->GetNativeCrash().signalName = "SIGSEGV";
        report->AddLogMessage(CrashReportLogEntry("from the crash", 1, 2, 3));
        return report;
    }
    bool DeletePendingCrashReport() override
    {
        ++deletes;
        return true;
    }
};

TEST_F(CrashReportingServiceTest, TheNativeReportStaysUntilTheServerTakesIt)
{
    PendingNative pending;
    ScopedSlotInstall<IPendingCrashReports> installed(gPendingCrashReports, &pending);
    LoopbackRoute failing;
    failing.status = 500;
    m_Server.SetRoute(kReportsPath, failing);
    Service().ApplySettings(settings);
    ASSERT_TRUE(Drain());
    EXPECT_EQ(pending.reads, 1);
    EXPECT_EQ(pending.deletes, 0);
    // Applied again in the same run: sent once only.
    Service().ApplySettings(settings);
    EXPECT_EQ(pending.reads, 1);

    // The next start.
    CrashReportingService::Destroy();
    CrashReportingService::Create();
    LoopbackRoute taken;
    taken.status = 201;
    m_Server.SetRoute(kReportsPath, taken);
    Service().ApplySettings(settings);
    ASSERT_TRUE(Drain());
    EXPECT_EQ(pending.reads, 2);
    EXPECT_EQ(pending.deletes, 1);
    const std::vector<rapidjson::Document> bodies = Bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_STREQ(bodies[1]["native_crash"]["signal_name"].GetString(), "SIGSEGV");
    EXPECT_FALSE(bodies[1].HasMember("managed_exception"));
    // The crash-time log stays; the common fields describe this run.
    ASSERT_EQ(bodies[1]["log_messages"].Size(), 1u);
    EXPECT_STREQ(bodies[1]["log_messages"][0]["message"].GetString(), "from the crash");
    EXPECT_EQ(bodies[1]["client_ts"].GetUint64(), 1600000000000ull);
}

TEST_F(CrashReportingServiceTest, TheLogReachesTheRingOnceAfterTheTypeCachesAreCleared)
{
    Service().ApplySettings(settings);
    GetScriptingClassCacheCleanupCallbacks().Invoke();
    GetScriptingClassCacheCleanupCallbacks().Invoke();
    LogEntry entry;
    entry.message = "once";
    entry.mode = kLogModeLog;
    LogMessage(entry);
    const std::vector<CrashReportLogEntry> ring = Service().GetLogSnapshot();
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].GetMessage(), "once");
    EXPECT_EQ(ring[0].GetType(), LogType_Log);
}

TEST_F(CrashReportingServiceTest, TheCrashHandlerSeesTheRingWhileTheServiceRuns)
{
    ASSERT_NE(CrashReportingService::GetLiveCrashData(), nullptr);
    Service().ApplySettings(settings);
    Service().OnLogMessage("seen", "", "", LogType_Error);
    const CrashReportingData* data = CrashReportingService::GetLiveCrashData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->logCapacity, 10u);
    EXPECT_EQ(data->logWritePosition, 1u);
    EXPECT_STREQ(data->logRing[0].message, "seen");
    CrashReportingService::Destroy();
    EXPECT_EQ(CrashReportingService::GetLiveCrashData(), nullptr);
    CrashReportingService::Create();
}
} // namespace
