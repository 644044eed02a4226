#include "Modules/VexalAnalytics/CoreStats/AnalyticsCoreStats.h"
#include "Modules/VexalAnalytics/ConfigRegistry.h"
#include "Modules/VexalAnalytics/RemoteSettings/RemoteSettings.h"
#include "Modules/VexalConnect/AnalyticsSessionService.h"
#include "Modules/VexalConnect/DeviceInfoSources.h"
#include "Modules/VexalConnect/VexalConnectSettings.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Export/IPlayerPrefsStore.h"
#include "Runtime/File/LocalFileSystem.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Word.h"

namespace VexalEngine::Analytics
{
namespace
{
// The live core, so that jobs queued for a core that has gone do nothing.
std::atomic<BaseVexalAnalytics*> s_Live{nullptr};
AnalyticsCoreStats* s_Instance = nullptr;

const char kConnectSection[] = "connect";
const char kAnalyticsSection[] = "analytics";
const char kDeviceStatsKind[] = "deviceStats";
const char kAnalyticsKind[] = "analytics";

uint64_t EngineMicroseconds() { return uint64_t(GetTimeSinceStartup() * 1000000.0); }
uint64_t EngineMs() { return uint64_t(GetTimeSinceStartup() * 1000.0); }

void ScheduleMain(JobFunc* function, void* user)
{
    if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
        queue->ScheduleMainThreadJob(function, user);
}

struct ConfigData
{
    BaseVexalAnalytics* core;
    core::string text;
    bool changed;
};

struct ConfigResponse
{
    BaseVexalAnalytics* core;
    core::string etag;
    uint32_t status;
};
} // namespace

BaseVexalAnalytics* BaseVexalAnalytics::GetLive() { return s_Live.load(); }

void SplitEventTypeName(const core::string& typeName, core::string& name, uint32_t& version, core::string& prefix)
{
    dynamic_array<std::string_view> parts(kMemTempAlloc);
    SplitString(std::string_view(typeName.c_str(), typeName.size()), '.', parts);
    if (parts.size() < 2)
    {
        name = typeName;
        return;
    }
    prefix.assign(parts[0].data(), parts[0].size());
    name.assign(parts[1].data(), parts[1].size());
    if (parts.size() > 2)
    {
        std::string digits;
        for (char c : parts[2])
            if (c != 'v')
                digits.push_back(c);
        version = ParseUInt32(digits);
    }
}

// ---- BaseVexalAnalytics ----

BaseVexalAnalytics::BaseVexalAnalytics(PersistentValues* values) : m_Values(values), m_ContinuousEvents(*this)
{
    m_Registry = new ConfigRegistry();
    s_Live = this;
}

BaseVexalAnalytics::~BaseVexalAnalytics()
{
    if (s_Live.load() == this)
        s_Live = nullptr;
    ReleasePending();
    m_Registry->Release();
}

void BaseVexalAnalytics::SetState(int32_t state)
{
    int32_t current = m_State.load();
    while (!m_State.compare_exchange_weak(current, state))
    {
    }
}

bool BaseVexalAnalytics::RequestState(int32_t target)
{
    if (m_Transition)
        return false;
    m_Transition = true;
    const int32_t current = m_State.load();
    int32_t result = target;
    if (target == current || target < kCoreInitialized || target > kCoreStopped)
        result = -1;
    else if (current == kCoreNotStarted || current == kCoreStopped)
        result = target == kCoreInitialized ? kCoreInitialized : -1;
    else if (current == kCoreInitialized && target == kCorePaused)
        result = -1;
    else if (current == kCoreInitialized && target == kCoreRunning)
        result = kCoreConfigRequested;
    else if (current == kCoreConfigRequested && target == kCoreRunning)
        result = m_Enabled ? kCoreRunning : kCorePaused;
    else if (current == kCorePaused && target == kCoreRunning)
        result = m_Applied && !m_NewSession ? kCoreConfigRequested : kCoreRunning;
    switch (result)
    {
        case kCoreInitialized: OnInitialized(); break;
        case kCoreConfigRequested: OnConfigRequested(); break;
        case kCoreRunning: OnStarted(); break;
        case kCorePaused: OnPaused(); break;
        case kCoreStopped: OnStopped(); break;
        default: break;
    }
    m_Transition = false;
    return result > 0;
}

void BaseVexalAnalytics::OnSessionStateChanged(int32_t state, uint64_t sessionId, uint64_t, uint64_t count, uint32_t reason)
{
    if (state == kSessionPaused)
    {
        RequestState(kCorePaused);
        return;
    }
    if (state == kSessionStopped)
    {
        if (reason == kSessionReasonPlayModeLeft)
            RequestState(kCorePaused);
        else
            Shutdown();
        return;
    }
    if (state != kSessionStarted && state != kSessionResumed)
        return;
    m_NewSession = sessionId != m_Common.sessionid;
    m_Common.sessionid = sessionId;
    m_Common.sessionCount = count;
    const int32_t current = m_State.load();
    if (current != kCoreNotStarted && current != kCoreStopped)
    {
        if (m_CloudProjectId == DeviceInfo::GetCloudProjectId())
        {
            RequestState(kCoreRunning);
            return;
        }
        Shutdown();
    }
    if (Initialise())
        RequestState(kCoreRunning);
}

bool BaseVexalAnalytics::Initialise()
{
    VexalConnectSettings* settings = FindConnectSettings();
    if (!settings || settings->m_ConfigUrl.empty() || settings->m_EventUrl.empty())
        return false;
    int32_t testMode = 0;
    if (settings->m_TestMode)
        testMode = settings->m_TestInitMode;
    else if (!IsInteractiveRun())
        return false;
    if (testMode > 2 || testMode < 0)
        testMode = 0;
    m_DefaultConfigUrl = settings->m_ConfigUrl;
    m_DefaultEventsUrl = settings->m_EventOldUrl.empty() ? settings->m_EventUrl : settings->m_EventOldUrl;
    m_DefaultNewEventsUrl = settings->m_EventUrl;
    m_CloudProjectId = DeviceInfo::GetCloudProjectId();
    m_LocalProjectId = DeviceInfo::GetLocalProjectId();
    m_ApplicationId = m_CloudProjectId.empty() ? Format("local.%s", m_LocalProjectId.c_str()) : m_CloudProjectId;
    m_TestMode = testMode;
    RequestState(kCoreInitialized);
    return true;
}

void BaseVexalAnalytics::OnInitialized()
{
    SetState(kCoreInitialized);
    m_Applied = false;
    m_Common.appid = m_ApplicationId;
    m_Common.sdkVer = Format("v%s", DeviceInfo::GetEngineVersion().c_str());
    m_Common.platform = DeviceInfo::GetPlatformName();
    m_Common.platformid = DeviceInfo::GetPlatformNumber();
    m_Common.localprojectid = m_LocalProjectId;
    m_Common.debugDevice = DeviceInfo::IsDebugBuild();
    AnalyticsSessionService* session = AnalyticsSessionService::Get();
    m_Common.userid = session ? session->GetCloudUserId() : core::string();
    m_Common.serviceDisabled = !IsAnyKindEnabled();
    m_Storage = !GetPersistentDataPath().empty();
    if (!m_Dispatcher.IsInitialized())
    {
        SetupDispatcher();
        m_Registry->RegisterSectionListener(kConnectSection, &ConnectListener, this);
    }
    m_Dispatcher.Init(m_ApplicationId, uint32_t(m_TestMode));
    m_Dispatcher.SetListener(this);
    m_ContinuousEvents.Start();
}

void BaseVexalAnalytics::OnConfigRequested()
{
    const int32_t previous = m_State.load();
    SetState(kCoreConfigRequested);
    if (previous == kCorePaused && !m_Applied)
        return;
    m_Applied = false;
    m_Job = false;
    m_StatusFlag = false;
    m_Pending = false;
    m_ConfigStatus = -1;
    m_Registry->ResetHash();
    m_ReadChanged = true;
    m_Dispatcher.ReadFileAsync(kConfigFileName);
}

void BaseVexalAnalytics::OnConfigDownloaded(const core::string& fileName, const core::string& etag, bool changed, uint32_t status)
{
    if (fileName != kConfigFileName)
        return;
    m_ReadChanged = changed;
    if (CurrentThreadIsMainThread())
    {
        OnConfigResponse(etag, status);
        return;
    }
    ScheduleMain(
        [](void* user) {
            ConfigResponse* response = static_cast<ConfigResponse*>(user);
            if (response->core == s_Live.load())
                response->core->OnConfigResponse(response->etag, response->status);
            delete response;
        },
        new ConfigResponse{this, etag, status});
}

void BaseVexalAnalytics::OnConfigResponse(const core::string& etag, uint32_t status)
{
    if (m_State.load() == kCoreStopped)
        return;
    if (!etag.empty())
        m_Values->configEtag = etag;
    m_StatusFlag = status != 0;
    m_ConfigStatus = int32_t(status);
    m_Dispatcher.ReadFileAsync(kConfigFileName);
}

void BaseVexalAnalytics::OnFileRead(const core::string& fileName, const core::string& content, bool read)
{
    if (fileName != kConfigFileName)
        return;
    // Read on the cloud worker; the document is handled on the main thread.
    ScheduleMain(&ConfigDataJob, new ConfigData{this, read ? content : core::string(), m_ReadChanged});
}

void BaseVexalAnalytics::ConfigDataJob(void* user)
{
    ConfigData* data = static_cast<ConfigData*>(user);
    if (data->core == s_Live.load())
        data->core->OnConfigData(data->text, data->changed);
    delete data;
}

void BaseVexalAnalytics::OnConfigData(const core::string& text, bool changed)
{
    if (m_State.load() == kCoreStopped)
        return;
    m_Registry->HandleDocument(text, m_StatusFlag, changed, uint32_t(m_ConfigStatus));
    if (!m_ValuesLoaded)
    {
        LoadValues();
        m_ValuesLoaded = true;
    }
    if (m_Job)
    {
        m_Pending = true;
        if (!m_Applied)
            ScheduleMain(&ApplyReceivedConfigJob, this);
    }
    else
    {
        m_Job = true;
        ScheduleMain(&PrepareConfigRequestJob, this);
    }
}

void BaseVexalAnalytics::ApplyReceivedConfigJob(void* user)
{
    if (user == s_Live.load())
        static_cast<BaseVexalAnalytics*>(user)->ApplyReceivedConfig();
}

void BaseVexalAnalytics::PrepareConfigRequestJob(void* user)
{
    if (user == s_Live.load())
        static_cast<BaseVexalAnalytics*>(user)->PrepareConfigRequest();
}

void BaseVexalAnalytics::PrepareConfigRequest()
{
    if (!m_StartFlag && m_ConfigRequestBody.empty())
        return;
    m_Registry->BeforeRequestCallbacks().Invoke();
    core::string line;
    JSONWrite writer;
    WriteCommonHeader(writer, line);
    core::string body(kMemString);
    if (!line.empty())
        body.append(line).append("\n");
    m_ConfigRequestBody = body;
    SendConfigRequest();
}

void BaseVexalAnalytics::SendConfigRequest()
{
    const core::string& url = m_ServiceConfig.configEndPoint.empty() ? m_DefaultConfigUrl : m_ServiceConfig.configEndPoint;
    WebRequestRestHeaderMap headers;
    headers.Set("Accept", "*/*", true);
    headers.Set("Content-Type", "application/json", true);
    // The stored configuration is kept when the server answers that it has not changed.
    if (!m_Values->configEtag.empty())
        headers.Set("If-None-Match", m_Values->configEtag.c_str(), true);
    m_StatusFlag = false;
    m_ConfigStatus = -1;
    m_Dispatcher.RequestConfig(kConfigFileName, url, headers, m_ConfigRequestBody);
}

void BaseVexalAnalytics::ApplyReceivedConfig()
{
    m_Enabled = m_ServiceConfig.enabled;
    if (!m_Enabled)
        ReleasePending();
    if (m_ServiceConfig.protocolVersion >= 0)
        m_DefaultVersion = uint32_t(m_ServiceConfig.protocolVersion);
    m_RunningIndex = 0;
    m_RunningInterval = m_ServiceConfig.appRunningTimeoutInSec.empty() ? 3600 : m_ServiceConfig.appRunningTimeoutInSec[0];
    m_Applied = true;
    if (m_State.load() == kCoreConfigRequested)
        RequestState(kCoreRunning);
}

void BaseVexalAnalytics::ConnectListener(const void* user, const core::string& section, JSONRead& reader, bool, bool)
{
    const_cast<BaseVexalAnalytics*>(static_cast<const BaseVexalAnalytics*>(user))->ApplyConfig(section, reader);
}

void BaseVexalAnalytics::ApplyConfig(const core::string&, JSONRead& reader)
{
    m_ServiceConfig.Read(reader, kConnectSection);
    m_ContinuousEvents.ApplyConfigs(m_ServiceConfig.events.limits);
}

void BaseVexalAnalytics::WriteCommonHeader(JSONWrite& writer, core::string& out)
{
    m_Common.WriteCommon(writer);
    const uint64_t sinceStart = EngineMicroseconds() - m_StartOffset;
    if (sinceStart != 0)
        writer.Transfer(const_cast<uint64_t&>(sinceStart), "t_since_start");
    JSONWrite outer;
    if (outer.BeginMember(m_DispatchSettings.commonKey.c_str(), 0))
    {
        outer.GetCurrentNode()->CopyFrom(*writer.GetCurrentNode(), outer.GetAllocator());
        outer.EndMember();
    }
    outer.OutputToString(out, false);
}

void BaseVexalAnalytics::OnStarted()
{
    SetState(kCoreRunning);
    if (m_NewSession)
        m_Dispatcher.ResetRetry();
    const GroupingConfig& grouping = m_ServiceConfig.session.grouping;
    m_Dispatcher.StartSession(m_Common.ToJSON(), grouping.maxNumInQueue, grouping.maxTimeoutInSec);
    DispatchConfig& d = m_DispatchSettings;
    d.defaultProtocol = m_BaseVersion != 0 ? 2 : 1;
    d.maxKBytesPerRequest = grouping.maxKBytesInGroup;
    d.maxEventsPerRequest = grouping.maxNumInGroup;
    d.archiveExpirySeconds = grouping.archivedSessionExpiryTimeInSec;
    d.maxContinuousRequests = grouping.maxContinuousRequest;
    d.continuousPauseSeconds = grouping.maxContinuousRequestTimeoutInSec;
    d.protocol1Url = m_ServiceConfig.eventsEndPoint.empty() ? m_DefaultEventsUrl : m_ServiceConfig.eventsEndPoint;
    d.protocol2Url = m_ServiceConfig.eventsNewEndPoint.empty() ? m_DefaultNewEventsUrl : m_ServiceConfig.eventsNewEndPoint;
    d.retrySeconds = m_ServiceConfig.session.dispatchRetryInSec;
    WebRequestRestHeaderMap headers;
    if (DeviceInfo::IsDebugBuild())
        headers.Set("debug_device", "true", true);
    m_Dispatcher.StartDispatch(d, headers);

    const bool wasInstalled = m_Values->appInstalled;
    if (m_NewSession)
    {
        BaseAnalyticsEventWithParam start("appStart", kEventFlagsSession);
        start.Add("previous_sessionid", GetPreviousSessionId());
        SendEventNow(start);
        if (!wasInstalled)
        {
            BaseAnalyticsEventWithParam install("appInstall", kEventFlagsSession);
            const core::string engine = DeviceInfo::GetEngineVersion();
            const core::string app = DeviceInfo::GetAppVersion();
            if (!engine.empty())
                install.AddString("vexal_ver", engine);
            if (!app.empty())
                install.AddString("app_ver", app);
            SendEventNow(install);
            m_Values->appInstalled = true;
        }
    }
    else
    {
        BaseAnalyticsEvent resume("appResume", kEventFlagsSession);
        SendEventNow(resume);
    }
    CheckDeviceAndVersion(wasInstalled);
    SaveValues();
    m_LastTick = GetTimeSinceStartup();
    m_ContinuousEvents.ResetAll();
    {
        std::lock_guard<std::mutex> lock(m_PendingLock);
        for (QueuedEvent* event : m_PendingEvents)
        {
            m_Dispatcher.QueueEvent(*event);
            event->Release();
        }
        m_PendingEvents.clear();
    }
    m_NewSession = false;
}

void BaseVexalAnalytics::CheckDeviceAndVersion(bool wasInstalled)
{
    DeviceInfoEvent device;
    const uint32_t hash = DeviceInfoEvent::UpdateIfChanged(m_DeviceSnapshot, device, m_Values->appInfoHash, TracksAppVersion());
    if (hash == m_Values->appInfoHash)
        return;
    m_Values->appInfoHash = hash;
    bool updated = false;
    if (wasInstalled)
    {
        const bool engineChanged = device.engineVer != m_Values->engineVersion;
        const bool appChanged = device.appVer != m_Values->appVersion && TracksAppVersion();
        if (engineChanged || appChanged)
        {
            BaseAnalyticsEventWithParam update("appUpdate", kEventFlagsSession);
            if (engineChanged && !device.engineVer.empty())
                update.AddString("vexal_ver", device.engineVer);
            if (appChanged && !device.appVer.empty())
                update.AddString("app_ver", device.appVer);
            SendEventNow(update);
            updated = true;
        }
    }
    if (IsAnyKindEnabled() && m_ServiceConfig.enabled)
        QueueEvent(device, m_ServicePrefix, kDeviceInfoVersion, true, false);
    if (updated || !wasInstalled)
    {
        m_Values->engineVersion = device.engineVer;
        m_Values->appVersion = device.appVer;
    }
    if (!device.vrDevices.empty() && IsAnyKindEnabled() && m_ServiceConfig.enabled)
    {
        XRDeviceInfoEvent xr;
        QueueEvent(xr, m_ServicePrefix, kDeviceInfoVersion, true, false);
    }
}

void BaseVexalAnalytics::RunningTimer()
{
    const double now = GetTimeSinceStartup();
    if (m_RunningMark == 0)
        m_RunningMark = uint32_t(now);
    else
    {
        if (int32_t(now - double(m_RunningMark)) >= m_RunningInterval)
        {
            const dynamic_array<int32_t>& list = m_ServiceConfig.appRunningTimeoutInSec;
            if (m_RunningIndex + 1 < list.size())
                ++m_RunningIndex;
            m_RunningInterval = list.empty() ? 3600 : list[m_RunningIndex];
            m_RunningMark = uint32_t(now);
            BaseAnalyticsEventWithParam running("appRunning", kEventFlagsQueued);
            SendSessionEvent(running);
        }
        m_ContinuousEvents.Update(float(now - m_LastTick));
    }
    m_LastTick = m_PreviousTick = now;
}

void BaseVexalAnalytics::Update()
{
    m_Dispatcher.Update();
    if (m_Ticking && m_State.load() == kCoreRunning)
        RunningTimer();
}

void BaseVexalAnalytics::OnSaveState()
{
    if (m_Applied)
    {
        BaseAnalyticsEventWithParam running("appRunning", kEventFlagsQueued);
        SendSessionEvent(running);
    }
    SaveValues();
}

void BaseVexalAnalytics::OnPaused()
{
    if (m_Applied)
    {
        BaseAnalyticsEvent pause("appPause", kEventFlagsSession);
        SendEventNow(pause);
    }
    m_ContinuousEvents.DispatchAll();
    OnSaveState();
    SetState(kCorePaused);
    m_Dispatcher.CloseContainerNow();
    m_Dispatcher.PauseSession();
}

void BaseVexalAnalytics::OnStopped()
{
    if (m_State.load() == kCoreRunning)
        OnSaveState();
    BaseAnalyticsEvent stop("appStop", kEventFlagsSession);
    SendEventNow(stop);
    m_ContinuousEvents.DispatchAll();
    m_Dispatcher.CloseContainerNow();
    SetState(kCoreStopped);
    m_Dispatcher.StopSession();
    m_Dispatcher.StopDispatch();
}

bool BaseVexalAnalytics::Shutdown()
{
    if (m_State.load() == kCoreNotStarted || !m_Dispatcher.IsInitialized() || m_Transition)
        return false;
    RequestState(kCoreStopped);
    m_Registry->UnregisterSectionListener(kConnectSection, &ConnectListener, this);
    m_ContinuousEvents.Stop();
    m_Dispatcher.Shutdown();
    return true;
}

void BaseVexalAnalytics::OnDispatcherStats()
{
    BaseAnalyticsEventWithParam stats("dispatcherStats", kEventFlagsStats);
    m_Dispatcher.WriteStats(stats.Params());
    SendEvent(stats, true);
}

void BaseVexalAnalytics::SendSessionEvent(BaseAnalyticsEventWithParam& event)
{
    event.Add("local_time_offset", LocalTimeOffset());
    SendEvent(event, false);
}

uint32_t BaseVexalAnalytics::SendEvent(BaseAnalyticsEvent& event, bool immediate) { return QueueEvent(event, m_ServicePrefix, m_DefaultVersion, immediate, false); }

void BaseVexalAnalytics::SaveValues()
{
    core::string text;
    m_Values->ToJSON(text);
    if (m_Storage)
        m_Dispatcher.WriteFile(kAnalyticsValuesFile, text.data(), text.size());
    else if (IPlayerPrefsStore* prefs = gPlayerPrefsStore.Get())
        prefs->SetString(core::string(kAnalyticsValuesPreference), text);
}

void BaseVexalAnalytics::LoadValues()
{
    core::string text;
    if (m_Storage)
    {
        if (m_Dispatcher.ReadFile(kAnalyticsValuesFile, text))
            m_Values->FromJSON(text);
        return;
    }
    IPlayerPrefsStore* prefs = gPlayerPrefsStore.Get();
    if (prefs && prefs->GetString(core::string(kAnalyticsValuesPreference), text) && !text.empty())
        m_Values->FromJSON(text);
}

void BaseVexalAnalytics::ReleasePending()
{
    std::lock_guard<std::mutex> lock(m_PendingLock);
    for (QueuedEvent* event : m_PendingEvents)
        event->Release();
    m_PendingEvents.clear();
}

size_t BaseVexalAnalytics::GetPendingCount()
{
    std::lock_guard<std::mutex> lock(m_PendingLock);
    return m_PendingEvents.size();
}

std::vector<core::string> BaseVexalAnalytics::GetPendingLines()
{
    std::lock_guard<std::mutex> lock(m_PendingLock);
    std::vector<core::string> lines;
    for (QueuedEvent* event : m_PendingEvents)
        lines.push_back(event->line);
    return lines;
}

// ---- admission ----

uint32_t BaseVexalAnalytics::QueueEvent(BaseAnalyticsEvent& event, const char* prefix, uint32_t version, bool immediate, bool skipChecks)
{
    if (prefix == nullptr || prefix[0] == 0)
        prefix = m_ServicePrefix;
    // Admission always uses the full name; it is also the type name of a versioned line, so it
    // is made under the queued event's label and moves there.
    core::string fullName = FullEventName(prefix, event.GetName(), version, kMemCloudService);
    if (!skipChecks && CheckFullName(fullName, true) != kAdmissionAccepted)
        return kAdmissionRefused;
    event.SetTimes(EpochMilliseconds(), EngineMicroseconds() - m_StartOffset);
    core::string line(kMemCloudService);
    const core::string& typeName = version != 0 ? fullName : event.GetName();
    WriteEventLine(event, line, version, typeName);
    int32_t lineForm = kLineFormDefault;
    if (version != m_BaseVersion)
        lineForm = version != 0 ? kLineFormProtocol2 : kLineFormProtocol1;
    QueuedEvent* container = QueuedEvent::Create(version != 0 ? std::move(fullName) : core::string(typeName), std::move(line), uint32_t(event.GetFlags()), lineForm);
    return Enqueue(container, immediate);
}

uint32_t BaseVexalAnalytics::Enqueue(QueuedEvent* container, bool immediate)
{
    if (!m_Enabled || !IsAnyKindEnabled())
    {
        container->Release();
        return 0;
    }
    if (m_Dispatcher.IsInitialized() || (container->flags & kEventFlagsAnyState) != 0)
    {
        if (immediate || m_State.load() == kCoreRunning)
        {
            const uint32_t taken = m_Dispatcher.QueueEvent(*container) ? 1 : 0;
            container->Release();
            return taken;
        }
    }
    std::lock_guard<std::mutex> lock(m_PendingLock);
    m_PendingEvents.push_back(container);
    return 1;
}

uint32_t BaseVexalAnalytics::QueueWithServicePrefix(BaseAnalyticsEvent& event, bool immediate)
{
    return QueueEvent(event, m_ServicePrefix, m_DefaultVersion, immediate, false);
}

uint32_t BaseVexalAnalytics::CheckEvent(const core::string& name, uint32_t version, const core::string& prefix, bool autoRegister)
{
    return CheckFullName(FullEventName(prefix.empty() ? m_ServicePrefix : prefix.c_str(), name, version), autoRegister);
}

uint32_t BaseVexalAnalytics::CheckFullName(const core::string& fullName, bool autoRegister)
{
    auto registered = m_AdmittedEvents.find(fullName);
    if (registered == m_AdmittedEvents.end())
    {
        if (!autoRegister)
            return kAdmissionNotRegistered;
        AdmittedEvent added;
        added.settings.maxEventPerHour = kDefaultHourlyLimit;
        added.settings.maxNumOfItems = 100;
        registered = m_AdmittedEvents.emplace(fullName, added).first;
    }
    const NamedLimitEventConfig* settings = &registered->second.settings;
    auto configured = m_ServiceConfig.events.limits.find(fullName);
    if (configured != m_ServiceConfig.events.limits.end())
        settings = &configured->second;
    EventCounters& counters = registered->second.counters;
    if (!settings->enabled)
        return kAdmissionNotRegistered;
    if (fullName.size() > settings->limits)
        return kAdmissionOutOfRange;
    return HourlyLimit(settings->maxEventPerHour, counters, fullName);
}

uint32_t BaseVexalAnalytics::HourlyLimit(uint32_t maxPerHour, EventCounters& counters, const core::string& fullName)
{
    const uint64_t now = EngineMs();
    const uint64_t elapsed = now - counters.windowStart;
    if (elapsed < kHourMs)
    {
        if (uint64_t(counters.count) + 1 > maxPerHour)
        {
            if (counters.dropped == 0)
            {
                EventLimitReachedEvent reached(maxPerHour, elapsed, kHourMs - elapsed, fullName, false);
                QueueEvent(reached, m_ServicePrefix, m_DefaultVersion, false, false);
            }
            counters.dropped += 1;
            return kAdmissionHourlyLimit;
        }
        counters.count += 1;
        return kAdmissionAccepted;
    }
    if (counters.dropped != 0)
    {
        const uint32_t dropped = counters.dropped;
        counters.dropped = 0;
        EventLimitResumedEvent resumed(dropped, fullName, false);
        QueueEvent(resumed, m_ServicePrefix, m_DefaultVersion, false, false);
    }
    counters.windowStart = now;
    counters.count = 1;
    return kAdmissionAccepted;
}

uint32_t BaseVexalAnalytics::RegisterEventLimits(const core::string& fullName, uint32_t maxPerHour, uint32_t maxItems, const core::string& vendorKey)
{
    if (maxItems == 0 || maxPerHour == 0 || !BeginsWith(vendorKey.c_str(), "vexal."))
        return kAdmissionInvalid;
    if (maxPerHour > kDefaultHourlyLimit)
        return kAdmissionOutOfRange;
    if (maxItems > 1000)
        return kAdmissionTooManyItems;
    SetEventLimits(fullName, maxPerHour, maxItems);
    return kAdmissionAccepted;
}

void BaseVexalAnalytics::SetEventLimits(const core::string& fullName, uint32_t maxPerHour, uint32_t maxItems)
{
    NamedLimitEventConfig& settings = m_AdmittedEvents[fullName].settings;
    settings.maxEventPerHour = maxPerHour;
    settings.maxNumOfItems = maxItems;
}

void BaseVexalAnalytics::OnDispatcherStopped()
{
    ScheduleMain(
        [](void* user) {
            if (user == s_Live.load())
                static_cast<BaseVexalAnalytics*>(user)->OnDispatcherStats();
        },
        this);
}

// ---- AnalyticsCoreStats ----

AnalyticsCoreStats::AnalyticsCoreStats() : BaseVexalAnalytics(&m_OwnValues)
{
    m_ServicePrefix = "analytics";
    m_BaseVersion = 0;
    m_DefaultVersion = 1;
    m_DeviceStatsAllowed = true;
    m_PrefsListener = new RemoteConfigSettings("prefs", &RemoteConfigSettings::NotifyPrefsUpdated, 0);
    UpdateDeviceStatsKind();
}

AnalyticsCoreStats::~AnalyticsCoreStats()
{
    Unregister();
    Shutdown();
    delete m_PrefsListener;
}

void AnalyticsCoreStats::SetKindEnabled(const core::string& kind, bool enabled)
{
    if (enabled)
    {
        if (m_Kinds.insert(kind).second)
            ++m_KindCount;
    }
    else if (m_Kinds.erase(kind) != 0 && m_KindCount > 0)
        --m_KindCount;
}

void AnalyticsCoreStats::UpdateDeviceStatsKind()
{
    VexalConnectSettings* settings = FindConnectSettings();
    SetKindEnabled(kDeviceStatsKind, m_DeviceStatsAllowed && m_ServiceConfig.enabled && settings && settings->m_Enabled);
}

uint32_t AnalyticsCoreStats::SendEvent(BaseAnalyticsEvent& event, bool immediate)
{
    if (!IsAnyKindEnabled() || !m_ServiceConfig.enabled)
        return 0;
    return BaseVexalAnalytics::SendEvent(event, immediate);
}

uint64_t AnalyticsCoreStats::GetPreviousSessionId()
{
    AnalyticsSessionService* session = AnalyticsSessionService::Get();
    return session ? session->GetPreviousSessionId() : 0;
}

void AnalyticsCoreStats::SetupDispatcher() { m_Dispatcher.SetServiceType(1); }

void AnalyticsCoreStats::OnInitialized()
{
    UpdateDeviceStatsKind();
    m_Common.deviceid = m_TrackingLimited ? core::string("unknown") : DeviceInfo::GetDeviceUniqueIdentifier();
    m_Common.buildGuid = DeviceInfo::GetBuildGuid();
    m_StoredCloudProjectId = m_CloudProjectId;
    BaseVexalAnalytics::OnInitialized();
}

void AnalyticsCoreStats::OnStarted()
{
    VexalConnectSettings* settings = FindConnectSettings();
    if (m_NewSession && !m_TrackingLimited && settings && settings->m_AdsSettings.GetEnabled() && IsInteractiveRun())
    {
        if (AdvertisingIdentifierProvider* provider = GetAdvertisingIdentifierProvider())
            provider->RequestIdentifier(this);
    }
    BaseVexalAnalytics::OnStarted();
}

void AnalyticsCoreStats::SendSessionEvent(BaseAnalyticsEventWithParam& event)
{
    AnalyticsSessionService* session = AnalyticsSessionService::Get();
    event.Add("duration", uint64_t(session ? session->GetElapsedTime() / 1000 : 0));
    BaseVexalAnalytics::SendSessionEvent(event);
}

void AnalyticsCoreStats::ApplyConfig(const core::string& section, JSONRead& reader)
{
    BaseVexalAnalytics::ApplyConfig(section, reader);
    const bool limited = m_ServiceConfig.limitUserTracking;
    const bool changed = limited != m_TrackingLimited;
    m_TrackingLimited = limited;
    if (changed && m_Dispatcher.IsInitialized())
    {
        m_Common.deviceid = limited ? core::string("unknown") : DeviceInfo::GetDeviceUniqueIdentifier();
        m_Dispatcher.GetProducer().SetSessionHeader(m_Common.ToJSON());
    }
}

void AnalyticsCoreStats::SessionListener(const void* user, int32_t state, uint64_t sessionId, uint64_t elapsed, uint64_t count, uint32_t reason)
{
    const_cast<AnalyticsCoreStats*>(static_cast<const AnalyticsCoreStats*>(user))->OnSessionStateChanged(state, sessionId, elapsed, count, reason);
}

void AnalyticsCoreStats::UpdateFunction()
{
    if (s_Instance)
        s_Instance->Update();
}

void AnalyticsCoreStats::Register()
{
    if (m_Registered)
        return;
    m_Registered = true;
    GlobalCallbacks::Get().analyticsSessionStateChanged.Register(&SessionListener, this);
    m_PrefsListener->Attach(m_Registry);
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::EarlyUpdate_AnalyticsCoreStatsUpdate) = &UpdateFunction;
}

void AnalyticsCoreStats::Unregister()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    PlayerLoopUpdateFunction*& slot = GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::EarlyUpdate_AnalyticsCoreStatsUpdate);
    if (slot == &UpdateFunction)
        slot = nullptr;
    GlobalCallbacks::Get().analyticsSessionStateChanged.Unregister(&SessionListener, this);
    m_PrefsListener->Detach();
}

uint32_t AnalyticsCoreStats::SendCustomEvent(const core::string& eventName, JSONWrite& parameters, uint32_t version, const core::string& prefix)
{
    if (!IsAnyKindEnabled() || !m_ServiceConfig.enabled)
        return 0;
    BaseAnalyticsEventWithParam event(parameters);
    event.SetName(eventName);
    return QueueEvent(event, prefix.c_str(), version, false, false);
}

uint32_t AnalyticsCoreStats::SendCustomEventVersion1(const core::string& eventName, JSONWrite& parameters)
{
    return SendCustomEvent(eventName, parameters, 1, core::string());
}

uint32_t AnalyticsCoreStats::ReportApiUsage(const core::string& apiName)
{
    JSONWrite writer;
    writer.Transfer(const_cast<core::string&>(apiName), "api_name");
    return SendCustomEventVersion1(core::string("apiUsage"), writer);
}

bool AnalyticsCoreStats::RegisterEvent(const core::string& eventName, uint32_t maxPerHour, uint32_t maxItems, const core::string& vendorKey, uint32_t version,
                                       const core::string& prefix, const core::string& description, bool)
{
    if (!IsAnyKindEnabled() || !m_ServiceConfig.enabled)
        return false;
    const core::string fullName = FullEventName(prefix.empty() ? m_ServicePrefix : prefix.c_str(), eventName, version);
    if (RegisterEventLimits(fullName, maxPerHour, maxItems, vendorKey) != kAdmissionAccepted)
        return false;
    m_Descriptions[fullName] = description;
    return true;
}

void AnalyticsCoreStats::OnAdsIdReceived(const core::string& identifier, bool trackingEnabled, const core::string& errorText)
{
    if (!errorText.empty() || identifier.empty())
        return;
    DeviceInfoEvent event(identifier, trackingEnabled);
    SendEvent(event, false);
}

// ---- VexalAnalytics ----

VexalAnalytics::VexalAnalytics()
{
    m_ServicePrefix = "analytics";
    UpdateAnalyticsKind();
    SetIAnalytics(this);
}

VexalAnalytics::~VexalAnalytics()
{
    Unregister();
    if (GetIAnalytics() == this)
        SetIAnalytics(nullptr);
}

void VexalAnalytics::UpdateAnalyticsKind()
{
    VexalConnectSettings* settings = FindConnectSettings();
    SetKindEnabled(kAnalyticsKind, m_CustomEventsAllowed && m_CustomConfig.enabled && settings && settings->m_AnalyticsSettings.GetEnabled());
}

void VexalAnalytics::Register()
{
    AnalyticsCoreStats::Register();
    if (m_OwnRegistered)
        return;
    m_OwnRegistered = true;
    if (!m_RegistryRef)
    {
        m_RegistryRef = m_Registry;
        m_RegistryRef->AddRef();
    }
    m_Ticking = true;
    m_RegistryRef->RegisterSectionListener(kAnalyticsSection, &AnalyticsListener, this);
}

void VexalAnalytics::Unregister()
{
    AnalyticsCoreStats::Unregister();
    if (!m_OwnRegistered)
        return;
    m_OwnRegistered = false;
    m_RegistryRef->UnregisterSectionListener(kAnalyticsSection, &AnalyticsListener, this);
    m_RegistryRef->Release();
    m_RegistryRef = nullptr;
}

void VexalAnalytics::OnInitialized()
{
    VexalConnectSettings* settings = FindConnectSettings();
    m_StartFlag = settings && settings->m_AnalyticsSettings.m_InitializeOnStartup;
    UpdateAnalyticsKind();
    AnalyticsCoreStats::OnInitialized();
}

uint32_t VexalAnalytics::GetCustomEventStatus()
{
    VexalConnectSettings* settings = FindConnectSettings();
    if (!settings || !settings->m_AnalyticsSettings.GetEnabled())
        return 1;
    return m_CustomEventsAllowed && m_CustomConfig.enabled ? 0 : 2;
}

void VexalAnalytics::AnalyticsListener(const void* user, const core::string&, JSONRead& reader, bool, bool)
{
    // Section listeners run only for a changed document.
    const_cast<VexalAnalytics*>(static_cast<const VexalAnalytics*>(user))->m_CustomConfig.Read(reader, kAnalyticsSection);
}

// ---- the module's instance ----

AnalyticsCoreStats* GetAnalyticsCore() { return s_Instance; }
ContinuousEvent::Manager& GetContinuousEventsManager(BaseVexalAnalytics& core) { return core.GetContinuousEventsManager(); }

void CreateAnalyticsCore()
{
    if (s_Instance)
        return;
    s_Instance = new VexalAnalytics();
    s_Instance->Register();
}

void DestroyAnalyticsCore()
{
    if (!s_Instance)
        return;
    s_Instance->Unregister();
    delete s_Instance;
    s_Instance = nullptr;
}
} // namespace VexalEngine::Analytics
