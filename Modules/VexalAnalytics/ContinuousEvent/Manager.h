#pragma once
// The continuous events of the analytics service: collectors by name, one record per
// configured event whose collector is known, all advanced every frame; each finished period
// becomes an analytics event handed to the analytics core.
#include <map>
#include "Modules/VexalAnalytics/ConfigValues.h"
#include "Modules/VexalAnalytics/ContinuousEvent/EventData.h"

namespace VexalEngine::Analytics
{
class BaseVexalAnalytics;
}

namespace VexalEngine::Analytics::ContinuousEvent
{
struct PendingEventConfig
{
    core::string eventName;
    bool enabled = true;
    EventDataConfig config;

    bool operator==(const PendingEventConfig& other) const;
};

class Manager : public IEventDataDispatcher
{
public:
    explicit Manager(BaseVexalAnalytics& core);
    ~Manager() override;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    void Start() { m_Started = true; }
    void Update(float delta);
    void DispatchAll();
    void ResetAll();
    void ApplyConfigs(const LimitEventConfigMap& limits);
    void Stop();

    void RegisterCollector(const core::string& name, Factory& factory);
    EventData* CreateEvent(const core::string& eventName, bool enabled, const EventDataConfig& config);
    EventData* FindEvent(const core::string& eventName) const;
    void Dispatch(EventData& data) override;

    bool IsStarted() const { return m_Started; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetScriptingTypeCount() const { return m_ScriptingTypes.size(); }

private:
    BaseVexalAnalytics& m_Core;
    bool m_Started = false;
    std::map<core::string, Factory*> m_Collectors;
    std::multimap<core::string, PendingEventConfig> m_Pending;
    std::map<core::string, EventData*> m_Events;
    std::map<core::string, ScriptingObjectTypeToFactory*> m_ScriptingTypes;
};

void RegisterFunctorCollector(Manager& manager, const core::string& name, CollectorFunction* function);
void SetEventHistogramThresholds(Manager& manager, const core::string& eventName, int32_t count, const uint64_t* values);
} // namespace VexalEngine::Analytics::ContinuousEvent
