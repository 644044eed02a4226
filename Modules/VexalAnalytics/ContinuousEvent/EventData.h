#pragma once
// A continuous event: one numeric value sampled from a collector at an interval, with its
// running statistics (minimum, maximum, mean, variance, count, collection time, histogram),
// handed to a dispatcher at the end of every period.
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace VexalEngine::Analytics
{
class BaseAnalyticsEventWithParam;
struct EventDataConfig;
} // namespace VexalEngine::Analytics

namespace VexalEngine::Analytics::ContinuousEvent
{
class RefCount
{
public:
    virtual ~RefCount() = default;
    void AddRef() { m_Count.fetch_add(1, std::memory_order_acq_rel); }
    void Release()
    {
        if (m_Count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t GetCount() const { return m_Count.load(); }

private:
    std::atomic<int32_t> m_Count{1};
};

template <class T>
class CollectorT : public RefCount
{
public:
    // False when the collector has no value for this call: no sample is taken then.
    virtual bool Collect(T& value) = 0;
};

typedef uint64_t CollectorFunction();

class CollectorFunctorT : public CollectorT<uint64_t>
{
public:
    explicit CollectorFunctorT(CollectorFunction* function) : m_Function(function) {}
    bool Collect(uint64_t& value) override
    {
        value = m_Function();
        return true;
    }

private:
    CollectorFunction* m_Function;
};

// Calls the managed object's parameterless "Invoke" and reads the boxed result as T.
template <class T>
class CollectorScriptingObjectT : public CollectorT<T>
{
public:
    explicit CollectorScriptingObjectT(ScriptingObjectPtr object);
    ~CollectorScriptingObjectT() override;
    void SetObject(ScriptingObjectPtr object);
    bool Collect(T& value) override;

private:
    ScriptingGCHandle m_Object;
    ScriptingMethodPtr m_Method = nullptr;
};

class IEventDataDispatcher;

class EventData : public RefCount
{
public:
    virtual void Collect(IEventDataDispatcher& dispatcher, float delta) = 0;
    virtual void Reset(bool clearTimers) = 0;
    virtual void Flush(IEventDataDispatcher& dispatcher) = 0;
    virtual void WriteParameters(BaseAnalyticsEventWithParam& event) = 0;
    virtual void Configure(const core::string& name, bool enabled, const EventDataConfig& config);
    // The histogram, from unsigned 64-bit values; ignored by the other value types.
    virtual void SetThresholdsU64(int32_t, const uint64_t*) {}

    const core::string& GetName() const { return m_Name; }
    bool IsEnabled() const { return m_Enabled; }
    bool IsCustom() const { return m_Custom; }
    float GetInterval() const { return m_Interval; }
    float GetPeriod() const { return m_Period; }
    int32_t GetSampleCount() const { return m_Count; }

protected:
    core::string m_Name{kMemString};
    float m_TimeSinceSample = 0;
    float m_TimeSinceDispatch = 0;
    float m_Interval = 0;
    float m_Period = 0;
    bool m_Enabled = true;
    bool m_Custom = false;
    int32_t m_Count = 0;
};

class IEventDataDispatcher
{
public:
    virtual ~IEventDataDispatcher() = default;
    virtual void Dispatch(EventData& data) = 0;
};

template <class T>
class EventDataT : public EventData
{
public:
    explicit EventDataT(CollectorT<T>* collector);
    ~EventDataT() override;

    void Collect(IEventDataDispatcher& dispatcher, float delta) override;
    void Reset(bool clearTimers) override;
    void Flush(IEventDataDispatcher& dispatcher) override;
    void WriteParameters(BaseAnalyticsEventWithParam& event) override;
    void Configure(const core::string& name, bool enabled, const EventDataConfig& config) override;
    void SetThresholdsU64(int32_t count, const uint64_t* values) override;

    void SetThresholds(int32_t count, const T* values);
    void Add(T value);

    T GetMin() const { return m_Min; }
    T GetMax() const { return m_Max; }
    T GetMean() const { return m_Mean; }
    T GetSpread() const { return m_Spread; }
    const dynamic_array<T>& GetThresholds() const { return m_Thresholds; }
    const dynamic_array<int32_t>& GetBucketCounts() const { return m_Counts; }

    static T MinStart() { return std::numeric_limits<T>::max(); }
    // Also the histogram's first threshold.
    static T MaxStart();

private:
    T m_Min{}, m_Max{}, m_Mean{}, m_Spread{};
    uint64_t m_CollectionTime = 0;
    CollectorT<T>* m_Collector;
    dynamic_array<T> m_Thresholds{kMemDefault};
    dynamic_array<int32_t> m_Counts{kMemDefault};
};

class Factory : public RefCount
{
public:
    virtual EventData* CreateEventData(const core::string& name) = 0;
};

class FactoryForFunctorT : public Factory
{
public:
    explicit FactoryForFunctorT(CollectorFunction* function) : m_Function(function) {}
    EventData* CreateEventData(const core::string& name) override;

private:
    CollectorFunction* m_Function;
};

template <class T>
class FactoryForScriptingObjectT : public Factory
{
public:
    explicit FactoryForScriptingObjectT(ScriptingObjectPtr object);
    ~FactoryForScriptingObjectT() override;
    EventData* CreateEventData(const core::string& name) override;
    void ReplaceObject(const core::string& name, ScriptingObjectPtr object);

private:
    ScriptingGCHandle m_Object;
    std::map<core::string, CollectorScriptingObjectT<T>*> m_Collectors;
};

class ScriptingObjectTypeToFactory : public RefCount
{
public:
    virtual Factory* CreateFactory(ScriptingObjectPtr object) = 0;
    virtual void ReplaceObject(Factory& factory, const core::string& name, ScriptingObjectPtr object) = 0;
    virtual void SetHistogramThresholds(EventData& data, int32_t count, ScriptingArrayPtr values) = 0;
};

template <class T>
class ScriptingObjectTypeToFactoryT : public ScriptingObjectTypeToFactory
{
public:
    Factory* CreateFactory(ScriptingObjectPtr object) override { return new FactoryForScriptingObjectT<T>(object); }
    void ReplaceObject(Factory& factory, const core::string& name, ScriptingObjectPtr object) override
    {
        static_cast<FactoryForScriptingObjectT<T>&>(factory).ReplaceObject(name, object);
    }
    void SetHistogramThresholds(EventData& data, int32_t count, ScriptingArrayPtr values) override;
};

extern template class EventDataT<float>;
extern template class EventDataT<double>;
extern template class EventDataT<int>;
extern template class EventDataT<uint64_t>;
} // namespace VexalEngine::Analytics::ContinuousEvent
