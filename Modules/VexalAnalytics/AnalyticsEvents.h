#pragma once
// The analytics event records: each writes itself as one compact JSON object, its event
// line. The common block describes the installation and session; the device, limit and
// custom events are the engine's own kinds.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"
#include "Runtime/Utilities/CoreString.h"

namespace VexalEngine::Analytics
{
// The value 4 lets the dispatcher service take the event in any of its states.
enum AnalyticsEventFlags : int32_t
{
    kEventFlagsQueued = 0,
    kEventFlagsSession = 1,
    kEventFlagsDevice = 2,
    kEventFlagsAnyState = 4,
    kEventFlagsStats = 5,
};

class BaseAnalyticsEvent
{
public:
    BaseAnalyticsEvent(const char* name, int32_t flags) : m_Name(name, kMemString), m_Flags(flags) {}
    virtual ~BaseAnalyticsEvent() = default;
    BaseAnalyticsEvent(const BaseAnalyticsEvent&) = delete;
    BaseAnalyticsEvent& operator=(const BaseAnalyticsEvent&) = delete;

    // "ts", then "t_since_start" when it is not zero.
    virtual void Write(JSONWrite& writer);
    // The same members as Write, straight into an event line's text. This form goes through
    // a document of its own, so it follows whatever Write a subclass gives.
    virtual void WriteText(JSONTextWriter& text);

    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name) { m_Name = name; }
    int32_t GetFlags() const { return m_Flags; }
    void SetTimes(uint64_t timestamp, uint64_t sinceStart)
    {
        m_Timestamp = timestamp;
        m_TimeSinceStart = sinceStart;
    }

protected:
    void WriteBase(JSONWrite& writer);
    void WriteBaseText(JSONTextWriter& text) const;

    core::string m_Name;
    int32_t m_Flags;
    uint64_t m_Timestamp = 0;
    uint64_t m_TimeSinceStart = 0;
};

class BaseAnalyticsEventWithParam : public BaseAnalyticsEvent
{
public:
    BaseAnalyticsEventWithParam(const char* name, int32_t flags) : BaseAnalyticsEvent(name, flags), m_Params(&m_OwnParams.emplace()) {}
    // The caller's writer holds the parameters; the name is given afterwards.
    explicit BaseAnalyticsEventWithParam(JSONWrite& parameters) : BaseAnalyticsEvent("", 0), m_Params(&parameters) {}

    // The parameters (merged, or as one member named by the key), the base members, then the
    // trailing text member. Final, with WriteText: both forms are written here, so a subclass
    // cannot change one and leave the other behind.
    void Write(JSONWrite& writer) final;
    // The parameters are written from the caller's document, not copied into a second one.
    void WriteText(JSONTextWriter& text) final;

    JSONWrite& Params() { return *m_Params; }
    template <class T>
    void Add(const char* name, T value)
    {
        m_Params->Transfer(value, name);
    }
    void AddString(const char* name, const core::string& value) { m_Params->Transfer(const_cast<core::string&>(value), name); }
    void SetParamKey(const char* key) { m_ParamKey = key; }
    // A text member written last, after the base members.
    void SetTrailingText(const char* key, const core::string& value)
    {
        m_TrailingKey = key;
        m_TrailingText = value;
    }

protected:
    // Made only when the caller brings no writer: a custom event's is the caller's.
    std::optional<JSONWrite> m_OwnParams;
    JSONWrite* m_Params;
    core::string m_ParamKey{kMemString};
    const char* m_TrailingKey = nullptr;
    core::string m_TrailingText{kMemString};
};

// A script-style event: "custom" with its parameters under "custom_params" and its own name last.
class UserCustomEvent : public BaseAnalyticsEventWithParam
{
public:
    explicit UserCustomEvent(const core::string& name) : BaseAnalyticsEventWithParam("custom", 0)
    {
        SetParamKey("custom_params");
        SetTrailingText("name", name);
    }
};

// Forms the event line of `event` into `line` and answers the type name: "%s.%s.v%u" with
// "type" then "msg", or for version 0 the event name with the members beside "type".
core::string FormatEventLine(BaseAnalyticsEvent& event, core::string& line, uint32_t version, const char* prefix);
// The same with the type name already formed.
void WriteEventLine(BaseAnalyticsEvent& event, core::string& line, uint32_t version, const core::string& typeName);
// "%s.%s.v%u", under the label its holder will keep it under.
core::string FullEventName(const char* prefix, const core::string& name, uint32_t version, MemLabelId label = kMemString);
// Milliseconds the local time lags UTC (-7200000 on UTC+2).
int32_t LocalTimeOffset();

// The installation and session the events come from.
struct CommonBlock
{
    core::string appid{kMemString};
    core::string userid{kMemString};
    uint64_t sessionid = 0;
    core::string platform{"iPhonePlayer", kMemString};
    uint32_t platformid = 8;
    core::string sdkVer{kMemString};
    uint64_t sessionCount = 0;
    bool debugDevice = false;
    core::string clouduserid{kMemString};
    core::string cloudprojectid{kMemString};
    core::string organizationid{kMemString};
    core::string localprojectid{kMemString};
    core::string buildGuid{kMemString};
    core::string machineid{kMemString};
    core::string deviceid{kMemString};
    bool serviceDisabled = false;
    std::set<core::string> sessionTags;

    void WriteCommon(JSONWrite& writer);
    // WriteCommon into a fresh writer, compact.
    core::string ToJSON();
};

// xxHash32 of the bytes with the seed.
uint32_t XXHash32(const void* data, size_t length, uint32_t seed);

class DeviceInfoEvent : public BaseAnalyticsEvent
{
public:
    // Fills the identity members and the hash; the rest waits for FillDeviceDetails.
    DeviceInfoEvent();
    // The advertising-id form.
    DeviceInfoEvent(const core::string& adsId, bool tracking);

    void Write(JSONWrite& writer) override;
    void FillDeviceDetails();
    uint32_t GetHash() const { return deviceInfoHash; }

    // The hash over os version, app version, engine version, the debug flag and the VR name and model.
    static uint32_t ComputeHash(const core::string& os, const core::string& app, const core::string& engine, bool debug, const core::string& vrName,
                                const core::string& vrModel);

    struct LastKnown
    {
        core::string osVersion;
        core::string appVersion;
        core::string engineVersion;
        bool debugBuild = false;
    };
    // Answers the hash now current; runs FillDeviceDetails when the description changed.
    static uint32_t UpdateIfChanged(LastKnown& last, DeviceInfoEvent& event, uint32_t lastHash, bool countAppVersion);

    core::string osVer, appVer, engineVer;
    bool debugBuild = false;
    core::string vrDeviceName, vrDeviceModel;
    std::vector<std::string> vrDevices, buildTags;
    bool arPluginLoaded = false;
    uint32_t deviceInfoHash = 0;
    core::string model, deviceName, cpu;
    uint32_t cpuCount = 0, cpuFreq = 0, ram = 0, vram = 0;
    core::string screen, appResolution;
    uint32_t dpi = 0;
    core::string lang;
    uint32_t sensors = 0, flags = 0;
    core::string appName, appInstallMode, appInstallStore, appBuildVer;
    float uiScale = 0;
    bool win8UiScaling = false;
    int32_t gfxDeviceId = 0, gfxDeviceVendorId = 0;
    core::string gfxName, gfxVendor, gfxVer, gfxDriver;
    uint32_t gfxShader = 0, gfxApi = 0, gfxTex = 0, gfxRt = 0, gfxFlags = 0;
    int32_t maxTextureSize = 0;
    uint32_t copyTextureSupport = 0;
    int32_t maxCubemapSize = 0, renderTargetCount = 0;
    core::string adsId;
    bool adsTracking = false;
};

class XRDeviceInfoEvent : public BaseAnalyticsEvent
{
public:
    XRDeviceInfoEvent();
    void Write(JSONWrite& writer) override;

    core::string xrDeviceName, xrDeviceModel;
    float refreshRate = 0;
    Vector3f playArea{0, 0, 0}, trackedArea{0, 0, 0};
    std::vector<Vector3f> playGeometry, trackedGeometry;
    float renderScale = 0, aspectRatio = -1, fieldOfView = 0, ipd = 0;
    int32_t mirrorMode = -1, stereoMode = -1;
};

class EventLimitReachedEvent : public BaseAnalyticsEvent
{
public:
    EventLimitReachedEvent(uint32_t limit, uint64_t first, uint64_t second, const core::string& eventName, bool custom);
    void Write(JSONWrite& writer) override;

private:
    uint32_t m_Limit;
    uint64_t m_First, m_Second;
    core::string m_EventName;
};

class EventLimitResumedEvent : public BaseAnalyticsEvent
{
public:
    EventLimitResumedEvent(uint32_t dropped, const core::string& eventName, bool custom);
    void Write(JSONWrite& writer) override;

private:
    uint32_t m_Dropped;
    core::string m_EventName;
};

// The versions the two device events are queued with.
inline constexpr uint32_t kDeviceInfoVersion = 2;
inline constexpr uint32_t kLimitEventVersion = 0;
} // namespace VexalEngine::Analytics
