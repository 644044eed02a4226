#pragma once
// The engine's analytics client: follows the session, fetches and applies the configuration,
// raises the standard session events, admits every event through its registrations and
// hourly limits, hands them to the dispatcher service and drives the continuous events.
// BaseVexalAnalytics is the machinery, AnalyticsCoreStats adds the engine statistics and
// IAnalytics, VexalAnalytics (the one instantiated) the custom events.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>
#include "Modules/VexalAnalytics/AnalyticsEvents.h"
#include "Modules/VexalAnalytics/ConfigValues.h"
#include "Modules/VexalAnalytics/ContinuousEvent/Manager.h"
#include "Modules/VexalAnalytics/Dispatcher/DispatcherService.h"
#include "Modules/VexalAnalytics/PersistentValues.h"
#include "Runtime/BaseClasses/AdvertisingIdentifierProvider.h"
#include "Runtime/Interfaces/IAnalytics.h"

class JSONRead;

namespace VexalEngine::Analytics
{
class ConfigRegistry;
class RemoteConfigSettings;

enum AdmissionResult : uint32_t
{
    kAdmissionAccepted = 0,
    kAdmissionRefused = 1,
    kAdmissionNotRegistered = 2,
    kAdmissionTooManyItems = 3,
    kAdmissionOutOfRange = 4,
    kAdmissionHourlyLimit = 5,
    kAdmissionInvalid = 6,
};

enum AnalyticsCoreState : int32_t
{
    kCoreNotStarted = 0,
    kCoreInitialized = 1,
    kCoreConfigRequested = 2,
    kCoreRunning = 3,
    kCorePaused = 4,
    kCoreStopped = 5,
};

inline constexpr uint32_t kDefaultHourlyLimit = 10000;
inline constexpr uint64_t kHourMs = 3600000;
inline constexpr const char* kConfigFileName = "config";

// Splits "prefix.name.vN"; absent parts leave the outputs as they were.
void SplitEventTypeName(const core::string& typeName, core::string& name, uint32_t& version, core::string& prefix);

struct EventCounters
{
    uint32_t count = 0;
    uint32_t dropped = 0;
    uint64_t windowStart = 0;
};

// An event name's limits and its hourly counters, found by one lookup at admission.
struct AdmittedEvent
{
    NamedLimitEventConfig settings;
    EventCounters counters;
};

class BaseVexalAnalytics : public IDispatcherServiceListener
{
public:
    explicit BaseVexalAnalytics(PersistentValues* values);
    ~BaseVexalAnalytics() override;

    // IDispatcherServiceListener: the configuration download and the file reads answer here.
    void OnConfigDownloaded(const core::string& fileName, const core::string& etag, bool changed, uint32_t status) override;
    void OnFileRead(const core::string& fileName, const core::string& content, bool read) override;
    // The dispatcher's walk ended: its figures go out as "dispatcherStats".
    void OnDispatcherStopped() override;
    void OnRequestSent(const core::string&, const core::string&, uint32_t, uint64_t) override {}
    void OnResponseReceived(const core::string&, const core::string&, uint32_t, uint32_t) override {}
    void OnContainerReceived(const core::string&, const dynamic_array<core::string>&, const dynamic_array<uint32_t>&) override {}

    void OnConfigResponse(const core::string& etag, uint32_t status);
    void OnConfigData(const core::string& text, bool changed);
    // Raises "dispatcherStats" with the dispatcher service's figures.
    virtual void OnDispatcherStats();

    virtual bool Shutdown();
    virtual bool TracksAppVersion() { return false; }
    virtual uint32_t QueueEvent(BaseAnalyticsEvent& event, const char* prefix, uint32_t version, bool immediate, bool skipChecks);
    virtual uint32_t SendEvent(BaseAnalyticsEvent& event, bool immediate);
    virtual uint64_t GetPreviousSessionId() = 0;
    virtual void SetupDispatcher() = 0;
    virtual bool IsAnyKindEnabled() = 0;
    virtual void OnInitialized();
    virtual void OnConfigRequested();
    virtual void OnStarted();
    virtual void OnSaveState();
    virtual void OnPaused();
    virtual void OnStopped();
    virtual void SendSessionEvent(BaseAnalyticsEventWithParam& event);
    virtual void SendEventNow(BaseAnalyticsEvent& event) { SendEvent(event, true); }
    virtual void ApplyConfig(const core::string& section, JSONRead& reader);
    virtual void WriteCommonHeader(JSONWrite& writer, core::string& out);

    bool RequestState(int32_t target);
    void OnSessionStateChanged(int32_t state, uint64_t sessionId, uint64_t elapsed, uint64_t count, uint32_t reason);
    bool Initialise();
    // The per-frame update of "EarlyUpdate/AnalyticsCoreStatsUpdate".
    void Update();

    uint32_t QueueWithServicePrefix(BaseAnalyticsEvent& event, bool immediate);
    uint32_t CheckEvent(const core::string& name, uint32_t version, const core::string& prefix, bool autoRegister);
    uint32_t CheckFullName(const core::string& fullName, bool autoRegister);
    uint32_t RegisterEventLimits(const core::string& fullName, uint32_t maxPerHour, uint32_t maxItems, const core::string& vendorKey);
    void SetEventLimits(const core::string& fullName, uint32_t maxPerHour, uint32_t maxItems);

    int32_t GetState() const { return m_State.load(); }
    const char* GetServicePrefix() const { return m_ServicePrefix; }
    uint32_t GetDefaultVersion() const { return m_DefaultVersion; }
    const core::string& GetApplicationId() const { return m_ApplicationId; }
    ConfigRegistry& GetConfigRegistry() { return *m_Registry; }
    ContinuousEvent::Manager& GetContinuousEventsManager() { return m_ContinuousEvents; }
    DispatcherService& GetDispatcherService() { return m_Dispatcher; }
    CommonBlock& GetCommonBlock() { return m_Common; }
    const ConfigValue& GetServiceConfig() const { return m_ServiceConfig; }
    PersistentValues& GetPersistentValues() { return *m_Values; }
    size_t GetPendingCount();
    // The lines waiting for the running state, oldest first.
    std::vector<core::string> GetPendingLines();
    bool IsConfigApplied() const { return m_Applied; }
    bool IsEnabled() const { return m_Enabled; }
    int32_t GetRunningInterval() const { return m_RunningInterval; }
    bool IsTicking() const { return m_Ticking; }

    static BaseVexalAnalytics* GetLive();

protected:
    uint32_t HourlyLimit(uint32_t maxPerHour, EventCounters& counters, const core::string& fullName);
    uint32_t Enqueue(QueuedEvent* container, bool immediate);
    void ApplyReceivedConfig();
    void PrepareConfigRequest();
    void SendConfigRequest();
    void RunningTimer();
    void SaveValues();
    void LoadValues();
    void CheckDeviceAndVersion(bool wasInstalled);
    void SetState(int32_t state);
    void ReleasePending();
    static void ConnectListener(const void* user, const core::string& section, JSONRead& reader, bool statusFlag, bool present);
    static void ApplyReceivedConfigJob(void* user);
    static void PrepareConfigRequestJob(void* user);
    static void ConfigDataJob(void* user);

    std::atomic<int32_t> m_State{kCoreNotStarted};
    uint32_t m_BaseVersion = 0;
    uint32_t m_DefaultVersion = 1;
    uint64_t m_StartOffset = 0;
    const char* m_ServicePrefix = "analytics";
    core::string m_ApplicationId{kMemString};
    core::string m_CloudProjectId{kMemString};
    core::string m_LocalProjectId{kMemString};
    int32_t m_ConfigStatus = -1;
    bool m_StatusFlag = false;
    bool m_ValuesLoaded = false;
    uint32_t m_RunningMark = 0;
    uint32_t m_RunningIndex = 0;
    double m_PreviousTick = 0;
    double m_LastTick = 0;
    int32_t m_RunningInterval = 3600;
    bool m_Ticking = false;
    bool m_NewSession = false;
    bool m_Pending = false;
    bool m_StartFlag = false;
    bool m_Storage = false;
    bool m_Applied = false;
    bool m_Job = false;
    bool m_Enabled = true;
    bool m_Transition = false;
    core::string m_DefaultConfigUrl{kMemString};
    core::string m_DefaultEventsUrl{kMemString};
    core::string m_DefaultNewEventsUrl{kMemString};
    core::string m_ConfigRequestBody{kMemString};
    DispatchConfig m_DispatchSettings;
    DispatcherService m_Dispatcher;
    std::mutex m_PendingLock;
    int32_t m_TestMode = 0;
    DeviceInfoEvent::LastKnown m_DeviceSnapshot;
    CommonBlock m_Common;
    ConfigRegistry* m_Registry = nullptr;
    ConfigValue m_ServiceConfig;
    PersistentValues* m_Values;
    ContinuousEvent::Manager m_ContinuousEvents;
    std::map<core::string, AdmittedEvent> m_AdmittedEvents;
    std::vector<QueuedEvent*> m_PendingEvents;
    // The changed flag of the configuration read in flight.
    bool m_ReadChanged = true;
};

class AnalyticsCoreStats : public BaseVexalAnalytics, public IAdsIdListener, public IAnalytics
{
public:
    AnalyticsCoreStats();
    ~AnalyticsCoreStats() override;

    bool TracksAppVersion() override { return true; }
    uint32_t SendEvent(BaseAnalyticsEvent& event, bool immediate) override;
    uint64_t GetPreviousSessionId() override;
    void SetupDispatcher() override;
    bool IsAnyKindEnabled() override { return m_KindCount > 0; }
    void OnInitialized() override;
    void OnStarted() override;
    void SendSessionEvent(BaseAnalyticsEventWithParam& event) override;
    void ApplyConfig(const core::string& section, JSONRead& reader) override;

    virtual void Register();
    virtual void Unregister();
    uint32_t SendCustomEvent(const core::string& eventName, JSONWrite& parameters, uint32_t version, const core::string& prefix) override;
    uint32_t SendCustomEventVersion1(const core::string& eventName, JSONWrite& parameters) override;
    uint32_t ReportApiUsage(const core::string& apiName) override;
    bool RegisterEvent(const core::string& eventName, uint32_t maxPerHour, uint32_t maxItems, const core::string& vendorKey, uint32_t version,
                       const core::string& prefix, const core::string& description, bool flag) override;
    void OnIdentifierFetched(const core::string& identifier, bool trackingEnabled, const core::string& errorText) override { OnAdsIdReceived(identifier, trackingEnabled, errorText); }
    void OnAdsIdReceived(const core::string& identifier, bool trackingEnabled, const core::string& errorText);

    // Adds or removes a service kind ("deviceStats", "analytics", "performance").
    void SetKindEnabled(const core::string& kind, bool enabled);
    bool IsKindEnabled(const core::string& kind) const { return m_Kinds.count(kind) != 0; }
    void UpdateDeviceStatsKind();
    bool IsRegistered() const { return m_Registered; }
    RemoteConfigSettings& GetPrefsListener() { return *m_PrefsListener; }

private:
    static void SessionListener(const void* user, int32_t state, uint64_t sessionId, uint64_t elapsed, uint64_t count, uint32_t reason);
    static void UpdateFunction();

    PersistentValues m_OwnValues;
    RemoteConfigSettings* m_PrefsListener = nullptr;
    bool m_Registered = false;
    bool m_TrackingLimited = false;
    bool m_DeviceStatsAllowed = true;
    int32_t m_KindCount = 0;
    core::string m_StoredCloudProjectId{kMemString};
    std::set<core::string> m_Kinds;
    std::map<core::string, core::string> m_Descriptions;
};

class VexalAnalytics : public AnalyticsCoreStats
{
public:
    VexalAnalytics();
    ~VexalAnalytics() override;

    void Register() override;
    void Unregister() override;
    void OnInitialized() override;
    // 0 active, 1 switched off in the settings, 2 not active.
    uint32_t GetCustomEventStatus();
    void UpdateAnalyticsKind();
    const CustomEventConfigValue& GetCustomEventConfig() const { return m_CustomConfig; }

private:
    static void AnalyticsListener(const void* user, const core::string& section, JSONRead& reader, bool statusFlag, bool present);

    bool m_OwnRegistered = false;
    bool m_CustomEventsAllowed = true;
    ConfigRegistry* m_RegistryRef = nullptr;
    CustomEventConfigValue m_CustomConfig;
};

// The one instance while the analytics module is loaded, or null.
AnalyticsCoreStats* GetAnalyticsCore();
ContinuousEvent::Manager& GetContinuousEventsManager(BaseVexalAnalytics& core);
// The analytics module's hooks: the core over the session service the cloud module made.
void CreateAnalyticsCore();
void DestroyAnalyticsCore();
} // namespace VexalEngine::Analytics
