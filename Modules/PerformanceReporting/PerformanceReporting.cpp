#include "Modules/PerformanceReporting/PerformanceReporting.h"
#include <array>
#include <cfloat>
#include <cmath>
#include <map>
#include "Modules/VexalAnalytics/AnalyticsEvents.h"
#include "Modules/VexalAnalytics/ConfigRegistry.h"
#include "Modules/VexalAnalytics/CoreStats/AnalyticsCoreStats.h"
#include "Modules/VexalConnect/AnalyticsSessionService.h"
#include "Modules/VexalConnect/VexalConnectSettings.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include "Runtime/Utilities/Word.h"
#include <rapidjson/document.h>

namespace VexalEngine::PerformanceReporting
{
using Analytics::BaseAnalyticsEvent;
using Analytics::BaseAnalyticsEventWithParam;

namespace
{
PerformanceReporting* s_Record = nullptr;
const char kPerformanceSection[] = "performance";
const char kPerformanceKind[] = "performance";
const char kFrameDeltaCollector[] = "col_frame_delta_time_ms";
const char kFrameDeltaEvent[] = "perf.frame_delta_time_ms.v1";
const char* const kLoadModeNames[] = {"scene_load", "scene_load_additive", "scene_load_first_scene", "scene_open_editor", "scene_open_editor_playmode",
                                      "scene_open_additive_editor"};

uint64_t Now() { return uint64_t(GetTimeSinceStartup() * 1000000.0); }
uint64_t Ms(float seconds) { return uint64_t(seconds * 1000.0f); }

core::string SceneName(int32_t handle)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    RuntimeScene* scene = scenes ? scenes->GetSceneByHandle(handle) : nullptr;
    return scene ? scene->name : core::string("null");
}

class RenderingInfoEvent2 : public BaseAnalyticsEventWithParam
{
public:
    explicit RenderingInfoEvent2(const char* context) : BaseAnalyticsEventWithParam("renderingInfo", 0) { AddString("ctx_name", core::string(context)); }
};

class SceneLoadTimeEvent : public BaseAnalyticsEvent
{
public:
    SceneLoadTimeEvent(const SceneLoadTimings& timings, const char* name) : BaseAnalyticsEvent("sceneLoadingTime", 0), m_Timings(timings), m_Name(name) {}
    void Write(JSONWrite& writer) override
    {
        WriteBase(writer);
        writer.Transfer(m_Name, "scene_name");
        writer.Transfer(m_Timings.buildIndex, "scene_index");
        // The load reports milliseconds; the event carries microseconds.
        uint64_t times[] = {uint64_t(double(m_Timings.performMs) * 1000.0), uint64_t(double(m_Timings.integrateMainThreadMs) * 1000.0),
                            uint64_t(double(m_Timings.integrateTimeSlicedMs) * 1000.0), uint64_t(double(m_Timings.totalMs) * 1000.0)};
        const char* names[] = {"background_time", "integrate_time", "ts_integrate_time", "total_time"};
        for (int i = 0; i < 4; ++i)
            writer.Transfer(times[i], names[i]);
    }

private:
    SceneLoadTimings m_Timings;
    core::string m_Name;
};

class StartupTimeEvent : public BaseAnalyticsEvent
{
public:
    explicit StartupTimeEvent(const PerformanceReporting& record) : BaseAnalyticsEvent("startupTime", 1), m_Record(record) {}
    void Write(JSONWrite& writer) override
    {
        static const char* const names[kStampCount] = {"gfx_before_init", "gfx_initialized", "gfx_done", "assemblies_done", "domain_done", "first_scene",
                                                       "scene_init", "scene_done", "splash_begin", "splash_fading_out", "splash_done"};
        WriteBase(writer);
        for (int i = 0; i < kStampCount; ++i)
        {
            uint64_t stamp = m_Record.GetStamp(i);
            if (stamp != 0)
                writer.Transfer(stamp, names[i]);
        }
    }

private:
    const PerformanceReporting& m_Record;
};

BuiltinPerformanceEvents& Events(const void* user) { return *static_cast<BuiltinPerformanceEvents*>(const_cast<void*>(user)); }
PerformanceReporting& Record(const void* user) { return *static_cast<PerformanceReporting*>(const_cast<void*>(user)); }

void OnGfxDeviceCreation(const void* user) { Events(user).UpdateServiceKind(); }
void OnSessionState(const void* user, int32_t state, uint64_t, uint64_t, uint64_t, uint32_t)
{
    if (state == kSessionStarted)
        Events(user).Start();
    else if (state == kSessionStopped)
        Events(user).Stop();
}
void OnSceneUnloaded(const void* user, int32_t handle)
{
    RenderingInfoEvent2 event("unload_scene");
    event.AddString("ctx_scene", SceneName(handle));
    Events(user).Send(event);
}
void OnActiveSceneChanged(const void* user, int32_t previous, int32_t next)
{
    RenderingInfoEvent2 event("change_active_scene");
    event.AddString("ctx_prev_scene", SceneName(previous));
    event.AddString("ctx_new_scene", SceneName(next));
    Events(user).Send(event);
}
void OnScenesMerged(const void* user, int32_t source, int32_t destination)
{
    RenderingInfoEvent2 event("merge_scenes");
    event.AddString("ctx_scene1", SceneName(source));
    event.AddString("ctx_scene2", SceneName(destination));
    Events(user).Send(event);
}
void OnSceneAfterAwake(const void* user, int32_t handle, PostLoadQueue*, int32_t mode)
{
    RenderingInfoEvent2 event("scene_loaded_after_awake");
    event.AddString("ctx_scene", SceneName(handle));
    event.AddString("ctx_mode", core::string(mode >= 0 && mode < 6 ? kLoadModeNames[mode] : ""));
    Events(user).Send(event);
}
void OnSceneLoadTimes(const void* user, const SceneLoadTimings& timings, const char* name) { Events(user).OnSceneLoadTimes(timings, name); }
void UpdateFunction()
{
    if (s_Record)
        s_Record->GetEvents().OnFrame();
}

template <int32_t Stamp>
void TakeStampOf(const void* user)
{
    Record(user).TakeStamp(Stamp);
}
// The start-up moments without arguments, each with the stamp it takes.
struct StartupMarker
{
    CallbackArray& list;
    CallbackArray::FunctionTypeWithUserData take;
};
std::array<StartupMarker, 6> StartupMarkers(GlobalCallbacks& callbacks)
{
    return {{{callbacks.willInitializeGfxDevice, &TakeStampOf<kGfxBeforeInit>},
             {callbacks.didInitializeGfx, &TakeStampOf<kGfxInitialized>},
             {callbacks.didInitializeEngineGraphics, &TakeStampOf<kGfxDone>},
             {callbacks.assembliesLoaded, &TakeStampOf<kAssembliesDone>},
             {callbacks.scriptingDomainReady, &TakeStampOf<kDomainDone>},
             {callbacks.beforeFirstSceneLoad, &TakeStampOf<kFirstScene>}}};
}
void StampSceneInit(const void* user, int32_t, PostLoadQueue*, int32_t) { Record(user).TakeStamp(kSceneInit); }
void StampSceneDone(const void* user, int32_t, PostLoadQueue*, int32_t) { Record(user).OnFirstSceneDone(); }
void StampSplash(const void* user, int32_t state)
{
    if (state >= 1 && state <= 3)
        Record(user).TakeStamp(kSplashBegin + state - 1);
}
} // namespace

uint64_t FrameDeltaMilliseconds()
{
    TimeManager* time = GetTimeManagerPtr();
    const float ms = (time ? time->GetDeltaTime() : 0.0f) * 1000.0f;
    return uint64_t(ms);
}

// ---- FrameTimeStats ----

FrameTimeStats::FrameTimeStats()
{
    for (int32_t t = 0; t <= 60; t += 5)
        thresholds.push_back(t);
    for (int32_t t = 70; t <= 170; t += 10)
        thresholds.push_back(t);
    thresholds.push_back(2147483647);
    counts.resize_initialized(thresholds.size(), 0);
    Reset();
}

void FrameTimeStats::Reset()
{
    drawCalls = 0;
    batches = 0;
    framesSinceReset = 0;
    longFramesSinceReset = 0;
    timeSinceReset = 0;
    mean = 0;
    min = FLT_MAX;
    max = FLT_MIN;
    spread = 0;
    secondAccumulator = 0;
    framesInSecond = 0;
    for (int32_t& c : counts)
        c = 0;
}

void FrameTimeStats::AddFrame(float dt, int32_t targetFrameRate, float frameDrawCalls, float frameBatches)
{
    timeSinceReset += dt;
    drawCalls = drawCalls * 0.9f + frameDrawCalls * 0.100000024f;
    batches = batches * 0.9f + frameBatches * 0.100000024f;
    totalFrames += 1;
    framesSinceReset += 1;
    if (targetFrameRate >= 1 && 1.0f / float(targetFrameRate) < dt)
    {
        totalLongFrames += 1;
        longFramesSinceReset += 1;
    }
    if (dt < min)
        min = dt;
    if (dt > max)
        max = dt;
    const float d = dt - mean;
    mean += d / float(framesSinceReset);
    spread += d * (dt - mean);
    const int32_t n = framesInSecond;
    framesInSecond = n + 1;
    secondAccumulator += dt;
    if (secondAccumulator >= secondLength)
    {
        for (size_t i = 0; i < thresholds.size(); ++i)
        {
            if (n < thresholds[i])
            {
                counts[i] += 1;
                break;
            }
        }
        secondAccumulator = float(std::fmod(double(secondAccumulator), 1.0));
        framesInSecond = 0;
    }
}

void FrameTimeStats::Write(BaseAnalyticsEventWithParam& event, int32_t targetFrameRate)
{
    const int32_t n = framesSinceReset;
    event.Add("target_frame_rate", uint64_t(targetFrameRate < 0 ? 0 : targetFrameRate));
    event.Add("total_frames", totalFrames);
    event.Add("total_long_frames", totalLongFrames);
    event.Add("frames_since_reset", n);
    event.Add("long_frames_since_reset", longFramesSinceReset);
    event.Add("time_since_reset_dtms", Ms(timeSinceReset));
    event.Add("mean_dtms", Ms(mean));
    event.Add("min_dtms", n <= 0 ? uint64_t(0) : Ms(min));
    event.Add("max_dtms", n <= 0 ? uint64_t(0) : Ms(max));
    event.Add("variance_dtms", uint64_t(n >= 3 ? spread * 1000.0f / float(n - 1) : spread * 1000.0f));
    event.Add("draw_calls", uint64_t(drawCalls));
    event.Add("batches", uint64_t(batches));
    std::map<core::string, int32_t> buckets;
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i] != 0)
            buckets[Format("%d", thresholds[i])] = counts[i];
    JSONWrite& params = event.Params();
    if (params.BeginMember("frame_count_by_second", 0))
    {
        // An object even when no second was completed.
        params.GetCurrentNode()->SetObject();
        for (auto& bucket : buckets)
            params.Transfer(bucket.second, bucket.first.c_str());
        params.EndMember();
    }
}

// ---- BuiltinPerformanceEvents ----

BuiltinPerformanceEvents::BuiltinPerformanceEvents() : m_TargetFrameRate(GetTargetFrameRate()) {}

void BuiltinPerformanceEvents::Register()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.willInitializeGfxDevice.Register(&OnGfxDeviceCreation, this);
    callbacks.analyticsSessionStateChanged.Register(&OnSessionState, this);
    callbacks.sceneUnloaded.Register(&OnSceneUnloaded, this);
    callbacks.activeSceneChanged.Register(&OnActiveSceneChanged, this);
    callbacks.scenesMerged.Register(&OnScenesMerged, this);
    callbacks.sceneObjectsWoken.Register(&OnSceneAfterAwake, this);
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::EarlyUpdate_PerformanceAnalyticsUpdate) = &UpdateFunction;
}

void BuiltinPerformanceEvents::Unregister()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.willInitializeGfxDevice.Unregister(&OnGfxDeviceCreation, this);
    callbacks.analyticsSessionStateChanged.Unregister(&OnSessionState, this);
    callbacks.sceneUnloaded.Unregister(&OnSceneUnloaded, this);
    callbacks.activeSceneChanged.Unregister(&OnActiveSceneChanged, this);
    callbacks.scenesMerged.Unregister(&OnScenesMerged, this);
    callbacks.sceneObjectsWoken.Unregister(&OnSceneAfterAwake, this);
    PlayerLoopUpdateFunction*& slot = GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::EarlyUpdate_PerformanceAnalyticsUpdate);
    if (slot == &UpdateFunction)
        slot = nullptr;
    Stop();
}

void BuiltinPerformanceEvents::UpdateServiceKind()
{
    if (Analytics::AnalyticsCoreStats* core = Analytics::GetAnalyticsCore())
        core->SetKindEnabled(kPerformanceKind, IsPerformanceReportingEnabled() && m_ConfiguredEnabled);
}

bool BuiltinPerformanceEvents::Reporting() const { return m_Active && IsPerformanceReportingEnabled() && m_ConfiguredEnabled; }

void BuiltinPerformanceEvents::PerformanceListener(const void* user, const core::string&, JSONRead& reader, bool, bool present)
{
    if (!present)
        return;
    BuiltinPerformanceEvents& self = Events(user);
    if (reader.BeginMember(kPerformanceSection, "ConfigValue", 0))
    {
        reader.Transfer(self.m_ConfiguredEnabled, "enabled");
        reader.EndMember();
    }
}

void BuiltinPerformanceEvents::Start()
{
    if (m_Active)
        return;
    UpdateServiceKind();
    Analytics::AnalyticsCoreStats* core = Analytics::GetAnalyticsCore();
    if (!IsPerformanceReportingEnabled() || !m_ConfiguredEnabled || !core)
        return;
    m_Active = true;
    GetSceneLoadTimingCallbacks().Register(&VexalEngine::PerformanceReporting::OnSceneLoadTimes, this);
    if (!m_Registry)
    {
        m_Registry = &core->GetConfigRegistry();
        m_Registry->AddRef();
        m_Registry->RegisterSectionListener(kPerformanceSection, &PerformanceListener, this);
    }
    m_LastFrameTime = GetTimeSinceStartup();
    Analytics::ContinuousEvent::Manager& manager = core->GetContinuousEventsManager();
    Analytics::ContinuousEvent::RegisterFunctorCollector(manager, kFrameDeltaCollector, &FrameDeltaMilliseconds);
    Analytics::EventDataConfig config;
    config.collectorName = kFrameDeltaCollector;
    config.interval = 0;
    config.period = 300;
    config.custom = false;
    manager.CreateEvent(kFrameDeltaEvent, true, config);
    uint64_t thresholds[9];
    const uint64_t rates[9] = {1, 4, 7, 15, 30, 45, 60, 90, 120};
    for (int i = 0; i < 9; ++i)
        thresholds[i] = 1000 / rates[i];
    Analytics::ContinuousEvent::SetEventHistogramThresholds(manager, kFrameDeltaEvent, 9, thresholds);
}

void BuiltinPerformanceEvents::Stop()
{
    if (!m_Active)
        return;
    m_Active = false;
    GetSceneLoadTimingCallbacks().Unregister(&VexalEngine::PerformanceReporting::OnSceneLoadTimes, this);
    if (m_Registry)
    {
        m_Registry->UnregisterSectionListener(kPerformanceSection, &PerformanceListener, this);
        m_Registry->Release();
        m_Registry = nullptr;
    }
}

void BuiltinPerformanceEvents::OnFrame()
{
    if (!Reporting())
        return;
    CheckTargetFrameRate();
    const double now = GetTimeSinceStartup();
    float drawCalls = 0, batches = 0;
    if (IsGfxDeviceCreated())
    {
        const GfxFrameStats& stats = GetGfxDevice().GetFrameStats();
        drawCalls = float(stats.drawCalls);
        batches = float(stats.batches);
    }
    m_Stats.AddFrame(float(now - m_LastFrameTime), GetTargetFrameRate(), drawCalls, batches);
    m_LastFrameTime = now;
}

void BuiltinPerformanceEvents::CheckTargetFrameRate()
{
    const int32_t target = GetTargetFrameRate();
    if (target == m_TargetFrameRate)
        return;
    const int32_t previous = m_TargetFrameRate;
    m_TargetFrameRate = target;
    RenderingInfoEvent2 event("changed_target_frame_rate");
    event.Add("ctx_prev_frame_rate", previous);
    Send(event);
}

uint32_t BuiltinPerformanceEvents::Send(BaseAnalyticsEventWithParam& event)
{
    Analytics::AnalyticsCoreStats* core = Analytics::GetAnalyticsCore();
    if (!Reporting() || !core)
        return 0;
    CheckTargetFrameRate();
    m_Stats.Write(event, GetTargetFrameRate());
    m_Stats.Reset();
    return core->QueueEvent(event, "perf", 3, false, false);
}

void BuiltinPerformanceEvents::OnSceneLoadTimes(const SceneLoadTimings& timings, const char* sceneName)
{
    Analytics::AnalyticsCoreStats* core = Analytics::GetAnalyticsCore();
    if (!Reporting() || !core || timings.buildIndex < 0)
        return;
    SceneLoadTimeEvent event(timings, sceneName ? sceneName : "");
    core->QueueEvent(event, "perf", 1, false, false);
}

// ---- PerformanceReporting ----

void PerformanceReporting::Create()
{
    if (s_Record)
        return;
    s_Record = new PerformanceReporting();
    s_Record->Register();
}

void PerformanceReporting::Destroy()
{
    if (!s_Record)
        return;
    s_Record->Unregister();
    delete s_Record;
    s_Record = nullptr;
}

PerformanceReporting* PerformanceReporting::Get() { return s_Record; }

void PerformanceReporting::Register()
{
    if (m_Registered)
        return;
    m_Registered = true;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    for (const StartupMarker& marker : StartupMarkers(callbacks))
        marker.list.Register(marker.take, this);
    callbacks.sceneObjectsAboutToWake.Register(&StampSceneInit, this);
    callbacks.sceneObjectsWoken.Register(&StampSceneDone, this);
    callbacks.splashScreenStateChanged.Register(&StampSplash, this);
    m_Events.Register();
}

void PerformanceReporting::Unregister()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    for (const StartupMarker& marker : StartupMarkers(callbacks))
        marker.list.Unregister(marker.take, this);
    callbacks.sceneObjectsAboutToWake.Unregister(&StampSceneInit, this);
    callbacks.sceneObjectsWoken.Unregister(&StampSceneDone, this);
    callbacks.splashScreenStateChanged.Unregister(&StampSplash, this);
    m_Events.Unregister();
}

void PerformanceReporting::TakeStamp(int32_t stamp) { m_Stamps[stamp] = Now(); }

void PerformanceReporting::OnFirstSceneDone()
{
    if (m_StartupSent)
        return;
    m_StartupSent = true;
    m_Stamps[kSceneDone] = Now();
    Analytics::AnalyticsCoreStats* core = Analytics::GetAnalyticsCore();
    if (!m_Events.Reporting() || !core)
        return;
    StartupTimeEvent event(*this);
    core->QueueEvent(event, "perf", 1, false, false);
}
} // namespace VexalEngine::PerformanceReporting

namespace
{
const ModuleSpec kPerformanceReportingModuleSpec{};
bool s_ModuleInitialized = false;
void InitializePerformanceReportingModule()
{
    if (s_ModuleInitialized)
        return;
    s_ModuleInitialized = true;
    VexalEngine::PerformanceReporting::PerformanceReporting::Create();
}
void CleanupPerformanceReportingModule()
{
    if (!s_ModuleInitialized)
        return;
    s_ModuleInitialized = false;
    VexalEngine::PerformanceReporting::PerformanceReporting::Destroy();
}
} // namespace

VX_REGISTER_MODULE(PerformanceReporting)
{
    RegisterModule(
        registry, &kPerformanceReportingModuleSpec, [] {}, &InitializePerformanceReportingModule, &CleanupPerformanceReportingModule);
}
