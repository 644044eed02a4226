#include "Modules/VexalAnalytics/ConfigValues.h"
#include "Modules/VexalAnalytics/JSONMaps.h"

namespace VexalEngine::Analytics
{
namespace
{
const int32_t kDefaultAppRunningSeconds[] = {60, 120, 120, 300, 600, 900};
const int32_t kDefaultDispatchRetrySeconds[] = {1, 2, 30, 60, 120, 300};

template <size_t N>
void Assign(dynamic_array<int32_t>& list, const int32_t (&values)[N])
{
    list.clear();
    for (int32_t value : values)
        list.push_back(value);
}

// The document's list replaces ours only when its first entries hold a non-zero one.
void ReadSecondsList(JSONRead& reader, dynamic_array<int32_t>& list, const char* name)
{
    dynamic_array<int32_t> read(kMemTempAlloc);
    reader.Transfer(read, name);
    dynamic_array<int32_t> kept(kMemTempAlloc);
    for (size_t i = 0; i < read.size() && i < kMaxConfigListEntries; ++i)
        if (read[i] != 0)
            kept.push_back(read[i]);
    if (kept.empty())
        return;
    list.clear();
    for (int32_t value : kept)
        list.push_back(value);
}

void ReadLimitMap(JSONRead& reader, LimitEventConfigMap& map, const char* name)
{
    ReadNamedMap(reader, map, name, NamedLimitEventConfig::GetTypeString(), NamedLimitEventConfig(), MapForms::kPairsOrMembers);
}

template <class Record>
void ReadMember(Record& record, JSONRead& reader, const char* name)
{
    reader.TransferWithTypeString(record, name, Record::GetTypeString());
}
} // namespace

void EventDataConfig::Transfer(JSONRead& reader)
{
    reader.Transfer(collectorName, "collector_name");
    reader.Transfer(histogramThresholds, "histogram_thresholds");
    reader.Transfer(interval, "interval");
    reader.Transfer(period, "period");
    reader.Transfer(custom, "custom");
}

void NamedLimitEventConfig::Transfer(JSONRead& reader)
{
    reader.Transfer(enabled, "enabled");
    reader.Transfer(limits, "limits");
    reader.Transfer(maxEventPerHour, "max_event_per_hour");
    reader.Transfer(maxNumOfItems, "max_num_of_items");
    reader.Transfer(maxTotalItemsSize, "max_total_items_size");
    reader.Transfer(continuousEventConfig, "continuous_event_config");
}

void GroupingConfig::Transfer(JSONRead& reader)
{
    reader.Transfer(maxNumInQueue, "max_num_in_queue");
    reader.Transfer(maxNumInGroup, "max_num_in_group");
    reader.Transfer(maxKBytesInGroup, "max_kbytes_in_group");
    reader.Transfer(maxTimeoutInSec, "max_timeout_in_sec");
    reader.Transfer(archivedSessionExpiryTimeInSec, "archived_session_expiry_time_in_sec");
    reader.Transfer(maxContinuousRequest, "max_continuous_request");
    reader.Transfer(maxContinuousRequestTimeoutInSec, "max_continuous_request_timeout_in_sec");
}

SessionConfig::SessionConfig() { Assign(dispatchRetryInSec, kDefaultDispatchRetrySeconds); }

void SessionConfig::Transfer(JSONRead& reader)
{
    int32_t resume = 0;
    reader.Transfer(resume, "resume_timeout_in_sec");
    if (reader.m_FieldFound && resume != 0)
        resumeTimeoutInSec = resume;
    ReadSecondsList(reader, dispatchRetryInSec, "dispatch_retry_in_sec");
    reader.Transfer(grouping, "grouping");
}

void EventsConfig::Transfer(JSONRead& reader) { ReadLimitMap(reader, limits, "limits"); }

ConfigValue::ConfigValue() { Assign(appRunningTimeoutInSec, kDefaultAppRunningSeconds); }

void ConfigValue::Reset()
{
    // Lists are emptied before the defaults go back in.
    appRunningTimeoutInSec.clear();
    session.dispatchRetryInSec.clear();
    events.limits.clear();
    *this = ConfigValue();
}

void ConfigValue::Read(JSONRead& reader, const char* name) { ReadMember(*this, reader, name); }

void ConfigValue::Transfer(JSONRead& reader)
{
    reader.Transfer(enabled, "enabled");
    reader.Transfer(eventsEndPoint, "events_end_point");
    reader.Transfer(eventsNewEndPoint, "events_new_end_point");
    reader.Transfer(configEndPoint, "config_end_point");
    reader.Transfer(limitUserTracking, "limit_user_tracking");
    reader.Transfer(playerOptedOut, "player_opted_out");
    reader.Transfer(protocolVersion, "protocol_version");
    ReadSecondsList(reader, appRunningTimeoutInSec, "app_running_timeout_in_sec");
    reader.Transfer(session, "session");
    reader.Transfer(events, "events");
}

void CustomEventsConfig::Transfer(JSONRead& reader)
{
    reader.TransferWithTypeString(customEvent, "custom_event", "LimitEventConfig");
    ReadLimitMap(reader, customLimits, "custom_limits");
    ReadLimitMap(reader, limits, "limits");
}

void CustomEventConfigValue::Reset() { *this = CustomEventConfigValue(); }

void CustomEventConfigValue::Read(JSONRead& reader, const char* name) { ReadMember(*this, reader, name); }

void CustomEventConfigValue::Transfer(JSONRead& reader)
{
    reader.Transfer(enabled, "enabled");
    reader.Transfer(events, "events");
}
} // namespace VexalEngine::Analytics
