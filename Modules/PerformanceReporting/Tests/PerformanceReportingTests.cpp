#include <gtest/gtest.h>
#include "Modules/PerformanceReporting/PerformanceReporting.h"
#include "Modules/VexalAnalytics/AnalyticsEvents.h"
#include "Modules/VexalAnalytics/CoreStats/AnalyticsCoreStats.h"
#include "Modules/VexalConnect/AnalyticsSessionService.h"
#include "Modules/VexalConnect/VexalConnectSettings.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

using namespace VexalEngine;
using namespace VexalEngine::PerformanceReporting;

namespace
{
testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new EngineObjectModelTestEnvironment);

std::string Params(Analytics::BaseAnalyticsEventWithParam& event)
{
    core::string text;
    event.Params().OutputToString(text, false);
    return text.c_str();
}

double s_Now = 100;
double Clock() { return s_Now; }
} // namespace

TEST(FrameTimeStatistics, LongFramesFollowTheTargetFrameRate)
{
    struct Case
    {
        int32_t target;
        float dt;
        int32_t longFrames;
    } cases[] = {{60, 0.020f, 10}, {60, 0.016f, 0}, {-1, 0.5f, 0}, {0, 0.5f, 0}};
    for (const Case& c : cases)
    {
        FrameTimeStats stats;
        for (int i = 0; i < 10; ++i)
            stats.AddFrame(c.dt, c.target, 0, 0);
        EXPECT_EQ(stats.longFramesSinceReset, c.longFrames) << c.target << " " << c.dt;
        EXPECT_EQ(stats.totalFrames, 10);
    }
}

TEST(FrameTimeStatistics, TheLineCarriesTheFiguresAndTheSecondsByFrameCount)
{
    FrameTimeStats stats;
    // Frames of a quarter second: each second ends at its fourth frame, which sees three before it.
    for (int i = 0; i < 8; ++i)
        stats.AddFrame(0.25f, 30, 10, 4);
    Analytics::BaseAnalyticsEventWithParam event("renderingInfo", 0);
    stats.Write(event, -1);
    // Smoothing: 10 * (1 - 0.9^8) for the draw calls.
    EXPECT_EQ(Params(event), R"({"target_frame_rate":0,"total_frames":8,"total_long_frames":8,"frames_since_reset":8,"long_frames_since_reset":8,)"
                             R"("time_since_reset_dtms":2000,"mean_dtms":250,"min_dtms":250,"max_dtms":250,"variance_dtms":0,"draw_calls":5,"batches":2,)"
                             R"("frame_count_by_second":{"5":2}})");
    stats.Reset();
    Analytics::BaseAnalyticsEventWithParam empty("renderingInfo", 0);
    stats.Write(empty, 60);
    EXPECT_NE(Params(empty).find(R"("frames_since_reset":0,"long_frames_since_reset":0,"time_since_reset_dtms":0,"mean_dtms":0,"min_dtms":0,"max_dtms":0)"),
              std::string::npos)
        << Params(empty);
    EXPECT_NE(Params(empty).find(R"("total_frames":8)"), std::string::npos) << "totals run for the whole process";
}

class PerformanceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateBackgroundJobQueue();
        m_Settings = CreateObjectFromCode<VexalConnectSettings>();
        m_Settings->m_Enabled = true;
        m_Settings->m_AnalyticsSettings.m_Enabled = true;
        SetGlobalManager(kVexalConnectSettingsSlot, m_Settings);
        m_Time = CreateObjectFromCode<TimeManager>();
        m_Time->SetMaximumDeltaTime(5);
        SetGlobalManager(kTimeManagerSlot, m_Time);
        AnalyticsSessionService::Create();
        Analytics::CreateAnalyticsCore();
        VexalEngine::PerformanceReporting::PerformanceReporting::Create();
    }
    void TearDown() override
    {
        VexalEngine::PerformanceReporting::PerformanceReporting::Destroy();
        Analytics::DestroyAnalyticsCore();
        AnalyticsSessionService::Destroy();
        SetGlobalManager(kTimeManagerSlot, nullptr);
        DeleteObjectInternal(m_Time);
        SetGlobalManager(kVexalConnectSettingsSlot, nullptr);
        DeleteObjectInternal(m_Settings);
        DestroyBackgroundJobQueue();
    }
    // The session starts; the settings carry no end points, so the events wait in the core.
    void StartSession() { GlobalCallbacks::Get().analyticsSessionStateChanged.Invoke(kSessionStarted, 1, 0, 1, kSessionReasonFirstScene); }
    std::vector<std::string> Pending()
    {
        std::vector<std::string> lines;
        for (const core::string& line : Analytics::GetAnalyticsCore()->GetPendingLines())
            lines.push_back(line.c_str());
        return lines;
    }

    ScopedSlotInstall<TimeSinceStartupFunction> m_Clock{gTimeSinceStartup, &Clock};
    VexalConnectSettings* m_Settings = nullptr;
    TimeManager* m_Time = nullptr;
};

TEST_F(PerformanceTest, TheFrameDeltaEventReportsFiveMinutesOfFrames)
{
    StartSession();
    ASSERT_TRUE(VexalEngine::PerformanceReporting::PerformanceReporting::Get()->GetEvents().IsActive());
    Analytics::ContinuousEvent::Manager& manager = Analytics::GetAnalyticsCore()->GetContinuousEventsManager();
    ASSERT_NE(manager.FindEvent("perf.frame_delta_time_ms.v1"), nullptr);
    // The time manager's first frame is a fixed 20 ms; the frames after it follow the clock.
    m_Time->Update();
    s_Now += 1.0;
    m_Time->Update();
    for (int frame = 0; frame < 300; ++frame)
    {
        s_Now += 1.0;
        m_Time->Update();
        manager.Update(1.0f);
    }
    std::vector<std::string> lines = Pending();
    ASSERT_EQ(lines.size(), 1u);
    // 300 frames of one second: 1000 ms each, all in the bucket of the largest threshold.
    EXPECT_NE(lines[0].find(R"({"type":"perf.frame_delta_time_ms.v1","msg":{"min":1000,"max":1000,"mean":1000,"variance":0,"count":300,)"
                            R"("elapsed_time_ms":300000,)"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(R"("histogram":{"1000":300})"), std::string::npos) << lines[0];
}

TEST_F(PerformanceTest, SceneLoadsAndTheFirstSceneReportTheirTimes)
{
    StartSession();
    SceneLoadTimings timings{2, 1.5f, 2.0f, 0.25f, 4.0f};
    GetSceneLoadTimingCallbacks().Invoke(timings, "Level");
    SceneLoadTimings unbuilt{-1, 1, 1, 1, 1};
    GetSceneLoadTimingCallbacks().Invoke(unbuilt, "Loose");
    GlobalCallbacks::Get().beforeFirstSceneLoad.Invoke();
    s_Now += 1;
    GlobalCallbacks::Get().sceneObjectsWoken.Invoke(1, nullptr, 2);
    GlobalCallbacks::Get().sceneObjectsWoken.Invoke(1, nullptr, 0);
    std::vector<std::string> lines = Pending();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[0].find(R"("scene_name":"Level","scene_index":2,"background_time":1500,"integrate_time":2000,"ts_integrate_time":250,"total_time":4000})"),
              std::string::npos)
        << lines[0];
    size_t startups = 0, sceneEvents = 0;
    for (const std::string& line : lines)
    {
        startups += line.find("perf.startupTime.v1") != std::string::npos;
        sceneEvents += line.find(R"("ctx_name":"scene_loaded_after_awake")") != std::string::npos;
        EXPECT_EQ(line.find("Loose"), std::string::npos) << "a scene outside the build is not reported";
        EXPECT_EQ(line.find("splash"), std::string::npos) << "no splash stamps were taken";
    }
    EXPECT_EQ(startups, 1u);
    EXPECT_EQ(sceneEvents, 2u);
}

// Each start-up moment takes its own stamp, in microseconds of engine time, the latest occurrence
// winning; the moments are raised here in the order the player raises them.
TEST_F(PerformanceTest, TheStartUpEventCarriesEachMomentsStamp)
{
    StartSession();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    CallbackArray* moments[] = {&callbacks.willInitializeGfxDevice, &callbacks.engineGraphicsReady, &callbacks.afterGraphicsInitialized,
                                &callbacks.assembliesLoaded, &callbacks.scriptingDomainReady, &callbacks.beforeFirstSceneLoad};
    s_Now = 0;
    for (CallbackArray* moment : moments)
    {
        s_Now += 1;
        moment->Invoke();
    }
    s_Now = 6.5;
    callbacks.beforeFirstSceneLoad.Invoke();      // a later occurrence replaces the stamp
    callbacks.splashScreenStateChanged.Invoke(4); // no stamp of its own
    callbacks.splashScreenStateChanged.Invoke(2);
    s_Now = 7;
    callbacks.sceneObjectsWoken.Invoke(1, nullptr, 2);
    std::string startup;
    for (const std::string& line : Pending())
        if (line.find("perf.startupTime.v1") != std::string::npos)
            startup = line;
    EXPECT_NE(startup.find(R"("gfx_before_init":1000000,"gfx_initialized":2000000,"gfx_done":3000000,"assemblies_done":4000000,"domain_done":5000000,)"
                           R"("first_scene":6500000,"scene_done":7000000,"splash_fading_out":6500000})"),
              std::string::npos)
        << startup;
}

TEST_F(PerformanceTest, AChangedTargetFrameRateIsReportedFirstAndTheFiguresStartAgain)
{
    const int32_t saved = GetTargetFrameRate();
    SetTargetFrameRate(30);
    StartSession();
    BuiltinPerformanceEvents& events = VexalEngine::PerformanceReporting::PerformanceReporting::Get()->GetEvents();
    ASSERT_TRUE(events.IsActive());
    events.OnFrame(); // the rate the reporting was made with gives way to 30: one frame counted
    const size_t before = Pending().size();
    for (int i = 0; i < 4; ++i)
    {
        s_Now += 0.02;
        events.OnFrame();
    }
    EXPECT_EQ(Pending().size(), before) << "an unchanged rate reports nothing";

    // Found at the next frame, with the five frames before it.
    SetTargetFrameRate(60);
    s_Now += 0.02;
    events.OnFrame();
    std::vector<std::string> lines = Pending();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_NE(lines.back().find(R"("ctx_name":"changed_target_frame_rate","ctx_prev_frame_rate":30,)"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find(R"("frames_since_reset":5,)"), std::string::npos) << lines.back();

    // A scene event in the frame of a change: the change goes first and the scene's figures are empty.
    s_Now += 0.02;
    events.OnFrame();
    SetTargetFrameRate(30);
    GlobalCallbacks::Get().sceneObjectsWoken.Invoke(1, nullptr, 0);
    std::vector<std::string> rendering;
    for (const std::string& line : Pending())
        if (line.find("perf.renderingInfo.v3") != std::string::npos)
            rendering.push_back(line);
    ASSERT_EQ(rendering.size(), before + 3) << "the start-up event aside";
    const std::string& change = rendering[before + 1];
    const std::string& scene = rendering[before + 2];
    EXPECT_NE(change.find(R"("ctx_name":"changed_target_frame_rate","ctx_prev_frame_rate":60,)"), std::string::npos) << change;
    EXPECT_NE(change.find(R"("frames_since_reset":2,)"), std::string::npos) << change;
    EXPECT_NE(scene.find(R"("ctx_name":"scene_loaded_after_awake")"), std::string::npos) << scene;
    EXPECT_NE(scene.find(R"("frames_since_reset":0,"long_frames_since_reset":0,"time_since_reset_dtms":0,"mean_dtms":0,"min_dtms":0,"max_dtms":0)"), std::string::npos)
        << scene;
    SetTargetFrameRate(saved);
}
