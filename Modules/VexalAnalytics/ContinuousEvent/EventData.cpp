#include "Modules/VexalAnalytics/ContinuousEvent/EventData.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include "Modules/VexalAnalytics/AnalyticsEvents.h"
#include "Modules/VexalAnalytics/ConfigValues.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/Word.h"

namespace VexalEngine::Analytics::ContinuousEvent
{
namespace
{
uint64_t NowNanoseconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

template <class T>
T ParseThreshold(std::string_view text)
{
    if constexpr (std::is_same_v<T, float>)
        return StringToFloat(text);
    else if constexpr (std::is_same_v<T, double>)
        return double(StringToFloat(text));
    else if constexpr (std::is_same_v<T, int>)
        return ParseInt32(text);
    else
        return ParseUInt64(text);
}

template <class T>
core::string ThresholdKey(T value)
{
    char buffer[64];
    if constexpr (std::is_floating_point_v<T>)
        snprintf(buffer, sizeof(buffer), "%6.6f", double(value));
    else if constexpr (std::is_same_v<T, int>)
        snprintf(buffer, sizeof(buffer), "%d", value);
    else
        snprintf(buffer, sizeof(buffer), "%lu", (unsigned long)value);
    return core::string(buffer);
}

ScriptingMethodPtr InvokeMethodOf(ScriptingObjectPtr object)
{
    ScriptingClassPtr klass = object ? ScriptingObjectGetClass(object) : nullptr;
    return klass ? GetScriptingMethodByName(klass, "Invoke", 0) : nullptr;
}

void HoldObject(ScriptingGCHandle& handle, ScriptingObjectPtr object)
{
    if (handle.HasHandle())
        ScriptingGCHandleReleaseAndClear(handle);
    if (object)
        ScriptingGCHandleAcquireStrong(handle, object);
}
} // namespace

void EventData::Configure(const core::string& name, bool enabled, const EventDataConfig& config)
{
    m_Name = name;
    m_Enabled = enabled;
    m_Interval = config.interval;
    m_Period = config.period;
    m_Custom = config.custom;
}

template <class T>
T EventDataT<T>::MaxStart()
{
    if constexpr (std::is_floating_point_v<T>)
        return -std::numeric_limits<T>::max();
    else if constexpr (std::is_same_v<T, int>)
        return -std::numeric_limits<int>::max();
    else
        return 0;
}

template <class T>
EventDataT<T>::EventDataT(CollectorT<T>* collector) : m_Collector(collector)
{
    m_Collector->AddRef();
    Reset(false);
}

template <class T>
EventDataT<T>::~EventDataT()
{
    m_Collector->Release();
}

template <class T>
void EventDataT<T>::Collect(IEventDataDispatcher& dispatcher, float delta)
{
    if (!m_Enabled)
        return;
    m_TimeSinceSample += delta;
    m_TimeSinceDispatch += delta;
    if (m_TimeSinceSample >= m_Interval)
    {
        T v{};
        const uint64_t before = NowNanoseconds();
        const bool collected = m_Collector->Collect(v);
        m_CollectionTime += NowNanoseconds() - before;
        if (collected)
        {
            if (v < m_Min)
                m_Min = v;
            if (v > m_Max)
                m_Max = v;
            m_Count += 1;
            // Two branches, so that the unsigned type never goes below zero.
            if (v > m_Mean)
            {
                T d = v - m_Mean;
                m_Mean += d / T(m_Count);
                m_Spread += d * (v - m_Mean);
            }
            else
            {
                T d = m_Mean - v;
                m_Mean -= d / T(m_Count);
                m_Spread += d * (m_Mean - v);
            }
            if (!m_Thresholds.empty())
                Add(v);
        }
        m_TimeSinceSample -= m_Interval;
    }
    if (m_TimeSinceDispatch >= m_Period)
    {
        Flush(dispatcher);
        Reset(false);
        m_TimeSinceDispatch -= m_Period;
    }
}

template <class T>
void EventDataT<T>::Reset(bool clearTimers)
{
    m_Min = MinStart();
    m_Max = MaxStart();
    m_Count = 0;
    m_Mean = 0;
    m_Spread = 0;
    m_CollectionTime = 0;
    std::fill(m_Counts.begin(), m_Counts.end(), 0);
    if (clearTimers)
    {
        m_TimeSinceSample = 0;
        m_TimeSinceDispatch = 0;
    }
}

template <class T>
void EventDataT<T>::Flush(IEventDataDispatcher& dispatcher)
{
    if (m_Count == 0)
        return;
    if (m_Count >= 3)
        m_Spread = m_Spread / T(m_Count - 1);
    m_CollectionTime = m_CollectionTime / uint64_t(m_Count);
    dispatcher.Dispatch(*this);
}

template <class T>
void EventDataT<T>::WriteParameters(BaseAnalyticsEventWithParam& event)
{
    event.Add("min", m_Min);
    event.Add("max", m_Max);
    event.Add("mean", m_Mean);
    event.Add("variance", m_Spread);
    event.Add("count", m_Count);
    const float elapsed = m_TimeSinceDispatch * 1000.0f;
    event.Add("elapsed_time_ms", uint64_t(elapsed));
    event.Add("collector_perf_ns", m_CollectionTime);
    if (m_Thresholds.empty())
        return;
    std::map<core::string, int32_t> buckets;
    for (size_t i = 0; i < m_Counts.size(); ++i)
        if (m_Counts[i] != 0)
            buckets[ThresholdKey(m_Thresholds[i])] = m_Counts[i];
    JSONWrite& params = event.Params();
    if (!params.BeginMember("histogram", 0))
        return;
    for (auto& bucket : buckets)
        params.Transfer(bucket.second, bucket.first.c_str());
    params.EndMember();
}

template <class T>
void EventDataT<T>::Configure(const core::string& name, bool enabled, const EventDataConfig& config)
{
    EventData::Configure(name, enabled, config);
    if (config.histogramThresholds.empty())
        return;
    dynamic_array<T> values(kMemTempAlloc);
    SplitStringPieces(std::string_view(config.histogramThresholds.c_str(), config.histogramThresholds.size()), ',', 0,
                      [&values](std::string_view part) { values.push_back(ParseThreshold<T>(part)); });
    SetThresholds(int32_t(values.size()), values.data());
}

template <class T>
void EventDataT<T>::SetThresholdsU64(int32_t count, const uint64_t* values)
{
    if constexpr (std::is_same_v<T, uint64_t>)
        SetThresholds(count, values);
}

template <class T>
void EventDataT<T>::SetThresholds(int32_t count, const T* values)
{
    m_Thresholds.clear_dealloc();
    m_Counts.clear_dealloc();
    if (count <= 0 || values == nullptr)
        return;
    m_Thresholds.push_back(MaxStart());
    for (int32_t i = 0; i < count; ++i)
        m_Thresholds.push_back(values[i]);
    std::sort(m_Thresholds.begin(), m_Thresholds.end());
    m_Counts.resize_initialized(size_t(count) + 1, 0);
}

template <class T>
void EventDataT<T>::Add(T value)
{
    const size_t n = m_Thresholds.size() - 1;
    size_t bucket = n;
    for (size_t i = 0; i < n; ++i)
    {
        if (value <= m_Thresholds[i])
        {
            bucket = i;
            break;
        }
    }
    m_Counts[bucket] += 1;
}

template class EventDataT<float>;
template class EventDataT<double>;
template class EventDataT<int>;
template class EventDataT<uint64_t>;

EventData* FactoryForFunctorT::CreateEventData(const core::string&)
{
    CollectorFunctorT* collector = new CollectorFunctorT(m_Function);
    EventData* data = new EventDataT<uint64_t>(collector);
    collector->Release();
    return data;
}

template <class T>
CollectorScriptingObjectT<T>::CollectorScriptingObjectT(ScriptingObjectPtr object)
{
    SetObject(object);
}

template <class T>
CollectorScriptingObjectT<T>::~CollectorScriptingObjectT()
{
    HoldObject(m_Object, nullptr);
}

template <class T>
void CollectorScriptingObjectT<T>::SetObject(ScriptingObjectPtr object)
{
    HoldObject(m_Object, object);
    m_Method = InvokeMethodOf(object);
}

template <class T>
bool CollectorScriptingObjectT<T>::Collect(T& value)
{
    ScriptingObjectPtr target = ScriptingGCHandleResolve(m_Object);
    if (!target || !m_Method)
        return false;
    ScriptingInvocation invocation(target, m_Method);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr boxed = invocation.Invoke(&exception);
    // A call that raised or gave nothing leaves this period without a sample.
    if (exception || !boxed)
        return false;
    std::memcpy(&value, ScriptingObjectUnbox(boxed), sizeof(T));
    return true;
}

template <class T>
FactoryForScriptingObjectT<T>::FactoryForScriptingObjectT(ScriptingObjectPtr object)
{
    HoldObject(m_Object, object);
}

template <class T>
FactoryForScriptingObjectT<T>::~FactoryForScriptingObjectT()
{
    HoldObject(m_Object, nullptr);
}

template <class T>
EventData* FactoryForScriptingObjectT<T>::CreateEventData(const core::string& name)
{
    CollectorScriptingObjectT<T>* collector = new CollectorScriptingObjectT<T>(ScriptingGCHandleResolve(m_Object));
    // An existing entry for the name stays; the map holds no reference of its own.
    m_Collectors.emplace(name, collector);
    EventData* data = new EventDataT<T>(collector);
    collector->Release();
    return data;
}

template <class T>
void FactoryForScriptingObjectT<T>::ReplaceObject(const core::string& name, ScriptingObjectPtr object)
{
    HoldObject(m_Object, object);
    auto it = m_Collectors.find(name);
    if (it != m_Collectors.end())
        it->second->SetObject(object);
}

template <class T>
void ScriptingObjectTypeToFactoryT<T>::SetHistogramThresholds(EventData& data, int32_t count, ScriptingArrayPtr values)
{
    count = std::min(count, GetScriptingArraySize(values));
    if (count <= 0)
        return;
    dynamic_array<T> copy(kMemTempAlloc);
    copy.resize_uninitialized(size_t(count));
    std::memcpy(copy.data(), ScriptingArrayElementPtr(values, 0, sizeof(T)), sizeof(T) * size_t(count));
    static_cast<EventDataT<T>&>(data).SetThresholds(count, copy.data());
}

template class CollectorScriptingObjectT<float>;
template class CollectorScriptingObjectT<double>;
template class CollectorScriptingObjectT<int>;
template class FactoryForScriptingObjectT<float>;
template class FactoryForScriptingObjectT<double>;
template class FactoryForScriptingObjectT<int>;
template class ScriptingObjectTypeToFactoryT<float>;
template class ScriptingObjectTypeToFactoryT<double>;
template class ScriptingObjectTypeToFactoryT<int>;
} // namespace VexalEngine::Analytics::ContinuousEvent
