#pragma once
// Engine-level analytics events: "renderingInfo" at scene changes and target frame-rate changes
// with the frame-time statistics since the last one, "sceneLoadingTime" per loaded scene,
// "startupTime" once per run, and the continuous event "perf.frame_delta_time_ms.v1".
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace VexalEngine::Analytics
{
class BaseAnalyticsEventWithParam;
class ConfigRegistry;
} // namespace VexalEngine::Analytics

class JSONRead;
struct SceneLoadTimings;

namespace VexalEngine::PerformanceReporting
{
struct FrameTimeStats
{
    FrameTimeStats();
    void Reset();
    void AddFrame(float dt, int32_t targetFrameRate, float drawCalls, float batches);
    void Write(Analytics::BaseAnalyticsEventWithParam& event, int32_t targetFrameRate);

    float drawCalls = 0;
    float batches = 0;
    int32_t totalFrames = 0;
    int32_t framesSinceReset = 0;
    int32_t totalLongFrames = 0;
    int32_t longFramesSinceReset = 0;
    float timeSinceReset = 0;
    float mean = 0;
    float min = 0;
    float max = 0;
    float spread = 0;
    float secondAccumulator = 0;
    float secondLength = 1.0f;
    int32_t framesInSecond = 0;
    dynamic_array<int32_t> thresholds{kMemDefault};
    dynamic_array<int32_t> counts{kMemDefault};
};

class BuiltinPerformanceEvents
{
public:
    BuiltinPerformanceEvents();
    void Register();
    void Unregister();
    void Start();
    void Stop();
    void OnFrame();
    void UpdateServiceKind();
    // Queues the event with the statistics since the last one; 0 when reporting is off.
    uint32_t Send(Analytics::BaseAnalyticsEventWithParam& event);
    void CheckTargetFrameRate();
    bool Reporting() const;
    void OnSceneLoadTimes(const SceneLoadTimings& timings, const char* sceneName);

    bool IsActive() const { return m_Active; }
    const FrameTimeStats& GetStats() const { return m_Stats; }

private:
    static void PerformanceListener(const void* user, const core::string& section, JSONRead& reader, bool statusFlag, bool present);

    bool m_Active = false;
    Analytics::ConfigRegistry* m_Registry = nullptr;
    bool m_ConfiguredEnabled = true;
    FrameTimeStats m_Stats;
    int32_t m_TargetFrameRate;
    double m_LastFrameTime = 0;
};

enum StartupStamp
{
    kGfxBeforeInit,
    kGfxInitialized,
    kGfxDone,
    kAssembliesDone,
    kDomainDone,
    kFirstScene,
    kSceneInit,
    kSceneDone,
    kSplashBegin,
    kSplashFadingOut,
    kSplashDone,
    kStampCount
};

class PerformanceReporting
{
public:
    static void Create();
    static void Destroy();
    static PerformanceReporting* Get();

    void Register();
    void Unregister();
    void TakeStamp(int32_t stamp);
    void OnFirstSceneDone();

    BuiltinPerformanceEvents& GetEvents() { return m_Events; }
    uint64_t GetStamp(int32_t stamp) const { return m_Stamps[stamp]; }
    bool IsStartupSent() const { return m_StartupSent; }

private:
    bool m_Registered = false;
    bool m_StartupSent = false;
    BuiltinPerformanceEvents m_Events;
    uint64_t m_Stamps[kStampCount] = {};
};

// The frame-delta collector: the scaled delta time in whole milliseconds.
uint64_t FrameDeltaMilliseconds();
} // namespace VexalEngine::PerformanceReporting
