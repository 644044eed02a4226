#include "Modules/VexalAnalytics/ContinuousEvent/Manager.h"
#include <cmath>
#include <cstdio>
#include "Modules/VexalAnalytics/AnalyticsEvents.h"
#include "Modules/VexalAnalytics/CoreStats/AnalyticsCoreStats.h"

namespace VexalEngine::Analytics::ContinuousEvent
{
namespace
{
constexpr float kEpsilon = 1.1920929e-07f;
constexpr uint32_t kContinuousMaxPerHour = 10000;
constexpr uint32_t kContinuousMaxItems = 1000;

template <class Map>
void ReleaseAll(Map& map)
{
    for (auto& entry : map)
        entry.second->Release();
    map.clear();
}
} // namespace

bool PendingEventConfig::operator==(const PendingEventConfig& other) const
{
    return eventName == other.eventName && enabled == other.enabled && config.collectorName == other.config.collectorName &&
           config.histogramThresholds == other.config.histogramThresholds && config.custom == other.config.custom &&
           std::fabs(config.interval - other.config.interval) < kEpsilon && std::fabs(config.period - other.config.period) < kEpsilon;
}

Manager::Manager(BaseVexalAnalytics& core) : m_Core(core)
{
    m_ScriptingTypes["System.Single"] = new ScriptingObjectTypeToFactoryT<float>();
    m_ScriptingTypes["System.Double"] = new ScriptingObjectTypeToFactoryT<double>();
    m_ScriptingTypes["System.Int32"] = new ScriptingObjectTypeToFactoryT<int>();
    // A 64-bit managed value is read as a 32-bit one.
    m_ScriptingTypes["System.Int64"] = new ScriptingObjectTypeToFactoryT<int>();
}

Manager::~Manager()
{
    Stop();
    m_Pending.clear();
}

void Manager::Update(float delta)
{
    for (auto& event : m_Events)
        event.second->Collect(*this, delta);
}

void Manager::DispatchAll()
{
    for (auto& event : m_Events)
        event.second->Flush(*this);
}

void Manager::ResetAll()
{
    for (auto& event : m_Events)
        event.second->Reset(true);
}

void Manager::ApplyConfigs(const LimitEventConfigMap& limits)
{
    for (const auto& entry : limits)
    {
        const EventDataConfig& config = entry.second.continuousEventConfig;
        if (!config.collectorName.empty() && config.period >= kEpsilon)
            CreateEvent(entry.first, entry.second.enabled, config);
    }
}

void Manager::Stop()
{
    if (m_Started)
    {
        m_Started = false;
        DispatchAll();
    }
    ReleaseAll(m_Events);
    ReleaseAll(m_Collectors);
    ReleaseAll(m_ScriptingTypes);
}

void Manager::RegisterCollector(const core::string& name, Factory& factory)
{
    if (m_Collectors.count(name) != 0)
        return;
    factory.AddRef();
    m_Collectors[name] = &factory;
}

EventData* Manager::CreateEvent(const core::string& eventName, bool enabled, const EventDataConfig& config)
{
    auto existing = m_Events.find(eventName);
    if (existing != m_Events.end())
    {
        existing->second->Configure(eventName, enabled, config);
        m_Core.SetEventLimits(eventName, kContinuousMaxPerHour, kContinuousMaxItems);
        return existing->second;
    }
    auto collector = m_Collectors.find(config.collectorName);
    if (collector == m_Collectors.end())
    {
        PendingEventConfig pending;
        pending.eventName = eventName;
        pending.enabled = enabled;
        pending.config = config;
        auto range = m_Pending.equal_range(config.collectorName);
        for (auto it = range.first; it != range.second; ++it)
        {
            if (it->second == pending)
            {
                PrintfConsole("ContinuousEvent::Manager : already have a pending event config for collector named %s\n", config.collectorName.c_str());
                return nullptr;
            }
        }
        m_Pending.emplace_hint(range.second, config.collectorName, pending);
        return nullptr;
    }
    EventData* data = collector->second->CreateEventData(eventName);
    m_Events[eventName] = data;
    data->Configure(eventName, enabled, config);
    m_Core.SetEventLimits(eventName, kContinuousMaxPerHour, kContinuousMaxItems);
    return data;
}

EventData* Manager::FindEvent(const core::string& eventName) const
{
    auto it = m_Events.find(eventName);
    return it == m_Events.end() ? nullptr : it->second;
}

void Manager::Dispatch(EventData& data)
{
    if (m_Core.CheckFullName(data.GetName(), false) != kAdmissionAccepted)
        return;
    core::string name;
    core::string group;
    uint32_t version = 1;
    SplitEventTypeName(data.GetName(), name, version, group);
    if (data.IsCustom())
    {
        UserCustomEvent event(name);
        data.WriteParameters(event);
        m_Core.QueueEvent(event, m_Core.GetServicePrefix(), m_Core.GetDefaultVersion(), false, true);
    }
    else
    {
        BaseAnalyticsEventWithParam event(name.c_str(), kEventFlagsQueued);
        data.WriteParameters(event);
        m_Core.QueueEvent(event, group.c_str(), version, false, true);
    }
}

void RegisterFunctorCollector(Manager& manager, const core::string& name, CollectorFunction* function)
{
    FactoryForFunctorT* factory = new FactoryForFunctorT(function);
    manager.RegisterCollector(name, *factory);
    factory->Release();
}

void SetEventHistogramThresholds(Manager& manager, const core::string& eventName, int32_t count, const uint64_t* values)
{
    if (EventData* data = manager.FindEvent(eventName))
        data->SetThresholdsU64(count, values);
}
} // namespace VexalEngine::Analytics::ContinuousEvent
