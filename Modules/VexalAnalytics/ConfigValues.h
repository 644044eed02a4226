#pragma once
// The records the analytics configuration document is read into: "connect" steers the
// client (switches, end points, protocol, timers, grouping and limits of events),
// "analytics" the limits of custom events. Each starts at its defaults; reading changes
// only the members present.
#include <cstdint>
#include <map>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class JSONRead;

namespace VexalEngine::Analytics
{
// Lists of seconds keep their value unless the document brings non-zero entries (at most
// this many are looked at).
inline constexpr size_t kMaxConfigListEntries = 20;

struct EventDataConfig
{
    core::string collectorName;
    core::string histogramThresholds;
    float interval = 0;
    float period = 0;
    bool custom = false;

    static const char* GetTypeString() { return "EventDataConfig"; }
    void Transfer(JSONRead& reader);
};

struct NamedLimitEventConfig
{
    bool enabled = true;
    uint32_t limits = 100;
    uint32_t maxEventPerHour = 100;
    uint32_t maxNumOfItems = 10;
    uint32_t maxTotalItemsSize = 500;
    EventDataConfig continuousEventConfig;

    static const char* GetTypeString() { return "NamedLimitEventConfig"; }
    void Transfer(JSONRead& reader);
};
typedef std::map<core::string, NamedLimitEventConfig> LimitEventConfigMap;

struct GroupingConfig
{
    uint32_t maxNumInQueue = 300;
    uint32_t maxNumInGroup = 30;
    uint32_t maxKBytesInGroup = 300;
    uint32_t maxTimeoutInSec = 300;
    uint32_t archivedSessionExpiryTimeInSec = 2592000;
    uint32_t maxContinuousRequest = 20;
    uint32_t maxContinuousRequestTimeoutInSec = 60;

    static const char* GetTypeString() { return "GroupingConfig"; }
    void Transfer(JSONRead& reader);
};

struct SessionConfig
{
    int32_t resumeTimeoutInSec = 1800;
    dynamic_array<int32_t> dispatchRetryInSec{kMemCloudService};
    GroupingConfig grouping;

    SessionConfig();
    static const char* GetTypeString() { return "SessionConfig"; }
    void Transfer(JSONRead& reader);
};

struct EventsConfig
{
    LimitEventConfigMap limits;

    static const char* GetTypeString() { return "EventsConfig"; }
    void Transfer(JSONRead& reader);
};

// The "connect" member.
class ConfigValue
{
public:
    ConfigValue();
    void Reset();
    // From the member `name` of the reader's current object; nothing when it is absent.
    void Read(JSONRead& reader, const char* name);

    static const char* GetTypeString() { return "ConfigValue"; }
    void Transfer(JSONRead& reader);

    bool enabled = true;
    core::string eventsEndPoint;
    core::string eventsNewEndPoint;
    core::string configEndPoint;
    bool limitUserTracking = false;
    bool playerOptedOut = false;
    int32_t protocolVersion = -1;
    dynamic_array<int32_t> appRunningTimeoutInSec{kMemCloudService};
    SessionConfig session;
    EventsConfig events;
};

struct CustomEventsConfig
{
    NamedLimitEventConfig customEvent;
    LimitEventConfigMap customLimits;
    LimitEventConfigMap limits;

    static const char* GetTypeString() { return "EventsConfig"; }
    void Transfer(JSONRead& reader);
};

// The "analytics" member.
class CustomEventConfigValue
{
public:
    void Reset();
    void Read(JSONRead& reader, const char* name);

    static const char* GetTypeString() { return "ConfigValue"; }
    void Transfer(JSONRead& reader);

    bool enabled = true;
    CustomEventsConfig events;
};
} // namespace VexalEngine::Analytics
