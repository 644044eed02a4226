#include <gtest/gtest.h>
#include <regex>
#include <chrono>
#include <thread>
#include "Classes/WWWConnection.h"
#include "Host/App/PlatformFolders.h"
#include "Modules/VexalAnalytics/ConfigRegistry.h"
#include "Modules/VexalAnalytics/CoreStats/AnalyticsCoreStats.h"
#include "Modules/VexalAnalytics/RemoteSettings/RemoteSettings.h"
#include "Modules/VexalAnalytics/Tests/AnalyticsTestSupport.h"
#include "Modules/VexalConnect/AnalyticsSessionService.h"
#include "Modules/VexalConnect/VexalConnectSettings.h"
#include "Modules/VexalWebRequest/Public/VexalWebRequest.h"
#include "Modules/VexalWebRequest/Public/WebConnection.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/LoopbackHttpServer.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/WaitUntil.h"

using namespace VexalEngine::Analytics;
using namespace analytics_test;

extern "C" void VxRegisterModule_VexalConnect(ModuleRegistry& registry);
extern "C" void VxRegisterModule_VexalAnalytics(ModuleRegistry& registry);

namespace
{
testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new EngineObjectModelTestEnvironment);

// The core with its pending list in view.
class ProbeCore : public VexalAnalytics
{
public:
    std::vector<std::string> PendingLines()
    {
        std::vector<std::string> lines;
        for (QueuedEvent* event : m_PendingEvents)
            lines.push_back(event->line.c_str());
        return lines;
    }
};

std::string Line(BaseAnalyticsEvent& event, uint32_t version, const char* prefix = "analytics")
{
    core::string line;
    FormatEventLine(event, line, version, prefix);
    return line.c_str();
}

// Settings that let analytics run in a test run (test mode) against the given end points.
struct Settings
{
    explicit Settings(const std::string& configUrl = "", const std::string& eventUrl = "")
    {
        object = CreateObjectFromCode<VexalConnectSettings>();
        object->m_Enabled = true;
        object->m_TestMode = true;
        object->m_ConfigUrl = configUrl.c_str();
        object->m_EventUrl = eventUrl.c_str();
        object->m_AnalyticsSettings.m_Enabled = true;
        SetGlobalManager(kVexalConnectSettingsSlot, object);
    }
    ~Settings()
    {
        SetGlobalManager(kVexalConnectSettingsSlot, nullptr);
        DeleteObjectInternal(object);
    }
    VexalConnectSettings* object;
};

class CoreTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        CreateBackgroundJobQueue();
        InitializeVexalWebRequestModule();
        host::app::SetPlatformFolderOverride(host::app::PlatformFolder::kDocuments, (m_Folder.Path() / "documents").string());
        m_Server.SetRoute("/events", LoopbackRoute{});
        m_Settings.reset(new Settings(m_Server.Url("/config"), m_Server.Url("/events")));
        AnalyticsSessionService::Create();
    }
    void TearDown() override
    {
        DestroyAnalyticsCore();
        AnalyticsSessionService::Destroy();
        m_Settings.reset();
        CleanupVexalWebRequestModule();
        DestroyBackgroundJobQueue();
        host::app::ClearPlatformFolderOverrides();
        FileSystemTest::TearDown();
    }
    void Config(const std::string& body, const std::string& etag = "")
    {
        LoopbackRoute route;
        route.body = body;
        if (!etag.empty())
            route.headers.push_back({"ETag", etag});
        m_Server.SetRoute("/config", route);
    }
    // Runs the frames (main-thread jobs, the analytics update) until `done` or a real minute.
    bool Pump(const std::function<bool()>& done)
    {
        return WaitUntil([&] {
            GetBackgroundJobQueue()->ExecuteMainThreadJobs();
            if (AnalyticsCoreStats* core = GetAnalyticsCore())
                core->Update();
            if (done())
                return true;
            // A frame of engine time; the containers close on their time-out.
            m_Clocks.Advance(0.5);
            return false;
        });
    }
    // The bodies posted to the events end point from request `from` on.
    std::string EventBodies(size_t from = 0)
    {
        std::string all;
        std::vector<RecordedRequest> requests = m_Server.Requests();
        for (size_t i = from; i < requests.size(); ++i)
            if (requests[i].target == "/events")
                all += requests[i].body;
        return all;
    }
    std::string Targets()
    {
        std::string all;
        for (const RecordedRequest& request : m_Server.Requests())
            all += request.target + " " + request.body.substr(0, 300) + "; ";
        return all;
    }
    bool Running() { return GetAnalyticsCore() && GetAnalyticsCore()->GetState() == kCoreRunning; }
    // One run of the player: the core over the session, started, until `done`; then quit.
    void Run(const std::function<bool()>& done)
    {
        CreateAnalyticsCore();
        AnalyticsSessionService::Get()->SetState(kSessionStarted, kSessionReasonFirstScene);
        ASSERT_TRUE(Pump(done)) << "state " << GetAnalyticsCore()->GetState() << ", requests " << m_Server.Requests().size() << ": " << Targets();
        AnalyticsSessionService::Get()->SetState(kSessionStopped, kSessionReasonQuitting);
        DestroyAnalyticsCore();
    }

    ScopedSlotInstall<IWebConnections> m_Connections{gWebConnections, &GetShellWebConnections()};
    LoopbackHttpServer m_Server;
    std::unique_ptr<Settings> m_Settings;
};
} // namespace

// An event's members are the same whether written into a document or straight as text.
TEST(AnalyticsEventLines, TheDocumentAndTheTextFormsAgree)
{
    auto document = [](BaseAnalyticsEvent& event) {
        JSONWrite writer;
        event.Write(writer);
        core::string text;
        writer.OutputToString(text, false);
        return std::string(text.c_str());
    };
    auto text = [](BaseAnalyticsEvent& event) {
        JSONTextWriter writer;
        writer.StartObject();
        event.WriteText(writer);
        writer.EndObject();
        core::string line;
        writer.Output(line);
        return std::string(line.c_str());
    };
    UserCustomEvent custom(core::string("levelDone"));
    custom.Add("score", int32_t(12));
    custom.SetTimes(9, 3);
    BaseAnalyticsEventWithParam plain("appStart", kEventFlagsSession);
    plain.Add("previous_sessionid", uint64_t(4));
    plain.SetTimes(8, 0);
    EventLimitResumedEvent resumed(2, core::string("analytics.x.v1"), false);
    resumed.SetTimes(1, 0);
    for (BaseAnalyticsEvent* event : {(BaseAnalyticsEvent*)&custom, (BaseAnalyticsEvent*)&plain, (BaseAnalyticsEvent*)&resumed})
        EXPECT_EQ(text(*event), document(*event)) << event->GetName().c_str();
    EXPECT_EQ(text(custom), R"({"custom_params":{"score":12},"ts":9,"t_since_start":3,"name":"levelDone"})");
}

TEST(AnalyticsEventLines, StandardEventsFormTheLinesWrittenByHand)
{
    BaseAnalyticsEventWithParam start("appStart", kEventFlagsSession);
    start.Add("previous_sessionid", uint64_t(0));
    start.SetTimes(1600000000000ull, 5);
    EXPECT_EQ(Line(start, 1), R"({"type":"analytics.appStart.v1","msg":{"previous_sessionid":0,"ts":1600000000000,"t_since_start":5}})");
    EXPECT_EQ(Line(start, 0), R"({"type":"appStart","previous_sessionid":0,"ts":1600000000000,"t_since_start":5})");

    BaseAnalyticsEvent resume("appResume", kEventFlagsSession);
    resume.SetTimes(7, 0);
    EXPECT_EQ(Line(resume, 1), R"({"type":"analytics.appResume.v1","msg":{"ts":7}})");

    UserCustomEvent custom(core::string("levelDone"));
    custom.Add("score", int32_t(12));
    custom.SetTimes(9, 3);
    EXPECT_EQ(Line(custom, 1), R"({"type":"analytics.custom.v1","msg":{"custom_params":{"score":12},"ts":9,"t_since_start":3,"name":"levelDone"}})");

    // A custom event's parameters stay in the caller's writer: they come out in its order and
    // the writer is left as it was for the next line.
    JSONWrite params;
    core::string level("fo\"rest");
    double time = 73.5;
    params.Transfer(level, "level");
    params.BeginNode("extra");
    params.Transfer(time, "time");
    params.EndNode();
    BaseAnalyticsEventWithParam sent(params);
    sent.SetName(core::string("levelDone"));
    sent.SetTimes(11, 0);
    const char* sentLine = R"({"type":"analytics.levelDone.v1","msg":{"level":"fo\"rest","extra":{"time":73.5},"ts":11}})";
    EXPECT_EQ(Line(sent, 1), sentLine);
    EXPECT_EQ(Line(sent, 1), sentLine);
    core::string left;
    params.OutputToString(left, false);
    EXPECT_STREQ(left.c_str(), R"({"level":"fo\"rest","extra":{"time":73.5}})");

    EventLimitReachedEvent reached(3, 100, 3599900, core::string("analytics.x.v1"), false);
    reached.SetTimes(1, 0);
    EXPECT_EQ(Line(reached, 1),
              R"({"type":"analytics.eventLimitReached.v1","msg":{"ts":1,"limit":3,"time_remaining_in_msec":100,"limit_reached_in_msec":3599900,"name":"analytics.x.v1"}})");
    EventLimitResumedEvent resumed(2, core::string(""), true);
    resumed.SetTimes(1, 0);
    EXPECT_EQ(Line(resumed, 0), R"({"type":"customLimitResumed","ts":1,"dropped_events":2})");

    CommonBlock common;
    common.appid = "app";
    common.userid = "u";
    common.sessionid = 42;
    common.sdkVer = "v1.0";
    EXPECT_STREQ(common.ToJSON().c_str(), R"({"appid":"app","userid":"u","sessionid":42,"platform":"iPhonePlayer","platformid":8,"sdk_ver":"v1.0"})");
    common.sessionCount = 3;
    common.deviceid = "unknown";
    common.serviceDisabled = true;
    EXPECT_STREQ(common.ToJSON().c_str(),
                 R"({"appid":"app","userid":"u","sessionid":42,"platform":"iPhonePlayer","platformid":8,"sdk_ver":"v1.0","session_count":3,"deviceid":"unknown","service_disabled":true})");
}

TEST(AnalyticsEventLines, TypeNamesSplitIntoGroupNameAndVersion)
{
    struct Case
    {
        const char* text;
        const char* name;
        const char* group;
        uint32_t version;
    } cases[] = {{"level", "level", "", 1}, {"a.b", "b", "a", 1}, {"a.b.v12", "b", "a", 12}, {"a.b.x", "b", "a", 0}};
    for (const Case& c : cases)
    {
        core::string name, group;
        uint32_t version = 1;
        SplitEventTypeName(core::string(c.text), name, version, group);
        EXPECT_STREQ(name.c_str(), c.name) << c.text;
        EXPECT_STREQ(group.c_str(), c.group) << c.text;
        EXPECT_EQ(version, c.version) << c.text;
    }
}

TEST(AnalyticsEventLines, TheDeviceHashIsXXHash32OfTheIdentity)
{
    // Reference values of xxHash32.
    EXPECT_EQ(XXHash32("", 0, 0), 0x02CC5D05u);
    EXPECT_EQ(XXHash32("abc", 3, 0), 0x32D153FFu);
    EXPECT_EQ(XXHash32("Nobody inspects the spammish repetition", 39, 0), 0xE2293B2Fu);
    const uint32_t base = DeviceInfoEvent::ComputeHash("os", "1", "e", false, "", "");
    EXPECT_EQ(base, XXHash32("os1e0", 5, 2402751819u));
    EXPECT_NE(base, DeviceInfoEvent::ComputeHash("os", "1", "e", false, "vr", ""));
}

namespace
{
struct SectionCalls
{
    std::vector<std::pair<std::string, bool>> calls;
    static void Listener(const void* user, const core::string& section, JSONRead&, bool, bool present)
    {
        static_cast<SectionCalls*>(const_cast<void*>(user))->calls.push_back({section.c_str(), present});
    }
};
} // namespace

TEST(AnalyticsConfigRegistry, DocumentsReachTheirSectionsOnceAndKeepTypedValues)
{
    ConfigRegistry* registry = new ConfigRegistry();
    SectionCalls seen;
    registry->RegisterSectionListener("connect", &SectionCalls::Listener, &seen);
    registry->RegisterSectionListener("prefs", &SectionCalls::Listener, &seen);
    const core::string text(R"({"prefs":{"a":-1,"b":2147483648,"c":4294967296,"d":18446744073709551615,"e":1.5,"f":true,"g":"x","h":[1,"y"]}})");
    registry->HandleDocument(text, true, true, 200);
    ASSERT_EQ(seen.calls.size(), 2u);
    EXPECT_EQ(seen.calls[0], std::make_pair(std::string("connect"), false));
    EXPECT_EQ(seen.calls[1], std::make_pair(std::string("prefs"), true));
    const ConfigTypedMembers* prefs = registry->GetObjectMembers("prefs");
    ASSERT_NE(prefs, nullptr);
    const std::pair<const char*, uint8_t> kinds[] = {{"a", 1}, {"b", 2}, {"c", 2}, {"d", 3}, {"e", 4}, {"f", 5}, {"g", 6}, {"h", 7}};
    for (auto& k : kinds)
        EXPECT_EQ(prefs->at(k.first).kind, k.second) << k.first;
    EXPECT_EQ(prefs->at("a").number, 0xFFFFFFFFu);
    EXPECT_EQ(prefs->at("h").elements.size(), 2u);
    EXPECT_EQ(registry->GetObjectMembers("missing"), nullptr);

    registry->HandleDocument(text, true, true, 200);
    EXPECT_EQ(seen.calls.size(), 2u) << "the same text calls nobody";
    registry->ResetHash();
    registry->HandleDocument(text, true, true, 200);
    EXPECT_EQ(seen.calls.size(), 4u) << "after a reset it counts as changed";
    registry->HandleDocument(core::string("not json"), false, true, 0);
    EXPECT_EQ(seen.calls.back(), std::make_pair(std::string("prefs"), false));
    EXPECT_EQ(registry->GetObjectMembers("prefs"), nullptr);
    registry->Release();
}

namespace
{
struct FloatSource : ContinuousEvent::CollectorT<float>
{
    std::vector<float> values;
    size_t next = 0;
    bool Collect(float& value) override
    {
        if (next >= values.size())
            return false;
        value = values[next++];
        return true;
    }
};

struct Captured : ContinuousEvent::IEventDataDispatcher
{
    std::vector<std::string> params;
    void Dispatch(ContinuousEvent::EventData& data) override
    {
        BaseAnalyticsEventWithParam event("x", 0);
        data.WriteParameters(event);
        core::string text;
        event.Params().OutputToString(text, false);
        params.push_back(text.c_str());
    }
};
} // namespace

TEST(ContinuousEventStatistics, TheTimersKeepWhatIsLeftOfTheirIntervalAndPeriod)
{
    Captured out;
    EventDataConfig config;
    {
        // Interval 1: an update of 2.5 s takes one sample and keeps 1.5 s towards the next.
        FloatSource* source = new FloatSource();
        source->values = {1, 2, 3, 4};
        ContinuousEvent::EventDataT<float> data(source);
        source->Release();
        config.interval = 1;
        config.period = 100;
        data.Configure(core::string("perf.x.v1"), true, config);
        data.Collect(out, 2.5f);
        EXPECT_EQ(data.GetSampleCount(), 1);
        data.Collect(out, 0.0f);
        EXPECT_EQ(data.GetSampleCount(), 2);
        data.Collect(out, 0.0f);
        EXPECT_EQ(data.GetSampleCount(), 2);
    }
    {
        // Period 2.5 s in updates of 1 s: flushed after the third and, with 0.5 s kept, the fifth.
        FloatSource* source = new FloatSource();
        source->values = std::vector<float>(10, 7.0f);
        ContinuousEvent::EventDataT<float> data(source);
        source->Release();
        config.interval = 0;
        config.period = 2.5f;
        data.Configure(core::string("perf.x.v1"), true, config);
        std::vector<size_t> flushes;
        for (int i = 0; i < 6; ++i)
        {
            data.Collect(out, 1.0f);
            flushes.push_back(out.params.size());
        }
        EXPECT_EQ(flushes, (std::vector<size_t>{0, 0, 1, 1, 2, 2}));
        EXPECT_NE(out.params[1].find(R"("count":2,)"), std::string::npos) << out.params[1];
    }
}

TEST(ContinuousEventStatistics, ARecordFromKnownSamplesCarriesItsStatisticsAndHistogram)
{
    FloatSource* source = new FloatSource();
    source->values = {2, 4, 6, 15, 25};
    ContinuousEvent::EventDataT<float> data(source);
    source->Release();
    EventDataConfig config;
    config.interval = 0;
    config.period = 5;
    config.histogramThresholds = "10,5,20";
    data.Configure(core::string("perf.x.v1"), true, config);
    ASSERT_EQ(data.GetThresholds().size(), 4u);
    EXPECT_EQ(data.GetThresholds()[0], -3.40282347e+38f);
    Captured out;
    for (int i = 0; i < 4; ++i)
        data.Collect(out, 1.0f);
    EXPECT_FLOAT_EQ(data.GetMean(), 6.75f);
    data.Collect(out, 1.0f); // the fifth second ends the period
    ASSERT_EQ(out.params.size(), 1u);
    // Samples 2, 4, 6, 15, 25: mean 10.4, spread 365.2, variance 365.2 / 4.
    JSONRead reader(out.params[0].c_str(), out.params[0].size(), 0);
    float min = 0, max = 0, mean = 0, variance = 0;
    int32_t count = 0;
    uint64_t elapsed = 0;
    reader.Transfer(min, "min");
    reader.Transfer(max, "max");
    reader.Transfer(mean, "mean");
    reader.Transfer(variance, "variance");
    reader.Transfer(count, "count");
    reader.Transfer(elapsed, "elapsed_time_ms");
    EXPECT_EQ(min, 2.0f);
    EXPECT_EQ(max, 25.0f);
    EXPECT_NEAR(mean, 10.4f, 1e-4);
    EXPECT_NEAR(variance, 365.2f / 4, 1e-3);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(elapsed, 5000u);
    EXPECT_NE(out.params[0].find(R"("histogram":{"10.000000":1,"20.000000":2,"5.000000":2})"), std::string::npos) << out.params[0];
    EXPECT_EQ(data.GetSampleCount(), 0) << "the period starts again";

    // A source without a value gives no sample; a disabled record never samples.
    data.Collect(out, 1.0f);
    EXPECT_EQ(data.GetSampleCount(), 0);
    data.Configure(core::string("perf.x.v1"), false, config);
    for (int i = 0; i < 10; ++i)
        data.Collect(out, 1.0f);
    EXPECT_EQ(out.params.size(), 1u);
}

TEST(ContinuousEventStatistics, UnsignedSamplesNeverGoBelowZero)
{
    static uint64_t values[] = {10, 4};
    static int next = 0;
    next = 0;
    ContinuousEvent::CollectorFunctorT* collector = new ContinuousEvent::CollectorFunctorT([]() -> uint64_t { return values[next++]; });
    ContinuousEvent::EventDataT<uint64_t> data(collector);
    collector->Release();
    EventDataConfig config;
    config.period = 100;
    data.Configure(core::string("a.b.v1"), true, config);
    Captured out;
    data.Collect(out, 1);
    data.Collect(out, 1);
    EXPECT_EQ(data.GetMean(), 7u);
    EXPECT_EQ(data.GetSpread(), 18u);
}

static std::string s_Console;
static bool CaptureConsole(int, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    s_Console += text;
    return false;
}

TEST_F(CoreTest, AnEventWithoutItsCollectorWaitsAsAPendingEntryUntilItIsCreatedAgain)
{
    ProbeCore core;
    ContinuousEvent::Manager& events = core.GetContinuousEventsManager();
    s_Console.clear();
    ScopedSlotInstall<ConsoleOutputHook> console(gConsoleOutputHook, &CaptureConsole);
    EventDataConfig config;
    config.collectorName = "fps";
    config.period = 10;
    config.interval = 1;
    EXPECT_EQ(events.CreateEvent("a.fps.v1", true, config), nullptr);
    EXPECT_EQ(s_Console, "");
    EXPECT_EQ(events.CreateEvent("a.fps.v1", true, config), nullptr);
    EXPECT_EQ(s_Console, "ContinuousEvent::Manager : already have a pending event config for collector named fps\n");
    config.interval = 1.00000001f; // within the tolerance: the same entry
    EXPECT_EQ(events.CreateEvent("a.fps.v1", true, config), nullptr);
    config.interval = 1.5f; // another entry, stored without a message
    s_Console.clear();
    EXPECT_EQ(events.CreateEvent("a.fps.v1", true, config), nullptr);
    EXPECT_EQ(s_Console, "");

    // Registering the collector creates nothing; the next creation does.
    RegisterFunctorCollector(events, "fps", [] { return uint64_t(60); });
    EXPECT_EQ(events.FindEvent("a.fps.v1"), nullptr);
    ContinuousEvent::EventData* made = events.CreateEvent("a.fps.v1", true, config);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(events.FindEvent("a.fps.v1"), made);
    EXPECT_EQ(events.CreateEvent("a.fps.v1", false, config), made); // an existing event is reconfigured
}

TEST_F(CoreTest, ApplyingConfigsSkipsEntriesWithoutAPeriodOrACollector)
{
    ProbeCore core;
    ContinuousEvent::Manager& events = core.GetContinuousEventsManager();
    RegisterFunctorCollector(events, "fps", [] { return uint64_t(60); });
    LimitEventConfigMap limits;
    const struct
    {
        const char* name;
        const char* collector;
        float period;
        bool made;
    } cases[] = {{"a.kept.v1", "fps", 10, true}, {"a.still.v1", "fps", 0, false}, {"a.loose.v1", "", 10, false}};
    for (const auto& c : cases)
    {
        NamedLimitEventConfig& entry = limits[core::string(c.name)];
        entry.continuousEventConfig.collectorName = c.collector;
        entry.continuousEventConfig.period = c.period;
        entry.continuousEventConfig.interval = 1;
    }
    s_Console.clear();
    ScopedSlotInstall<ConsoleOutputHook> console(gConsoleOutputHook, &CaptureConsole);
    // Applied twice: a skipped entry is not even kept waiting for its collector.
    events.ApplyConfigs(limits);
    events.ApplyConfigs(limits);
    for (const auto& c : cases)
        EXPECT_EQ(events.FindEvent(c.name) != nullptr, c.made) << c.name;
    EXPECT_EQ(s_Console, "");
}

// A second collector of a name is not stored; a stop of a manager never started releases its
// records without sending them, and the manager then knows none.
TEST_F(CoreTest, TheFirstCollectorOfANameStaysAndAStopBeforeTheStartSendsNothing)
{
    ProbeCore core;
    ContinuousEvent::Manager& events = core.GetContinuousEventsManager();
    RegisterFunctorCollector(events, "fps", [] { return uint64_t(60); });
    RegisterFunctorCollector(events, "fps", [] { return uint64_t(30); });
    EventDataConfig config;
    config.collectorName = "fps";
    config.period = 100;
    config.interval = 1;
    ASSERT_NE(events.CreateEvent("a.fps.v1", true, config), nullptr);
    for (int frame = 0; frame < 3; ++frame)
        events.Update(1.0f);
    events.DispatchAll();
    std::vector<std::string> lines = core.PendingLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(R"("min":60,"max":60,"mean":60,"variance":0,"count":3)"), std::string::npos) << lines[0];

    events.Update(1.0f); // a sample in the record, never sent
    events.Stop();
    EXPECT_EQ(core.PendingLines().size(), 1u);
    EXPECT_EQ(events.FindEvent("a.fps.v1"), nullptr);
    EXPECT_EQ(events.CreateEvent("a.fps.v1", true, config), nullptr) << "the collectors went with the stop";
}

TEST_F(CoreTest, AnHourOfOneEventSaturatesOnceAndTheNextHourReportsTheDropped)
{
    ProbeCore core;
    core.SetEventLimits("analytics.x.v1", 3, 10);
    BaseAnalyticsEvent x("x", 0);
    std::vector<uint32_t> answers;
    for (int i = 0; i < 5; ++i)
        answers.push_back(core.QueueEvent(x, "", 1, false, false));
    EXPECT_EQ(answers, (std::vector<uint32_t>{1, 1, 1, kAdmissionRefused, kAdmissionRefused})) << "parked, parked, parked, refused, refused";
    std::vector<std::string> lines = core.PendingLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[3].find(R"("type":"analytics.eventLimitReached.v1")"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find(R"("limit":3)"), std::string::npos);
    // The first window opened at engine time 0 (the clock started at 100 s), and the hour is
    // exact: a millisecond short of it the name is still held back.
    m_Clocks.Advance(3500.0 - 1.0 / 1024);
    EXPECT_EQ(core.QueueEvent(x, "", 1, false, false), kAdmissionRefused);
    m_Clocks.Advance(1.0 / 1024);
    EXPECT_EQ(core.QueueEvent(x, "", 1, false, false), 1u);
    lines = core.PendingLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NE(lines[4].find(R"("dropped_events":3,"name":"analytics.x.v1")"), std::string::npos) << lines[4];

    EXPECT_EQ(core.CheckFullName(core::string(97, 'a') + ".v1", true), kAdmissionAccepted) << "100 bytes";
    EXPECT_EQ(core.CheckFullName(core::string(98, 'a') + ".v1", true), kAdmissionOutOfRange) << "101 bytes";
    EXPECT_EQ(core.CheckFullName("never.seen.v1", false), kAdmissionNotRegistered);
    // The configuration's entry for a name outranks its registration.
    core.SetEventLimits("analytics.off.v1", 100, 10);
    core.SetEventLimits("analytics.short.v1", 100, 10);
    const std::string document = R"({"connect":{"events":{"limits":{"analytics.off.v1":{"enabled":false},"analytics.short.v1":{"limits":10}}}}})";
    JSONRead reader(document.c_str(), document.size(), 0);
    core.ApplyConfig("connect", reader);
    EXPECT_EQ(core.CheckFullName("analytics.off.v1", false), kAdmissionNotRegistered) << "disabled by the configuration";
    EXPECT_EQ(core.CheckFullName("analytics.short.v1", false), kAdmissionOutOfRange) << "18 bytes against a limit of 10";
    EXPECT_EQ(core.RegisterEventLimits("a.b.v1", 10001, 10, "vexal.x"), kAdmissionOutOfRange);
    EXPECT_EQ(core.RegisterEventLimits("a.b.v1", 100, 1001, "vexal.x"), kAdmissionTooManyItems);
    EXPECT_EQ(core.RegisterEventLimits("a.b.v1", 0, 10, "vexal.x"), kAdmissionInvalid);
    EXPECT_EQ(core.RegisterEventLimits("a.b.v1", 100, 10, "other"), kAdmissionInvalid);
    EXPECT_EQ(core.RegisterEventLimits("a.b.v1", 100, 10, "vexal.x"), kAdmissionAccepted);
}

TEST_F(CoreTest, AFirstRunPostsInstallStartAndDeviceInfoAndASecondRunOnlyStarts)
{
    Config(R"({"connect":{"enabled":true},"prefs":{"volume":3}})", "\"e1\"");
    Run([&] { return EventBodies().find("analytics.deviceInfo.v2") != std::string::npos; });
    const std::string first = EventBodies();
    EXPECT_NE(first.find("analytics.appStart.v1"), std::string::npos);
    EXPECT_NE(first.find("analytics.appInstall.v1"), std::string::npos);
    const std::filesystem::path storage = m_Folder.Path() / "documents" / "Vexal";
    ASSERT_TRUE(std::filesystem::exists(storage));

    const size_t from = m_Server.Requests().size();
    m_Server.SetRoute("/config", [] {
        LoopbackRoute notModified;
        notModified.status = 304;
        notModified.headers.push_back({"ETag", "\"e1\""});
        return notModified;
    }());
    Run([&] { return EventBodies(from).find("analytics.appStart.v1") != std::string::npos; });
    EXPECT_EQ(EventBodies(from).find("analytics.appInstall.v1"), std::string::npos);
    EXPECT_EQ(EventBodies(from).find("analytics.deviceInfo"), std::string::npos) << "the device did not change";
    bool sentTag = false;
    std::vector<RecordedRequest> requests = m_Server.Requests();
    for (size_t i = from; i < requests.size(); ++i)
        if (requests[i].target == "/config")
            sentTag = requests[i].Header("If-None-Match") == "\"e1\"";
    EXPECT_TRUE(sentTag) << "the stored ETag goes with the next configuration request";
}

// The stored versions of the last run, changed as an older build would have left them.
void AgeStoredValues(const std::filesystem::path& folder, const char* member)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        if (entry.path().filename() != "values")
            continue;
        std::string text = ReadText(entry.path());
        text = std::regex_replace(text, std::regex(std::string("\"") + member + "\":\"[^\"]*\""), std::string("\"") + member + "\":\"0.0.1-old\"");
        text = std::regex_replace(text, std::regex("\"app_info_hash\":[0-9]+"), "\"app_info_hash\":0");
        WriteText(entry.path(), text);
    }
}

TEST_F(CoreTest, AnUpgradeRaisesAppUpdateWithOnlyWhatChanged)
{
    Config(R"({"connect":{"enabled":true}})");
    Run([&] { return EventBodies().find("analytics.deviceInfo.v2") != std::string::npos; });
    EXPECT_EQ(EventBodies().find("analytics.appUpdate.v1"), std::string::npos) << "a first run is an install";
    const std::filesystem::path storage = m_Folder.Path() / "documents";
    // This build has no application version: an application upgrade names none; an engine
    // upgrade names the engine's.
    const struct
    {
        const char* member;
        bool engine;
    } cases[] = {{"app_ver", false}, {"engine_ver", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.member);
        AgeStoredValues(storage, c.member);
        const size_t from = m_Server.Requests().size();
        Run([&] { return EventBodies(from).find("analytics.appUpdate.v1") != std::string::npos; });
        std::smatch line;
        const std::string bodies = EventBodies(from);
        ASSERT_TRUE(std::regex_search(bodies, line, std::regex(R"(\{"type":"analytics\.appUpdate\.v1","msg":\{[^}]*\}\})")));
        EXPECT_EQ(line.str().find("\"vexal_ver\":") != std::string::npos, c.engine) << line.str();
        EXPECT_EQ(line.str().find("0.0.1-old"), std::string::npos) << "the new version, not the stored one";
        EXPECT_EQ(line.str().find("\"app_ver\""), std::string::npos) << line.str();
    }
}

TEST_F(CoreTest, AConfigurationThatDisablesAnalyticsRefusesEveryEvent)
{
    Config(R"({"connect":{"enabled":false}})");
    CreateAnalyticsCore();
    AnalyticsSessionService::Get()->SetState(kSessionStarted, kSessionReasonFirstScene);
    ASSERT_TRUE(Pump([&] { return GetAnalyticsCore()->GetState() == kCorePaused; }));
    EXPECT_FALSE(GetAnalyticsCore()->IsEnabled());
    JSONWrite params;
    EXPECT_EQ(GetIAnalytics()->SendCustomEventVersion1(core::string("levelDone"), params), 0u);
    EXPECT_EQ(GetAnalyticsCore()->GetPendingCount(), 0u);
}

namespace
{
struct Updates
{
    static inline int calls = 0;
    static inline const ConfigTypedValue* seen = nullptr;
    static void Callback(RemoteConfigSettings& listener)
    {
        ++calls;
        seen = listener.GetCurrentValue();
    }
};
} // namespace

TEST(AnalyticsRemoteSettings, AMemberOfTheDocumentReachesItsListenerOnTheMainThread)
{
    CreateBackgroundJobQueue();
    Updates::calls = 0;
    ConfigRegistry* registry = new ConfigRegistry();
    RemoteConfigSettings* listener = new RemoteConfigSettings("game", &Updates::Callback, 1);
    listener->Attach(registry);
    listener->Attach(registry);
    EXPECT_EQ(registry->GetSectionListeners("game").GetNumRegistered(), 1u) << "attached once";
    registry->HandleDocument(core::string(R"({"other":1})"), true, true, 200);
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    EXPECT_EQ(Updates::calls, 0) << "a document without the member calls nobody";
    EXPECT_EQ(listener->GetCurrentValue(), nullptr);

    registry->HandleDocument(core::string(R"({"game":{"speed":2.5}})"), true, true, 200);
    EXPECT_EQ(Updates::calls, 0) << "not before the main thread runs its jobs";
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    ASSERT_EQ(Updates::calls, 1);
    ASSERT_NE(Updates::seen, nullptr);
    EXPECT_EQ(Updates::seen->kind, ConfigTypedValue::kObject);
    EXPECT_TRUE(listener->GetUpdatedFromServer());

    registry->AddRef();
    delete listener; // unregisters before it lets the store go
    EXPECT_EQ(registry->GetSectionListeners("game").GetNumRegistered(), 0u);
    registry->Release();
    registry->Release();
    DestroyBackgroundJobQueue();
}

TEST_F(CoreTest, AResumeWithinTheTimeoutResumesAndOneAfterItStartsANewSession)
{
    Config(R"({"connect":{"enabled":true}})");
    CreateAnalyticsCore();
    AnalyticsSessionService* session = AnalyticsSessionService::Get();
    session->SetState(kSessionStarted, kSessionReasonFirstScene);
    ASSERT_TRUE(Pump([&] { return Running() && EventBodies().find("analytics.appStart.v1") != std::string::npos; }));
    auto count = [&](const char* type) {
        const std::string all = EventBodies();
        size_t n = 0;
        for (size_t at = all.find(type); at != std::string::npos; at = all.find(type, at + 1))
            ++n;
        return n;
    };
    session->SetState(kSessionPaused, kSessionReasonPaused);
    EXPECT_EQ(GetAnalyticsCore()->GetState(), kCorePaused);
    m_Clocks.Advance(10);
    session->SetState(kSessionResumed, kSessionReasonResumed);
    ASSERT_TRUE(Pump([&] { return Running() && count("analytics.appResume.v1") == 1; })) << EventBodies();
    EXPECT_EQ(count("analytics.appStart.v1"), 1u);

    session->SetState(kSessionPaused, kSessionReasonPaused);
    m_Clocks.Advance(1801);
    session->SetState(kSessionResumed, kSessionReasonResumed);
    ASSERT_TRUE(Pump([&] { return Running() && count("analytics.appStart.v1") == 2; })) << EventBodies();
    EXPECT_EQ(count("analytics.appResume.v1"), 1u);
    EXPECT_GE(count("analytics.appPause.v1"), 2u);
}

TEST_F(CoreTest, AppRunningFollowsTheConfiguredTimeouts)
{
    // 30 s to the first "appRunning", then 60 s each, counted as the events reach the dispatcher.
    Config(R"({"connect":{"enabled":true,"app_running_timeout_in_sec":[30,60]}})");
    CreateAnalyticsCore();
    AnalyticsSessionService::Get()->SetState(kSessionStarted, kSessionReasonFirstScene);
    ASSERT_TRUE(Pump([&] { return Running(); }));
    const double start = Clocks::Engine();
    auto running = [&] {
        DispatcherService& dispatcher = GetAnalyticsCore()->GetDispatcherService();
        dispatcher.GetWorker().WaitUntilIdle();
        JSONWrite writer;
        dispatcher.WriteStats(writer);
        core::string text;
        writer.OutputToString(text, false);
        const std::string stats(text.c_str());
        const std::string key = R"("analytics.appRunning.v1":)";
        const size_t at = stats.find(key);
        return at == std::string::npos ? 0 : std::atoi(stats.c_str() + at + key.size());
    };
    ASSERT_TRUE(Pump([&] { return running() >= 1; }));
    const double first = Clocks::Engine() - start;
    ASSERT_TRUE(Pump([&] { return running() >= 2; }));
    const double second = Clocks::Engine() - start - first;
    // Within a frame or two of 0.5 s: the running mark keeps whole seconds.
    EXPECT_NEAR(first, 30.0, 1.0);
    EXPECT_NEAR(second, 60.0, 1.0);
}

TEST_F(CoreTest, BeforeAnySessionOnlyInitialisationMayFollowAndAQuitDoesNothing)
{
    ProbeCore core;
    EXPECT_FALSE(core.Shutdown());
    for (int32_t target : {2, 3, 4, 5, 0, 6})
        EXPECT_FALSE(core.RequestState(target)) << target;
    EXPECT_EQ(core.GetState(), kCoreNotStarted);
    // An empty cloud project id gives the local application id.
    ASSERT_TRUE(core.Initialise());
    EXPECT_EQ(core.GetState(), kCoreInitialized);
    EXPECT_STREQ(core.GetApplicationId().c_str(), "local.00000000000000000000000000000000");
    EXPECT_FALSE(core.RequestState(kCorePaused)) << "an initialised core is not paused";
    EXPECT_TRUE(core.Shutdown());
    EXPECT_EQ(core.GetState(), kCoreStopped);
}

// A collector factory that notes, as the core's manager lets it go, whether the session service
// was still there.
struct WitnessFactory : ContinuousEvent::Factory
{
    ~WitnessFactory() override { s_SessionAtRelease = AnalyticsSessionService::Get() != nullptr; }
    ContinuousEvent::EventData* CreateEventData(const core::string&) override { return nullptr; }
    static inline bool s_SessionAtRelease = false;
};

// The modules registered in the build's order, their callbacks run one at a time: the core is made
// after the session service and destroyed before it, so it never runs without one.
TEST_F(CoreTest, TheModulesMakeTheSessionServiceBeforeTheCoreAndDestroyItAfter)
{
    AnalyticsSessionService::Destroy(); // the fixture's own
    ModuleRegistry registry;
    VxRegisterModule_VexalConnect(registry);
    VxRegisterModule_VexalAnalytics(registry);
    auto runEach = [](CallbackArray& callbacks, std::vector<std::string>& states) {
        for (unsigned i = 0; i < callbacks.GetNumRegistered(); ++i)
        {
            callbacks.GetEntry(i).func();
            states.push_back(std::string(AnalyticsSessionService::Get() ? "session" : "-") + (GetAnalyticsCore() ? "+core" : ""));
        }
    };
    std::vector<std::string> started, stopped;
    runEach(registry.initializeCallbacks, started);
    ASSERT_EQ(started.back(), "session+core");
    auto* witness = new WitnessFactory();
    GetAnalyticsCore()->GetContinuousEventsManager().RegisterCollector("witness", *witness);
    witness->Release(); // the manager holds the last reference
    WitnessFactory::s_SessionAtRelease = false;
    runEach(registry.cleanupCallbacks, stopped);
    EXPECT_EQ(stopped.back(), "-");
    EXPECT_TRUE(WitnessFactory::s_SessionAtRelease) << "the session service went before the core";
    for (const std::string& state : started)
        EXPECT_NE(state, "-+core");
    for (const std::string& state : stopped)
        EXPECT_NE(state, "-+core") << "the session service went while the core was still there";
}
